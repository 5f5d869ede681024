// bitbase/egbb_five_generate.cpp: retrograde analysis of a five-men material, to conversion.
// Level c settles the positions whose distance to conversion is c. A move out of the table (a
// capture or a promotion) converts at once: a winning one makes a win at 1, a drawing one keeps
// the position from being lost, a losing one is a loss at 1 when nothing better is left. After
// the losses at c, their parents are wins at c + 1; after the wins at c, a parent whose every
// move is now known to lose is a loss at c + 1.
// Positions right after a double step that the side to move can take en passant are nodes of
// their own (one per pawn that could have made the step): they have every move of the position
// and the en passant captures besides, and only that double step leads to them.
#include "bitbase/egbb_five_generate.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "bitbase/egbb_five_index.h"
#include "bitbase/egbb_rules.h"

namespace {

constexpr uint16_t Unsettled = 0;  // a draw once the levels are done
constexpr uint16_t WinAt = 0x4000;
constexpr uint16_t LossAt = 0x8000;
constexpr uint16_t Illegal = 0xFFFF;
constexpr uint16_t Duplicate = 0xFFFE;  // a form of a position that is not its canonical one

constexpr uint8_t ExitWin = 1;   // a capture or promotion wins
constexpr uint8_t ExitDraw = 2;  // one draws: the position is never lost
constexpr uint8_t ExitLoss = 4;  // one loses

constexpr int DoubleRank[2] = {3, 4};
constexpr int Forward[2] = {8, -8};

struct Generator {
    const EgbbFiveMaterial* m;
    const EgbbFiveSources* sources;
    uint32_t size;
    uint64_t base;                 // 2 x size: the positions themselves
    std::vector<uint64_t> en_passant;  // sorted (base node << 6 | square of the pawn that stepped)
    uint64_t nodes;
    std::vector<uint16_t> value;
    std::vector<uint8_t> count;    // distinct moves within the table not yet known to lose
    std::vector<uint8_t> exits;
    std::atomic<int> missing_small{-1};
    std::atomic<int> missing_five{-1};
    std::atomic<bool> broken{false};
};

bool occupied(const EgbbBoard& b, int square) {
    for (int i = 0; i < b.count; ++i) {
        if (b.square[i] == square) return true;
    }
    return false;
}

// Whether the side to move could take the pawn in `slot` en passant, had it just come by a
// double step.
bool en_passant_candidate(const EgbbBoard& b, int slot) {
    const int enemy = b.side ^ 1;
    if (b.kind[slot] != KindPawn || b.colour[slot] != enemy) return false;
    const int at = b.square[slot];
    if (square_rank_of(at) != DoubleRank[enemy]) return false;
    const int passed = at - Forward[enemy];
    if (occupied(b, passed) || occupied(b, passed - Forward[enemy])) return false;
    EgbbChild captures[2];
    return egbb_rules_en_passant_children(b, slot, captures) > 0;
}

int candidates_of(const EgbbBoard& b, int* slots) {
    int n = 0;
    for (int i = 2; i < b.count; ++i) {
        if (en_passant_candidate(b, i)) slots[n++] = i;
    }
    return n;
}

uint64_t find_en_passant(const Generator& g, uint64_t key) {
    const auto at = std::lower_bound(g.en_passant.begin(), g.en_passant.end(), key);
    if (at == g.en_passant.end() || *at != key) return UINT64_MAX;
    return g.base + static_cast<uint64_t>(at - g.en_passant.begin());
}

// The board of a node; for an en passant node also the slot of the pawn that stepped.
bool board_of(const Generator& g, uint64_t n, EgbbBoard& b, int& pawn) {
    pawn = -1;
    uint64_t node = n;
    int square = -1;
    if (n >= g.base) {
        const uint64_t key = g.en_passant[n - g.base];
        node = key >> 6;
        square = static_cast<int>(key & 63);
    }
    egbb_five_decode(*g.m, static_cast<uint32_t>(node % g.size), static_cast<int>(node / g.size), b);
    for (int i = 2; i < b.count && square >= 0; ++i) {
        if (b.square[i] == square) pawn = i;
    }
    return square < 0 || pawn >= 0;
}

constexpr int ChunkBits = 16;
constexpr uint64_t Chunk = uint64_t{1} << ChunkBits;

// Runs work(begin, end, worker) over the parts [begin, end) of [0, end) on `workers` threads,
// each of which has its number, while the calling thread reports progress.
template <typename Work>
void for_parts(uint64_t end, uint64_t part, int workers, const char* phase, double from, double to,
               const EgbbFiveProgress& progress, const Work& work) {
    const uint64_t parts = (end + part - 1) / part;
    std::atomic<uint64_t> next{0}, done{0};
    std::vector<std::thread> pool;
    for (int w = 0; w < workers; ++w) {
        pool.emplace_back([&, w] {
            for (uint64_t c = next.fetch_add(1); c < parts; c = next.fetch_add(1)) {
                work(c * part, std::min(end, (c + 1) * part), w);
                done.fetch_add(1);
            }
        });
    }
    // A level may take milliseconds: the wait is short, the reports a quarter of a second apart.
    auto reported = std::chrono::steady_clock::now();
    while (progress && done.load() < parts) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (std::chrono::steady_clock::now() - reported < std::chrono::milliseconds(250)) continue;
        reported = std::chrono::steady_clock::now();
        progress(phase, from + (to - from) * static_cast<double>(done.load()) / static_cast<double>(parts));
    }
    for (std::thread& t : pool) t.join();
}

