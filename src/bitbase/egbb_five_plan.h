// bitbase/egbb_five_plan.h: the order a run makes five-men tables in, and which results of the
// tables made it keeps for those still to make. A table's promotions need the results (two bits a
// position) of other five-men tables; held in memory they cost nothing to look up again, while a
// table read back from its file must have its other side to move worked out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bitbase/egbb_five_material.h"

class EgbbFivePlan {
public:
    // Plans table `id` after the tables it leads to; those for which made(id) is true are left out
    // (their files are complete), though what they lead to is planned.
    template <typename Made>
    void add(int id, const Made& made) {
        if (planned_[id]) return;
        planned_[id] = true;
        const EgbbFiveSuccessors next = egbb_five_successors(id);
        for (int i = 0; i < next.five_count; ++i) add(next.five[i], made);
        if (!made(id)) sequence_.push_back(id);
    }

    const std::vector<int>& sequence() const { return sequence_; }
    // The place of `id` in the sequence, or SIZE_MAX.
    size_t place(int id) const;
    // The first place from `from` on of a table whose promotions need the results of `id`, or
    // SIZE_MAX.
    size_t needed_from(int id, size_t from) const;
    // Which results among those `held` (bytes by table, 0 for none) to let go, with the tables
    // from place `from` on still to make: every one none of them needs, then, while more than
    // `budget` bytes stay, the one needed last. Those the table at `from` needs always stay: it
    // holds them while it is made.
    std::vector<int> to_let_go(const uint64_t (&held)[EgbbFiveCount], size_t from, uint64_t budget) const;

private:
    bool planned_[EgbbFiveCount] = {};
    std::vector<int> sequence_;
};

// The bytes of a table's results in memory.
uint64_t egbb_five_results_bytes(int id);
