// eval/pieces.h: king safety and piece activity, the terms that walk the board.
// Both add White-minus-Black differences, already weighted, to the driver's two sums.
#pragma once

#include "eval/types.h"

struct Position;

// Fills the fixed tables below.
void eval_init();

// Indexed by the counting colour and a cell content: 1 for an empty cell or an enemy man.
extern int MobilityUnit[2][256];
// Indexed by piece code: knight 1, bishop 1, rook 2, queen 4.
extern int KingAttackUnit[256];

// Pawn shelter, pawn storm and pieces bearing on the king; opening sum only.
void eval_king_shelter(const Position& pos, const MaterialEntry& material, int& opening, int& endgame);

// Mobility, outposts, rook files, seventh rank, queen proximity, pieces in the enemy half.
void eval_pieces(const Position& pos, const MaterialEntry& material, const PawnEntry& pawns,
                 int& opening, int& endgame);
