// bitbase/egbb_five_probe.cpp: lazy opening, the shared block cache and the five-men probe.
// The cache is a set-associative array of decoded blocks (8 ways a set), its sets spread over 64
// locks so that threads probing different blocks seldom wait for one another; a miss reads and
// decodes the block without holding the cache's lock (only the table's own file lock).
// A position of the side a file does not hold is answered from its moves: those within the table
// lead to the side it holds; captures and promotions leave it, and only their result counts, as
// in the generator (egbb_five_generate.h).
#include "bitbase/egbb_five_probe.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "bitbase/egbb_five_file.h"
#include "bitbase/egbb_five_index.h"
#include "bitbase/egbb_five_material.h"
#include "bitbase/egbb_probe.h"
#include "bitbase/egbb_rules.h"

namespace {

constexpr int StateUntried = 0;
constexpr int StateOpen = 1;
constexpr int StateRefused = 2;  // missing, damaged or unreadable: no information

struct Table {
    std::mutex mutex;  // opening, and every read of the file
    std::atomic<int> state{StateUntried};
    EgbbFiveFile file;
};

constexpr int Ways = 8;
constexpr int Locks = 64;
constexpr std::size_t DefaultCacheBytes = 16u << 20;
constexpr std::size_t BlockBytes = EgbbFiveBlockPositions * sizeof(EgbbSymbol);

struct Cache {
    uint32_t sets = 0;
    std::unique_ptr<uint64_t[]> keys;  // (material + 1) << 32 | block; 0 for an empty way
    std::unique_ptr<uint32_t[]> stamps;
    std::unique_ptr<EgbbSymbol[]> data;
    uint32_t clock[Locks] = {};
    std::mutex locks[Locks];
};

std::string Directory;
Table Tables[EgbbFiveCount];
Cache Blocks;
bool Found[EgbbFiveCount];
const EgbbTableSet* Small = nullptr;

// Answers worked out for the side a file does not hold: each entry one atomic word, the
// position's key (material, side, index: 40 bits) above its symbol, so that no reader pairs one
// position's key with another's symbol.
constexpr int DerivedBits = 20;
constexpr uint64_t DerivedMask = (uint64_t{1} << DerivedBits) - 1;
std::unique_ptr<std::atomic<uint64_t>[]> Derived;

uint64_t derived_key(int id, int side, uint32_t index) {
    return static_cast<uint64_t>(id + 1) << 33 | static_cast<uint64_t>(side) << 32 | index;
}

std::atomic<uint64_t>& derived_slot(uint64_t key) {
    return Derived[(key * 0x9E3779B97F4A7C15ull) >> (64 - DerivedBits) & DerivedMask];
}

uint32_t set_of(uint64_t key) {
    uint64_t h = key * 0x9E3779B97F4A7C15ull;
    return static_cast<uint32_t>((h >> 32) % Blocks.sets);
}

// The symbol at `offset` of a cached block; false when the block is not in the cache.
bool cached(uint64_t key, uint32_t offset, EgbbSymbol& symbol) {
    const uint32_t set = set_of(key);
    const std::lock_guard<std::mutex> lock(Blocks.locks[set % Locks]);
    for (int w = 0; w < Ways; ++w) {
        const std::size_t slot = static_cast<std::size_t>(set) * Ways + static_cast<std::size_t>(w);
        if (Blocks.keys[slot] != key) continue;
        Blocks.stamps[slot] = ++Blocks.clock[set % Locks];
        symbol = Blocks.data[slot * EgbbFiveBlockPositions + offset];
        return true;
    }
    return false;
}

// Keeps a block in place of the way of its set used longest ago.
void keep(uint64_t key, const EgbbSymbol* block) {
    const uint32_t set = set_of(key);
    const std::lock_guard<std::mutex> lock(Blocks.locks[set % Locks]);
    std::size_t oldest = static_cast<std::size_t>(set) * Ways;
    for (int w = 0; w < Ways; ++w) {
        const std::size_t slot = static_cast<std::size_t>(set) * Ways + static_cast<std::size_t>(w);
        if (Blocks.keys[slot] == key) return;
        if (Blocks.stamps[slot] < Blocks.stamps[oldest]) oldest = slot;
    }
    Blocks.keys[oldest] = key;
    Blocks.stamps[oldest] = ++Blocks.clock[set % Locks];
    std::memcpy(&Blocks.data[oldest * EgbbFiveBlockPositions], block, BlockBytes);
}

bool table_open(int id) {
    Table& t = Tables[id];
    const int state = t.state.load(std::memory_order_acquire);
    if (state != StateUntried) return state == StateOpen;
    const std::lock_guard<std::mutex> lock(t.mutex);
    if (t.state.load(std::memory_order_relaxed) == StateUntried) {
        const EgbbFiveMaterial& m = egbb_five_material(id);
        const bool ok = Found[id] && Blocks.sets > 0 && t.file.open(Directory + egbb_five_file_name(m), m);
        t.state.store(ok ? StateOpen : StateRefused, std::memory_order_release);
    }
    return t.state.load(std::memory_order_relaxed) == StateOpen;
}

bool allocate_cache(std::size_t bytes) {
    uint32_t sets = static_cast<uint32_t>(std::max<std::size_t>(1, bytes / BlockBytes / Ways));
    // A smaller cache when the memory is not there (32-bit builds).
    for (; sets > 0; sets /= 2) {
        const std::size_t slots = static_cast<std::size_t>(sets) * Ways;
        Blocks.data.reset(new (std::nothrow) EgbbSymbol[slots * EgbbFiveBlockPositions]);
        Blocks.keys.reset(new (std::nothrow) uint64_t[slots]());
        Blocks.stamps.reset(new (std::nothrow) uint32_t[slots]());
        if (Blocks.data && Blocks.keys && Blocks.stamps) {
            Blocks.sets = sets;
            return true;
        }
    }
    Blocks.sets = 0;
    return false;
}

}  // namespace

