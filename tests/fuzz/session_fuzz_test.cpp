// Random sessions on the real binary: many short sessions of random, mutated and hostile command
// lines (options with extreme values, bad FENs, moves, go/stop/ponderhit/isready in any order,
// long lines, binary bytes). Each session must end without a signal, a sanitizer report or a
// hang, print only well-formed lines, and exit with 0, or with 1 and one of the documented fatal
// messages. Run on the sanitizer build, every undefined behaviour the input reaches ends the
// session with a report.
//
// The sessions follow from a seed; CI runs a fixed seed and a bounded count. By hand:
//   VARNEL_FUZZ_SESSIONS=20000 VARNEL_FUZZ_SEED=7 ctest --test-dir build-asan -L fuzz -j 8
// and VARNEL_FUZZ_ONLY=N runs session N alone. A failing session's input is kept in
// fuzz-failures/ under the build directory; `build-asan/varnel < that-file` replays it.
// The sanitizer build's optimiser reports a false "maybe uninitialized" inside <regex>.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/types.h"
#include "protocol/uci.h"
#include "support.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Shards = 8;          // test cases the sessions are dealt to, so that ctest -j spreads them
constexpr int HangMs = 30000;      // an answer that has not come by then never will
constexpr int LineLimit = 65535;   // characters of a line the engine executes
constexpr int DefaultSessions = VARNEL_FUZZ_DEFAULT_SESSIONS;
constexpr std::uint64_t DefaultSeed = 20261222;

long env_number(const char* name, long fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtol(text, nullptr, 10) : fallback;
}

// ----- Random choices ------------------------------------------------------------------------

class Rng {
public:
    explicit Rng(std::uint64_t seed) : engine_(seed) {}
    int below(int n) { return static_cast<int>(engine_() % static_cast<std::uint64_t>(n)); }
    int between(int low, int high) { return low + below(high - low + 1); }
    bool chance(int percent) { return below(100) < percent; }
    template <typename T>
    const T& pick(const std::vector<T>& items) { return items[static_cast<size_t>(below(static_cast<int>(items.size())))]; }

private:
    std::mt19937_64 engine_;
};

