// search/history.h: the killers, history scores and success/try counters of each search thread.
// All of them live for one search and are reset by history_clear when the thread starts.
#pragma once

#include <cstdint>

#include "board/types.h"

struct SearchThread;

constexpr int KillerHeights = 256;
constexpr int HistorySize = 12 * 64;      // PieceIndex12 of the mover x compact destination
constexpr int HistoryLimit = 16384;       // a counter reaching it halves its table
constexpr int HistoryUnit = 16384;        // success / tries scaled to this (1.0)

// Written only by the owning thread; the searches read them on the hot path.
struct ThreadHistory {
    Move killers[KillerHeights][2];
    std::uint16_t history[HistorySize];
    std::uint16_t success[HistorySize];
    std::uint16_t tries[HistorySize];
};

// The history index of a move on the position before it is made.
inline int history_index(Move move, const Position& pos) {
    return PieceIndex12[pos.cells[move_from(move)]] * 64 + square_compact(move_to(move));
}

// Quiet for killers and history: no promotion, no en passant, nothing on the target square.
// Castling is quiet.
inline bool history_move_is_quiet(Move move, const Position& pos) {
    const int kind = move_kind(move);
    return kind != PromoteFlag && kind != EnPassantFlag && pos.cells[move_to(move)] == Empty;
}

// Resets the thread's killers (0), history (0) and success/try counters (1).
void history_clear(SearchThread& thread);

// Called for the best move of a node (the move that last raised alpha): a quiet move becomes
// killer 1 of the height and its history grows by depth x depth.
void history_update_best(Move move, const Position& pos, int depth, int height, SearchThread& thread);

// Called when a node fails high on a quiet move: a try for every quiet move played before it,
// a success and a try for the cut-off move (the last of the played list).
void history_update_cutoff(const Move* played, int count, const Position& pos, SearchThread& thread);
