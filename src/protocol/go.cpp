// protocol/go.cpp: the "go" command: its arguments, the time allocation and the search start.
// The command loop stays inside parse_go for the whole search; the poll runs the commands.
#include "protocol/go.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace {

constexpr int DefaultMovesToGo = 30;       // also the most moves a clock is shared among
constexpr double ClockShare = 0.95;        // of the own clock that may be used at all
constexpr double ClockOverhead = 1.0;      // seconds kept back for the GUI and the pipe
constexpr double PonderFactor = 1.25;      // longer moves when the opponent's time is shared
constexpr double MoveTimeSoftFactor = 5.0;
constexpr int SingleMoveDepth = 4;

// The C library's decimal conversion, with values beyond 32 bits held at the bounds
// instead of overflowing; letters read as 0.
int read_int(const std::string& text) {
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

double read_ms(const std::string& text) { return read_int(text) / 1000.0; }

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
        else if (w == "btime") args.btime = read_ms(value);
        else if (w == "depth") args.depth = read_int(value);
        else if (w == "mate") args.mate = read_int(value);
        else if (w == "movestogo") args.movestogo = read_int(value);
        else if (w == "movetime") args.movetime = read_ms(value);
        else if (w == "nodes") args.nodes = std::strtoll(value.c_str(), nullptr, 10);
        else if (w == "winc") args.winc = read_ms(value);
        else if (w == "wtime") args.wtime = read_ms(value);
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

    double move_time = args.movetime;
    if (options.search_time >= 1) move_time = options.search_time;

    if (move_time >= 0.0) {
        limits.time_limited = true;
        limits.soft_limit = MoveTimeSoftFactor * move_time;
        limits.hard_limit = move_time;
    } else if (clock >= 0.0) {
        limits.time_limited = true;
        const double reserve = std::max(0.0, ClockShare * clock - ClockOverhead);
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

// The search start needs the board's move generation and the searches, which land next.
void parse_go(const char*) {}

void go_stop() {
    for (ThreadControl& control : thread_control) control.stop.store(true);
}

void go_ponderhit() { search_limits.infinite = false; }
