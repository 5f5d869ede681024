// tools/tool_match.cpp: "varnel-tool match LEVEL_A LEVEL_B [PAIRS] [FIRST] [CLOCK]": self-play
// between two levels, in-process, to calibrate the levels of "UCI_Elo". A level is a UCI_Elo
// value or a plan written NODES,LINES,TEMPERATURE,MAX_LOSS (for trying rows before they enter
// the table). Each opening is played twice with the colours swapped; the board code adjudicates
// every game (mate, stalemate, threefold repetition, fifty moves, insufficient material, or a
// draw after MaxPlies). CLOCK, written SECONDS+INCREMENT, gives each side a clock per game that
// shapes every search as "go wtime btime winc binc" would; a side whose clock runs out loses.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/move.h"
#include "board/movegen.h"
#include "board/position.h"
#include "platform/platform.h"
#include "protocol/go.h"
#include "protocol/option.h"
#include "protocol/position.h"
#include "protocol/report.h"
#include "protocol/strength.h"
#include "protocol/uci.h"
#include "search/lines.h"
#include "search/search.h"
#include "search/tt.h"
#include "search/types.h"
#include "tool.h"

namespace {

constexpr int OpeningPlies = 8;          // random plies from the start position
constexpr int OpeningCheckDepth = 6;     // depth of the search that rejects lopsided openings
constexpr int OpeningMaxScore = 60;      // centipawns either way
constexpr int MaxPlies = 400;            // a game this long is scored a draw
constexpr int MaxOpeningTries = 1000;

enum class Result { WhiteWins, BlackWins, Draw };

struct GameEnd {
    Result result;
    const char* reason;
};

std::string text_of(Move move) {
    char buffer[8];
    move_to_uci(move, buffer, sizeof buffer);
    return buffer;
}

// A game clock: seconds left for each side, and the increment per move.
struct Clock {
    bool on = false;
    double start = 0.0;
    double increment = 0.0;
    double left[2] = {0.0, 0.0};  // White, Black
};

// One search of the game position, as "go" runs it, without printing: to a depth, or under
// the clock when one is on.
Move search_move(const StrengthPlan& plan, int depth_limit, const Clock* clock, int* value) {
    tt_clear();  // each side thinks on its own: nothing from the other side's searches
    search_clear();
    if (depth_limit > 0) {
        search_shared.limits.depth_limited = true;
        search_shared.limits.depth_limit = depth_limit;
    } else if (clock != nullptr && clock->on) {
        GoArguments args;
        args.wtime = clock->left[0];
        args.btime = clock->left[1];
        args.winc = clock->increment;
        args.binc = clock->increment;
        search_shared.limits = go_compute_limits(args, game_position.side == White, GoOptions{});
    }
    searching = true;
    search_launch({}, plan);
    searching = false;
    const BestLine* line = report_final_line();
    if (value != nullptr) *value = line->value;
    return line->move;
}

bool play(const std::string& move) { return uci_play_moves(move.c_str()) == 1; }

// A balanced start: random legal plies from seed, tried again until a short search finds the
// position within OpeningMaxScore. Returns the moves as text.
std::string make_opening(std::uint64_t seed) {
    StrengthRandom random;
    strength_seed(random, seed * 0x2545F4914F6CDD1DULL + 1);
    for (int attempt = 0; attempt < MaxOpeningTries; ++attempt) {
        uci_position_reset();
        std::string moves;
        bool ok = true;
        for (int ply = 0; ply < OpeningPlies && ok; ++ply) {
            MoveList list;
            movegen_legal(list, game_position);
            if (list.count == 0) {
                ok = false;
                break;
            }
            const std::string move = text_of(list.moves[strength_next(random) % static_cast<unsigned>(list.count)]);
            ok = play(move);
            moves += (moves.empty() ? "" : " ") + move;
        }
        if (!ok) continue;
        int value = 0;
        search_move(StrengthPlan{}, OpeningCheckDepth, nullptr, &value);
        if (std::abs(value) <= OpeningMaxScore) return moves;
    }
    std::fprintf(stderr, "varnel-tool match: no balanced opening for seed %llu\n",
                 static_cast<unsigned long long>(seed));
    std::exit(1);
}

bool insufficient_material(const Position& pos) {
    // Kings alone, or one knight or bishop besides them.
    if (pos.pawn_count[0] + pos.pawn_count[1] != 0) return false;
    int minors = 0;
    for (int colour = 0; colour < 2; ++colour) {
        for (int i = 0; pos.piece_squares[colour][i] != 0; ++i) {
            const int piece = pos.cells[pos.piece_squares[colour][i]];
            if ((piece & RookBit) != 0) return false;  // a rook or a queen
            if ((piece & KingBit) == 0) ++minors;
        }
    }
    return minors <= 1;
}

int repetitions(const Position& pos) {
    int count = 1;
    for (int i = 4; i <= pos.halfmove && i <= pos.history_len; i += 2) {
        if (pos.history[pos.history_len - i] == pos.key) ++count;
    }
    return count;
}

// The end of the game in the game position, if it has ended.
bool game_over(const Position& pos, int plies, GameEnd& end) {
    MoveList list;
    Position copy = pos;
    movegen_legal(list, copy);
    const bool white_to_move = pos.side == White;
    if (list.count == 0) {
        if (board_is_mate(pos)) end = {white_to_move ? Result::BlackWins : Result::WhiteWins, "mate"};
        else end = {Result::Draw, "stalemate"};
        return true;
    }
    if (pos.halfmove >= 100) end = {Result::Draw, "fifty moves"};
    else if (repetitions(pos) >= 3) end = {Result::Draw, "repetition"};
    else if (insufficient_material(pos)) end = {Result::Draw, "material"};
    else if (plies >= MaxPlies) end = {Result::Draw, "length"};
    else return false;
    return true;
}

// Plays one game from the opening. lowest_clock receives the least time either side had left
// after a move (seconds), when the clock is on.
GameEnd play_game(const std::string& opening, const StrengthPlan& white, const StrengthPlan& black,
                  std::uint64_t seed, const Clock& start_clock, double& lowest_clock, std::string& moves) {
    uci_position_reset();
    uci_play_moves(opening.c_str());
    moves = opening;
    strength_seed(strength_random, seed);
    Clock clock = start_clock;
    clock.left[0] = clock.left[1] = clock.start;
    GameEnd end{Result::Draw, ""};
    for (int plies = 0; !game_over(game_position, plies, end); ++plies) {
        const int side = game_position.side == White ? 0 : 1;
        const double started = now_real();
        const Move move = search_move(side == 0 ? white : black, 0, &clock, nullptr);
        if (clock.on) {
            clock.left[side] -= now_real() - started;
            if (clock.left[side] < 0.0) return {side == 0 ? Result::BlackWins : Result::WhiteWins, "time"};
            clock.left[side] += clock.increment;
            lowest_clock = std::fmin(lowest_clock, clock.left[side]);
        }
        const std::string text = text_of(move);
        if (move == NoMove || !play(text)) {
            std::fprintf(stderr, "varnel-tool match: illegal move %s after %s\n", text.c_str(), moves.c_str());
            std::exit(1);
        }
        moves += " " + text;
    }
    return end;
}

double elo_of(double score) {
    score = std::fmin(std::fmax(score, 0.001), 0.999);
    return -400.0 * std::log10(1.0 / score - 1.0);
}

// A UCI_Elo value below full strength (which a game without a clock could not limit), or
// NODES,LINES,TEMPERATURE,MAX_LOSS.
bool read_level(const std::string& text, StrengthPlan& plan) {
    unsigned long long nodes = 0;
    int lines = 0, temperature = 0, max_loss = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%llu,%d,%d,%d%c", &nodes, &lines, &temperature, &max_loss, &tail) == 4) {
        if (nodes < 1 || lines < 1 || lines > MaxLines || temperature < 0 || max_loss < 0) return false;
        plan.active = true;
        plan.nodes = nodes;
        plan.lines = lines;
        plan.temperature_cp = temperature;
        plan.max_loss_cp = max_loss;
        return true;
    }
    char* end = nullptr;
    const long elo = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || elo < StrengthEloMin || elo >= StrengthEloMax) return false;
    plan = strength_plan(static_cast<int>(elo));
    return true;
}

