// Chess960 on the board: castling rights named by rook files, the castling rules for any back
// rank, the king-takes-rook text, and make/unmake and keys over Chess960 positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/attack.h"
#include "board/exchange.h"
#include "board/makemove.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/zobrist.h"
#include "protocol/uci.h"
#include "support.h"

namespace {

Square sq(const char* name) { return square_make(name[0] - 93, name[1] - 45); }

// The FENs of the Chess960 perft data: start positions and positions some plies into a game.
std::vector<std::string> chess960_fens() {
    std::vector<std::string> fens;
    for (const std::string& line : read_lines(test_data_path("chess960-perft.txt"))) {
        if (line.empty() || line[0] == '#') continue;
        fens.push_back(line.substr(0, line.find(';')));
    }
    return fens;
}

class Chess960 : public ::testing::Test {
protected:
    static void SetUpTestSuite() { engine_init(); }
    void SetUp() override {
        board_set_chess960_fen(true);
        move_set_chess960_text(true);
    }
    // The flags are process-wide: the other board tests expect standard chess.
    void TearDown() override {
        board_set_chess960_fen(false);
        move_set_chess960_text(false);
    }

    static std::vector<std::string> legal_texts(Position& pos) {
        MoveList list;
        movegen_legal(list, pos);
        std::vector<std::string> texts;
        for (int i = 0; i < list.count; ++i) texts.push_back(move_text(list.moves[i]));
        return texts;
    }

