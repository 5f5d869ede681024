// Attack, check and legality tests: pins, the en passant rank pin, defended captures by the
// king, checkers, discovered and direct checks, and the cornered king.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "board/attack.h"
#include "board/makemove.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/position.h"
#include "protocol/uci.h"
#include "support.h"

namespace {


class Attack : public ::testing::Test {
protected:
    static void SetUpTestSuite() { engine_init(); }

    void from_fen(const char* fen) { board_from_fen(pos, fen); }

    Move parse(const char* text) {
        const Move move = move_from_uci(text, pos);
        EXPECT_TRUE(legal_move_pseudo_ok(move, pos)) << text;
        return move;
    }

    // Both make-and-look answers, for comparison with the fast tests.
    bool leaves_king_safe(Move move) {
        UndoRecord undo;
        board_make_move(pos, move, undo);
        const bool safe = !attack_square_by(pos, pos.piece_squares[pos.side ^ 1][0], pos.side);
        board_unmake_move(pos, move, undo);
        return safe;
    }
    bool checks_after_make(Move move) {
        UndoRecord undo;
        board_make_move(pos, move, undo);
        const bool check = attack_square_by(pos, pos.piece_squares[pos.side][0], pos.side ^ 1);
        board_unmake_move(pos, move, undo);
        return check;
    }

    // Every position of the perft file and every position one pseudo-legal move away from it
    // that leaves the mover's king safe.
    template <typename Check>
    void for_each_sample(Check check) {
        for_each_board_sample(pos, check);
    }

