// Searches whose depth 1 alone takes minutes (sixteen queens on the board): "isready" is still
// answered, "stop" and the hard time limit still end the search with a legal move, and "quit" and
// the end of input still end the process at once.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "board/move.h"
#include "board/position.h"
#include "board/types.h"
#include "protocol/uci.h"
#include "support.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Prompt = 5000;  // ms; the checks on how fast an answer came are tighter

// Depth 1 of these takes far longer than any test may wait.
const char* const SlowDepthOne[] = {
    "QQQQQQQQ/Q3K3/8/8/8/8/q3k3/qqqqqqqq w - - 0 1",
    "qqqqqqqq/q3k3/8/8/8/8/Q3K3/QQQQQQQQ b - - 0 1",
};

bool starts_with(const std::string& line, const std::string& prefix) { return line.rfind(prefix, 0) == 0; }

bool legal_bestmove(const std::string& fen, const std::string& line) {
    std::istringstream words(line);
    std::string word, move;
    words >> word >> move;
    return word == "bestmove" && is_legal_move(fen, move);
}

class SlowEngine : public EngineProcess {
public:
    explicit SlowEngine(const std::string& fen) {
        engine_init();
        read_quiet(200, Prompt);
        send("position fen " + fen);
        send("isready");
        EXPECT_EQ(wait_for_exact("readyok", Prompt), "readyok");
    }

    // Sends the command and returns how many ms passed until a line matching the prefix came
    // (-1 if none came within the prompt); the line itself goes to found.
    double answer_ms(const std::string& command, const std::string& prefix, std::string& found) {
        const auto sent = Clock::now();
        send(command);
        found = wait_for_prefix(prefix, Prompt);
        return found.empty() ? -1.0 : elapsed_ms_since(sent);
    }
};

}  // namespace

TEST(SlowDepthOne, IsreadyAndStopAreAnsweredAtOnce) {
    for (const char* fen : SlowDepthOne) {
        SCOPED_TRACE(fen);
        SlowEngine engine(fen);
        engine.send("go infinite");
        EXPECT_EQ(engine.wait_for_prefix("bestmove", 700), "");
        std::string line;
        for (int i = 0; i < 3; ++i) {
            const double ready_ms = engine.answer_ms("isready", "readyok", line);
            EXPECT_GE(ready_ms, 0.0);
            EXPECT_LT(ready_ms, 1000.0);
        }
        const double stop_ms = engine.answer_ms("stop", "bestmove", line);
        EXPECT_GE(stop_ms, 0.0);
        EXPECT_LT(stop_ms, 1000.0);
        EXPECT_TRUE(legal_bestmove(fen, line)) << line;
        // The engine is idle again and takes the next search.
        engine.send("position startpos");
        engine.send("go depth 3");
        EXPECT_TRUE(legal_bestmove(StartFen, engine.wait_for_prefix("bestmove", 30000)));
        engine.send("quit");
        EXPECT_EQ(engine.wait_exit(Prompt), 0);
    }
}

TEST(SlowDepthOne, HardTimeLimitEndsIt) {
    struct Case {
        const char* go;
        double hard_ms;  // the hard limit the clock gives
    } cases[] = {
        // "Move Overhead", 1000 ms here, comes off a fixed move time too.
        {"go movetime 1300", 300.0},
        {"go movetime 300", 0.0},  // all but a millisecond is overhead
        {"go wtime 3000 btime 3000", 925.0},  // reserve 1.85 s; hard limit half of it
        {"go wtime 500 btime 500", 0.0},      // nothing left after the overhead
        {"go wtime -20 btime -20", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.go);
        SlowEngine engine(SlowDepthOne[0]);
        engine.send("setoption name Move Overhead value 1000");
        std::string line;
        const double ms = engine.answer_ms(c.go, "bestmove", line);
        EXPECT_GE(ms, c.hard_ms);
        EXPECT_LT(ms, c.hard_ms + 1500.0);
        EXPECT_TRUE(legal_bestmove(SlowDepthOne[0], line)) << line;
        engine.send("quit");
        EXPECT_EQ(engine.wait_exit(Prompt), 0);
    }
}

TEST(SlowDepthOne, PonderhitAfterTheHardLimitEndsIt) {
    SlowEngine engine(SlowDepthOne[1]);
    engine.send("go ponder wtime 2000 btime 2000");  // hard limit 0.45 s, counted from "go"
    EXPECT_EQ(engine.wait_for_prefix("bestmove", 1000), "");
    std::string line;
    const double ms = engine.answer_ms("ponderhit", "bestmove", line);
    EXPECT_GE(ms, 0.0);
    EXPECT_LT(ms, 1000.0);
    EXPECT_TRUE(legal_bestmove(SlowDepthOne[1], line)) << line;
}

TEST(SlowDepthOne, QuitAndEndOfInputEndTheProcessAtOnce) {
    for (const char* how : {"quit", "stop then quit", "end of input"}) {
        SCOPED_TRACE(how);
        SlowEngine engine(SlowDepthOne[0]);
        engine.send("go depth 2");
        EXPECT_EQ(engine.wait_for_prefix("bestmove", 500), "");
        const auto sent = Clock::now();
        if (std::string(how) == "end of input") {
            engine.close_input();
        } else {
            if (std::string(how) == "stop then quit") engine.send("stop");
            engine.send("quit");
        }
        EXPECT_EQ(engine.wait_exit(Prompt), 0);
        EXPECT_LT(engine.elapsed_ms_since(sent), 1000.0);
        EXPECT_EQ(engine.stderr_text(), "");
        if (std::string(how) != "stop then quit") {
            for (const std::string& line : engine.lines()) EXPECT_FALSE(starts_with(line, "bestmove")) << line;
        }
    }
}
