// bitbase/egbb_five_plan.cpp: results are let go by when they are next needed, those needed last
// first: the plan knows every later need, so a result still to be used soon is never the one to go.
#include "bitbase/egbb_five_plan.h"

#include <algorithm>

size_t EgbbFivePlan::place(int id) const {
    const auto at = std::find(sequence_.begin(), sequence_.end(), id);
    return at == sequence_.end() ? SIZE_MAX : static_cast<size_t>(at - sequence_.begin());
}

size_t EgbbFivePlan::needed_from(int id, size_t from) const {
    for (size_t k = from; k < sequence_.size(); ++k) {
        const EgbbFiveSuccessors next = egbb_five_successors(sequence_[k]);
        if (std::find(next.five, next.five + next.five_count, id) != next.five + next.five_count) return k;
    }
    return SIZE_MAX;
}

std::vector<int> EgbbFivePlan::to_let_go(const uint64_t (&held)[EgbbFiveCount], size_t from, uint64_t budget) const {
    std::vector<int> out;
    std::vector<std::pair<size_t, int>> kept;  // (next need, table), for those that may go
    uint64_t total = 0;
    for (int t = 0; t < EgbbFiveCount; ++t) {
        if (held[t] == 0) continue;
        const size_t need = needed_from(t, from);
        if (need == SIZE_MAX) {
            out.push_back(t);
            continue;
        }
        total += held[t];
        if (need > from) kept.emplace_back(need, t);
    }
    std::sort(kept.begin(), kept.end());
    while (total > budget && !kept.empty()) {
        out.push_back(kept.back().second);
        total -= held[kept.back().second];
        kept.pop_back();
    }
    return out;
}

uint64_t egbb_five_results_bytes(int id) {
    return (2 * static_cast<uint64_t>(egbb_five_material(id).side_size) + 3) / 4;
}
