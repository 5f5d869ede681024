// The levels of play search on thread 0 alone: with UCI_LimitStrength the helpers stay
// waiting and the node budget counts thread 0's nodes, so that a level plays the same move
// after the same number of nodes whatever "Number of Threads" says.
#include <gtest/gtest.h>

#include <string>

#include "board/move.h"
#include "board/movegen.h"
#include "board/position.h"
#include "protocol/go.h"
#include "protocol/option.h"
#include "protocol/position.h"
#include "protocol/report.h"
#include "protocol/strength.h"
#include "protocol/uci.h"
#include "search/lines.h"
#include "search/thread.h"
#include "search/tt.h"
#include "search/types.h"

namespace {

struct Outcome {
    Move move;
    std::uint64_t nodes;        // all threads together
    std::uint64_t main_nodes;   // thread 0's
    std::uint64_t helper_nodes;
};

class Levels : public testing::Test {
protected:
    // Once per process: a second set-up would drop the hash table of a prepared engine.
    static void SetUpTestSuite() {
        if (!prepared) engine_init();
    }
    void SetUp() override {
        option_store("OwnBook", "false");
        // Every helper searches, however few processors the machine has.
        threads_fit_processors = false;
        search_shared.quiet = true;
        engine_prepare();
    }
    void TearDown() override {
        option_store("UCI_LimitStrength", "false");
        set_threads(1);
    }

    static void set_threads(int count) {
        ASSERT_TRUE(option_store("Number of Threads", std::to_string(count).c_str()));
        engine_change_thread_count();
        ASSERT_EQ(thread_count, count);
    }

    // One "go" from a fresh table and a fixed random seed, as the command runs it.
    static Outcome play(const char* fen, std::uint64_t seed) {
        tt_clear();
        board_from_fen(game_position, fen);
        search_clear();
        search_shared.limits.multipv = 0;
        strength_seed(strength_random, seed);
        searching = true;
        search_launch({}, go_read_strength());
        searching = false;
        Outcome out{report_final_line()->move, search_total_nodes(), search_threads[0].current.nodes.load(), 0};
        for (int t = 1; t < thread_count; ++t) out.helper_nodes += search_threads[t].current.nodes.load();
        return out;
    }
};

const char* const Positions[] = {
    "r1bq1rk1/pp1nbppp/2p1pn2/3p4/2PP4/2NBPN2/PP3PPP/R1BQ1RK1 w - - 2 8",
    "r2q1rk1/1b2bppp/p2ppn2/1p6/3NP3/1BN1B3/PPP2PPP/R2Q1RK1 w - - 0 12",
    "8/5pk1/6p1/3P4/5P2/6PK/8/8 b - - 0 45",
};

}  // namespace

TEST_F(Levels, SameMoveAndNodeCountWithOneAndFourThreads) {
    for (const char* elo : {"1400", "2000"}) {
        ASSERT_TRUE(option_store("UCI_LimitStrength", "true"));
        ASSERT_TRUE(option_store("UCI_Elo", elo));
        for (const char* fen : Positions) {
            SCOPED_TRACE(std::string(elo) + " " + fen);
            set_threads(1);
            const Outcome one = play(fen, 12345);
            set_threads(4);
            const Outcome four = play(fen, 12345);
            EXPECT_EQ(four.move, one.move);
            EXPECT_EQ(four.nodes, one.nodes);
            EXPECT_EQ(four.main_nodes, one.main_nodes);
            EXPECT_EQ(four.helper_nodes, 0u);  // the helpers stayed waiting: never released
            for (int t = 1; t < 4; ++t) EXPECT_FALSE(search_threads[t].control.done.load()) << t;
            EXPECT_GT(one.nodes, 0u);

            Position pos;
            board_from_fen(pos, fen);
            MoveList legal;
            movegen_legal(legal, pos);
            bool found = false;
            for (int i = 0; i < legal.count; ++i) found = found || legal.moves[i] == one.move;
            EXPECT_TRUE(found);
        }
    }
    // At full strength the same four threads all search: the helpers were held back by the level.
    ASSERT_TRUE(option_store("UCI_LimitStrength", "false"));
    set_threads(4);
    tt_clear();
    board_from_fen(game_position, Positions[0]);
    search_clear();
    search_shared.limits.depth_limited = true;
    search_shared.limits.depth_limit = 6;
    searching = true;
    search_launch({}, go_read_strength());
    searching = false;
    // Released and done (on a busy machine a helper may get its first turn only after thread 0
    // has finished, and so end without a node).
    for (int t = 1; t < 4; ++t) EXPECT_TRUE(search_threads[t].control.done.load()) << t;
}