// Runs work(begin, end) over chunks of [0, end) on `workers` threads.
template <typename Work>
void for_nodes(uint64_t end, int workers, const char* phase, double from, double to,
               const EgbbFiveProgress& progress, const Work& work) {
    for_parts(end, Chunk, workers, phase, from, to, progress, [&work](uint64_t begin, uint64_t stop, int) { work(begin, stop); });
}

// What a capture or promotion is worth to the side that makes it.
uint8_t exit_value(Generator& g, const EgbbBoard& child) {
    int result;  // for the side to move after the move: 0 draw, 1 wins, 2 loses
    if (child.count <= 2) {
        return ExitDraw;
    } else if (child.count <= 4) {
        EgbbValue v = ValueDraw;
        if (!egbb_table_lookup(*g.sources->small, child, v) || v == ValueIllegal) {
            EgbbBoard arranged;
            int expected = -1;
            g.missing_small.compare_exchange_strong(expected, egbb_material_arrange(child, arranged));
            return ExitDraw;
        }
        result = v == ValueDraw ? 0 : (egbb_value_distance(v) & 1) ? 1 : 2;
    } else {
        EgbbBoard arranged;
        const int id = egbb_five_arrange(child, arranged);
        const EgbbFiveResults* table = id >= 0 ? g.sources->five[id] : nullptr;
        result = 3;
        if (table != nullptr) {
            const EgbbFiveMaterial& next = egbb_five_material(id);
            const uint32_t index = egbb_five_index(next, arranged);
            if (index != EgbbFiveNoIndex) result = table->get(static_cast<uint64_t>(arranged.side) * next.side_size + index);
        }
        if (result == 3) {
            int expected = -1;
            g.missing_five.compare_exchange_strong(expected, id);
            return ExitDraw;
        }
    }
    return result == 0 ? ExitDraw : result == 1 ? ExitLoss : ExitWin;
}

// The node a move within the table leads to (UINT64_MAX if the tables disagree with the rules).
uint64_t child_node(const Generator& g, const EgbbBoard& from, const EgbbChild& child) {
    int symmetry = 0;
    const uint32_t index = egbb_five_index(*g.m, child.board, &symmetry);
    if (index == EgbbFiveNoIndex) return UINT64_MAX;
    const uint64_t node = static_cast<uint64_t>(child.board.side) * g.size + index;
    if (child.change != ChildDoubleStep || !g.m->en_passant) return node;
    for (int i = 2; i < from.count; ++i) {
        if (from.square[i] == child.board.square[i]) continue;
        if (!en_passant_candidate(child.board, i)) return node;
        return find_en_passant(g, node << 6 | static_cast<uint64_t>(egbb_five_symmetric(symmetry, child.board.square[i])));
    }
    return node;
}