void egbb_five_library_unload() {
    for (int id = 0; id < EgbbFiveCount; ++id) {
        Tables[id].file.close();
        Tables[id].state.store(StateUntried);
        Found[id] = false;
    }
    Blocks.sets = 0;
    Blocks.data.reset();
    Blocks.keys.reset();
    Blocks.stamps.reset();
    Derived.reset();
    Small = nullptr;
    Directory.clear();
}

int egbb_five_library_load(const char* directory, int cache_bytes, const EgbbTableSet* small) {
    egbb_five_library_unload();
    if (directory == nullptr) return 0;
    Directory = directory;
    Small = small;
    int found = 0;
    for (int id = 0; id < EgbbFiveCount; ++id) {
        // The header alone now: the block list and the blocks when the table is first probed.
        const EgbbFiveMaterial& m = egbb_five_material(id);
        const std::string path = Directory + egbb_five_file_name(m);
        if (!egbb_regular_file(path)) continue;
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr) continue;
        uint8_t header[EgbbFiveHeaderSize];
        const bool read = std::fread(header, 1, EgbbFiveHeaderSize, file) == EgbbFiveHeaderSize;
        std::fclose(file);
        if (!read || std::memcmp(header, "VARNEL5M", 8) != 0 || std::memcmp(header + 12, m.name, std::strlen(m.name)) != 0) {
            continue;
        }
        Found[id] = true;
        ++found;
    }
    if (found > 0 && allocate_cache(cache_bytes > 0 ? static_cast<std::size_t>(cache_bytes) : DefaultCacheBytes)) {
        Derived.reset(new (std::nothrow) std::atomic<uint64_t>[std::size_t{1} << DerivedBits]());
        // Without room for the answers worked out, no table answers (as without a block cache).
        if (!Derived) Blocks.sets = 0;
    }
    return found;
}

