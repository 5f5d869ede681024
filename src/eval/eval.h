// eval/eval.h: the static evaluation, in centipawns for the side to move.
// The window is used only for the two lazy exits; pass a full window for an exact score.
#pragma once

#include "eval/types.h"

struct Position;

// Largest value a static evaluation returns on its exact path; mate scores lie beyond it.
constexpr int EvalValueMax = 29744;

int eval_position(const Position& pos, int alpha, int beta, EvalThread& thread);

// The exact score (no lazy exit) with every term the driver added, for the tool and the tests.
int eval_breakdown(const Position& pos, EvalBreakdown& out, EvalThread& thread);

// Trapped bishops, blocked centre pawns and rooks shut in by their king, added to both sums.
void eval_patterns(const Position& pos, int& opening, int& endgame);

// Allocates and clears the thread's material, pawn and shelter tables; releases them again.
void eval_tables_alloc(EvalThread& thread);
void eval_tables_free(EvalThread& thread);
void eval_tables_clear(EvalThread& thread);

// The fixed tables and the piece-square table, from the weights the option readers set.
// Runs at the one-time preparation, after the first reading of the weights.
void eval_prepare();

// (opening x (256 - phase) + endgame x phase) / 256, rounding toward zero.
int eval_blend(int opening, int endgame, int phase);