void first_look(Generator& g, uint64_t n) {
    g.count[n] = 0;
    g.exits[n] = 0;
    EgbbBoard b;
    int pawn;
    if (!board_of(g, n, b, pawn) || !egbb_rules_legal(b)) {
        g.value[n] = Illegal;
        return;
    }
    if (n < g.base && egbb_five_index(*g.m, b) != n % g.size) {
        g.value[n] = Duplicate;
        return;
    }
    EgbbChild children[EgbbMaxChildren + 2];
    int total = egbb_rules_children(b, children);
    if (pawn >= 0) total += egbb_rules_en_passant_children(b, pawn, children + total);
    g.value[n] = Unsettled;
    if (total == 0) {
        // Stalemate stays a draw: no move leads from it, so no level asks about it.
        if (egbb_rules_in_check(b, b.side)) g.value[n] = LossAt;
        return;
    }
    // Two moves can lead to one position only through a symmetry that fixes the square of the
    // king that does not move: a reflection in a long diagonal, in a table without pawns. Other
    // positions count their moves without naming the positions they lead to.
    const int still = b.square[b.side ^ 1];
    const bool may_meet = !g.m->pawns && (square_file_of(still) == square_rank_of(still) ||
                                          square_file_of(still) + square_rank_of(still) == 7);
    uint64_t seen[EgbbMaxChildren + 2];
    int within = 0;
    uint8_t exits = 0;
    for (int i = 0; i < total; ++i) {
        if (children[i].change == ChildCapture) {
            exits |= exit_value(g, children[i].board);
            continue;
        }
        if (!may_meet) {
            ++within;
            continue;
        }
        const uint64_t c = child_node(g, b, children[i]);
        if (c == UINT64_MAX) {
            g.broken.store(true);
            continue;
        }
        seen[within++] = c;
    }
    int distinct = within;
    if (may_meet) {
        std::sort(seen, seen + within);
        distinct = static_cast<int>(std::unique(seen, seen + within) - seen);
    }
    g.count[n] = static_cast<uint8_t>(distinct);
    g.exits[n] = exits;
    if (exits & ExitWin) {
        g.value[n] = WinAt + 1;
    } else if (distinct == 0 && !(exits & ExitDraw)) {
        g.value[n] = LossAt + 1;
    }
}

// The nodes with a move to node n, each once.
int parents_of(const Generator& g, uint64_t n, uint64_t* out) {
    EgbbBoard b;
    int pawn;
    board_of(g, n, b, pawn);
    EgbbBoard parents[EgbbMaxParents];
    int total;
    int skip[EgbbFiveMen], skips = 0;
    if (pawn >= 0) {
        total = egbb_rules_parents(b, pawn, true, parents);
    } else {
        total = egbb_rules_parents(b, -1, false, parents);
        // A double step of a pawn that could now be taken en passant led to its own node.
        if (g.m->en_passant) skips = candidates_of(b, skip);
    }
    int distinct = 0;
    const auto add = [&](uint64_t p) {
        if (std::find(out, out + distinct, p) == out + distinct) out[distinct++] = p;
    };
    for (int i = 0; i < total; ++i) {
        const EgbbBoard& p = parents[i];
        bool skipped = false;
        for (int k = 0; k < skips; ++k) {
            const int s = skip[k];
            const int step = p.square[s] - b.square[s];
            skipped = skipped || step == 16 || step == -16;
        }
        // A parent that cannot stand is marked so in the table and passed over by the caller;
        // the rules are asked only where its en passant rights are needed.
        if (skipped || (g.m->en_passant && !egbb_rules_legal(p))) continue;
        int symmetry = 0;
        const uint32_t index = egbb_five_index(*g.m, p, &symmetry);
        if (index == EgbbFiveNoIndex) continue;
        const uint64_t node = static_cast<uint64_t>(p.side) * g.size + index;
        add(node);
        if (!g.m->en_passant) continue;
        int slots[EgbbFiveMen];
        const int c = candidates_of(p, slots);
        for (int k = 0; k < c; ++k) {
            const uint64_t e = find_en_passant(
                g, node << 6 | static_cast<uint64_t>(egbb_five_symmetric(symmetry, p.square[slots[k]])));
            if (e != UINT64_MAX) add(e);
        }
    }
    return distinct;
}

