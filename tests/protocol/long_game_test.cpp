// Games far longer than the key history, and clocks far past the fifty-move rule, still search
// and answer with a legal move.
#include <gtest/gtest.h>

#include <string>

#include "board/position.h"
#include "board/types.h"
#include "protocol/uci.h"
#include "support.h"

namespace {

std::string best_move_after(const std::string& position_line) {
    EngineProcess engine;
    engine.send(position_line);
    engine.send("go depth 4");
    const std::string line = engine.wait_for_prefix("bestmove ", 60000);
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(10000), 0);
    EXPECT_EQ(engine.stderr_text(), "");
    const size_t end = line.find(' ', 9);
    return line.empty() ? "" : line.substr(9, end == std::string::npos ? std::string::npos : end - 9);
}

}  // namespace

TEST(LongGame, SearchesAfterSixThousandMoves) {
    engine_init();
    // Knights out and back: 6000 plies that end in the start position, full of repetitions.
    std::string line = "position startpos moves";
    const char* cycle[] = {" g1f3", " g8f6", " f3g1", " f6g8"};
    for (int i = 0; i < 6000; ++i) line += cycle[i % 4];
    const std::string best = best_move_after(line);
    EXPECT_TRUE(is_legal_move(StartFen, best)) << best;
}

TEST(LongGame, SearchesWithAHugeHalfmoveClock) {
    engine_init();
    const std::string fen = "r3k2r/pp3ppp/8/8/8/8/PP3PPP/R3K2R w KQkq - 90000 1";
    const std::string best = best_move_after("position fen " + fen);
    EXPECT_TRUE(is_legal_move(fen, best)) << best;
}
