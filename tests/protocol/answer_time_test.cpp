// How soon the engine answers once a command has arrived: what a GUI's clock charges the engine
// beyond its own thinking. A "position" line late in a long game holds thousands of characters;
// read one character per system call (under Wine one round trip to its server each, about 15 us)
// it cost a game at one second a move many milliseconds a move, more than its increment.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "support.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Prompt = 5000;  // ms for an answer that should come at once
// A line of 60 KB is read and played in 15 ms natively and 2 ms under Wine; one system call per
// character took 0.9 s under Wine. The fastest of three tries must come well within this.
constexpr double LongLineAnswerMs = 300.0;

}  // namespace

TEST(AnswerTime, LongPositionLineIsAnsweredAtOnce) {
    EngineProcess engine;
    engine.read_quiet(200, Prompt);
    engine.send("uci");
    ASSERT_EQ(engine.wait_for_exact("uciok", Prompt), "uciok");
    engine.send("isready");
    ASSERT_EQ(engine.wait_for_exact("readyok", Prompt), "readyok");
    // A search that only "stop" ends: its poll has looked at the input, as in every game (the
    // Windows build sets up its input relay there, where Wine needs one).
    engine.send("go infinite");
    engine.send("stop");
    ASSERT_NE(engine.wait_for_prefix("bestmove", Prompt), "");

    // 12000 plies of knights out and back: 60 KB, below the 64 KB a command line may hold, and the
    // start position again at its end.
    std::string position = "position startpos moves";
    for (int i = 0; i < 3000; ++i) position += " g1f3 g8f6 f3g1 f6g8";
    double fastest = 1e9;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const Clock::time_point start = Clock::now();
        engine.send(position);
        engine.send("isready");
        ASSERT_EQ(engine.wait_for_exact("readyok", Prompt), "readyok");
        fastest = std::min(fastest, engine.elapsed_ms_since(start));
    }
    EXPECT_LT(fastest, LongLineAnswerMs);

    // The line was read whole: the engine plays from the start position.
    engine.send("go depth 1");
    const std::string best = engine.wait_for_prefix("bestmove", Prompt);
    ASSERT_GE(best.size(), 13u) << best;
    board_tables_ready();
    EXPECT_TRUE(is_legal_move("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", best.substr(9, 4))) << best;
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(Prompt), 0);
}
