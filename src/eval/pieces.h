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

constexpr int ShelterTableSize = 8192;

// Allocates and clears a thread's shelter cache; releases it; clears it.
void shelter_table_alloc(EvalCache<ShelterEntry>& table);
void shelter_table_free(EvalCache<ShelterEntry>& table);
void shelter_table_clear(EvalCache<ShelterEntry>& table);

// The shelter and storm penalty of the colour's king (never negative), worked out afresh.
int shelter_penalty(const Position& pos, int colour);

// The same through the cache: worked out and stored on a miss.
int shelter_probe(const Position& pos, int colour, EvalCache<ShelterEntry>& table);

// Pawn shelter, pawn storm and pieces bearing on the king; opening sum only.
void eval_king_shelter(const Position& pos, const MaterialEntry& material, EvalCache<ShelterEntry>& table,
                       int& opening, int& endgame);

// Mobility, outposts, rook files, seventh rank, queen proximity, pieces in the enemy half.
void eval_pieces(const Position& pos, const MaterialEntry& material, const PawnEntry& pawns,
                 int& opening, int& endgame);
