// search/history.cpp: killers, history scores and the success/try counters of history pruning.
// Every table belongs to one search thread; counters halve instead of saturating.
#include "search/history.h"

#include "search/thread.h"

void history_clear(SearchThread& thread) {
    ThreadHistory& h = thread.history;
    for (auto& pair : h.killers) pair[0] = pair[1] = NoMove;
    for (int i = 0; i < HistorySize; ++i) {
        h.history[i] = 0;
        h.success[i] = 1;
        h.tries[i] = 1;
    }
}

void history_update_best(Move move, const Position& pos, int depth, int height, SearchThread& thread) {
    if (move == NoMove || !history_move_is_quiet(move, pos)) return;
    ThreadHistory& h = thread.history;

    Move* killers = h.killers[height];
    if (move != killers[0]) {
        killers[1] = killers[0];
        killers[0] = move;
    }

    const int index = history_index(move, pos);
    // Entries stay below the limit, so the sum fits in 16 bits for any depth the search reaches.
    h.history[index] = static_cast<std::uint16_t>(h.history[index] + depth * depth);
    if (h.history[index] >= HistoryLimit) {
        for (std::uint16_t& entry : h.history) entry = static_cast<std::uint16_t>((entry + 1) / 2);
    }
}

namespace {

void halve_pair(std::uint16_t& success, std::uint16_t& tries) {
    success = static_cast<std::uint16_t>((success + 1) / 2);
    tries = static_cast<std::uint16_t>((tries + 1) / 2);
}

}  // namespace

void history_update_cutoff(const Move* played, int count, const Position& pos, SearchThread& thread) {
    if (count <= 0) return;
    ThreadHistory& h = thread.history;
    for (int i = 0; i < count - 1; ++i) {
        if (!history_move_is_quiet(played[i], pos)) continue;
        const int index = history_index(played[i], pos);
        ++h.tries[index];
        if (h.tries[index] >= HistoryLimit) halve_pair(h.success[index], h.tries[index]);
    }
    const Move best = played[count - 1];
    if (!history_move_is_quiet(best, pos)) return;
    const int index = history_index(best, pos);
    ++h.success[index];
    ++h.tries[index];
    if (h.tries[index] >= HistoryLimit) halve_pair(h.success[index], h.tries[index]);
}
