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
    };
    const std::string hash_max = std::to_string(test_target().hash_max_mb);
    const Case cases[] = {
        {"History Threshold", "6553600", "100"},
        {"NullMove Reduction", "-2147483648", "1"},
        {"Verification Reduction", "-2147483648", "1"},
        {"Quiescence Check Plies", "10", "2"},
        {"Futility Margin", "99999999999", "500"},
        {"Extended Futility Margin", "-99999999999", "0"},
        {"Delta Margin", "2147483647", "500"},
        {"Hash", "4294967312", hash_max.c_str()},  // narrowed to 32 bits this would read as 16
        {"MultiPV", "-3", "1"},
    };
    Engine engine;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        engine.send(std::string("setoption name ") + c.option + " value " + c.value);
        EXPECT_EQ(engine.shown_value(c.option), c.shown);
    }
    // The largest table (64 GB on a 64-bit build) would be halved only down to what this machine
    // gives, and cleared: the searches below are about the search rules' values.
    engine.send("setoption name Hash value 16");
    // Each of those values used as given overflowed a search rule or kept depth 1 going for
    // minutes; clamped, searches with all of them in force are quick and sound.
    const std::string fen = "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4";
    engine.send("position fen " + fen);
    for (const char* go : {"go depth 1", "go depth 5"}) {
        SCOPED_TRACE(go);
        const auto start = Clock::now();
        const std::string best = engine.go(go);
        EXPECT_TRUE(is_legal_move(fen, best_of(best))) << best;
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

TEST(HostileInput, BareGoSearchesAsGoWithoutArguments) {
    engine_init();
    Engine engine;
    engine.send("position startpos moves e2e4");
    engine.send("go");
    // No limit: the search goes on until "stop", answering "isready" meanwhile.
    EXPECT_EQ(engine.wait_for_prefix("bestmove", 1500), "");
    engine.send("isready");
    EXPECT_EQ(engine.wait_for_exact("readyok", Prompt), "readyok");
    engine.send("stop");
    const std::string best = engine.wait_for_prefix("bestmove ", Prompt);
    const std::string fen = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";
    EXPECT_TRUE(is_legal_move(fen, best_of(best))) << best;
    // With "Search Depth" set, the bare word obeys it as any "go" does.
    engine.send("setoption name Search Depth value 3");
    const size_t mark = engine.lines().size();
    const std::string limited = engine.go("go", LongWait);
    EXPECT_TRUE(is_legal_move(fen, best_of(limited))) << limited;
    bool depth_3 = false;
    for (size_t i = mark; i < engine.lines().size(); ++i) {
        const std::string& line = engine.lines()[i];
        depth_3 = depth_3 || line == "info depth 3";
        EXPECT_FALSE(starts_with(line, "info depth 4")) << line;
    }
    EXPECT_TRUE(depth_3);
    engine.quit_cleanly();
}

TEST(HostileInput, RestOfAnOverlongLineIsDiscarded) {
    // A line holds 65535 characters; whatever follows them up to the line feed is dropped,
    // never read as the next command.
    struct Case {
        size_t filler;
        const char* tail;
        const char* ending;
        bool nul_first;  // a NUL byte opens the line: the text the engine sees is empty
    } cases[] = {
        {65535, "quit", "\n", false},
        {65535, "isready", "\n", false},
        {65535, "isready", "\r\n", false},
        {65536, "quit", "\n", false},
        {65535 * 2, "quit", "\n", false},  // more than one buffer's worth of rest
        {65535 * 3 + 17, "quit", "\n", false},
        {65535, "", "\n", false},          // exactly a full line: nothing to drop but the feed
        {65535, "quit", "\n", true},
        {65535, "isready", "\n", true},
        {65535 * 2, "quit", "\n", true},
    };
    Engine engine;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.filler) + " + " + c.tail + (c.nul_first ? ", NUL first" : ""));
        std::string filler(c.filler, 'a');
        if (c.nul_first) filler[0] = '\0';
        engine.send_raw(filler + c.tail + c.ending);
        engine.send("isready");
        EXPECT_EQ(engine.wait_for_exact("readyok", Prompt), "readyok");
        // Only the one readyok of the isready sent on its own line.
        EXPECT_TRUE(engine.read_quiet(200, 1000).empty());
        EXPECT_TRUE(engine.running());
    }
    engine.quit_cleanly();
}

