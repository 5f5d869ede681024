// Draw recognizers: dead draws for the search and the draw scales of the evaluation, each checked
// on hand-made positions and again with the colours exchanged and the board mirrored.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "board/position.h"
#include "eval/material.h"
#include "eval/pawn.h"
#include "eval/recog.h"
#include "eval_fixture.h"

namespace {

// Feeds small FEN positions to recog_draw, recog_draw_scales and recog_normalize and compares the
// answers with expected values. The helpers build a fresh Position for each query, so no board is
// carried from one case to the next. Each table entry is asked again with colours exchanged and
// with files mirrored, which checks the symmetry without a second table. The last test has no
// expected answers of its own: SmallEndings makes legal positions from a list of men, and the
// transformed boards must agree with the original one.
class RecogDraw : public EvalTest {};
// The empty subclasses keep the setup of EvalTest and give each recognizer function its own suite
// name.
class RecogDrawScales : public EvalTest {};
class RecogNormalize : public EvalTest {};

// Tables come from the suite's fixture; every test starts from the default options.
Position fen_fixture(const std::string& fen) {
    Position pos;
    board_from_fen(pos, fen.c_str());
    return pos;
}

bool draw_of(const std::string& fen) {
    const Position pos = fen_fixture(fen);
    return recog_draw(pos, test_tables());
}

struct Scales {
    int white;
    int black;
};

// Lets the rules work on a scale array holding the start values, because recog_draw_scales changes
// it in place. 16 is the untouched value on which the table expectations are based; other starts
// show what happens to a scale that is already lower.
Scales scales_of(const std::string& fen, Scales start = {16, 16}) {
    const Position pos = fen_fixture(fen);
    // The braces fill index 0 and 1, but the result is read back through White and Black, so this
    // relies on White being 0 and Black 1.
    int scale[2] = {start.white, start.black};
    recog_draw_scales(pos, material_compute(pos), pawn_compute(pos), scale);
    return {scale[White], scale[Black]};
}

struct DrawCase {
    const char* fen;
    bool draw;
    const char* why;
};

// Near misses stand beside the draws, so a rule that is too generous fails as well as one that is
// too strict. With king f6 and pawn e6 against the king on e8, the answer is false with White to
// move and true with Black to move: the side to move must be part of the decision.
const DrawCase DrawCases[] = {
    {"8/8/8/4k3/8/8/8/4K3 w - - 0 1", true, "bare kings"},
    {"8/8/8/4k3/8/8/8/2B1K3 w - - 0 1", true, "a lone bishop"},
    {"8/8/3n4/4k3/8/8/8/4K3 b - - 0 1", true, "a lone knight"},
    {"8/8/8/4k3/8/8/8/1NN1K3 w - - 0 1", false, "two knights are no recognizer candidate"},
    {"8/8/8/4k3/8/8/8/R3K3 w - - 0 1", false, "a rook wins"},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1", false, "no small configuration"},
    {"8/4k3/4P3/3K4/8/8/8/8 w - - 0 1", true, "king in front of a sixth-rank pawn, pawn's side to move"},
    {"8/4k3/4P3/3K4/8/8/8/8 b - - 0 1", true, "the same, defender to move"},
    {"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", false, "king on the sixth in front of its pawn wins"},
    {"4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", false, "whoever moves"},
    {"4k3/8/4PK2/8/8/8/8/8 w - - 0 1", false, "opposition: king beside the pawn, pawn's side to move"},
    {"4k3/8/4PK2/8/8/8/8/8 b - - 0 1", true, "the defender to move holds"},
    {"8/1k6/8/P7/8/8/8/7K w - - 0 1", true, "rook pawn, defender next to the corner"},
    {"8/8/2k5/K7/P7/8/8/8 w - - 0 1", true, "rook pawn, its king shut in by the defender on the c-file"},
    {"8/8/8/8/8/8/P5k1/K7 w - - 0 1", false, "rook pawn running away"},
    {"8/8/8/8/2k5/8/P7/K7 w - - 0 1", true, "rook pawn, king on the a-file, defender above the pawn"},
    {"8/8/8/8/8/2k5/P7/K7 w - - 0 1", false, "a second-rank pawn counts as standing on the third"},
    {"8/8/4b3/8/8/3B4/8/K6k w - - 0 1", true, "bishops of the same colour"},
    {"8/8/3b4/8/8/3B4/8/K6k w - - 0 1", false, "bishops of opposite colours"},
    {"6k1/8/8/7P/8/3B4/8/4K3 w - - 0 1", true, "h-pawn, light bishop, defender on g8: the wrong bishop"},
    {"6k1/8/8/7P/8/8/3B4/4K3 w - - 0 1", false, "h-pawn with the dark bishop wins"},
};

TEST_F(RecogDraw, KnownDeadDraws) {
    // The checks are EXPECT, not ASSERT, so one wrong position does not hide the results of those
    // after it. The trace adds the FEN and the reason to each failure message.
    for (const DrawCase& c : DrawCases) {
        SCOPED_TRACE(std::string(c.fen) + ": " + c.why);
        EXPECT_EQ(draw_of(c.fen), c.draw);
        EXPECT_EQ(draw_of(flip_fen(c.fen)), c.draw) << "colours exchanged";
        // Mirroring the files is valid for these entries because none of them has castling rights,
        // not even the starting position.
        EXPECT_EQ(draw_of(mirror_fen(c.fen)), c.draw) << "mirrored";
    }
}

struct ScaleCase {
    const char* fen;
    // The first number belongs to White and the second to Black. A pattern can lower one side
    // alone, as the wrong bishop does with {0, 16}, or both, as rook against pawn does with {1,
    // 1}.
    Scales scales;  // from 16 / 16
    const char* why;
};

// Many entries come in pairs that differ in one condition. With the bishop on h3 and the pawn on
// c5, the diagonal g4, f5, e6, d7, c8 reaches the promotion square and gives 1 / 1; with Black's
// king on e6 the line is cut and both scales stay at 16.
const ScaleCase ScaleCases[] = {
    {"6k1/8/8/7P/8/3B4/8/4K3 w - - 0 1", {0, 16}, "wrong bishop: the defender holds the corner"},
    {"6k1/8/8/7P/8/8/3B4/4K3 w - - 0 1", {16, 16}, "the right bishop"},
    {"k7/8/8/P7/8/8/8/7K w - - 0 1", {0, 16}, "a rook pawn alone against the king in the corner"},
    {"8/8/4k3/8/4P3/4P3/8/1n4K1 w - - 0 1", {1, 16}, "the defender blocks the single file"},
    {"8/8/4k3/8/4P3/4P3/8/1n3BK1 w - - 0 1", {16, 16}, "a bishop of the blocking king's colour drives it off"},
    {"8/8/4k3/8/4P3/4P3/8/1n2B1K1 w - - 0 1", {1, 16}, "a bishop of the other colour does not"},
    {"8/4k3/8/4P3/8/8/8/1b2N1K1 w - - 0 1", {1, 16}, "knight and pawn, defender in front"},
    {"4k3/4P3/8/8/8/8/8/1b2N1K1 w - - 0 1", {16, 16}, "knight and a seventh-rank pawn"},
    {"8/1PK5/8/7r/8/8/8/7k w - - 0 1", {1, 1}, "rook against pawn: the rook's king too far"},
    {"8/1P6/8/4K3/7r/8/8/7k w - - 0 1", {16, 16}, "rook against pawn: the pawn's king too far"},
    {"8/1P1K4/8/2r5/8/8/8/7k b - - 0 1", {1, 1}, "king two files off, the rook to move stands midway"},
    {"8/1P1K4/8/4r3/8/8/8/7k b - - 0 1", {16, 16}, "the rook to move not midway"},
    {"8/1P1K4/8/4r3/8/8/8/7k w - - 0 1", {1, 1}, "the pawn's side to move: the rook's file does not matter"},
    {"8/1P6/8/3K4/8/8/8/2r4k w - - 0 1", {16, 16}, "king two rows below its pawn"},
    {"8/PK6/8/8/4k3/8/7q/8 w - - 0 1", {1, 1}, "queen against a7-pawn: L = 3 < 4"},
    {"8/PK6/8/8/4k3/8/7q/8 b - - 0 1", {16, 16}, "the queen's side to move: L = 4"},
    {"3K4/2P5/8/q7/6k1/8/8/8 w - - 0 1", {16, 16}, "queen against c7-pawn, king aligned behind: L = 4"},
    {"3K4/2P5/8/8/6k1/8/8/7q w - - 0 1", {1, 1}, "not aligned: L = 3 < 4"},
    {"8/8/8/b1P5/8/8/8/K5k1 w - - 0 1", {1, 1}, "bishop against pawn: the bishop covers c7"},
    {"8/8/8/2P5/8/7b/8/K5k1 w - - 0 1", {1, 1}, "the bishop covers c8 from h3"},
    {"8/8/4k3/2P5/8/7b/8/K7 w - - 0 1", {16, 16}, "its own king blocks the diagonal"},
    {"1n6/8/8/2P5/8/8/8/K5k1 w - - 0 1", {1, 1}, "knight against pawn: the knight covers c6"},
    {"8/8/1n6/P7/8/8/8/K5k1 w - - 0 1", {16, 16}, "a rook pawn's promotion square does not count"},
    {"2n5/8/8/P7/8/8/8/K5k1 w - - 0 1", {1, 1}, "but a7 does"},
    {"k7/P7/8/8/8/8/8/K1N5 w - - 0 1", {1, 1}, "knight and a7-pawn, defender in the corner"},
    {"8/P1k5/8/8/8/8/8/K1N5 w - - 0 1", {16, 16}, "the defender too far from a8"},
    {"2k4r/8/2P5/8/8/8/R7/4K3 w - - 0 1", {1, 1}, "rook ending: the defender on the promotion square"},
    {"R7/P5k1/8/8/8/4K3/8/r7 w - - 0 1", {1, 1}, "rook in front of an a7-pawn, defender on g7"},
    {"R7/P5k1/8/2K5/r7/8/8/8 w - - 0 1", {16, 16}, "the same with the king near and the rook on a4"},
    {"8/8/8/2P5/2K5/8/R7/6kr w - - 0 1", {16, 16}, "rook ending without a defence"},
    {"6k1/8/8/b1P5/8/3B4/8/K7 w - - 0 1", {1, 1}, "opposite bishops: the defender covers c7"},
    {"6k1/8/8/b1P5/8/8/8/K1B5 w - - 0 1", {16, 16}, "bishops of the same colour"},
    {"1k6/8/P7/2b5/8/8/8/7K w - - 0 1", {0, 1}, "a scale already at 0 is not raised by a later rule"},
};

TEST_F(RecogDrawScales, KnownDrawingPatterns) {
    for (const ScaleCase& c : ScaleCases) {
        SCOPED_TRACE(std::string(c.fen) + ": " + c.why);
        const Scales got = scales_of(c.fen);
        EXPECT_EQ(got.white, c.scales.white);
        EXPECT_EQ(got.black, c.scales.black);
    }
}

TEST_F(RecogDrawScales, SymmetricUnderColourFlipAndMirror) {
    for (const ScaleCase& c : ScaleCases) {
        SCOPED_TRACE(c.fen);
        // After the exchange White's men are Black's, so the expected pair is compared crosswise:
        // {0, 16} must come back as {16, 0}. The mirrored board further down keeps the colours and
        // therefore the order of the pair.
        const Scales flipped = scales_of(flip_fen(c.fen));
        EXPECT_EQ(flipped.white, c.scales.black);
        EXPECT_EQ(flipped.black, c.scales.white);
        const Scales mirrored = scales_of(mirror_fen(c.fen));
        EXPECT_EQ(mirrored.white, c.scales.white);
        EXPECT_EQ(mirrored.black, c.scales.black);
    }
}

// Tries all 36 pairs of start values on each case. The table gives the result from 16 / 16, so the
// minimum of start and table value is what a rule that only lowers must leave: start 8 with table
// value 1 gives 1, start 0 stays 0, and start 2 with table value 16 stays 2.
TEST_F(RecogDrawScales, OnlyEverLowers) {
    const int starts[] = {0, 1, 2, 4, 8, 16};
    for (const ScaleCase& c : ScaleCases) {
        SCOPED_TRACE(c.fen);
        for (int white : starts) {
            for (int black : starts) {
                const Scales got = scales_of(c.fen, {white, black});
                EXPECT_EQ(got.white, std::min(white, c.scales.white));
                EXPECT_EQ(got.black, std::min(black, c.scales.black));
            }
        }
    }
}

TEST_F(RecogNormalize, StrongSidePlaysUpOnTheQueenSide) {
    // White king e1, pawn f2 against the king on e5: mirrored to d1, c2 and d5.
    const char* fen = "8/8/8/4k3/8/8/5P2/4K3 w - - 0 1";
    // Squares are written as 0x44 plus 16 for each rank and 1 for each file, counted from a1. So
    // c2 is 0x44 + 0x10 + 2 = 0x56 and d5 is 0x44 + 0x40 + 3 = 0x87. NoSquare ends the list.
    const int expected[] = {SquareD1, 0x56, 0x87, NoSquare};
    // The four variants are every combination of colour exchange and file mirror. All must
    // normalize to the same list, which is what lets one rule serve them all.
    for (const std::string& variant : {std::string(fen), flip_fen(fen), mirror_fen(fen), flip_fen(mirror_fen(fen))}) {
        SCOPED_TRACE(variant);
        const Position pos = fen_fixture(variant);
        // There is a single pawn on the board, so its owner is the strong side; after a colour
        // exchange that is Black.
        const int strong = pos.pawn_count[White] != 0 ? White : Black;
        int list[RecogListSize];
        recog_normalize(list, pos, strong);
        // The fourth entry is compared too, so a list that lacks its end mark or carries an extra
        // man fails.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(list[i], expected[i]) << "entry " << i;
    }
}

TEST_F(RecogNormalize, ListsEveryManInOrder) {
    // Strong Black: its king and pieces, its pawns, then White's king and pieces and pawns.
    const Position pos = fen_fixture("4k3/1p6/8/8/8/8/1P6/R3K3 w - - 0 1");
    int list[RecogListSize];
    recog_normalize(list, pos, Black);
    // Black's pawn on b7 is on the queen side: only the ranks are mirrored.
    const int expected[] = {0xB8 ^ 0xF0, 0xA5 ^ 0xF0, 0x48 ^ 0xF0, 0x44 ^ 0xF0, 0x55 ^ 0xF0, NoSquare};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(list[i], expected[i]) << "entry " << i;
}

// Random legal placements of kings and a few men: no man on a square of another, no pawn on
// rank 1 or 8, kings apart, and the side to move unable to take the other king.
class SmallEndings {
public:
    // The same seed gives the same positions on every platform, because the standard fixes the
    // output of std::mt19937. The squares are taken from it by remainder, not by a standard
    // distribution, whose results may differ between libraries.
    explicit SmallEndings(unsigned seed) : random_(seed) {}

