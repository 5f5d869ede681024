// Search records: the reset before every search and the settings read from the options.
#include <gtest/gtest.h>

#include <string>

#include "protocol/option.h"
#include "protocol/settings.h"
#include "search/types.h"
#include "search/thread.h"

namespace {

// Checks the state a search starts from: search_clear must wipe the shared limits and the records
// of all threads, node counts must add up, and search_read_settings must turn option texts into
// search_shared.settings. The settings tests follow one path: option_store, then
// search_read_settings, then a look at the resulting fields. Options and records are global, so
// this fixture restores the option defaults before each test, and the record tests call
// search_clear themselves.
class Settings : public testing::Test {
protected:
    void SetUp() override { option_set_defaults(); }
};

}  // namespace

TEST(Records, ClearResetsLimitsAndEveryThread) {
    // The fields are first given values unlike their reset state, so that one forgotten by
    // search_clear shows up below.
    search_shared.limits.infinite = true;
    search_shared.limits.depth_limited = true;
    search_shared.limits.depth_limit = 9;
    search_shared.limits.time_limited = true;
    search_shared.limits.soft_limit = 3.0;
    search_shared.limits.hard_limit = 4.0;
    search_shared.limits.node_limited = true;
    search_shared.limits.node_limit = 77;
    // The loop covers all MaxThreads records and not just those in use, since a later search with
    // more threads would otherwise inherit old flags.
    for (int t = 0; t < MaxThreads; ++t) {
        search_threads[t].current.nodes.store(1000 + t);
        search_threads[t].current.seldepth = 12;
        search_threads[t].current.time = 2.5;
        search_threads[t].current.speed.store(1e6);
        search_threads[t].current.load = 0.9;
        // A stop or done flag left standing would make the next search look finished before it
        // began.
        search_threads[t].control.stop.store(true);
        search_threads[t].control.done.store(true);
        search_threads[t].control.exited.store(true);
        search_threads[t].control.may_abort = true;
        search_threads[t].control.poll_countdown = 3;
        search_threads[t].control.poll_interval = 5;
        search_threads[t].control.last_progress_time = 7.0;
        search_threads[t].root.stop_ready = true;
        search_threads[t].root.easy = true;
        search_threads[t].root.list.count = 5;
        search_threads[t].best_lines[0].move = 0x0123;
        search_threads[t].best_lines[0].depth = 8;
        // The last line's record is marked as well as the first, to catch a reset that covers only
        // part of the array.
        search_threads[t].best_lines[MaxLines - 1].pv[0] = 0x0321;
    }

    search_clear();

    EXPECT_FALSE(search_shared.limits.infinite);
    EXPECT_FALSE(search_shared.limits.depth_limited);
    EXPECT_EQ(search_shared.limits.depth_limit, 0);
    EXPECT_FALSE(search_shared.limits.time_limited);
    EXPECT_EQ(search_shared.limits.soft_limit, 0.0);
    EXPECT_EQ(search_shared.limits.hard_limit, 0.0);
    EXPECT_FALSE(search_shared.limits.node_limited);
    for (int t = 0; t < MaxThreads; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(search_threads[t].current.nodes.load(), 0u);
        EXPECT_EQ(search_threads[t].current.seldepth, 0);
        EXPECT_EQ(search_threads[t].current.time, 0.0);
        EXPECT_EQ(search_threads[t].current.speed.load(), 0.0);
        EXPECT_EQ(search_threads[t].current.load, 0.0);
        EXPECT_FALSE(search_threads[t].control.stop.load());
        EXPECT_FALSE(search_threads[t].control.done.load());
        EXPECT_FALSE(search_threads[t].control.exited.load());
        EXPECT_FALSE(search_threads[t].control.may_abort);
        // The poll counters go back to PollInterval, not to zero like the other numbers: both the
        // running countdown and the interval it restarts from.
        EXPECT_EQ(search_threads[t].control.poll_countdown, PollInterval);
        EXPECT_EQ(search_threads[t].control.poll_interval, PollInterval);
        EXPECT_EQ(search_threads[t].control.last_progress_time, 0.0);
        EXPECT_FALSE(search_threads[t].root.stop_ready);
        EXPECT_FALSE(search_threads[t].root.easy);
        // A count of zero is what makes the root list empty; the move entries themselves are not
        // examined.
        EXPECT_EQ(search_threads[t].root.list.count, 0);
        EXPECT_EQ(search_threads[t].best_lines[0].move, NoMove);
        EXPECT_EQ(search_threads[t].best_lines[0].depth, 0);
        EXPECT_EQ(search_threads[t].best_lines[MaxLines - 1].pv[0], NoMove);
    }
}

TEST(Records, TotalNodesSumsTheThreadsInUse) {
    // Clears counts left by earlier tests, which would otherwise enter the total.
    search_clear();
    search_threads[0].current.nodes.store(5);
    // Counting starts from 5, so the result shows that search_count_node adds to the stored value:
    // 5 + 7 = 12.
    for (int i = 0; i < 7; ++i) search_count_node(search_threads[0]);
    EXPECT_EQ(search_threads[0].current.nodes.load(), 12u);
    EXPECT_EQ(search_total_nodes(), 12u);  // one thread in use
}

