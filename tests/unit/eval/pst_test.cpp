// Piece-square tables: values of single squares, weights, rounding and the colour mirror.
#include "eval_fixture.h"

namespace {

// White pieces take the even indices and the black twin is the next odd one, so WN + 1 = 3 is the
// black knight. The loops below rely on this pairing as 2 * kind and 2 * kind + 1.
constexpr int WP = 0, WN = 2, WB = 4, WR = 6, WQ = 8, WK = 10;

// Counts from a1 = 0 along the ranks to h8 = 63, without the border that square_make coordinates
// carry: e4 is 3 * 8 + 4 = 28. The name is not range-checked.
int compact(const char* name) {
    return (name[1] - '1') * 8 + (name[0] - 'a');
}

struct SquareCase {
    int index12;
    const char* square;
    int opening;
    int endgame;
};

// Reads the global table at the time of the call, so options must be set first. EXPECT lets the
// remaining rows run after a mismatch, and the trace tells which row failed.
void expect_squares(const SquareCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const SquareCase& c = cases[i];
        SCOPED_TRACE(testing::Message() << "piece " << c.index12 << " on " << c.square);
        const PsqValue v = PieceSquareTable[c.index12][compact(c.square)];
        EXPECT_EQ(v.opening, c.opening);
        EXPECT_EQ(v.endgame, c.endgame);
    }
}

}  // namespace

TEST_F(EvalTest, SquareValuesAtDefaultWeights) {
    const SquareCase cases[] = {
        {WN, "e4", 15, 10},   {WK, "g1", 50, -48}, {WP, "e4", 25, 0},   {WB, "a1", -18, -18},
        {WB, "h1", -18, -18}, {WN, "a8", -135, -40}, {WN, "h8", -135, -40}, {WP, "d3", 15, 0},
        {WP, "a7", -15, 0},   {WP, "e1", 5, 0},      {WB, "d4", 8, 6},      {WB, "c1", -16, -9},
        {WR, "a5", -6, 0},    {WR, "d8", 3, 0},      {WQ, "d1", -5, -8},     {WQ, "e5", 0, 8},
        {WK, "e8", -70, -24}, {WK, "b1", 50, -48},   {WK, "d4", -30, 24},   {WN, "d6", 20, 5},
    };
    expect_squares(cases, std::size(cases));
}

TEST_F(EvalTest, BlackEntriesAreTheNegatedVerticalMirror) {
    // The named case first, then every entry.
    const PsqValue white_e4 = PieceSquareTable[WN][compact("e4")];
    const PsqValue black_e5 = PieceSquareTable[WN + 1][compact("e5")];
    EXPECT_EQ(black_e5.opening, -15);
    EXPECT_EQ(black_e5.endgame, -10);
    EXPECT_EQ(black_e5.opening, -white_e4.opening);
    for (int kind = 0; kind < 6; ++kind) {
        for (int s = 0; s < 64; ++s) {
            // s ^ 56 flips the rank and keeps the file: e5 is 36, and 36 ^ 56 = 28, which is e4.
            EXPECT_EQ(PieceSquareTable[2 * kind + 1][s].opening, -PieceSquareTable[2 * kind][s ^ 56].opening);
            EXPECT_EQ(PieceSquareTable[2 * kind + 1][s].endgame, -PieceSquareTable[2 * kind][s ^ 56].endgame);
        }
    }
}

TEST_F(EvalTest, PieceSquareActivityZeroLeavesPawnsAndKingOpening) {
    set_option("Piece Square Activity", "0");
    for (int s = 0; s < 64; ++s) {
        for (int index : {WN, WB, WR, WQ}) {
            EXPECT_EQ(PieceSquareTable[index][s].opening, 0);
            EXPECT_EQ(PieceSquareTable[index][s].endgame, 0);
        }
        // The king's two halves hang on different options: its endgame value goes to zero here,
        // while its opening value follows King Safety, so g1 keeps 50.
        EXPECT_EQ(PieceSquareTable[WK][s].endgame, 0);
    }
    const SquareCase cases[] = {{WP, "e4", 25, 0}, {WK, "g1", 50, 0}, {WK, "e8", -70, 0}};
    expect_squares(cases, std::size(cases));
}

TEST_F(EvalTest, KingSafetyZeroClearsTheKingOpeningOnly) {
    set_option("King Safety", "0");
    for (int s = 0; s < 64; ++s) EXPECT_EQ(PieceSquareTable[WK][s].opening, 0);
    const SquareCase cases[] = {{WK, "g1", 0, -48}, {WN, "e4", 15, 10}, {WP, "e4", 25, 0}};
    expect_squares(cases, std::size(cases));
}

TEST_F(EvalTest, WeightedValuesRoundTowardZero) {
    set_option("Piece Square Activity", "33");  // weight 84
    // A weight unlike the other two shows which option scales pawns: at 84, a2 would give -4
    // instead of -7.
    set_option("Pawn Structure", "50");         // weight 128
    set_option("King Safety", "33");
    const SquareCase cases[] = {
        {WN, "e4", 4, 3},      // 15 x 84 / 256 = 4.9, 10 x 84 / 256 = 3.3
        {WB, "a1", -5, -5},    // -18 x 84 / 256 = -5.9: toward zero, not -6
        {WP, "a2", -7, 0},     // -15 x 128 / 256 = -7.5
        {WK, "g1", 16, -15},   // 50 x 84 / 256 = 16.4; -48 x 84 / 256 = -15.75
        {WN + 1, "e5", -4, -3},
    };
    // Truncation also keeps the colours exact negatives: the black knight's -4.9 becomes -4, where
    // rounding down would give -5 against White's 4.
    expect_squares(cases, std::size(cases));
}

TEST_F(EvalTest, StartPositionSumsToZero) {
    const Position pos = setup(StartFen);
    // Each white man's value cancels against its mirrored black twin, so this checks the balance
    // of the sums, not their size.
    EXPECT_EQ(pos.psq_opening, 0);
    EXPECT_EQ(pos.psq_endgame, 0);
}
