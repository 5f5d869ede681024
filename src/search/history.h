// search/history.h: the killers, history scores and success/try counters of each search thread.
// All of them live for one search and are reset by history_clear when the thread starts.
#pragma once

#include <cstdint>

struct Position;

// Resets the thread's killers (0), history (0) and success/try counters (1); also (re)writes the
// move picker's stage program, which never changes.
void history_clear(int thread);

// Called for the best move of a node (the move that last raised alpha): a quiet move becomes
// killer 1 of the height and its history grows by depth x depth.
void history_update_best(std::uint16_t move, const Position& pos, int depth, int height, int thread);

// Called when a node fails high on a quiet move: a try for every quiet move played before it,
// a success and a try for the cut-off move (the last of the played list).
void history_update_cutoff(const std::uint16_t* played, int count, const Position& pos, int thread);
