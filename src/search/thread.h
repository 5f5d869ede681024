// search/thread.h: the record of one search thread, everything that thread alone owns, and the
// helper threads that search beside the main thread. Every search routine takes the calling
// thread's record as its last argument, `thread`.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "board/types.h"
#include "eval/types.h"
#include "platform/platform.h"
#include "search/history.h"
#include "search/types.h"

// A counting start signal: a post made before the helper waits is never lost.
struct StartSignal {
    int count = 0;                       // posts not yet taken; guarded by mutex
    std::mutex mutex;
    std::condition_variable condition;
};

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

    EvalThread eval;      // this thread's material and pawn tables
    StartSignal start;    // helpers only: released at every search start
    ThreadHandle handle;  // helpers only, while one runs
    int index;            // 0 is the main thread, 1 .. MaxThreads - 1 the helpers
    SearchShared* shared = &search_shared;  // what every thread shares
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

// Counts one probe of the calling thread's search that found a value ("tbhits"), as nodes are
// counted. The probes that carry a reported mate line on to the mate are not counted.
inline void search_count_tb_hit(SearchThread& thread) {
    std::atomic<std::uint64_t>& hits = thread.current.tb_hits;
    hits.store(hits.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// Sum of the node counts of every search thread in use.
std::uint64_t search_total_nodes();

// Sum of the table hits of every search thread in use.
std::uint64_t search_total_tb_hits();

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

// Stack of a helper thread: the deepest line the search allows with a wide margin (a
// full-width ply takes about 5 KB of stack, a ply with a verification or internal deepening
// search beside it about 10 KB, and lines reach height 255).
constexpr std::size_t HelperStackBytes = std::size_t{8} << 20;

// Tells the helpers to end; set by threads_exit and "quit", read by the helpers when released.
extern std::atomic<bool> threads_exit_flag;

// Starts helpers 1 .. thread_count - 1, each waiting on its start signal. None with one thread.
// When the system cannot give a helper (no room for its stack), the engine runs with those it
// could start: thread_count falls to that many plus thread 0, the tables of the others are
// released, and an "info string" says so.
void threads_start();

// Ends every helper and waits until each has left (before the thread count changes).
void threads_exit();

// For "quit": the exit flag set and every helper released, without waiting for any.
void threads_release_for_exit();

// Helpers running now (0 with one thread).
int threads_helper_count();

// The body of helper t: waits for its start signal, searches, sets done, waits again.
void helper_thread_main(int t);

// Counting signal: post adds one and wakes the waiter; wait takes one, blocking while none.
void signal_post(StartSignal& signal);
void signal_wait(StartSignal& signal);

// When set (the default), a search releases no more helpers than the processors the engine
// may run on leave beside thread 0; the others wait. Tests that must see every helper search
// on any machine clear it.
extern bool threads_fit_processors;

// The search start, after the records, root list, limits, table date and settings are ready:
// releases every helper (as far as threads_fit_processors allows), or none (a level of play
// searches on thread 0 alone).
void threads_search_start(bool release_helpers = true);

// After thread 0's search has returned: sets every helper's stop flag and waits, asleep, until
// each helper released by this search has set done.
void threads_search_end();

// Whether the helpers leave out depths by helper_skips_depth. Off: at 10+0.1 with 8 threads
// the pattern reached the bench depth sooner (4 threads: 1.9 s against 2.6 s) but did not
// beat helpers that run every depth in games (12.5 of 31 against the earlier engine, 7.5
// against 8.5 of 19 on the same openings), so the helpers keep thread 0's schedule until a
// longer match says otherwise.
extern bool threads_diverge;

// Whether helper t (1 ..) leaves out iteration depth: each helper skips depths by a pattern of
// its index, so that at any moment about half of the helpers search one ply beyond the others
// instead of all repeating thread 0's iterations. Depth 1 (the first line) and the last depth
// are never left out; thread 0 leaves out none.
bool helper_skips_depth(int t, int depth);

// The line "bestmove" names: thread 0's line 0, replaced by a helper's line 0 when that is
// deeper, or as deep and better valued (helpers in thread order).
const BestLine& threads_best_line();