// Independent sessions from one seed: session n's generator depends on the seed and n only.
std::uint64_t session_seed(std::uint64_t seed, long n) {
    std::uint64_t z = seed + 0x9E3779B97F4A7C15ULL * static_cast<std::uint64_t>(n + 1);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

struct OptionKind {
    const char* name;
    char type;  // 's' spin, 'c' check, 'b' combo, 't' text
    int low, high;
};

const std::vector<OptionKind> Options = {
    {"Hash", 's', 4, 1024}, {"Search Time", 's', 0, 3600}, {"Search Depth", 's', 0, 20},
    {"Ponder", 'c', 0, 0}, {"OwnBook", 'c', 0, 0}, {"BookFile", 't', 0, 0}, {"Bitbases Path", 't', 0, 0},
    {"Bitbases Cache Size", 's', 16, 1024}, {"MultiPV", 's', 1, 10}, {"NullMove Pruning", 'b', 0, 0},
    {"NullMove Reduction", 's', 1, 4}, {"Verification Search", 'b', 0, 0}, {"Verification Reduction", 's', 1, 6},
    {"History Pruning", 'c', 0, 0}, {"History Threshold", 's', 0, 100}, {"Futility Pruning", 'c', 0, 0},
    {"Futility Margin", 's', 0, 500}, {"Extended Futility Margin", 's', 0, 900}, {"Delta Pruning", 'c', 0, 0},
    {"Delta Margin", 's', 0, 500}, {"Quiescence Check Plies", 's', 0, 2}, {"Material", 's', 0, 400},
    {"Piece Activity", 's', 0, 400}, {"Piece Square Activity", 's', 0, 400}, {"King Safety", 's', 0, 400},
    {"Pawn Structure", 's', 0, 400}, {"Passed Pawns", 's', 0, 400}, {"Varnel Lazy Eval", 'c', 0, 0},
    {"Varnel Lazy Eval Margin", 's', 0, 900}, {"Varnel Lazy Eval Mobility Margin", 's', 0, 900},
    {"Varnel Exchange Bonus", 's', 0, 100}, {"Varnel Extended History Pruning", 'c', 0, 0},
    {"Varnel History Threshold", 's', 0, 100}, {"Varnel King Pawn Endgame Bonus", 's', 0, 100},
    {"Varnel Rook Pawn Endgame Penalty", 's', 0, 100}, {"Number of Threads", 's', 1, 16},
    {"UCI_AnalyseMode", 'c', 0, 0}, {"UCI_LimitStrength", 'c', 0, 0}, {"UCI_Elo", 's', 1350, 2150},
    {"Move Overhead", 's', 0, 5000},
};

const std::vector<std::string> ExtremeNumbers = {
    "-2147483648", "2147483647", "2147483648", "-2147483649", "4294967312", "-99999999999",
    "99999999999999999999999", "", "abc", " 12", "+5", "-0", "0x1F", "1e3", "12abc", "--3", "-", " ",
};

const std::vector<std::string> Moves = {"e2e4", "e7e5", "g1f3", "e1g1", "e8c8", "a7a8q", "b2b1n", "e5d6",
                                        "0000", "a1a1", "e2e9", "e7e8k", "h7h8", "d2d4d", "null", "e2"};

// A valid FEN and its position, set up once in this process to find legal moves.
struct KnownPosition {
    std::string fen;
    Position pos;
};

std::vector<KnownPosition> valid_positions() {
    std::vector<std::string> fens = {StartFen};
    for (const std::string& fen : perft_fens()) fens.push_back(fen);
    const char* const extra[] = {
        "QQQQQQQQ/Q3K3/8/8/8/8/q3k3/qqqqqqqq w - - 0 1",  // depth 1 takes minutes
        "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",                 // stalemate: no move at all
        "6rk/5Npp/8/8/8/8/8/6K1 b - - 0 1",               // mated
        "8/8/8/8/8/8/8/K6k w - - 0 1",                    // kings alone
        "4k3/8/8/8/8/8/8/4K2R w K - 150 90",              // past the fifty-move rule
        "4k3/8/8/8/8/8/8/4K2R w K - 99999999999999 9",    // a clock beyond any counter
        "B1B1B1B1/1B1B1B1B/8/8/8/8/8/k3K1BB b - - 0 1",   // ten bishops: a warning line
        "k7/8/1K6/8/8/8/8/7R w - - 0 1",
        "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2",
        "r3k2r/8/3Q4/8/8/5q2/8/R3K2R b KQkq - 0 1",
        "1B1r1k1r/p4p2/7p/nP1p4/3P4/P4QP1/1P5P/1R3RK1 b - - 0 1",
    };
    for (const char* fen : extra) fens.emplace_back(fen);
    std::vector<KnownPosition> positions(fens.size());
    for (size_t i = 0; i < fens.size(); ++i) {
        positions[i].fen = fens[i];
        board_from_fen(positions[i].pos, fens[i].c_str());
    }
    return positions;
}

// A session's way of building lines.
class Generator {
public:
    Generator(std::uint64_t seed, const std::vector<KnownPosition>& positions) : rng_(seed), positions_(positions) {
        // Some sessions are hostile about positions and "go" arguments: those can end the
        // engine on purpose (a bad FEN, a keyword without its value), so most sessions are not.
        risky_ = rng_.chance(20);
    }

    Rng& rng() { return rng_; }

    // One command line, without its line feed.
    std::string line() {
        const int kind = rng_.below(100);
        if (kind < 60) return command(false);
        if (kind < 85) return mutate(command(true));
        return hostile();
    }

    // to_mutate: a FEN in the line would most often be spoilt into a fatal one; outside the
    // risky sessions a line to be mutated names the start position instead.
    std::string command(bool to_mutate) {
        const int kind = rng_.below(100);
        if (kind < 20) return position(to_mutate && !risky_);
        if (kind < 45) return go();
        if (kind < 65) return setoption();
        if (kind < 74) return "isready";
        if (kind < 83) return "stop";
        if (kind < 88) return "ponderhit";
        if (kind < 91) return "uci";
        if (kind < 94) return "ucinewgame";
        if (kind < 97) return rng_.chance(50) ? "debug on" : "debug";
        if (rng_.chance(25)) return "quit";
        return rng_.pick(std::vector<std::string>{"", " ", "go", "go ", "position", "setoption", "isready ",
                                                 " isready", "STOP", "Quit", "quit ", "\r"});
    }

private:
    std::string number(int low, int high) {
        if (rng_.chance(15)) return rng_.pick(ExtremeNumbers);
        if (rng_.chance(10)) return std::to_string(rng_.chance(50) ? low - 1 : high + 1);
        return std::to_string(rng_.between(low, high));
    }

    std::string moves_after(const Position& start) {
        Position pos = start;
        std::string text;
        const int count = rng_.chance(5) ? rng_.between(200, 3000) : rng_.between(0, 12);
        for (int i = 0; i < count; ++i) {
            text += ' ';
            if (rng_.chance(3)) {
                text += rng_.pick(Moves);
                continue;
            }
            MoveList list;
            movegen_legal(list, pos);
            if (list.count == 0) break;
            const Move move = list.moves[rng_.below(list.count)];
            text += move_text(move);
            UndoRecord undo;
            board_make_move(pos, move, undo);
            if (pos.history_len > HistoryCapacity / 2) board_trim_history(pos);
        }
        if (text.size() + 40 > static_cast<size_t>(LineLimit)) text.resize(LineLimit - 40);
        return text;
    }

    std::string position(bool start_only) {
        const KnownPosition& known = start_only ? positions_.front() : rng_.pick(positions_);
        const std::string& fen = known.fen;
        std::string line = "position ";
        if (risky_ && rng_.chance(30)) return line + "fen " + mutate(fen);
        const bool start = fen == StartFen && (start_only || rng_.chance(50));
        line += start ? "startpos" : "fen " + fen;
        if (rng_.chance(60)) line += " moves" + moves_after(known.pos);
        return line;
    }

    std::string go() {
        static const std::vector<std::string> words = {"depth", "movetime", "wtime", "btime", "winc", "binc",
                                                       "movestogo", "nodes", "mate", "infinite", "ponder",
                                                       "searchmoves", "e2e4", "junk"};
        std::string line = "go";
        const int count = rng_.below(5);
        for (int i = 0; i < count; ++i) {
            const std::string& word = rng_.pick(words);
            line += " " + word;
            if (word == "depth") line += " " + number(0, 7);
            else if (word == "movetime") line += " " + number(0, 300);
            else if (word == "wtime" || word == "btime") line += " " + number(-2000, 60000);
            else if (word == "winc" || word == "binc") line += " " + number(-100, 2000);
            else if (word == "movestogo") line += " " + number(0, 50);
            else if (word == "nodes") line += " " + number(1, 200000);
            else if (word == "mate") line += " " + number(0, 4);
            else if (word == "searchmoves") line += " " + rng_.pick(Moves) + " " + rng_.pick(Moves);
        }
        // A value keyword that ends the line is the fatal "missing argument".
        if (risky_ && rng_.chance(10)) line += " " + rng_.pick(std::vector<std::string>{"depth", "wtime", "nodes"});
        return line;
    }

    std::string option_name(const char* name) {
        std::string text = name;
        if (rng_.chance(20)) {
            for (char& c : text) {
                const unsigned char u = static_cast<unsigned char>(c);
                c = static_cast<char>(rng_.chance(50) ? std::toupper(u) : std::tolower(u));
            }
        }
        if (rng_.chance(3)) text = rng_.pick(std::vector<std::string>{"", "No Such Option", text + " ", text + "x"});
        return text;
    }

    std::string setoption() {
        const OptionKind& option = rng_.pick(Options);
        std::string value;
        switch (option.type) {
            case 's':
                // Big tables are slow to clear on the sanitizer build: rarely more than 64 MB. An
                // extreme number would be held at 65536 MB on a 64-bit build, which the engine halves
                // only down to what the machine gives (and clears): never above 1024 MB here. The
                // largest values are the Hash tests' own, under a memory limit.
                if (std::string(option.name) == "Hash" && !rng_.chance(5)) {
                    value = std::to_string(rng_.between(1, 64));
                } else {
                    value = number(option.low, option.high);
                    if (std::string(option.name) == "Hash" && std::strtoll(value.c_str(), nullptr, 10) > 1024) {
                        value = "1024";
                    }
                }
                break;
            case 'c':
                value = rng_.pick(std::vector<std::string>{"true", "false", "yes", "no", "1", "0", "TRUE", "on", "",
                                                          "maybe"});
                break;
            case 'b':
                value = rng_.pick(std::vector<std::string>{"Always", "Fail High", "Never", "Endgame", "always", "",
                                                          "Sometimes"});
                break;
            default:
                value = text_value(option.name);
                break;
        }
        if (rng_.chance(3)) return "setoption name " + option_name(option.name);  // no value
        return "setoption name " + option_name(option.name) + " value " + value;
    }

    std::string text_value(const std::string& name) {
        if (name == "BookFile") {
            return rng_.pick(std::vector<std::string>{
                "/usr/share/games/gnuchess/book.bin", test_data_path("perft.epd"), "/nonexistent/no-book.bin",
                "/", "/dev/null", "/dev/zero", "/proc/self/stat", "performance.bin", "", std::string(300, 'b')});
        }
        return rng_.pick(std::vector<std::string>{"c:/egbb/", VARNEL_EGBB_TEST_DIR, VARNEL_EGBB_TEST_DIR,
                                                 VARNEL_FAKE_EGBB_PARTIAL, "/", "", "/nonexistent/", "/dev/null/",
                                                 std::string(300, '/'), std::string(250, 'p') + "/"});
    }

    char random_byte(bool nul_allowed) {
        for (;;) {
            const char c = static_cast<char>(rng_.below(256));
            if (c != '\n' && (nul_allowed || c != '\0')) return c;
        }
    }

    std::string mutate(std::string text) {
        const int edits = rng_.between(1, 3);
        for (int e = 0; e < edits; ++e) {
            const size_t at = text.empty() ? 0 : static_cast<size_t>(rng_.below(static_cast<int>(text.size())));
            switch (rng_.below(8)) {
                case 0:
                    if (!text.empty()) text[at] = random_byte(true);
                    break;
                case 1:
                    text.insert(at, 1, random_byte(true));
                    break;
                case 2:
                    if (!text.empty()) text.erase(at, 1);
                    break;
                case 3:
                    text.resize(at);
                    break;
                case 4:
                    text.insert(at, text.substr(at, static_cast<size_t>(rng_.between(1, 12))));
                    break;
                case 5:
                    if (!text.empty()) {
                        const unsigned char c = static_cast<unsigned char>(text[at]);
                        text[at] = static_cast<char>(std::isupper(c) ? std::tolower(c) : std::toupper(c));
                    }
                    break;
                case 6: {
                    const size_t blank = text.find(' ', at);
                    if (blank != std::string::npos) text.replace(blank, 1, rng_.chance(50) ? "\t" : "  ");
                    break;
                }
                default:
                    text += rng_.pick(std::vector<std::string>{"\r", " ", "\t", std::string(1, '\0')});
                    break;
            }
        }
        return text;
    }

    std::string hostile() {
        const int kind = rng_.below(100);
        if (kind < 35) {
            std::string junk;
            const int length = rng_.between(1, 300);
            for (int i = 0; i < length; ++i) junk += random_byte(rng_.chance(20));
            return junk;
        }
        if (kind < 70) {
            // Around and beyond the line limit, perhaps with a command after the cut.
            static const std::vector<int> lengths = {LineLimit - 1, LineLimit, LineLimit + 1, LineLimit + 2,
                                                     70000, 2 * LineLimit, 2 * LineLimit + 1, 200000};
            const int length = rng_.pick(lengths);
            std::string head = rng_.pick(std::vector<std::string>{"", "position startpos moves ",
                                                                 "setoption name BookFile value ", "go ", "debug "});
            if (rng_.chance(15)) head.insert(0, 1, '\0');
            const char filler = rng_.pick(std::vector<char>{' ', 'a', '\t', '7'});
            std::string text = head + std::string(static_cast<size_t>(std::max(0, length - static_cast<int>(head.size()))), filler);
            if (rng_.chance(60)) text += rng_.pick(std::vector<std::string>{"quit", "isready", "stop", "go infinite"});
            return text;
        }
        if (kind < 80) return std::string(static_cast<size_t>(rng_.between(1, 2000)), ' ');
        if (kind < 90) return rng_.pick(std::vector<std::string>{"isready\r", "stop\r", "quit\r", "\r\r", "go\r"});
        return std::string(static_cast<size_t>(rng_.between(1, 8)), '\0') + rng_.pick(std::vector<std::string>{
                                                                                "quit", "isready", "go", ""});
    }

    Rng rng_;
    const std::vector<KnownPosition>& positions_;
    bool risky_ = false;
};

// ----- What the engine makes of its input -----------------------------------------------------

// The command texts the engine executes for the bytes: a line is cut at 65535 characters (the
// rest up to its line feed is dropped), read up to its first NUL, and loses one carriage
// return before its end. A last line without a line feed still counts.
std::vector<std::string> executed_lines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, std::min<size_t>(end - start, LineLimit));
        line.resize(std::min(line.size(), line.find('\0')));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

