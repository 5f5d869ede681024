// protocol/go.cpp: the "go" command: its arguments, the time allocation and the search start.
// The command loop stays inside parse_go for the whole search; the poll runs the commands.
#include "protocol/go.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "board/move.h"
#include "board/movegen.h"
#include "platform/platform.h"
#include "protocol/book.h"
#include "protocol/option.h"
#include "protocol/pace.h"
#include "protocol/position.h"
#include "protocol/bitbase.h"
#include "protocol/report.h"
#include "protocol/settings.h"
#include "protocol/uci.h"
#include "search/lines.h"
#include "search/search.h"
#include "search/thread.h"
#include "search/tt.h"

namespace {

constexpr int DefaultMovesToGo = 30;       // also the most moves a clock is shared among
constexpr double ClockShare = 0.95;        // of the own clock that may be used at all
constexpr double PonderFactor = 1.25;      // longer moves when the opponent's time is shared
constexpr double MoveTimeSoftFactor = 5.0;
constexpr int SingleMoveDepth = 4;
constexpr double MinMoveTime = 0.001;      // seconds a "go movetime" leaves at least

// The C library's decimal conversion, with values beyond 32 bits held at the bounds
// instead of overflowing; letters read as 0.
int read_int(const std::string& text) {
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

double read_ms(const std::string& text) { return read_int(text) / 1000.0; }

// A clock or move time below 0 is still a limit: the engine then moves at once, as with 0.
double read_time_ms(const std::string& text) { return std::max(0.0, read_ms(text)); }

std::vector<std::string> split_blanks(const char* line) {
    std::vector<std::string> words;
    const char* p = line;
    while (*p != '\0') {
        while (*p == ' ') ++p;
        const char* start = p;
        while (*p != '\0' && *p != ' ') ++p;
        if (p > start) words.emplace_back(start, p);
    }
    return words;
}

bool is_value_keyword(const std::string& w) {
    static const char* const Keywords[] = {"binc", "btime", "depth", "mate", "movestogo",
                                           "movetime", "nodes", "winc", "wtime"};
    for (const char* k : Keywords) {
        if (w == k) return true;
    }
    return false;
}

bool is_keyword(const std::string& w) {
    return is_value_keyword(w) || w == "infinite" || w == "ponder" || w == "searchmoves";
}

// Keeps only the listed moves that are legal; all of them when none is.
void restrict_root(MoveList& list, const std::vector<std::string>& searchmoves) {
    if (searchmoves.empty()) return;
    MoveList kept;
    kept.count = 0;
    for (int i = 0; i < list.count; ++i) {
        char text[8];
        move_to_uci(list.moves[i], text, sizeof text);
        for (const std::string& wanted : searchmoves) {
            if (wanted == text) {
                kept.moves[kept.count] = list.moves[i];
                kept.scores[kept.count] = list.scores[i];
                ++kept.count;
                break;
            }
        }
    }
    if (kept.count > 0) list = kept;
}

}  // namespace

GoArguments go_read_arguments(const char* line) {
    GoArguments args;
    const std::vector<std::string> words = split_blanks(line);
    bool in_searchmoves = false;
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (!is_keyword(w)) {
            if (in_searchmoves) args.searchmoves.push_back(w);
            continue;
        }
        in_searchmoves = false;
        if (w == "infinite") {
            args.infinite = true;
            continue;
        }
        if (w == "ponder") {
            args.ponder = true;
            continue;
        }
        if (w == "searchmoves") {
            in_searchmoves = true;
            continue;
        }
        if (i + 1 >= words.size()) fatal_error("parse_go(): missing argument\n");
        const std::string& value = words[++i];
        if (w == "binc") args.binc = read_ms(value);
        else if (w == "btime") args.btime = read_time_ms(value);
        else if (w == "depth") args.depth = read_int(value);
        else if (w == "mate") args.mate = read_int(value);
        else if (w == "movestogo") args.movestogo = read_int(value);
        else if (w == "movetime") args.movetime = read_time_ms(value);
        else if (w == "nodes") args.nodes = std::strtoll(value.c_str(), nullptr, 10);
        else if (w == "winc") args.winc = read_ms(value);
        else if (w == "wtime") args.wtime = read_time_ms(value);
    }
    return args;
}

