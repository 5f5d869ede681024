// protocol/pace.cpp: the wait of a weakened level before it answers.
#include "protocol/pace.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/platform.h"
#include "protocol/uci.h"
#include "search/thread.h"

namespace {

constexpr auto PaceTick = std::chrono::milliseconds(1);  // between two looks at the input

}  // namespace

double pace_answer_time(const GoArguments& args, const GoOptions& options, const SearchLimits& limits,
                        const StrengthPlan& plan, int root_moves) {
    if (!plan.active || root_moves < 2) return 0.0;
    if (args.infinite || args.ponder || args.movetime >= 0.0 || options.search_time >= 1) return 0.0;
    if (args.depth >= 0 || options.search_depth >= 1 || args.mate >= 0 || args.nodes >= 0) return 0.0;
    if (!limits.time_limited) return 0.0;
    // The planned time of the move is within the clock's reserve, so the wait never costs the game.
    return std::max(0.0, PaceShare * std::min(limits.soft_limit, limits.hard_limit));
}

void pace_wait(double start, double answer_time) {
    // Thread 0's stop flag tells that "stop" came: the search that ended may have left it set.
    std::atomic<bool>& stop = search_threads[0].control.stop;
    const bool was_stopped = stop.load();
    stop.store(false);
    while (now_real() - start < answer_time && !stop.load()) {
        if (input_available()) {
            uci_execute_line();
        } else {
            std::this_thread::sleep_for(PaceTick);
        }
    }
    if (was_stopped) stop.store(true);
}
