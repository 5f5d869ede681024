// eval/passed.h: the passed-pawn term, valued afresh each evaluation from the pawn entry's files.
// The pawn table finds the passers; how much they are worth depends on the pieces and kings.
#pragma once

#include "board/types.h"
#include "eval/types.h"

struct Position;

// Per colour, the opening and endgame bonus of its passed pawns (0 for a colour without any).
struct PassedBonus {
    int opening[2];
    int endgame[2];
};

// Against a defender with nothing but its king (and pawns): does the passed pawn of the colour
// on the square outrun that king (square rule) or walk in with its own king (escort rule)?
bool passed_pawn_unstoppable(const Position& pos, int colour, Square pawn);

// The unweighted bonuses of both colours, White then Black.
PassedBonus passed_bonus(const Position& pos, const PawnEntry& pawns);

// Adds White's minus Black's bonus, times the passed-pawn weight, to the two running sums.
void eval_passed_pawns(const Position& pos, const PawnEntry& pawns, int& opening, int& endgame);