uint16_t load(Generator& g, uint64_t n) {
    return std::atomic_ref<uint16_t>(g.value[n]).load(std::memory_order_relaxed);
}

void store(Generator& g, uint64_t n, uint16_t v) {
    std::atomic_ref<uint16_t>(g.value[n]).store(v, std::memory_order_relaxed);
}

// Tells the parents of node n, settled at `level`; the parents it settles join `settled`, each
// once: a parent's win is claimed by one thread, and its count reaches zero in one.
void settle(Generator& g, uint64_t n, int level, bool win, std::vector<uint32_t>& settled) {
    uint64_t parents[2 * EgbbMaxParents];
    const int total = parents_of(g, n, parents);
    for (int i = 0; i < total; ++i) {
        const uint64_t p = parents[i];
        if (load(g, p) != Unsettled) continue;
        if (!win) {
            uint16_t expected = Unsettled;
            if (std::atomic_ref<uint16_t>(g.value[p]).compare_exchange_strong(
                    expected, static_cast<uint16_t>(WinAt + level + 1), std::memory_order_relaxed)) {
                settled.push_back(static_cast<uint32_t>(p));
            }
            continue;
        }
        if (std::atomic_ref<uint8_t>(g.count[p]).fetch_sub(1, std::memory_order_relaxed) != 1) continue;
        if (g.exits[p] & (ExitWin | ExitDraw)) continue;
        store(g, p, static_cast<uint16_t>(LossAt + level + 1));
        settled.push_back(static_cast<uint32_t>(p));
    }
}

}  // namespace

