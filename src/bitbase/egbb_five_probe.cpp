// bitbase/egbb_five_probe.cpp: lazy opening, the shared block cache and the five-men probe.
// The cache is a set-associative array of decoded blocks (8 ways a set), its sets spread over 64
// locks so that threads probing different blocks seldom wait for one another; a miss reads and
// decodes the block without holding the cache's lock (only the table's own file lock).
#include "bitbase/egbb_five_probe.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "bitbase/egbb_five_file.h"
#include "bitbase/egbb_five_index.h"
#include "bitbase/egbb_five_material.h"
#include "bitbase/egbb_probe.h"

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
    Directory.clear();
}

int egbb_five_library_load(const char* directory, int cache_bytes) {
    egbb_five_library_unload();
    if (directory == nullptr) return 0;
    Directory = directory;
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
    if (found > 0) allocate_cache(cache_bytes > 0 ? static_cast<std::size_t>(cache_bytes) : DefaultCacheBytes);
    return found;
}

int egbb_five_probe_symbol(const EgbbBoard& board) {
    EgbbBoard arranged;
    const int id = egbb_five_arrange(board, arranged);
    if (id < 0 || !Found[id] || !table_open(id)) return -1;
    const EgbbFiveMaterial& m = egbb_five_material(id);
    const uint32_t index = egbb_five_index(m, arranged);
    if (index == EgbbFiveNoIndex) return -1;
    const uint64_t position = static_cast<uint64_t>(arranged.side) * m.side_size + index;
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
