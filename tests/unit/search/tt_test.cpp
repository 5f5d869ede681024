// Transposition table: sizes, score conversion, the store rules, replacement and hashfull.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "board/makemove.h"
#include "board/move.h"
#include "board/position.h"

#include "protocol/option.h"
#include "protocol/uci.h"
#include "search/tt.h"

namespace {

// Keys that share their low 32 bits fall into the same cluster.
constexpr std::uint64_t ClusterKey(int n) { return (static_cast<std::uint64_t>(n) << 32) | 0x1234u; }

class Table : public testing::Test {
protected:
    static void SetUpTestSuite() { engine_init(); }
    void SetUp() override {
        option_set_defaults();
        EXPECT_EQ(tt_alloc(4), 4);  // frees the table of the test before
        tt_new_search();
    }
};

// The slot of the cluster that holds the key, as its fields read; key 0 when none holds it.
TtFields slot_of(std::uint64_t key) {
    const TtEntry* cluster = tt_table.entries + (static_cast<std::uint32_t>(key) & tt_table.mask);
    for (int i = 0; i < TtClusterSize; ++i) {
        const TtFields fields = tt_entry_read(cluster[i]);
        if (fields.key == key) return fields;
    }
    return TtFields{0, 0, 0, 0, 0};
}

bool has_slot(std::uint64_t key) { return slot_of(key).key == key; }

}  // namespace

TEST(TableSize, EntriesFollowHash) {
    struct Case {
        int hash_mb;
        std::size_t entries;
    } cases[] = {{16, 1u << 20}, {24, 1u << 20}, {4, 1u << 18}, {5, 1u << 18}, {1024, 1u << 26},
                 {3, 1u << 20}, {0, 1u << 20}, {-7, 1u << 20},
                 // Above the build's largest size (65536 MB on 64 bits, 1024 MB on 32): that size.
                 {100000, std::size_t{65536} * static_cast<std::size_t>(TtMaxMb)},
                 {sizeof(void*) >= 8 ? 2048 : 1025, std::size_t{65536} * (sizeof(void*) >= 8 ? 2048 : 1024)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hash_mb);
        EXPECT_EQ(tt_entry_count(c.hash_mb), c.entries);
        EXPECT_EQ(tt_size_mb(c.hash_mb), static_cast<int>(c.entries / 65536));
    }
}

// The largest table of the build: 2^32 entries on a 64-bit build, 2^26 on a 32-bit one. Its last
// cluster begins at the last masked index and ends inside the table, and every key's cluster
// lies within it; the arithmetic is checked without the memory.
TEST(TableSize, LastClusterOfTheLargestTableLiesInsideIt) {
    const std::size_t entries = tt_entry_count(TtMaxMb);
    EXPECT_EQ(static_cast<double>(entries), static_cast<double>(TtMaxMb) * 65536.0);
    EXPECT_EQ(tt_size_mb(TtMaxMb), TtMaxMb);
    EXPECT_EQ(tt_entry_count(TtMaxMb + 1), entries);  // above the maximum: the maximum
    const std::size_t mask = entries - 1;
    const std::size_t size = entries + TtClusterSize - 1;  // as tt_alloc sizes the table
    EXPECT_GT(size, entries);                              // no wrap-around in the sum
    const std::uint64_t keys[] = {~std::uint64_t{0}, 0xFFFFFFFFull, 0x123456789ABCDEF0ull, 0};
    for (std::uint64_t key : keys) {
        const std::size_t index = tt_cluster_index(key, mask);
        EXPECT_LE(index, mask);
        EXPECT_LT(index + TtClusterSize - 1, size);
        EXPECT_EQ(index, static_cast<std::size_t>(key & mask & 0xFFFFFFFFu));
    }
    // The last cluster: a key whose kept bits are all ones.
    EXPECT_EQ(tt_cluster_index(~std::uint64_t{0}, mask), entries - 1);
    EXPECT_EQ(tt_cluster_index(~std::uint64_t{0}, mask) + TtClusterSize - 1, size - 1);
    if (sizeof(void*) >= 8) {
        EXPECT_EQ(static_cast<std::uint64_t>(entries), std::uint64_t{1} << 32);
        // All 32 low bits of the key choose the cluster, none above them.
        EXPECT_EQ(tt_cluster_index(0x00000001FFFFFFFFull, mask), tt_cluster_index(0xFFFFFFFFull, mask));
    }
}