SearchLimits go_compute_limits(const GoArguments& args, bool white_to_move,
                               const GoOptions& options) {
    SearchLimits limits{};

    const int depth = options.search_depth >= 1 ? options.search_depth : args.depth;
    if (depth >= 0) {
        limits.depth_limited = true;
        limits.depth_limit = depth;
    } else if (args.mate >= 0) {
        limits.depth_limited = true;
        limits.depth_limit = static_cast<int>(std::min<long long>(2LL * args.mate - 1, INT_MAX));
    }

    const double clock = white_to_move ? args.wtime : args.btime;
    double increment = white_to_move ? args.winc : args.binc;
    int moves_to_go = args.movestogo;
    if (moves_to_go <= 0 || moves_to_go > DefaultMovesToGo) moves_to_go = DefaultMovesToGo;
    if (increment < 0.0) increment = 0.0;

    // A GUI's fixed move time covers the whole round trip: the overhead comes off it, as off a
    // clock, but the engine still thinks for a millisecond.
    double move_time = args.movetime;
    if (move_time >= 0.0) move_time = std::max(MinMoveTime, move_time - options.move_overhead_ms / 1000.0);
    if (options.search_time >= 1) move_time = options.search_time;

    if (move_time >= 0.0) {
        limits.time_limited = true;
        limits.soft_limit = MoveTimeSoftFactor * move_time;
        limits.hard_limit = move_time;
    } else if (clock >= 0.0) {
        limits.time_limited = true;
        const double overhead = options.move_overhead_ms / 1000.0;
        const double reserve = std::max(0.0, ClockShare * clock - overhead);
        const double total = reserve + increment * (moves_to_go - 1);
        const double factor = options.ponder ? PonderFactor : 1.0;
        limits.soft_limit = std::min(total / moves_to_go * factor, reserve);
        limits.hard_limit = std::min(std::max(limits.soft_limit, 0.5 * total), reserve);
    }

    limits.infinite = args.infinite || args.ponder;

    if (args.nodes >= 0) {
        limits.node_limited = true;
        limits.node_limit = static_cast<std::uint64_t>(args.nodes);
    }

    // Held inside the lines each thread keeps; the option's value is stored unchecked.
    limits.multipv = std::clamp(options.multipv, 1, MaxLines) - 1;
    return limits;
}

namespace {

// A weaker level: a node budget, and lines of its own to choose from. A node limit below the
// poll interval is tested at every limit's worth of nodes; a level's budget is met within a
// sixteenth of it, so that the levels differ as their budgets do.
void launch_limit_nodes(SearchLimits& limits, const StrengthPlan& strength) {
    if (strength.active) {
        if (!limits.node_limited || strength.nodes < limits.node_limit) limits.node_limit = strength.nodes;
        limits.node_limited = true;
        limits.multipv = std::min(std::max(strength.lines - 1, limits.multipv), MaxLines - 1);
    }
    std::uint64_t interval_nodes = limits.node_limit;
    if (strength.active) interval_nodes = std::min(interval_nodes, limits.node_limit / StrengthPollShare);
    if (limits.node_limited && interval_nodes < static_cast<std::uint64_t>(PollInterval)) {
        const int interval = std::max(1, static_cast<int>(interval_nodes));
        for (SearchThread& thread : search_threads) {
            thread.control.poll_interval = interval;
            thread.control.poll_countdown = interval;
        }
    }
}

// A book move as thread 0's line, never while pondering, nor while the GUI analyses, nor in
// Chess960: a book holds standard games only. False when the book has none.
bool launch_book_move(SearchLimits& limits) {
    if (!option_get_flag("OwnBook") || option_get_flag("UCI_AnalyseMode") || limits.infinite ||
        option_get_flag("UCI_Chess960") || game_position.castle_chess960) {
        return false;
    }
    const Move book_move = book_choose_move(game_position);
    if (book_move == NoMove) return false;
    limits.multipv = 0;  // a book move is one line, printed at depth 1
    BestLine& line = search_threads[0].best_lines[0];
    line = BestLine{};
    line.move = book_move;
    line.value = 1;
    line.flags = BoundExact;
    line.depth = 1;
    line.pv[0] = book_move;
    search_update_best(search_threads[0]);
    return true;
}

// The root moves in generation order, narrowed to "searchmoves"; no more lines than moves (at
// least line 0 even without a move, so that the iterations still end at their depth limit); a
// forced move, or none, needs no deep search.
void launch_root_moves(SearchLimits& limits, const std::vector<std::string>& searchmoves, int shown_lines) {
    search_shared.root_position = game_position;
    movegen_legal(search_shared.root_list, search_shared.root_position);
    restrict_root(search_shared.root_list, searchmoves);
    // Without a move the result is known: GUIs show it from this line.
    if (search_shared.root_list.count == 0) {
        search_send(board_is_mate(search_shared.root_position) ? "info depth 0 score mate 0" : "info depth 0 score cp 0");
    }
    if (search_shared.root_list.count <= limits.multipv) limits.multipv = std::max(0, search_shared.root_list.count - 1);
    lines_clear(limits.multipv + 1, std::min(shown_lines, limits.multipv + 1));
    if (search_shared.root_list.count <= 1) {
        limits.depth_limited = true;
        limits.depth_limit = SingleMoveDepth;
    }
}

}  // namespace