    static bool has_move(const std::vector<std::string>& texts, const std::string& text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    // The derived fields after a make against what board_init_list computes from scratch.
    static void expect_as_rebuilt(const Position& pos) {
        static Position fresh;
        fresh = pos;
        board_init_list(fresh);
        EXPECT_EQ(pos.key, fresh.key);
        EXPECT_EQ(pos.key, zobrist_position_key(pos));
        EXPECT_EQ(pos.pawn_key, fresh.pawn_key);
        EXPECT_EQ(pos.material_key, fresh.material_key);
        EXPECT_EQ(pos.occupied, fresh.occupied);
        EXPECT_EQ(pos.psq_opening, fresh.psq_opening);
        EXPECT_EQ(pos.psq_endgame, fresh.psq_endgame);
        for (int c = White; c <= Black; ++c) {
            EXPECT_EQ(pos.piece_squares[c][0], fresh.piece_squares[c][0]);
            EXPECT_EQ(pos.piece_count[c], fresh.piece_count[c]);
            for (int i = 0; i < pos.piece_count[c]; ++i) {
                const Square s = pos.piece_squares[c][i];
                EXPECT_TRUE(piece_has_colour(pos.cells[s], c));
                EXPECT_EQ(pos.list_slot[s], i);
            }
        }
        for (int s = 0; s < CellCount; ++s) {
            if (pos.cells[s] == Empty || pos.cells[s] == EdgeCell) {
                EXPECT_EQ(pos.list_slot[s], -1);
            }
        }
    }
};

// The same rights written as Shredder-FEN, as X-FEN and in other orders: the same rights on
// the same rooks, and one key.
TEST_F(Chess960, RightsWrittenEitherWayAreTheSamePosition) {
    struct Case {
        const char* a;
        const char* b;
    };
    const Case cases[] = {
        {StartFen, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1"},
        {StartFen, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w AHah - 0 1"},
        {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
         "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq - 2 9"},
        {"nrnkqbbr/pppppppp/8/8/8/8/PPPPPPPP/NRNKQBBR w HBhb - 0 1",
         "nrnkqbbr/pppppppp/8/8/8/8/PPPPPPPP/NRNKQBBR w KQkq - 0 1"},
        {"nrnkqbbr/pppppppp/8/8/8/8/PPPPPPPP/NRNKQBBR w Bh - 0 1",
         "nrnkqbbr/pppppppp/8/8/8/8/PPPPPPPP/NRNKQBBR w Qk - 0 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        Position a, b;
        board_from_fen(a, c.a);
        board_from_fen(b, c.b);
        EXPECT_NE(a.castling, 0);
        EXPECT_EQ(a.castling, b.castling);
        EXPECT_EQ(a.key, b.key);
        for (int right = 0; right < 4; ++right) {
            if (a.castling & (1 << right)) {
                EXPECT_EQ(a.castle_rook[right], b.castle_rook[right]) << right;
            }
        }
        // The castling part of the key is the rights' entry, whatever files they are on.
        Position none;
        std::string fen = c.a;
        const size_t side_at = fen.find(' ');
        const size_t rights_at = side_at + 3;
        fen.replace(rights_at, fen.find(' ', rights_at) - rights_at, "-");
        board_from_fen(none, fen.c_str());
        EXPECT_EQ(a.key ^ none.key, CastleKey[a.castling]);
    }
}

TEST_F(Chess960, InnerRookByFileAndOutermostRookByLetter) {
    Position pos;
    board_from_fen(pos, "4k3/8/8/8/8/8/8/1K3RR1 w F - 0 1");
    EXPECT_EQ(pos.castling, CastleWhiteKing);
    EXPECT_EQ(pos.castle_rook[0], sq("f1"));
    board_from_fen(pos, "4k3/8/8/8/8/8/8/1K3RR1 w K - 0 1");
    EXPECT_EQ(pos.castle_rook[0], sq("g1"));
    EXPECT_EQ(pos.castle_chess960, 1);
}

TEST_F(Chess960, StandardReadingKeepsTheStandardMeaningOfTheLetters) {
    board_set_chess960_fen(false);
    Position pos;
    // The king off e1: standard FEN drops the letters, Chess960 reading gives them their rooks.
    board_from_fen(pos, "r3k2r/8/8/8/8/8/8/R4K1R w KQkq - 0 1");
    EXPECT_EQ(pos.castling, CastleBlackKing | CastleBlackQueen);
    EXPECT_EQ(pos.castle_chess960, 0);
    board_set_chess960_fen(true);
    board_from_fen(pos, "r3k2r/8/8/8/8/8/8/R4K1R w KQkq - 0 1");
    EXPECT_EQ(pos.castling, 15);
    EXPECT_EQ(pos.castle_chess960, 1);
    // File letters are read in either mode.
    board_set_chess960_fen(false);
    board_from_fen(pos, "r3k2r/8/8/8/8/8/8/R4K1R w HAha - 0 1");
    EXPECT_EQ(pos.castling, 15);
    EXPECT_EQ(pos.castle_rook[1], sq("a1"));
}

// The positions that trip castling code, each with the king-takes-rook text of its castling
// move and whether that move is legal.
struct CastleCase {
    const char* name;
    const char* fen;
    const char* move;
    bool legal;
};

const CastleCase CastleCases[] = {
    {"king already on g1", "4k3/8/8/8/8/8/8/6KR w H - 0 1", "g1h1", true},
    {"rook already on f1", "4k3/8/8/8/8/8/8/4KR2 w F - 0 1", "e1f1", true},
    {"king already on c1", "4k3/8/8/8/8/8/8/RK6 w A - 0 1", "b1a1", true},
    {"rook already on d1", "4k3/8/8/8/8/8/8/3RK3 w D - 0 1", "e1d1", true},
    {"castling rook between king and destination", "4k3/8/8/8/8/8/8/1KR5 w C - 0 1", "b1c1", true},
    {"castling rook on the king's destination", "4k3/8/8/8/8/8/8/2RK4 w C - 0 1", "d1c1", true},
    {"king on the rook's destination", "4k3/8/8/8/8/8/8/5KR1 w G - 0 1", "f1g1", true},
    {"another rook between king and destination", "4k3/8/8/8/8/8/8/1KR2R2 w F - 0 1", "b1f1", false},
    {"a man on the rook's path, standard squares", "4k3/8/8/8/8/8/8/RN2K3 w A - 0 1", "e1a1", false},
    {"a man on the rook's destination", "4k3/8/8/8/8/8/8/1R1NK3 w B - 0 1", "e1b1", false},
    {"castling out of check", "1r2k3/8/8/8/8/8/8/1K5R w H - 0 1", "b1h1", false},
    {"castling through an attacked square", "4k3/4r3/8/8/8/8/8/1K5R w H - 0 1", "b1h1", false},
    {"castling onto an attacked square", "4k3/6r1/8/8/8/8/8/1K5R w H - 0 1", "b1h1", false},
    {"destination attacked once the rook has gone", "4k3/8/8/8/8/8/8/qRK5 w B - 0 1", "c1b1", false},
    {"the rook may stand attacked", "4k2r/8/8/8/8/8/8/1K5R w H - 0 1", "b1h1", true},
    {"the rook may cross an attacked square", "1r2k3/8/8/8/8/8/8/R5K1 w A - 0 1", "g1a1", true},
    {"Black on its own back rank", "6kr/8/8/8/8/8/8/4K3 b h - 0 1", "g8h8", true},
    {"Black in check on its destination", "r1k5/8/8/8/8/8/8/2R1K3 b a - 0 1", "c8a8", false},
};

TEST_F(Chess960, CastlingRulesForAnyBackRank) {
    for (const CastleCase& c : CastleCases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.fen);
        Position pos;
        board_from_fen(pos, c.fen);
        ASSERT_NE(pos.castling, 0);
        EXPECT_EQ(has_move(legal_texts(pos), c.move), c.legal);
        const Move move = move_from_uci(c.move, pos);
        ASSERT_TRUE(move_is_castle(move));
        // The test of a move from elsewhere (a hash move, a killer) agrees with the legal list.
        EXPECT_EQ(legal_move_pseudo_ok(move, pos), c.legal);
        if (!c.legal) continue;
        EXPECT_TRUE(legal_move_ok(move, pos));
        // Castling names the own rook's square but takes nothing, even with the rook attacked.
        EXPECT_EQ(exchange_move_gain(move, pos), 0);
        EXPECT_TRUE(exchange_gain_at_least(move, pos, 0));

        const int colour = pos.side;
        const bool king_side = move_to(move) > move_from(move);
        const Position before = pos;
        UndoRecord undo;
        board_make_move(pos, move, undo);
        const int row = square_row(move_from(move));
        const Square king_to = square_make(square_file(king_side ? SquareG1 : SquareC1), row);
        const Square rook_to = square_make(square_file(king_side ? SquareF1 : SquareD1), row);
        EXPECT_EQ(pos.cells[king_to], colour == White ? WhiteKing : BlackKing);
        EXPECT_EQ(pos.cells[rook_to], colour == White ? WhiteRook : BlackRook);
        EXPECT_EQ(pos.piece_squares[colour][0], king_to);
        EXPECT_EQ(pos.castling & (colour == White ? 3 : 12), 0);
        EXPECT_EQ(pos.halfmove, before.halfmove + 1);
        expect_as_rebuilt(pos);
        board_unmake_move(pos, move, undo);
        EXPECT_TRUE(same_position(pos, before));
    }
}

TEST_F(Chess960, RightsBelongToTheRookNotToTheCorner) {
    // Castling rooks on b1 and g1 around the king on e1; a knight stands in the corner a1.
    const char* fen = "1r2k1r1/8/8/8/8/8/8/NR2K1R1 b BGbg - 0 1";
    struct Case {
        const char* move;
        int rights;
    };
    const Case cases[] = {
        {"b8b1", CastleWhiteKing | CastleBlackKing},  // the b1 rook taken on its square
        {"g8g1", CastleWhiteQueen | CastleBlackQueen},  // the g1 rook taken on its square
        {"b8b2", CastleWhiteKing | CastleWhiteQueen | CastleBlackKing},  // a rook leaves: its right goes
        {"e8d8", CastleWhiteKing | CastleWhiteQueen},  // the king moves: both of its rights go
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.move);
        Position pos;
        board_from_fen(pos, fen);
        ASSERT_EQ(pos.castling, 15);
        const Move move = move_from_uci(c.move, pos);
        ASSERT_TRUE(has_move(legal_texts(pos), c.move));
        UndoRecord undo;
        board_make_move(pos, move, undo);
        EXPECT_EQ(pos.castling, c.rights);
        expect_as_rebuilt(pos);
        // No castling move is offered for a right that has gone.
        MoveList castles;
        castles.count = 0;
        movegen_castling(castles, pos);
        for (int i = 0; i < castles.count; ++i) {
            const bool king_side = move_to(castles.moves[i]) > move_from(castles.moves[i]);
            EXPECT_NE(pos.castling & (king_side ? CastleWhiteKing : CastleWhiteQueen), 0);
        }
    }
    // A man leaving the corner a1 touches no right: the queen-side rook stands on b1.
    Position pos;
    board_from_fen(pos, "1r2k1r1/8/8/8/8/8/8/NR2K1R1 w BGbg - 0 1");
    UndoRecord undo;
    board_make_move(pos, move_from_uci("a1c2", pos), undo);
    EXPECT_EQ(pos.castling, 15);
}

// Every legal move of the Chess960 positions and of their children: make then unmake restores
// the whole record, every key and derived field after the make is the one computed from
// scratch, and the move's text reads back as the move.
TEST_F(Chess960, MakeUnmakeKeysAndTextOverChess960Positions) {
    std::vector<std::string> fens = chess960_fens();
    for (const CastleCase& c : CastleCases) fens.push_back(c.fen);
    ASSERT_GT(fens.size(), 50u);
    int castles_seen[2][2] = {{0, 0}, {0, 0}};
    static Position pos, before, child_before;
    for (const std::string& fen : fens) {
        SCOPED_TRACE(fen);
        board_from_fen(pos, fen.c_str());
        before = pos;
        MoveList list;
        movegen_legal(list, pos);
        for (int i = 0; i < list.count; ++i) {
            const Move move = list.moves[i];
            EXPECT_EQ(move_from_uci(move_text(move).c_str(), pos), move) << move_text(move);
            if (move_is_castle(move)) {
                EXPECT_TRUE(move_is_castle960(move) || !pos.castle_chess960);
                ++castles_seen[pos.side][move_to(move) > move_from(move) ? 0 : 1];
            }
            UndoRecord undo;
            board_make_move(pos, move, undo);
            expect_as_rebuilt(pos);
            child_before = pos;
            MoveList replies;
            movegen_legal(replies, pos);
            for (int j = 0; j < replies.count; ++j) {
                const Move reply = replies.moves[j];
                EXPECT_EQ(move_from_uci(move_text(reply).c_str(), pos), reply) << move_text(reply);
                if (move_is_castle(reply)) ++castles_seen[pos.side][move_to(reply) > move_from(reply) ? 0 : 1];
                UndoRecord reply_undo;
                board_make_move(pos, reply, reply_undo);
                EXPECT_EQ(pos.key, zobrist_position_key(pos));
                board_unmake_move(pos, reply, reply_undo);
                ASSERT_TRUE(same_position(pos, child_before)) << move_text(move) << " " << move_text(reply);
            }
            board_unmake_move(pos, move, undo);
            ASSERT_TRUE(same_position(pos, before)) << move_text(move);
        }
    }
    // The walk met castling of both colours on both wings.
    for (int c = White; c <= Black; ++c) {
        EXPECT_GT(castles_seen[c][0], 0) << c;
        EXPECT_GT(castles_seen[c][1], 0) << c;
    }
}

TEST_F(Chess960, CastlingTextFollowsTheOption) {
    Position pos;
    board_from_fen(pos, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    struct Case {
        bool chess960;
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {false, "e1g1", "e1g1"}, {false, "e1c1", "e1c1"},
        {true, "e1h1", "e1h1"},  {true, "e1a1", "e1a1"},
        {true, "e1g1", "e1h1"},  // the standard text is still understood
    };
    const Move short_castle = move_make(sq("e1"), sq("g1"), CastleFlag);
    const Move long_castle = move_make(sq("e1"), sq("c1"), CastleFlag);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        move_set_chess960_text(c.chess960);
        const Move move = move_from_uci(c.in, pos);
        // Standard chess keeps its own castling move whichever text names it.
        EXPECT_TRUE(move == short_castle || move == long_castle);
        EXPECT_EQ(move_text(move), c.out);
    }
    // Without the Chess960 text the king taking its rook is no castling in standard chess.
    move_set_chess960_text(false);
    EXPECT_FALSE(move_is_castle(move_from_uci("e1h1", pos)));
    EXPECT_FALSE(has_move(legal_texts(pos), "e1h1"));
    // A Chess960 set-up reads the king taking its rook whatever the text.
    board_from_fen(pos, "4k3/8/8/8/8/8/8/RK5R w HA - 0 1");
    EXPECT_TRUE(move_is_castle960(move_from_uci("b1a1", pos)));
    EXPECT_TRUE(move_is_castle960(move_from_uci("b1h1", pos)));
    EXPECT_EQ(move_from_uci("b1g1", pos), move_from_uci("b1h1", pos));  // the king's own move
    EXPECT_FALSE(move_is_castle(move_from_uci("b1c1", pos)));           // a king step
    move_set_chess960_text(true);
    EXPECT_EQ(move_text(move_from_uci("b1h1", pos)), "b1h1");
}

}  // namespace