long count_of(const std::vector<std::string>& lines, const std::string& text) {
    return std::count(lines.begin(), lines.end(), text);
}

// ----- What the engine may print --------------------------------------------------------------

const std::string MoveText = "[a-h][1-8][a-h][1-8][nbrq]?";

const std::vector<std::regex>& output_forms() {
    static const std::vector<std::regex> forms = {
        std::regex("Varnel II 2\\.01 QX UCI chess engine by the Varnel authors"),
        std::regex("Based on Varnel II 2\\.0, with fixes by the Varnel authors"),
        std::regex("EgbbProbe not Loaded!"),
        std::regex("id name Varnel II 2\\.01 QX"),
        std::regex("id author the Varnel authors"),
        std::regex("uciok"),
        std::regex("readyok"),
        std::regex("illegal position!"),
        std::regex("option name [A-Za-z_ ]+ type spin default -?\\d+ min \\d+ max \\d+"),
        std::regex("info depth \\d+"),
        std::regex("info depth 0 score (mate|cp) 0"),  // a position without a legal move
        std::regex("info depth \\d+ seldepth \\d+ time \\d+ nodes \\d+ nps \\d+ tbhits \\d+"),
        std::regex("info multipv \\d+ depth \\d+ seldepth \\d+ score (cp -?\\d+|mate -?[1-9]\\d*)"
                   "( lowerbound| upperbound)? time \\d+ nodes \\d+ nps \\d+ pv " + MoveText + "( " + MoveText + ")*"),
        std::regex("info currmove " + MoveText + " currmovenumber \\d+"),
        std::regex("info time \\d+ nodes \\d+ nps \\d+ cpuload \\d+ tbhits \\d+"),
        std::regex("info hashfull \\d+"),
        std::regex("info string Hash: \\d+ MB allocated instead of \\d+ MB"),
        std::regex("info string Bitbases loaded from .*: (no tables found|\\d+ tables? \\(\\d+ of 3 men, \\d+ of 4 men, "
                   "\\d+ of 5 men\\))"),
        std::regex("bestmove (" + MoveText + "|0000)( ponder " + MoveText + ")?"),
    };
    return forms;
}