namespace {

// The symbol stored at `position` of an open table's file; -1 when its block cannot be read.
int stored_symbol(int id, uint64_t position) {
    const uint32_t block = static_cast<uint32_t>(position / EgbbFiveBlockPositions);
    const uint32_t offset = static_cast<uint32_t>(position % EgbbFiveBlockPositions);
    const uint64_t key = static_cast<uint64_t>(id + 1) << 32 | block;
    EgbbSymbol symbol;
    if (cached(key, offset, symbol)) return symbol;

    thread_local std::unique_ptr<EgbbSymbol[]> decoded;
    thread_local std::unique_ptr<uint8_t[]> scratch;
    if (!decoded) decoded.reset(new (std::nothrow) EgbbSymbol[EgbbFiveBlockPositions]);
    if (!scratch) scratch.reset(new (std::nothrow) uint8_t[EgbbFiveMaxBlockBytes]);
    if (!decoded || !scratch) return -1;
    Table& t = Tables[id];
    {
        const std::lock_guard<std::mutex> lock(t.mutex);
        if (t.state.load(std::memory_order_relaxed) != StateOpen) return -1;
        if (!t.file.read_block(block, decoded.get(), scratch.get())) {
            // A damaged block: the whole material answers no information from now on.
            t.state.store(StateRefused, std::memory_order_release);
            return -1;
        }
    }
    keep(key, decoded.get());
    return decoded[offset];
}

// The best of a position's moves for its side to move, as the generator settles it: a win at the
// shortest distance, else a draw, else a loss at the longest; a move out of the table converts at
// once (distance 1).
struct BestMove {
    int win = INT_MAX;
    bool draw = false;
    int loss = -1;

