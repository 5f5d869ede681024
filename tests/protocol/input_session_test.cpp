// Input a careless or hostile GUI sends: option values far outside their range, numbers beyond
// 32 bits, overlong lines, a bare "go" and negative clocks. Run on the sanitizer build too, where
// any overflow the values could cause ends the process with a report on standard error.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "board/makemove.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/types.h"
#include "protocol/uci.h"
#include "support.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Prompt = 5000;     // ms for an answer that should come at once
constexpr int LongWait = 60000;  // ms for a fixed-depth search on the sanitizer build

bool starts_with(const std::string& line, const std::string& prefix) { return line.rfind(prefix, 0) == 0; }

// The move of a "bestmove" line.
std::string best_of(const std::string& line) {
    std::istringstream words(line);
    std::string word, move;
    words >> word >> move;
    return move;
}

// Whether the UCI move text is legal in the position.
bool is_legal(const std::string& fen, const std::string& text) {
    Position pos;
    board_from_fen(pos, fen.c_str());
    MoveList list;
    movegen_legal(list, pos);
    for (int i = 0; i < list.count; ++i) {
        if (move_text(list.moves[i]) == text) return true;
    }
    return false;
}

// A started engine whose banner has been read.
class Engine : public EngineProcess {
public:
    Engine() { read_quiet(200, Prompt); }

    // The lines after "uci" up to "uciok".
    std::vector<std::string> uci() {
        send("uci");
        std::vector<std::string> reply;
        for (;;) {
            const std::string line = wait_for([](const std::string&) { return true; }, Prompt);
            if (line.empty() || line == "uciok") return reply;
            reply.push_back(line);
        }
    }

    // The "default" the uci reply shows for the option.
    std::string shown_value(const std::string& option) {
        const std::string head = "option name " + option + " type spin default ";
        for (const std::string& line : uci()) {
            if (starts_with(line, head)) return line.substr(head.size(), line.find(' ', head.size()) - head.size());
        }
        return "";
    }

    // Sends the "go" line; returns the bestmove line ("" if none came in time).
    std::string go(const std::string& line, int timeout_ms = LongWait) {
        send(line);
        return wait_for_prefix("bestmove ", timeout_ms);
    }

    // "quit" ends the process with status 0 and nothing on standard error.
    void quit_cleanly() {
        send("quit");
        EXPECT_EQ(wait_exit(Prompt), 0);
        EXPECT_EQ(stderr_text(), "");
    }
};

}  // namespace

TEST(HostileInput, OptionValuesOutsideTheirRangeAreClamped) {
    engine_init();
    struct Case {
        const char* option;
        const char* value;
        const char* shown;
    } cases[] = {
        {"History Threshold", "6553600", "100"},
        {"NullMove Reduction", "-2147483648", "1"},
        {"Verification Reduction", "-2147483648", "1"},
        {"Quiescence Check Plies", "10", "2"},
        {"Futility Margin", "99999999999", "500"},
        {"Extended Futility Margin", "-99999999999", "0"},
        {"Delta Margin", "2147483647", "500"},
        {"Hash", "4294967312", "1024"},  // narrowed to 32 bits this would read as 16
        {"MultiPV", "-3", "1"},
    };
    Engine engine;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        engine.send(std::string("setoption name ") + c.option + " value " + c.value);
        EXPECT_EQ(engine.shown_value(c.option), c.shown);
    }
    // Each of those values used as given overflowed a search rule or kept depth 1 going for
    // minutes; clamped, searches with all of them in force are quick and sound.
    const std::string fen = "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4";
    engine.send("position fen " + fen);
    for (const char* go : {"go depth 1", "go depth 5"}) {
        SCOPED_TRACE(go);
        const auto start = Clock::now();
        const std::string best = engine.go(go);
        EXPECT_TRUE(is_legal(fen, best_of(best))) << best;
        EXPECT_LT(engine.elapsed_ms_since(start), 30000.0);
    }
    engine.quit_cleanly();
}

TEST(HostileInput, ThresholdBeyondItsRangeSearchesLikeItsMaximum) {
    // 6553600 percent used as given overflowed the history test; clamped it is 100 percent.
    auto searched_nodes = [](const char* threshold) {
        Engine engine;
        engine.send(std::string("setoption name History Threshold value ") + threshold);
        engine.send("position startpos moves e2e4 e7e5 g1f3 b8c6");
        engine.go("go depth 6");
        long long nodes = -1;
        for (const std::string& line : engine.lines()) {
            if (starts_with(line, "info time ")) nodes = std::stoll(line.substr(line.find(" nodes ") + 7));
        }
        engine.quit_cleanly();
        return nodes;
    };
    const long long clamped = searched_nodes("6553600");
    EXPECT_GT(clamped, 0);
    EXPECT_EQ(clamped, searched_nodes("100"));
}
