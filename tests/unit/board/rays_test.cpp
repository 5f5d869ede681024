// The occupancy word and the ray look-ups built on it, against walks over the cells: after
// every move from the perft positions, the first man of every ray of every square agrees, and
// so does the emptiness of the squares between any two on a line.
#include <gtest/gtest.h>

#include <string>

#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/rays.h"
#include "protocol/uci.h"
#include "support.h"

namespace {

Square walked_first_man(const Position& pos, Square s, int u) {
    Square q = s + u;
    while (pos.cells[q] == Empty) q += u;
    return pos.cells[q] == EdgeCell ? NoSquare : q;
}

template <int K = 0>
void expect_compiled_rays(const Position& pos, Square s) {
    if constexpr (QueenSteps[K] != 0) {
        EXPECT_EQ(ray_first_man<QueenSteps[K]>(pos, s), walked_first_man(pos, s, QueenSteps[K]))
            << "square " << s << " step " << QueenSteps[K];
        expect_compiled_rays<K + 1>(pos, s);
    }
}

bool walked_clear_between(const Position& pos, Square from, Square to, int step) {
    for (Square q = from + step; q != to; q += step) {
        if (pos.cells[q] != Empty) return false;
    }
    return true;
}

// Every pair of squares a queen's line or a knight's jump joins.
void expect_clear_between_as_walked(const Position& pos) {
    for (int a = 0; a < 64; ++a) {
        for (int b = 0; b < 64; ++b) {
            const Square from = Square64To256[a], to = Square64To256[b];
            if (from == to) continue;
            const int step = AnyStep[to - from + DeltaOffset];
            if (step == 0) continue;
            ASSERT_EQ(ray_clear_between(pos, from, to, step), walked_clear_between(pos, from, to, step))
                << "from " << from << " to " << to;
        }
    }
}

void expect_rays_as_walked(const Position& pos) {
    ASSERT_EQ(pos.occupied, occupied_from_cells(pos));
    expect_clear_between_as_walked(pos);
    for (int i = 0; i < 64; ++i) {
        const Square s = Square64To256[i];
        for (const int* u = QueenSteps; *u != 0; ++u) {
            ASSERT_EQ(ray_first_man(pos, s, *u), walked_first_man(pos, s, *u)) << "square " << s << " step " << *u;
        }
        expect_compiled_rays(pos, s);
    }
}

TEST(Rays, FirstManOfEveryRayOnEverySampledBoard) {
    engine_init();
    int positions = 0;
    Position pos;
    for_each_board_sample(pos, [&] {
        expect_rays_as_walked(pos);
        ++positions;
    });
    EXPECT_GT(positions, 100);
}

TEST(Rays, EmptyBoardRaysRunToTheEdge) {
    engine_init();
    Position pos;
    board_from_fen(pos, "4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    // From d4 the rook ray to the right crosses e4..h4; no man stands there.
    EXPECT_EQ(ray_first_man<1>(pos, square_make(7, 7)), NoSquare);
    // From e4 straight up the first man is the Black king on e8, straight down the White king.
    EXPECT_EQ(ray_first_man<16>(pos, square_make(8, 7)), SquareE8);
    EXPECT_EQ(ray_first_man<-16>(pos, square_make(8, 7)), SquareE1);
    EXPECT_EQ(RayBits[square_compact(SquareA1)][ray_index(17)], 0x8040201008040200ULL);
}

}  // namespace