    // A move within the table to a position of this symbol (the opponent to move).
    void to(EgbbSymbol s) {
        if (s == 0) {
            draw = true;
        } else if (egbb_symbol_win(s)) {
            loss = std::max(loss, egbb_symbol_distance(s) + 1);
        } else {
            win = std::min(win, egbb_symbol_distance(s) + 1);
        }
    }
    // A capture or promotion after which the opponent to move has `result` (0 draw, 1 win, 2 loss).
    void converts(int result) {
        if (result == 2) {
            win = 1;
        } else if (result == 0) {
            draw = true;
        } else {
            loss = std::max(loss, 1);
        }
    }
    // Moves whose best is already the symbol s, from this side's point of view.
    void also(EgbbSymbol s) {
        if (s == 0) {
            draw = true;
        } else if (egbb_symbol_win(s)) {
            win = std::min(win, egbb_symbol_distance(s));
        } else {
            loss = std::max(loss, egbb_symbol_distance(s));
        }
    }
    EgbbSymbol symbol() const {
        return win != INT_MAX ? egbb_symbol_of_win(win) : draw ? EgbbSymbol{0} : egbb_symbol_of_loss(loss);
    }
};

// The result for the side to move of a position that a capture or a promotion reached: 0 draw,
// 1 it wins, 2 it loses; -1 when its table is missing.
int converted_result(const EgbbBoard& board) {
    if (board.count <= 2) return 0;
    if (board.count <= 4) {
        EgbbValue v = ValueDraw;
        if (Small == nullptr || !egbb_table_lookup(*Small, board, v) || v == ValueIllegal) return -1;
        return v == ValueDraw ? 0 : (egbb_value_distance(v) & 1) ? 1 : 2;
    }
    const int s = egbb_five_probe_symbol(board);
    return s < 0 ? -1 : s == 0 ? 0 : egbb_symbol_win(static_cast<EgbbSymbol>(s)) ? 1 : 2;
}

// What the captures and promotions of a position do for its side to move: 2 one wins, 1 one
// draws (none wins), 0 neither (or there are none), -1 a table one leads to is missing.
int conversions(const EgbbBoard& board) {
    EgbbChild children[EgbbMaxChildren];
    const int total = egbb_rules_children(board, children);
    int best = 0;
    bool unknown = false;
    for (int i = 0; i < total; ++i) {
        if (children[i].change != ChildCapture) continue;
        const int result = converted_result(children[i].board);
        if (result == 2) return 2;
        if (result == 0) best = 1;
        unknown = unknown || result < 0;
    }
    return unknown ? -1 : best;
}

// The exact symbol of a legal position from the one its file keeps, which may stand for a value
// that a capture or a promotion settles (EgbbFiveConvertsToWin, EgbbFiveConvertsToDraw).
int resolved(const EgbbBoard& board, int stored) {
    if (stored < 0 || stored == egbb_symbol_of_win(1)) return stored;
    const int converts = conversions(board);
    if (converts < 0) return -1;
    if (converts == 2) return egbb_symbol_of_win(1);
    if (converts == 1 && !egbb_symbol_win(static_cast<EgbbSymbol>(stored))) return 0;
    return stored;
}

// The symbol of a legal position from its moves, those within the table given by `lookup(board)`
// (they lead to the side to move the table holds); -1 when a table needed cannot be read.
template <typename Lookup>
int from_moves(const EgbbFiveMaterial& m, const EgbbBoard& board, const Lookup& lookup) {
    EgbbChild children[EgbbMaxChildren];
    const int total = egbb_rules_children(board, children);
    if (total == 0) return egbb_rules_in_check(board, board.side) ? egbb_symbol_of_loss(0) : 0;
    BestMove best;
    for (int i = 0; i < total; ++i) {
        const EgbbChild& child = children[i];
        if (child.change == ChildCapture) {
            const int result = converted_result(child.board);
            if (result < 0) return -1;
            best.converts(result);
            continue;
        }
        const int s = lookup(child.board);
        if (s < 0 || s == EgbbFiveDontCare) return -1;
        if (child.change != ChildDoubleStep || !m.en_passant) {
            best.to(static_cast<EgbbSymbol>(s));
            continue;
        }
        // After a double step that can be taken en passant, the opponent has the captures besides
        // the moves the stored symbol sums up.
        int slot = -1;
        for (int k = 2; k < board.count; ++k) {
            if (board.square[k] != child.board.square[k]) slot = k;
        }
        EgbbChild captures[2];
        const int takes = slot < 0 ? 0 : egbb_rules_en_passant_children(child.board, slot, captures);
        if (takes == 0) {
            best.to(static_cast<EgbbSymbol>(s));
            continue;
        }
        BestMove reply;
        EgbbChild others[EgbbMaxChildren];
        if (egbb_rules_children(child.board, others) > 0) reply.also(static_cast<EgbbSymbol>(s));
        for (int k = 0; k < takes; ++k) {
            const int result = converted_result(captures[k].board);
            if (result < 0) return -1;
            reply.converts(result);
        }
        best.to(reply.symbol());
    }
    return best.symbol();
}

// Runs work(index, side) over every position of both sides on `threads` threads, until one
// returns false; false then.
template <typename Work>
bool for_positions(uint32_t side_size, int threads, const Work& work) {
    constexpr uint64_t Chunk = 4096;
    const uint64_t total = 2 * static_cast<uint64_t>(side_size);
    std::atomic<uint64_t> next{0};
    std::atomic<bool> ok{true};
    std::vector<std::thread> pool;
    for (int w = 0; w < std::max(1, threads); ++w) {
        pool.emplace_back([&] {
            for (uint64_t first = next.fetch_add(Chunk); first < total && ok.load(std::memory_order_relaxed);
                 first = next.fetch_add(Chunk)) {
                for (uint64_t n = first; n < std::min(total, first + Chunk); ++n) {
                    if (!work(static_cast<uint32_t>(n % side_size), static_cast<int>(n / side_size))) {
                        ok.store(false);
                        break;
                    }
                }
            }
        });
    }
    for (std::thread& t : pool) t.join();
    return ok.load();
}

}  // namespace

