// Make and unmake: every derived field follows the board, and unmake restores the Position exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "board/makemove.h"
#include "board/move.h"
#include "board/position.h"
#include "board/zobrist.h"
#include "protocol/uci.h"
#include "support.h"

namespace {

// Reads up to the zero that ends a piece or pawn list. Sorting lets two lists be compared as sets,
// because moves may leave the men in a different order from a fresh rebuild.
std::vector<int> sorted(const int* list) {
    std::vector<int> v;
    for (; *list != 0; ++list) v.push_back(*list);
    std::sort(v.begin(), v.end());
    return v;
}

// Tests make moves on a Position read from a FEN and compare it with a rebuilt copy or with a
// snapshot taken before the move. PieceSquareTable is global, so it is filled before each test and
// cleared after it.
class MakeMove : public ::testing::Test {
protected:
    // Runs once for the suite and before the first SetUp, so the square values written there come
    // after the engine's own initialisation.
    static void SetUpTestSuite() { engine_init(); }

    // Square values that differ everywhere, so that a missed update shows in the sums.
    void SetUp() override {
        for (int i = 0; i < 12; ++i) {
            for (int s = 0; s < 64; ++s) {
                // For one kind, a step of one square changes the sums by 3 and 11, so a man
                // counted on the wrong square cannot go unnoticed. The values stay between -55 and
                // 693, well inside int16_t.
                PieceSquareTable[i][s] = {static_cast<int16_t>(7 * i + 3 * s - 50), static_cast<int16_t>(11 * s - 5 * i)};
            }
        }
    }
    // The zeros keep these artificial values from reaching other suites that run in the same
    // process.
    void TearDown() override { std::memset(PieceSquareTable, 0, sizeof PieceSquareTable); }

    static Position from_fen(const char* fen) {
        Position pos;
        board_from_fen(pos, fen);
        return pos;
    }

    // The text is read against the position because the same squares can mean different moves:
    // e1g1 is castling only when the king makes it. A failure here is not fatal, and NoMove is
    // still returned to the caller.
    static Move parse(const char* text, const Position& pos) {
        const Move move = move_from_uci(text, pos);
        EXPECT_NE(move, NoMove) << text;
        return move;
    }