bool well_formed(const std::string& line) {
    // A text value is printed as it was set, up to a line's length: only the head has a form
    // (and the regex engine recurses once per character, so it never sees the value).
    static const std::regex option_head("option name [A-Za-z0-9_ ]+ type (check|string|combo) default ");
    const size_t value_at = line.find(" default ");
    if (line.rfind("option name ", 0) == 0 && value_at != std::string::npos &&
        std::regex_match(line.substr(0, value_at + 9), option_head)) {
        return true;
    }
    for (const std::regex& form : output_forms()) {
        if (std::regex_match(line, form)) return true;
    }
    return false;
}

// The fatal errors a session can reach: each the whole of standard error, with status 1.
bool documented_fatal(const std::string& err) {
    static const std::regex fatal(
        "(board_from_fen\\(\\): bad FEN \\(pos=\\d+\\)"
        "|board_init_list\\(\\): illegal position"
        "|parse_go\\(\\): missing argument"
        "|my_malloc\\(\\): malloc\\(\\): [^\\n]+"
        "|(book_open|book_close|read_integer|read_entry)\\(\\): [a-z]+\\(\\): [^\\n]+)\\n");
    return std::regex_match(err, fatal);
}

// ----- One session over the pipes, never blocking ---------------------------------------------

class Session {
public:
    Session() {
        pid_ = spawn_process(VARNEL_BIN, {}, in_fd_, out_fd_, err_fd_);
        for (int fd : {in_fd_, out_fd_, err_fd_}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    ~Session() {
        close_input();
        if (!exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &raw_, 0);
        }
        for (int fd : {out_fd_, err_fd_}) {
            if (fd >= 0) close(fd);
        }
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Writes all of the bytes while reading the engine's output. False when the engine ended
    // (or stopped reading for HangMs; then hung() tells).
    bool write(const std::string& bytes) {
        size_t done = 0;
        auto deadline = Clock::now() + std::chrono::milliseconds(HangMs);
        while (done < bytes.size()) {
            if (in_fd_ < 0 || ended()) return false;
            const ssize_t n = ::write(in_fd_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                written_.append(bytes, done, static_cast<size_t>(n));
                done += static_cast<size_t>(n);
                deadline = Clock::now() + std::chrono::milliseconds(HangMs);
                continue;
            }
            if (n < 0 && errno == EPIPE) {
                close_input();
                return false;
            }
            if (Clock::now() > deadline) {
                hung_ = true;
                return false;
            }
            pump(5, true);
        }
        return true;
    }

    // Reads output for the given time.
    void wait(int ms) {
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (!ended() && Clock::now() < until) pump(static_cast<int>(left_ms(until)), false);
    }

    // Reads output until the count of lines equal to text reaches count; false on a hang or end.
    bool wait_for_count(const std::string& text, long count) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(HangMs);
        for (;;) {
            if (count_lines(text) >= count) return true;
            if (ended() || Clock::now() > deadline) return false;
            pump(static_cast<int>(std::min<long long>(left_ms(deadline), 100)), false);
        }
    }

    // Reads output until the count of lines that begin with prefix reaches count.
    bool wait_for_prefix_count(const std::string& prefix, long count) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(HangMs);
        for (;;) {
            if (count_prefix(prefix) >= count) return true;
            if (ended() || Clock::now() > deadline) return false;
            pump(static_cast<int>(std::min<long long>(left_ms(deadline), 100)), false);
        }
    }