int egbb_five_probe_symbol(const EgbbBoard& board) {
    EgbbBoard arranged;
    const int id = egbb_five_arrange(board, arranged);
    if (id < 0 || !Found[id] || !table_open(id)) return -1;
    const EgbbFiveMaterial& m = egbb_five_material(id);
    const uint32_t index = egbb_five_index(m, arranged);
    if (index == EgbbFiveNoIndex) return -1;
    const EgbbFiveFile& file = Tables[id].file;
    const bool held = file.holds(arranged.side);
    int symbol = held ? stored_symbol(id, file.place(arranged.side, index)) : 0;
    // A stored win at 1 is the answer; the rest is worked out, and kept.
    if (held && (symbol < 0 || symbol == egbb_symbol_of_win(1))) return symbol;
    const uint64_t key = derived_key(id, arranged.side, index);
    std::atomic<uint64_t>& slot = derived_slot(key);
    const uint64_t entry = slot.load(std::memory_order_relaxed);
    if (entry >> 16 == key) return static_cast<int>(entry & 0xFFFF);
    symbol = held ? resolved(board, symbol) : from_moves(m, board, [](const EgbbBoard& b) { return egbb_five_probe_symbol(b); });
    if (symbol >= 0) slot.store(key << 16 | static_cast<uint64_t>(symbol), std::memory_order_relaxed);
    return symbol;
}

void egbb_five_mark_conversions(const EgbbFiveMaterial& m, std::vector<EgbbSymbol>& symbols, int threads) {
    for_positions(m.side_size, threads, [&](uint32_t n, int side) {
        EgbbSymbol& s = symbols[static_cast<uint64_t>(side) * m.side_size + n];
        if (s != egbb_symbol_of_win(1) && s != 0) return true;
        EgbbBoard b;
        egbb_five_decode(m, n, side, b);
        if (!egbb_rules_legal(b)) return true;
        const int converts = conversions(b);
        if (s == 0 && converts == 1) s = EgbbFiveConvertsToDraw;
        if (s != 0 && converts == 2) s = EgbbFiveConvertsToWin;
        return true;
    });
}

bool egbb_five_complete(int id, int stored, std::vector<EgbbSymbol>& symbols, int threads) {
    const EgbbFiveMaterial& m = egbb_five_material(id);
    // First the values the file leaves to the conversions, on the sides it holds.
    const bool resolved_all = for_positions(m.side_size, threads, [&](uint32_t n, int side) {
        if (stored != EgbbFiveBothSides && side != stored) return true;
        EgbbSymbol& s = symbols[static_cast<uint64_t>(side) * m.side_size + n];
        if (s == EgbbFiveDontCare || s == egbb_symbol_of_win(1)) return true;
        EgbbBoard b;
        egbb_five_decode(m, n, side, b);
        if (!egbb_rules_legal(b)) return true;
        const int exact = resolved(b, s);
        if (exact < 0) return false;
        s = static_cast<EgbbSymbol>(exact);
        return true;
    });
    if (!resolved_all || stored == EgbbFiveBothSides) return resolved_all;
    const EgbbSymbol* held = symbols.data() + static_cast<uint64_t>(stored) * m.side_size;
    const auto lookup = [&m, held](const EgbbBoard& b) {
        EgbbBoard arranged;
        egbb_five_arrange(b, arranged);
        const uint32_t index = egbb_five_index(m, arranged);
        return index == EgbbFiveNoIndex ? -1 : static_cast<int>(held[index]);
    };
    return for_positions(m.side_size, threads, [&](uint32_t n, int side) {
        if (side == stored) return true;
        EgbbBoard b;
        egbb_five_decode(m, n, side, b);
        if (!egbb_rules_legal(b)) return true;
        const int s = from_moves(m, b, lookup);
        if (s < 0) return false;
        symbols[static_cast<uint64_t>(side) * m.side_size + n] = static_cast<EgbbSymbol>(s);
        return true;
    });
}

int egbb_five_symbol_score(int symbol) {
    if (symbol < 0) return EgbbNoInformation;
    if (symbol == 0) return 0;
    const EgbbSymbol s = static_cast<EgbbSymbol>(symbol);
    // Far conversions stay inside the band of table scores (above 3000).
    const int c = std::min(egbb_symbol_distance(s), 224);
    const int score = EgbbConversionScore - EgbbPlyCost * c;
    return egbb_symbol_win(s) ? score : -score;
}

int egbb_five_probe_score(const EgbbBoard& board) {
    return egbb_five_symbol_score(egbb_five_probe_symbol(board));
}