bool egbb_five_generate(int id, const EgbbFiveSources& sources, int threads, const EgbbFiveProgress& progress,
                        EgbbFiveGenerated& result, std::string& error) {
    Generator g;
    g.m = &egbb_five_material(id);
    g.sources = &sources;
    g.size = g.m->side_size;
    g.base = 2 * static_cast<uint64_t>(g.size);
    const int workers = std::max(1, threads);
    const std::string name = g.m->name;

    // 0. The en passant nodes, in order.
    if (g.m->en_passant) {
        std::vector<std::vector<uint64_t>> found((g.base + Chunk - 1) / Chunk);
        for_nodes(g.base, workers, "en passant", 0.0, 0.02, progress, [&](uint64_t begin, uint64_t end) {
            const uint64_t s = begin / Chunk;
            for (uint64_t n = begin; n < end; ++n) {
                EgbbBoard b;
                egbb_five_decode(*g.m, static_cast<uint32_t>(n % g.size), static_cast<int>(n / g.size), b);
                if (!egbb_rules_legal(b) || egbb_five_index(*g.m, b) != n % g.size) continue;
                int slots[EgbbFiveMen];
                const int c = candidates_of(b, slots);
                for (int k = 0; k < c; ++k) found[s].push_back(n << 6 | static_cast<uint64_t>(b.square[slots[k]]));
            }
            std::sort(found[s].begin(), found[s].end());
        });
        for (const auto& f : found) g.en_passant.insert(g.en_passant.end(), f.begin(), f.end());
    }
    g.nodes = g.base + g.en_passant.size();
    g.value.assign(g.nodes, Unsettled);
    g.count.assign(g.nodes, 0);
    g.exits.assign(g.nodes, 0);

    // 1. Every node on its own.
    std::atomic<uint64_t> legal{0}, decided{0};
    for_nodes(g.nodes, workers, "moves", 0.02, 0.5, progress, [&](uint64_t begin, uint64_t end) {
        uint64_t stand = 0, known = 0;
        for (uint64_t n = begin; n < end; ++n) {
            first_look(g, n);
            const uint16_t v = g.value[n];
            stand += v != Illegal && v != Duplicate;
            known += v == WinAt + 1 || v == LossAt || v == LossAt + 1;
        }
        legal += stand;
        decided += known;
    });
    if (g.missing_small.load() >= 0) {
        error = name + " needs a sound table " + egbb_material(g.missing_small.load()).name;
        return false;
    }
    if (g.missing_five.load() >= 0) {
        error = name + " needs a sound table " + egbb_five_material(g.missing_five.load()).name;
        return false;
    }
    if (g.broken.load()) {
        error = name + ": a move leads to no position of the table";
        return false;
    }

    // 2. Level by level. Levels 0 and 1 hold positions settled by the first pass anywhere, so all
    // nodes are scanned for them; a later level holds just the nodes its predecessor settled, which
    // each thread lists (nodes are numbered below 2^32).
    if (g.nodes > UINT32_MAX) {
        error = name + ": too many positions";
        return false;
    }
    std::vector<std::vector<uint32_t>> current(workers), next(workers);
    std::vector<uint64_t> starts(workers + 1);
    int last = 1;
    for (int level = 0; level <= last; ++level) {
        if (level >= EgbbFiveMaxDistance) {
            error = name + ": a conversion longer than the table can hold";
            return false;
        }
        const uint16_t win = static_cast<uint16_t>(WinAt + level), loss = static_cast<uint16_t>(LossAt + level);
        const double done = 0.5 + 0.5 * static_cast<double>(decided.load()) / static_cast<double>(std::max<uint64_t>(1, legal.load()));
        const auto visit = [&](uint64_t n, int w) {
            const uint16_t v = load(g, n);
            if (v == win || v == loss) settle(g, n, level, v == win, next[w]);
        };
        if (level <= 1) {
            for_parts(g.nodes, Chunk, workers, "levels", done, done, progress, [&](uint64_t begin, uint64_t end, int w) {
                for (uint64_t n = begin; n < end; ++n) visit(n, w);
            });
        } else {
            // The lists one after another, in parts that may span two lists.
            for (int w = 0; w < workers; ++w) starts[w + 1] = starts[w] + current[w].size();
            for_parts(starts[workers], 4096, workers, "levels", done, done, progress, [&](uint64_t begin, uint64_t end, int w) {
                int list = static_cast<int>(std::upper_bound(starts.begin(), starts.end(), begin) - starts.begin()) - 1;
                for (uint64_t k = begin; k < end; ++k) {
                    while (k >= starts[list + 1]) ++list;
                    visit(current[list][k - starts[list]], w);
                }
            });
        }
        uint64_t settled = 0;
        for (const auto& list : next) settled += list.size();
        if (settled > 0) last = std::max(last, level + 1);
        // Level 0 settles nodes of level 1, which its scan finds anyway.
        if (level >= 1) current.swap(next);
        for (auto& list : next) list.clear();
        decided += settled;
    }
    current = next = {};

    // 3. The counts and longest wins over each position's canonical form; then the other forms
    // take its value, and the values become symbols.
    for (int side = 0; side < 2; ++side) {
        result.longest_win[side] = -1;
        result.example[side] = 0;
        result.wins[side] = result.draws[side] = result.losses[side] = 0;
    }
    std::mutex merge;
    for_nodes(g.base, workers, "counts", 1.0, 1.0, progress, [&](uint64_t begin, uint64_t end) {
        uint64_t wins[2] = {0, 0}, draws[2] = {0, 0}, losses[2] = {0, 0};
        int longest[2] = {-1, -1};
        uint32_t example[2] = {0, 0};
        for (uint64_t n = begin; n < end; ++n) {
            const uint16_t v = g.value[n];
            const int side = static_cast<int>(n / g.size);
            if (v == Illegal || v == Duplicate) continue;
            if (v & WinAt) {
                ++wins[side];
                if (v - WinAt > longest[side]) {
                    longest[side] = v - WinAt;
                    example[side] = static_cast<uint32_t>(n % g.size);
                }
            } else if (v & LossAt) {
                ++losses[side];
            } else {
                ++draws[side];
            }
        }
        const std::lock_guard<std::mutex> lock(merge);
        for (int side = 0; side < 2; ++side) {
            result.wins[side] += wins[side];
            result.draws[side] += draws[side];
            result.losses[side] += losses[side];
            // The first index among the longest, whatever the order of the chunks.
            if (longest[side] > result.longest_win[side] ||
                (longest[side] == result.longest_win[side] && example[side] < result.example[side])) {
                result.longest_win[side] = longest[side];
                result.example[side] = example[side];
            }
        }
    });
    // A form that is not canonical reads the canonical one's value and exits; canonical forms are
    // never written here.
    for_nodes(g.base, workers, "forms", 1.0, 1.0, progress, [&g](uint64_t begin, uint64_t end) {
        for (uint64_t n = begin; n < end; ++n) {
            if (g.value[n] != Duplicate) continue;
            EgbbBoard b;
            egbb_five_decode(*g.m, static_cast<uint32_t>(n % g.size), static_cast<int>(n / g.size), b);
            const uint64_t canonical = (n / g.size) * g.size + egbb_five_index(*g.m, b);
            g.value[n] = g.value[canonical];
            g.exits[n] = g.exits[canonical];
        }
    });
    result.symbols.assign(g.base, 0);
    for_nodes(g.base, workers, "symbols", 1.0, 1.0, progress, [&](uint64_t begin, uint64_t end) {
        for (uint64_t n = begin; n < end; ++n) {
            const uint16_t v = g.value[n];
            result.symbols[n] = v == Illegal          ? EgbbFiveDontCare
                                : (v & WinAt) != 0    ? egbb_symbol_of_win(v - WinAt)
                                : (v & LossAt) != 0   ? egbb_symbol_of_loss(v - LossAt)
                                                      : EgbbSymbol{0};
            g.exits[n] = v == Illegal                  ? EgbbFiveConvertsNothing
                         : (g.exits[n] & ExitWin) != 0  ? EgbbFiveConvertsWin
                         : (g.exits[n] & ExitDraw) != 0 ? EgbbFiveConvertsDraw
                                                        : EgbbFiveConvertsNothing;
        }
    });
    // The first pass has seen every capture and promotion: what they do goes out with the symbols,
    // in the memory the exits took.
    g.exits.resize(g.base);
    g.exits.shrink_to_fit();
    result.conversions = std::move(g.exits);
    return true;
}

