// eval/eval.h: the static evaluation, in centipawns for the side to move.
// The window is used only for the two lazy exits; pass a full window for an exact score.
#pragma once

struct Position;

// Largest value a static evaluation returns on its exact path; mate scores lie beyond it.
constexpr int EvalValueMax = 29744;

int eval_position(const Position& pos, int alpha, int beta, int thread);
