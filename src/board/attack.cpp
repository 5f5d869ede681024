// board/attack.cpp: attack, check and legality tests on the cell array and the piece lists.
// Moves are generated pseudo-legal; these cheap tests decide legality one move at a time.
#include "board/attack.h"

#include "board/makemove.h"

namespace {

int delta_attackers(Square to, Square from) { return DeltaAttackers[to - from + DeltaOffset]; }
int any_step(Square to, Square from) { return AnyStep[to - from + DeltaOffset]; }
int step_sliders(int step) { return StepSliders[step + StepSlidersOffset]; }

// Makes the move, asks whether the king of `defender` is attacked, and takes the move back.
bool king_attacked_after(Move move, Position& pos, int defender) {
    UndoRecord undo;
    board_make_move(pos, move, undo);
    const bool attacked = attack_square_by(pos, pos.piece_squares[defender][0], defender ^ 1);
    board_unmake_move(pos, move, undo);
    return attacked;
}

}  // namespace

bool attack_square_by(const Position& pos, Square square, int colour) {
    const int back = square - PawnForward[colour];
    const Piece pawn = ColourPawn[colour];
    if (pos.cells[back + 1] == pawn) return true;
    if (pos.cells[back - 1] == pawn) return true;
    for (const int32_t* f = pos.piece_squares[colour]; *f != NoSquare; ++f) {
        if ((pos.cells[*f] & delta_attackers(square, *f)) == 0) continue;
        if (attack_line_clear(pos, *f, square, any_step(square, *f))) return true;
    }
    return false;
}

void attack_checkers(CheckerSet& checkers, const Position& pos) {
    const int us = pos.side;
    const int them = us ^ 1;
    const Square king = pos.piece_squares[us][0];
    int n = 0;

    const int back = king - PawnForward[them];
    const Piece pawn = ColourPawn[them];
    if (pos.cells[back + 1] == pawn) {
        checkers.checker_squares[n] = back + 1;
        checkers.checker_steps[n++] = 0;
    }
    if (pos.cells[back - 1] == pawn) {
        checkers.checker_squares[n] = back - 1;
        checkers.checker_steps[n++] = 0;
    }
    // A colour has at most 16 men, so every one of them fits (MaxCheckers), however a FEN
    // set the position up: two pawns and at most 14 more, or no pawn and 15 pieces.
    for (const int32_t* f = pos.piece_squares[them] + 1; *f != NoSquare; ++f) {
        const Piece code = pos.cells[*f];
        if ((code & delta_attackers(king, *f)) == 0) continue;
        int step = 0;
        if (piece_is_slider(code)) {
            const int u = attack_line_step(king, *f);
            if (!attack_line_clear(pos, *f, king, u)) continue;
            step = -u;
        }
        checkers.checker_squares[n] = *f;
        checkers.checker_steps[n] = step;
        ++n;
    }
    checkers.checker_squares[n] = 0;
    checkers.checker_steps[n] = 0;
    checkers.checker_count = n;
}

bool legal_en_passant_ok(Move move, Position& pos) { return !king_attacked_after(move, pos, pos.side); }

bool attack_move_gives_check(Move move, Position& pos) {
    const int us = pos.side;
    const Square king = pos.piece_squares[us ^ 1][0];

    // Castling, promotion and en passant move a second man or change one: make and look.
    if (move_kind(move) != 0) return king_attacked_after(move, pos, us ^ 1);

    const Square from = move_from(move);
    const Square to = move_to(move);
    const Piece code = pos.cells[from];
    // Direct check. `from` still counts as occupied, which never matters: a man already
    // aligned with the king over an open line would already be giving check.
    if ((code & delta_attackers(king, to)) != 0 && attack_line_clear(pos, to, king, any_step(king, to))) {
        return true;
    }
    // Discovered check: the man leaves a line between the king and a slider of ours.
    const int u = attack_line_step(king, from);
    if (u == 0 || attack_line_step(king, to) == u) return false;
    if (!attack_line_clear(pos, from, king, u)) return false;
    Square q = from - u;
    while (pos.cells[q] == Empty) q -= u;
    return piece_has_colour(pos.cells[q], us) && (pos.cells[q] & step_sliders(u)) != 0;
}

bool attack_cornered_king_stuck(const Position& pos, int colour) {
    if (pos.pawn_count[colour] != 0) return false;
    const Square king = pos.piece_squares[colour][0];
    if (king != SquareA1 && king != SquareH1 && king != SquareA8 && king != SquareH8) return false;
    const int them = colour ^ 1;
    for (const int* s = KingSteps; *s != 0; ++s) {
        const Square q = king + *s;
        const Piece code = pos.cells[q];
        if (code != Empty && !piece_has_colour(code, them)) continue;
        if (!attack_square_by(pos, q, them)) return false;
    }
    return true;
}
