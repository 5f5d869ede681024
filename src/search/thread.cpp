// search/thread.cpp: the search threads' records, the node and speed sums, and the poll.
// A thread writes only its own record; the main thread reads the others' counts relaxed.
#include "search/thread.h"

#include "eval/eval.h"

SearchThread search_threads[MaxThreads];
int thread_count = 1;
SearchMainPoll search_main_poll = nullptr;

namespace {

// The records are numbered once, before anything can read them.
const bool numbered = [] {
    for (int t = 0; t < MaxThreads; ++t) search_threads[t].index = t;
    return true;
}();

}  // namespace

std::uint64_t search_total_nodes() {
    std::uint64_t total = 0;
    // Relaxed: the other threads' counts may be a poll interval stale, which a report tolerates.
    for (int t = 0; t < thread_count; ++t) {
        total += search_threads[t].current.nodes.load(std::memory_order_relaxed);
    }
    return total;
}

double search_total_speed() {
    double speed = 0.0;
    // Relaxed: another thread's speed may be a poll interval stale in a progress line.
    for (int t = 0; t < thread_count; ++t) {
        speed += search_threads[t].current.speed.load(std::memory_order_relaxed);
    }
    return speed;
}

void search_poll(SearchThread& thread) {
    ThreadControl& control = thread.control;
    if (thread.index != 0) {
        if (control.stop.load()) throw SearchAbort{};
        return;
    }
    if (search_main_poll != nullptr) {
        search_main_poll(thread);
        return;
    }
    if (control.may_abort && control.stop.load()) throw SearchAbort{};
}

void threads_tables_alloc() {
    for (int t = 0; t < thread_count; ++t) eval_tables_alloc(search_threads[t].eval);
}

void threads_tables_free() {
    for (SearchThread& thread : search_threads) eval_tables_free(thread.eval);
}