    // Whether the process has ended (its output closed and its status collected).
    bool ended() {
        if (exited_) return true;
        if (waitpid(pid_, &raw_, WNOHANG) == pid_) {
            exited_ = true;
            while (pump(0, false)) {
            }
        }
        return exited_;
    }

    bool wait_exit() {
        const auto deadline = Clock::now() + std::chrono::milliseconds(HangMs);
        while (!ended()) {
            if (Clock::now() > deadline) return false;
            pump(20, false);
        }
        return true;
    }

    void close_input() {
        if (in_fd_ >= 0) close(in_fd_);
        in_fd_ = -1;
    }

    long count_lines(const std::string& text) const {
        long n = 0;
        size_t start = 0, end;
        while ((end = out_.find('\n', start)) != std::string::npos) {
            n += out_.compare(start, end - start, text) == 0 ? 1 : 0;
            start = end + 1;
        }
        return n;
    }
    long count_prefix(const std::string& prefix) const {
        long n = 0;
        size_t start = 0, end;
        while ((end = out_.find('\n', start)) != std::string::npos) {
            n += out_.compare(start, prefix.size(), prefix) == 0 ? 1 : 0;
            start = end + 1;
        }
        return n;
    }

    bool hung() const { return hung_; }
    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }
    const std::string& written() const { return written_; }
    int raw_status() const { return raw_; }

