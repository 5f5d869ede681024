// The evaluation driver: patterns, tempo, draw scales, lazy exits, clamp, and the symmetry of
// the whole score under a colour flip and a left-right mirror.
#include <fstream>
#include <random>
#include <vector>

#include "board/makemove.h"
#include "board/movegen.h"
#include "eval/eval.h"
#include "eval_fixture.h"
#include "support.h"

namespace {

// Tests the evaluation from three sides: fixed positions with known values, the score rebuilt from
// its breakdown, and equal results for flipped or mirrored boards. A FEN is set up as a position,
// then scored by eval_position within a window and split into terms by eval_breakdown. Terms and
// the blend count for White, while the score and the window belong to the side to move. The tests
// share one set of cached tables, so options must be changed through set_option, which empties
// them, and positions set up afterwards.
constexpr int ValueInfinite = 32767;

// The window is so wide that no partial score in these tests falls outside it. No lazy exit is
// taken and the exact score comes back.
int eval_full(const Position& pos) {
    return eval_position(pos, -ValueInfinite, ValueInfinite, test_tables());
}

// Reference positions: the perft suite and the key suite.
std::vector<std::string> reference_fens() {
    // Both suites are simply joined and duplicates stay in. The symmetry test below requires more
    // than 90 positions in all.
    std::vector<std::string> fens = perft_fens();
    const std::vector<std::string> keyed = key_fens();
    fens.insert(fens.end(), keyed.begin(), keyed.end());
    return fens;
}

// Steps past two spaces to reach the third FEN field, the castling rights, and tells whether it is
// something other than "-". A FEN that ends earlier counts as having none.
bool has_castling(const std::string& fen) {
    size_t field = 0;
    size_t i = 0;
    while (field < 2 && i < fen.size()) {
        if (fen[i++] == ' ') ++field;
    }
    return i < fen.size() && fen[i] != '-';
}

// Goes through the same cached tables as eval_full, so both see the same options. If
// both_scales_zero is set the score is 0 whatever the terms say, and tests that rebuild the score
// leave such positions out.
EvalBreakdown breakdown(const Position& pos) {
    EvalBreakdown b;
    eval_breakdown(pos, b, test_tables());
    return b;
}

// The partial score the first lazy exit tests, for the side to move.
int partial_before_king_safety(const Position& pos, const EvalBreakdown& b) {
    // The halves are summed first and blended once, because each blend rounds. At phase 128, two
    // terms of (1, 0) blended one by one give 0 + 0, but their sum (2, 0) gives 1.
    const int o = b.material.opening + b.piece_square.opening + b.pawns.opening + b.tempo.opening +
                  b.patterns.opening;
    const int e = b.material.endgame + b.piece_square.endgame + b.pawns.endgame + b.tempo.endgame +
                  b.patterns.endgame;
    const int s = eval_blend(o, e, b.phase);
    // Turning the sign after the blend is exact, since rounding toward zero treats s and -s alike.
    return pos.side == White ? s : -s;
}

// The same after king safety and passed pawns: what the second lazy exit tests.
int partial_before_pieces(const Position& pos, const EvalBreakdown& b) {
    // Only b.pieces is still left out here. A term that moves to another stage of the evaluation
    // has to move in these sums too, or the lazy exit tests compare with the wrong value.
    const int o = b.material.opening + b.piece_square.opening + b.pawns.opening + b.tempo.opening +
                  b.patterns.opening + b.king_safety.opening + b.passed_pawns.opening;
    const int e = b.material.endgame + b.piece_square.endgame + b.pawns.endgame + b.tempo.endgame +
                  b.patterns.endgame + b.king_safety.endgame + b.passed_pawns.endgame;
    const int s = eval_blend(o, e, b.phase);
    return pos.side == White ? s : -s;
}

// Terms count for White, so exchanging the colours must turn the sign of both halves. The term
// name only labels a failure.
void expect_negated(const EvalTerm& flipped, const EvalTerm& original, const char* term) {
    EXPECT_EQ(flipped.opening, -original.opening) << term;
    EXPECT_EQ(flipped.endgame, -original.endgame) << term;
}

// A left-right mirror leaves each man its colour, so here the sign stays.
void expect_same(const EvalTerm& mirrored, const EvalTerm& original, const char* term) {
    EXPECT_EQ(mirrored.opening, original.opening) << term;
    EXPECT_EQ(mirrored.endgame, original.endgame) << term;
}

}  // namespace

