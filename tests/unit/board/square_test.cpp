// The static square, piece, delta and row tables against their defining properties.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "board/types.h"
#include "protocol/uci.h"

namespace {

// Checks the precomputed board tables against rules worked out in the tests and against fixed
// sample values. The board is a 16 by 16 grid whose playing squares have files and rows 4 to 11,
// so a displacement of 1 moves one file and 16 moves one row. engine_init runs once before the
// first test, and the tests then only read the tables. Displacements can be negative, so the two
// look-up helpers add DeltaOffset before indexing.
class Tables : public ::testing::Test {
protected:
    static void SetUpTestSuite() { engine_init(); }
    static int at(const int* table, int delta) { return table[delta + DeltaOffset]; }
    static std::vector<int> via(int kind, int delta) {
        std::vector<int> v;
        // The list ends at its first 0, so 0 can never be one of its displacements. Its length
        // must agree with the separate count table.
        for (const int* p = KingZoneVia[kind][delta + DeltaOffset]; *p != 0; ++p) v.push_back(*p);
        EXPECT_EQ(static_cast<int>(v.size()), KingZoneViaCount[kind][delta + DeltaOffset]);
        return v;
    }
};

TEST_F(Tables, CompactAndBoardSquaresMapBothWays) {
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(Square256To64[Square64To256[i]], i);
        EXPECT_EQ(square_compact(Square64To256[i]), i);
    }
    int playing = 0;
    for (int s = 0; s < CellCount; ++s) {
        if (square_is_playing(s)) {
            ++playing;
            EXPECT_GE(Square256To64[s], 0);
            EXPECT_EQ(BackRankSquare[s], square_row(s) == 4 || square_row(s) == 11 ? 1 : 0);
        } else {
            EXPECT_EQ(Square256To64[s], -1) << s;
            EXPECT_EQ(BackRankSquare[s], 0) << s;
        }
    }
    EXPECT_EQ(playing, 64);
    // 0x43 is file 3 of row 4, just left of a1; 0x4C and 0xBC are file 12, just right of h1 and
    // h8.
    for (int s : {0, 0x43, 0x4C, 0xBC}) EXPECT_EQ(Square256To64[s], -1) << s;
}

TEST_F(Tables, PieceColumnsFollowTheLetterOrder) {
    for (int i = 0; i < 12; ++i) {
        const Piece p = PieceFromLetter[i];
        // The letters come in pairs of one kind: i = 5 is kind 2, colour 1, and i ^ 1 = 4 is the
        // same kind in the other colour.
        EXPECT_EQ(PieceIndex12[p], i);
        EXPECT_EQ(PieceKind6[p], i / 2);
        EXPECT_EQ(piece_colour(p), i % 2);
        EXPECT_EQ(PieceValue[p], PieceValue[PieceFromLetter[i ^ 1]]);
    }
    int pieces = 0;
    for (int p = 0; p < CellCount; ++p) pieces += PieceIndex12[p] >= 0;
    EXPECT_EQ(pieces, 12);
    // Code 3 is no piece at all. Its value is -1, while the two codes a board cell can hold
    // without a man give 0.
    for (Piece p : {Empty, EdgeCell, 3}) {
        EXPECT_EQ(PieceIndex12[p], -1);
        EXPECT_EQ(PieceKind6[p], -1);
        EXPECT_EQ(SliderIndex4[p], -1);
        EXPECT_EQ(PieceSteps[p], nullptr);
    }
    EXPECT_EQ(PieceValue[Empty], 0);
    EXPECT_EQ(PieceValue[EdgeCell], 0);
    EXPECT_EQ(PieceValue[3], -1);
    const int values[] = {100, 325, 325, 500, 1000, 10000};
    for (int i = 0; i < 12; i += 2) EXPECT_EQ(PieceValue[PieceFromLetter[i]], values[i / 2]);
    EXPECT_EQ(SliderIndex4[WhiteKnight], 0);
    EXPECT_EQ(SliderIndex4[BlackQueen], 3);
    EXPECT_EQ(SliderIndex4[WhitePawn], -1);
    EXPECT_EQ(SliderIndex4[BlackKing], -1);
    EXPECT_EQ(PieceSteps[WhitePawn], nullptr);
    EXPECT_EQ(PieceSteps[BlackQueen], QueenSteps);
    EXPECT_EQ(PieceSteps[WhiteKnight], KnightSteps);
}

