// "varnel-tool match": a tiny smoke run of the self-play tool behind the calibration of the
// levels. Every game it prints replays legally from the start, ends as it says, and the summary
// counts the games printed.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "board/makemove.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/position.h"
#include "protocol/uci.h"
#include "support.h"

namespace {

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

}  // namespace

TEST(ToolMatch, TwoGamesReplayLegallyAndAreCountedInTheSummary) {
    engine_init();  // the board tables, for the replay here
    const ProcessResult r = run_tool({"match", "1350", "1400", "1", "3", "5+0.05"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    int games = 0, white_wins = 0, black_wins = 0, draws = 0;
    std::string summary;
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> w = words(line);
        if (!w.empty() && w[0] == "levels") summary = line;
        if (w.size() < 6 || w[0] != "game") continue;
        SCOPED_TRACE(line);
        ++games;
        // game N A-B RESULT (REASON) moves M1 M2 ...
        const std::string result = w[3], reason = w[4];
        Position pos;
        board_from_fen(pos, StartFen);
        ASSERT_EQ(w[5], "moves");
        for (size_t i = 6; i < w.size(); ++i) {
            MoveList legal;
            movegen_legal(legal, pos);
            bool found = false;
            for (int m = 0; m < legal.count && !found; ++m) found = move_text(legal.moves[m]) == w[i];
            ASSERT_TRUE(found) << "illegal " << w[i] << " at ply " << i - 6;
            UndoRecord undo;
            board_make_move(pos, move_from_uci(w[i].c_str(), pos), undo);
        }
        MoveList legal;
        movegen_legal(legal, pos);
        if (reason == "(mate)") {
            EXPECT_EQ(legal.count, 0);
            EXPECT_TRUE(board_is_mate(pos));
            EXPECT_EQ(result, pos.side == White ? "0-1" : "1-0");
        } else if (reason == "(stalemate)") {
            EXPECT_EQ(legal.count, 0);
            EXPECT_FALSE(board_is_mate(pos));
        } else {
            EXPECT_GT(legal.count, 0);
        }
        if (result == "1-0") ++white_wins;
        else if (result == "0-1") ++black_wins;
        else if (result == "1/2-1/2") ++draws;
        else ADD_FAILURE() << "result " << result;
    }
    EXPECT_EQ(games, 2);
    // Both games start from one opening, the levels' colours swapped.
    const std::vector<std::string> s = words(summary);
    ASSERT_GE(s.size(), 12u) << summary;
    EXPECT_EQ(s[1] + " " + s[2], "1350 1400");
    EXPECT_EQ(s[3] + " " + s[4], "games 2");
    EXPECT_EQ(std::stoi(s[6]) + std::stoi(s[10]), white_wins + black_wins);  // wins and losses of A
    EXPECT_EQ(std::stoi(s[8]), draws);
    EXPECT_NE(summary.find(" clock 5+0.05 "), std::string::npos);
}
