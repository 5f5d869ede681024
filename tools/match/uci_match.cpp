// tools/match/uci_match.cpp: a match between two UCI engine programs, run by hand by developers.
//
//   uci_match -engine NAME COMMAND [-o OPTION=VALUE]... -engine NAME COMMAND [-o ...]...
//             [-both OPTION=VALUE]... [-tc BASE+INC] [-pairs N] [-concurrency N] [-cores LIST]
//             [-openings FILE | -plies N] [-seed N] [-pgn FILE] [-grace SECONDS]
//
// Each "-o" after an "-engine" becomes a "setoption" line for that engine; "-both" for both.
// The runner keeps the clocks on wall time, from writing "go" to reading "bestmove", and sends
// them as a GUI would ("go wtime W btime B winc I binc I", milliseconds). A side whose clock runs
// out loses on time. Each opening (random plies from the start checked to be balanced by a short
// search, or the FENs of a file in order) is played twice with the colours swapped. varnel's own
// board code adjudicates: mate, stalemate, threefold repetition, fifty moves, insufficient
// material; an illegal or missing move loses. Every result is printed as a "result" line and the
// match as a "summary" line, from the first engine's side.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/makemove.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/position.h"
#include "game.h"
#include "process.h"
#include "protocol/go.h"
#include "protocol/option.h"
#include "protocol/position.h"
#include "protocol/report.h"
#include "protocol/strength.h"
#include "protocol/uci.h"
#include "search/search.h"
#include "search/tt.h"
#include "search/types.h"

namespace {

constexpr int OpeningCheckDepth = 6;   // depth of the search that rejects lopsided openings
constexpr int OpeningMaxScore = 60;    // centipawns either way
constexpr int MaxOpeningTries = 1000;

struct Settings {
    EngineSetup engines[2];
    double base = 10.0;
    double increment = 0.1;
    int pairs = 10;
    int concurrency = 1;
    std::vector<int> cores;
    std::string openings_file;
    int plies = 8;
    unsigned long long seed = 1;
    std::string pgn_file;
    double grace = 1.0;  // how long past its clock a side is waited for (to log the time it used)
};

struct Opening {
    std::string fen;    // empty: the start position
    std::string moves;  // UCI moves from there, separated by blanks
};

struct GameRecord {
    int number = 0;
    int white = 0;  // index of the engine playing White
    Outcome outcome = Outcome::Draw;
    std::string reason;
    std::vector<std::string> moves;
    std::string note;        // the time loss or the illegal move, for the log
    int loser = -1;          // engine that lost on time or by an illegal or missing move
    bool time_loss = false;
    bool illegal = false;
    double lowest_left[2] = {1e9, 1e9};  // by engine: least clock left after one of its moves
};

// ---------------------------------------------------------------------------------------------
// Openings.

// A depth-limited search of the game position by varnel's own search, for the balance check.
int opening_value() {
    tt_clear();
    search_clear();
    search_shared.limits.depth_limited = true;
    search_shared.limits.depth_limit = OpeningCheckDepth;
    searching = true;
    search_launch({});
    searching = false;
    return report_final_line()->value;
}

std::vector<Opening> random_openings(int count, int plies, unsigned long long seed) {
    std::vector<Opening> openings;
    StrengthRandom random;
    strength_seed(random, seed * 0x2545F4914F6CDD1DULL + 7);
    for (int n = 0; n < count; ++n) {
        bool found = false;
        for (int attempt = 0; attempt < MaxOpeningTries && !found; ++attempt) {
            uci_position_reset();
            std::string moves;
            bool ok = true;
            for (int ply = 0; ply < plies && ok; ++ply) {
                MoveList list;
                movegen_legal(list, game_position);
                if (list.count == 0) {
                    ok = false;
                    break;
                }
                const std::string move = text_of(list.moves[strength_next(random) % static_cast<unsigned>(list.count)]);
                ok = uci_play_moves(move.c_str()) == 1;
                moves += (moves.empty() ? "" : " ") + move;
            }
            if (!ok) continue;
            Outcome outcome;
            std::string reason;
            if (game_over(game_position, outcome, reason)) continue;
            if (std::abs(opening_value()) > OpeningMaxScore) continue;
            openings.push_back({"", moves});
            found = true;
        }
        if (!found) {
            std::fprintf(stderr, "uci_match: no balanced opening of %d plies found\n", plies);
            std::exit(1);
        }
    }
    return openings;
}

// One FEN (or EPD: its four fields, and the two counters when they follow) a line; lines that
// are empty or start with '#' are skipped.
std::vector<Opening> file_openings(const std::string& path) {
    std::vector<Opening> openings;
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        std::fprintf(stderr, "uci_match: cannot read %s\n", path.c_str());
        std::exit(1);
    }
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, file) != nullptr) {
        std::istringstream words(buffer);
        std::vector<std::string> fields;
        std::string word;
        while (words >> word) fields.push_back(word);
        if (fields.empty() || fields[0][0] == '#') continue;
        if (fields.size() < 4) {
            std::fprintf(stderr, "uci_match: not a FEN in %s: %s", path.c_str(), buffer);
            std::exit(1);
        }
        std::string fen = fields[0] + " " + fields[1] + " " + fields[2] + " " + fields[3];
        const auto is_number = [](const std::string& w) {
            return !w.empty() && std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; });
        };
        if (fields.size() >= 6 && is_number(fields[4]) && is_number(fields[5])) fen += " " + fields[4] + " " + fields[5];
        else fen += " 0 1";
        Position pos;
        board_from_fen(pos, fen.c_str());  // a broken FEN ends the program with its reason
        openings.push_back({fen, ""});
    }
    std::fclose(file);
    if (openings.empty()) {
        std::fprintf(stderr, "uci_match: no opening in %s\n", path.c_str());
        std::exit(1);
    }
    return openings;
}