void egbb_five_mark_generated(EgbbFiveGenerated& generated, int threads) {
    std::vector<EgbbSymbol>& symbols = generated.symbols;
    const std::vector<uint8_t>& conversions = generated.conversions;
    for_nodes(std::min<uint64_t>(symbols.size(), conversions.size()), std::max(1, threads), "marks", 1.0, 1.0, nullptr,
              [&](uint64_t begin, uint64_t end) {
                  for (uint64_t n = begin; n < end; ++n) {
                      if (conversions[n] == EgbbFiveConvertsWin) {
                          symbols[n] = EgbbFiveConvertsToWin;
                      } else if (conversions[n] == EgbbFiveConvertsDraw && symbols[n] == 0) {
                          symbols[n] = EgbbFiveConvertsToDraw;
                      }
                  }
              });
    generated.conversions = std::vector<uint8_t>();
}

EgbbFiveResults egbb_five_results(const EgbbFiveMaterial& m, const std::vector<EgbbSymbol>& symbols) {
    EgbbFiveResults r;
    const uint64_t total = 2 * static_cast<uint64_t>(m.side_size);
    r.packed.assign((total + 3) / 4, 0);
    for (uint64_t n = 0; n < total && n < symbols.size(); ++n) {
        const EgbbSymbol s = symbols[n];
        const int code = s == EgbbFiveDontCare             ? 3
                         : s == 0 || s == EgbbFiveConvertsToDraw ? 0
                         : egbb_symbol_win(s)                   ? 1
                                                                : 2;
        r.packed[n >> 2] = static_cast<uint8_t>(r.packed[n >> 2] | (code << ((n & 3) * 2)));
    }
    return r;
}
