// board/attack.h: attack, check and legality tests on the cell array and piece lists.
// Only legal_move_ok and attack_move_gives_check may make and unmake a move; they leave the
// Position exactly as they found it.
#pragma once

#include "board/rays.h"
#include "board/types.h"

// Whether every cell strictly between from and to along the unit step is empty; the step must
// lead from `from` to `to` (a knight's or king's whole step is fine: nothing lies between).
inline bool attack_line_clear(const Position& pos, Square from, Square to, int step) {
    return ray_clear_between(pos, from, to, step);
}

// Whether any man of the colour attacks the square.
bool attack_square_by(const Position& pos, Square square, int colour);

// The men giving check to the side to move.
void attack_checkers(CheckerSet& checkers, const Position& pos);

// The unit queen step of the line from `from` to `to`, 0 when they share no line.
inline int attack_line_step(Square to, Square from) { return LineStep[to - from + DeltaOffset]; }

// The unit step from the man on square towards its king when the man is pinned to that king
// by an enemy slider, else 0. Inline with legal_move_ok: the legality tests of every generated
// move run through it, and most men share no line with their king.
inline int attack_pin_step(const Position& pos, Square square, Square king) {
    const int u = attack_line_step(king, square);
    if (u == 0) return 0;
    // A walk, not the occupancy word: most men next to their king end it at once.
    for (Square q = square + u; q != king; q += u) {
        if (pos.cells[q] != Empty) return 0;
    }
    Square q = square - u;
    while (pos.cells[q] == Empty) q -= u;
    const Piece code = pos.cells[q];
    // EdgeCell carries no colour bit, so the colour test ends the walk there without a pin.
    if (!piece_has_colour(code, piece_colour(pos.cells[square]) ^ 1)) return 0;
    if ((code & StepSliders[u + StepSlidersOffset]) == 0) return 0;
    return u;
}

// Whether the en passant capture leaves the own king safe: made, looked at and taken back.
bool legal_en_passant_ok(Move move, Position& pos);

// Whether a pseudo-legal move leaves the own king safe; the side to move must not be in check.
inline bool legal_move_ok(Move move, Position& pos) {
    const int us = pos.side;
    const Square from = move_from(move);
    const Square to = move_to(move);

    // Two pawns leave the rank at once: only the made move shows a rank pin.
    if (move_is_en_passant(move)) return legal_en_passant_ok(move, pos);
    // The king still stands on `from`; out of check that never hides an attack on `to`. A
    // Chess960 castling move names the rook's square and was tested whole by its generator.
    if (piece_is_king(pos.cells[from])) return move_is_castle960(move) || !attack_square_by(pos, to, us ^ 1);

    const Square king = pos.piece_squares[us][0];
    const int u = attack_pin_step(pos, from, king);
    return u == 0 || attack_line_step(king, to) == u;
}

// Whether the move puts the other side's king in check.
bool attack_move_gives_check(Move move, Position& pos);

// Whether the colour, without pawns and with its king in a corner, has no safe flight square.
bool attack_cornered_king_stuck(const Position& pos, int colour);