    Position pos;
};

// Square helper for the tables: file 'a'..'h', rank 1..8.
constexpr Square sq(char file, int rank) { return 16 * (rank + 3) + (file - 'a') + 4; }

TEST_F(Attack, SquareAttackedByEachKindOfMan) {
    from_fen("4k3/8/8/2n5/8/1b3r2/6P1/4K3 w - - 0 1");
    struct Case {
        Square square;
        int colour;
        bool attacked;
    } const cases[] = {
        {sq('d', 4), Black, false},
        {sq('d', 3), Black, true},   // knight and rook
        {sq('b', 2), Black, false},  // straight below the bishop
        {sq('c', 2), Black, true},   // bishop
        {sq('d', 1), Black, true},   // bishop over c2
        {sq('f', 1), Black, true},   // rook over f2
        {sq('g', 1), Black, false},
        {sq('e', 7), Black, true},   // king
        {sq('f', 3), White, true},   // the pawn on g2 attacks the rook's square
        {sq('h', 3), White, true},
        {sq('g', 3), White, false},  // a pawn does not attack straight ahead
        {sq('d', 2), White, true},   // king
        {sq('e', 8), White, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.square);
        EXPECT_EQ(attack_square_by(pos, c.square, c.colour), c.attacked);
    }

    // Every man blocks, the attacked side's king included.
    from_fen("4k3/8/8/8/8/8/8/r3K3 w - - 0 1");
    EXPECT_TRUE(attack_square_by(pos, sq('d', 1), Black));
    EXPECT_FALSE(attack_square_by(pos, sq('f', 1), Black));
}

TEST_F(Attack, LegalityOfPinnedMenKingMovesAndEnPassant) {
    struct Case {
        const char* fen;
        const char* move;
        bool legal;
    } const cases[] = {
        {"k3r3/8/8/8/8/8/4B3/4K3 w - - 0 1", "e2d3", false},  // the bishop is pinned
        {"k3r3/8/8/8/8/8/4B3/4K3 w - - 0 1", "e1d1", true},
        {"k3r3/8/8/8/8/8/4R3/4K3 w - - 0 1", "e2e5", true},   // along the pin
        {"k3r3/8/8/8/8/8/4R3/4K3 w - - 0 1", "e2e8", true},   // taking the pinner
        {"k3r3/8/8/8/8/8/4R3/4K3 w - - 0 1", "e2d2", false},
        {"k3r3/8/8/8/4N3/8/4B3/4K3 w - - 0 1", "e2d3", true},  // a man of ours in between
        {"k3b3/8/8/8/8/8/4R3/4K3 w - - 0 1", "e2d2", true},    // a bishop does not pin on a file
        {"k7/8/8/8/8/2b5/3P4/4K3 w - - 0 1", "d2c3", true},    // a pinned pawn takes its pinner
        {"k7/8/8/8/8/2b5/3P4/4K3 w - - 0 1", "d2d3", false},
        {"k7/8/8/8/8/2b5/3P4/4K3 w - - 0 1", "d2d4", false},
        {"7k/8/8/KPp4r/8/8/8/8 w - c6 0 1", "b5c6", false},    // both pawns leave the rank
        {"7k/8/8/KPp4r/8/8/8/8 w - c6 0 1", "b5b6", true},
        {"7k/8/8/1Pp4r/8/8/8/K7 w - c6 0 1", "b5c6", true},
        {"7k/8/8/8/1b6/8/3n4/4K3 w - - 0 1", "e1d2", false},   // the bishop defends over c3
        {"7k/8/8/8/1b6/8/3n4/4K3 w - - 0 1", "e1f1", false},   // the knight's square
        {"7k/8/8/8/1b6/8/3n4/4K3 w - - 0 1", "e1f2", true},
        {"r3k1r1/8/8/8/8/8/8/R3K2R w KQq - 0 1", "e1g1", false},  // castling into the rook's file
        {"r3k1r1/8/8/8/8/8/8/R3K2R w KQq - 0 1", "e1c1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.move);
        from_fen(c.fen);
        const Move move = parse(c.move);
        const Position before = pos;
        EXPECT_EQ(legal_move_ok(move, pos), c.legal);
        EXPECT_TRUE(same_position(before, pos));
    }
}

TEST_F(Attack, LegalMoveOkAgreesWithMakingTheMove) {
    for_each_sample([this] {
        CheckerSet checkers;
        attack_checkers(checkers, pos);
        if (checkers.checker_count != 0) return;  // outside the test's precondition
        MoveList list;
        movegen_all(list, pos);
        for (int i = 0; i < list.count; ++i) {
            EXPECT_EQ(legal_move_ok(list.moves[i], pos), leaves_king_safe(list.moves[i])) << move_text(list.moves[i]);
        }
    });
}

TEST_F(Attack, PinStepPointsFromTheManToItsKing) {
    from_fen("k3r3/8/8/8/8/8/4B3/4K3 w - - 0 1");
    EXPECT_EQ(attack_pin_step(pos, sq('e', 2), sq('e', 1)), -16);
    from_fen("k7/8/8/8/8/2b5/3P4/4K3 w - - 0 1");
    EXPECT_EQ(attack_pin_step(pos, sq('d', 2), sq('e', 1)), -15);
    from_fen("k3r3/8/8/8/4N3/8/4B3/4K3 w - - 0 1");
    EXPECT_EQ(attack_pin_step(pos, sq('e', 2), sq('e', 1)), 0);
    EXPECT_EQ(attack_pin_step(pos, sq('e', 4), sq('e', 1)), 0);  // the bishop stands between
    from_fen("k3b3/8/8/8/8/8/4R3/4K3 w - - 0 1");
    EXPECT_EQ(attack_pin_step(pos, sq('e', 2), sq('e', 1)), 0);
    from_fen("k7/8/8/8/8/8/4R3/4K3 w - - 0 1");
    EXPECT_EQ(attack_pin_step(pos, sq('e', 2), sq('e', 1)), 0);  // the walk meets the edge
}

TEST_F(Attack, CheckersInTheirOrderWithTheirSteps) {
    struct Case {
        const char* fen;
        std::vector<Square> squares;
        std::vector<int> steps;
    } const cases[] = {
        {StartFen, {}, {}},
        {"4k3/8/r2N4/8/8/8/8/4RK2 b - - 0 1", {sq('e', 1), sq('d', 6)}, {-16, 0}},  // double check
        {"8/8/8/8/8/3k4/4P3/4K3 b - - 0 1", {sq('e', 2)}, {0}},                     // pawn
        {"4k3/8/8/8/B7/8/8/4K3 b - - 0 1", {sq('a', 4)}, {-17}},                    // bishop afar
        {"4k3/4p3/8/8/8/8/8/4R1K1 b - - 0 1", {}, {}},                              // blocked rook
        {"8/8/8/8/8/2k5/1P1P4/4K3 b - - 0 1", {sq('d', 2), sq('b', 2)}, {0, 0}},   // two pawns
        {"4k3/3P4/8/8/8/8/8/4RK2 b - - 0 1", {sq('d', 7), sq('e', 1)}, {0, -16}},  // pawns first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        from_fen(c.fen);
        CheckerSet checkers;
        attack_checkers(checkers, pos);
        ASSERT_EQ(checkers.checker_count, static_cast<int>(c.squares.size()));
        for (int i = 0; i < checkers.checker_count; ++i) {
            EXPECT_EQ(checkers.checker_squares[i], c.squares[i]) << i;
            EXPECT_EQ(checkers.checker_steps[i], c.steps[i]) << i;
        }
        EXPECT_EQ(checkers.checker_squares[checkers.checker_count], 0);
        EXPECT_EQ(checkers.checker_steps[checkers.checker_count], 0);
    }
}

TEST_F(Attack, CheckersAgreeWithTheAttackTest) {
    for_each_sample([this] {
        CheckerSet checkers;
        attack_checkers(checkers, pos);
        const int us = pos.side;
        const Square king = pos.piece_squares[us][0];
        EXPECT_EQ(checkers.checker_count != 0, attack_square_by(pos, king, us ^ 1));
        for (int i = 0; i < checkers.checker_count; ++i) {
            const Square s = checkers.checker_squares[i];
            EXPECT_TRUE(piece_has_colour(pos.cells[s], us ^ 1)) << s;
            if (checkers.checker_steps[i] != 0) {
                Square q = king + checkers.checker_steps[i];
                while (q != s && pos.cells[q] == Empty) q += checkers.checker_steps[i];
                EXPECT_EQ(q, s) << "the step must lead from the king to the checker";
            }
        }
    });
}

TEST_F(Attack, GivesCheckCases) {
    struct Case {
        const char* fen;
        const char* move;
        bool check;
    } const cases[] = {
        {"8/7k/8/8/8/3N4/8/1B2K3 w - - 0 1", "d3e5", true},    // discovered
        {"8/7k/8/8/8/3N4/8/1B2K3 w - - 0 1", "d3c1", true},
        {"8/7k/8/8/8/3N4/8/1B2K3 w - - 0 1", "b1a2", false},
        {"8/7k/8/8/8/3N4/8/1B2K3 w - - 0 1", "d3f4", true},    // discovered, not direct
        {"8/7k/8/8/8/3N4/8/1B2K3 w - - 0 1", "e1e2", false},
        {"8/7k/8/8/8/3K4/8/1B6 w - - 0 1", "d3e4", false},     // stays on the diagonal
        {"8/7k/8/8/8/3K4/8/1B6 w - - 0 1", "d3d4", true},
        {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", true},      // the castled rook checks
        {"6k1/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", false},
        {"8/8/8/3k4/8/4P3/8/4K3 w - - 0 1", "e3e4", true},     // pawn bit of the mask
        {"8/8/8/3k4/8/8/4P3/4K3 w - - 0 1", "e2e4", true},
        {"8/8/8/3k4/8/8/4P3/4K3 w - - 0 1", "e2e3", false},
        {"2k5/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", true},
        {"2k5/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8r", true},
        {"2k5/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8n", false},
        {"2k5/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8b", false},
        {"8/8/8/R2Pp2k/8/8/8/4K3 w - e6 0 1", "d5e6", true},   // en passant opens the rank
        {"8/8/8/R2Pp2k/8/8/8/4K3 w - e6 0 1", "d5d6", false},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", true},      // direct, along the rank
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a7", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.move);
        from_fen(c.fen);
        const Move move = parse(c.move);
        const Position before = pos;
        EXPECT_EQ(attack_move_gives_check(move, pos), c.check);
        EXPECT_TRUE(same_position(before, pos));
    }
}

TEST_F(Attack, GivesCheckAgreesWithMakingTheMove) {
    for_each_sample([this] {
        MoveList list;
        movegen_all(list, pos);
        for (int i = 0; i < list.count; ++i) {
            EXPECT_EQ(attack_move_gives_check(list.moves[i], pos), checks_after_make(list.moves[i]))
                << move_text(list.moves[i]);
        }
    });
}

TEST_F(Attack, CorneredKingStuck) {
    struct Case {
        const char* fen;
        int colour;
        bool stuck;
    } const cases[] = {
        {"k7/8/8/8/8/8/r7/6BK w - - 0 1", White, true},     // g2 and h2 attacked, g1 own
        {"k7/8/8/8/8/8/8/6BK w - - 0 1", White, false},
        {"k7/8/8/8/P7/8/r7/6BK w - - 0 1", White, false},   // a pawn: never stuck
        {"k7/8/8/8/8/8/r7/5BK1 w - - 0 1", White, false},   // not in a corner
        {"k7/8/8/8/8/8/6r1/7K w - - 0 1", White, false},    // the rook can be taken
        {"k7/8/8/8/8/8/6r1/5b1K w - - 0 1", White, true},   // unless it is defended
        {"7k/6R1/5B2/8/8/8/8/K7 b - - 0 1", Black, true},
        {"7k/6R1/8/8/8/8/8/K7 b - - 0 1", Black, false},
        {"7k/6R1/5B2/8/8/8/8/K7 b - - 0 1", White, false},  // White's king on a1 is free
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        from_fen(c.fen);
        EXPECT_EQ(attack_cornered_king_stuck(pos, c.colour), c.stuck);
    }
}

}  // namespace