// ---------------------------------------------------------------------------------------------
// One game.

std::string ms_text(double seconds) { return std::to_string(std::max(0LL, std::llround(seconds * 1000.0))); }

void lose(GameRecord& game, int engine, const std::string& reason, const std::string& note) {
    game.outcome = engine == game.white ? Outcome::BlackWins : Outcome::WhiteWins;
    game.reason = reason;
    game.note = note;
    game.loser = engine;
}

GameRecord play_game(const Settings& settings, const std::vector<std::string>& both, const Opening& opening,
                     int number, int white, int core) {
    GameRecord game;
    game.number = number;
    game.white = white;

    Position pos;
    board_from_fen(pos, opening.fen.empty() ? StartFen : opening.fen.c_str());
    std::istringstream opening_moves(opening.moves);
    std::string word;
    while (opening_moves >> word) {
        if (!play_text(pos, word)) {
            std::fprintf(stderr, "uci_match: opening move %s is illegal\n", word.c_str());
            std::exit(1);
        }
        game.moves.push_back(word);
    }
    const size_t opening_plies = game.moves.size();

    std::unique_ptr<UciProcess> engines[2];
    for (int e = 0; e < 2; ++e) {
        std::string failure;
        engines[e] = start_engine(settings.engines[e], both, core, failure);
        if (!engines[e]) {
            lose(game, e, "start failure", settings.engines[e].name + ": " + failure);
            return game;
        }
    }

    double left[2] = {settings.base, settings.base};  // by colour
    const std::string position_start =
        "position " + (opening.fen.empty() ? std::string("startpos") : "fen " + opening.fen);
    while (!game_over(pos, game.outcome, game.reason)) {
        const int colour = pos.side;
        const int e = colour == White ? white : 1 - white;
        UciProcess& engine = *engines[e];
        std::string position = position_start;
        if (!game.moves.empty()) position += " moves";
        for (const std::string& m : game.moves) position += " " + m;
        engine.send(position);
        const std::string go = "go wtime " + ms_text(left[0]) + " btime " + ms_text(left[1]) + " winc " +
                               ms_text(settings.increment) + " binc " + ms_text(settings.increment);
        const double started = monotonic_seconds();
        engine.send(go);
        const double deadline = started + left[colour] + settings.grace;
        std::string line, move;
        bool answered = false;
        while (engine.read_line(deadline, line)) {
            if (line.rfind("bestmove", 0) == 0) {
                move = first_word_after(line, "bestmove");
                answered = true;
                break;
            }
        }
        const double used = monotonic_seconds() - started;
        const std::string side = colour == White ? "white" : "black";
        const std::string at = " at ply " + std::to_string(game.moves.size() + 1);
        if (used > left[colour]) {
            char note[160];
            std::snprintf(note, sizeof note, "%s (%s) used %.3f s%s with %.3f s left%s",
                          settings.engines[e].name.c_str(), side.c_str(), used, answered ? "" : " without moving",
                          left[colour], at.c_str());
            lose(game, e, "time", note);
            game.time_loss = true;
            break;
        }
        if (!answered) {
            lose(game, e, "no move", settings.engines[e].name + " (" + side + ") ended without \"bestmove\"" + at);
            game.illegal = true;
            break;
        }
        if (!play_text(pos, move)) {
            lose(game, e, "illegal move",
                 settings.engines[e].name + " (" + side + ") played \"" + move + "\"" + at + " after \"" + position + "\"");
            game.illegal = true;
            break;
        }
        game.moves.push_back(move);
        left[colour] -= used;
        game.lowest_left[e] = std::min(game.lowest_left[e], left[colour]);
        left[colour] += settings.increment;
    }
    (void)opening_plies;
    for (auto& engine : engines) engine->finish(2.0);
    return game;
}

