// search/root.cpp: iterative deepening, the root move loop, its time decisions and the
// "info depth", "info multipv" and "info currmove" lines. An abort lands in search_iterate.
#include <algorithm>
#include <cstdio>
#include <mutex>

#include "board/attack.h"
#include "board/makemove.h"
#include "board/move.h"
#include "search/history.h"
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

// For each LineReport entry, the line index of the reporting depth it holds (0 for the first
// line, -1 for an entry left over from an earlier depth). Guarded by report_lock.
int report_line_of[MaxLines];

int mate_distance(int value) {
    if (value < -ValueMateBound) return -((value + ValueMate) / 2);
    if (value > ValueMateBound) return (ValueMate + 1 - value) / 2;
    return 0;
}

void pv_to_text(const Move* pv, char* text) {
    int length = 0;
    text[0] = '\0';
    for (int i = 0; i <= MaxPvMoves && pv[i] != NoMove; ++i) {
        if (PvTextSize - length < 6) break;
        char move_text[8];
        move_to_uci(pv[i], move_text, sizeof move_text);
        const int room = PvTextSize - length;
        const int written = std::snprintf(text + length, room, "%s%s", length > 0 ? " " : "", move_text);
        if (written < 0 || written >= room) {
            text[length] = '\0';  // a move is shown whole or not at all
            break;
        }
        length += written;
    }
}

void fill_report(LineReport& report, const BestLine& line, const SearchThread& thread) {
    const SearchCurrent& current = thread.current;
    report.mate = mate_distance(line.value);
    report.depth = line.depth;
    report.seldepth = current.seldepth;
    report.value = line.value;
    report.time_ms = current.time * 1000.0;
    report.nodes = current.nodes.load(std::memory_order_relaxed);
    pv_to_text(line.pv, report.pv_text);
}

// A later line goes among the other later lines of its depth, sorted by value; the first entry
// always stays the line "bestmove" would name. Returns false when the line is not recorded.
bool record_later_line(int k, const BestLine& line, const SearchThread& thread) {
    if (line.depth != line_reports[0].depth) return false;  // the first line has moved on
    const int last = std::min(search_limits.multipv, MaxLines - 1);
    int live = 0;
    while (live + 1 <= last && report_line_of[live + 1] >= 1) ++live;

    for (int q = 1; q <= live; ++q) {
        if (report_line_of[q] != k) continue;
        for (int j = q; j < live; ++j) {
            line_reports[j] = line_reports[j + 1];
            report_line_of[j] = report_line_of[j + 1];
        }
        report_line_of[live] = -1;
        --live;
        break;
    }
    if (live + 1 > last) return false;

    int at = live + 1;
    for (int j = 1; j <= live; ++j) {
        if (line_reports[j].value < line.value) {
            at = j;
            break;
        }
    }
    for (int j = live; j >= at; --j) {
        line_reports[j + 1] = line_reports[j];
        report_line_of[j + 1] = report_line_of[j];
    }
    fill_report(line_reports[at], line, thread);
    report_line_of[at] = k;
    return true;
}

bool same_first_move(const char* a, const char* b) {
    for (int i = 0;; ++i) {
        const bool a_end = a[i] == '\0' || a[i] == ' ';
        const bool b_end = b[i] == '\0' || b[i] == ' ';
        if (a_end || b_end) return a_end && b_end && i > 0;
        if (a[i] != b[i]) return false;
    }
}

// The first line of a new best move. Entries left from the previous depth stay until their
// lines are searched again; one that names the new first move gives its place to the line the
// new one replaces, so that the lines shown always name different moves.
void record_first_line(const BestLine& line, const SearchThread& thread) {
    const LineReport replaced = line_reports[0];
    fill_report(line_reports[0], line, thread);
    report_line_of[0] = 0;
    const int last = std::min(search_limits.multipv, MaxLines - 1);
    for (int j = 1; j <= last; ++j) {
        if (same_first_move(line_reports[j].pv_text, line_reports[0].pv_text)) line_reports[j] = replaced;
    }
    for (int j = 1; j < MaxLines; ++j) report_line_of[j] = -1;
}

void print_reports(int flags) {
    const char* bound = flags == BoundLower ? " lowerbound" : flags == BoundUpper ? " upperbound" : "";
    for (int j = 0; j <= search_limits.multipv && j < MaxLines; ++j) {
        const LineReport& report = line_reports[j];
        // A helper can report a deeper first line before thread 0 has any later line.
        if (report.pv_text[0] == '\0') continue;
        const bool mate = report.mate != 0;
        search_send("info multipv %d depth %d seldepth %d score %s %d%s time %.0f nodes %lld pv %s", j + 1,
                    report.depth, report.seldepth, mate ? "mate" : "cp", mate ? report.mate : report.value, bound,
                    report.time_ms, static_cast<long long>(report.nodes), report.pv_text);
    }
}

}  // namespace

