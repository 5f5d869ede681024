// search/tt.cpp: the shared transposition table: clusters of four entries, aged by search date.
// No lock: fields go through relaxed atomic references, so a torn entry is possible but benign.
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

// Racy on purpose: threads share the table without a lock and every user tolerates a mixture
// of two stores, so relaxed atomic access is all that keeps the race defined.
template <typename T>
T get(T& field) {
    return std::atomic_ref<T>(field).load(std::memory_order_relaxed);
}

template <typename T>
void put(T& field, T value) {
    std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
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

// The entry a new key replaces: older searches first, then fewer bound flags, then shallower.
TtEntry* choose_victim(TtEntry* cluster) {
    TtEntry* victim = cluster;
    int best = ValueNone;
    for (int i = 0; i < TtClusterSize; ++i) {
        TtEntry& e = cluster[i];
        const std::uint8_t date_flags = get(e.date_flags);
        const int score = tt_table.age[date_of(date_flags)] * AgeWeight - (date_flags & 3) -
                          4 * static_cast<int>(get(e.depth));
        if (score > best) {
            best = score;
            victim = &e;
        }
    }
    if (date_of(get(victim->date_flags)) != tt_table.date) count_used();
    return victim;
}

// The principal-variation store of one position: refresh a matching slot, or take a victim
// and mark it as a line entry (no depth, no usable bound).
void store_pv_entry(std::uint64_t key, Move move) {
    TtEntry* cluster = cluster_of(key);
    for (int i = 0; i < TtClusterSize; ++i) {
        TtEntry& e = cluster[i];
        if (get(e.key) != key) continue;
        const std::uint8_t date_flags = get(e.date_flags);
        if (date_of(date_flags) != tt_table.date) count_used();
        if (get(e.move) == 0) put(e.move, move);
        put(e.date_flags, date_with(date_flags & 3));
        return;
    }
    TtEntry* victim = choose_victim(cluster);
    put(victim->key, key);
    put(victim->move, move);
    put(victim->depth, TtDepthPv);
    put(victim->date_flags, date_with(0));
    put(victim->value, static_cast<std::int16_t>(TtPvValue));
}

}  // namespace

void tt_init() {
    std::free(tt_table.entries);  // none at start-up; a second set-up must not leak one
    tt_table.entries = nullptr;
    tt_table.size = 0;
    tt_table.mask = 0;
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
        tt_table.entries[i] = TtEntry{0, 0, TtDepthCleared, 0, 0};
    }
}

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

TtProbe tt_probe(std::uint64_t key, int height) {
    TtProbe probe{false, 0, 0, 0, 0, 0};
    TtEntry* cluster = cluster_of(key);
    for (int i = 0; i < TtClusterSize; ++i) {
        TtEntry& e = cluster[i];
        // Full-key compare: a false hit would hand back a move of another position.
        if (get(e.key) != key) continue;
        probe.found = true;
        probe.move = get(e.move);
        probe.depth = get(e.depth);
        probe.flags = get(e.date_flags) & 3;
        probe.stored_value = get(e.value);
        probe.value = tt_value_from(probe.stored_value, height);
        return probe;
    }
    return probe;
}

void tt_store(std::uint64_t key, Move move, int depth, int value, int old_alpha, int beta,
              int height) {
    const int flags = (value > old_alpha ? TtLower : 0) | (value < beta ? TtUpper : 0);
    const auto stored = static_cast<std::int16_t>(tt_value_to(value, height));
    const auto stored_depth = static_cast<std::uint8_t>(depth);

    TtEntry* cluster = cluster_of(key);
    for (int i = 0; i < TtClusterSize; ++i) {
        TtEntry& e = cluster[i];
        if (get(e.key) != key) continue;
        const std::uint8_t date_flags = get(e.date_flags);
        if (date_of(date_flags) != tt_table.date) count_used();
        if (get(e.depth) <= depth) {
            if (move != 0) put(e.move, move);
            put(e.depth, stored_depth);
            put(e.date_flags, date_with(flags));
            put(e.value, stored);
        } else {
            // A deeper result stays; only its age and a missing move are refreshed.
            if (get(e.move) == 0) put(e.move, move);
            put(e.date_flags, date_with(date_flags & 3));
        }
        return;
    }

    TtEntry* victim = choose_victim(cluster);
    put(victim->key, key);
    put(victim->move, move);
    put(victim->depth, stored_depth);
    put(victim->date_flags, date_with(flags));
    put(victim->value, stored);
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
    return static_cast<double>(tt_table.used.load(std::memory_order_relaxed)) * 1000.0 /
           static_cast<double>(tt_table.size);
}
