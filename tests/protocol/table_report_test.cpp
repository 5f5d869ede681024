// What a GUI shows of a position the endgame tables solve: the mate in the table's own number of
// moves, a line that plays out to that mate move by move as the tables have it, a ponder move,
// and the table hits. The engine is the test target's with that target's library; this process
// reads the same tables to referee.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"
#include "protocol/uci.h"
#include "shown_lines.h"
#include "support.h"
#include "table_check.h"
#include "test_tables.h"

namespace {

constexpr int Prompt = 10000;
constexpr int SearchWait = 120000;

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The moves after "pv".
std::vector<std::string> pv_of(const std::string& line) {
    const std::vector<std::string> w = words(line);
    std::vector<std::string> pv;
    bool in_pv = false;
    for (const std::string& word : w) {
        if (in_pv) pv.push_back(word);
        if (word == "pv") in_pv = true;
    }
    return pv;
}

// The table's plies to mate from the position (positive: the side to move mates; negative: it
// is mated), from the tables this process loaded.
int table_plies(const Position& pos) {
    const int score = test_probe(pos);
    const int size = score < 0 ? -score : score;
    EXPECT_GT(size, 12000) << "not a table win or loss: " << score;
    const int plies = (20000 - size) / 40;
    return score < 0 ? -plies : plies;
}

Move move_from_text(Position& pos, const std::string& text) {
    MoveList list;
    movegen_legal(list, pos);
    for (int i = 0; i < list.count; ++i) {
        if (move_text(list.moves[i]) == text) return list.moves[i];
    }
    return NoMove;
}

struct MateCase {
    const char* what;
    const char* fen;
};

}  // namespace

// The last line of the search names the mate as the tables count it, N = (plies + 1) / 2, and
// its principal variation is a legal line of exactly that many plies in which every move keeps
// the tables' distance (one ply nearer) and which ends in mate. bestmove names its first two
// moves, and the reports count the table hits.
TEST(TableReport, TableWinsAndLossesShowAsMatesWithTheWholeLine) {
    load_test_tables();
    const MateCase cases[] = {
        {"KQK", "8/8/3k4/8/8/8/8/KQ6 w - - 0 1"},
        {"KRK", "7K/6R1/5k2/8/8/8/8/8 w - - 0 1"},
        {"KBNK", "8/8/8/4k3/8/8/8/KN1B4 w - - 0 1"},
        {"KRK, the side to move loses", "8/8/8/8/8/3K4/5k2/r7 w - - 0 1"},
        {"KQK, the side to move loses", "8/8/8/3k4/8/2K5/8/1q6 w - - 0 1"},
    };
    for (const char* go : {"go depth 1", "go depth 6", "go movetime 500"}) {
        for (const MateCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + go);
            Position pos;
            board_from_fen(pos, c.fen);
            const int plies = table_plies(pos);
            ASSERT_NE(plies, 0);
            const int moves = plies > 0 ? (plies + 1) / 2 : -((-plies + 1) / 2);

            EngineProcess engine;
            engine.read_quiet(200, Prompt);
            engine.send("setoption name OwnBook value false");
            engine.send("setoption name Bitbases Path value " + test_target().egbb_test_dir);
            engine.send(std::string("position fen ") + c.fen);
            const size_t mark = engine.lines().size();
            engine.send(go);
            const std::string best = engine.wait_for_prefix("bestmove ", SearchWait);
            ASSERT_FALSE(best.empty());
            std::string last_line, iteration, final_report;
            for (size_t i = mark; i < engine.lines().size(); ++i) {
                const std::string& line = engine.lines()[i];
                if (line.rfind("info multipv 1 ", 0) == 0) last_line = line;
                if (line.rfind("info depth ", 0) == 0 && line.find(" tbhits ") != std::string::npos) iteration = line;
                if (line.rfind("info time ", 0) == 0) final_report = line;
            }
            ASSERT_FALSE(last_line.empty());
            EXPECT_NE(last_line.find(" score mate " + std::to_string(moves) + " "), std::string::npos) << last_line;
            EXPECT_GT(number_after(iteration, "tbhits"), 0) << iteration;
            EXPECT_GE(number_after(final_report, "tbhits"), number_after(iteration, "tbhits")) << final_report;

            // The line, played out against the tables.
            const std::vector<std::string> pv = pv_of(last_line);
            ASSERT_EQ(static_cast<int>(pv.size()), plies > 0 ? plies : -plies) << last_line;
            int distance = plies > 0 ? plies : -plies;
            for (const std::string& text : pv) {
                SCOPED_TRACE(text);
                const Move move = move_from_text(pos, text);
                ASSERT_NE(move, NoMove) << "not legal";
                UndoRecord undo;
                board_make_move(pos, move, undo);
                --distance;
                if (distance > 0) {
                    const int left = table_plies(pos);
                    EXPECT_EQ(left < 0 ? -left : left, distance);
                }
            }
            EXPECT_TRUE(board_is_mate(pos)) << "the line does not end in mate";
            EXPECT_EQ(best, "bestmove " + pv[0] + " ponder " + pv[1]);
            engine.send("quit");
            EXPECT_EQ(engine.wait_exit(Prompt), 0);
        }
    }
}

// Without the tables the same positions are searched as before: no table hits, and no mate
// claimed beyond what the search itself sees.
TEST(TableReport, NoTablesNoHitsAndNoTableMate) {
    EngineProcess engine;
    engine.read_quiet(200, Prompt);
    engine.send("setoption name OwnBook value false");
    engine.send("position fen 8/8/8/4k3/8/8/8/KN1B4 w - - 0 1");
    const size_t mark = engine.lines().size();
    engine.send("go depth 6");
    ASSERT_FALSE(engine.wait_for_prefix("bestmove ", SearchWait).empty());
    int iterations = 0;
    for (size_t i = mark; i < engine.lines().size(); ++i) {
        const std::string& line = engine.lines()[i];
        if (line.rfind("info depth ", 0) == 0 && line.find(" tbhits ") != std::string::npos) {
            ++iterations;
            EXPECT_EQ(number_after(line, "tbhits"), 0) << line;
        }
        EXPECT_EQ(line.find(" score mate "), std::string::npos) << line;
    }
    EXPECT_EQ(iterations, 6);
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(Prompt), 0);
}
