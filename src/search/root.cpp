// search/root.cpp: iterative deepening, the root move loop, its time decisions and the
// "info depth", "info multipv" and "info currmove" lines. An abort lands in search_iterate.
#include <algorithm>
#include <mutex>

#include "board/attack.h"
#include "board/makemove.h"
#include "board/move.h"
#include "search/history.h"
#include "search/lines.h"
#include "search/picker.h"
#include "search/search.h"
#include "search/thread.h"
#include "search/tt.h"
#include "search/types.h"

namespace {

constexpr int EasyMargin = 150;      // centipawns the depth-1 best move must lead the second by
constexpr int DropMargin = 50;       // centipawns below the last iteration that count as a drop
constexpr double EasyShare = 0.2;    // of the soft limit, enough for an easy move
constexpr double QuietShare = 0.6;   // of the soft limit, enough when nothing changed
constexpr double CurrmoveDelay = 1.0;  // seconds before "info currmove" lines start

// Every line of a block with the same figures, the current ones: a line left from an earlier
// depth would otherwise show older ones, and a GUI sees time and nodes run backwards.
void print_reports(int flags, const SearchThread& thread) {
    const char* bound = flags == BoundLower ? " lowerbound" : flags == BoundUpper ? " upperbound" : "";
    double time_ms = thread.current.time * 1000.0;
    std::uint64_t nodes = search_total_nodes();
    lines_block_figures(time_ms, nodes);
    const double nps = time_ms >= SpeedMinTime * 1000.0 ? static_cast<double>(nodes) * 1000.0 / time_ms : 0.0;
    for (int j = 0; j < lines_shown(); ++j) {
        const LineReport& report = thread.shared->line_reports[j];
        const bool mate = report.mate != 0;
        search_send("info multipv %d depth %d seldepth %d score %s %d%s time %.0f nodes %lld nps %.0f pv %s", j + 1,
                    report.depth, report.seldepth, mate ? "mate" : "cp", mate ? report.mate : report.value, bound,
                    time_ms, static_cast<long long>(nodes), nps, report.pv_text);
    }
}

}  // namespace

void search_update_current(SearchThread& thread) {
    SearchCurrent& current = thread.current;
    double time = timer_elapsed_real(current.timer);
    if (time < 0.0) time = 0.0;
    current.time = time;
    const double nodes = static_cast<double>(current.nodes.load(std::memory_order_relaxed));
    current.speed.store(time >= SpeedMinTime ? nodes / time : 0.0, std::memory_order_relaxed);
    current.load = timer_cpu_usage(current.timer);
}

void search_update_root(SearchThread& thread) {
    if (thread.index != 0) return;
    search_update_current(thread);
    if (thread.current.time < CurrmoveDelay) return;
    const RootState& root = thread.root;
    char move_text[8];
    move_to_uci(root.move, move_text, sizeof move_text);
    search_send("info currmove %s currmovenumber %d", move_text, root.move_pos + 1);
}

void search_update_best(SearchThread& thread) {
    search_update_current(thread);
    const int k = thread.current.multipv;
    const BestLine& line = thread.best_lines[k];
    {
        std::lock_guard<std::mutex> lock(thread.shared->report_lock);
        // With one line, any thread's deeper first line is shown. With several, the lines shown
        // are thread 0's, the one thread that searches them all: a helper, which needs a k-th of
        // the work per depth, would put its first line above later lines that thread 0 never
        // brings up to that depth. The helpers still help thread 0 through the shared table.
        const SearchCurrent& current = thread.current;
        const bool record = (thread.index == 0 || thread.shared->limits.multipv == 0) &&
                            lines_record(k, line, current.seldepth, current.time * 1000.0,
                                         current.nodes.load(std::memory_order_relaxed));
        if (record && (line.depth > 1 || (line.depth == 1 && k == thread.shared->limits.multipv))) {
            print_reports(line.flags, thread);
        }
    }

    // 7. The line in progress steers the time decisions, a later line as well as the first.
    if (thread.index == 0 && line.depth > 1) {
        RootState& root = thread.root;
        if (line.value <= root.last_value - DropMargin) {
            root.drop = true;
            root.easy = false;
            root.stop_ready = false;
        } else {
            root.drop = false;
        }
    }
}

