// search/thread.h: the record of one search thread, everything that thread alone owns.
// Every search routine takes the calling thread's record as its last argument, `thread`.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/types.h"
#include "eval/types.h"
#include "search/history.h"
#include "search/types.h"

// Fields reset before every search (search_clear) come first; the killers and history, reset
// when the thread's search starts, and the position copy, restored before every iteration,
// follow; the long-lived tables come last.
struct SearchThread {
    SearchCurrent current;
    RootState root;
    BestLine best_lines[MaxLines];
    ThreadControl control;

    ThreadHistory history;
    Position pos;

    EvalThread eval;   // this thread's material and pawn tables
    int index;         // 0 is the main thread, 1 .. MaxThreads - 1 the helpers
};

// Thread t's record is search_threads[t]; search_threads[t].index == t.
extern SearchThread search_threads[MaxThreads];

// Search threads in use, 1 .. MaxThreads; changed only between searches.
extern int thread_count;

// Counts one node of the calling thread. Only the owner writes its count, so a relaxed load
// and store are enough and keep the hot path free of locked instructions.
inline void search_count_node(SearchThread& thread) {
    std::atomic<std::uint64_t>& nodes = thread.current.nodes;
    nodes.store(nodes.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// Sum of the node counts of every search thread in use.
std::uint64_t search_total_nodes();

// Sum of the speeds of every search thread in use.
double search_total_speed();

// Thread 0's poll: waiting commands, progress lines, the limits. The protocol layer installs
// it; it may throw SearchAbort. Without one, thread 0 obeys only its stop flag.
using SearchMainPoll = void (*)(SearchThread& thread);
extern SearchMainPoll search_main_poll;

// Called by the searches every poll interval of the thread's nodes; may throw SearchAbort.
// A helper only looks at its stop flag; thread 0 runs search_main_poll.
void search_poll(SearchThread& thread);

// Allocates (and clears) or releases the evaluation tables of the threads in use.
void threads_tables_alloc();
void threads_tables_free();
