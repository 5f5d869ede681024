// Search threads: each record owns its tables, and only the threads in use get them.
#include <gtest/gtest.h>

#include <algorithm>

#include "board/position.h"
#include "eval/eval.h"
#include "protocol/uci.h"
#include "search/thread.h"
#include "search/types.h"
#include "search_fixture.h"

namespace {

class Threads : public testing::Test {
protected:
    static void SetUpTestSuite() {
        engine_init();
        engine_prepare();
    }
    void TearDown() override {
        threads_tables_free();
        thread_count = 1;
        threads_tables_alloc();
    }
};

std::uint32_t material_lock_at(const EvalThread& tables, const Position& pos) {
    return tables.material.entries[static_cast<std::uint32_t>(pos.material_key) & tables.material.mask].lock;
}

}  // namespace

TEST(ThreadRecords, AreNumberedByTheirPlace) {
    for (int t = 0; t < MaxThreads; ++t) EXPECT_EQ(search_threads[t].index, t);
}

TEST_F(Threads, TablesFollowTheThreadCount) {
    threads_tables_free();
    thread_count = 3;
    threads_tables_alloc();
    for (int t = 0; t < MaxThreads; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(search_threads[t].eval.material.entries != nullptr, t < 3);
        EXPECT_EQ(search_threads[t].eval.pawns.entries != nullptr, t < 3);
    }
    EXPECT_EQ(search_threads[2].eval.pawns.size, 16384u);
    EXPECT_EQ(search_threads[2].eval.pawns.mask, 16383u);
    EXPECT_EQ(search_threads[2].eval.material.mask, 255u);

    // Each thread's evaluation reads and fills its own tables only.
    Position pos;
    board_from_fen(pos, StartFen);
    eval_position(pos, -ValueMate, ValueMate, search_threads[2].eval);
    EXPECT_EQ(material_lock_at(search_threads[2].eval, pos), static_cast<std::uint32_t>(pos.material_key >> 32));
    EXPECT_EQ(material_lock_at(search_threads[1].eval, pos), 0u);
    EXPECT_EQ(material_lock_at(search_threads[0].eval, pos), 0u);
}

namespace {

void set_first_line(int t, Move move, int depth, int value) {
    search_threads[t].best_lines[0] = one_move_line(move, value, depth);
}

}  // namespace

// Thread 0's line, replaced by a helper's when the helper went deeper, or as deep and better;
// a tie stays with the lowest thread; threads beyond the count are never looked at.
TEST(ThreadRecords, BestLineIsTheDeepestThenTheBest) {
    const int saved = thread_count;
    thread_count = 4;
    const Move m0 = 0x0101, m1 = 0x0202, m2 = 0x0303, m3 = 0x0404, unused = 0x0505;
    const struct {
        int depth[4], value[4];
        Move expected;
    } cases[] = {
        {{9, 10, 9, 8}, {50, -200, 900, 900}, m1},  // a deeper helper wins over better values
        {{9, 9, 9, 9}, {10, 30, 20, 30}, m1},      // as deep: the better; of equals the first
        {{9, 9, 9, 9}, {10, 10, 10, 10}, m0},      // all equal: thread 0
        {{12, 11, 12, 12}, {0, 99, 1, -5}, m2},
        {{3, 4, 5, 6}, {0, 0, 0, 0}, m3},
    };
    for (const auto& c : cases) {
        const Move moves[4] = {m0, m1, m2, m3};
        for (int t = 0; t < 4; ++t) set_first_line(t, moves[t], c.depth[t], c.value[t]);
        set_first_line(4, unused, 63, 1000);  // a record outside the thread count
        EXPECT_EQ(threads_best_line().move, c.expected);
    }
    // Stopped within a millisecond: thread 0 offers its unsearched first move (depth 0, no
    // value), the helpers no line at all, which must not win on its empty value.
    set_first_line(0, m0, 0, ValueNone);
    for (int t = 1; t < 4; ++t) search_threads[t].best_lines[0] = BestLine{};
    EXPECT_EQ(threads_best_line().move, m0);
    thread_count = saved;
    for (int t = 0; t <= 4; ++t) search_threads[t].best_lines[0] = BestLine{};
}

// The helpers' depths: thread 0 and the first and last depth are never left out; at every
// depth between, some of the first seven helpers search it and some leave it out, so that
// about half of them are a ply ahead; and no helper leaves out more than its pattern's run.
TEST(HelperDepths, EachHelperLeavesOutItsOwnPatternOfDepths) {
    for (int depth = 1; depth <= MaxIterationDepth; ++depth) EXPECT_FALSE(helper_skips_depth(0, depth)) << depth;
    for (int t = 1; t < MaxThreads; ++t) {
        SCOPED_TRACE(t);
        EXPECT_FALSE(helper_skips_depth(t, 1));
        EXPECT_FALSE(helper_skips_depth(t, MaxIterationDepth));
        // The longest run of depths left out in a row, and the share searched.
        int run = 0, longest = 0, searched = 0;
        for (int depth = 2; depth < MaxIterationDepth; ++depth) {
            run = helper_skips_depth(t, depth) ? run + 1 : 0;
            longest = std::max(longest, run);
            if (!helper_skips_depth(t, depth)) ++searched;
        }
        EXPECT_GE(longest, 1);  // every helper leaves something out
        EXPECT_LE(longest, 4);
        EXPECT_NEAR(searched, (MaxIterationDepth - 2) / 2, 4);
    }
    // Helpers 1 and 2 take turns: one searches the odd depths, the other the even ones.
    for (int depth = 2; depth < MaxIterationDepth; ++depth) {
        EXPECT_NE(helper_skips_depth(1, depth), helper_skips_depth(2, depth)) << depth;
    }
    // With eight threads, every depth is searched by between two and five of the seven helpers.
    for (int depth = 2; depth < MaxIterationDepth; ++depth) {
        int searchers = 0;
        for (int t = 1; t < 8; ++t) searchers += helper_skips_depth(t, depth) ? 0 : 1;
        EXPECT_GE(searchers, 2) << depth;
        EXPECT_LE(searchers, 5) << depth;
    }
}
