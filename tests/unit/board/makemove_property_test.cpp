// Make and unmake over every pseudo-legal move of the perft positions and of their children:
// unmake restores every field, and after each make the keys and derived fields equal what
// board_init_list computes from scratch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "board/attack.h"
#include "board/makemove.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/zobrist.h"
#include "protocol/uci.h"
#include "support.h"

namespace {

// Three plies reach castling-right losses, promotions with capture and en passant from most
// positions; the sanitizer build, some ten times slower, stops at two.
#if defined(__SANITIZE_ADDRESS__)
constexpr int WalkDepth = 2;
constexpr int MinMovesSeen = 15000;
#else
constexpr int WalkDepth = 3;
constexpr int MinMovesSeen = 500000;
#endif

std::vector<int> sorted_squares(const int32_t* list) {
    std::vector<int> v;
    for (; *list != 0; ++list) v.push_back(*list);
    std::sort(v.begin(), v.end());
    return v;
}

class MakeMoveProperty : public ::testing::Test {
protected:
    static void SetUpTestSuite() { engine_init(); }

    // Square values that differ everywhere, so that a missed update shows in the sums.
    void SetUp() override {
        for (int i = 0; i < 12; ++i) {
            for (int s = 0; s < 64; ++s) {
                PieceSquareTable[i][s] = {static_cast<int16_t>(13 * i - 7 * s + 31), static_cast<int16_t>(5 * s + 17 * i - 90)};
            }
        }
    }
    void TearDown() override { std::memset(PieceSquareTable, 0, sizeof PieceSquareTable); }

    // The derived fields after a make against a fresh rebuild; lists compare as sets since
    // moves keep their own order. After a move that left the mover's king attacked the rebuild
    // runs with the other side to move, the only set-up it accepts, and the key differs by
    // exactly the side-to-move entry.
    static void expect_as_rebuilt(const Position& pos, bool flip_side = false) {
        fresh = pos;
        if (flip_side) fresh.side ^= 1;
        board_init_list(fresh);
        EXPECT_EQ(pos.key, fresh.key ^ (flip_side ? Random64[Random64Turn] : 0));
        EXPECT_EQ(pos.pawn_key, fresh.pawn_key);
        EXPECT_EQ(pos.material_key, fresh.material_key);
        EXPECT_EQ(pos.occupied, fresh.occupied);
        EXPECT_EQ(pos.men_count, fresh.men_count);
        EXPECT_EQ(pos.psq_opening, fresh.psq_opening);
        EXPECT_EQ(pos.psq_endgame, fresh.psq_endgame);
        EXPECT_EQ(0, std::memcmp(pos.kind_count, fresh.kind_count, sizeof pos.kind_count));
        for (int c = White; c <= Black; ++c) {
            EXPECT_EQ(pos.material_sum[c], fresh.material_sum[c]);
            EXPECT_EQ(pos.piece_count[c], fresh.piece_count[c]);
            EXPECT_EQ(pos.pawn_count[c], fresh.pawn_count[c]);
            EXPECT_EQ(pos.piece_squares[c][0], fresh.piece_squares[c][0]);
            EXPECT_EQ(sorted_squares(pos.piece_squares[c]), sorted_squares(fresh.piece_squares[c]));
            EXPECT_EQ(sorted_squares(pos.pawn_squares[c]), sorted_squares(fresh.pawn_squares[c]));
            EXPECT_EQ(0, std::memcmp(pos.pawn_rank_mask[c], fresh.pawn_rank_mask[c], sizeof pos.pawn_rank_mask[c]));
            for (int i = 0; i < pos.piece_count[c]; ++i) EXPECT_EQ(pos.list_slot[pos.piece_squares[c][i]], i);
            for (int i = 0; i < pos.pawn_count[c]; ++i) EXPECT_EQ(pos.list_slot[pos.pawn_squares[c][i]], i);
        }
        for (Square s = 0; s < CellCount; ++s) EXPECT_EQ(pos.list_slot[s] == -1, fresh.list_slot[s] == -1) << s;
    }

    // Makes every pseudo-legal move, checks, recurses into the legal ones, and unmakes.
    void walk(Position& pos, int depth, int& moves_seen) {
        MoveList list;
        movegen_all(list, pos);
        for (int i = 0; i < list.count; ++i) {
            const Move move = list.moves[i];
            SCOPED_TRACE(move_text(move));
            const Position before = pos;
            UndoRecord undo;
            board_make_move(pos, move, undo);
            ++moves_seen;
            EXPECT_EQ(pos.history_len, before.history_len + 1);
            EXPECT_EQ(pos.history[before.history_len], before.key);
            const bool legal = !attack_square_by(pos, pos.piece_squares[pos.side ^ 1][0], pos.side);
            if (legal) {
                expect_as_rebuilt(pos);
                if (depth > 1) walk(pos, depth - 1, moves_seen);
            } else if (!attack_square_by(pos, pos.piece_squares[pos.side][0], pos.side ^ 1)) {
                expect_as_rebuilt(pos, true);  // with both kings attacked no rebuild accepts it
            }
            board_unmake_move(pos, move, undo);
            if (!same_position(before, pos)) {
                ADD_FAILURE() << "unmake did not restore the position";
                return;
            }
        }
    }

    static Position fresh;
};

Position MakeMoveProperty::fresh;

TEST_F(MakeMoveProperty, UnmakeRestoresAndMakeKeepsEverythingDerived) {
    int moves_seen = 0;
    for (const std::string& fen : perft_fens()) {
        SCOPED_TRACE(fen);
        Position pos;
        board_from_fen(pos, fen.c_str());
        walk(pos, WalkDepth, moves_seen);
    }
    EXPECT_GT(moves_seen, MinMovesSeen);
}

TEST_F(MakeMoveProperty, NullMoveRestoresToo) {
    for (const std::string& fen : perft_fens()) {
        SCOPED_TRACE(fen);
        Position pos;
        board_from_fen(pos, fen.c_str());
        CheckerSet checkers;
        attack_checkers(checkers, pos);
        if (checkers.checker_count != 0) continue;  // passing in check leaves a king en prise
        const Position before = pos;
        UndoRecord undo;
        board_make_null(pos, undo);
        EXPECT_EQ(pos.side, before.side ^ 1);
        EXPECT_EQ(pos.ep_target, NoSquare);
        expect_as_rebuilt(pos);
        board_unmake_null(pos, undo);
        EXPECT_TRUE(same_position(before, pos));
    }
}

}  // namespace
