// eval/pawn.h: pawn structure, scored once per pawn configuration in a per-thread table.
#pragma once

#include "eval/types.h"
#include "protocol/uci.h"

struct Position;

constexpr int PawnTableSize = 16384;

extern EvalCache<PawnEntry> PawnTables[MaxThreads];  // one per search thread

// Fractions of 256 by relative row (4 = own first rank): 26, 77, 154, 256 on ranks 4 to 7.
extern int PawnRankBonus[16];

// Reads "Pawn Structure" into the pawn-structure weight.
void pawn_read_options();

// Reads the option, fills PawnRankBonus and marks every thread's table unallocated.
void pawn_init();

// Allocates and clears one table for each of the thread_count search threads.
void pawn_tables_alloc();

// Releases every allocated table (before a change of the thread count).
void pawn_tables_free();

void pawn_table_clear(int thread);

// The entry of the position's pawn configuration, computed and stored on a miss.
PawnEntry pawn_probe(const Position& pos, int thread);

// Every field but the lock, from the pawns alone.
PawnEntry pawn_compute(const Position& pos);