private:
    static long long left_ms(Clock::time_point t) {
        return std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count());
    }

    // One poll of the output (and, when writing, of the input's room); true when bytes came.
    bool pump(int timeout_ms, bool writing) {
        struct pollfd fds[3] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}, {writing ? in_fd_ : -1, POLLOUT, 0}};
        if (poll(fds, 3, timeout_ms) <= 0) return false;
        bool got = false;
        char buffer[65536];
        for (int i = 0; i < 2; ++i) {
            int& fd = i == 0 ? out_fd_ : err_fd_;
            if (fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? out_ : err_).append(buffer, static_cast<size_t>(n));
                got = true;
            } else if (n == 0) {
                close(fd);
                fd = -1;
            }
        }
        return got;
    }

    int pid_ = -1;
    int in_fd_ = -1, out_fd_ = -1, err_fd_ = -1;
    bool exited_ = false;
    bool hung_ = false;
    int raw_ = 0;
    std::string out_, err_, written_;
};

// ----- A session from start to end --------------------------------------------------------------

struct Figures {
    long sessions = 0;
    long lines = 0;
    long long bytes = 0;
    long quit = 0;      // ended by a "quit" of their own
    long fatal = 0;     // ended by a documented fatal error
    long checked = 0;   // went through the final checks
    long failed = 0;
};

