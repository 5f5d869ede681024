// Evaluation weights: percentage conversion, the lazy-evaluation switch, and when they are read.
#include "eval_fixture.h"

// Checks how option texts become the numbers in eval_weights: percentages turn into fractions of
// 256, centipawn values are kept as they are, and values outside their bounds are limited. The
// tests set options and then read the shared eval_weights, so they rely on the fixture for a known
// starting state. The last test separates storing an option from reading it, and follows a new
// weight into the piece-square table.
TEST(Weights, PercentagesBecomeFractionsOf256) {
    const struct {
        int percent;
        // The result is rounded to the nearest whole number: 1 percent is 2.56 and gives 3, while
        // 33 percent is 84.48 and gives 84.
        int weight;
    } cases[] = {{100, 256}, {0, 0}, {400, 1024}, {33, 84}, {50, 128}, {1, 3}, {99, 253}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        EXPECT_EQ(weight_from_percent(c.percent), c.weight);
    }
}

// The expected results all differ from one another, so a reader that fills the wrong field or
// mixes up two options is noticed.
TEST_F(EvalTest, EveryReaderFillsItsFields) {
    set_option("Material", "50");
    set_option("Varnel Exchange Bonus", "35");
    set_option("Varnel King Pawn Endgame Bonus", "40");
    set_option("Varnel Rook Pawn Endgame Penalty", "12");
    set_option("Pawn Structure", "33");
    set_option("Piece Square Activity", "400");
    set_option("King Safety", "0");
    set_option("Piece Activity", "99");
    set_option("Passed Pawns", "1");
    set_option("Varnel Lazy Eval Margin", "300");
    set_option("Varnel Lazy Eval Mobility Margin", "75");
    EXPECT_EQ(eval_weights.material, 128);
    EXPECT_EQ(eval_weights.exchange_bonus_cp, 35);
    EXPECT_EQ(eval_weights.pawn_ending_bonus_cp, 40);
    EXPECT_EQ(eval_weights.rook_ending_penalty_cp, 12);
    EXPECT_EQ(eval_weights.pawn_structure, 84);
    EXPECT_EQ(eval_weights.piece_square, 1024);
    EXPECT_EQ(eval_weights.king_safety, 0);
    EXPECT_EQ(eval_weights.piece_activity, 253);
    EXPECT_EQ(eval_weights.passed_pawns, 3);
    EXPECT_EQ(eval_weights.lazy_margin_cp, 300);
    EXPECT_EQ(eval_weights.lazy_mobility_margin_cp, 75);
}

// Sets nothing, so it depends on the defaults being in force when the test begins. A changed
// default in the option table has to be changed here too.
TEST_F(EvalTest, DefaultsMatchTheOptionTable) {
    EXPECT_EQ(eval_weights.material, 256);
    EXPECT_EQ(eval_weights.exchange_bonus_cp, 20);
    EXPECT_EQ(eval_weights.pawn_ending_bonus_cp, 30);
    EXPECT_EQ(eval_weights.rook_ending_penalty_cp, 10);
    EXPECT_EQ(eval_weights.pawn_structure, 256);
    EXPECT_EQ(eval_weights.piece_square, 256);
    EXPECT_EQ(eval_weights.king_safety, 256);
    EXPECT_EQ(eval_weights.piece_activity, 256);
    EXPECT_EQ(eval_weights.passed_pawns, 256);
    EXPECT_EQ(eval_weights.lazy_on, 1);
    EXPECT_EQ(eval_weights.lazy_margin_cp, 200);
    EXPECT_EQ(eval_weights.lazy_mobility_margin_cp, 125);
}

// Letter case does not matter, but the list of true words is short: "on" is not among them and
// switches lazy evaluation off.
TEST_F(EvalTest, LazyEvalIsOnOnlyForTheTrueWords) {
    const struct {
        const char* text;
        int on;
    } cases[] = {{"true", 1}, {"TRUE", 1}, {"Yes", 1}, {"1", 1},  {"no", 0},
                 {"0", 0},    {"false", 0}, {"on", 0}, {"", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        set_option("Varnel Lazy Eval", c.text);
        EXPECT_EQ(eval_weights.lazy_on, c.on);
    }
}

// Values are stored unchecked; the readers keep them inside the declared bounds.
TEST_F(EvalTest, OutOfRangeValuesAreLimitedToTheDeclaredBounds) {
    // The limit applies to the percentage before conversion: 1000 becomes 400, and 400 * 256 / 100
    // is 1024.
    set_option("Material", "1000");
    EXPECT_EQ(eval_weights.material, 1024);
    set_option("Material", "-5");
    EXPECT_EQ(eval_weights.material, 0);
    set_option("Varnel Lazy Eval Margin", "5000");
    EXPECT_EQ(eval_weights.lazy_margin_cp, 900);
    set_option("Varnel Exchange Bonus", "-1");
    EXPECT_EQ(eval_weights.exchange_bonus_cp, 0);
}

// An idle "setoption" of any option, known or not, re-reads every evaluation weight.
TEST_F(EvalTest, AnySetoptionRereadsAllFourReaders) {
    // option_store only keeps the text, which the check before uci_dispatch confirms: the material
    // weight is still 256.
    ASSERT_TRUE(option_store("Pawn Structure", "50"));
    ASSERT_TRUE(option_store("Material", "50"));
    ASSERT_TRUE(option_store("Piece Square Activity", "50"));
    ASSERT_TRUE(option_store("Passed Pawns", "50"));
    EXPECT_EQ(eval_weights.material, 256);  // stored, not yet read
    // The name is unknown on purpose: the four weights below can change only because the command
    // re-reads them all, not because it set one of them.
    uci_dispatch("setoption name No Such Option value 7");
    EXPECT_EQ(eval_weights.pawn_structure, 128);
    EXPECT_EQ(eval_weights.material, 128);
    EXPECT_EQ(eval_weights.piece_square, 128);
    EXPECT_EQ(eval_weights.passed_pawns, 128);
    // The piece-square table was rebuilt with the new weight: a white knight on e4 15 -> 7.
    EXPECT_EQ(PieceSquareTable[2][28].opening, 7);
}