    // Draws whole positions until one is legal, so the men asked for must have at least one legal
    // placement or the loop does not end. Both arguments may be written in capitals; Black's men
    // are changed to small letters here.
    std::string next(const std::string& white_men, const std::string& black_men) {
        for (;;) {
            std::string board(64, '.');
            const std::string men = "K" + white_men + "k" + lower(black_men);
            bool placed = true;
            for (char man : men) {
                const int square = static_cast<int>(random_() % 64);
                // Square 0 is a1 and 63 is h8, so below 8 is rank 1 and from 56 on is rank 8. One
                // bad square throws the whole board away, not just that man, so every legal
                // placement stays equally likely.
                if (board[square] != '.' || ((man == 'P' || man == 'p') && (square < 8 || square >= 56))) {
                    placed = false;
                    break;
                }
                board[square] = man;
            }
            const bool white_to_move = random_() % 2 == 0;
            if (placed && legal(board, white_to_move)) return fen_of(board, white_to_move);
        }
    }

private:
    static std::string lower(std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }

    // Whether the man on one square attacks the other, by geometry and blocking men only; it does
    // not ask whose man stands on the target. The caller must pass an occupied starting square and
    // a different target.
    static bool attacks(const std::string& board, int from, int to) {
        const int ff = from % 8, fr = from / 8, tf = to % 8, tr = to / 8;
        const int df = tf - ff, dr = tr - fr;
        const char man = static_cast<char>(std::toupper(static_cast<unsigned char>(board[from])));
        const int adf = std::abs(df), adr = std::abs(dr);
        switch (man) {
        // Pawns are the only men whose direction depends on colour: White's attack one rank up,
        // Black's one rank down.
        case 'P': return adf == 1 && dr == (board[from] == 'P' ? 1 : -1);
        case 'N': return (adf == 1 && adr == 2) || (adf == 2 && adr == 1);
        case 'K': return std::max(adf, adr) == 1;
        default: break;
        }
        const bool straight = df == 0 || dr == 0;
        const bool diagonal = adf == adr;
        // Only queen, rook and bishop get here, so the last branch is the bishop. This test must
        // come before the walk below, which would miss its target and leave the board if the
        // squares were not in line.
        if (!(man == 'Q' ? straight || diagonal : man == 'R' ? straight : diagonal)) return false;
        const int step = (dr > 0) - (dr < 0);
        const int file_step = (df > 0) - (df < 0);
        // Walks the squares strictly between the two, so the man on the target does not count as a
        // blocker. From a1 to d4 it looks at b2 and c3.
        for (int f = ff + file_step, r = fr + step; f != tf || r != tr; f += file_step, r += step) {
            if (board[r * 8 + f] != '.') return false;
        }
        return true;
    }