TEST(TableSize, AllocationAddsTheClosingEntriesAndClears) {
    option_set_defaults();
    tt_init();
    EXPECT_EQ(tt_table.entries, nullptr);
    EXPECT_EQ(tt_table.size, 0u);
    for (int hash_mb : {16, 2}) {
        SCOPED_TRACE(hash_mb);
        EXPECT_EQ(tt_alloc(hash_mb), 16);
        EXPECT_EQ(tt_size_mb(hash_mb), 16);
        ASSERT_NE(tt_table.entries, nullptr);
        EXPECT_EQ(tt_table.size, (1u << 20) + 3);
        EXPECT_EQ(tt_table.mask, (1u << 20) - 1);
        for (std::size_t i : {std::size_t{0}, std::size_t{12345}, tt_table.size - 1}) {
            const TtFields e = tt_entry_read(tt_table.entries[i]);
            EXPECT_EQ(e.key, 0u);
            EXPECT_EQ(e.move, 0);
            EXPECT_EQ(e.depth, TtDepthCleared);
            EXPECT_EQ(e.date_flags, 0);
        }
    }
}

TEST(TableValues, ConversionRoundTripsAndKeepsSmallScores) {
    const int values[] = {0, 1, -1, 2999, 3000, -3000, 3001, -3001, 5000, -5000, 29743, -29743,
                          29744, -29744, 29745, -29745, 29990, -29990, 30000, -30000};
    for (int v : values) {
        for (int h : {0, 1, 7, 40}) {
            SCOPED_TRACE(testing::Message() << v << " at height " << h);
            const bool band = (v > 3000 && v < 29744) || (v < -3000 && v > -29744);
            if (!band || std::abs(v) + 40 * h < 29744) {
                EXPECT_EQ(tt_value_from(tt_value_to(v, h), h), v);
            }
            const bool plain = (v >= -3000 && v <= 3000) || v == 29744 || v == -29744;
            if (plain) {
                EXPECT_EQ(tt_value_to(v, h), v);
                EXPECT_EQ(tt_value_from(v, h), v);
            }
        }
    }
}

TEST(TableValues, ScoresAreRelativeToTheNode) {
    EXPECT_EQ(tt_value_from(tt_value_to(5000, 4), 6), 4920);
    EXPECT_EQ(tt_value_from(tt_value_to(-5000, 4), 6), -4920);
    EXPECT_EQ(tt_value_from(tt_value_to(29990, 3), 5), 29988);
    EXPECT_EQ(tt_value_from(tt_value_to(-29990, 3), 5), -29988);
}

TEST(TableValues, FarScoresStayInTheirBand) {
    // 29000 + 40 x 100 would leave the 16-bit field and read back as a mate.
    const int stored = tt_value_to(29000, 100);
    EXPECT_LT(stored, ValueMateBound);
    EXPECT_GT(stored, ValueBitbaseBound);
    EXPECT_LT(tt_value_from(stored, 100), 29000);
    const int lost = tt_value_to(-29000, 100);
    EXPECT_GT(lost, -ValueMateBound);
    EXPECT_LT(lost, -ValueBitbaseBound);
}