    // After a make, everything board_init_list derives agrees with the board (list order aside),
    // and each colour's piece list stays sorted by kind with the king first.
    static void expect_consistent(const Position& pos) {
        // Rebuilding a copy keeps the incrementally updated fields of pos intact for comparison.
        Position fresh = pos;
        board_init_list(fresh);
        for (int c = White; c <= Black; ++c) {
            SCOPED_TRACE(c);
            EXPECT_EQ(sorted(pos.piece_squares[c]), sorted(fresh.piece_squares[c]));
            EXPECT_EQ(sorted(pos.pawn_squares[c]), sorted(fresh.pawn_squares[c]));
            EXPECT_EQ(pos.piece_count[c], fresh.piece_count[c]);
            EXPECT_EQ(pos.pawn_count[c], fresh.pawn_count[c]);
            EXPECT_EQ(pos.material_sum[c], fresh.material_sum[c]);
            EXPECT_EQ(0, std::memcmp(pos.pawn_rank_mask[c], fresh.pawn_rank_mask[c], sizeof pos.pawn_rank_mask[c]));
            EXPECT_TRUE(piece_is_king(pos.cells[pos.piece_squares[c][0]]));
            for (int i = 1; i < pos.piece_count[c]; ++i) {
                // Equal kinds may stand next to each other, such as two rooks, so the order must
                // not rise but need not fall strictly.
                EXPECT_GE(PieceKind6[pos.cells[pos.piece_squares[c][i - 1]]], PieceKind6[pos.cells[pos.piece_squares[c][i]]]);
            }
            // list_slot is the inverse of the lists: the slot stored for a man's square must lead
            // back to that man. A stale slot would make a later move or capture change the wrong
            // list entry.
            for (int i = 0; i < pos.piece_count[c]; ++i) EXPECT_EQ(pos.list_slot[pos.piece_squares[c][i]], i);
            for (int i = 0; i < pos.pawn_count[c]; ++i) EXPECT_EQ(pos.list_slot[pos.pawn_squares[c][i]], i);
        }
        for (Square s = 0; s < CellCount; ++s) {
            const bool man = pos.cells[s] != Empty && pos.cells[s] != EdgeCell;
            if (!man) {
                // The loops above cover the occupied squares; every empty or edge cell must read
                // -1, so a square just left or captured on cannot keep an old slot.
                EXPECT_EQ(pos.list_slot[s], -1) << s;
            }
        }
        EXPECT_EQ(pos.men_count, fresh.men_count);
        EXPECT_EQ(0, std::memcmp(pos.kind_count, fresh.kind_count, sizeof pos.kind_count));
        EXPECT_EQ(pos.psq_opening, fresh.psq_opening);
        EXPECT_EQ(pos.psq_endgame, fresh.psq_endgame);
        EXPECT_EQ(pos.key, fresh.key);
        EXPECT_EQ(pos.pawn_key, fresh.pawn_key);
        EXPECT_EQ(pos.material_key, fresh.material_key);
    }
};

// Special moves of both colours, each made, checked, then every move of the line unmade in
// reverse order back to the starting Position.
TEST_F(MakeMove, LinesOfSpecialMovesUnmakeExactly) {
    struct Line {
        const char* fen;
        std::vector<const char*> moves;
    };
    // The lines mix castling on both wings, captures on the rooks' corners, en passant, promotions
    // with and without capture, and later captures or moves of the promoted men, so that each list
    // change is built on by the next move.
    const Line lines[] = {
        {"r3k2r/pppq1ppp/8/8/8/8/PPPQ1PPP/R3K2R w KQkq - 5 9", {"e1g1", "e8c8", "f1e1", "d8e8", "e1e8"}},
        {"r3k2r/pppq1ppp/8/8/8/8/PPPQ1PPP/R3K2R w KQkq - 0 1", {"e1c1", "e8g8", "d2d7", "f8d8"}},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {"h1h8", "e8d7", "a1a8", "d7e6"}},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", {"e5d6", "e8d7", "e1e2", "d7d6"}},
        {"4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1", {"e2e4", "d4e3", "e1f1", "e3e2", "f1g2", "e2e1q"}},
        {"1r2k3/P7/8/8/8/8/1p6/R3K3 b Q - 0 1", {"b2a1n", "a7b8q", "e8e7", "b8b5", "a1b3", "b5b3"}},
        {"4k3/P7/8/8/8/8/8/RN2K2R w - - 0 1", {"a7a8q", "e8e7", "a8a3", "e7e6"}},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {"g1f3", "g8f6", "f3g1", "f6g8", "e2e4", "d7d5", "e4d5", "d8d5"}},
    };
    for (const Line& line : lines) {
        SCOPED_TRACE(line.fen);
        Position pos = from_fen(line.fen);
        std::vector<Position> before;
        std::vector<Move> played;
        // One record per move, sized in advance, because unmaking needs the record filled by that
        // same make.
        std::vector<UndoRecord> undos(line.moves.size());
        for (size_t i = 0; i < line.moves.size(); ++i) {
            SCOPED_TRACE(line.moves[i]);
            before.push_back(pos);
            const Move move = parse(line.moves[i], pos);
            board_make_move(pos, move, undos[i]);
            played.push_back(move);
            EXPECT_EQ(pos.history_len, before.back().history_len + 1);
            // The history stores the key from before the move, so the newest entry belongs to the
            // position just left, not to the current one.
            EXPECT_EQ(pos.history[pos.history_len - 1], before.back().key);
            expect_consistent(pos);
        }
        // The index is tested before it is lowered, so the unsigned counter visits size - 1 down
        // to 0 without wrapping below zero.
        for (size_t i = played.size(); i-- > 0;) {
            SCOPED_TRACE(line.moves[i]);
            board_unmake_move(pos, played[i], undos[i]);
            // Comparing after each unmake, rather than only at the end, shows which move failed to
            // restore the position.
            EXPECT_TRUE(same_position(pos, before[i]));
        }
    }
}

TEST_F(MakeMove, CastlingMovesTheRookAndDropsBothRights) {
    Position pos = from_fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 3 1");
    // Taken before the move, to show below that castling moves the rook from h1 to f1 within its
    // own list entry instead of removing and adding it.
    const int rook_slot = pos.list_slot[SquareH1];
    UndoRecord undo;
    const Move move = parse("e1g1", pos);
    EXPECT_TRUE(move_is_castle(move));
    board_make_move(pos, move, undo);
    EXPECT_EQ(pos.castling, CastleBlackKing | CastleBlackQueen);
    EXPECT_EQ(pos.cells[SquareF1], WhiteRook);
    EXPECT_EQ(pos.cells[SquareH1], Empty);
    EXPECT_EQ(pos.cells[SquareG1], WhiteKing);
    EXPECT_EQ(pos.list_slot[SquareF1], rook_slot);
    // Castling is neither a pawn move nor a capture, so the clock goes on from 3 to 4.
    EXPECT_EQ(pos.halfmove, 4);
}

TEST_F(MakeMove, RookTakenOnItsCornerLosesThatRight) {
    Position pos = from_fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    UndoRecord undo;
    board_make_move(pos, parse("h1h8", pos), undo);
    // One capture costs two rights: White's king side because the rook left h1, and Black's
    // because its rook on h8 is gone. Black's material drops from 1000 to 500.
    EXPECT_EQ(pos.castling, CastleWhiteQueen | CastleBlackQueen);
    EXPECT_EQ(pos.last_capture_to, SquareH8);
    EXPECT_EQ(pos.halfmove, 0);
    EXPECT_EQ(pos.material_sum[Black], 500);
}