    static bool legal(const std::string& board, bool white_to_move) {
        const int white_king = static_cast<int>(board.find('K'));
        const int black_king = static_cast<int>(board.find('k'));
        if (attacks(board, white_king, black_king)) return false;
        // The king of the side that is not to move must not be attacked. The mover's own king may
        // be in check, which is a legal position.
        const int target = white_to_move ? black_king : white_king;
        for (int from = 0; from < 64; ++from) {
            const char man = board[from];
            // Skips empty squares and the men of the side not to move, since only the mover could
            // take the king.
            if (man == '.' || (std::isupper(static_cast<unsigned char>(man)) != 0) != white_to_move) continue;
            if (attacks(board, from, target)) return false;
        }
        return true;
    }

    // FEN lists rank 8 first, while the board string starts at a1, so the ranks run downwards.
    static std::string fen_of(const std::string& board, bool white_to_move) {
        std::string fen;
        for (int rank = 7; rank >= 0; --rank) {
            int empty = 0;
            for (int file = 0; file < 8; ++file) {
                const char man = board[rank * 8 + file];
                if (man == '.') {
                    ++empty;
                    continue;
                }
                if (empty != 0) fen += static_cast<char>('0' + empty);
                empty = 0;
                fen += man;
            }
            // Writes the empty squares after the last man of the rank; a rank with only a king on
            // e1 becomes 4K3 and an empty one 8.
            if (empty != 0) fen += static_cast<char>('0' + empty);
            if (rank != 0) fen += '/';
        }
        return fen + (white_to_move ? " w - - 0 1" : " b - - 0 1");
    }