TEST_F(Table, ProbeFindsWhatWasStoredWithItsBound) {
    struct Case {
        int value, alpha, beta, flags;
    } cases[] = {{50, 10, 40, TtLower}, {5, 10, 40, TtUpper}, {20, 10, 40, TtLower | TtUpper},
                 {10, 10, 40, TtUpper}, {40, 10, 40, TtLower}};
    std::uint64_t key = 0x9E3779B97F4A7C15ull;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        key += 0x100000001ull;
        EXPECT_FALSE(tt_probe(key, 0).found);
        tt_store(key, 0x1234, 6, c.value, c.alpha, c.beta, 2);
        const TtProbe probe = tt_probe(key, 2);
        EXPECT_TRUE(probe.found);
        EXPECT_EQ(probe.move, 0x1234);
        EXPECT_EQ(probe.depth, 6);
        EXPECT_EQ(probe.flags, c.flags);
        EXPECT_EQ(probe.value, c.value);
        EXPECT_EQ(probe.stored_value, c.value);
    }
    EXPECT_EQ(tt_probe(key ^ (1ull << 40), 0).move, 0);  // same cluster, other key: a miss
}

TEST_F(Table, ShallowStoreKeepsTheDeeperResult) {
    const std::uint64_t key = ClusterKey(1);
    tt_store(key, 0, 8, 100, 0, 50, 0);  // lower bound, no move
    tt_new_search();
    tt_store(key, 0x0222, 3, -70, -60, 50, 0);
    ASSERT_TRUE(has_slot(key));
    const TtFields e = slot_of(key);
    EXPECT_EQ(e.depth, 8);
    EXPECT_EQ(e.value, 100);
    EXPECT_EQ(e.date_flags, (tt_table.date << 4) | TtLower);  // date refreshed, flags kept
    EXPECT_EQ(e.move, 0x0222);                                // the missing move is filled

    tt_store(key, 0x0333, 2, 0, -1, 1, 0);
    EXPECT_EQ(slot_of(key).move, 0x0222);  // a move already there stays
}

// With helpers a deeper result stays only when it is more than six plies deeper: the shallower
// result of the thread that keeps coming back to the position is stored over it.
TEST_F(Table, WithHelpersOnlyAMuchDeeperResultStays) {
    const struct {
        bool helpers;
        int stored_depth, new_depth;
        bool replaced;
    } cases[] = {{false, 9, 8, false}, {false, 9, 9, true}, {true, 9, 3, true},
                 {true, 9, 2, false}, {true, 20, 14, true}, {true, 20, 13, false}};
    std::uint64_t key = ClusterKey(7);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.helpers << " " << c.stored_depth << " " << c.new_depth);
        key += 0x100000001ull;
        tt_set_threads(false);
        tt_store(key, 0x0111, c.stored_depth, 40, 0, 100, 0);
        tt_set_threads(c.helpers);
        tt_store(key, 0, c.new_depth, 150, 0, 100, 0);
        const TtProbe probe = tt_probe(key, 0);
        ASSERT_TRUE(probe.found);
        EXPECT_EQ(probe.depth, c.replaced ? c.new_depth : c.stored_depth);
        EXPECT_EQ(probe.value, c.replaced ? 150 : 40);
        EXPECT_EQ(probe.flags, c.replaced ? TtLower : BoundExact);
        EXPECT_EQ(probe.move, 0x0111);  // no new move: the old one stays either way
    }
    tt_set_threads(false);
}

TEST_F(Table, EqualOrDeeperStoreReplacesButKeepsAMoveForNone) {
    const std::uint64_t key = ClusterKey(2);
    tt_store(key, 0x0444, 4, 30, 0, 100, 0);
    tt_store(key, 0, 4, -20, 0, 100, 0);
    ASSERT_TRUE(has_slot(key));
    const TtFields e = slot_of(key);
    EXPECT_EQ(e.move, 0x0444);
    EXPECT_EQ(e.value, -20);
    EXPECT_EQ(e.date_flags & 3, TtUpper);
    tt_store(key, 0x0555, 9, 300, 0, 100, 0);
    EXPECT_EQ(slot_of(key).move, 0x0555);
    EXPECT_EQ(slot_of(key).depth, 9);
    EXPECT_EQ(slot_of(key).date_flags & 3, TtLower);
}

