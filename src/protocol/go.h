// protocol/go.h: the "go" command, the limits it computes and the commands that steer a search.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/strength.h"
#include "search/types.h"

// The arguments of one "go" line; times in seconds, -1 where absent. A clock or move time that
// is given is never negative: GUIs send a little below 0 when the engine overstepped.
struct GoArguments {
    double wtime = -1.0;
    double btime = -1.0;
    double winc = -1.0;
    double binc = -1.0;
    double movetime = -1.0;
    int depth = -1;
    int mate = -1;
    int movestogo = -1;
    std::int64_t nodes = -1;
    bool infinite = false;
    bool ponder = false;
    std::vector<std::string> searchmoves;  // move texts as given, legal or not
};

// "Move Overhead"'s default, also for searches that read no option (varnel-tool's matches).
constexpr int DefaultMoveOverheadMs = 25;

// The options that shape the limits.
struct GoOptions {
    int search_depth = 0;  // "Search Depth"
    int search_time = 0;   // "Search Time", seconds
    bool ponder = false;   // "Ponder"
    int multipv = 1;       // "MultiPV"
    int move_overhead_ms = DefaultMoveOverheadMs;  // "Move Overhead": clock kept back for the GUI and the pipe
};

// Reads a whole "go ..." line; a value keyword at the end of the line is fatal.
GoArguments go_read_arguments(const char* line);

// The limits of a search from its arguments, the side to move and the options.
SearchLimits go_compute_limits(const GoArguments& args, bool white_to_move,
                               const GoOptions& options);

void parse_go(const char* line);  // a whole "go ..." line, run to its end
// Runs one search of the game position under search_shared.limits; searchmoves restricts the root
// (all legal moves when none of them is legal). An active strength plan adds its node budget
// and its lines, and chooses the line "bestmove" names (report_chosen_line).
void search_launch(const std::vector<std::string>& searchmoves, const StrengthPlan& strength = StrengthPlan{});

// The level of play the options ask for; not active unless "UCI_LimitStrength" is on.
StrengthPlan go_read_strength();
void go_stop();                   // "stop" while searching: every search thread must stop
void go_ponderhit();              // "ponderhit" while searching: the search is no longer infinite
