// Killers, history scores and the success/try counters: what a node's end writes into them.
#include <gtest/gtest.h>

#include "board/move.h"
#include "board/position.h"
#include "protocol/uci.h"
#include "search/history.h"
#include "search/thread.h"

namespace {

// Calls the two history updates on thread 0 and inspects the tables they write. The fixture clears
// those tables and sets up the same position before each test, while the engine is initialised
// once for the suite. The helpers turn move text into moves and table indexes using that position,
// and h refers to the thread's live tables, so tests can plant values near a limit and see the
// effect directly.
class History : public testing::Test {
protected:
    static void SetUpTestSuite() { engine_init(); }
    void SetUp() override {
        history_clear(search_threads[0]);
        board_from_fen(pos, "r3k3/8/8/8/8/2n5/8/R3K2R w KQq - 0 1");
    }
    Move move(const char* text) { return move_from_uci(text, pos); }
    int index(const char* text) { return history_index(move(text), pos); }

    Position pos;
    ThreadHistory& h = search_threads[0].history;
};

}  // namespace

// The counters restart at 1, not 0, so in the tests below a count of 2 means one event.
TEST_F(History, ClearResetsEveryTableOfTheThread) {
    h.killers[7][0] = move("a1a2");
    h.history[3] = 99;
    h.success[4] = 5;
    h.tries[5] = 6;
    history_clear(search_threads[0]);
    EXPECT_EQ(h.killers[7][0], NoMove);
    for (int i = 0; i < HistorySize; ++i) {
        ASSERT_EQ(h.history[i], 0);
        ASSERT_EQ(h.success[i], 1);
        ASSERT_EQ(h.tries[i], 1);
    }
}

// The arguments 3 and 5 are the depth and the height: the height picks the killer pair, and the
// depth squared is added to the score.
TEST_F(History, BestQuietMoveBecomesKillerOneAndPushesTheOldOneDown) {
    history_update_best(move("a1a2"), pos, 3, 5, search_threads[0]);
    history_update_best(move("h1h5"), pos, 3, 5, search_threads[0]);
    EXPECT_EQ(h.killers[5][0], move("h1h5"));
    EXPECT_EQ(h.killers[5][1], move("a1a2"));
    // The same move again leaves the pair as it is.
    history_update_best(move("h1h5"), pos, 3, 5, search_threads[0]);
    EXPECT_EQ(h.killers[5][0], move("h1h5"));
    EXPECT_EQ(h.killers[5][1], move("a1a2"));
    // Other heights are untouched.
    EXPECT_EQ(h.killers[4][0], NoMove);
    EXPECT_EQ(h.history[index("h1h5")], 2 * 9);
}

TEST_F(History, CapturesChangeNothingAndCastlingCounts) {
    history_update_best(move("a1a8"), pos, 4, 2, search_threads[0]);  // takes the rook
    EXPECT_EQ(h.killers[2][0], NoMove);
    EXPECT_EQ(h.history[index("a1a8")], 0);

    const Move castle = move("e1g1");
    // Makes sure the text was read as castling and not as a plain king move.
    ASSERT_TRUE(move_is_castle(castle));
    history_update_best(castle, pos, 4, 2, search_threads[0]);
    EXPECT_EQ(h.killers[2][0], castle);
    EXPECT_EQ(h.history[index("e1g1")], 16);
}

TEST_F(History, ReachingTheLimitHalvesTheWholeTable) {
    const int target = index("a1a3");
    // This move is not the one updated, so a change in its score shows that the whole table is
    // halved.
    const int other = index("h1h2");
    h.history[target] = 16000;
    h.history[other] = 101;
    history_update_best(move("a1a3"), pos, 20, 0, search_threads[0]);  // 16000 + 400 >= 16384
    EXPECT_EQ(h.history[target], (16400 + 1) / 2);
    // Halving rounds up: (101 + 1) / 2 = 51, where plain division would give 50.
    EXPECT_EQ(h.history[other], 51);

    // Just below the limit nothing is halved.
    h.history[other] = 16383 - 4;
    history_update_best(move("h1h2"), pos, 2, 0, search_threads[0]);
    EXPECT_EQ(h.history[other], 16383);
    EXPECT_EQ(h.history[target], 8200);
}

TEST_F(History, CutoffCountsTriesForEarlierQuietMovesAndASuccessForTheLast) {
    // The list is in the order of play, and its last move is the one that caused the cutoff.
    const Move played[] = {move("a1a8"), move("a1a2"), move("h1h3"), move("e1f2")};
    history_update_cutoff(played, 4, pos, search_threads[0]);
    EXPECT_EQ(h.tries[index("a1a8")], 1);  // a capture: not counted
    EXPECT_EQ(h.success[index("a1a8")], 1);
    EXPECT_EQ(h.tries[index("a1a2")], 2);
    EXPECT_EQ(h.success[index("a1a2")], 1);
    EXPECT_EQ(h.tries[index("h1h3")], 2);
    EXPECT_EQ(h.tries[index("e1f2")], 2);
    EXPECT_EQ(h.success[index("e1f2")], 2);
}

// The tries reach 16384 and trigger the halving, and the successes are halved with them so that
// their ratio roughly holds. The failed move goes from 41 to 21 without gaining a success.
// Rounding up also keeps a counter of 1 from dropping to 0.
TEST_F(History, CountersHalveTogetherAtTheLimit) {
    const int failed = index("a1a2");
    const int best = index("h1h3");
    h.success[failed] = 41;
    h.tries[failed] = 16383;
    h.success[best] = 9000;
    h.tries[best] = 16383;
    const Move played[] = {move("a1a2"), move("h1h3")};
    history_update_cutoff(played, 2, pos, search_threads[0]);
    EXPECT_EQ(h.tries[failed], 8192);
    EXPECT_EQ(h.success[failed], 21);
    EXPECT_EQ(h.success[best], (9001 + 1) / 2);
    EXPECT_EQ(h.tries[best], 8192);
}
