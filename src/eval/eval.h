// eval/eval.h: the static evaluation, in centipawns for the side to move.
// The window is used only for the two lazy exits; pass a full window for an exact score.
#pragma once

#include "eval/types.h"

struct Position;

// Largest value a static evaluation returns on its exact path; mate scores lie beyond it.
constexpr int EvalValueMax = 29744;

int eval_position(const Position& pos, int alpha, int beta, int thread);

// The exact score (no lazy exit) with every term the driver added, for the tool and the tests.
int eval_breakdown(const Position& pos, EvalBreakdown& out, int thread);

// Trapped bishops, blocked centre pawns and rooks shut in by their king, added to both sums.
void eval_patterns(const Position& pos, int& opening, int& endgame);

// (opening x (256 - phase) + endgame x phase) / 256, rounding toward zero.
int eval_blend(int opening, int endgame, int phase);