TEST_F(MakeMove, DoubleStepSetsEnPassantOnlyBesideAnEnemyPawn) {
    Position alone = from_fen("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    // The record can be used again for the second board because neither move is unmade.
    UndoRecord undo;
    board_make_move(alone, parse("e2e4", alone), undo);
    EXPECT_EQ(alone.ep_target, NoSquare);
    // The full recomputation shows that the key agrees with ep_target in both cases: without an en
    // passant part here, with one for the pawn beside f4 below.
    EXPECT_EQ(alone.key, zobrist_position_key(alone));

    Position beside = from_fen("4k3/8/8/8/5p2/8/4P3/4K3 w - - 0 1");
    board_make_move(beside, parse("e2e4", beside), undo);
    EXPECT_EQ(beside.ep_target, square_make(8, 6));  // e3
    EXPECT_EQ(beside.key, zobrist_position_key(beside));
}

TEST_F(MakeMove, PromotedPieceJoinsTheListByKind) {
    Position pos = from_fen("4k3/P7/8/8/8/8/8/RN2K2R w - - 0 1");
    UndoRecord undo;
    board_make_move(pos, parse("a7a8q", pos), undo);
    // Before the move the list is king, rook, rook, knight. The queen has to enter at index 1 and
    // push the others back, and the closing zero moves to index 5.
    const int* list = pos.piece_squares[White];
    const Piece expected[] = {WhiteKing, WhiteQueen, WhiteRook, WhiteRook, WhiteKnight};
    ASSERT_EQ(pos.piece_count[White], 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(pos.cells[list[i]], expected[i]) << i;
    EXPECT_EQ(list[5], 0);
    EXPECT_EQ(pos.pawn_count[White], 0);
    EXPECT_EQ(pos.material_sum[White], 1000 + 500 + 500 + 325);
    // A promotion records its square here even when, as on a8, nothing was captured.
    EXPECT_EQ(pos.last_capture_to, SquareA8);
}

TEST_F(MakeMove, KnightsOutAndBackRepeatTheKeyUntilANullMove) {
    Position pos = from_fen(StartFen);
    const PositionKey start = pos.key;
    UndoRecord undo[4];
    const char* moves[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    for (int i = 0; i < 4; ++i) board_make_move(pos, parse(moves[i], pos), undo[i]);
    EXPECT_EQ(pos.key, start);
    // Four keys were stored, one before each move, so the entry four back is the starting
    // position's, which has now occurred again.
    EXPECT_EQ(pos.history[pos.history_len - 4], pos.key);
    EXPECT_EQ(pos.halfmove, 4);

    const Position before = pos;
    UndoRecord null_undo;
    board_make_null(pos, null_undo);
    // The null move sets the clock to zero although no pawn moved and nothing was captured, so the
    // clock no longer spans the positions before it.
    EXPECT_EQ(pos.halfmove, 0);
    EXPECT_EQ(pos.side, Black);
    EXPECT_EQ(pos.last_mover, 0);
    // There is no en passant square to drop, so the key changes by the side-to-move entry alone.
    EXPECT_EQ(pos.key, before.key ^ Random64[Random64Turn]);
    EXPECT_EQ(pos.history[pos.history_len - 1], before.key);
    board_unmake_null(pos, null_undo);
    EXPECT_TRUE(same_position(pos, before));
}

TEST_F(MakeMove, NullMoveDropsTheEnPassantSquare) {
    Position pos = from_fen("4k3/8/8/8/3pP3/8/8/4K3 b - e3 7 1");
    // This must hold first: had the FEN reader dropped e3, the check after the null move would
    // prove nothing. The Black pawn on d4 is what keeps it.
    ASSERT_EQ(pos.ep_target, square_make(8, 6));
    const Position before = pos;
    UndoRecord undo;
    board_make_null(pos, undo);
    EXPECT_EQ(pos.ep_target, NoSquare);
    EXPECT_EQ(pos.key, zobrist_position_key(pos));
    board_unmake_null(pos, undo);
    EXPECT_TRUE(same_position(pos, before));
}

// A game longer than the history keeps only the keys the repetition test can reach.
TEST_F(MakeMove, TrimmedHistoryKeepsTheReachableKeys) {
    Position pos = from_fen(StartFen);
    const char* cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    UndoRecord undo;
    for (int i = 0; i < 1000; ++i) {
        board_make_move(pos, parse(cycle[i % 4], pos), undo);
        // Trimming during play keeps the history well below its capacity over the 1000 half-moves;
        // the single undo record suffices because nothing is unmade.
        if (pos.history_len > HistoryCapacity / 8) board_trim_history(pos);
    }
    const Position before = pos;
    board_trim_history(pos);
    EXPECT_EQ(pos.history_len, HistoryKeep);
    // The newest HistoryKeep keys must survive, moved to the front in their old order. Since 1000
    // is a multiple of four, the knights are home again and the entry four back equals the current
    // key.
    EXPECT_EQ(0, std::memcmp(pos.history, before.history + before.history_len - HistoryKeep, HistoryKeep * sizeof(PositionKey)));
    EXPECT_EQ(pos.history[pos.history_len - 4], pos.key);
    // The clock rises throughout, as only knights move and nothing is captured, so the kept window
    // must reach as far back as the clock or HistoryKeep allows, whichever is shorter.
    EXPECT_GE(pos.history_len, std::min(pos.halfmove, HistoryKeep));
}

}  // namespace