void search_launch(const std::vector<std::string>& searchmoves, const StrengthPlan& strength) {
    SearchLimits& limits = search_shared.limits;

    // 1. Nothing reported yet; every thread starts on line 0. A weaker level's lines are shown
    // only as far as "MultiPV" asks.
    lines_clear(1, 1);
    report_chosen_line = 0;
    for (SearchThread& thread : search_threads) thread.current.multipv = 0;
    const int shown_lines = limits.multipv + 1;
    launch_limit_nodes(limits, strength);

    // 2. A book move ends it.
    if (launch_book_move(limits)) return;

    // 3. to 5. The root moves and the lines.
    launch_root_moves(limits, searchmoves, shown_lines);

    // 6., 7. New table date, and the settings read once for every thread; the bitbase probe
    // as the library stands (it cannot change while a search runs).
    tt_new_search();
    search_read_settings();
    search_shared.bitbase_probe = bitbase_loaded ? bitbase_probe : nullptr;

    // 8. Everything the helpers read is ready: release them. A level of play searches on
    // thread 0 alone, so that its budget and its move do not depend on the thread count.
    threads_search_start(!strength.active);

    // 9. Thread 0 searches on the calling thread.
    search_iterate(search_threads[0]);

    // 10. Then the helpers stop, and their results are read only once each is done.
    threads_search_end();

    // The weaker level chooses among the lines found.
    if (strength.active) {
        int values[MaxLines];
        const int count = lines_count();
        for (int j = 0; j < count; ++j) values[j] = lines_entry(j)->value;
        report_chosen_line = strength_choose(values, count, strength, strength_random);
    }
}

StrengthPlan go_read_strength() {
    if (!option_get_flag("UCI_LimitStrength")) return StrengthPlan{};
    return strength_plan(option_get_number("UCI_Elo"));
}

void parse_go(const char* line) {
    const GoArguments args = go_read_arguments(line);
    GoOptions options;
    options.search_depth = option_get_number("Search Depth");
    options.search_time = option_get_number("Search Time");
    options.ponder = option_get_flag("Ponder");
    options.multipv = option_get_number("MultiPV");
    options.move_overhead_ms = option_get_number("Move Overhead");

    const double start = now_real();
    search_clear();
    search_shared.limits = go_compute_limits(args, game_position.side == White, options);

    searching = true;
    bestmove_held = false;
    hold_bestmove = args.infinite || args.ponder;
    const StrengthPlan strength = go_read_strength();
    search_launch(args.searchmoves, strength);
    for (int t = 0; t < thread_count; ++t) search_update_current(search_threads[t]);
    // A weakened level takes its share of the clock before it answers.
    pace_wait(start, pace_answer_time(args, options, search_shared.limits, strength, search_shared.root_list.count));
    searching = false;
    bestmove_held = hold_bestmove;
    if (!bestmove_held) report_best_move();
}

void go_stop() {
    for (SearchThread& thread : search_threads) thread.control.stop.store(true);
}

void go_ponderhit() { search_shared.limits.infinite = false; }
