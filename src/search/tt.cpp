// search/tt.cpp: the shared transposition table: clusters of four entries, aged by search date.
// No lock: each slot is two words whose check ties key and data, so a torn slot reads as a miss.
#include "search/tt.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "board/makemove.h"
#include "platform/platform.h"

TtTable tt_table;

namespace {

constexpr int HashDefaultMb = 16;
constexpr int HashMinMb = 4;
constexpr int HashMaxMb = TtMaxMb;
constexpr std::size_t EntriesPerMb = 65536;  // 16-byte entries
constexpr int DateCount = 16;
constexpr int AgeWeight = 1024;  // one search of age outweighs any flags and depth
constexpr int BitbasePlyCost = 40;  // centipawns a known win loses per ply of height
// With helpers, a matching slot keeps its result only when it is more than this many plies
// deeper than the new one. Helpers that run ahead (in small endings, many plies ahead) would
// otherwise fill the slots thread 0 keeps coming back to with deep bounds that do not cut for
// its window, and thread 0 could store nothing there: it searched those positions again at
// every visit, up to a hundred times the nodes of one thread.
constexpr int SharedDeeperMargin = 6;

// Racy on purpose: threads share the table without a lock. Each word is loaded and stored
// whole (relaxed); the check word ties the two words of a slot together.
std::uint64_t load(const std::uint64_t& word) {
    return std::atomic_ref<const std::uint64_t>(word).load(std::memory_order_relaxed);
}

void store(std::uint64_t& word, std::uint64_t value) {
    std::atomic_ref<std::uint64_t>(word).store(value, std::memory_order_relaxed);
}

std::uint64_t pack(Move move, std::uint8_t depth, std::uint8_t date_flags, std::int16_t value) {
    return std::uint64_t{move} | std::uint64_t{depth} << 16 | std::uint64_t{date_flags} << 24 |
           std::uint64_t{static_cast<std::uint16_t>(value)} << 32;
}

Move move_of(std::uint64_t data) { return static_cast<Move>(data & 0xFFFF); }
std::uint8_t depth_of(std::uint64_t data) { return static_cast<std::uint8_t>(data >> 16); }
std::uint8_t date_flags_of(std::uint64_t data) { return static_cast<std::uint8_t>(data >> 24); }
std::int16_t value_of(std::uint64_t data) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(data >> 32));
}

void write(TtEntry& e, std::uint64_t key, std::uint64_t data) {
    store(e.data, data);
    store(e.check, key ^ data);
}

TtEntry* cluster_of(std::uint64_t key) {
    return tt_table.entries + tt_cluster_index(key, tt_table.mask);
}

std::uint8_t date_with(int flags) {
    return static_cast<std::uint8_t>(tt_table.date << 4 | flags);
}

int date_of(std::uint8_t date_flags) { return date_flags >> 4; }

// Approximate with several threads, as a progress figure may be.
void count_used() {
    tt_table.used.store(tt_table.used.load(std::memory_order_relaxed) + 1,
                        std::memory_order_relaxed);
}

// The slot of the cluster that holds key, with its data word as read; nullptr on a miss.
TtEntry* find(TtEntry* cluster, std::uint64_t key, std::uint64_t& data) {
    for (int i = 0; i < TtClusterSize; ++i) {
        TtEntry& e = cluster[i];
        data = load(e.data);
        // Full-key compare: a false hit would hand back a move of another position.
        if ((load(e.check) ^ data) == key) return &e;
    }
    return nullptr;
}

// A matching slot whose result stays: it gets the current date (its flags kept) and, when it
// had none, the move.
void refresh(TtEntry& e, std::uint64_t key, std::uint64_t data, Move move) {
    const std::uint8_t date_flags = date_flags_of(data);
    if (date_of(date_flags) != tt_table.date) count_used();
    const Move kept = move_of(data) == 0 ? move : move_of(data);
    write(e, key, pack(kept, depth_of(data), date_with(date_flags & 3), value_of(data)));
}

// The entry a new key replaces: older searches first, then fewer bound flags, then shallower.
TtEntry* choose_victim(TtEntry* cluster) {
    TtEntry* victim = cluster;
    int best = ValueNone;
    std::uint8_t victim_date_flags = 0;
    for (int i = 0; i < TtClusterSize; ++i) {
        TtEntry& e = cluster[i];
        const std::uint64_t data = load(e.data);
        const std::uint8_t date_flags = date_flags_of(data);
        const int score = tt_table.age[date_of(date_flags)] * AgeWeight - (date_flags & 3) -
                          4 * static_cast<int>(depth_of(data));
        if (score > best) {
            best = score;
            victim = &e;
            victim_date_flags = date_flags;
        }
    }
    if (date_of(victim_date_flags) != tt_table.date) count_used();
    return victim;
}

// The principal-variation store of one position: refresh a matching slot, or take a victim
// and mark it as a line entry (no depth, no usable bound).
void store_pv_entry(std::uint64_t key, Move move) {
    TtEntry* cluster = cluster_of(key);
    std::uint64_t data;
    if (TtEntry* e = find(cluster, key, data)) {
        refresh(*e, key, data, move);
        return;
    }
    write(*choose_victim(cluster), key,
          pack(move, TtDepthPv, date_with(0), static_cast<std::int16_t>(TtPvValue)));
}

}  // namespace

void tt_init() {
    std::free(tt_table.entries);  // none at start-up; a second set-up must not leak one
    tt_table.entries = nullptr;
    tt_table.size = 0;
    tt_table.mask = 0;
    tt_table.deeper_margin = 0;
    tt_set_date(0);
    tt_clear();
}