void search_prepare(Position& pos, SearchThread& thread) {
    MoveList& list = thread.root.list;
    // 1. A fixed order first: from-square, to-square, promotion piece.
    for (int i = 0; i < list.count; ++i) {
        const Move move = list.moves[i];
        list.scores[i] = static_cast<std::int16_t>(-(((move & 0xFFF) * 4) + ((move >> 12) & 3)));
    }
    sort_moves(list);
    // 2., 3., 4. The table move, then captures by value, then the rest in that order.
    const TtProbe probe = tt_probe(pos.key, 0);
    score_moves(list, pos, 0, probe.found ? probe.move : NoMove, thread);
    sort_moves(list);
}

namespace {

// 3.1. Whether the move heads an earlier line of this depth (MultiPV): it is not searched again.
bool heads_earlier_line(const SearchThread& thread, int k, Move move) {
    for (int j = 0; j < k; ++j) {
        if (thread.best_lines[j].move == move) return true;
    }
    return false;
}

// 3.4. One root move, made and unmade here: the open window for the first move (every move at
// depth 1), a null window for the rest. A later move that beats alpha is a change of mind: it
// takes away the easy and quiet stops and is searched again with the open window.
int search_root_move(Position& pos, Move move, int a, int beta, int new_depth, bool open_window,
                     bool capture_extension, SearchMove* child_pv, SearchThread& thread) {
    UndoRecord undo;
    board_make_move(pos, move, undo);
    int v;
    if (open_window) {
        v = -search_full(pos, -beta, -a, new_depth, 1, child_pv, NodePV, capture_extension, thread);
    } else {
        v = -search_full(pos, -a - 1, -a, new_depth, 1, child_pv, NodeCut, capture_extension, thread);
        if (v > a) {
            RootState& root = thread.root;
            root.change = true;
            root.easy = false;
            root.stop_ready = false;
            search_update_root(thread);
            v = -search_full(pos, -beta, -a, new_depth, 1, child_pv, NodePV, capture_extension, thread);
        }
    }
    board_unmake_move(pos, move, undo);
    return v;
}

// 3.6. The move's line becomes line k of this depth, and is reported.
void record_root_line(SearchThread& thread, Move move, int value, int depth, const SearchMove* child_pv) {
    BestLine& line = thread.best_lines[thread.current.multipv];
    line.move = move;
    line.value = value;
    line.flags = BoundExact;
    line.depth = depth;
    search_pv_join(line.pv, move, child_pv);
    search_update_best(thread);
}

}  // namespace

int search_root(Position& pos, int alpha, int beta, int depth, bool first, SearchThread& thread) {
    // 1. The root counts as a node but never polls.
    search_count_node(thread);
    --thread.control.poll_countdown;

    // 2. Line 0 values every move afresh; later lines keep the values of the skipped moves.
    RootState& root = thread.root;
    MoveList& list = root.list;
    const int k = thread.current.multipv;
    if (k == 0) {
        for (int i = 0; i < list.count; ++i) list.scores[i] = static_cast<std::int16_t>(ValueNone);
    }
    int best = ValueNone;
    int a = alpha;

    CheckerSet checkers;
    attack_checkers(checkers, pos);
    const bool in_check = checkers.checker_count != 0;
    SearchMove child_pv[PvBufferSize];

    // 3. Every root move.
    for (int i = 0; i < list.count; ++i) {
        const Move move = list.moves[i];
        if (heads_earlier_line(thread, k, move)) continue;

        // 3.2.
        root.depth = depth;
        root.move = move;
        root.move_pos = i;
        root.move_nb = list.count;
        search_update_root(thread);

        // 3.3.
        const bool single_reply = in_check && list.count == 1;
        bool capture_extension;
        const int new_depth = search_new_depth(depth, move, pos, single_reply, true, false, capture_extension);

        // 3.4.
        const bool open_window = first || best == ValueNone;
        const int v = search_root_move(pos, move, a, beta, new_depth, open_window, capture_extension, child_pv, thread);

        // 3.5.
        list.scores[i] = static_cast<std::int16_t>(v > a ? std::min(v, ValueMate) : -ValueMate);

        // 3.6. A new best line.
        if (v > best) {
            if (best == ValueNone || v > a) record_root_line(thread, move, v, depth, child_pv);
            best = v;
            if (v > a && !first) a = v;
        }
    }

    // 4., 5.
    sort_moves(list);
    // Only thread 0 writes its line back. A line slot is as deep as any search can ask for
    // and holds no bound, so a result searched there is not stored over it until the next
    // search: a helper's long line, written while thread 0 still works on shallower depths,
    // would take exactly the positions thread 0 most needs out of the table.
    if (thread.index == 0 && best > -ValueMate && best < ValueMate) tt_store_pv(pos, thread.best_lines[k].pv);
    return best;
}

