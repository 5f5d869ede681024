// search/records.cpp: the shared search records, the line output of the searches, and the
// reset of every thread's records before a search.
#include <cstdarg>
#include <cstdio>

#include "search/lines.h"
#include "search/thread.h"
#include "search/types.h"

SearchShared search_shared;

namespace {

// Bytes of stack for one formatted line, terminator included: vsnprintf cuts a longer line to 4095
// characters.
constexpr int SearchLineSize = 4096;

}  // namespace

// The finished text goes out through "%s", so a percent sign in it is not read as a format again.
void search_send(const char* format, ...) {
    if (search_shared.quiet) return;
    char text[SearchLineSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    send_line("%s", text);
}

// Call it only while no thread is searching, since many of these fields are plain, not atomic.
void search_clear() {
    search_shared.limits = SearchLimits{};
    for (SearchThread& thread : search_threads) {
        SearchCurrent& current = thread.current;
        timer_reset(current.timer);
        current.seldepth = 0;
        current.depth = 0;
        current.multipv = 0;
        current.nodes.store(0, std::memory_order_relaxed);
        current.tb_hits.store(0, std::memory_order_relaxed);
        current.time = 0.0;
        current.speed.store(0.0, std::memory_order_relaxed);
        current.load = 0.0;

        thread.root = RootState{};
        // Otherwise a helper that is stopped early, or not released, would offer threads_best_line
        // its line from the previous search.
        for (BestLine& line : thread.best_lines) line = BestLine{};

        ThreadControl& control = thread.control;
        control.may_abort = false;
        // threads_search_start clears done but not stop; a helper released with stop still set
        // would leave iterate_helper before depth 1.
        control.stop.store(false);
        control.done.store(false);
        control.exited.store(false);
        control.poll_countdown = PollInterval;
        control.poll_interval = PollInterval;
        control.last_progress_time = 0.0;
    }
    lines_clear(1, 1);
}
