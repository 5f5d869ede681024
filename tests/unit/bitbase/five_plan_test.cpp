// The order the tool makes five-men tables in and the results it keeps for later tables: a run of
// all 110 played through under budgets from nothing to the tool's own, checking that no table's
// promotion targets are let go while it is made and that the tool's budget reads nothing twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "bitbase/egbb_five_material.h"
#include "bitbase/egbb_five_plan.h"

namespace {

std::vector<int> targets_of(int id) {
    const EgbbFiveSuccessors next = egbb_five_successors(id);
    return std::vector<int>(next.five, next.five + next.five_count);
}

void expect_targets_first(const std::vector<int>& sequence) {
    for (size_t k = 0; k < sequence.size(); ++k) {
        for (int t : targets_of(sequence[k])) {
            const auto at = std::find(sequence.begin(), sequence.end(), t);
            if (at != sequence.end()) {
                EXPECT_LT(static_cast<size_t>(at - sequence.begin()), k) << egbb_five_material(t).name;
            }
        }
    }
}

TEST(FivePlan, MakesEveryTableAfterTheTablesItsPromotionsNeed) {
    EgbbFivePlan all;
    for (int id = EgbbFiveCount - 1; id >= 0; --id) all.add(id, [](int) { return false; });
    std::vector<int> sorted = all.sequence();
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted.size(), static_cast<size_t>(EgbbFiveCount));
    for (int id = 0; id < EgbbFiveCount; ++id) EXPECT_EQ(sorted[id], id);
    expect_targets_first(all.sequence());

    // Tables already made are left out; the ones a table needs are still planned before it.
    const int krppk = egbb_five_by_name("KRPPK");
    EgbbFivePlan rest;
    rest.add(krppk, [](int id) { return !egbb_five_material(id).pawns; });
    ASSERT_FALSE(rest.sequence().empty());
    EXPECT_EQ(rest.sequence().back(), krppk);
    for (int id : rest.sequence()) EXPECT_TRUE(egbb_five_material(id).pawns) << egbb_five_material(id).name;
    for (int t : targets_of(krppk)) EXPECT_NE(rest.place(t), SIZE_MAX) << egbb_five_material(t).name;
    expect_targets_first(rest.sequence());
    EXPECT_EQ(rest.place(egbb_five_by_name("KQRKR")), SIZE_MAX);
}

TEST(FivePlan, KeepsWhatTheTableBeingMadeNeedsUnderAnyBudget) {
    EgbbFivePlan plan;
    for (int id = 0; id < EgbbFiveCount; ++id) plan.add(id, [](int) { return false; });
    const std::vector<int>& sequence = plan.sequence();
    // No budget at all, the 32-bit tool's and the 64-bit tool's.
    for (const uint64_t budget : {uint64_t{0}, uint64_t{256} << 20, uint64_t{4} << 30}) {
        SCOPED_TRACE(budget);
        uint64_t held[EgbbFiveCount] = {};
        int reads = 0;
        uint64_t peak = 0;
        const auto let_go = [&](size_t from) {
            for (int t : plan.to_let_go(held, from, budget)) {
                EXPECT_NE(held[t], 0u);
                held[t] = 0;
            }
            uint64_t total = 0;
            for (uint64_t h : held) total += h;
            peak = std::max(peak, total);
        };
        for (size_t s = 0; s < sequence.size(); ++s) {
            const std::vector<int> targets = targets_of(sequence[s]);
            for (size_t i = 0; i < targets.size(); ++i) {
                if (held[targets[i]] == 0) {
                    ++reads;
                    held[targets[i]] = egbb_five_results_bytes(targets[i]);
                }
                let_go(s);
                for (size_t j = 0; j <= i; ++j) {
                    ASSERT_NE(held[targets[j]], 0u) << egbb_five_material(sequence[s]).name << " lost "
                                                    << egbb_five_material(targets[j]).name;
                }
            }
            const int made = sequence[s];
            if (plan.needed_from(made, s + 1) != SIZE_MAX) held[made] = egbb_five_results_bytes(made);
            let_go(s + 1);
            // Over the budget only with what the next table needs.
            uint64_t total = 0, next = 0;
            for (int t = 0; t < EgbbFiveCount; ++t) {
                total += held[t];
                if (s + 1 < sequence.size() && held[t] != 0 && plan.needed_from(t, s + 1) == s + 1) next += held[t];
            }
            EXPECT_LE(total, std::max(budget, next));
        }
        for (uint64_t h : held) EXPECT_EQ(h, 0u);  // nothing is kept that no table needs
        if (budget == uint64_t{4} << 30) {
            EXPECT_EQ(reads, 0);  // every table's results stay from its making to its last use
            EXPECT_LT(peak, uint64_t{4} << 30);
        } else {
            EXPECT_GT(reads, 0);
        }
    }
}

}  // namespace
