// Every move the engine names is legal: it plays short fixed-depth games against itself over the pipe, and
// the test checks each "bestmove" and its "ponder" reply with its own move generator.
#include <gtest/gtest.h>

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

// The legal move with this UCI text, or NoMove.
Move find_legal(Position& pos, const std::string& text) {
    MoveList list;
    movegen_legal(list, pos);
    for (int i = 0; i < list.count; ++i) {
        char buffer[8];
        move_to_uci(list.moves[i], buffer, sizeof buffer);
        if (text == buffer) return list.moves[i];
    }
    return NoMove;
}

int legal_count(Position& pos) {
    MoveList list;
    movegen_legal(list, pos);
    return list.count;
}

// Returns the number of moves the engine played.
int play_game(const std::string& fen, int max_plies) {
    EngineProcess engine;
    engine.send("ucinewgame");
    Position pos;
    board_from_fen(pos, fen.c_str());
    std::string moves;
    for (int ply = 0; ply < max_plies; ++ply) {
        engine.send("position fen " + fen + (moves.empty() ? "" : " moves" + moves));
        engine.send("go depth 5");
        const std::string line = engine.wait_for_prefix("bestmove ", 30000);
        if (line.empty()) {
            ADD_FAILURE() << "no bestmove after" << moves;
            return ply;
        }
        std::istringstream words(line);
        std::string word, best, ponder;
        words >> word >> best >> word >> ponder;
        if (legal_count(pos) == 0) {
            EXPECT_EQ(best, "0000") << fen << " moves" << moves;
            return ply;
        }
        const Move move = find_legal(pos, best);
        if (move == NoMove) {
            ADD_FAILURE() << "illegal bestmove " << best << " in " << fen << " moves" << moves;
            return ply;
        }
        UndoRecord undo;
        board_make_move(pos, move, undo);
        if (!ponder.empty()) {
            EXPECT_NE(find_legal(pos, ponder), NoMove) << "illegal ponder move in " << line << " after" << moves;
        }
        moves += " " + best;
        if (board_draw_by_rule(pos)) return ply + 1;
    }
    return max_plies;
}

}  // namespace

TEST(SelfPlay, EveryPlayedMoveIsLegal) {
    engine_init();
    const char* const starts[] = {
        StartFen,
        "r3k2r/pppq1ppp/2n1bn2/3pp3/3PP3/2N1BN2/PPPQ1PPP/R3K2R w KQkq - 0 1",  // castling both ways
        "8/2P3k1/8/8/8/8/1p4K1/8 w - - 0 1",                                    // racing promotions
        "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1",                                    // en passant at once
    };
    int played = 0;
    for (const char* fen : starts) played += play_game(fen, 80);
    // The games must really have been played, not ended at once.
    EXPECT_GE(played, 120);
}
