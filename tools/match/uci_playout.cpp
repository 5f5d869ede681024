// tools/match/uci_playout.cpp: an engine program against the endgame tables, run by developers
// and by a test.
//
//   uci_playout -engine COMMAND [-o OPTION=VALUE]... -tables DIR -cases FILE [-movetime MS]
//               [-draw-plies N] [-concurrency N] [-cores LIST]
//   uci_playout -pick MATERIAL -tables DIR -result win|draw [-side white|black] [-count N]
//               [-min PLIES] [-max PLIES] [-seed N]
//
// Each case is a position the tables solve and the result the side to move must keep: "FEN ;
// win" or "FEN ; draw" (a third field, after another ';', names the case). The engine plays the
// side to move at a fixed time a move; the tables play the other side. Against a win the tables
// defend as stubbornly as they know: the move whose position leaves the engine the least value
// (the longest way to conversion, then the longest mate). Against a draw they try hardest: of the
// moves that keep their draw, the one after which most of the engine's replies lose, a position
// not seen before first. After every
// move of the engine the runner asks the tables whether the result still holds; a case fails as
// soon as it slips, on an illegal or missing move, or when a win ends in any way but mate (the
// fifty-move rule and repetition count, as in a game). A draw that holds for -draw-plies plies
// (default 100) or ends drawn by the rules passes.
//
// -pick prints random positions of one material (white's men first: "KQPKR") with the given
// result for the side to move, as case lines: wins whose distance the tables give in [min, max]
// plies, draws in which at least a third of the legal moves lose.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bitbase/egbb_api.h"
#include "bitbase/egbb_five_probe.h"
#include "bitbase/egbb_probe.h"
#include "board/makemove.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/position.h"
#include "game.h"
#include "process.h"
#include "table_value.h"
#include "protocol/strength.h"
#include "protocol/uci.h"

