// Play at a chosen strength: the levels, the seeded choice among lines, and a weakened search
// that repeats itself exactly for the same seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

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

// Checks the mapping from a level to a StrengthPlan, the seeded choice among line values, and
// whole searches run under a plan. The choice tests build plans by hand and draw from a local
// StrengthRandom, so they touch no engine state. The search tests share game_position, the
// transposition table, the search records and strength_random, all of which outlive a search. Each
// run therefore clears or sets them before search_launch, and the result is read before the next
// clear.
StrengthPlan plan_of(int lines, int temperature, int max_loss) {
    StrengthPlan plan;
    plan.active = true;
    plan.nodes = 1000;
    plan.lines = lines;
    plan.temperature_cp = temperature;
    plan.max_loss_cp = max_loss;
    return plan;
}

// count choices among the values, from a generator seeded with seed.
std::vector<int> choices(const std::vector<int>& values, const StrengthPlan& plan, std::uint64_t seed, int count) {
    // Seeded once for the whole series, so the result is one continuous stream of draws and not
    // the same first draw repeated count times.
    StrengthRandom random;
    strength_seed(random, seed);
    std::vector<int> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(strength_choose(values.data(), static_cast<int>(values.size()), plan, random));
    }
    return out;
}

}  // namespace

TEST(StrengthPlan, StrongerLevelsNeverSearchLessOrChooseWorse) {
    StrengthPlan weaker = strength_plan(StrengthEloMin);
    EXPECT_TRUE(weaker.active);
    EXPECT_GT(weaker.nodes, 0u);
    // Each level is compared with its neighbour below, which orders the whole range by
    // transitivity. StrengthEloMax is left out because its plan is inactive.
    for (int elo = StrengthEloMin + 1; elo < StrengthEloMax; ++elo) {
        SCOPED_TRACE(elo);
        const StrengthPlan plan = strength_plan(elo);
        EXPECT_TRUE(plan.active);
        EXPECT_GE(plan.nodes, weaker.nodes);
        EXPECT_LE(plan.lines, weaker.lines);
        EXPECT_GE(plan.lines, 1);
        EXPECT_LE(plan.lines, MaxLines);
        EXPECT_LE(plan.temperature_cp, weaker.temperature_cp);
        EXPECT_LE(plan.max_loss_cp, weaker.max_loss_cp);
        weaker = plan;
    }
    // The ends are far apart; the top of the range is full strength, and levels outside the
    // range are its ends.
    EXPECT_GT(strength_plan(StrengthEloMax - 1).nodes, 4 * strength_plan(StrengthEloMin).nodes);
    EXPECT_FALSE(strength_plan(StrengthEloMax).active);
    for (const auto& [outside, end] : {std::pair{StrengthEloMin - 1, StrengthEloMin}, std::pair{-100000, StrengthEloMin},
                                       std::pair{StrengthEloMax + 1, StrengthEloMax}, std::pair{1 << 30, StrengthEloMax}}) {
        SCOPED_TRACE(outside);
        const StrengthPlan a = strength_plan(outside), b = strength_plan(end);
        // Compared field by field, so a failure names the part of the plan that differs.
        EXPECT_EQ(a.active, b.active);
        EXPECT_EQ(a.nodes, b.nodes);
        EXPECT_EQ(a.lines, b.lines);
        EXPECT_EQ(a.temperature_cp, b.temperature_cp);
        EXPECT_EQ(a.max_loss_cp, b.max_loss_cp);
    }
}

TEST(StrengthChoice, SameSeedSameChoicesOtherSeedOtherChoices) {
    const std::vector<int> values = {40, 25, 10, -30, -120};
    // The best value is 40 and the worst line loses 160, well within 400, so all five lines stay
    // in play. At temperature 60 the weights are about 1, 0.78, 0.61, 0.31 and 0.07, uneven but
    // varied enough for two streams to differ.
    const StrengthPlan plan = plan_of(5, 60, 400);
    const std::vector<int> first = choices(values, plan, 12345, 200);
    EXPECT_EQ(choices(values, plan, 12345, 200), first);
    EXPECT_NE(choices(values, plan, 12346, 200), first);

    // The raw generator is compared too, apart from the weighting done by strength_choose.
    StrengthRandom a, b;
    strength_seed(a, 7);
    strength_seed(b, 7);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(strength_next(a), strength_next(b));
}

