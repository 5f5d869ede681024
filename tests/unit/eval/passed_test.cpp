// Passed pawns: the bonus by rank, stop square and kings; the square and escort rules; weighting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/position.h"
#include "eval/passed.h"
#include "eval/pawn.h"
#include "eval/weights.h"
#include "eval_fixture.h"
#include "support.h"

namespace {

// Adds nothing to the base fixture; it gives these tests a suite name of their own while keeping
// the shared set-up.
class PassedPawns : public EvalTest {};

// Tables come from the suite's fixture; every test starts from the default options.
Position fen_fixture(const std::string& fen) {
    Position pos;
    board_from_fen(pos, fen.c_str());
    return pos;
}

// Computes the pawn entry afresh from the same position, because the bonus takes its passed pawns
// from that entry and the two must agree.
PassedBonus bonus_of(const std::string& fen) {
    const Position pos = fen_fixture(fen);
    return passed_bonus(pos, pawn_compute(pos));
}

struct BonusCase {
    const char* fen;
    // The factor b depends on the rank seen from the pawn's own side: 0 on the second and third,
    // then 26, 77, 154, and 256 on the seventh. On the fifth, (60 x 77 + 128) / 256 = 18, which
    // gives 28.
    int opening[2];  // White, Black
    // The base is 120 when the stop square is occupied or attacked without defence, 180 when it is
    // free, and 920 when the pawn cannot be caught. For the knight case h = 135, and (135 x 77 +
    // 128) / 256 = 41, which gives 61.
    int endgame[2];
    const char* why;
};

// Expected figures worked out by hand: opening 10 + (60 b + 128) / 256, endgame 20 + (h b + 128) / 256
// with h = base - 5 x own-king distance + 20 x enemy-king distance to the stop square.
const BonusCase BonusCases[] = {
    {"8/kPK5/8/8/8/8/8/7r w - - 0 1", {70, 0}, {215, 0},
     "seventh rank, free safe stop, both kings next to it: h = 180 - 5 + 20"},
    {"4k3/6n1/8/4P3/8/8/8/4K3 w - - 0 1", {28, 0}, {61, 0},
     "stop attacked by a knight, undefended: h = 120 - 25 + 40, b = 77"},
    {"4k3/6n1/8/4P3/8/8/8/4K3 b - - 0 1", {28, 0}, {61, 0},
     "the same with the defender to move: the exchange is judged for the pawn's owner"},
    {"3k4/3b4/3P4/8/8/8/8/3K4 w - - 0 1", {46, 0}, {86, 0},
     "stop occupied: h = 120 - 30 + 20, b = 154"},
    {"8/8/8/5k2/P7/8/8/4K3 w - - 0 1", {16, 0}, {122, 0},
     "bare king outside the square: h = 920 - 20 + 100, b = 26"},
    {"8/8/8/5k2/P7/8/8/4K3 b - - 0 1", {16, 0}, {46, 0},
     "the defender to move reaches the square: h = 180 - 20 + 100"},
    {"4k3/8/8/8/8/4P3/8/4K3 w - - 0 1", {10, 0}, {20, 0}, "third rank: b = 0"},
    {"4k3/8/8/8/8/8/P7/4K3 w - - 0 1", {10, 0}, {20, 0}, "second rank: b = 0"},
    {"4k3/8/8/4P3/4P3/8/8/4K3 w - - 0 1", {28, 0}, {79, 0},
     "doubled: one bonus, for the front pawn: h = 180 - 25 + 40, b = 77"},
    {"4k3/8/8/8/8/8/4p3/4K3 w - - 0 1", {0, 70}, {0, 105},
     "a black pawn on e2 is on its seventh rank, its stop held by the king: h = 120 - 35 + 0"},
    {"4k3/8/8/P7/7p/8/8/4K3 w - - 0 1", {28, 28}, {313, 85},
     "a race: White's a5 runs (h = 920 - 25 + 80), Black's h4 is a move short (h = 180 - 25 + 60)"},
};

TEST_F(PassedPawns, BonusFollowsRankStopAndKings) {
    for (const BonusCase& c : BonusCases) {
        SCOPED_TRACE(std::string(c.fen) + ": " + c.why);
        const PassedBonus bonus = bonus_of(c.fen);
        // Checks both colours, so a side without a passer must come out at exactly zero.
        for (int s = 0; s < 2; ++s) {
            EXPECT_EQ(bonus.opening[s], c.opening[s]) << "colour " << s;
            EXPECT_EQ(bonus.endgame[s], c.endgame[s]) << "colour " << s;
        }
    }
}

TEST_F(PassedPawns, SymmetricUnderColourFlipAndMirror) {
    for (const BonusCase& c : BonusCases) {
        SCOPED_TRACE(c.fen);
        const PassedBonus bonus = bonus_of(c.fen);
        // The flip has to hand over the move as well as the colours, since the turn can decide the
        // race: the a4 pawn is worth 122 in the endgame with White to move and 46 with Black.
        const PassedBonus flipped = bonus_of(flip_fen(c.fen));
        const PassedBonus mirrored = bonus_of(mirror_fen(c.fen));
        for (int s = 0; s < 2; ++s) {
            // Bonuses are kept per colour and not as a difference, so a flip moves them to the
            // other index without changing their sign. A mirror swaps the files alone and leaves
            // the index as it is.
            EXPECT_EQ(flipped.opening[s ^ 1], bonus.opening[s]);
            EXPECT_EQ(flipped.endgame[s ^ 1], bonus.endgame[s]);
            EXPECT_EQ(mirrored.opening[s], bonus.opening[s]);
            EXPECT_EQ(mirrored.endgame[s], bonus.endgame[s]);
        }
    }
}

// The positions of the perft and key data: middle games and endings with passers of both colours.
std::vector<std::string> data_fens() {
    std::vector<std::string> fens = perft_fens();
    const std::vector<std::string> keyed = key_fens();
    fens.insert(fens.end(), keyed.begin(), keyed.end());
    return fens;
}

TEST_F(PassedPawns, DataPositionsSymmetric) {
    const std::vector<std::string> fens = data_fens();
    // Guards against data that came back short or empty, which would let the loop below pass
    // without testing much.
    ASSERT_GT(fens.size(), 40u);
    int with_passers = 0;
    for (const std::string& fen : fens) {
        SCOPED_TRACE(fen);
        const PassedBonus bonus = bonus_of(fen);
        const PassedBonus flipped = bonus_of(flip_fen(fen));
        const PassedBonus mirrored = bonus_of(mirror_fen(fen));
        for (int s = 0; s < 2; ++s) {
            EXPECT_EQ(flipped.opening[s ^ 1], bonus.opening[s]);
            EXPECT_EQ(flipped.endgame[s ^ 1], bonus.endgame[s]);
            EXPECT_EQ(mirrored.opening[s], bonus.opening[s]);
            EXPECT_EQ(mirrored.endgame[s], bonus.endgame[s]);
        }
        // Counts a position once, however many passers it has. The opening bonus is at least 10
        // for a passer, so a nonzero sum means there is one.
        with_passers += bonus.opening[White] + bonus.opening[Black] != 0 ? 1 : 0;
    }
    EXPECT_GT(with_passers, 5);  // or the property shows nothing
}

// Besides the start position, this covers the two ways an enemy pawn stops a passer: in front on
// the same file, and in front on a neighbouring file, as d7 does to e4.
TEST_F(PassedPawns, NoPassersNoBonus) {
    for (const char* fen : {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                            "4k3/4p3/8/8/8/8/4P3/4K3 w - - 0 1", "4k3/3p4/8/8/4P3/8/8/4K3 w - - 0 1"}) {
        SCOPED_TRACE(fen);
        const PassedBonus bonus = bonus_of(fen);
        // The OR is zero only if all four values are. A sum could hide a positive and a negative
        // value that cancel.
        EXPECT_EQ(bonus.opening[White] | bonus.opening[Black] | bonus.endgame[White] | bonus.endgame[Black], 0);
    }
}

// The pawn's remaining moves must be fewer than the enemy king's distance to the promotion square,
// with one move added if the defender is to play. From a4 that is 4 against 5, and from a2 with
// Black to move 5 + 1 against 6.
TEST_F(PassedPawns, SquareAndEscortRules) {
    struct Case {
        const char* fen;
        const char* pawn;
        bool unstoppable;
        const char* why;
    } cases[] = {
        {"8/8/8/8/6k1/8/P7/4K3 w - - 0 1", "a2", true, "the double step: counted from a3, 5 < 6"},
        {"8/8/8/8/6k1/8/P7/4K3 b - - 0 1", "a2", false, "the defender moves first: 6 < 6 fails"},
        {"8/8/8/5k2/P7/8/8/4K3 w - - 0 1", "a4", true, "4 < 5"},
        {"8/8/R7/5k2/P7/8/8/4K3 w - - 0 1", "a4", false, "own rook in front: no square rule, no escort"},
        {"1K6/P7/2k5/8/8/8/8/8 b - - 0 1", "a7", true, "escort from b8, though the square rule fails"},
        {"K7/P7/2k5/8/8/8/8/8 w - - 0 1", "a7", false, "king in front of a rook pawn is no escort"},
        {"1K6/1P6/3k4/8/8/8/8/8 b - - 0 1", "b7", true, "king in front of a knight pawn escorts it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + ": " + c.why);
        const Position pos = fen_fixture(c.fen);
        // Files and ranks start at 4 within a board 16 squares wide, so a2 is file 4, rank 5.
        const Square pawn = square_make(c.pawn[0] - 'a' + 4, c.pawn[1] - '1' + 4);
        EXPECT_EQ(passed_pawn_unstoppable(pos, White, pawn), c.unstoppable);
        const Position flipped = fen_fixture(flip_fen(c.fen));
        // The XOR turns rank index r into 15 - r and keeps the file: a2 with rank 5 becomes rank
        // 10, which is a7.
        EXPECT_EQ(passed_pawn_unstoppable(flipped, Black, pawn ^ 0xF0), c.unstoppable) << "colours exchanged";
    }
}

TEST_F(PassedPawns, WeightedDifferenceRoundsTowardZero) {
    // Black alone has a passer worth 28 / 61 (the flipped knight case above).
    const Position pos = fen_fixture("4k3/8/8/8/4p3/8/6N1/4K3 w - - 0 1");
    // One pawn entry serves all the weights, because the passed-pawn weight is applied later, when
    // the scores are added.
    const PawnEntry pawns = pawn_compute(pos);
    struct Case {
        int weight;
        int opening;
        int endgame;
    } cases[] = {{256, 5 - 28, -3 - 61}, {128, 5 - 14, -3 - 30}, {0, 5, -3}, {1024, 5 - 112, -3 - 244}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weight);
        eval_weights.passed_pawns = c.weight;
        // Starting from 5 and -3 shows that the call adds to the scores and does not overwrite
        // them. At weight 128 the endgame part is -61 x 128 / 256 = -30.5, which must become -30;
        // rounding down would give -31.
        int opening = 5;
        int endgame = -3;
        eval_passed_pawns(pos, pawns, opening, endgame);
        EXPECT_EQ(opening, c.opening);
        EXPECT_EQ(endgame, c.endgame);
    }
    // The last case leaves 1024 in the shared weights, so full weight is put back for later code.
    // The checks above are EXPECT and do not return early, so a mismatch still reaches this line.
    eval_weights.passed_pawns = 256;
}

TEST_F(PassedPawns, BothColoursNetOut) {
    // The race of the table above: 28 - 28 in the opening, 313 - 85 in the endgame.
    const Position pos = fen_fixture("4k3/8/8/P7/7p/8/8/4K3 w - - 0 1");
    int opening = 0;
    int endgame = 0;
    eval_passed_pawns(pos, pawn_compute(pos), opening, endgame);
    EXPECT_EQ(opening, 0);
    // The opening bonuses cancel, so this figure is the one that proves both passers were scored,
    // White's added and Black's subtracted.
    EXPECT_EQ(endgame, 228);
}

}  // namespace
