// board/attack.h: attack, check and legality tests on the cell array and piece lists.
// Only legal_move_ok and attack_move_gives_check may make and unmake a move; they leave the
// Position exactly as they found it.
#pragma once

#include "board/types.h"

// Whether every cell strictly between from and to along the unit step is empty; the step must
// lead from `from` to `to`.
inline bool attack_line_clear(const Position& pos, Square from, Square to, int step) {
    Square q = from + step;
    while (q != to) {
        if (pos.cells[q] != Empty) return false;
        q += step;
    }
    return true;
}

// Whether any man of the colour attacks the square.
bool attack_square_by(const Position& pos, Square square, int colour);

// The men giving check to the side to move.
void attack_checkers(CheckerSet& checkers, const Position& pos);

// The unit step from the man on square towards its king when the man is pinned to that king
// by an enemy slider, else 0.
int attack_pin_step(const Position& pos, Square square, Square king);

// Whether a pseudo-legal move leaves the own king safe; the side to move must not be in check.
bool legal_move_ok(Move move, Position& pos);

// Whether the move puts the other side's king in check.
bool attack_move_gives_check(Move move, Position& pos);

// Whether the colour, without pawns and with its king in a corner, has no safe flight square.
bool attack_cornered_king_stuck(const Position& pos, int colour);