namespace {

struct Case {
    std::string fen;
    bool win = true;  // the side to move wins; else it holds the draw
    std::string name;
};

struct Settings {
    EngineSetup engine;
    std::string tables;
    std::string cases_file;
    int movetime_ms = 1000;
    int draw_plies = 100;
    int concurrency = 1;
    std::vector<int> cores;
};

constexpr int WinPlyCap = 600;  // a win not mated by then has failed

// ---------------------------------------------------------------------------------------------
// The tables' view of a position.

int sign_of(int value) { return value > 0 ? 1 : value < 0 ? -1 : 0; }

// The result for the side to move (1 win, 0 draw, -1 loss), or 2 when the tables do not know.
// An en passant right is resolved by a look at the moves: the stored value assumes none.
int result_of(Position& pos) {
    if (pos.ep_target == NoSquare) {
        const int value = probe_position(pos);
        return value == EgbbNoInformation ? 2 : sign_of(value);
    }
    MoveList list;
    movegen_legal(list, pos);
    if (list.count == 0) return board_is_mate(pos) ? -1 : 0;
    int best = -1;
    for (int i = 0; i < list.count; ++i) {
        UndoRecord undo;
        board_make_move(pos, list.moves[i], undo);
        const int child = result_of(pos);
        board_unmake_move(pos, list.moves[i], undo);
        if (child == 2) return 2;
        best = std::max(best, -child);
    }
    return best;
}

// How many of the side to move's legal moves (counted into moves) lose: the other side wins.
int losing_moves(Position& pos, int& moves) {
    MoveList list;
    movegen_legal(list, pos);
    int losing = 0;
    for (int i = 0; i < list.count; ++i) {
        UndoRecord undo;
        board_make_move(pos, list.moves[i], undo);
        losing += result_of(pos) == 1;
        board_unmake_move(pos, list.moves[i], undo);
    }
    moves = list.count;
    return losing;
}

// How good a child position is for its side to move, to order the tables' choices: the result
// first, then the stored value (a mate or a conversion nearer scores higher).
long long rank_of(Position& pos) {
    MoveList list;
    movegen_legal(list, pos);
    if (list.count == 0) return board_is_mate(pos) ? -4000000 : 0;
    const int result = result_of(pos);
    if (result == 2) return 0;
    // With an en passant right the stored value (as if there were none) still orders well enough.
    const int value = probe_position(pos);
    return static_cast<long long>(result) * 1000000 + (result != 0 && value != EgbbNoInformation ? value : 0);
}

// The tables' move. Defending a loss: the child that ranks best for the side then to move is
// worst for the engine, so take the child whose rank for the engine is least. Pressing a draw:
// of the children that keep it, the one where most of the engine's replies lose.
Move tables_move(Position& pos, bool engine_wins) {
    MoveList list;
    movegen_legal(list, pos);
    Move chosen = NoMove;
    long long best = 0;
    for (int i = 0; i < list.count; ++i) {
        UndoRecord undo;
        board_make_move(pos, list.moves[i], undo);
        long long score;
        const long long engine_rank = rank_of(pos);
        if (engine_wins) {
            score = -engine_rank;
        } else if (engine_rank > 0) {
            score = -1;  // would hand the engine a win
        } else {
            int replies = 0;
            const int losing = losing_moves(pos, replies);
            score = replies == 0 ? 0 : 1000LL * losing / replies;
            // A fresh position sets a new problem; a repeated one lets the game run to a draw.
            if (repetitions(pos) > 1) score -= 1000;
        }
        board_unmake_move(pos, list.moves[i], undo);
        if (chosen == NoMove || score > best) {
            chosen = list.moves[i];
            best = score;
        }
    }
    return chosen;
}

// ---------------------------------------------------------------------------------------------
// One play-out.

struct PlayoutRecord {
    bool passed = false;
    std::string verdict;
    std::vector<std::string> moves;
};

PlayoutRecord play_case(const Settings& settings, const Case& c, int core) {
    PlayoutRecord record;
    static thread_local Position pos;  // the history makes it too large for a thread's stack
    board_from_fen(pos, c.fen.c_str());
    const int engine_side = pos.side;
    const int start = result_of(pos);
    if (start != (c.win ? 1 : 0)) {
        record.verdict = "the tables do not give this result for the side to move (" + std::to_string(start) + ")";
        return record;
    }
    std::string failure;
    std::unique_ptr<UciProcess> engine = start_engine(settings.engine, {}, core, failure);
    if (!engine) {
        record.verdict = "engine start failed: " + failure;
        return record;
    }
    const std::string go = "go movetime " + std::to_string(settings.movetime_ms);
    for (int ply = 0;; ++ply) {
        Outcome outcome;
        std::string reason;
        if (game_over(pos, outcome, reason)) {
            const bool engine_mated = reason == "mate" && pos.side == engine_side;
            record.passed = c.win ? reason == "mate" && !engine_mated : !engine_mated;
            record.verdict = reason + " at ply " + std::to_string(ply);
            break;
        }
        if (c.win && ply >= WinPlyCap) {
            record.verdict = "no mate in " + std::to_string(WinPlyCap) + " plies";
            break;
        }
        if (!c.win && ply >= settings.draw_plies) {
            record.passed = true;
            record.verdict = "draw held for " + std::to_string(ply) + " plies";
            break;
        }
        std::string move;
        if (pos.side == engine_side) {
            std::string position = "position fen " + c.fen + (record.moves.empty() ? "" : " moves");
            for (const std::string& m : record.moves) position += " " + m;
            engine->send(position);
            engine->send(go);
            const double deadline = monotonic_seconds() + settings.movetime_ms / 1000.0 + 10.0;
            std::string line;
            while (engine->read_line(deadline, line)) {
                if (line.rfind("bestmove", 0) == 0) {
                    move = first_word_after(line, "bestmove");
                    break;
                }
            }
        } else {
            move = text_of(tables_move(pos, c.win));
        }
        const bool engine_moved = pos.side == engine_side;
        if (!play_text(pos, move)) {
            record.verdict = (engine_moved ? "engine" : "tables") + std::string(" move \"") + move +
                             "\" is not legal at ply " + std::to_string(ply + 1);
            break;
        }
        record.moves.push_back(move);
        if (!engine_moved) continue;
        // After the engine's move the tables' side is to move: it must stay lost, or not winning.
        const int held = result_of(pos);
        if (held == 2 || (c.win ? held != -1 : held == 1)) {
            record.verdict = "the result slipped with " + move + " at ply " + std::to_string(ply + 1);
            break;
        }
    }
    engine->finish(2.0);
    return record;
}

std::vector<Case> read_cases(const std::string& path) {
    std::vector<Case> cases;
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        std::fprintf(stderr, "uci_playout: cannot read %s\n", path.c_str());
        std::exit(1);
    }
    char buffer[1024];
    while (std::fgets(buffer, sizeof buffer, file) != nullptr) {
        std::string line = buffer;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::istringstream parts(line);
        std::string part;
        while (std::getline(parts, part, ';')) {
            const size_t first = part.find_first_not_of(' ');
            const size_t last = part.find_last_not_of(' ');
            fields.push_back(first == std::string::npos ? "" : part.substr(first, last - first + 1));
        }
        if (fields.size() < 2 || (fields[1] != "win" && fields[1] != "draw")) {
            std::fprintf(stderr, "uci_playout: not a case in %s: %s\n", path.c_str(), line.c_str());
            std::exit(1);
        }
        cases.push_back({fields[0], fields[1] == "win", fields.size() > 2 ? fields[2] : fields[0]});
    }
    std::fclose(file);
    return cases;
}