std::size_t tt_entry_count(int hash_mb) {
    if (hash_mb < HashMinMb) hash_mb = HashDefaultMb;
    // Values are stored unchecked; above the declared maximum the entry count would overflow.
    if (hash_mb > HashMaxMb) hash_mb = HashMaxMb;
    const std::size_t wanted = static_cast<std::size_t>(hash_mb) * EntriesPerMb;
    std::size_t entries = 1;
    while (entries * 2 <= wanted) entries *= 2;
    return entries;
}

int tt_alloc(int hash_mb) {
    std::size_t entries = tt_entry_count(hash_mb);
    const std::size_t fewest = tt_entry_count(HashMinMb);
    // The old table goes first: on a 32-bit build both together may not fit.
    std::free(tt_table.entries);
    tt_table.entries = nullptr;
    TtEntry* memory = nullptr;
    for (;;) {
        const std::size_t bytes = sizeof(TtEntry) * (entries + TtClusterSize - 1);
        // On large pages where the system gives them; only the smallest table is worth ending
        // the process for.
        memory = static_cast<TtEntry*>(my_large_malloc(bytes));
        if (memory == nullptr && entries <= fewest) memory = static_cast<TtEntry*>(my_malloc(bytes));
        if (memory != nullptr) break;
        entries /= 2;
    }
    tt_table.entries = memory;
    tt_table.size = entries + TtClusterSize - 1;
    tt_table.mask = entries - 1;
    tt_clear();
    return static_cast<int>(entries / EntriesPerMb);
}

int tt_size_mb(int hash_mb) { return static_cast<int>(tt_entry_count(hash_mb) / EntriesPerMb); }

void tt_set_date(int date) {
    tt_table.date = date;
    for (int d = 0; d < DateCount; ++d) tt_table.age[d] = (date - d + DateCount) % DateCount;
    tt_table.used.store(0, std::memory_order_relaxed);
}

void tt_clear() {
    tt_set_date(0);
    // Between searches: no other thread touches the table.
    for (std::size_t i = 0; i < tt_table.size; ++i) {
        const std::uint64_t data = pack(0, TtDepthCleared, 0, 0);
        tt_table.entries[i] = TtEntry{data, data};
    }
}

void tt_set_threads(bool helpers) { tt_table.deeper_margin = helpers ? SharedDeeperMargin : 0; }

void tt_new_search() { tt_set_date((tt_table.date + 1) % DateCount); }

int tt_value_to(int value, int height) {
    if (value > ValueMateBound) return value + height;
    // A large score far from the root could leave its band (and the 16-bit field): it is
    // held inside the band, so it never reads back as a mate or as a loss.
    if (value > ValueBitbaseBound && value < ValueMateBound) {
        return std::min(value + BitbasePlyCost * height, ValueMateBound - 1);
    }
    if (value < -ValueBitbaseBound && value > -ValueMateBound) {
        return std::max(value - BitbasePlyCost * height, -ValueMateBound + 1);
    }
    if (value < -ValueMateBound) return value - height;
    return value;
}

int tt_value_from(int value, int height) {
    if (value > ValueMateBound) return value - height;
    if (value > ValueBitbaseBound && value < ValueMateBound) return value - BitbasePlyCost * height;
    if (value < -ValueBitbaseBound && value > -ValueMateBound) return value + BitbasePlyCost * height;
    if (value < -ValueMateBound) return value + height;
    return value;
}

TtFields tt_entry_read(const TtEntry& entry) {
    const std::uint64_t data = load(entry.data);
    return TtFields{load(entry.check) ^ data, move_of(data), depth_of(data), date_flags_of(data),
                    value_of(data)};
}

TtProbe tt_probe(std::uint64_t key, int height) {
    TtProbe probe{false, 0, 0, 0, 0, 0};
    std::uint64_t data;
    if (find(cluster_of(key), key, data) == nullptr) return probe;
    probe.found = true;
    probe.move = move_of(data);
    probe.depth = depth_of(data);
    probe.flags = date_flags_of(data) & 3;
    probe.stored_value = value_of(data);
    probe.value = tt_value_from(probe.stored_value, height);
    return probe;
}

void tt_store(std::uint64_t key, Move move, int depth, int value, int old_alpha, int beta,
              int height) {
    const int flags = (value > old_alpha ? TtLower : 0) | (value < beta ? TtUpper : 0);
    const auto stored = static_cast<std::int16_t>(tt_value_to(value, height));
    const auto stored_depth = static_cast<std::uint8_t>(depth);

    TtEntry* cluster = cluster_of(key);
    std::uint64_t data;
    if (TtEntry* e = find(cluster, key, data)) {
        if (depth_of(data) <= depth + tt_table.deeper_margin) {
            if (date_of(date_flags_of(data)) != tt_table.date) count_used();
            const Move kept = move != 0 ? move : move_of(data);
            write(*e, key, pack(kept, stored_depth, date_with(flags), stored));
        } else {
            // A deeper result stays; only its age and a missing move are refreshed.
            refresh(*e, key, data, move);
        }
        return;
    }
    write(*choose_victim(cluster), key, pack(move, stored_depth, date_with(flags), stored));
}

void tt_store_pv(Position& pos, const Move* pv) {
    const Move move = pv[0];
    if (move == NoMove || move == NullMove) return;
    UndoRecord undo;
    board_make_move(pos, move, undo);
    tt_store_pv(pos, pv + 1);  // the deepest position is written first
    board_unmake_move(pos, move, undo);
    store_pv_entry(pos.key, move);
}

double tt_used_permille() {
    if (tt_table.size == 0) return 0.0;
    // Threads that give one slot the new date at once each count it: the sum can pass the
    // table's size, and the protocol's figure ends at 1000.
    const double permille = static_cast<double>(tt_table.used.load(std::memory_order_relaxed)) *
                            1000.0 / static_cast<double>(tt_table.size);
    return std::min(permille, 1000.0);
}
