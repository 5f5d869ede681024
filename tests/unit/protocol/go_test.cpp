// The "go" command: reading its words and turning clocks and options into search limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/go.h"

namespace {

constexpr double Tolerance = 1e-9;

}  // namespace

TEST(GoArguments, EveryKeywordTakesItsValue) {
    const GoArguments a = go_read_arguments(
        "go wtime 60000 btime 30000 winc 1000 binc 500 movestogo 12 depth 7 mate 2 "
        "movetime 1500 nodes 123456789012 infinite ponder");
    EXPECT_DOUBLE_EQ(a.wtime, 60.0);
    EXPECT_DOUBLE_EQ(a.btime, 30.0);
    EXPECT_DOUBLE_EQ(a.winc, 1.0);
    EXPECT_DOUBLE_EQ(a.binc, 0.5);
    EXPECT_EQ(a.movestogo, 12);
    EXPECT_EQ(a.depth, 7);
    EXPECT_EQ(a.mate, 2);
    EXPECT_DOUBLE_EQ(a.movetime, 1.5);
    EXPECT_EQ(a.nodes, 123456789012LL);
    EXPECT_TRUE(a.infinite);
    EXPECT_TRUE(a.ponder);
    EXPECT_TRUE(a.searchmoves.empty());
}

TEST(GoArguments, AbsentValuesAreMinusOne) {
    const GoArguments a = go_read_arguments("go ");
    EXPECT_EQ(a.wtime, -1.0);
    EXPECT_EQ(a.btime, -1.0);
    EXPECT_EQ(a.winc, -1.0);
    EXPECT_EQ(a.binc, -1.0);
    EXPECT_EQ(a.movetime, -1.0);
    EXPECT_EQ(a.depth, -1);
    EXPECT_EQ(a.mate, -1);
    EXPECT_EQ(a.movestogo, -1);
    EXPECT_EQ(a.nodes, -1);
    EXPECT_FALSE(a.infinite);
    EXPECT_FALSE(a.ponder);
}

TEST(GoArguments, WordsAreSplitOnBlanksOnly) {
    struct Case {
        const char* line;
        int depth;
        double wtime;
    } cases[] = {
        {"go   depth   5  ", 5, -1.0},        // runs of blanks
        {"go foo depth 4 bar", 4, -1.0},      // unknown words are skipped
        {"go depth abc", 0, -1.0},            // letters read as 0
        {"go wtime x depth 3", 3, 0.0},
        {"go depth 12abc", 12, -1.0},
        {"go depth\t6 wtime 2000", -1, 2.0},  // a tab is no separator: "depth\t6" is unknown
        {"go Depth 6", -1, -1.0},             // keywords compare with case
        {"go depth 99999999999", 2147483647, -1.0},  // beyond 32 bits: held at the bound
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const GoArguments a = go_read_arguments(c.line);
        EXPECT_EQ(a.depth, c.depth);
        EXPECT_DOUBLE_EQ(a.wtime, c.wtime);
    }
}

TEST(GoArguments, SearchmovesCollectsMoveWordsUntilTheNextKeyword) {
    const GoArguments a = go_read_arguments("go searchmoves e2e4 d2d4 zz99 depth 3 g1f3");
    EXPECT_EQ(a.searchmoves, (std::vector<std::string>{"e2e4", "d2d4", "zz99"}));
    EXPECT_EQ(a.depth, 3);
}

TEST(GoArgumentsDeathTest, ValueKeywordAtTheEndIsFatal) {
    for (const char* line : {"go depth", "go wtime 1000 btime", "go infinite nodes"}) {
        SCOPED_TRACE(line);
        EXPECT_EXIT(go_read_arguments(line), testing::ExitedWithCode(1),
                    "^parse_go\\(\\): missing argument\n$");
    }
}

namespace {

struct LimitCase {
    const char* what;
    const char* line;
    bool white;
    GoOptions options;
    bool time_limited;
    double soft, hard;
    bool depth_limited;
    int depth_limit;
    bool infinite;
};

GoOptions with(int search_depth, int search_time, bool ponder) {
    GoOptions o;
    o.search_depth = search_depth;
    o.search_time = search_time;
    o.ponder = ponder;
    return o;
}

}  // namespace