int run_match(const std::vector<std::string>& args) {
    if (args.size() < 2 || args.size() > 5) return tool_usage("match");
    StrengthPlan level_a, level_b;
    const int pairs = args.size() > 2 ? std::atoi(args[2].c_str()) : 50;
    const int first = args.size() > 3 ? std::atoi(args[3].c_str()) : 0;
    Clock clock;
    if (args.size() > 4) {
        char tail = 0;
        if (std::sscanf(args[4].c_str(), "%lf+%lf%c", &clock.start, &clock.increment, &tail) != 2 ||
            !(clock.start > 0.0) || !(clock.increment >= 0.0)) {
            return tool_usage("match");
        }
        clock.on = true;
    }
    if (!read_level(args[0], level_a) || !read_level(args[1], level_b) || pairs < 1 || first < 0) {
        return tool_usage("match");
    }

    option_store("Hash", "4");  // small: the table is cleared before every move
    option_store("Number of Threads", "1");
    option_store("OwnBook", "false");
    engine_prepare();
    search_shared.quiet = true;

    int wins = 0, draws = 0, losses = 0;  // of level A
    double lowest_clock = clock.start;
    const double start = now_real();
    for (int pair = first; pair < first + pairs; ++pair) {
        const std::string opening = make_opening(static_cast<std::uint64_t>(pair));
        for (int a_white = 1; a_white >= 0; --a_white) {
            std::string moves;
            const std::uint64_t seed = static_cast<std::uint64_t>(pair) * 2 + static_cast<std::uint64_t>(a_white);
            const GameEnd end = play_game(opening, a_white ? level_a : level_b, a_white ? level_b : level_a, seed, clock,
                                          lowest_clock, moves);
            const char* score = end.result == Result::Draw ? "1/2-1/2" : end.result == Result::WhiteWins ? "1-0" : "0-1";
            const bool a_won = (end.result == Result::WhiteWins) == (a_white == 1);
            if (end.result == Result::Draw) ++draws;
            else if (a_won) ++wins;
            else ++losses;
            std::printf("game %d %s-%s %s (%s) moves %s\n", pair * 2 + (1 - a_white),
                        args[a_white ? 0 : 1].c_str(), args[a_white ? 1 : 0].c_str(), score, end.reason, moves.c_str());
            std::fflush(stdout);
        }
    }

    const int games = wins + draws + losses;
    const double score = (wins + 0.5 * draws) / games;
    // Standard error of the mean score from the spread of the game results.
    const double variance = (wins * (1.0 - score) * (1.0 - score) + draws * (0.5 - score) * (0.5 - score) +
                             losses * score * score) / games;
    const double error = 1.96 * std::sqrt(variance / games);
    std::printf("levels %s %s games %d wins %d draws %d losses %d score %.3f elo %.0f low %.0f high %.0f time_s %.0f",
                args[0].c_str(), args[1].c_str(), games, wins, draws, losses, score, elo_of(score), elo_of(score - error),
                elo_of(score + error), now_real() - start);
    if (clock.on) std::printf(" clock %s lowest_s %.2f", args[4].c_str(), lowest_clock);
    std::printf("\n");
    return 0;
}

const ToolCommand Match("match", "match LEVEL_A LEVEL_B [PAIRS] [FIRST] [SECONDS+INCREMENT]", run_match);

}  // namespace