    std::mt19937 random_;
};

TEST_F(RecogDrawScales, RandomSmallEndingsAreSymmetric) {
    // Every configuration a rule knows, and a few that are near it.
    const char* const recipes[][2] = {
        {"", ""},     {"B", ""},   {"N", ""},     {"P", ""},   {"Q", "Q"},  {"Q", "P"},  {"R", "R"},
        {"R", "P"},   {"B", "B"},  {"B", "P"},    {"BP", ""},  {"N", "N"},  {"N", "P"},  {"NP", ""},
        {"RP", "R"},  {"BP", "B"}, {"PP", "N"},   {"BPP", "R"}, {"NP", "B"}, {"PPP", ""}, {"BPP", "Q"},
    };
    // The 21 recipes with 200 positions each give 4200 positions.
    SmallEndings endings(20261222);
    int draws = 0;
    int lowered = 0;
    for (const auto& recipe : recipes) {
        for (int i = 0; i < 200; ++i) {
            const std::string fen = endings.next(recipe[0], recipe[1]);
            SCOPED_TRACE(fen);
            const bool draw = draw_of(fen);
            const Scales scales = scales_of(fen);
            EXPECT_EQ(draw_of(flip_fen(fen)), draw);
            EXPECT_EQ(draw_of(mirror_fen(fen)), draw);
            const Scales flipped = scales_of(flip_fen(fen));
            const Scales mirrored = scales_of(mirror_fen(fen));
            EXPECT_EQ(flipped.white, scales.black);
            EXPECT_EQ(flipped.black, scales.white);
            EXPECT_EQ(mirrored.white, scales.white);
            EXPECT_EQ(mirrored.black, scales.black);
            // Starting from 16 / 16, a scale must be set to 0 or 1 or left alone; any other value
            // would mean an unexpected combination of rules.
            for (int scale : {scales.white, scales.black}) EXPECT_TRUE(scale == 0 || scale == 1 || scale == 16);
            draws += draw ? 1 : 0;
            lowered += scales.white != 16 || scales.black != 16 ? 1 : 0;
        }
    }
    // The sample must reach the rules, or it shows nothing.
    EXPECT_GT(draws, 200);
    // Guards against a generator or a rule change after which the symmetry checks would compare
    // nothing but untouched scales.
    EXPECT_GT(lowered, 200);
}

}  // namespace