TEST(HostileInput, OverlongLineIsExecutedUpToItsLimit) {
    // The first 65535 characters still form the command. A move text that ends right at the
    // limit is played even though more text follows it; one that the limit cuts is not.
    engine_init();
    const std::string head = "position startpos moves ";
    const std::string after_e4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";
    struct Case {
        size_t move_end;  // characters up to the end of "e2e4"
        bool played;
    } cases[] = {{65535, true}, {65536, false}, {65534, false}};  // 65534: "e2e4x" is in the line
    Engine engine;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.move_end);
        const std::string blanks(c.move_end - head.size() - 4, ' ');
        // "e2e4x" is no move at all: the move is played only when the limit cuts the x off.
        engine.send(head + blanks + "e2e4x" + std::string(300, 'y') + "quit");
        const std::string best = best_of(engine.go("go depth 1"));
        EXPECT_EQ(is_legal_move(after_e4, best), c.played) << best;
        EXPECT_EQ(is_legal_move(StartFen, best), !c.played) << best;
    }
    engine.quit_cleanly();
}

TEST(HostileInput, NegativeClockMovesAtOnce) {
    // GUIs send a clock a little below 0 when the engine overstepped: it is still a clock.
    engine_init();
    const std::string fen = "r1bq1rk1/pp1nbppp/2p1pn2/3p4/2PP4/2NBPN2/PP3PPP/R1BQ1RK1 w - - 2 8";
    Engine engine;
    engine.send("position fen " + fen);
    for (const char* go : {"go wtime -1000 btime -1000", "go wtime -1 btime 60000 winc 2000", "go movetime -50",
                           "go wtime -99999999999 btime 5"}) {
        SCOPED_TRACE(go);
        const auto start = Clock::now();
        const std::string best = engine.go(go, Prompt);
        EXPECT_TRUE(is_legal_move(fen, best_of(best))) << best;
        EXPECT_LT(engine.elapsed_ms_since(start), 2000.0);
    }
    engine.quit_cleanly();
}

TEST(HostileInput, MoveOverheadIsWhatTheClockKeepsBack) {
    // One second on the clock: with an overhead of 1000 ms or more nothing is left to think
    // with and the engine answers after depth 1; without overhead, or with the default 25 ms,
    // it searches deeper.
    engine_init();
    auto deepest = [](const char* overhead) {
        Engine engine;
        if (overhead != nullptr) engine.send(std::string("setoption name Move Overhead value ") + overhead);
        engine.send("position startpos moves d2d4 g8f6 c2c4");
        const auto start = Clock::now();
        const std::string best = engine.go("go wtime 1000 btime 1000", 10000);
        EXPECT_LT(engine.elapsed_ms_since(start), 3000.0);
        const std::string fen = "rnbqkb1r/pppppppp/5n2/8/2PP4/8/PP2PPPP/RNBQKBNR b KQkq - 0 2";
        EXPECT_TRUE(is_legal_move(fen, best_of(best))) << best;
        int depth = 0;
        for (const std::string& line : engine.lines()) {
            if (starts_with(line, "info depth ")) depth = std::max(depth, std::stoi(line.substr(11)));
        }
        engine.quit_cleanly();
        return depth;
    };
    EXPECT_EQ(deepest("1000"), 1);
    EXPECT_EQ(deepest("5000"), 1);
    EXPECT_GE(deepest("0"), 3);
    EXPECT_GE(deepest(nullptr), 3);
}