namespace {

// 5. Helpers search silently until they are stopped (when threads_diverge is set, each
// leaving out its own pattern of depths). A stop that came between two polls is also seen between iterations, where it ends
// the search as the abort would.
void iterate_helper(SearchThread& thread) {
    ThreadControl& control = thread.control;
    for (int depth = 1; depth <= MaxIterationDepth && !control.stop.load(); ++depth) {
        if (threads_diverge && helper_skips_depth(thread.index, depth)) continue;
        thread.current.depth = depth;
        control.may_abort = true;
        thread.pos = thread.shared->root_position;
        search_root(thread.pos, -ValueMate, ValueMate, depth, depth <= 1, thread);
        search_update_current(thread);
    }
}

// 6.2.5. to 6.2.7. After a line of an iteration of thread 0: the easy-move and drop marks, and
// whether the limits allow stopping now.
void judge_iteration(SearchThread& thread, int depth, bool last_line) {
    const SearchLimits& limits = thread.shared->limits;
    RootState& root = thread.root;
    if (depth == 1) {
        root.easy = root.list.count >= 2 && root.list.scores[0] >= root.list.scores[1] + EasyMargin;
    } else {
        root.previous_drop = root.drop;
        root.drop = false;
    }
    root.last_value = thread.best_lines[0].value;

    // 6.2.7. Limits.
    if (limits.depth_limited && last_line && depth >= limits.depth_limit) root.stop_ready = true;
    if (limits.time_limited) {
        const double time = thread.current.time;
        if (time >= limits.soft_limit && !root.previous_drop) root.stop_ready = true;
        if (time >= EasyShare * limits.soft_limit && root.easy) root.stop_ready = true;
        if (time >= QuietShare * limits.soft_limit && !root.previous_drop && !root.change) {
            root.stop_ready = true;
        }
    }
}

// 6. The main thread reports and decides when to stop.
void iterate_main(SearchThread& thread) {
    ThreadControl& control = thread.control;
    SearchCurrent& current = thread.current;
    RootState& root = thread.root;
    const SearchLimits& limits = thread.shared->limits;
    for (int depth = 1; depth <= MaxIterationDepth; ++depth) {
        current.multipv = 0;
        search_send("info depth %d", depth);
        for (int k = 0; k <= limits.multipv; ++k) {
            // 6.2.1., 6.2.2.
            current.depth = depth;
            current.multipv = k;
            root.drop = false;
            root.change = false;
            thread.pos = thread.shared->root_position;
            search_root(thread.pos, -ValueMate, ValueMate, depth, depth <= 1, thread);
            search_update_current(thread);

            // 6.2.3.
            const bool last_line = k == limits.multipv;
            if (last_line) {
                search_send("info depth %d seldepth %d time %.0f nodes %lld nps %.0f tbhits %llu", depth, current.seldepth,
                            current.time * 1000.0, static_cast<long long>(search_total_nodes()), search_total_speed(),
                            static_cast<unsigned long long>(search_total_tb_hits()));
            }

            // 6.2.4. From here on a poll may end the search: a best move exists.
            control.may_abort = true;

            // 6.2.5. to 6.2.7.
            judge_iteration(thread, depth, last_line);

            // 6.2.8.
            if (control.stop.load() || (root.stop_ready && !limits.infinite)) return;
        }
    }
}

}  // namespace

void search_iterate(SearchThread& thread) {
    SearchCurrent& current = thread.current;
    RootState& root = thread.root;
    try {
        // 2., 3., 4.
        root.list = thread.shared->root_list;
        thread.pos = thread.shared->root_position;
        timer_reset(current.timer);
        timer_start(current.timer);
        history_clear(thread);
        search_prepare(thread.pos, thread);

        // 5., 6.
        if (thread.index != 0) {
            iterate_helper(thread);
        } else {
            iterate_main(thread);
        }
    } catch (const SearchAbort&) {
        // 1. The last completed work stays in the best lines. An abort before any root move
        // was complete leaves none: the first move of the ordered list is played, unsearched
        // (depth 0), so that the move played is always legal.
        BestLine& line = thread.best_lines[0];
        if (line.move == NoMove && root.list.count > 0) {
            line = BestLine{};
            line.move = root.list.moves[0];
            line.value = ValueNone;
            line.flags = BoundExact;
            line.depth = 0;
            line.pv[0] = line.move;
        }
        search_update_current(thread);
    }
}
