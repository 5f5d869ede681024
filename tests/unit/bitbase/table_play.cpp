// tests/unit/bitbase/table_play.cpp: the engine over the pipe against a referee that plays by the
// tables.
#include "table_play.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/attack.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"
#include "support.h"
#include "table_check.h"

namespace {

constexpr int Prompt = 10000;  // ms for any answer

// Points the engine at the library; a failed load would say so before "readyok" (the start-up
// load from the default directory has failed already, and said so in the banner).
void load_library(EngineProcess& engine, const std::string& directory, int threads) {
    engine.send("uci");
    ASSERT_FALSE(engine.wait_for_exact("uciok", Prompt).empty());
    const size_t seen = engine.lines().size();
    engine.send("setoption name Bitbases Path value " + directory);
    engine.send("setoption name Number of Threads value " + std::to_string(threads));
    engine.send("isready");
    ASSERT_FALSE(engine.wait_for_exact("readyok", Prompt).empty());
    for (size_t i = seen; i < engine.lines().size(); ++i) ASSERT_NE(engine.lines()[i], "EgbbProbe not Loaded!");
}

Move engine_move(EngineProcess& engine, Position& pos, const std::string& fen, const std::vector<std::string>& moves,
                 const char* go) {
    std::string command = "position fen " + fen;
    if (!moves.empty()) {
        command += " moves";
        for (const std::string& m : moves) command += " " + m;
    }
    engine.send(command);
    engine.send(go);
    const std::string best = engine.wait_for_prefix("bestmove ", 60000);
    if (best.empty()) return NoMove;
    const std::string text = best.substr(9, best.find(' ', 9) - 9);
    MoveList list;
    movegen_legal(list, pos);
    for (int i = 0; i < list.count; ++i) {
        if (move_text(list.moves[i]) == text) return list.moves[i];
    }
    return NoMove;
}

// The best move by the tables (the shortest win, else a draw, else the longest loss); the first
// in generation order among equals.
Move referee_move(Position& pos) {
    MoveList list;
    movegen_legal(list, pos);
    Move best = NoMove;
    int best_value = -100000;
    for (int i = 0; i < list.count; ++i) {
        UndoRecord undo;
        board_make_move(pos, list.moves[i], undo);
        const int v = test_score_before(test_probe_with_rights(pos));
        board_unmake_move(pos, list.moves[i], undo);
        if (v > best_value) {
            best_value = v;
            best = list.moves[i];
        }
    }
    return best;
}

bool in_check(const Position& pos) {
    CheckerSet checkers;
    attack_checkers(checkers, pos);
    return checkers.checker_count > 0;
}

}  // namespace

void table_play(const std::string& directory, const TableGame& game, const TableLimits& limits) {
    SCOPED_TRACE(std::string(game.what) + ": " + game.fen + ", " + limits.go + ", threads " +
                 std::to_string(limits.threads));
    EngineProcess engine;
    load_library(engine, directory, limits.threads);
    if (::testing::Test::HasFatalFailure()) return;
    static Position pos;  // the history makes it too large for the stack
    board_from_fen(pos, game.fen);
    const int start = test_probe_with_rights(pos);
    ASSERT_NE(start, 99999);
    if (game.draw_plies == 0) {
        ASSERT_GT(start, 0) << "the engine's side must be winning";
        ASSERT_EQ((20000 - start) / 40, game.mate_plies) << "the table's distance";
    } else {
        ASSERT_EQ(start, 0) << "the start must be a draw";
    }
    const int distance = game.mate_plies;
    std::vector<std::string> moves;
    for (int ply = 0;; ++ply) {
        MoveList list;
        movegen_legal(list, pos);
        if (list.count == 0) {
            ASSERT_EQ(game.draw_plies, 0) << "the game ended in a drawn ending";
            EXPECT_TRUE(in_check(pos)) << "stalemate instead of mate";
            EXPECT_EQ(ply, distance) << "mated after " << ply << " plies, the tables say " << distance;
            return;
        }
        if (game.draw_plies != 0 && ply == game.draw_plies) return;
        ASSERT_LE(ply, distance + game.draw_plies) << "no mate within the table's distance";
        const bool engine_turn = pos.side == game.engine_side;
        const int before = test_probe_with_rights(pos);
        const Move move = engine_turn ? engine_move(engine, pos, game.fen, moves, limits.go) : referee_move(pos);
        ASSERT_NE(move, NoMove) << "no legal move after " << ply << " plies";
        UndoRecord undo;
        board_make_move(pos, move, undo);
        const int after = test_score_before(test_probe_with_rights(pos));
        if (engine_turn) {
            // A winning move keeps the mate exactly one ply nearer; in a draw it keeps the draw.
            ASSERT_EQ(after, before) << "ply " << ply << ": " << move_text(move) << " turns " << before << " into "
                                     << after;
        }
        moves.push_back(move_text(move));
        board_trim_history(pos);
    }
}