TEST(StrengthChoice, NothingToChooseTakesTheBestLine) {
    const std::vector<int> values = {-5, 30, 12};  // the best line need not come first
    StrengthRandom random;
    strength_seed(random, 1);
    const std::uint64_t before = random.state;
    StrengthPlan off = plan_of(3, 100, 500);
    off.active = false;
    // An inactive plan answers index 0 without comparing values: index 1 holds the highest value
    // here.
    EXPECT_EQ(strength_choose(values.data(), 3, off, random), 0);
    EXPECT_EQ(strength_choose(values.data(), 1, plan_of(3, 100, 500), random), 0);
    EXPECT_EQ(random.state, before);  // no number drawn for either
    // Temperature 0 must mean the best line every time, not a division by zero.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(strength_choose(values.data(), 3, plan_of(3, 0, 500), random), 1);
    // With no loss allowed only index 1 is left, since the nearest rival, 12, is already 18
    // behind.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(strength_choose(values.data(), 3, plan_of(3, 80, 0), random), 1);
}

// Each line is chosen about as often as its weight exp(-loss / temperature) says, and a line
// beyond the greatest loss never; mates and mated lines are values like any other.
TEST(StrengthChoice, LinesAreChosenInProportionToTheirWeights) {
    // In the first case the last line loses 450 against a limit of 300 and must never appear. The
    // second has a tie for best. The third keeps lines behind a mate within the limit, but with
    // weights near exp(-299). In the fourth the best line comes last and both others are out of
    // reach.
    struct Case {
        std::vector<int> values;
        int temperature, max_loss;
    } cases[] = {
        {{50, 20, 0, -100, -400}, 50, 300},
        {{0, 0, -10}, 200, 1000},
        {{29999, 120, 100}, 100, 100000},
        {{-29990, -29995, 30}, 40, 100},
    };
    constexpr int Draws = 40000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.temperature);
        const int n = static_cast<int>(c.values.size());
        int best = 0;
        // The strict comparison keeps the first of equal lines, which is harmless because only the
        // best value is used below.
        for (int i = 1; i < n; ++i) {
            if (c.values[i] > c.values[best]) best = i;
        }
        std::vector<double> weight(n);
        double sum = 0.0;
        for (int i = 0; i < n; ++i) {
            const double loss = c.values[best] - c.values[i];
            // loss is a double, so the division by the integer temperature keeps its fraction; a
            // loss equal to the limit still counts.
            weight[i] = loss <= c.max_loss ? std::exp(-loss / c.temperature) : 0.0;
            sum += weight[i];
        }
        std::vector<int> seen(n, 0);
        // The fixed seed makes the counts the same on every run, so the statistical bound below
        // cannot fail now and then.
        for (int choice : choices(c.values, plan_of(n, c.temperature, c.max_loss), 99, Draws)) {
            ASSERT_GE(choice, 0);
            ASSERT_LT(choice, n);
            ++seen[choice];
        }
        for (int i = 0; i < n; ++i) {
            const double expected = Draws * weight[i] / sum;
            if (weight[i] == 0.0) {
                EXPECT_EQ(seen[i], 0) << "line " << i;
            } else {
                // Five standard deviations of a binomial count.
                const double p = weight[i] / sum;
                // The extra 1.0 leaves room when p is 1 or almost 0 and the deviation vanishes.
                // For a line of value 0 in the second case p is about 0.339, so about 13554 draws
                // are expected, give or take 474.
                EXPECT_NEAR(seen[i], expected, 5.0 * std::sqrt(Draws * p * (1.0 - p)) + 1.0) << "line " << i;
            }
        }
    }
}

namespace {

class StrengthSearch : public testing::Test {
protected:
    // The option is stored before engine_prepare, so that call already finds the book switched
    // off.
    static void SetUpTestSuite() {
        engine_init();
        option_store("OwnBook", "false");
        engine_prepare();
    }
    // The flag is shared by the whole process, hence the reset in TearDown for the tests that
    // follow.
    void SetUp() override { search_shared.quiet = true; }
    void TearDown() override { search_shared.quiet = false; }

