// Published figures of the classic endings, counted over the library's answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "bitbase/egbb_api.h"
#include "board/position.h"
#include "table_check.h"
#include "test_tables.h"

namespace {

// The answer for men placed as test_for_each_position gives them (kings first).
int probe_men(const TestMan* men, int count, int side) {
    // Unused slots keep piece code 0 and square 0, which is how the probe is told of fewer men:
    // KQK fills one slot, KQKR two.
    int codes[3] = {0, 0, 0}, squares[3] = {0, 0, 0};
    for (int i = 2; i < count; ++i) {
        codes[i - 2] = test_library_code(men[i].piece);
        squares[i - 2] = men[i].square;
    }
    return probe_egbb_5men(side, men[0].square, men[1].square, codes[0], squares[0], codes[1], squares[1], codes[2],
                           squares[2]);
}

}  // namespace

TEST(PublishedFigures, KqkHas23048DrawsWithBlackToMove) {
    load_test_tables();
    // Every placement, no symmetry used: the figure counts positions, not classes of them.
    int draws = 0, legal = 0;
    for (int wk = 0; wk < 64; ++wk) {
        for (int bk = 0; bk < 64; ++bk) {
            for (int q = 0; q < 64; ++q) {
                const TestMan men[3] = {{WhiteKing, wk}, {BlackKing, bk}, {WhiteQueen, q}};
                // Clashes are sorted out first, so the legality test gets three different squares.
                if (wk == bk || wk == q || bk == q || !test_position_legal(men, 3, Black)) continue;
                ++legal;
                // Side 1 is Black to move and code 2 the queen. An answer of 0 is a draw.
                if (probe_egbb_5men(1, wk, bk, 2, q, 0, 0, 0, 0) == 0) ++draws;
            }
        }
    }
    EXPECT_EQ(draws, 23048);
    // Some legal positions must be decided, so a probe that answered 0 everywhere could not pass.
    EXPECT_GT(legal, draws);
}

TEST(PublishedFigures, LongestMatesOfTheClassicEndings) {
    load_test_tables();
    struct Figure {
        const char* material;
        int moves;  // the longest mate, White (the stronger side) to move
    };
    const Figure figures[] = {{"KQK", 10}, {"KRK", 16}, {"KPK", 28}, {"KBNK", 33}, {"KQKR", 35}};
    for (const Figure& f : figures) {
        SCOPED_TRACE(f.material);
        int longest = -1;
        test_for_each_position(f.material, 0, 1, [&](const TestMan* men, int count, int side) {
            // A return here leaves only the lambda: the position is skipped and the walk goes on.
            if (side != White) return;
            for (int i = 0; i < count; ++i) {
                for (int j = 0; j < i; ++j) {
                    if (men[i].square == men[j].square) return;
                }
            }
            if (!test_position_legal(men, count, side)) return;
            const int score = probe_men(men, count, side);
            ASSERT_NE(score, 99999);
            // A win in n plies scores 20000 - 40 * n, so 19240 gives (20000 - 19240) / 40 = 19
            // plies. Draws and losses are not above 0 and do not count.
            if (score > 0) longest = std::max(longest, (20000 - score) / 40);
        });
        // Plies become White's moves: 19 plies are (19 + 1) / 2 = 10 moves, the figure for KQK. If
        // no win was found, longest stays -1 and gives 0, which fails.
        EXPECT_EQ((longest + 1) / 2, f.moves);
        // White moves first and also gives mate, so the number of plies is odd.
        EXPECT_EQ(longest % 2, 1);
    }
}