std::string status_text(int raw) {
    if (WIFEXITED(raw)) return "exit status " + std::to_string(WEXITSTATUS(raw));
    if (WIFSIGNALED(raw)) return "signal " + std::to_string(WTERMSIG(raw));
    return "status " + std::to_string(raw);
}

// The failing session's input, kept for replay.
std::string keep_input(std::uint64_t seed, long n, const std::string& bytes) {
    const std::string dir = std::string(VARNEL_BUILD_DIR) + "/fuzz-failures";
    mkdir(dir.c_str(), 0755);
    const std::string path = dir + "/session-" + std::to_string(seed) + "-" + std::to_string(n) + ".in";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Returns "" when the session was sound, else what went wrong.
std::string run_session(Session& session, Generator& gen, Figures& figures) {
    Rng& rng = gen.rng();
    const int steps = rng.between(3, 40);
    bool alive = true;
    for (int i = 0; i < steps && alive; ++i) {
        std::string bytes = gen.line();
        const int ending = rng.below(100);
        bytes += ending < 90 ? "\n" : ending < 97 ? "\r\n" : "";
        ++figures.lines;
        figures.bytes += static_cast<long long>(bytes.size());
        alive = session.write(bytes);
        const int pause = rng.below(100);
        if (alive && pause >= 75) session.wait(pause < 95 ? rng.between(1, 20) : rng.between(50, 250));
    }
    if (session.hung()) return "stopped reading its input for " + std::to_string(HangMs) + " ms";

    // Still running: it must answer every "isready" it was sent, be idle after "stop", search
    // once more and end with status 0. (The line feed first ends a line left open.)
    bool closed = false;
    const bool to_the_end = alive && !session.ended();
    if (to_the_end) {
        ++figures.checked;
        session.write("\nstop\nisready\n");
        const long readies = count_of(executed_lines(session.written()), "isready");
        if (!session.wait_for_count("readyok", readies)) {
            if (!session.ended()) return "no readyok for each of " + std::to_string(readies) + " isready";
        } else {
            const long best = session.count_prefix("bestmove ");
            session.write("setoption name Search Time value 0\nsetoption name Search Depth value 0\ngo movetime 100\n");
            if (!session.wait_for_prefix_count("bestmove ", best + 1)) {
                if (!session.ended()) return "no bestmove for the last go";
            } else {
                if (rng.chance(50)) {
                    session.write("quit\n");
                } else {
                    session.close_input();
                    closed = true;
                }
                if (!session.wait_exit()) return "did not end after quit or the end of its input";
                if (session.count_lines("readyok") != readies) {
                    return std::to_string(session.count_lines("readyok")) + " readyok for " + std::to_string(readies) +
                           " isready";
                }
                if (session.count_prefix("bestmove ") != best + 1) return "a bestmove too many";
            }
        }
    }
    if (!session.wait_exit()) return "did not end";

    const int raw = session.raw_status();
    const bool exit_0 = WIFEXITED(raw) && WEXITSTATUS(raw) == 0;
    const bool exit_1 = WIFEXITED(raw) && WEXITSTATUS(raw) == 1;
    if (exit_1 && documented_fatal(session.err())) {
        ++figures.fatal;
    } else if (!exit_0) {
        return status_text(raw) + ", standard error: " + session.err().substr(0, 3000);
    } else if (!session.err().empty()) {
        return "standard error: " + session.err().substr(0, 3000);
    } else if (!closed) {
        if (count_of(executed_lines(session.written()), "quit") == 0) return "status 0 without quit or end of input";
        if (!to_the_end) ++figures.quit;
    }

    const std::string& out = session.out();
    if (!out.empty() && out.back() != '\n') return "a last line without its line feed";
    size_t start = 0, end;
    while ((end = out.find('\n', start)) != std::string::npos) {
        const std::string line = out.substr(start, end - start);
        if (!well_formed(line)) return "malformed line: " + line.substr(0, 300);
        start = end + 1;
    }
    return "";
}

class Fuzz : public testing::TestWithParam<int> {};

}  // namespace