TEST_F(Table, ReplacementPrefersOldThenFewerFlagsThenShallow) {
    // Four entries of this search fill the cluster.
    tt_store(ClusterKey(1), 1, 5, 0, -10, 10, 0);  // exact, depth 5
    tt_store(ClusterKey(2), 2, 2, 0, -10, 10, 0);  // exact, depth 2
    tt_store(ClusterKey(3), 3, 9, 50, -10, 10, 0); // lower, depth 9
    tt_store(ClusterKey(4), 4, 9, 0, -10, 10, 0);  // exact, depth 9
    for (int n = 1; n <= 4; ++n) ASSERT_TRUE(has_slot(ClusterKey(n)));

    // Within one search the score -flags - 4 x depth picks the shallow exact entry 2.
    tt_store(ClusterKey(5), 5, 1, 0, -10, 10, 0);
    EXPECT_FALSE(has_slot(ClusterKey(2)));
    EXPECT_TRUE(has_slot(ClusterKey(5)));

    // An entry of an older search gives way before any of the current one.
    tt_new_search();
    tt_store(ClusterKey(1), 1, 5, 0, -10, 10, 0);
    tt_store(ClusterKey(3), 3, 9, 50, -10, 10, 0);
    tt_store(ClusterKey(5), 5, 1, 0, -10, 10, 0);
    tt_store(ClusterKey(6), 6, 1, 0, -10, 10, 0);
    EXPECT_FALSE(has_slot(ClusterKey(4)));
    for (int n : {1, 3, 5, 6}) EXPECT_TRUE(has_slot(ClusterKey(n))) << n;
}

TEST_F(Table, ClearedSlotsGiveWayOnceTheDateHasMoved) {
    // Date 1: a cleared slot (date 0) is older than the live entry and is taken first.
    tt_store(ClusterKey(1), 1, 3, 0, -10, 10, 0);
    tt_store(ClusterKey(2), 2, 3, 0, -10, 10, 0);
    EXPECT_TRUE(has_slot(ClusterKey(1)));
    EXPECT_TRUE(has_slot(ClusterKey(2)));

    // Date 0 again: the cleared slots look current and deep, so the live entry is replaced.
    tt_clear();
    tt_store(ClusterKey(1), 1, 3, 0, -10, 10, 0);
    tt_store(ClusterKey(2), 2, 3, 0, -10, 10, 0);
    EXPECT_FALSE(has_slot(ClusterKey(1)));
    EXPECT_TRUE(has_slot(ClusterKey(2)));
}

TEST_F(Table, HashfullCountsSlotsTouchedInThisSearch) {
    EXPECT_EQ(tt_used_permille(), 0.0);
    const int stores = 3000;
    for (int i = 0; i < stores; ++i) tt_store(0x51ull * i + 7, 1, 2, 0, -1, 1, 0);
    EXPECT_EQ(tt_table.used.load(), static_cast<std::uint32_t>(stores));
    EXPECT_DOUBLE_EQ(tt_used_permille(), stores * 1000.0 / tt_table.size);

    tt_store(7, 1, 1, 0, -1, 1, 0);  // already current: not counted twice
    EXPECT_EQ(tt_table.used.load(), static_cast<std::uint32_t>(stores));

    tt_new_search();
    EXPECT_EQ(tt_used_permille(), 0.0);
    tt_store(7, 1, 1, 0, -1, 1, 0);  // refreshed from the last search: counted again
    EXPECT_EQ(tt_table.used.load(), 1u);
}

// Threads that refresh one slot together each count it, so the count can pass the size.
TEST_F(Table, HashfullEndsAtOneThousand) {
    const std::uint32_t size = tt_table.size;
    const struct {
        std::uint32_t used;
        double permille;
    } cases[] = {{size / 2, size / 2 * 1000.0 / size}, {size, 1000.0}, {size + 1, 1000.0}, {3 * size, 1000.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.used);
        tt_table.used.store(c.used);
        EXPECT_DOUBLE_EQ(tt_used_permille(), c.permille);
    }
}

