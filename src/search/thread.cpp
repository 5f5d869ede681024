// search/thread.cpp: the search threads' records, the node and speed sums, the poll, and the
// helper threads. A thread writes only its own record; the main thread reads the others' counts
// relaxed, and their results only after they have set done.
#include "search/thread.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "eval/eval.h"
#include "search/search.h"
#include "search/tt.h"

SearchThread search_threads[MaxThreads];
int thread_count = 1;
SearchMainPoll search_main_poll = nullptr;
std::atomic<bool> threads_exit_flag{false};
bool threads_fit_processors = true;
bool threads_diverge = false;

namespace {

int helpers_running = 0;   // main thread only
int helpers_released = 0;  // main thread only: helpers released by the current search

// A helper that has finished its search sets its done flag under this lock and wakes the main
// thread, which sleeps on the condition until every helper it released is done.
std::mutex done_mutex;
std::condition_variable done_condition;

// The records are numbered once, before anything can read them.
const bool numbered = [] {
    for (int t = 0; t < MaxThreads; ++t) search_threads[t].index = t;
    return true;
}();

// Helper t skips depth d when ((d + phase) / size) is odd: helpers of size 1 alternate
// between the odd and the even depths, those of size 2 keep two depths and leave two, and
// so on; the phases spread each size's helpers over its pattern. Twenty helpers make one round.
constexpr int SkipPatterns = 20;
constexpr int SkipSize[SkipPatterns] = {1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};
constexpr int SkipPhase[SkipPatterns] = {0, 1, 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 6, 7};

}  // namespace

bool helper_skips_depth(int t, int depth) {
    if (t <= 0 || depth <= 1 || depth >= MaxIterationDepth) return false;
    const int i = (t - 1) % SkipPatterns;
    return ((depth + SkipPhase[i]) / SkipSize[i]) % 2 == 1;
}

std::uint64_t search_total_nodes() {
    std::uint64_t total = 0;
    // Relaxed: the other threads' counts may be a poll interval stale, which a report tolerates.
    for (int t = 0; t < thread_count; ++t) {
        total += search_threads[t].current.nodes.load(std::memory_order_relaxed);
    }
    return total;
}

std::uint64_t search_total_tb_hits() {
    std::uint64_t total = 0;
    // Relaxed, as the node counts are.
    for (int t = 0; t < thread_count; ++t) {
        total += search_threads[t].current.tb_hits.load(std::memory_order_relaxed);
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
        // Release (by the lock): the main thread reads this thread's records once it sees done.
        {
            std::lock_guard<std::mutex> lock(done_mutex);
            thread.control.done.store(true);
        }
        done_condition.notify_one();
    }
}

void threads_start() {
    const int wanted = thread_count;
    int started = 1;
    for (int t = 1; t < wanted; ++t) {
        SearchThread& thread = search_threads[t];
        {
            std::lock_guard<std::mutex> lock(thread.start.mutex);
            thread.start.count = 0;
        }
        thread.control.exited.store(false);
        thread.control.done.store(false);
        if (!thread_try_start(helper_thread_main, t, HelperStackBytes, thread.handle)) break;
        started = t + 1;
    }
    helpers_running = started - 1;
    if (started < wanted) {
        // The tables of the threads that could not start are given back.
        for (int t = started; t < wanted; ++t) eval_tables_free(search_threads[t].eval);
        thread_count = started;
        search_send("info string Number of Threads: %d running instead of %d (no room for more)", started,
                    wanted);
    }
}

void threads_exit() {
    threads_exit_flag.store(true);
    for (int t = 1; t <= helpers_running; ++t) signal_post(search_threads[t].start);
    for (int t = 1; t <= helpers_running; ++t) {
        // The join sleeps until the helper has left its loop.
        thread_join(search_threads[t].handle);
        search_threads[t].handle = 0;
    }
    helpers_running = 0;
    helpers_released = 0;
    threads_exit_flag.store(false);
}

void threads_release_for_exit() {
    threads_exit_flag.store(true);
    for (int t = 1; t <= helpers_running; ++t) signal_post(search_threads[t].start);
}

int threads_helper_count() { return helpers_running; }

void threads_search_start(bool release_helpers) {
    // No more search threads than processors the engine may use: on fewer processors than
    // threads, every thread would get a share of one, and thread 0, which decides when the
    // search ends, would wait on the others' turns (8 threads on 4 processors reached the
    // bench depth more than twice as late as 4 threads).
    helpers_released = release_helpers ? helpers_running : 0;
    if (threads_fit_processors) helpers_released = std::min(helpers_released, processors_available() - 1);
    tt_set_threads(helpers_released > 0);
    for (int t = 1; t <= helpers_released; ++t) {
        // Cleared again here so that the end of this search never waits on an old flag.
        search_threads[t].control.done.store(false);
        signal_post(search_threads[t].start);
    }
}

void threads_search_end() {
    for (int t = 1; t <= helpers_released; ++t) search_threads[t].control.stop.store(true);
    std::unique_lock<std::mutex> lock(done_mutex);
    done_condition.wait(lock, [] {
        for (int t = 1; t <= helpers_released; ++t) {
            if (!search_threads[t].control.done.load()) return false;
        }
        return true;
    });
}

const BestLine& threads_best_line() {
    const BestLine* best = &search_threads[0].best_lines[0];
    for (int t = 1; t < thread_count; ++t) {
        const BestLine& line = search_threads[t].best_lines[0];
        // A helper stopped before it had a line (a search of a millisecond) offers none.
        if (line.move == NoMove) continue;
        if (line.depth > best->depth || (line.depth == best->depth && line.value > best->value)) best = &line;
    }
    return *best;
}