// ---------------------------------------------------------------------------------------------
// The record and the figures.

const char* result_text(Outcome outcome) {
    return outcome == Outcome::WhiteWins ? "1-0" : outcome == Outcome::BlackWins ? "0-1" : "1/2-1/2";
}

std::string pgn_of(const Settings& settings, const Opening& opening, const GameRecord& game) {
    std::string pgn;
    char tc[64];
    std::snprintf(tc, sizeof tc, "%g+%g", settings.base, settings.increment);
    pgn += "[Event \"uci_match\"]\n[Round \"" + std::to_string(game.number) + "\"]\n";
    pgn += "[White \"" + settings.engines[game.white].name + "\"]\n";
    pgn += "[Black \"" + settings.engines[1 - game.white].name + "\"]\n";
    pgn += std::string("[Result \"") + result_text(game.outcome) + "\"]\n";
    pgn += "[Termination \"" + game.reason + "\"]\n";
    pgn += std::string("[TimeControl \"") + tc + "\"]\n";
    if (!opening.fen.empty()) pgn += "[SetUp \"1\"]\n[FEN \"" + opening.fen + "\"]\n";
    pgn += "\n";
    // Moves in UCI notation, numbered from the start position's first move or the FEN's.
    Position pos;
    board_from_fen(pos, opening.fen.empty() ? StartFen : opening.fen.c_str());
    int move_number = 1;
    if (!opening.fen.empty()) {
        std::istringstream fields(opening.fen);
        std::string field;
        for (int i = 0; i < 6 && fields >> field; ++i) {
            if (i == 5) move_number = std::max(1, std::atoi(field.c_str()));
        }
    }
    int side = pos.side;
    std::string line;
    for (size_t i = 0; i < game.moves.size(); ++i) {
        std::string token;
        if (side == White) token = std::to_string(move_number) + ". ";
        else if (i == 0) token = std::to_string(move_number) + "... ";
        token += game.moves[i];
        if (line.size() + token.size() > 78) {
            pgn += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + token;
        if (side == Black) ++move_number;
        side = 1 - side;
    }
    std::string end = std::string("{") + game.reason + (game.note.empty() ? "" : ": " + game.note) + "} " +
                      result_text(game.outcome);
    pgn += line + (line.empty() ? "" : "\n") + end + "\n\n";
    return pgn;
}

double elo_of(double score) {
    score = std::clamp(score, 0.001, 0.999);
    return -400.0 * std::log10(1.0 / score - 1.0);
}

int usage() {
    std::fprintf(stderr,
                 "usage: uci_match -engine NAME COMMAND [-o OPTION=VALUE]... -engine NAME COMMAND [-o ...]...\n"
                 "                 [-both OPTION=VALUE]... [-tc BASE+INC] [-pairs N] [-concurrency N] [-cores LIST]\n"
                 "                 [-openings FILE | -plies N] [-seed N] [-pgn FILE] [-grace SECONDS]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    std::vector<std::string> both;
    int engine_count = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        char tail = 0;
        if (arg == "-engine" && i + 2 < argc && engine_count < 2) {
            settings.engines[engine_count].name = argv[i + 1];
            settings.engines[engine_count].command = argv[i + 2];
            ++engine_count;
            i += 2;
        } else if (arg == "-o" && has_value && engine_count > 0) {
            settings.engines[engine_count - 1].options.push_back(argv[++i]);
        } else if (arg == "-both" && has_value) {
            both.push_back(argv[++i]);
        } else if (arg == "-tc" && has_value) {
            if (std::sscanf(argv[++i], "%lf+%lf%c", &settings.base, &settings.increment, &tail) != 2 ||
                !(settings.base > 0.0) || !(settings.increment >= 0.0)) {
                return usage();
            }
        } else if (arg == "-pairs" && has_value) {
            settings.pairs = std::atoi(argv[++i]);
        } else if (arg == "-concurrency" && has_value) {
            settings.concurrency = std::atoi(argv[++i]);
        } else if (arg == "-cores" && has_value) {
            if (!read_cores(argv[++i], settings.cores)) return usage();
        } else if (arg == "-openings" && has_value) {
            settings.openings_file = argv[++i];
        } else if (arg == "-plies" && has_value) {
            settings.plies = std::atoi(argv[++i]);
        } else if (arg == "-seed" && has_value) {
            settings.seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "-pgn" && has_value) {
            settings.pgn_file = argv[++i];
        } else if (arg == "-grace" && has_value) {
            settings.grace = std::atof(argv[++i]);
        } else {
            return usage();
        }
    }
    if (engine_count != 2 || settings.pairs < 1 || settings.concurrency < 1 || settings.plies < 0 ||
        settings.plies > 40 || !(settings.grace >= 0.0)) {
        return usage();
    }
    if (settings.engines[0].name == settings.engines[1].name) {
        settings.engines[0].name += "-1";
        settings.engines[1].name += "-2";
    }

    // varnel's board tables for the rules, and its search for the openings' balance check.
    engine_init();
    option_store("Hash", "16");
    option_store("Number of Threads", "1");
    option_store("OwnBook", "false");
    engine_prepare();
    search_shared.quiet = true;
    std::vector<Opening> openings;
    if (!settings.openings_file.empty()) {
        const std::vector<Opening> all = file_openings(settings.openings_file);
        for (int p = 0; p < settings.pairs; ++p) openings.push_back(all[static_cast<size_t>(p) % all.size()]);
    } else {
        openings = random_openings(settings.pairs, settings.plies, settings.seed);
    }

    FILE* pgn = nullptr;
    if (!settings.pgn_file.empty()) {
        pgn = std::fopen(settings.pgn_file.c_str(), "w");
        if (pgn == nullptr) {
            std::fprintf(stderr, "uci_match: cannot write %s\n", settings.pgn_file.c_str());
            return 1;
        }
    }

    const int games = 2 * settings.pairs;
    std::vector<GameRecord> records(static_cast<size_t>(games));
    std::atomic<int> next{0};
    std::mutex output;
    int wins = 0, draws = 0, losses = 0, finished = 0;  // of the first engine
    const auto worker = [&](int slot) {
        const int core = settings.cores.empty() ? -1 : settings.cores[static_cast<size_t>(slot) % settings.cores.size()];
        for (int g = next++; g < games; g = next++) {
            const Opening& opening = openings[static_cast<size_t>(g / 2)];
            const int white = g % 2;  // the first engine has White in the first game of a pair
            GameRecord game = play_game(settings, both, opening, g + 1, white, core);
            std::lock_guard<std::mutex> lock(output);
            const bool draw = game.outcome == Outcome::Draw;
            const bool first_won = (game.outcome == Outcome::WhiteWins) == (white == 0);
            if (draw) ++draws;
            else if (first_won) ++wins;
            else ++losses;
            ++finished;
            std::printf("result game %d white %s black %s score %s reason %s plies %zu\n", game.number,
                        settings.engines[white].name.c_str(), settings.engines[1 - white].name.c_str(),
                        result_text(game.outcome), game.reason.c_str(), game.moves.size());
            if (game.time_loss) std::printf("time loss: game %d %s\n", game.number, game.note.c_str());
            else if (!game.note.empty()) std::printf("%s: game %d %s\n", game.reason.c_str(), game.number, game.note.c_str());
            std::printf("progress %d/%d: %s %d wins %d draws %d losses\n", finished, games,
                        settings.engines[0].name.c_str(), wins, draws, losses);
            std::fflush(stdout);
            if (pgn != nullptr) {
                std::fputs(pgn_of(settings, opening, game).c_str(), pgn);
                std::fflush(pgn);
            }
            records[static_cast<size_t>(g)] = std::move(game);
        }
    };
    std::vector<std::thread> threads;
    const int workers = std::min(settings.concurrency, games);
    for (int t = 0; t < workers; ++t) threads.emplace_back(worker, t);
    for (std::thread& thread : threads) thread.join();
    if (pgn != nullptr) std::fclose(pgn);

    int time_losses[2] = {0, 0}, illegal[2] = {0, 0};
    double lowest[2] = {settings.base, settings.base};
    for (const GameRecord& game : records) {
        if (game.loser >= 0 && game.time_loss) ++time_losses[game.loser];
        if (game.loser >= 0 && game.illegal) ++illegal[game.loser];
        for (int e = 0; e < 2; ++e) lowest[e] = std::min(lowest[e], game.lowest_left[e]);
    }
    const double score = (wins + 0.5 * draws) / games;
    // The 95 % interval from the spread of the game results about their mean.
    const double variance = (wins * (1.0 - score) * (1.0 - score) + draws * (0.5 - score) * (0.5 - score) +
                             losses * score * score) / games;
    const double error = 1.96 * std::sqrt(variance / games);
    const std::string a = settings.engines[0].name, b = settings.engines[1].name;
    std::printf("summary %s vs %s: games %d wins %d draws %d losses %d score %.1f%% elo %+.0f low %+.0f high %+.0f\n",
                a.c_str(), b.c_str(), games, wins, draws, losses, 100.0 * score, elo_of(score), elo_of(score - error),
                elo_of(score + error));
    std::printf("time losses: %s %d, %s %d\n", a.c_str(), time_losses[0], b.c_str(), time_losses[1]);
    std::printf("illegal or missing moves: %s %d, %s %d\n", a.c_str(), illegal[0], b.c_str(), illegal[1]);
    std::printf("least clock left after a move: %s %.3f s, %s %.3f s\n", a.c_str(), lowest[0], b.c_str(), lowest[1]);
    return 0;
}
