// search/tt.h: the transposition table that every search thread shares without a lock.
// A move read from it may come from a torn entry: test it for legality before playing it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "search/types.h"

constexpr int TtLower = BoundLower;  // the true score is at least the stored value
constexpr int TtUpper = BoundUpper;  // the true score is at most the stored value
constexpr int TtClusterSize = 4;
constexpr std::uint8_t TtDepthCleared = 0x80;
constexpr std::uint8_t TtDepthPv = 0x81;    // written by tt_store_pv
constexpr int TtPvValue = -ValueMate;       // value of a slot written by tt_store_pv

// One slot: two 64-bit words, each read and written whole through a relaxed atomic reference.
// The data word packs move, depth, date with flags and value; the check word is the position
// key combined with that data word. Threads store without a lock, so a reader may see the
// check word of one store beside the data word of another: the combination then no longer
// gives the key asked for, and the slot reads as a miss instead of one position's key with
// another position's depth, bound and value.
struct TtEntry {
    alignas(8) std::uint64_t check;  // key ^ data; 0 ^ (cleared data) in a cleared slot
    std::uint64_t data;              // move | depth << 16 | date_flags << 24 | value << 32
};
static_assert(sizeof(TtEntry) == 16, "entries per megabyte of Hash assume 16 bytes");

// The fields of a slot as one read saw them.
struct TtFields {
    std::uint64_t key;             // 0 in a cleared slot
    std::uint16_t move;
    std::uint8_t depth;            // plies; TtDepthCleared, TtDepthPv
    std::uint8_t date_flags;       // date << 4 | bound flags
    std::int16_t value;            // table form (tt_value_to)
};

// Reads a slot with one load of each word (for tests and tools; the searches use tt_probe).
TtFields tt_entry_read(const TtEntry& entry);

struct TtTable {
    TtEntry* entries;
    // 64 bits wide on a 64-bit build, whose largest table has 2^32 entries.
    std::size_t size;          // a power of two plus 3
    std::size_t mask;          // size - 3 - 1
    int date;                  // 0..15
    int age[16];               // age[d]: how many searches ago date d was current
    // A matching slot keeps its result when it is more than this many plies deeper than the
    // store: 0 with one thread (a deeper result always stays), a few plies when helpers search
    // beside thread 0 (tt_set_threads).
    int deeper_margin;
    // Slots given the current date in this search. Every thread writes it, so it has a cache
    // line of its own: the fields above are read at every probe.
    alignas(64) std::atomic<std::size_t> used;
};

extern TtTable tt_table;

struct TtProbe {
    bool found;
    Move move;         // 0 on a miss
    int depth;
    int flags;
    int stored_value;  // table form
    int value;         // converted back to the root (tt_value_from)
};

// Entries (without the 3 that close the last cluster) of a table of hash_mb megabytes:
// the largest power of two that fits; below 4 MB the default 16 MB.
std::size_t tt_entry_count(int hash_mb);

// The largest "Hash" in MB: 65536 on a 64-bit build, 1024 on a 32-bit one (a gigabyte in one
// piece is already rare in a 32-bit address space).
constexpr int TtMaxMb = sizeof(void*) >= 8 ? 65536 : 1024;

// The first entry of the key's cluster in a table of mask + 1 entries (plus the 3 that close
// the last cluster): the key's low 32 bits, as many of them as the mask keeps.
inline std::size_t tt_cluster_index(std::uint64_t key, std::size_t mask) {
    return static_cast<std::size_t>(key & 0xFFFFFFFFu) & mask;
}

void tt_init();   // the empty table record, no memory yet
// (Re)allocates the table for a "Hash" of hash_mb megabytes; contents are lost. Memory that
// cannot be had halves the table until it can, down to 4 MB, where failure is fatal.
// Returns the megabytes allocated.
int tt_alloc(int hash_mb);
// Megabytes of the table a "Hash" of hash_mb gives when the memory is there.
int tt_size_mb(int hash_mb);
void tt_clear();  // "ucinewgame"
void tt_set_date(int date);
void tt_new_search();  // once per "go" that searches, before any thread starts
// Before a search: whether helpers search beside thread 0 (see TtTable::deeper_margin).
void tt_set_threads(bool helpers);

TtProbe tt_probe(std::uint64_t key, int height);
// Starts loading the cluster of key into the cache, so that a probe soon after does not wait
// for memory. A cluster can straddle two cache lines, so both ends are asked for.
inline void tt_prefetch(std::uint64_t key) {
    const TtEntry* cluster = tt_table.entries + tt_cluster_index(key, tt_table.mask);
    __builtin_prefetch(cluster);
    __builtin_prefetch(cluster + TtClusterSize - 1);
}
void tt_store(std::uint64_t key, Move move, int depth, int value, int old_alpha, int beta,
              int height);
// Stores the line, deepest position first; pv ends at the first 0 or null move.
void tt_store_pv(Position& pos, const Move* pv);

double tt_used_permille();

int tt_value_to(int value, int height);
int tt_value_from(int value, int height);