void search_update_current(SearchThread& thread) {
    SearchCurrent& current = thread.current;
    double time = timer_elapsed_real(current.timer);
    if (time < 0.0) time = 0.0;
    current.time = time;
    const double nodes = static_cast<double>(current.nodes.load(std::memory_order_relaxed));
    current.speed.store(time >= 1.0 ? nodes / time : 0.0, std::memory_order_relaxed);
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
        std::lock_guard<std::mutex> lock(report_lock);
        bool record;
        if (k == 0) {
            // The deepest line of any thread, then the best one, is the one shown.
            const BestLine& first = thread.best_lines[0];
            record = line_reports[0].depth < first.depth ||
                     (line_reports[0].depth == first.depth && line_reports[0].value < first.value);
            if (record) record_first_line(line, thread);
        } else {
            record = record_later_line(k, line, thread);
        }
        if (record && (line.depth > 1 || (line.depth == 1 && k == search_limits.multipv))) {
            print_reports(line.flags);
        }
    }

    // Only the first line steers the time decisions: later lines are worse by nature.
    if (thread.index == 0 && k == 0 && line.depth > 1) {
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

        // 3.1. Moves that head an earlier line of this depth.
        bool taken = false;
        for (int j = 0; j < k && !taken; ++j) taken = thread.best_lines[j].move == move;
        if (taken) continue;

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

        // 3.4. Open window for the first move (every move at depth 1), null window for the rest.
        UndoRecord undo;
        board_make_move(pos, move, undo);
        int v;
        if (first || best == ValueNone) {
            v = -search_full(pos, -beta, -a, new_depth, 1, child_pv, NodePV, capture_extension, thread);
        } else {
            v = -search_full(pos, -a - 1, -a, new_depth, 1, child_pv, NodeCut, capture_extension, thread);
            if (v > a) {
                root.change = true;
                root.easy = false;
                root.stop_ready = false;
                search_update_root(thread);
                v = -search_full(pos, -beta, -a, new_depth, 1, child_pv, NodePV, capture_extension, thread);
            }
        }
        board_unmake_move(pos, move, undo);

        // 3.5.
        list.scores[i] = static_cast<std::int16_t>(v > a ? std::min(v, ValueMate) : -ValueMate);

        // 3.6. A new best line.
        if (v > best) {
            if (best == ValueNone || v > a) {
                BestLine& line = thread.best_lines[k];
                line.move = move;
                line.value = v;
                line.flags = BoundExact;
                line.depth = depth;
                search_pv_join(line.pv, move, child_pv);
                search_update_best(thread);
            }
            best = v;
            if (v > a && !first) a = v;
        }
    }

    // 4., 5.
    sort_moves(list);
    if (best > -ValueMate && best < ValueMate) tt_store_pv(pos, thread.best_lines[k].pv);
    return best;
}

void search_iterate(SearchThread& thread) {
    ThreadControl& control = thread.control;
    SearchCurrent& current = thread.current;
    RootState& root = thread.root;
    Position& pos = thread.pos;
    try {
        // 2., 3., 4.
        root.list = game_root_list;
        pos = search_root_position;
        timer_reset(current.timer);
        timer_start(current.timer);
        history_clear(thread);
        search_prepare(pos, thread);

        // 5. Helpers search silently until they are stopped. A stop that came between two polls
        // is also seen between iterations, where it ends the search as the abort would.
        if (thread.index != 0) {
            for (int depth = 1; depth <= MaxIterationDepth && !control.stop.load(); ++depth) {
                current.depth = depth;
                control.may_abort = true;
                pos = search_root_position;
                search_root(pos, -ValueMate, ValueMate, depth, depth <= 1, thread);
                search_update_current(thread);
            }
            return;
        }

        // 6. The main thread reports and decides when to stop.
        const SearchLimits& limits = search_limits;
        for (int depth = 1; depth <= MaxIterationDepth; ++depth) {
            current.multipv = 0;
            search_send("info depth %d", depth);
            for (int k = 0; k <= limits.multipv; ++k) {
                // 6.2.1., 6.2.2.
                current.depth = depth;
                current.multipv = k;
                root.drop = false;
                root.change = false;
                pos = search_root_position;
                search_root(pos, -ValueMate, ValueMate, depth, depth <= 1, thread);
                search_update_current(thread);

                // 6.2.3.
                const bool last_line = k == limits.multipv;
                if (last_line) {
                    search_send("info depth %d seldepth %d time %.0f nodes %lld nps %.0f", depth, current.seldepth,
                                current.time * 1000.0, static_cast<long long>(search_total_nodes()), search_total_speed());
                }

                // 6.2.4. From here on a poll may end the search: a best move exists.
                control.may_abort = true;

                // 6.2.5., 6.2.6.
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
                    const double time = current.time;
                    if (time >= limits.soft_limit && !root.previous_drop) root.stop_ready = true;
                    if (time >= EasyShare * limits.soft_limit && root.easy) root.stop_ready = true;
                    if (time >= QuietShare * limits.soft_limit && !root.previous_drop && !root.change) {
                        root.stop_ready = true;
                    }
                }

                // 6.2.8.
                if (control.stop.load() || (root.stop_ready && !limits.infinite)) return;
            }
        }
    } catch (const SearchAbort&) {
        // 1. The last completed work stays in the best lines.
        search_update_current(thread);
    }
}
