// protocol/report.cpp: the input poll of a running search, its progress lines and "bestmove".
// The poll is the one place where a search reads commands; it leaves a search by SearchAbort.
#include "protocol/report.h"

#include "board/move.h"
#include "platform/platform.h"
#include "protocol/go.h"
#include "protocol/uci.h"
#include "search/lines.h"
#include "search/thread.h"
#include "search/tt.h"
#include "search/types.h"

int report_chosen_line = 0;

namespace {

constexpr double ProgressPeriod = 1.0;  // seconds between two progress lines

void send_progress(double time, double load) {
    search_send("info time %.0f nodes %lld nps %.0f cpuload %.0f tbhits %llu", time * 1000.0,
                static_cast<long long>(search_total_nodes()), search_total_speed(), load * 1000.0,
                static_cast<unsigned long long>(search_total_tb_hits()));
    search_send("info hashfull %.0f", tt_used_permille());
}

}  // namespace

void report_poll(SearchThread& thread) {
    ThreadControl& control = thread.control;

    // 1. Figures, and the progress lines once a second.
    report_progress(thread);

    // 2. Waiting commands, run by the same dispatcher as when idle ("stop", "isready", ...).
    if (!search_shared.quiet) {
        while (!control.stop.load() && input_available()) uci_execute_line();
    }

    // 3. Limits.
    RootState& root = thread.root;
    const SearchLimits& limits = search_shared.limits;
    if (limits.depth_limited && root.depth > limits.depth_limit) root.stop_ready = true;
    bool hard_passed = false;
    if (limits.time_limited) {
        const double time = thread.current.time;
        hard_passed = time >= limits.hard_limit;
        if (hard_passed) root.stop_ready = true;
        if (time >= limits.soft_limit && !root.drop && !root.previous_drop && root.move_pos == 0) {
            root.stop_ready = true;
        }
    }
    // A node limit ends the search as "stop" does (nothing the root does can lift it), but
    // only once the driver allows an abort, so that depth 1 is complete.
    if (limits.node_limited && control.may_abort && search_total_nodes() >= limits.node_limit) go_stop();

    // 4. Leave the search. Once the driver allows it: at "stop" or when the limits say so.
    // Before (the first line of depth 1, which can take minutes): only at "stop" or past the
    // hard limit; the driver then plays the best root move completed so far, or the first of
    // the ordered root list. A stopped poll reads no more input, so it must not wait.
    const bool stop = control.stop.load();
    const bool leave = control.may_abort ? stop || (root.stop_ready && !limits.infinite)
                                         : stop || (hard_passed && !limits.infinite);
    if (leave) throw SearchAbort{};
}

void report_progress(SearchThread& thread) {
    SearchCurrent& current = thread.current;
    double time = timer_elapsed_real(current.timer);
    if (time < 0.0) time = 0.0;
    const double nodes = static_cast<double>(current.nodes.load(std::memory_order_relaxed));
    current.time = time;
    current.speed.store(time >= SpeedMinTime ? nodes / time : 0.0, std::memory_order_relaxed);
    current.load = timer_cpu_usage(current.timer);
    if (thread.index != 0) return;

    ThreadControl& control = thread.control;
    if (time >= control.last_progress_time + ProgressPeriod) {
        control.last_progress_time = time;
        send_progress(time, current.load);
    }
}

const BestLine* report_final_line() {
    // The line chosen, else the first line shown. Without any line shown, the threads' own
    // records: the deepest line of any thread, then the best valued, then the lowest thread.
    const BestLine* best = lines_entry(report_chosen_line);
    if (best == nullptr) best = lines_entry(0);
    return best != nullptr ? best : &threads_best_line();
}

void report_best_move() {
    // 1. The figures stored when the search ended; not refreshed for a held result.
    const SearchCurrent& main = search_threads[0].current;
    send_progress(main.time, main.load);

    // 2. The line shown first at the end (or the one a weaker level chose).
    const BestLine* best = report_final_line();

    // 3., 4. No legal move at the root: "0000", the protocol's text for no move.
    if (best->move == NoMove) {
        search_send("bestmove 0000");
        return;
    }
    char move_text[8];
    move_to_uci(best->move, move_text, sizeof move_text);
    const Move reply = best->pv[1];
    if (best->pv[0] == best->move && reply != NoMove && reply != NullMove) {
        char reply_text[8];
        move_to_uci(reply, reply_text, sizeof reply_text);
        search_send("bestmove %s ponder %s", move_text, reply_text);
    } else {
        search_send("bestmove %s", move_text);
    }
}