TEST_F(Settings, DefaultsGiveTheStandardSearch) {
    search_read_settings();
    // A reference to the shared settings, not a copy, taken after they have been read.
    const SearchSettings& s = search_shared.settings;
    EXPECT_TRUE(s.null_move_on);
    EXPECT_FALSE(s.null_move_fail_high);
    EXPECT_EQ(s.null_move_reduction, 3);
    EXPECT_TRUE(s.verify_on);
    EXPECT_FALSE(s.verify_endgame_only);
    EXPECT_EQ(s.verify_reduction, 5);
    EXPECT_TRUE(s.history_reduction_on);
    // The threshold is kept in units of 1/16384. 11469 corresponds to 70 percent: 70 * 16384 / 100
    // = 11468.8, rounded to the nearest whole number.
    EXPECT_EQ(s.history_threshold, 11469);
    EXPECT_TRUE(s.futility_on);
    EXPECT_EQ(s.futility_margin, 100);
    EXPECT_EQ(s.extended_futility_margin, 200);
    EXPECT_TRUE(s.delta_on);
    EXPECT_EQ(s.delta_margin, 50);
    EXPECT_EQ(s.quiescence_check_plies, 1);
}

// The fallback for an unknown text differs from the default setting: untouched options give null
// move without fail_high, while "sometimes" gives it with fail_high. The row before it is "never",
// so an unknown text must also not keep the previous choice.
TEST_F(Settings, NullMoveChoicesIgnoreCaseAndDefaultToFailHigh) {
    struct Case {
        const char* text;
        bool on, fail_high;
    } cases[] = {{"Always", true, false}, {"always", true, false},  {"FAIL HIGH", true, true},
                 {"Fail High", true, true}, {"never", false, false}, {"sometimes", true, true},
                 {"", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The store has to succeed even for a text that names none of the choices; such a text
        // ends up as the fallback when the settings are read.
        ASSERT_TRUE(option_store("NullMove Pruning", c.text));
        search_read_settings();
        EXPECT_EQ(search_shared.settings.null_move_on, c.on);
        EXPECT_EQ(search_shared.settings.null_move_fail_high, c.fail_high);
    }
}

// "Alway" is one letter short of a valid choice and must give the endgame setting, which shows
// that the whole word is compared and not a prefix. Here too the fallback is not the default,
// which verifies outside endgames as well.
TEST_F(Settings, VerificationChoicesIgnoreCaseAndDefaultToEndgame) {
    struct Case {
        const char* text;
        bool on, endgame_only;
    } cases[] = {{"Always", true, false}, {"ALWAYS", true, false}, {"endgame", true, true},
                 {"Never", false, false}, {"NEVER", false, false}, {"Alway", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(option_store("Verification Search", c.text));
        search_read_settings();
        EXPECT_EQ(search_shared.settings.verify_on, c.on);
        EXPECT_EQ(search_shared.settings.verify_endgame_only, c.endgame_only);
    }
}

TEST_F(Settings, NumbersAndSwitchesAreRead) {
    struct Case {
        const char* option;
        const char* text;
        // A pointer to member lets one loop check a different field in each row. It fits int
        // fields only, so the bool switches are tested separately below.
        int SearchSettings::*field;
        int expected;
    } numbers[] = {{"History Threshold", "0", &SearchSettings::history_threshold, 0},
                   {"History Threshold", "100", &SearchSettings::history_threshold, 16384},
                   {"History Threshold", "1", &SearchSettings::history_threshold, 164},
                   {"History Threshold", "99", &SearchSettings::history_threshold, 16220},
                   {"NullMove Reduction", "1", &SearchSettings::null_move_reduction, 1},
                   {"Verification Reduction", "6", &SearchSettings::verify_reduction, 6},
                   {"Futility Margin", "250", &SearchSettings::futility_margin, 250},
                   {"Extended Futility Margin", "0", &SearchSettings::extended_futility_margin, 0},
                   {"Delta Margin", "500", &SearchSettings::delta_margin, 500},
                   {"Quiescence Check Plies", "2", &SearchSettings::quiescence_check_plies, 2}};
    for (const Case& c : numbers) {
        SCOPED_TRACE(std::string(c.option) + " " + c.text);
        // Restored for each row, so that no row depends on what an earlier one stored.
        option_set_defaults();
        ASSERT_TRUE(option_store(c.option, c.text));
        search_read_settings();
        // The history rows show the scaling from percent and its rounding: 1 gives 163.84, stored
        // as 164, and 99 gives 16220.16, stored as 16220. The other rows pass through unchanged,
        // zero included.
        EXPECT_EQ(search_shared.settings.*c.field, c.expected);
    }

    // Three spellings of off are tried, one per switch. All three switches are on by default, so a
    // spelling that was not understood would leave its switch on and fail below.
    ASSERT_TRUE(option_store("History Pruning", "false"));
    ASSERT_TRUE(option_store("Futility Pruning", "no"));
    ASSERT_TRUE(option_store("Delta Pruning", "0"));
    // One read after the three stores is enough, as it refreshes all the settings together.
    search_read_settings();
    EXPECT_FALSE(search_shared.settings.history_reduction_on);
    EXPECT_FALSE(search_shared.settings.futility_on);
    EXPECT_FALSE(search_shared.settings.delta_on);
}
