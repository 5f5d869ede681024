// The "go" command: reading its words and turning clocks and options into search limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/move.h"
#include "board/position.h"
#include "platform/platform.h"
#include "protocol/go.h"
#include "protocol/option.h"
#include "protocol/report.h"
#include "protocol/uci.h"
#include "search/types.h"
#include "search/thread.h"

namespace {

// Follows a "go" line from its text to search limits, and from there to the stop decision and the
// printed answer. go_read_arguments turns the line into GoArguments, go_compute_limits combines
// these with GoOptions and the side to move, and tables of cases compare the resulting
// SearchLimits within this tolerance. The Report fixture runs no search: its tests write records,
// counters and limits straight into search_threads and search_shared, then call search_poll,
// report_progress or report_best_move. That state is global, so the fixture clears it before and
// after each test, and a test that polls sets quiet first.
constexpr double Tolerance = 1e-9;

}  // namespace

TEST(GoArguments, EveryKeywordTakesItsValue) {
    // Times arrive in milliseconds and are held in seconds, so 60000 becomes 60.0 and 500 becomes
    // 0.5. The node count is too large for 32 bits on purpose: a narrowed field would fail the
    // comparison below.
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

// The mark has to differ from 0, because 0 is a value a line can really give, as in "movestogo 0"
// or a depth written in letters.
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

// In the expected columns -1 means that the keyword was never recognised, while 0 means that it
// was recognised and its value did not read as a number. So "go wtime x" gives a clock of 0.0, not
// an absent clock.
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

// The words are kept as text and are not checked here: "zz99" is no square but stays in the list.
// "depth" closes the list for good, so the later "g1f3" counts as an unknown word and is skipped
// rather than added.
TEST(GoArguments, SearchmovesCollectsMoveWordsUntilTheNextKeyword) {
    const GoArguments a = go_read_arguments("go searchmoves e2e4 d2d4 zz99 depth 3 g1f3");
    EXPECT_EQ(a.searchmoves, (std::vector<std::string>{"e2e4", "d2d4", "zz99"}));
    EXPECT_EQ(a.depth, 3);
}

// EXPECT_EXIT runs the call in a child process, so the exit does not end the test run. The pattern
// is matched against stderr and anchored at both ends, so extra output before or after the message
// fails the test as well.
TEST(GoArgumentsDeathTest, ValueKeywordAtTheEndIsFatal) {
    for (const char* line : {"go depth", "go wtime 1000 btime", "go infinite nodes"}) {
        SCOPED_TRACE(line);
        EXPECT_EXIT(go_read_arguments(line), testing::ExitedWithCode(1),
                    "^parse_go\\(\\): missing argument\n$");
    }
}

namespace {

// One row of the table below. Soft and hard are in seconds and are compared only when time_limited
// is set, and depth_limit only when depth_limited is set; in other rows these columns hold a
// filler 0.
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

// Builds options for a row and leaves every other field at its GoOptions default. The overhead of
// 1000 ms is part of the arithmetic of each row that does not pass its own: with 60 s on the
// clock, 0.95 * 60 - 1 = 56 s may be used.
GoOptions with(int search_depth, int search_time, bool ponder, int move_overhead_ms = 1000) {
    GoOptions o;
    o.search_depth = search_depth;
    o.search_time = search_time;
    o.ponder = ponder;
    o.move_overhead_ms = move_overhead_ms;
    return o;
}

}  // namespace

TEST(GoLimits, ClockAndOptionCases) {
    const GoOptions plain = with(0, 0, false);
    // For a fixed move time the hard limit is the time itself and soft is five times as much, so
    // hard is the one that ends the search: 1000 ms less 150 gives 0.85 and 4.25. A mate in n
    // becomes a depth of 2n - 1, so mate 3 gives 5. A clock of -1000 ms comes to -1.0 s, the same
    // figure that marks an absent clock, yet its row expects a time limit: the two cases must stay
    // distinguishable.
    const LimitCase cases[] = {
        // "Move Overhead" comes off a fixed move time too, down to 1 ms of thinking.
        {"fixed move time", "go movetime 1000", true, with(0, 0, false, 0), true, 5.0, 1.0, false, 0, false},
        {"move time less overhead", "go movetime 1000", true, with(0, 0, false, 150), true, 4.25, 0.85, false, 0,
         false},
        {"move time at the overhead", "go movetime 1000", true, plain, true, 0.005, 0.001, false, 0, false},
        {"move time below the overhead", "go movetime 300", true, with(0, 0, false, 5000), true, 0.005, 0.001,
         false, 0, false},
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
        // A clock that is given is a clock, also below 0: the engine moves at once.
        {"negative clocks", "go wtime -1000 btime -1000", true, plain, true, 0.0, 0.0, false, 0, false},
        {"negative own clock", "go wtime 60000 btime -20", false, plain, true, 0.0, 0.0, false, 0, false},
        {"negative clock, increment", "go wtime -5 winc 3000", true, plain, true, 0.0, 0.0, false, 0, false},
        {"negative move time", "go movetime -1", true, plain, true, 0.005, 0.001, false, 0, false},
        {"clock beyond 32 bits", "go wtime -99999999999", true, plain, true, 0.0, 0.0, false, 0, false},
        // "Move Overhead" is what the reserve keeps back; 1000 ms is the default above.
        {"no overhead", "go wtime 1000", true, with(0, 0, false, 0), true, 0.95 / 30, 0.475, false, 0, false},
        {"no overhead, fast game", "go wtime 400 winc 10", true, with(0, 0, false, 0), true,
         (0.38 + 0.29) / 30, 0.335, false, 0, false},
        {"overhead 5000", "go wtime 60000", true, with(0, 0, false, 5000), true, 52.0 / 30, 26.0, false, 0,
         false},
        {"overhead above the clock", "go wtime 4000", true, with(0, 0, false, 5000), true, 0.0, 0.0, false,
         0, false},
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
        // No line in the table uses "nodes", so a node limit here would mean that another keyword
        // or a default had switched it on.
        EXPECT_FALSE(l.node_limited);
    }
}

// Large increments put the cap to work. With 60 s, 30 s increment and 1 s overhead the total is 56
// + 29 * 30 = 926 s, and half of it would be 463 s, far more than the clock holds; the limit must
// stay at 56 s.
TEST(GoLimits, HardLimitNeverExceedsTheReserve) {
    // Hard limit: half of everything until the time control, capped by what may be used now.
    for (int wtime : {1500, 3000, 10000, 60000, 600000}) {
        for (int winc : {0, 1000, 30000}) {
            SCOPED_TRACE(testing::Message() << wtime << " + " << winc);
            const std::string line = "go wtime " + std::to_string(wtime) + " winc " + std::to_string(winc);
            const SearchLimits l = go_compute_limits(go_read_arguments(line.c_str()), true, GoOptions{});
            const double reserve = 0.95 * wtime / 1000.0 - DefaultMoveOverheadMs / 1000.0;
            EXPECT_LE(l.soft_limit, l.hard_limit);
            EXPECT_LE(l.hard_limit, reserve + Tolerance);
            // This also bounds the default overhead: at 1500 ms without increment the reserve is
            // 1.425 s less the overhead, so a default of 1425 ms or more would leave nothing and
            // fail here.
            EXPECT_GT(l.soft_limit, 0.0);
        }
    }
}

// A search that reads no option keeps back what the engine's own option keeps back by default.
TEST(GoLimits, DefaultOverheadIsTheOptionsDefault) {
    // The option table is global and other tests store into it, so the defaults are restored
    // before the number is read.
    option_set_defaults();
    EXPECT_EQ(GoOptions{}.move_overhead_ms, option_get_number("Move Overhead"));
}

TEST(GoLimits, NodesAndLines) {
    const SearchLimits nodes = go_compute_limits(go_read_arguments("go nodes 20000"), true, GoOptions{});
    EXPECT_TRUE(nodes.node_limited);
    EXPECT_EQ(nodes.node_limit, 20000u);
    EXPECT_FALSE(nodes.time_limited);
    EXPECT_FALSE(nodes.depth_limited);

    // The limit counts the lines beyond the first, so it is one less than the option and held
    // between 0 and 9: 3 gives 2, 10 gives 9 and 25 still gives 9, while 0 and -4 give 0.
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

namespace {

// The poll and the final report on hand-made records; no input is read while quiet.
class Report : public testing::Test {
protected:
    // Runs once, before the first test of the suite, while SetUp runs before each one. The engine
    // is therefore ready before any test parses a move or clears the search.
    static void SetUpTestSuite() { engine_init(); }
    void SetUp() override {
        search_clear();
        search_shared.quiet = false;
        thread_count = 1;
    }
    void TearDown() override {
        search_shared.quiet = false;
        thread_count = 1;
        search_clear();
    }

    // Every text is read against the start position, Black's replies too: "e7e5" is parsed without
    // "e2e4" having been played. Only moves of pieces that stand on their first squares can be
    // written this way.
    static Move move(const char* text) { return move_from_uci(text, start_position()); }

    // Built at the first call, which comes from inside a test and so after engine_init, then
    // shared by all later calls. Making it a static at namespace scope would build it before the
    // engine is set up.
    static const Position& start_position() {
        static Position pos = [] {
            Position p;
            board_from_fen(p, StartFen);
            return p;
        }();
        return pos;
    }

    // Replaces the whole record, so nothing of a longer line from an earlier case survives behind
    // the new moves. An empty pv stores NoMove. The moves are copied without a bounds check, so
    // the caller must keep pv within the record's array.
    static void set_line(int thread, int depth, int value, std::vector<Move> pv) {
        BestLine& line = search_threads[thread].best_lines[0];
        line = BestLine{};
        line.move = pv.empty() ? NoMove : pv[0];
        line.depth = depth;
        line.value = value;
        line.flags = BoundExact;
        for (size_t i = 0; i < pv.size(); ++i) line.pv[i] = pv[i];
    }

    static std::string final_report() {
        testing::internal::CaptureStdout();
        report_best_move();
        return testing::internal::GetCapturedStdout();
    }

    // search_poll reports an abort by throwing, and this turns it into a value that a table can
    // compare. Only SearchAbort is caught; any other exception goes on and fails the test. Side
    // effects, such as stop_ready being set, remain for the caller to check.
    static bool poll_aborts() {
        try {
            search_poll(search_threads[0]);
        } catch (const SearchAbort&) {
            return true;
        }
        return false;
    }
};

// Expects text that ends with a newline. The search for the previous newline starts one character
// before the final one: in "a\nb\n" the two are at 1 and 3, so one character from position 2, "b",
// is returned. With a single line there is no previous newline and the result starts at 0.
std::string last_output_line(const std::string& text) {
    const size_t end = text.find_last_of('\n');
    const size_t start = text.find_last_of('\n', end - 1);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
}

}  // namespace

TEST_F(Report, FinalLinesThenBestmoveWithItsPonderMove) {
    // The figures show the units and the rounding of the report: 2.5 s prints as 2500 ms, a speed
    // of 49382.4 as 49382, and a load of 0.9876 as 988 thousandths.
    search_threads[0].current.nodes.store(123456);
    search_threads[0].current.time = 2.5;
    search_threads[0].current.speed.store(49382.4);
    search_threads[0].current.load = 0.9876;
    set_line(0, 7, 30, {move("e2e4"), move("e7e5"), move("g1f3")});
    EXPECT_EQ(final_report(),
              "info time 2500 nodes 123456 nps 49382 cpuload 988 tbhits 0\n"
              "info hashfull 0\n"
              "bestmove e2e4 ponder e7e5\n");
}

TEST_F(Report, PonderMoveOnlyFromALineThatStartsWithTheMove) {
    struct Case {
        const char* what;
        std::vector<Move> pv;
        Move best;
        const char* line;
    } cases[] = {
        {"one move", {move("g1f3")}, move("g1f3"), "bestmove g1f3"},
        {"null reply", {move("g1f3"), NullMove}, move("g1f3"), "bestmove g1f3"},
        {"other first move", {move("d2d4"), move("d7d5")}, move("g1f3"), "bestmove g1f3"},
        {"two moves", {move("e2e4"), move("d7d5")}, move("e2e4"), "bestmove e2e4 ponder d7d5"},
        {"no move", {}, NoMove, "bestmove 0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_line(0, 3, 0, c.pv);
        // Set after set_line, which would put the first move of the pv here. Only so can a record
        // hold g1f3 as its move beside a pv that starts with d2d4, where naming d7d5 as the reply
        // would be wrong.
        search_threads[0].best_lines[0].move = c.best;
        EXPECT_EQ(last_output_line(final_report()), c.line);
    }
}

TEST_F(Report, DeepestThenBestThenLowestThread) {
    // The choice looks only at the threads in use, so the count must be 3 for the records of
    // threads 1 and 2 to take part.
    thread_count = 3;
    struct Case {
        int depth[3], value[3];
        const char* best;
    } cases[] = {
        {{5, 6, 4}, {100, -50, 900}, "bestmove d2d4"},  // deeper beats better
        {{6, 6, 6}, {10, 20, 30}, "bestmove c2c4"},
        {{6, 6, 6}, {10, 10, 10}, "bestmove e2e4"},     // a tie goes to the lowest thread
        {{6, 7, 7}, {0, 5, 5}, "bestmove d2d4"},
    };
    // Each thread gets a first move of its own, so the printed move tells which thread was chosen.
    const char* first[3] = {"e2e4", "d2d4", "c2c4"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.best);
        for (int t = 0; t < 3; ++t) set_line(t, c.depth[t], c.value[t], {move(first[t])});
        EXPECT_EQ(last_output_line(final_report()), c.best);
    }
    search_threads[0].current.nodes.store(10);
    search_threads[1].current.nodes.store(20);
    search_threads[2].current.nodes.store(30);
    // The node counts of the three threads are added up, 10 + 20 + 30 = 60. The comparison ends
    // after 25 characters, just before the speed figure, which this test does not set.
    EXPECT_EQ(final_report().substr(0, 25), "info time 0 nodes 60 nps ");
}

TEST_F(Report, ProgressLinesAtMostOnceASecond) {
    timer_start(search_threads[0].current.timer);
    search_threads[0].control.last_progress_time = -1.0;  // as if a second had passed
    testing::internal::CaptureStdout();
    report_progress(search_threads[0]);
    // Comes well within a second of the first call, so it must print nothing. If the first call
    // failed to note its time, four newlines would be counted below instead of two.
    report_progress(search_threads[0]);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("info time ", 0), 0u) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;  // one pair only
    EXPECT_NE(out.find("\ninfo hashfull 0\n"), std::string::npos) << out;

    // A helper's figures are refreshed, but it never prints.
    testing::internal::CaptureStdout();
    search_threads[1].control.last_progress_time = -1.0;
    report_progress(search_threads[1]);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// The steps build on one another: limits and flags set early stay in force for the later polls, so
// their order matters.
TEST_F(Report, PollStopsOnlyWhenTheDriverAllowsIt) {
    search_shared.quiet = true;
    SearchLimits& limits = search_shared.limits;
    RootState& root = search_threads[0].root;
    ThreadControl& control = search_threads[0].control;

    // Nothing set: the poll returns.
    control.may_abort = true;
    EXPECT_FALSE(poll_aborts());

    // Past the soft limit only, while the first line of depth 1 is not complete: the search
    // goes on until a best move exists.
    limits.time_limited = true;
    limits.hard_limit = 100.0;
    limits.soft_limit = 0.0;
    control.may_abort = false;
    EXPECT_FALSE(poll_aborts());
    // The poll notes that the search should end although it may not abort yet. Once may_abort is
    // set, the next poll throws without any change to the limits.
    EXPECT_TRUE(root.stop_ready);
    control.may_abort = true;
    EXPECT_TRUE(poll_aborts());

    // Infinite: stop-ready alone never ends the search; "stop" does.
    limits.infinite = true;
    EXPECT_FALSE(poll_aborts());
    go_stop();
    EXPECT_TRUE(poll_aborts());
}

// Depth 1 of a position with many queens takes minutes: "stop" and the hard limit must end it
// at once, the other limits wait until the first line of depth 1 is complete.
TEST_F(Report, StopAndHardLimitEndEvenTheFirstLineOfDepthOne) {
    search_shared.quiet = true;
    struct Case {
        const char* what;
        bool stop;
        double soft, hard;
        int depth_limit;  // -1: none
        bool infinite;
        bool aborts;
    } cases[] = {
        {"stop", true, 100.0, 100.0, -1, false, true},
        {"stop, infinite", true, 100.0, 100.0, -1, true, true},
        {"hard limit passed", false, 0.0, 0.0, -1, false, true},
        {"hard limit passed, infinite", false, 0.0, 0.0, -1, true, false},
        {"soft limit passed", false, 0.0, 100.0, -1, false, false},
        {"depth limit 0 passed", false, 100.0, 100.0, 0, false, false},
        {"nothing", false, 100.0, 100.0, -1, false, false},
    };
    // Every case starts from a cleared state, or the stop request of the first rows would end the
    // later ones too. The timer starts after the clearing, so hardly any time has passed: a limit
    // of 0.0 is already behind and one of 100.0 far ahead.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        search_clear();
        search_shared.limits.time_limited = true;
        search_shared.limits.soft_limit = c.soft;
        search_shared.limits.hard_limit = c.hard;
        search_shared.limits.depth_limited = c.depth_limit >= 0;
        search_shared.limits.depth_limit = c.depth_limit;
        search_shared.limits.infinite = c.infinite;
        search_threads[0].root.depth = 1;
        timer_start(search_threads[0].current.timer);
        if (c.stop) go_stop();
        EXPECT_FALSE(search_threads[0].control.may_abort);
        EXPECT_EQ(poll_aborts(), c.aborts);
    }
}

// stop_ready is the result under test. A depth limit of 5 still lets iteration 5 run and is passed
// only at 6. The soft limit counts only while the root is quiet, that is without a drop in this or
// the previous iteration and with move_pos at 0; the hard limit ignores all three.
TEST_F(Report, PollLimitCases) {
    search_shared.quiet = true;
    struct Case {
        const char* what;
        bool depth_limited;
        int depth_limit, iteration;
        bool time_limited;
        double soft, hard;
        bool drop, previous_drop;
        int move_pos;
        bool stop_ready;
    } cases[] = {
        {"depth reached", true, 5, 5, false, 0, 0, false, false, 0, false},
        {"depth passed", true, 5, 6, false, 0, 0, false, false, 0, true},
        {"soft passed, quiet root", false, 0, 3, true, 0.0, 100.0, false, false, 0, true},
        {"soft passed, score dropped", false, 0, 3, true, 0.0, 100.0, true, false, 0, false},
        {"soft passed, dropped before", false, 0, 3, true, 0.0, 100.0, false, true, 0, false},
        {"soft passed, later root move", false, 0, 3, true, 0.0, 100.0, false, false, 4, false},
        {"hard passed, whatever the root", false, 0, 3, true, 0.0, 0.0, true, true, 4, true},
        {"neither limit passed", false, 0, 3, true, 100.0, 100.0, false, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        search_clear();
        SearchLimits& limits = search_shared.limits;
        limits.depth_limited = c.depth_limited;
        limits.depth_limit = c.depth_limit;
        limits.time_limited = c.time_limited;
        limits.soft_limit = c.soft;
        limits.hard_limit = c.hard;
        RootState& root = search_threads[0].root;
        root.depth = c.iteration;
        root.drop = c.drop;
        root.previous_drop = c.previous_drop;
        root.move_pos = c.move_pos;
        timer_start(search_threads[0].current.timer);
        // Aborts are not yet allowed; only the hard limit ends even the first line of depth 1.
        EXPECT_EQ(poll_aborts(), c.time_limited && c.hard == 0.0);
        EXPECT_EQ(root.stop_ready, c.stop_ready);
    }
}

// The limit applies to the sum over the threads in use and is reached at equality: 600 + 300 = 900
// goes on, 600 + 400 = 1000 stops.
TEST_F(Report, NodeLimitStopsEveryThread) {
    search_shared.quiet = true;
    thread_count = 2;
    search_shared.limits.node_limited = true;
    search_shared.limits.node_limit = 1000;
    search_threads[0].current.nodes.store(1200);
    // Reached during the first line of depth 1: that line is completed first.
    EXPECT_FALSE(poll_aborts());
    for (int t = 0; t < MaxThreads; ++t) EXPECT_FALSE(search_threads[t].control.stop.load()) << t;
    search_threads[0].current.nodes.store(600);
    search_threads[1].current.nodes.store(300);
    search_threads[0].control.may_abort = true;
    EXPECT_FALSE(poll_aborts());
    search_threads[1].current.nodes.store(400);
    EXPECT_TRUE(poll_aborts());
    // The stop flag is raised for all MaxThreads slots and not only for the two in use, so the
    // loop runs past thread_count.
    for (int t = 0; t < MaxThreads; ++t) EXPECT_TRUE(search_threads[t].control.stop.load()) << t;
}

TEST_F(Report, HelperPollOnlyReadsItsStopFlag) {
    search_shared.quiet = true;
    search_shared.limits.time_limited = true;  // limits are thread 0's business
    EXPECT_NO_THROW(search_poll(search_threads[3]));
    search_threads[3].control.stop.store(true);
    EXPECT_THROW(search_poll(search_threads[3]), SearchAbort);
    // The thread left by its flag alone; had it judged the limits itself, this field is where the
    // result would show.
    EXPECT_FALSE(search_threads[3].root.stop_ready);
}
