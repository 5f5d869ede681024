// The engine with varnel's endgame table library, over the pipe: it mates by the shortest way
// against the longest defence, and holds drawn endings, under several kinds of search limits.
// The engine is the test target's, with that target's library; this process reads the same
// tables (every build writes them alike) to referee.
#include <gtest/gtest.h>

#include "board/types.h"
#include "protocol/uci.h"
#include "support.h"
#include "table_play.h"
#include "test_tables.h"

namespace {

// Each game is played under each of these: a one-ply search (its root moves lead straight into
// the quiescence search), fixed depths at which a null move once hid the true distance, a
// clock, and several threads sharing the work.
constexpr TableLimits SearchLimits[] = {
    {"go depth 1", 1}, {"go depth 5", 1}, {"go depth 9", 1}, {"go depth 11", 1},
    {"go wtime 3000 btime 3000", 1}, {"go depth 9", 4},
};

}  // namespace

TEST(BitbasePlay, MatesWithinTheTableDistance) {
    load_test_tables();
    const TableGame games[] = {
        {"KQK", "8/8/3k4/8/8/8/8/KQ6 w - - 0 1", White, 17, 0},
        {"KRK", "7K/6R1/5k2/8/8/8/8/8 w - - 0 1", White, 31, 0},
        {"KBNK", "8/8/8/4k3/8/8/8/KN1B4 w - - 0 1", White, 63, 0},
        {"KQKR", "8/8/3k4/2r5/8/8/8/KQ6 w - - 0 1", White, 65, 0},
        {"KPK, through the promotion", "8/8/1k6/8/8/8/4P3/4K3 w - - 0 1", White, 43, 0},
        {"KRK with Black the winner", "8/8/8/8/8/3K4/5k2/r7 b - - 0 1", Black, 19, 0},
    };
    for (const TableLimits& limits : SearchLimits) {
        for (const TableGame& game : games) table_play(test_target().egbb_test_dir, game, limits);
    }
}

TEST(BitbasePlay, HoldsDrawnEndings) {
    load_test_tables();
    const TableGame games[] = {
        {"KRKR", "8/8/8/3k4/8/3K4/2R5/6r1 w - - 0 1", White, 0, 30},
        {"KRKR, the other side", "8/8/8/3k4/8/3K4/2R5/6r1 w - - 0 1", Black, 0, 30},
        {"KPK, the defender", "8/8/8/3k4/8/8/3P4/3K4 b - - 0 1", Black, 0, 30},
    };
    for (const TableLimits& limits : SearchLimits) {
        for (const TableGame& game : games) table_play(test_target().egbb_test_dir, game, limits);
    }
}
