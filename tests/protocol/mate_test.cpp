// Mates over the pipe: the engine's "score mate N" must equal the shortest forced mate, found here by
// brute force with the engine's own move generator, and its line must end in mate after 2N - 1 plies.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "board/attack.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/types.h"
#include "protocol/uci.h"
#include "support.h"

namespace {

bool in_check(const Position& pos) {
    CheckerSet checkers;
    attack_checkers(checkers, pos);
    return checkers.checker_count > 0;
}

// Whether the side to move mates in at most n moves against every defence.
bool forced_mate(Position& pos, int n) {
    MoveList moves;
    movegen_legal(moves, pos);
    for (int i = 0; i < moves.count; ++i) {
        UndoRecord undo;
        board_make_move(pos, moves.moves[i], undo);
        MoveList replies;
        movegen_legal(replies, pos);
        bool mates;
        if (replies.count == 0) {
            mates = in_check(pos);
        } else {
            mates = n > 1;
            for (int j = 0; j < replies.count && mates; ++j) {
                UndoRecord reply_undo;
                board_make_move(pos, replies.moves[j], reply_undo);
                mates = forced_mate(pos, n - 1);
                board_unmake_move(pos, replies.moves[j], reply_undo);
            }
        }
        board_unmake_move(pos, moves.moves[i], undo);
        if (mates) return true;
    }
    return false;
}

// Plays the UCI moves; false when one of them is not legal.
bool play(Position& pos, const std::vector<std::string>& texts) {
    for (const std::string& text : texts) {
        MoveList list;
        movegen_legal(list, pos);
        Move move = NoMove;
        for (int i = 0; i < list.count; ++i) {
            if (move_text(list.moves[i]) == text) move = list.moves[i];
        }
        if (move == NoMove) return false;
        UndoRecord undo;
        board_make_move(pos, move, undo);
    }
    return true;
}

}  // namespace

TEST(Mate, ReportsTheShortestMateAndPlaysIt) {
    engine_init();
    const char* const fens[] = {
        "k7/8/1K6/8/8/8/8/7R w - - 0 1",
        "k7/8/8/2K5/8/8/8/7R w - - 0 1",
        "k7/8/8/3K4/8/8/8/7R w - - 0 1",
        "1k1r4/pp1b1R2/3q2pp/4p3/2B5/4Q3/PPP2B2/2K5 b - - 0 1",  // a queen sacrifice first
        "8/8/8/8/8/k7/8/K6Q w - - 0 1",
    };
    std::vector<int> distances;
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        Position pos;
        board_from_fen(pos, fen);
        int shortest = 1;
        while (shortest <= 4 && !forced_mate(pos, shortest)) ++shortest;
        ASSERT_LE(shortest, 4);
        distances.push_back(shortest);

        EngineProcess engine;
        engine.send(std::string("position fen ") + fen);
        engine.send("go depth 12");
        const std::string best = engine.wait_for_prefix("bestmove ", 60000);
        ASSERT_FALSE(best.empty());
        // The last iteration line before "bestmove" carries the final score and line.
        std::string last;
        for (const std::string& line : engine.lines()) {
            if (line.rfind("info multipv 1 ", 0) == 0) last = line;
        }
        EXPECT_NE(last.find(" score mate " + std::to_string(shortest) + " "), std::string::npos) << last;
        std::vector<std::string> pv;
        std::istringstream words(last.substr(last.find(" pv ") + 4));
        for (std::string word; words >> word;) pv.push_back(word);
        ASSERT_EQ(pv.size(), static_cast<size_t>(2 * shortest - 1)) << last;
        EXPECT_EQ(best.substr(9, pv[0].size()), pv[0]);
        ASSERT_TRUE(play(pos, pv)) << last;
        MoveList after;
        movegen_legal(after, pos);
        EXPECT_EQ(after.count, 0) << last;
        EXPECT_TRUE(in_check(pos)) << last;
    }
    // The set covers every distance from one to four.
    EXPECT_EQ(distances, (std::vector<int>{1, 2, 3, 3, 4}));
}