// ---------------------------------------------------------------------------------------------
// Picking cases.

// Whether the man of the given letter on from attacks to, on a board of letters (0 empty).
bool letter_attacks(const char* board, int from, int to) {
    const char letter = board[from];
    const int kind = letter | 0x20;  // lower case
    const int df = to % 8 - from % 8, dr = to / 8 - from / 8;
    const int adf = df < 0 ? -df : df, adr = dr < 0 ? -dr : dr;
    if (kind == 'k') return adf <= 1 && adr <= 1;
    if (kind == 'n') return (adf == 1 && adr == 2) || (adf == 2 && adr == 1);
    if (kind == 'p') return adf == 1 && dr == (letter == 'P' ? 1 : -1);
    const bool straight = df == 0 || dr == 0, diagonal = adf == adr;
    if (!(kind == 'q' ? straight || diagonal : kind == 'r' ? straight : diagonal)) return false;
    const int step = (dr > 0 ? 8 : dr < 0 ? -8 : 0) + (df > 0 ? 1 : df < 0 ? -1 : 0);
    for (int s = from + step; s != to; s += step) {
        if (board[s] != 0) return false;
    }
    return true;
}

// A FEN of the material (white's men first) on random squares, or "" when the squares collide
// or a pawn lands on a back rank.
std::string random_fen(const std::string& material, int side, StrengthRandom& random) {
    char board[64];
    std::memset(board, 0, sizeof board);
    const size_t black_king = material.find('K', 1);
    for (size_t i = 0; i < material.size(); ++i) {
        const bool white = i < black_king;
        const char letter = white ? material[i] : static_cast<char>(material[i] - 'A' + 'a');
        const int square = static_cast<int>(strength_next(random) % 64);
        if (board[square] != 0) return "";
        if ((letter == 'P' || letter == 'p') && (square < 8 || square >= 56)) return "";
        board[square] = letter;
    }
    // The side to move may not be able to take the other king (the board code refuses that).
    const char other_king = side == White ? 'k' : 'K';
    const int target = static_cast<int>(static_cast<const char*>(std::memchr(board, other_king, sizeof board)) - board);
    for (int from = 0; from < 64; ++from) {
        const char c = board[from];
        const bool mover = c != 0 && (side == White ? c >= 'A' && c <= 'Z' : c >= 'a' && c <= 'z');
        if (mover && letter_attacks(board, from, target)) return "";
    }
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const char c = board[rank * 8 + file];
            if (c == 0) {
                ++empty;
                continue;
            }
            if (empty > 0) fen += static_cast<char>('0' + empty);
            empty = 0;
            fen += c;
        }
        if (empty > 0) fen += static_cast<char>('0' + empty);
        if (rank > 0) fen += '/';
    }
    return fen + (side == White ? " w - - 0 1" : " b - - 0 1");
}

int pick(const std::string& material, bool win, int side, int count, int min_plies, int max_plies,
         unsigned long long seed) {
    StrengthRandom random;
    strength_seed(random, seed * 0x9E3779B97F4A7C15ULL + 1);
    static Position pos;
    const bool five = material.size() == 5;
    const int top = five ? EgbbConversionScore : EgbbMateScore;
    int found = 0;
    for (long long tries = 0; found < count && tries < 50000000; ++tries) {
        const std::string fen = random_fen(material, side, random);
        if (fen.empty()) continue;
        board_from_fen(pos, fen.c_str());
        MoveList list;
        movegen_legal(list, pos);
        if (list.count == 0) continue;
        const int value = probe_position(pos);
        if (value == EgbbNoInformation) {
            std::fprintf(stderr, "uci_playout: the tables do not answer for %s\n", material.c_str());
            return 1;
        }
        if (win) {
            const int plies = (top - value) / EgbbPlyCost;
            if (value <= 0 || plies < min_plies || plies > max_plies) continue;
            std::printf("%s ; win ; %s, %d plies\n", fen.c_str(), material.c_str(), plies);
        } else {
            if (value != 0) continue;
            int moves = 0;
            const int losing = losing_moves(pos, moves);
            if (3 * losing < moves) continue;
            std::printf("%s ; draw ; %s, %d of %d moves lose\n", fen.c_str(), material.c_str(), losing, list.count);
        }
        ++found;
    }
    return found == count ? 0 : 1;
}