// Phase 0 takes the opening value alone and 256 the endgame value alone. In between the weights
// are 256 - phase and phase: at 128, (100 * 128 + 300 * 128) / 256 = 200.
TEST(EvalBlend, WeighsByPhaseAndRoundsTowardZero) {
    EXPECT_EQ(eval_blend(100, 300, 0), 100);
    EXPECT_EQ(eval_blend(100, 300, 256), 300);
    EXPECT_EQ(eval_blend(100, 300, 128), 200);
    EXPECT_EQ(eval_blend(1, 2, 1), 1);     // 257 / 256
    EXPECT_EQ(eval_blend(-1, -2, 1), -1);  // -257 / 256 toward zero, not -2
    EXPECT_EQ(eval_blend(-3, 0, 171), 0);  // -255 / 256
}

// Each row runs twice, as written and with the colours exchanged, where the expected values change
// sign. That covers the code of both colours from one table. The rows expecting 0 pin down what
// must not match, such as a rook on h1 with the king still on e1.
TEST_F(EvalTest, PatternRows) {
    const struct {
        const char* name;
        const char* fen;
        int opening;
        int endgame;
    } cases[] = {
        {"start position", StartFen, 0, 0},
        {"bishop a7, pawn b6", "4k3/B7/1p6/8/8/8/8/4K3 w - - 0 1", -100, -100},
        {"bishop b8, pawn c7", "1B2k3/2p5/8/8/8/8/8/4K3 w - - 0 1", -100, -100},
        {"row 1 counts once", "1B2k3/B1p5/1p6/8/8/8/8/4K3 w - - 0 1", -100, -100},
        {"bishop h7, pawn g6", "4k3/7B/6p1/8/8/8/8/4K3 w - - 0 1", -100, -100},
        {"bishop g8, pawn f7", "4k1B1/5p2/8/8/8/8/8/4K3 w - - 0 1", -100, -100},
        {"black bishop a2, pawn b3", "4k3/8/8/8/8/1P6/b7/4K3 w - - 0 1", 100, 100},
        {"black bishop g1, pawn f2", "4k3/8/8/8/8/8/5P2/4K1b1 w - - 0 1", 100, 100},
        {"bishop a6, pawn b5", "4k3/8/B7/1p6/8/8/8/4K3 w - - 0 1", -50, -50},
        {"bishop h6, pawn g5", "4k3/8/7B/6p1/8/8/8/4K3 w - - 0 1", -50, -50},
        {"black bishop a3, pawn b4", "4k3/8/8/8/1P6/b7/8/4K3 w - - 0 1", 50, 50},
        {"black bishop h3, pawn g4", "4k3/8/8/8/6P1/7b/8/4K3 w - - 0 1", 50, 50},
        {"blocked d-pawn", "4k3/8/8/8/8/3N4/3P4/2B1K3 w - - 0 1", -50, 0},
        {"d-pawn free", "4k3/8/8/8/8/8/3P4/2B1K3 w - - 0 1", 0, 0},
        {"blocked e-pawn", "4k3/8/8/8/8/4p3/4P3/4KB2 w - - 0 1", -50, 0},
        {"blocked black d-pawn", "2b1k3/3p4/3p4/8/8/8/8/4K3 w - - 0 1", 50, 0},
        {"blocked black e-pawn", "4kb2/4p3/4N3/8/8/8/8/4K3 w - - 0 1", 50, 0},
        {"king b1, rook a1", "4k3/8/8/8/8/8/8/RK6 w - - 0 1", -50, 0},
        {"king c1, rook a2", "4k3/8/8/8/8/8/R7/2K5 w - - 0 1", -50, 0},
        {"king g1, rook h1", "4k3/8/8/8/8/8/8/6KR w - - 0 1", -50, 0},
        {"king f1, rook h2", "4k3/8/8/8/8/8/7R/5K2 w - - 0 1", -50, 0},
        {"black king b8, rook a8", "rk6/8/8/8/8/8/8/4K3 w - - 0 1", 50, 0},
        {"black king g8, rook h7", "6k1/7r/8/8/8/8/8/4K3 w - - 0 1", 50, 0},
        {"king e1, rook h1", "4k3/8/8/8/8/8/8/4K2R w - - 0 1", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int opening = 0;
        int endgame = 0;
        // eval_patterns is called directly, so neither the other terms nor the window can hide a
        // wrong value.
        eval_patterns(setup(c.fen), opening, endgame);
        EXPECT_EQ(opening, c.opening);
        EXPECT_EQ(endgame, c.endgame);
        int flipped_opening = 0;
        int flipped_endgame = 0;
        eval_patterns(setup(flip_fen(c.fen)), flipped_opening, flipped_endgame);
        EXPECT_EQ(flipped_opening, -c.opening);
        EXPECT_EQ(flipped_endgame, -c.endgame);
    }
}

// When neither side can win, the result must be exactly 0, without tempo or any other remainder.
TEST_F(EvalTest, DrawScalesOfZeroEndTheEvaluation) {
    const char* fens[] = {
        "3qk3/8/8/8/8/8/8/3QK3 w - - 0 1",  // queen against queen
        "3rk3/8/8/8/8/8/8/3RK3 b - - 0 1",  // rook against rook
        "4k3/8/3n4/8/8/8/8/2B1K3 w - - 0 1",  // lone minors
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        const Position pos = setup(fen);
        // The one-point windows reach from far below 0 to far above it, and none of them may
        // change the result.
        for (int v : {-30000, -1000, -1, 0, 1, 1000, 30000}) EXPECT_EQ(eval_position(pos, v - 1, v, test_tables()), 0);
        const EvalBreakdown b = breakdown(pos);
        EXPECT_TRUE(b.both_scales_zero);
        EXPECT_EQ(b.score, 0);
    }
}

// Differs from the case above in that the early end does not apply. The blend is not 0, so the 0
// has to come from scaling the score of the side that is ahead.
TEST_F(EvalTest, ALoneMinorCannotBeScoredAsWinning) {
    for (const char* fen : {"4k3/8/8/8/8/8/8/2B1K3 w - - 0 1", "4k3/8/8/8/8/8/8/2B1K3 b - - 0 1",
                            "4k3/8/8/8/8/8/8/1N2K3 w - - 0 1", "1n2k3/8/8/8/8/8/8/4K3 b - - 0 1"}) {
        SCOPED_TRACE(fen);
        const Position pos = setup(fen);
        const EvalBreakdown b = breakdown(pos);
        EXPECT_FALSE(b.both_scales_zero);
        EXPECT_NE(b.blended, 0);
        EXPECT_EQ(eval_full(pos), 0);
    }
}

// The breakdown counts for White, so its tempo turns negative with Black to move. eval_full counts
// for the mover and gives 20 both times.
TEST_F(EvalTest, TempoBelongsToTheSideToMove) {
    const Position white = setup(StartFen);
    const Position black = setup("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1");
    const EvalBreakdown w = breakdown(white);
    const EvalBreakdown b = breakdown(black);
    EXPECT_EQ(w.tempo.opening, 20);
    EXPECT_EQ(w.tempo.endgame, 10);
    EXPECT_EQ(b.tempo.opening, -20);
    EXPECT_EQ(b.tempo.endgame, -10);
    // Everything else is symmetric in the start position: the mover is 20 up at phase 0.
    EXPECT_EQ(w.blended, 20);
    EXPECT_EQ(b.blended, -20);
    EXPECT_EQ(eval_full(white), 20);
    EXPECT_EQ(eval_full(black), 20);
}

// The breakdown adds up: its terms blended give the score before scaling.
TEST_F(EvalTest, BreakdownTermsSumToTheBlend) {
    for (const std::string& fen : reference_fens()) {
        SCOPED_TRACE(fen);
        const Position pos = setup(fen);
        const EvalBreakdown b = breakdown(pos);
        // With both scales at 0 the score is fixed at 0 and need not follow from the terms.
        if (b.both_scales_zero) continue;
        // Every term that enters the blend must be listed; a new one missing here makes the sum
        // fall short of b.blended.
        const EvalTerm* terms[] = {&b.material, &b.piece_square, &b.pawns, &b.tempo,
                                   &b.patterns, &b.king_safety, &b.passed_pawns, &b.pieces};
        int o = 0;
        int e = 0;
        for (const EvalTerm* t : terms) {
            o += t->opening;
            e += t->endgame;
        }
        // King safety acts in the opening half alone.
        EXPECT_EQ(b.king_safety.endgame, 0);
        EXPECT_EQ(b.blended, eval_blend(o, e, b.phase));
        EXPECT_EQ(b.score, eval_full(pos));
    }
}

TEST_F(EvalTest, WithoutLazyEvalTheWindowDoesNotMatter) {
    // Switching the option off must remove both exits, so that a search window can no longer
    // change a score.
    set_option("Varnel Lazy Eval", "false");
    for (const std::string& fen : reference_fens()) {
        SCOPED_TRACE(fen);
        const Position pos = setup(fen);
        const int exact = eval_full(pos);
        for (int v : {-3000, -600, -250, -100, -20, 0, 20, 100, 250, 600, 3000}) {
            EXPECT_EQ(eval_position(pos, v - 1, v, test_tables()), exact) << v;
            // The first check uses windows around 0, this one windows around the exact score. With
            // exact = 20 and v = 100 the window is 119 to 120.
            EXPECT_EQ(eval_position(pos, exact + v - 1, exact + v, test_tables()), exact) << v;
        }
    }
}

// A lazy exit hands back the partial blend itself: no king safety, passed pawns or pieces,
// no draw scaling, no opposite-bishop halving, no clamp.
TEST_F(EvalTest, LazyExitsReturnThePartialBlend) {
    int first_exits = 0;
    int second_exits = 0;
    int differing = 0;
    for (const std::string& fen : reference_fens()) {
        SCOPED_TRACE(fen);
        const Position pos = setup(fen);
        // Sides this small never take a lazy exit, as a later test shows, so there would be no
        // partial score to compare.
        if (pos.piece_count[White] <= 3 || pos.piece_count[Black] <= 3) continue;
        const EvalBreakdown b = breakdown(pos);
        if (b.both_scales_zero) continue;
        const int s1 = partial_before_king_safety(pos, b);
        // The default first margin is 200. With s1 = 50 beta is -150, and 50 - 200 just reaches
        // it, so this tests the last value at which the exit is still taken.
        EXPECT_EQ(eval_position(pos, s1 - 201, s1 - 200, test_tables()), s1);  // fail high
        EXPECT_EQ(eval_position(pos, s1 + 200, s1 + 201, test_tables()), s1);  // fail low
        ++first_exits;
        // Counts the positions where the partial and the exact score differ. Only there does
        // getting s1 back prove that an exit was taken.
        differing += s1 != b.score;

        const int s2 = partial_before_pieces(pos, b);
        const int beta = s2 - 125;
        // The second exit, with margin 125, is reached only if the first one is not taken. With s1
        // = 0 and s2 = 30 beta is -95: -200 is below it and 200 above alpha, so the evaluation
        // goes on and returns 30.
        if (s1 - 200 < beta && s1 + 200 > beta - 1) {
            EXPECT_EQ(eval_position(pos, beta - 1, beta, test_tables()), s2);
            ++second_exits;
        }
        // The same for failing low: alpha lies exactly one margin above s2, and the condition
        // again rules out the first exit.
        const int alpha = s2 + 125;
        if (s1 + 200 > alpha && s1 - 200 < alpha + 1) {
            EXPECT_EQ(eval_position(pos, alpha, alpha + 1, test_tables()), s2);
        }
    }
    // Many positions are skipped above, so these minimums keep the test from passing with next to
    // nothing checked.
    EXPECT_GT(first_exits, 10);
    EXPECT_GT(second_exits, 10);
    EXPECT_GT(differing, 10);  // the exits really skip something
}

TEST_F(EvalTest, LazyExitsSkipTheDrawScaleAndTheClamp) {
    // No pawns and one minor unit ahead: White's draw scale is 2, the exact score tiny.
    const Position scaled = setup("1nb1kn2/8/8/8/8/8/8/1RB1KN2 w - - 0 1");
    const EvalBreakdown b = breakdown(scaled);
    ASSERT_EQ(b.draw_scale[White], 2);
    const int s1 = partial_before_king_safety(scaled, b);
    ASSERT_GT(s1, 100);
    EXPECT_EQ(eval_position(scaled, s1 - 201, s1 - 200, test_tables()), s1);
    // A scale of 2 out of 16 leaves about an eighth of the blend. Comparing with a quarter allows
    // for the later terms that s1 does not contain.
    EXPECT_LT(b.score, s1 / 4);

    // Nine queens at 400 %: the partial score lies beyond the largest exact one.
    set_option("Material", "400");
    // Set up after the option change, so that its piece-square sums come from the rebuilt table.
    // Black's king and three minor pieces make a piece count of 4, the least that permits a lazy
    // exit.
    const Position huge = setup("1nb1kn2/8/8/8/8/8/QQQQQQQQ/Q3K3 b - - 0 1");
    const EvalBreakdown h = breakdown(huge);
    const int partial = partial_before_king_safety(huge, h);
    // Without a partial score beyond the limit, the next line could not tell a clamped result from
    // an unclamped one.
    ASSERT_LT(partial, -EvalValueMax);
    EXPECT_EQ(eval_position(huge, partial + 200, partial + 201, test_tables()), partial);
    EXPECT_EQ(eval_full(huge), -EvalValueMax);
}

// Pawns do not count toward the three, but the king does. One side at or below three is enough,
// whether it is to move or not: the second position has the small side waiting.
TEST_F(EvalTest, NoLazyExitWithThreePiecesOrFewer) {
    // White has king, rook and bishop: piece count 3.
    const char* fens[] = {
        "r1bqkbnr/pppppppp/2n5/8/8/8/PPPPPPPP/R1B1K3 w Qkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/R1B1K3 b Qkq - 0 1",
        "4k2r/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQk - 0 1",
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        const Position pos = setup(fen);
        const int exact = eval_full(pos);
        // These windows lie far from the score, where a fuller board would take an exit.
        for (int v : {-5000, -1000, 1000, 5000}) EXPECT_EQ(eval_position(pos, v - 1, v, test_tables()), exact) << v;
    }
}

TEST_F(EvalTest, LazyMarginsComeFromTheOptions) {
    // With a margin of 0 the first exit is taken as soon as the partial score reaches beta or is
    // down at alpha, which the two windows below test exactly.
    set_option("Varnel Lazy Eval Margin", "0");
    set_option("Varnel Lazy Eval Mobility Margin", "0");
    const Position pos = setup(StartFen);
    const EvalBreakdown b = breakdown(pos);
    const int s1 = partial_before_king_safety(pos, b);
    EXPECT_EQ(eval_position(pos, s1 - 1, s1, test_tables()), s1);
    EXPECT_EQ(eval_position(pos, s1, s1 + 1, test_tables()), s1);
}

TEST_F(EvalTest, HugeSurplusesAreClamped) {
    set_option("Material", "400");
    const char* fen = "k7/8/8/8/8/8/QQQQ4/QQQQK3 b - - 0 1";
    EXPECT_EQ(eval_full(setup(fen)), -EvalValueMax);
    // flip_fen also passes the move to the other side, so the mover is again the one facing eight
    // queens and the sign does not change.
    EXPECT_EQ(eval_full(setup(flip_fen(fen))), -EvalValueMax);
    EXPECT_EQ(EvalValueMax, 29744);
}

// Bishops on c7 and e2 stand on different colours, which lowers the scale from 16 to 8. Moving the
// White one to d2 puts both on dark squares, and the full score returns.
TEST_F(EvalTest, OppositeColouredBishopsHalveAWinningScore) {
    const EvalBreakdown opposite = breakdown(setup("4k3/p1b5/8/8/8/8/PP2B3/4K3 w - - 0 1"));
    ASSERT_GT(opposite.blended, 0);
    EXPECT_EQ(opposite.draw_scale[White], 8);
    EXPECT_EQ(opposite.score, opposite.blended * 8 / 16);

    const EvalBreakdown same = breakdown(setup("4k3/p1b5/8/8/8/8/PP1B4/4K3 w - - 0 1"));
    ASSERT_GT(same.blended, 0);
    EXPECT_EQ(same.draw_scale[White], 16);
    EXPECT_EQ(same.score, same.blended);

    // A single pawn each beside the bishops: the material rules already gave 4, which stays.
    const EvalBreakdown lowered = breakdown(setup("4k3/2b4p/8/8/8/8/3PB3/4K3 w - - 0 1"));
    // The opposite bishops neither raise the 4 to 8 nor halve it to 2.
    EXPECT_EQ(lowered.draw_scale[White], 4);
    EXPECT_EQ(lowered.draw_scale[Black], 4);
}

// The colour-flipped position is the same position for the other side: the same score for the
// mover, every White-positive term negated. The king-zone scan keeps the first two displacements
// it meets, so king safety is compared only by switching it off.
TEST_F(EvalTest, ColourFlipGivesTheSameScore) {
    const std::vector<std::string> fens = reference_fens();
    ASSERT_GT(fens.size(), 90u);
    for (const std::string& fen : fens) {
        SCOPED_TRACE(fen);
        const Position pos = setup(fen);
        const Position flipped = setup(flip_fen(fen));
        const EvalBreakdown a = breakdown(pos);
        const EvalBreakdown f = breakdown(flipped);
        expect_negated(f.material, a.material, "material");
        expect_negated(f.piece_square, a.piece_square, "piece-square");
        expect_negated(f.pawns, a.pawns, "pawns");
        expect_negated(f.tempo, a.tempo, "tempo");
        expect_negated(f.patterns, a.patterns, "patterns");
        expect_negated(f.passed_pawns, a.passed_pawns, "passed pawns");
        expect_negated(f.pieces, a.pieces, "pieces");
        EXPECT_EQ(f.phase, a.phase);
        EXPECT_EQ(f.both_scales_zero, a.both_scales_zero);
        // A draw scale belongs to a side and has no sign, so the flip swaps the two entries.
        EXPECT_EQ(f.draw_scale[White], a.draw_scale[Black]);
        EXPECT_EQ(f.draw_scale[Black], a.draw_scale[White]);
    }
    // Whole scores can be compared once king safety is off. The positions are set up anew in the
    // loop because the option change rebuilt the tables.
    set_option("King Safety", "0");
    for (const std::string& fen : fens) {
        SCOPED_TRACE(fen);
        const Position pos = setup(fen);
        const Position flipped = setup(flip_fen(fen));
        EXPECT_EQ(eval_full(flipped), eval_full(pos));
        // The blend counts for White and turns its sign, unlike the score of the mover one line
        // above.
        EXPECT_EQ(breakdown(flipped).blended, -breakdown(pos).blended);
        // Both boards take the same window, as it is also seen from the mover. Lazy exits must
        // therefore fall at the same points and return the same partial scores.
        for (int v : {-300, -50, 0, 50, 300}) EXPECT_EQ(eval_position(flipped, v - 1, v, test_tables()), eval_position(pos, v - 1, v, test_tables())) << v;
    }
}

// Every position two plies from the reference positions: more variety (captures, promotions,
// checks, thin endings), and the incrementally kept piece-square sums must equal a fresh set-up.
static void check_flip(const Position& pos, bool terms) {
    const std::string fen = fen_of(pos);
    SCOPED_TRACE(fen);
    // Set up from the FEN alone, so its sums are computed from scratch. The sums of pos were
    // updated move by move, and any drift between the two is a fault in making or unmaking moves.
    const Position fresh = position_from(fen);
    const Position flipped = position_from(flip_fen(fen));
    EXPECT_EQ(pos.psq_opening, fresh.psq_opening);
    EXPECT_EQ(pos.psq_endgame, fresh.psq_endgame);
    const EvalBreakdown a = breakdown(pos);
    const EvalBreakdown f = breakdown(flipped);
    // With terms set, the parts are compared under the default options and king safety is left
    // out. Without it the caller has switched king safety off, so the whole score must match.
    if (terms) {
        expect_negated(f.material, a.material, "material");
        expect_negated(f.pawns, a.pawns, "pawns");
        expect_negated(f.patterns, a.patterns, "patterns");
        expect_negated(f.passed_pawns, a.passed_pawns, "passed pawns");
        expect_negated(f.pieces, a.pieces, "pieces");
        EXPECT_EQ(f.draw_scale[White], a.draw_scale[Black]);
        EXPECT_EQ(f.draw_scale[Black], a.draw_scale[White]);
    } else {
        EXPECT_EQ(f.score, a.score);
        EXPECT_EQ(eval_full(flipped), eval_full(pos));
    }
}

// Plays each legal move, checks the board, goes deeper and takes the move back. It returns the
// number of boards checked, inner ones included: from the start position, depth 2 gives 20 + 400 =
// 420. The deeper call has restored pos before the unmake, which needs the same move and its own
// undo record.
static int walk_and_check(Position& pos, int depth, bool terms) {
    MoveList list;
    movegen_legal(list, pos);
    int count = 0;
    for (int i = 0; i < list.count; ++i) {
        UndoRecord undo;
        board_make_move(pos, list.moves[i], undo);
        check_flip(pos, terms);
        ++count;
        if (depth > 1) count += walk_and_check(pos, depth - 1, terms);
        board_unmake_move(pos, list.moves[i], undo);
    }
    return count;
}

TEST_F(EvalTest, ColourFlipHoldsTwoPliesAway) {
    const std::vector<std::string> fens = reference_fens();
    for (bool terms : {true, false}) {
        // The pass over the terms has to come first, while the options are still at their
        // defaults.
        if (!terms) set_option("King Safety", "0");
        int positions = 0;
        for (const std::string& fen : fens) {
            Position pos = setup(fen);
            positions += walk_and_check(pos, 2, terms);
            // One broken rule would fail on thousands of boards, so the walk ends after the first
            // position that shows it.
            if (HasFailure()) return;
        }
        EXPECT_GT(positions, 50000);
    }
}

// Whether a side has two men of one piece kind. The exchange evaluation behind the passed-pawn
// term takes equal attackers in piece-list order (board square order), which a colour flip or a
// mirror reverses; with such a pair that term may differ between the two boards by design.
static bool has_equal_pieces(const Position& pos) {
    // Columns come in pairs of White and Black, so 2 to 9 are knights to queens, without pawns and
    // kings. Each column is one colour: a knight on either side is not a pair.
    for (int index = 2; index < 10; ++index) {
        if (pos.kind_count[index] > 1) return true;
    }
    return false;
}

// Random games from the start reach the thin endings the reference suites lack (recognizers,
// unstoppable pawns, promoted pieces). A fixed seed keeps the games the same on every run.
// Positions are set up afresh from their FEN, so that list orders do not depend on the game.
TEST_F(EvalTest, SymmetryHoldsAlongRandomGames) {
    // The first pass compares term by term under the default options. The second switches off the
    // two terms that need not be symmetric and compares whole scores.
    for (int pass = 0; pass < 2 && !HasFailure(); ++pass) {
        if (pass == 1) {
            set_option("King Safety", "0");
            set_option("Passed Pawns", "0");
        }
        // Created anew in each pass, so both passes play the same games.
        std::mt19937 random(20261222);
        int checked = 0;
        int mirrored = 0;
        for (int game = 0; game < 120 && !HasFailure(); ++game) {
            Position pos = setup(StartFen);
            // A game ends after 300 plies, at a halfmove clock of 100, or when the side to move
            // has no legal move.
            for (int ply = 0; ply < 300 && pos.halfmove < 100; ++ply) {
                MoveList list;
                movegen_legal(list, pos);
                if (list.count == 0) break;
                // The games only run forward, so the undo record is never used again.
                UndoRecord undo;
                board_make_move(pos, list.moves[random() % static_cast<unsigned>(list.count)], undo);
                board_trim_history(pos);
                const std::string fen = fen_of(pos);
                SCOPED_TRACE(fen);
                const Position fresh = setup(fen);
                const Position flipped = setup(flip_fen(fen));
                ++checked;
                if (pass == 0) {
                    EXPECT_EQ(pos.psq_opening, fresh.psq_opening);
                    EXPECT_EQ(pos.psq_endgame, fresh.psq_endgame);
                    const EvalBreakdown a = breakdown(fresh);
                    const EvalBreakdown f = breakdown(flipped);
                    expect_negated(f.material, a.material, "material");
                    expect_negated(f.piece_square, a.piece_square, "piece-square");
                    expect_negated(f.pawns, a.pawns, "pawns");
                    expect_negated(f.patterns, a.patterns, "patterns");
                    expect_negated(f.pieces, a.pieces, "pieces");
                    if (!has_equal_pieces(fresh)) {
                        expect_negated(f.passed_pawns, a.passed_pawns, "passed pawns");
                    }
                    EXPECT_EQ(f.draw_scale[White], a.draw_scale[Black]);
                    EXPECT_EQ(f.draw_scale[Black], a.draw_scale[White]);
                    // Whole scores wait for the second pass: here king safety and passed pawns are
                    // still on and may differ.
                    continue;
                }
                const int score = eval_full(fresh);
                EXPECT_EQ(eval_full(flipped), score);
                // Mirroring puts the king on the d-file, where castling rights would have no
                // meaning.
                if (pos.castling == 0) {
                    EXPECT_EQ(eval_full(setup(mirror_fen(fen))), score);
                    ++mirrored;
                }
            }
        }
        EXPECT_GT(checked, 20000);
        // The first pass never reaches the mirror check, so its count stays at 0.
        if (pass == 1) {
            EXPECT_GT(mirrored, 10000);
        }
    }
}

TEST_F(EvalTest, LeftRightMirrorGivesTheSameScore) {
    int mirrored = 0;
    const std::vector<std::string> fens = reference_fens();
    for (const std::string& fen : fens) {
        // Positions with castling rights have no valid mirror image.
        if (has_castling(fen)) continue;
        SCOPED_TRACE(fen);
        const EvalBreakdown a = breakdown(setup(fen));
        const EvalBreakdown m = breakdown(setup(mirror_fen(fen)));
        expect_same(m.material, a.material, "material");
        expect_same(m.piece_square, a.piece_square, "piece-square");
        expect_same(m.pawns, a.pawns, "pawns");
        expect_same(m.patterns, a.patterns, "patterns");
        expect_same(m.passed_pawns, a.passed_pawns, "passed pawns");
        expect_same(m.pieces, a.pieces, "pieces");
        // Colours stay in place under a mirror, so unlike in the flip tests the scales are not
        // swapped.
        EXPECT_EQ(m.draw_scale[White], a.draw_scale[White]);
        EXPECT_EQ(m.draw_scale[Black], a.draw_scale[Black]);
        ++mirrored;
    }
    EXPECT_GT(mirrored, 10);
    // King safety was left out of the terms above. With it switched off, the complete scores must
    // agree as well.
    set_option("King Safety", "0");
    for (const std::string& fen : fens) {
        if (has_castling(fen)) continue;
        SCOPED_TRACE(fen);
        EXPECT_EQ(eval_full(setup(mirror_fen(fen))), eval_full(setup(fen)));
    }
}

// The fixture's transformations are what the symmetry tests rest on: check them on known FENs.
TEST(EvalFixture, FlipAndMirrorFens) {
    EXPECT_EQ(flip_fen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"),
              "r3k2r/pppbbppp/2n2q1P/1P2p3/3pn3/BN2PNP1/P1PPQPB1/R3K2R b KQkq - 0 1");
    // Partial rights change owner, Kq to Qk, and come out in the usual order. The en passant rank
    // is reflected, 3 to 6, while the file stays.
    EXPECT_EQ(flip_fen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b Kq e3 0 1"),
              "rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR w Qk e6 0 1");
    EXPECT_EQ(mirror_fen("8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"),
              "8/5p2/4p3/r5PK/k1p3R1/8/1P1P4/8 w - - 0 1");
    // Here the file is reflected, e to d, and the rank stays. The side to move does not change
    // either.
    EXPECT_EQ(mirror_fen("4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1"), "3k4/8/8/8/3Pp3/8/8/3K4 b - d3 0 1");
}