TEST(GoLimits, ClockAndOptionCases) {
    const GoOptions plain = with(0, 0, false);
    const LimitCase cases[] = {
        {"fixed move time", "go movetime 1000", true, plain, true, 5.0, 1.0, false, 0, false},
        {"clock", "go wtime 60000 btime 60000", true, plain, true, 56.0 / 30, 28.0, false, 0, false},
        {"clock with Ponder", "go wtime 60000 btime 60000", true, with(0, 0, true), true,
         56.0 / 30 * 1.25, 28.0, false, 0, false},
        {"increment, 40 to go counts as 30", "go wtime 60000 winc 1000 movestogo 40", true, plain,
         true, 85.0 / 30, 42.5, false, 0, false},
        {"10 to go", "go wtime 60000 movestogo 10", true, plain, true, 5.6, 28.0, false, 0, false},
        {"0 to go counts as 30", "go wtime 60000 movestogo 0", true, plain, true, 56.0 / 30, 28.0,
         false, 0, false},
        {"one second left", "go wtime 1000", true, plain, true, 0.0, 0.0, false, 0, false},
        {"clock only for the side not to move", "go wtime 60000", false, plain, false, 0.0, 0.0,
         false, 0, false},
        {"Black's clock and increment", "go wtime 1000 btime 21000 winc 9000 binc 2000", false,
         plain, true, (18.95 + 58.0) / 30, 18.95, false, 0, false},
        {"mate 3", "go mate 3", true, plain, false, 0.0, 0.0, true, 5, false},
        {"depth beats mate", "go mate 3 depth 2", true, plain, false, 0.0, 0.0, true, 2, false},
        {"Search Depth replaces depth", "go depth 5", true, with(8, 0, false), false, 0.0, 0.0,
         true, 8, false},
        {"Search Depth alone", "go ", true, with(3, 0, false), false, 0.0, 0.0, true, 3, false},
        {"Search Time with clocks", "go wtime 60000 btime 60000 movetime 500", true,
         with(0, 10, false), true, 50.0, 10.0, false, 0, false},
        {"depth of letters", "go depth x", true, plain, false, 0.0, 0.0, true, 0, false},
        {"infinite", "go infinite wtime 60000", true, plain, true, 56.0 / 30, 28.0, false, 0, true},
        {"ponder", "go ponder wtime 60000", true, plain, true, 56.0 / 30, 28.0, false, 0, true},
        {"no limits", "go ", true, plain, false, 0.0, 0.0, false, 0, false},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.what);
        const SearchLimits l = go_compute_limits(go_read_arguments(c.line), c.white, c.options);
        EXPECT_EQ(l.time_limited, c.time_limited);
        if (c.time_limited) {
            EXPECT_NEAR(l.soft_limit, c.soft, Tolerance);
            EXPECT_NEAR(l.hard_limit, c.hard, Tolerance);
        }
        EXPECT_EQ(l.depth_limited, c.depth_limited);
        if (c.depth_limited) {
            EXPECT_EQ(l.depth_limit, c.depth_limit);
        }
        EXPECT_EQ(l.infinite, c.infinite);
        EXPECT_FALSE(l.node_limited);
    }
}

TEST(GoLimits, HardLimitNeverExceedsTheReserve) {
    // Hard limit: half of everything until the time control, capped by what may be used now.
    for (int wtime : {1500, 3000, 10000, 60000, 600000}) {
        for (int winc : {0, 1000, 30000}) {
            SCOPED_TRACE(testing::Message() << wtime << " + " << winc);
            const std::string line = "go wtime " + std::to_string(wtime) + " winc " + std::to_string(winc);
            const SearchLimits l = go_compute_limits(go_read_arguments(line.c_str()), true, GoOptions{});
            const double reserve = 0.95 * wtime / 1000.0 - 1.0;
            EXPECT_LE(l.soft_limit, l.hard_limit);
            EXPECT_LE(l.hard_limit, reserve + Tolerance);
            EXPECT_GT(l.soft_limit, 0.0);
        }
    }
}

TEST(GoLimits, NodesAndLines) {
    const SearchLimits nodes = go_compute_limits(go_read_arguments("go nodes 20000"), true, GoOptions{});
    EXPECT_TRUE(nodes.node_limited);
    EXPECT_EQ(nodes.node_limit, 20000u);
    EXPECT_FALSE(nodes.time_limited);
    EXPECT_FALSE(nodes.depth_limited);

    struct Case {
        int multipv_option, multipv;
    } lines[] = {{1, 0}, {3, 2}, {10, 9}, {0, 0}, {-4, 0}, {25, 9}};
    for (const Case& c : lines) {
        SCOPED_TRACE(c.multipv_option);
        GoOptions o;
        o.multipv = c.multipv_option;
        EXPECT_EQ(go_compute_limits(go_read_arguments("go "), true, o).multipv, c.multipv);
    }
}
