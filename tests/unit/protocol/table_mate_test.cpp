// Which root values a GUI is shown as mates: those of a distance-to-mate table, 20000 - 40 k for
// a win k plies away (a loss its negative), as (k + 1) / 2 moves; every other value stays
// centipawns, the tables that store a distance to conversion (12000 - 40 c and below) among them.
#include <gtest/gtest.h>

#include "search/tbline.h"

TEST(TableMate, DistanceToMateValuesAreMovesToMate) {
    for (int plies = 1; plies < 200; ++plies) {
        SCOPED_TRACE(plies);
        const int value = TableMateScore - TablePlyCost * plies;
        EXPECT_EQ(tbline_mate_moves(value), (plies + 1) / 2);
        EXPECT_EQ(tbline_mate_moves(-value), -((plies + 1) / 2));
        // Not on the grid of a table distance: centipawns.
        EXPECT_EQ(tbline_mate_moves(value + 1), 0);
        EXPECT_EQ(tbline_mate_moves(-value - 1), 0);
    }
}

TEST(TableMate, OtherValuesStayCentipawns) {
    // Distance-to-conversion wins and losses, however near.
    for (int plies = 0; plies < 225; ++plies) {
        SCOPED_TRACE(plies);
        const int value = TableOtherScore - TablePlyCost * plies;
        EXPECT_EQ(tbline_mate_moves(value), 0);
        EXPECT_EQ(tbline_mate_moves(-value), 0);
    }
    // Search scores, real mates (which have their own form) and the band's edges.
    for (int value : {0, 1, -1, 100, -2999, 3000, TableMateScore + TablePlyCost, 29743, 29999, -29990}) {
        EXPECT_EQ(tbline_mate_moves(value), 0) << value;
    }
}
