// The wait of a weakened level: when it applies, and that it stays within the clock's plan.
#include <gtest/gtest.h>

#include <string>

#include "protocol/go.h"
#include "protocol/pace.h"
#include "protocol/strength.h"

namespace {

// Checks how long a weakened level holds back its answer. A line passes through go_read_arguments
// and go_compute_limits, then pace_answer_time takes the arguments, options, limits, strength plan
// and number of root moves. One test ties the wait to PaceShare of the soft limit, the other
// expects exactly 0 wherever no wait applies.
StrengthPlan weak() { return strength_plan(StrengthEloMin); }

GoOptions options_with(int search_depth = 0, int search_time = 0, int move_overhead_ms = 50) {
    GoOptions o;
    o.search_depth = search_depth;
    o.search_time = search_time;
    o.move_overhead_ms = move_overhead_ms;
    return o;
}

// Always computes for White, so wtime and winc are the clock that counts. The same options go into
// the limits and the pace, as both depend on them.
double answer_time(const std::string& line, const GoOptions& options, const StrengthPlan& plan, int root_moves = 20) {
    const GoArguments args = go_read_arguments(line.c_str());
    const SearchLimits limits = go_compute_limits(args, true, options);
    return pace_answer_time(args, options, limits, plan, root_moves);
}

}  // namespace

TEST(Pace, AWeakenedLevelOnTheClockWaitsItsShareOfThePlannedTime) {
    for (const char* line : {"go wtime 10000 btime 10000 winc 100 binc 100", "go wtime 60000 btime 1000",
                             "go wtime 300 btime 300", "go wtime 5000 btime 5000 movestogo 3"}) {
        SCOPED_TRACE(line);
        const GoArguments args = go_read_arguments(line);
        const SearchLimits limits = go_compute_limits(args, true, options_with());
        const double wait = pace_answer_time(args, options_with(), limits, weak(), 20);
        EXPECT_GT(wait, 0.0);
        // With 5 s and 3 moves to go, soft is (4.75 - 0.05) / 3, about 1.57 s, and the wait is
        // PaceShare of that.
        EXPECT_DOUBLE_EQ(wait, PaceShare * limits.soft_limit);
        // Never past what the clock rules allow for the move, so never a loss on time.
        EXPECT_LE(wait, limits.hard_limit);
        EXPECT_LT(wait, args.wtime);
    }
    // More time on the clock, a longer wait; every level waits alike.
    EXPECT_LT(answer_time("go wtime 10000 btime 10000", options_with(), weak()),
              answer_time("go wtime 60000 btime 10000", options_with(), weak()));
    // StrengthEloMax - 1 is as far from weak() as this test goes; both plans must give the same
    // wait.
    EXPECT_DOUBLE_EQ(answer_time("go wtime 10000 btime 10000", options_with(), weak()),
                     answer_time("go wtime 10000 btime 10000", options_with(), strength_plan(StrengthEloMax - 1)));
}

TEST(Pace, EverythingButAWeakenedLevelOnTheClockAnswersAtOnce) {
    struct Case {
        const char* name;
        const char* line;
        GoOptions options;
        bool weakened;
        int root_moves;
    };
    // The clock rows use a line that does wait in the test above, so the named condition alone
    // must bring the wait to 0.
    const Case cases[] = {
        {"full strength", "go wtime 10000 btime 10000", options_with(), false, 20},
        {"fixed move time", "go movetime 2000", options_with(), true, 20},
        {"move time beside a clock", "go wtime 10000 btime 10000 movetime 500", options_with(), true, 20},
        {"depth", "go wtime 10000 btime 10000 depth 5", options_with(), true, 20},
        {"nodes", "go wtime 10000 btime 10000 nodes 5000", options_with(), true, 20},
        {"mate", "go wtime 10000 btime 10000 mate 3", options_with(), true, 20},
        {"infinite", "go infinite", options_with(), true, 20},
        {"ponder", "go ponder wtime 10000 btime 10000", options_with(), true, 20},
        {"no clock", "go", options_with(), true, 20},
        {"Search Depth option", "go wtime 10000 btime 10000", options_with(4), true, 20},
        {"Search Time option", "go wtime 10000 btime 10000", options_with(0, 2), true, 20},
        {"one legal move", "go wtime 10000 btime 10000", options_with(), true, 1},
        {"no legal move", "go wtime 10000 btime 10000", options_with(), true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty StrengthPlan stands for full strength. The comparison is exact because 0.0 here
        // means no wait, not a very short one.
        EXPECT_EQ(answer_time(c.line, c.options, c.weakened ? weak() : StrengthPlan{}, c.root_moves), 0.0);
    }
}