    // Equality covers the node count as well as the move, so two searches that reach the same move
    // by different work do not pass as equal.
    struct Outcome {
        Move move;
        std::uint64_t nodes;
        int lines;
        bool operator==(const Outcome&) const = default;
    };

    // One search of the position as "go" runs it at the level, from a cleared table.
    static Outcome search(const char* fen, const StrengthPlan& plan, std::uint64_t seed) {
        // Entries left by an earlier search could cut branches and change the node count, so the
        // table is emptied first.
        tt_clear();
        board_from_fen(game_position, fen);
        search_clear();
        strength_seed(strength_random, seed);
        searching = true;
        search_launch({}, plan);
        searching = false;
        // Read at once, because the next search_clear sets the node counters back to zero.
        return {report_final_line()->move, search_total_nodes(), lines_count()};
    }
};

const char* const Middlegame = "r1bq1rk1/pp1nbppp/2p1pn2/3p4/2PP4/2NBPN2/PP3PPP/R1BQ1RK1 w - - 2 8";

}  // namespace

TEST_F(StrengthSearch, SameSeedSameSearchAndMove) {
    for (int elo : {StrengthEloMin, 1380, 1900, StrengthEloMax - 1}) {
        SCOPED_TRACE(elo);
        const StrengthPlan plan = strength_plan(elo);
        const Outcome first = search(Middlegame, plan, 4242);
        EXPECT_NE(first.move, NoMove);
        EXPECT_GE(first.nodes, plan.nodes);
        // The search may overrun its budget by one share of it. For budgets smaller than
        // StrengthPollShare the integer division gives 0, and the max still allows one node.
        EXPECT_LE(first.nodes, plan.nodes + std::max<std::uint64_t>(1, plan.nodes / StrengthPollShare));
        EXPECT_GE(first.lines, 1);
        EXPECT_LE(first.lines, plan.lines);
        EXPECT_EQ(search(Middlegame, plan, 4242), first);
    }
}

// The weakest level leaves the best line, and different seeds choose differently, yet only
// ever among the legal moves.
TEST_F(StrengthSearch, TheWeakestLevelVariesWithTheSeedAmongLegalMoves) {
    const StrengthPlan plan = strength_plan(StrengthEloMin);
    Position pos;
    board_from_fen(pos, Middlegame);
    MoveList legal;
    movegen_legal(legal, pos);
    std::vector<Move> played;
    for (std::uint64_t seed = 0; seed < 24; ++seed) {
        const Move move = search(Middlegame, plan, seed).move;
        bool found = false;
        for (int i = 0; i < legal.count; ++i) found = found || legal.moves[i] == move;
        EXPECT_TRUE(found);
        // played holds distinct moves only, so its size is the number of different choices over
        // the 24 seeds.
        if (std::find(played.begin(), played.end(), move) == played.end()) played.push_back(move);
    }
    EXPECT_GE(played.size(), 2u);
}

TEST_F(StrengthSearch, NoPlanSearchesAsBefore) {
    search_clear();
    tt_clear();
    board_from_fen(game_position, Middlegame);
    // Set after search_clear, which resets the limits. A depth limit, unlike a time limit, lets
    // the node count be compared exactly.
    search_shared.limits.depth_limited = true;
    search_shared.limits.depth_limit = 5;
    searching = true;
    search_launch({});
    searching = false;
    const std::uint64_t nodes = search_total_nodes();
    const Move move = report_final_line()->move;
    EXPECT_EQ(report_chosen_line, 0);

    // The same search once more, with a generator in another state: nothing may differ.
    strength_seed(strength_random, 777);
    // The position is not loaded again: this run relies on the first one leaving game_position
    // unchanged.
    search_clear();
    tt_clear();
    search_shared.limits.depth_limited = true;
    search_shared.limits.depth_limit = 5;
    searching = true;
    search_launch({}, StrengthPlan{});
    searching = false;
    EXPECT_EQ(search_total_nodes(), nodes);
    EXPECT_EQ(report_final_line()->move, move);
    // Holds only if seeding stores 777 as the state and the search draws no number from it.
    EXPECT_EQ(strength_random.state, 777u);
}