TEST_F(Tables, DeltaTablesAgreeWithSquareGeometry) {
    EXPECT_EQ(at(KingDistance, 17), 1);
    EXPECT_EQ(at(KingDistance, 33), 2);
    EXPECT_EQ(at(KingDistance, 119), 7);
    // Files differ by at most 7, so no two playing squares are 8 apart and the table answers -1.
    EXPECT_EQ(at(KingDistance, 8), -1);
    // 33 is two rows and one file, a knight's jump: it has no line step, but AnyStep returns the
    // jump itself.
    EXPECT_EQ(at(LineStep, 33), 0);
    EXPECT_EQ(at(AnyStep, 33), 33);
    EXPECT_EQ(at(LineStep, -48), -16);
    // 17 and -17 share the bits 32 and 128 but not 4 and 8, so the sign of the displacement
    // matters.
    EXPECT_EQ(at(DeltaAttackers, 17), 4 | 32 | 128);
    EXPECT_EQ(at(DeltaAttackers, -17), 8 | 32 | 128);
    EXPECT_EQ(at(DeltaAttackers, 16), 64 | 128);
    // Every pair of playing squares: the distance, and a line walk that lands on the target.
    for (int a = 0; a < 64; ++a) {
        for (int b = 0; b < 64; ++b) {
            const Square from = Square64To256[a], to = Square64To256[b];
            const int rows = std::abs(square_row(to) - square_row(from));
            const int columns = std::abs(square_file(to) - square_file(from));
            EXPECT_EQ(at(KingDistance, to - from), rows > columns ? rows : columns);
            const int step = at(LineStep, to - from);
            // Equal squares have rows == columns == 0 and would pass for a diagonal without the
            // first condition.
            const bool line = from != to && (rows == 0 || columns == 0 || rows == columns);
            // Stopping here on a mismatch keeps the remainder below from dividing by a step of 0.
            // From a1 to d4 the displacement is 51, three times the step 17.
            ASSERT_EQ(step != 0, line) << from << " " << to;
            if (line) {
                EXPECT_EQ((to - from) % step, 0);
            }
        }
    }
    const int queen = WhiteQueen & ~3, rook = WhiteRook & ~3;
    EXPECT_NE(queen & StepSliders[1 + StepSlidersOffset], 0);
    EXPECT_NE(queen & StepSliders[15 + StepSlidersOffset], 0);
    EXPECT_NE(rook & StepSliders[1 + StepSlidersOffset], 0);
    EXPECT_EQ(rook & StepSliders[15 + StepSlidersOffset], 0);
    EXPECT_EQ(StepSliders[2 + StepSlidersOffset], 0);
}

TEST_F(Tables, KingZoneViaKeepsTheFirstTwoInConstructionOrder) {
    // 18 and -14 are knight jumps that land one king step from displacement 1: 18 - 1 = 17 and -14
    // - 1 = -15.
    EXPECT_EQ(via(0, 1), (std::vector<int>{18, -14}));
    EXPECT_EQ(via(0, 16), (std::vector<int>{33, 31}));
    EXPECT_EQ(via(0, 0), (std::vector<int>{}));
    EXPECT_EQ(via(1, 0), (std::vector<int>{17, 15}));
    EXPECT_EQ(via(2, 0), (std::vector<int>{1, 16}));
    EXPECT_EQ(via(3, 34), (std::vector<int>{17}));
    for (int k = 0; k < 4; ++k) {
        for (int d = 0; d < DeltaCount; ++d) {
            EXPECT_LE(KingZoneViaCount[k][d], 2);
            // The 0 must follow directly after the counted entries, so each row needs room for two
            // displacements and the terminator.
            EXPECT_EQ(KingZoneVia[k][d][KingZoneViaCount[k][d]], 0);
        }
    }
}

TEST_F(Tables, CastlingMasksAndRowTables) {
    EXPECT_EQ(CastleKeepMask[SquareE1] & CastleKeepMask[SquareH1], 12);
    // A mask has a 0 for each right that is lost on its square: 13 drops bit 2, while 15 on d1
    // keeps all four.
    EXPECT_EQ(CastleKeepMask[SquareA1], 13);
    EXPECT_EQ(CastleKeepMask[SquareE8], 3);
    EXPECT_EQ(CastleKeepMask[SquareA8], 7);
    EXPECT_EQ(CastleKeepMask[SquareH8], 11);
    EXPECT_EQ(CastleKeepMask[SquareD1], 15);

    // An empty mask gives the far ends, lowest 11 and highest 4, so lowest > highest marks it.
    // 0x28 has bits 3 and 5, which are columns 7 and 9.
    EXPECT_EQ(RowMaskLowest[0], 11);
    EXPECT_EQ(RowMaskHighest[0], 4);
    EXPECT_EQ(RowMaskLowest[0x28], 7);
    EXPECT_EQ(RowMaskHighest[0x28], 9);
    EXPECT_EQ(RowMaskCount[0xFF], 8);
    EXPECT_EQ(RowMaskReverse[0x01], 0x80);
    EXPECT_EQ(RowMaskReverse[0x06], 0x60);
    for (int c = 0; c < 16; ++c) {
        const bool on = c >= 4 && c <= 11;
        EXPECT_EQ(RowBit[c], on ? 1 << (c - 4) : 0);
        EXPECT_EQ(RowBitsBelow[c] | RowBit[c], RowBitsUpTo[c]);
        EXPECT_EQ(RowBitsAbove[c] | RowBit[c], RowBitsFrom[c]);
        // For column 6 the two halves are 0x07 and 0xF8, which together fill the row without a
        // gap.
        EXPECT_EQ(on ? RowBitsUpTo[c] | RowBitsAbove[c] : 0, on ? 0xFF : 0);
    }
    EXPECT_EQ(RowBitsNext1[11], 0);
    // The run is cut at the edge: two columns on from 10 would be 11 and 12, and only 11 exists.
    EXPECT_EQ(RowBitsNext2[10], RowBit[11]);
    EXPECT_EQ(RowBitsNext3[5], RowBit[6] | RowBit[7] | RowBit[8]);
    EXPECT_EQ(RowBitsBelow[4], 0);
    EXPECT_EQ(RowBitsAbove[11], 0);
}

}  // namespace
