// search/tbline.h: what the endgame tables add to a reported line: a table win or loss shown as
// the mate it is, and the line carried on from the tables to that mate.
#pragma once

#include "search/types.h"

// A table that knows the distance to mate scores a win d plies away 20000 - 40 d (a loss its
// negative); the search takes 40 more off for each ply between the root and the probe. Tables
// that store another distance score below TableOtherScore and stay centipawns.
constexpr int TableMateScore = 20000;
constexpr int TablePlyCost = 40;
constexpr int TableOtherScore = 12000;

// The mate a root value from a distance-to-mate table stands for: (k + 1) / 2 moves for a win k
// plies from the root, negative for a loss; 0 for any other value.
int tbline_mate_moves(int value);

// For a line whose value is such a table result: plays its moves from the search's root position
// and continues it from where it ends, one move at a time, with a move that keeps the table's
// distance (the winner's shortest, the loser's longest), up to the mate or as far as the tables
// answer. Other lines are left as they are.
void tbline_extend(BestLine& line);
