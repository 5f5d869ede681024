// eval/pawn.h: pawn structure, scored once per pawn configuration in a per-thread table.
#pragma once

#include "eval/types.h"

struct Position;

constexpr int PawnTableSize = 16384;

// Fractions of 256 by relative row (4 = own first rank): 26, 77, 154, 256 on ranks 4 to 7.
extern int PawnRankBonus[16];

// Fills PawnRankBonus (one-time preparation).
void pawn_init();

// One search thread's table: allocated and cleared, released, emptied.
void pawn_table_alloc(EvalCache<PawnEntry>& table);
void pawn_table_free(EvalCache<PawnEntry>& table);
void pawn_table_clear(EvalCache<PawnEntry>& table);

// The entry of the position's pawn configuration, computed and stored on a miss.
PawnEntry pawn_probe(const Position& pos, EvalCache<PawnEntry>& table);

// Every field but the lock, from the pawns alone.
PawnEntry pawn_compute(const Position& pos);
