// search/thread.cpp: the search threads' records, the node and speed sums, the poll, and the
// helper threads. A thread writes only its own record; the main thread reads the others' counts
// relaxed, and their results only after they have set done.
#include "search/thread.h"

#include <thread>

#include "eval/eval.h"
#include "search/search.h"

SearchThread search_threads[MaxThreads];
int thread_count = 1;
SearchMainPoll search_main_poll = nullptr;
std::atomic<bool> threads_exit_flag{false};

namespace {

int helpers_running = 0;  // main thread only

// The main thread waits for a helper's flag by re-reading it; a helper reaches its next poll
// within one poll interval of its nodes.
void wait_until_set(const std::atomic<bool>& flag) {
    while (!flag.load()) std::this_thread::yield();
}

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

void signal_post(StartSignal& signal) {
    {
        std::lock_guard<std::mutex> lock(signal.mutex);
        ++signal.count;
    }
    signal.condition.notify_one();
}

void signal_wait(StartSignal& signal) {
    std::unique_lock<std::mutex> lock(signal.mutex);
    signal.condition.wait(lock, [&signal] { return signal.count > 0; });
    --signal.count;
}

void helper_thread_main(int t) {
    SearchThread& thread = search_threads[t];
    thread.control.exited.store(false);
    for (;;) {
        signal_wait(thread.start);
        if (threads_exit_flag.load()) {
            thread.control.exited.store(true);
            return;
        }
        search_iterate(thread);
        // Release: the main thread reads this thread's records once it sees done.
        thread.control.done.store(true);
    }
}

void threads_start() {
    for (int t = 1; t < thread_count; ++t) {
        SearchThread& thread = search_threads[t];
        {
            std::lock_guard<std::mutex> lock(thread.start.mutex);
            thread.start.count = 0;
        }
        thread.control.exited.store(false);
        thread.control.done.store(false);
        thread.handle = thread_start(helper_thread_main, t, HelperStackBytes);
    }
    helpers_running = thread_count - 1;
}

void threads_exit() {
    threads_exit_flag.store(true);
    for (int t = 1; t <= helpers_running; ++t) signal_post(search_threads[t].start);
    for (int t = 1; t <= helpers_running; ++t) {
        wait_until_set(search_threads[t].control.exited);
        thread_join(search_threads[t].handle);
        search_threads[t].handle = 0;
    }
    helpers_running = 0;
    threads_exit_flag.store(false);
}

void threads_release_for_exit() {
    threads_exit_flag.store(true);
    for (int t = 1; t <= helpers_running; ++t) signal_post(search_threads[t].start);
}

int threads_helper_count() { return helpers_running; }

void threads_search_start() {
    for (int t = 1; t <= helpers_running; ++t) {
        // Cleared again here so that the end of this search never waits on an old flag.
        search_threads[t].control.done.store(false);
        signal_post(search_threads[t].start);
    }
}

void threads_search_end() {
    for (int t = 1; t <= helpers_running; ++t) search_threads[t].control.stop.store(true);
    for (int t = 1; t <= helpers_running; ++t) wait_until_set(search_threads[t].control.done);
}

const BestLine& threads_best_line() {
    const BestLine* best = &search_threads[0].best_lines[0];
    for (int t = 1; t < thread_count; ++t) {
        const BestLine& line = search_threads[t].best_lines[0];
        if (line.depth > best->depth || (line.depth == best->depth && line.value > best->value)) best = &line;
    }
    return *best;
}