// The session checks themselves: what they let through and what they catch.
TEST(FuzzChecks, TellWellFormedLinesDocumentedFatalsAndExecutedLines) {
    const std::string good[] = {
        "readyok", "info depth 7", "bestmove e7e8q ponder a1a2", "bestmove 0000",
        "info multipv 2 depth 5 seldepth 9 score mate -3 upperbound time 12 nodes 3456 nps 288000 pv e2e4 e7e5",
        "info string Bitbases loaded from /tmp/egbb/: 8 tables (5 of 3 men, 3 of 4 men, 0 of 5 men)",
        "option name BookFile type string default " + std::string(70000, 'x') + "\r\t",
        "option name Hash type spin default 2 min 4 max 1024", "info string Hash: 256 MB allocated instead of 1024 MB",
    };
    for (const std::string& line : good) EXPECT_TRUE(well_formed(line)) << line.substr(0, 80);
    const char* const bad[] = {"bestmove e7e8k", "bestmove", "info depth", "readyok ", "info multipv 1 depth 5 "
                               "seldepth 9 score mate 0 time 1 nodes 1 pv e2e4", "option name Hash type spin default x",
                               "info hashfull -1", "uciokreadyok", ""};
    for (const char* line : bad) EXPECT_FALSE(well_formed(line)) << line;

    EXPECT_TRUE(documented_fatal("board_from_fen(): bad FEN (pos=12)\n"));
    EXPECT_TRUE(documented_fatal("parse_go(): missing argument\n"));
    EXPECT_TRUE(documented_fatal("read_entry(): fseek(): Invalid argument\n"));
    EXPECT_FALSE(documented_fatal("parse_go(): missing argument\nmore\n"));
    EXPECT_FALSE(documented_fatal("option_get(): unknown option \"x\"\n"));
    EXPECT_FALSE(documented_fatal("==1==ERROR: AddressSanitizer: heap-buffer-overflow\n"));
    EXPECT_FALSE(documented_fatal("src/search/full.cpp:99:5: runtime error: signed integer overflow\n"));

    using Lines = std::vector<std::string>;
    using namespace std::string_literals;
    EXPECT_EQ(executed_lines("isready\r\nquit"), (Lines{"isready", "quit"}));
    EXPECT_EQ(executed_lines("is\0ready\n\0quit\n"s), (Lines{"is", ""}));
    EXPECT_EQ(executed_lines(std::string(LineLimit, 'a') + "quit\nstop\n"), (Lines{std::string(LineLimit, 'a'), "stop"}));
    EXPECT_EQ(executed_lines("\0"s + std::string(LineLimit - 1, 'a') + "quit\n"), Lines{""});
}

// Shard k runs the sessions k, k + Shards, k + 2 Shards, ... of the count.
TEST_P(Fuzz, SessionsEndSoundly) {
    engine_init();  // the board tables, to find legal moves in this process
    const std::uint64_t seed = static_cast<std::uint64_t>(env_number("VARNEL_FUZZ_SEED", DefaultSeed));
    const long sessions = env_number("VARNEL_FUZZ_SESSIONS", DefaultSessions);
    const long only = env_number("VARNEL_FUZZ_ONLY", -1);
    const std::vector<KnownPosition> positions = valid_positions();
    Figures figures;
    const auto start = Clock::now();
    for (long n = GetParam(); n < sessions; n += Shards) {
        if (only >= 0 && n != only) continue;
        ++figures.sessions;
        Generator gen(session_seed(seed, n), positions);
        Session session;
        const std::string problem = run_session(session, gen, figures);
        if (!problem.empty()) {
            ++figures.failed;
            ADD_FAILURE() << "seed " << seed << " session " << n << ": " << problem << "\n  input kept in "
                          << keep_input(seed, n, session.written()) << "\n  last output: "
                          << session.out().substr(session.out().size() > 1500 ? session.out().size() - 1500 : 0);
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("[ fuzz     ] seed %llu shard %d: %ld sessions, %ld lines, %lld bytes, %ld checked to the end, "
                "%ld quit, %ld fatal, %ld failed, %.1f s\n",
                static_cast<unsigned long long>(seed), GetParam(), figures.sessions, figures.lines, figures.bytes,
                figures.checked, figures.quit, figures.fatal, figures.failed, seconds);
}

INSTANTIATE_TEST_SUITE_P(Shards, Fuzz, testing::Range(0, Shards));
