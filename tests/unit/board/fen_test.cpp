// Reading FENs: the fields, the lists and their order, and the rules that silently drop a right
// or an en passant square. Rejected texts end the process; the protocol tests check those.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "board/position.h"
#include "board/zobrist.h"
#include "protocol/uci.h"

namespace {

// Each test reads its FENs through from_fen and checks fields of the Position it gets back, so
// tests share no board; sq turns a square name into the index that cells and list_slot use.
class Fen : public ::testing::Test {
protected:
    // gtest calls this once, before the first test of the suite, so the engine is set up before
    // any FEN is read.
    static void SetUpTestSuite() { engine_init(); }
    static Position from_fen(const char* fen) {
        Position pos;
        board_from_fen(pos, fen);
        return pos;
    }
    // Columns and rows both run from 4 to 11: 'a' is 97, and 97 - 93 = 4; '1' is 49, and 49 - 45 =
    // 4. So "e4" becomes square_make(8, 7). The name is not checked, so it must be a valid
    // lower-case square.
    static Square sq(const char* name) { return square_make(name[0] - 93, name[1] - 45); }
};

TEST_F(Fen, StartPositionFieldsAndListOrder) {
    const Position pos = from_fen(StartFen);
    EXPECT_EQ(pos.side, White);
    EXPECT_EQ(pos.castling, 15);
    EXPECT_EQ(pos.ep_target, NoSquare);
    EXPECT_EQ(pos.halfmove, 0);
    EXPECT_EQ(pos.history_len, 0);
    EXPECT_EQ(pos.men_count, 32);
    EXPECT_EQ(pos.last_mover, 0);
    EXPECT_EQ(pos.last_capture_to, 0);
    for (int c = White; c <= Black; ++c) {
        EXPECT_EQ(pos.piece_count[c], 8);
        EXPECT_EQ(pos.pawn_count[c], 8);
        // The king adds nothing: a queen at 1000, two rooks at 500, four minor pieces at 325 and
        // eight pawns at 100 make 4100.
        EXPECT_EQ(pos.material_sum[c], 4100);
        // A zero after the last man ends each list. Square 0 is an edge cell, so it can never be
        // mistaken for a man.
        EXPECT_EQ(pos.piece_squares[c][8], 0);
        EXPECT_EQ(pos.pawn_squares[c][8], 0);
    }
    // The lists run king, queen, rooks, bishops, knights, and men of one kind follow each other
    // from the a-file to the h-file.
    const char* white[] = {"e1", "d1", "a1", "h1", "c1", "f1", "b1", "g1"};
    const char* black[] = {"e8", "d8", "a8", "h8", "c8", "f8", "b8", "g8"};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(pos.piece_squares[White][i], sq(white[i])) << i;
        EXPECT_EQ(pos.piece_squares[Black][i], sq(black[i])) << i;
        EXPECT_EQ(pos.list_slot[sq(white[i])], i);
        EXPECT_EQ(pos.pawn_squares[White][i], square_make(4 + i, 5));
        EXPECT_EQ(pos.pawn_squares[Black][i], square_make(4 + i, 10));
    }
    // Kings are counted here although they are left out of material_sum; the twelve counts add up
    // to the 32 men.
    const int counts[12] = {8, 8, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(pos.kind_count[i], counts[i]);
    // Both colours read their pawns from their own first rank: rank 2 is bit 1 for each.
    for (int column = 4; column <= 11; ++column) {
        EXPECT_EQ(pos.pawn_rank_mask[White][column], 2);
        EXPECT_EQ(pos.pawn_rank_mask[Black][column], 2);
    }
    EXPECT_EQ(pos.cells[0], EdgeCell);
    EXPECT_EQ(pos.cells[sq("e4")], Empty);
    EXPECT_EQ(pos.cells[sq("d8")], BlackQueen);
}

TEST_F(Fen, EnPassantSquareNeedsACapturingPawn) {
    const Position lone = from_fen("4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1");
    const Position none = from_fen("4k3/8/8/8/4P3/8/8/4K3 b - - 0 1");
    EXPECT_EQ(lone.ep_target, NoSquare);
    // Equal keys matter as much as the dropped field: an e3 that no pawn can use would make one
    // position look like two.
    EXPECT_EQ(lone.key, none.key);
    // The Black pawn on d4 stands beside e4, so e3 is kept; the next case is its mirror image,
    // with White to capture on d6.
    EXPECT_EQ(from_fen("4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1").ep_target, sq("e3"));
    EXPECT_EQ(from_fen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1").ep_target, sq("d6"));
    // The skipped square must be empty and the pawn behind it must be the opponent's.
    EXPECT_EQ(from_fen("4k3/8/3n4/3pP3/8/8/8/4K3 w - d6 0 1").ep_target, NoSquare);
    EXPECT_EQ(from_fen("4k3/8/8/3PP3/8/8/8/4K3 w - d6 0 1").ep_target, NoSquare);
    // Wrapping round the edge is no neighbour.
    EXPECT_EQ(from_fen("4k3/8/8/p6P/8/8/8/4K3 w - a6 0 1").ep_target, NoSquare);
}

// A right survives only if its letter is given and both king and rook stand at home. A rook on a1
// cannot support K, and a king on f1 loses both White rights while Black keeps its own. The last
// case shows that men at home do not create a right the FEN leaves out.
TEST_F(Fen, CastlingRightsNeedKingAndRookHome) {
    EXPECT_EQ(from_fen("4k3/8/8/8/8/8/8/R3K3 w K - 0 1").castling, 0);
    EXPECT_EQ(from_fen("4k3/8/8/8/8/8/8/R3K3 w Q - 0 1").castling, CastleWhiteQueen);
    EXPECT_EQ(from_fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1").castling, 15);
    EXPECT_EQ(from_fen("r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1").castling, CastleWhiteKing | CastleBlackQueen);
    EXPECT_EQ(from_fen("r3k2r/8/8/8/8/8/8/R4K1R w KQkq - 0 1").castling, CastleBlackKing | CastleBlackQueen);
    EXPECT_EQ(from_fen("r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1").castling, 0);
}

TEST_F(Fen, HalfmoveClockAndItsHistoryWindow) {
    struct Case {
        const char* fen;
        int halfmove;
    };
    // A missing or non-numeric clock reads as 0, and digits are read up to the first other
    // character, so "42x" gives 42.
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - -", 0},
        {"4k3/8/8/8/8/8/8/4K3 w - - ", 0},
        {"4k3/8/8/8/8/8/8/4K3 w - - x", 0},
        {"4k3/8/8/8/8/8/8/4K3 w - - 17", 17},
        {"4k3/8/8/8/8/8/8/4K3 w - - 42x 3", 42},
        {"4k3/8/8/8/8/8/8/4K3 w - - 100 80", 100},
        {"4k3/8/8/8/8/8/8/4K3 w - - 5000 1", 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        const Position pos = from_fen(c.fen);
        EXPECT_EQ(pos.halfmove, c.halfmove);
        // A FEN tells nothing of the earlier positions, so the history gets one zero key for each
        // half-move on the clock, with HistoryKeep as the limit.
        EXPECT_EQ(pos.history_len, c.halfmove < HistoryKeep ? c.halfmove : HistoryKeep);
        for (int i = 0; i < pos.history_len; ++i) EXPECT_EQ(pos.history[i], 0u);
    }
    // A clock too long for any integer is held at a bound far beyond the fifty-move rule.
    const Position huge = from_fen("4k3/8/8/8/8/8/8/4K3 w - - 99999999999999999999999 1");
    EXPECT_GT(huge.halfmove, 100);
    // Staying below half of INT_MAX leaves room for the clock to keep counting up in later moves
    // without overflow.
    EXPECT_LT(huge.halfmove, INT_MAX / 2);
    EXPECT_EQ(huge.history_len, HistoryKeep);
}

TEST_F(Fen, DerivedFieldsOfAnUnevenPosition) {
    const Position pos = from_fen("r1b1k3/1P3ppp/2n5/8/3Q4/8/P1P5/1N2KB1R b K - 3 20");
    EXPECT_EQ(pos.side, Black);
    EXPECT_EQ(pos.castling, CastleWhiteKing);
    EXPECT_EQ(pos.men_count, 15);
    EXPECT_EQ(pos.piece_count[White], 5);
    EXPECT_EQ(pos.pawn_count[White], 3);
    EXPECT_EQ(pos.piece_count[Black], 4);
    EXPECT_EQ(pos.pawn_count[Black], 3);
    // The terms are queen, rook, bishop, knight and three pawns; Black's sum below has the same
    // terms without the queen.
    EXPECT_EQ(pos.material_sum[White], 1000 + 500 + 325 + 325 + 300);
    EXPECT_EQ(pos.material_sum[Black], 500 + 325 + 325 + 300);
    const char* white[] = {"e1", "d4", "h1", "f1", "b1"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(pos.piece_squares[White][i], sq(white[i])) << i;
    const char* black[] = {"e8", "a8", "c8", "c6"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pos.piece_squares[Black][i], sq(black[i])) << i;
    EXPECT_EQ(pos.pawn_rank_mask[White][4], RowBit[5]);   // a2
    EXPECT_EQ(pos.pawn_rank_mask[White][5], RowBit[10]);  // b7
    EXPECT_EQ(pos.pawn_rank_mask[Black][11], RowBit[5]);  // h7 is Black's second rank
    EXPECT_EQ(pos.key, zobrist_position_key(pos));
    // The limit lies between three and four pieces, king included, for the side to move: Black has
    // four here, White three and then four below. In the last case Black's bare king does not make
    // it true.
    EXPECT_FALSE(board_side_has_few_pieces(pos));
    EXPECT_TRUE(board_side_has_few_pieces(from_fen("4k3/pppppppp/8/8/8/8/8/RN2K3 w - - 0 1")));
    EXPECT_FALSE(board_side_has_few_pieces(from_fen("4k3/8/8/8/8/8/8/RNB1K3 w - - 0 1")));
}

TEST_F(Fen, TenWhiteBishopsAreReportedAndUsed) {
    // Capturing has to start before the FEN is read, because the message is printed during the
    // read. The board is still filled in: ten bishops and the king give a piece list of eleven.
    testing::internal::CaptureStdout();
    const Position pos = from_fen("4k3/8/8/8/8/BBBBB3/BBBBB3/4K3 w - - 0 1");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "illegal position!\n");
    EXPECT_EQ(pos.kind_count[PieceIndex12[WhiteBishop]], 10);
    EXPECT_EQ(pos.piece_count[White], 11);
}

}  // namespace