int usage() {
    std::fprintf(stderr,
                 "usage: uci_playout -engine COMMAND [-o OPTION=VALUE]... -tables DIR -cases FILE [-movetime MS]\n"
                 "                   [-draw-plies N] [-concurrency N] [-cores LIST]\n"
                 "       uci_playout -pick MATERIAL -tables DIR -result win|draw [-side white|black] [-count N]\n"
                 "                   [-min PLIES] [-max PLIES] [-seed N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    std::string material, result;
    int side = White, count = 1, min_plies = 1, max_plies = 1000;
    unsigned long long seed = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (!has_value) return usage();
        const std::string value = argv[++i];
        if (arg == "-engine") settings.engine.command = value;
        else if (arg == "-o") settings.engine.options.push_back(value);
        else if (arg == "-tables") settings.tables = value;
        else if (arg == "-cases") settings.cases_file = value;
        else if (arg == "-movetime") settings.movetime_ms = std::atoi(value.c_str());
        else if (arg == "-draw-plies") settings.draw_plies = std::atoi(value.c_str());
        else if (arg == "-concurrency") settings.concurrency = std::atoi(value.c_str());
        else if (arg == "-cores") {
            if (!read_cores(value, settings.cores)) return usage();
        } else if (arg == "-pick") material = value;
        else if (arg == "-result") result = value;
        else if (arg == "-side") side = value == "black" ? Black : White;
        else if (arg == "-count") count = std::atoi(value.c_str());
        else if (arg == "-min") min_plies = std::atoi(value.c_str());
        else if (arg == "-max") max_plies = std::atoi(value.c_str());
        else if (arg == "-seed") seed = std::strtoull(value.c_str(), nullptr, 10);
        else return usage();
    }
    if (settings.tables.empty()) return usage();
    if (settings.tables.back() != '/') settings.tables += '/';
    engine_init();
    if (load_egbb_5men(settings.tables.data(), 32 << 20, 0) == 0) {
        std::fprintf(stderr, "uci_playout: no tables in %s\n", settings.tables.c_str());
        return 1;
    }
    if (!material.empty()) {
        const bool known = material.size() >= 3 && material.size() <= 5 && material[0] == 'K' &&
                           material.find('K', 1) != std::string::npos &&
                           material.find_first_not_of("KQRBNP") == std::string::npos;
        if (!known || (result != "win" && result != "draw") || count < 1) return usage();
        return pick(material, result == "win", side, count, min_plies, max_plies, seed);
    }
    if (settings.engine.command.empty() || settings.cases_file.empty() || settings.movetime_ms < 1 ||
        settings.concurrency < 1) {
        return usage();
    }
    settings.engine.name = "engine";
    const std::vector<Case> cases = read_cases(settings.cases_file);
    std::atomic<size_t> next{0};
    std::mutex output;
    int passed[2] = {0, 0}, total[2] = {0, 0};  // draws, wins
    const auto worker = [&](int slot) {
        const int core = settings.cores.empty() ? -1 : settings.cores[static_cast<size_t>(slot) % settings.cores.size()];
        for (size_t n = next++; n < cases.size(); n = next++) {
            const PlayoutRecord record = play_case(settings, cases[n], core);
            std::lock_guard<std::mutex> lock(output);
            ++total[cases[n].win];
            passed[cases[n].win] += record.passed;
            std::string moves;
            for (const std::string& m : record.moves) moves += " " + m;
            std::printf("case %zu %s (%s): %s: %s\n  moves%s\n", n + 1, record.passed ? "held" : "FAILED",
                        cases[n].name.c_str(), cases[n].win ? "win" : "draw", record.verdict.c_str(), moves.c_str());
            std::fflush(stdout);
        }
    };
    std::vector<std::thread> threads;
    const int workers = std::min(settings.concurrency, static_cast<int>(cases.size()));
    for (int t = 0; t < workers; ++t) threads.emplace_back(worker, t);
    for (std::thread& thread : threads) thread.join();
    std::printf("summary: wins kept %d of %d, draws held %d of %d\n", passed[1], total[1], passed[0], total[0]);
    return passed[0] + passed[1] == total[0] + total[1] ? 0 : 1;
}