TEST_F(Table, DateWrapsAfterSixteenSearches) {
    const int date = tt_table.date;
    for (int i = 0; i < 16; ++i) tt_new_search();
    EXPECT_EQ(tt_table.date, date);
    for (int d = 0; d < 16; ++d) EXPECT_EQ(tt_table.age[d], (date - d + 16) % 16);
}

TEST_F(Table, ClearForgetsEverything) {
    tt_store(ClusterKey(9), 9, 4, 0, -1, 1, 0);
    tt_clear();
    EXPECT_FALSE(tt_probe(ClusterKey(9), 0).found);
    EXPECT_EQ(tt_table.date, 0);
    EXPECT_EQ(tt_used_permille(), 0.0);
}

TEST_F(Table, LineStoreWritesEveryPositionOfTheLineAndRestoresIt) {
    Position pos;
    board_from_fen(pos, StartFen);
    const Position before = pos;
    const char* texts[] = {"e2e4", "e7e5", "g1f3", "b8c6"};
    Move pv[6] = {};
    Position walk = pos;
    std::uint64_t keys[4];
    for (int i = 0; i < 4; ++i) {
        pv[i] = move_from_uci(texts[i], walk);
        keys[i] = walk.key;
        UndoRecord undo;
        board_make_move(walk, pv[i], undo);
    }
    pv[4] = NoMove;

    // A slot already known for the third position keeps its depth, value and flags.
    tt_store(keys[2], 0, 7, 35, 0, 100, 2);
    tt_store_pv(pos, pv);
    EXPECT_EQ(pos.key, before.key);
    EXPECT_EQ(std::memcmp(pos.cells, before.cells, sizeof pos.cells), 0);

    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(texts[i]);
        const TtProbe probe = tt_probe(keys[i], 0);
        ASSERT_TRUE(probe.found);
        EXPECT_EQ(probe.move, pv[i]);
        if (i == 2) {
            EXPECT_EQ(probe.depth, 7);
            EXPECT_EQ(probe.stored_value, 35);
            EXPECT_EQ(probe.flags, TtLower | TtUpper);
        } else {
            EXPECT_EQ(probe.depth, TtDepthPv);
            EXPECT_EQ(probe.stored_value, TtPvValue);
            EXPECT_EQ(probe.flags, 0);
        }
    }
    EXPECT_EQ(tt_table.used.load(), 4u);

    // A null move ends the line: nothing after it is stored.
    tt_clear();
    pv[1] = NullMove;
    tt_store_pv(pos, pv);
    EXPECT_TRUE(tt_probe(keys[0], 0).found);
    EXPECT_FALSE(tt_probe(keys[1], 0).found);
    EXPECT_FALSE(tt_probe(keys[2], 0).found);
}

TEST_F(Table, HashOptionReallocatesOnlyOncePreparedAndOnlyFromFour) {
    const bool was_prepared = prepared;
    prepared = false;
    uci_apply_setoption("setoption name Hash value 8");
    EXPECT_EQ(tt_table.size, (1u << 18) + 3);  // stored only: the table stays as allocated

    prepared = true;
    tt_store(ClusterKey(1), 1, 3, 0, -1, 1, 0);
    uci_apply_setoption("setoption name hash value 8");
    EXPECT_EQ(tt_table.size, (1u << 19) + 3);
    EXPECT_FALSE(tt_probe(ClusterKey(1), 0).found);  // contents are lost

    tt_store(ClusterKey(1), 1, 3, 0, -1, 1, 0);
    uci_apply_setoption("setoption name Hash value 2");
    EXPECT_EQ(tt_table.size, (1u << 19) + 3);  // below 4: nothing happens now
    EXPECT_TRUE(tt_probe(ClusterKey(1), 0).found);
    prepared = was_prepared;
}
