// A weakened level over the pipes: it answers after its share of the clock, and meanwhile
// answers "isready", "stop" and "quit" at once. Timing bounds are generous: a loaded machine or
// the sanitizer build must not make them flake.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Prompt = 5000;

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The weakest level, from the start position, after "isready".
class WeakEngine : public EngineProcess {
public:
    WeakEngine() {
        read_quiet(200, Prompt);
        send("setoption name UCI_LimitStrength value true");
        send("setoption name UCI_Elo value 1000");
        send("setoption name Move Overhead value 50");
        send("position startpos moves e2e4");
        send("isready");
        EXPECT_EQ(wait_for_exact("readyok", 30000), "readyok");
    }

    // Sends the line; the milliseconds until "bestmove", or -1 when none came in timeout_ms.
    double go(const std::string& line, int timeout_ms = 30000) {
        start = Clock::now();
        send(line);
        const std::string best = wait_for_prefix("bestmove", timeout_ms);
        return best.empty() ? -1.0 : elapsed_ms_since(start);
    }

    Clock::time_point start = Clock::now();
};

// 30 s each: the clock plans about a second for the move, of which the level waits half.
const char* const ThirtySeconds = "go wtime 30000 btime 30000";

}  // namespace

TEST(PaceSession, AWeakenedLevelAnswersAfterItsShareOfTheClock) {
    WeakEngine engine;
    const double ms = engine.go(ThirtySeconds);
    EXPECT_GE(ms, 400.0);
    EXPECT_LT(ms, 1500.0);
    std::printf("[ figures  ] UCI_Elo 1000 at 30 s a side answered after %.0f ms\n", ms);
}

TEST(PaceSession, FixedTimeDepthAndNodeSearchesOfAWeakenedLevelAreNotPaced) {
    // Each ends with the level's small node budget, far sooner than the paced answer would come.
    for (const char* line : {"go movetime 5000", "go depth 3", "go wtime 30000 btime 30000 nodes 500"}) {
        SCOPED_TRACE(line);
        WeakEngine engine;
        const double ms = engine.go(line);
        EXPECT_GE(ms, 0.0);
        EXPECT_LT(ms, 500.0);
    }
}

TEST(PaceSession, IsreadyIsAnsweredAtOnceWhileTheLevelWaits) {
    WeakEngine engine;
    engine.start = Clock::now();
    engine.send(ThirtySeconds);
    // Its search of a few thousand nodes is long over by then: the engine is waiting.
    engine.read_quiet(150, 300);
    const auto sent = Clock::now();
    engine.send("isready");
    EXPECT_EQ(engine.wait_for_exact("readyok", Prompt), "readyok");
    EXPECT_LT(engine.elapsed_ms_since(sent), 250.0);
    for (const std::string& line : engine.lines()) EXPECT_FALSE(starts_with(line, "bestmove")) << line;
    // The wait goes on to its end.
    EXPECT_FALSE(engine.wait_for_prefix("bestmove", Prompt).empty());
    EXPECT_GE(engine.elapsed_ms_since(engine.start), 400.0);
}

TEST(PaceSession, StopEndsTheWaitWithTheChosenMove) {
    WeakEngine engine;
    engine.start = Clock::now();
    engine.send(ThirtySeconds);
    engine.read_quiet(150, 300);
    const auto sent = Clock::now();
    engine.send("stop");
    const std::string best = engine.wait_for_prefix("bestmove", Prompt);
    EXPECT_TRUE(starts_with(best, "bestmove ")) << best;
    EXPECT_LT(engine.elapsed_ms_since(sent), 250.0);
    // Only one answer to the "go".
    engine.read_quiet(800, 2000);
    int bestmoves = 0;
    for (const std::string& line : engine.lines()) bestmoves += starts_with(line, "bestmove") ? 1 : 0;
    EXPECT_EQ(bestmoves, 1);
}

TEST(PaceSession, QuitDuringTheWaitEndsAtOnceWithoutAMove) {
    WeakEngine engine;
    engine.send(ThirtySeconds);
    engine.read_quiet(150, 300);
    const auto sent = Clock::now();
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(Prompt), 0);
    EXPECT_LT(engine.elapsed_ms_since(sent), 300.0);
    for (const std::string& line : engine.lines()) EXPECT_FALSE(starts_with(line, "bestmove")) << line;
}
