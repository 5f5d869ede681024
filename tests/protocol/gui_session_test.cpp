// Whole sessions in the order a GUI drives them, on one engine process: identity and options,
// a book move from a real book, a game at a fixed depth on four threads with every move
// checked, a fixed time per move, infinite analysis with "isready" and "stop", and the two ways a session ends
// while a search runs. The same tests drive the Windows build's engine under Wine.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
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

constexpr int Prompt = 5000;      // ms for an answer that should come at once
constexpr int DepthWait = 30000;  // ms for a shallow fixed-depth search
const char* const RealBook = "/usr/share/games/gnuchess/book.bin";

bool starts_with(const std::string& line, const std::string& prefix) { return line.rfind(prefix, 0) == 0; }

// The legal move of pos with this UCI text, or NoMove.
Move find_legal(Position& pos, const std::string& text) {
    MoveList list;
    movegen_legal(list, pos);
    for (int i = 0; i < list.count; ++i) {
        if (move_text(list.moves[i]) == text) return list.moves[i];
    }
    return NoMove;
}

// The move named by a "bestmove" line, and its ponder move ("" when none).
void bestmove_words(const std::string& line, std::string& best, std::string& ponder) {
    std::istringstream words(line);
    std::string word;
    best.clear();
    ponder.clear();
    words >> word >> best >> word >> ponder;
}

void expect_ready(EngineProcess& engine) {
    engine.send("isready");
    EXPECT_EQ(engine.wait_for_exact("readyok", Prompt), "readyok");
}

// The number of "bestmove" lines among lines read after the mark.
int bestmoves_since(const EngineProcess& engine, size_t mark) {
    int count = 0;
    for (size_t i = mark; i < engine.lines().size(); ++i) count += starts_with(engine.lines()[i], "bestmove") ? 1 : 0;
    return count;
}

}  // namespace

TEST(GuiSession, BookGameAnalysisAndQuitOnFourThreads) {
    engine_init();
    ASSERT_TRUE(std::ifstream(RealBook).good()) << RealBook << " comes with Debian's gnuchess-book";
    EngineProcess engine;
    EXPECT_FALSE(engine.wait_for_prefix("Varnel II ", Prompt).empty());

    engine.send("uci");
    EXPECT_EQ(engine.wait_for_prefix("id name ", Prompt), "id name Varnel II 2.01 QX");
    EXPECT_FALSE(engine.wait_for_prefix("id author ", Prompt).empty());
    EXPECT_EQ(engine.wait_for_exact("uciok", Prompt), "uciok");
    engine.send("setoption name Number of Threads value 4");
    engine.send("setoption name Hash value 32");
    engine.send("setoption name OwnBook value true");
    engine.send(std::string("setoption name BookFile value ") + RealBook);
    expect_ready(engine);

    // The start position is in the book: the answer is a book move, at once and legal.
    engine.send("ucinewgame");
    engine.send("position startpos");
    engine.send("go wtime 60000 btime 60000 winc 1000 binc 1000");
    std::string best, ponder;
    bestmove_words(engine.wait_for_prefix("bestmove ", Prompt), best, ponder);
    Position pos;
    board_from_fen(pos, StartFen);
    const Move first = find_legal(pos, best);
    ASSERT_NE(first, NoMove) << "book move " << best;
    UndoRecord undo;
    board_make_move(pos, first, undo);
    std::string moves = " " + best;

    // The game goes on out of the book, at a fixed depth, every move checked against the rules.
    engine.send("setoption name OwnBook value false");
    expect_ready(engine);
    int plies = 1;
    constexpr int GamePlies = 48;
    while (plies < GamePlies) {
        MoveList legal;
        movegen_legal(legal, pos);
        if (legal.count == 0 || board_draw_by_rule(pos)) break;
        engine.send("position startpos moves" + moves);
        engine.send("go depth 4");
        const std::string line = engine.wait_for_prefix("bestmove ", DepthWait);
        ASSERT_FALSE(line.empty()) << "no bestmove after" << moves;
        bestmove_words(line, best, ponder);
        const Move move = find_legal(pos, best);
        ASSERT_NE(move, NoMove) << "illegal " << line << " after" << moves;
        board_make_move(pos, move, undo);
        if (!ponder.empty()) {
            EXPECT_NE(find_legal(pos, ponder), NoMove) << line << " after" << moves;
        }
        moves += " " + best;
        ++plies;
    }
    // Four threads do not play one game twice: now and then it is drawn by repetition sooner.
    EXPECT_GE(plies, 20) << "the game ended early:" << moves;

    // A fixed time per move: a legal answer, well within a GUI's patience.
    engine.send("position startpos moves" + moves);
    const auto asked = std::chrono::steady_clock::now();
    engine.send("go movetime 300");
    bestmove_words(engine.wait_for_prefix("bestmove ", Prompt), best, ponder);
    const double took = engine.elapsed_ms_since(asked);
    EXPECT_NE(find_legal(pos, best), NoMove) << "movetime " << best << " after" << moves;
    EXPECT_LT(took, static_cast<double>(Prompt));

    // Analysis of the game's position: ready while searching, one bestmove only after "stop".
    engine.send("position startpos moves" + moves);
    const size_t mark = engine.lines().size();
    engine.send("go infinite");
    EXPECT_FALSE(engine.wait_for_prefix("info depth 3", Prompt).empty());
    expect_ready(engine);
    EXPECT_EQ(bestmoves_since(engine, mark), 0);
    engine.send("stop");
    EXPECT_FALSE(engine.wait_for_prefix("bestmove ", Prompt).empty());
    expect_ready(engine);  // everything of the search has been written before this answer
    EXPECT_EQ(bestmoves_since(engine, mark), 1);

    // "quit" while a search runs ends the process at once, and well.
    engine.send("go infinite");
    EXPECT_FALSE(engine.wait_for_prefix("info depth 2", Prompt).empty());
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(Prompt), 0);
    EXPECT_EQ(engine.stderr_text(), "");
}

TEST(GuiSession, EndOfInputDuringASearchEndsWithStatusZero) {
    EngineProcess engine;
    engine.send("setoption name Number of Threads value 4");
    engine.send("position startpos moves e2e4 e7e5");
    engine.send("go infinite");
    EXPECT_FALSE(engine.wait_for_prefix("info depth 2", Prompt).empty());
    // The GUI goes away: the search's input poll must see the end and not wait for a line.
    engine.close_input();
    EXPECT_EQ(engine.wait_exit(Prompt), 0);
    EXPECT_EQ(engine.stderr_text(), "");
}

// The largest hash table with the most threads: on a 32-bit build the table takes a gigabyte of
// the address space in one piece, beside sixteen thread stacks.
TEST(GuiSession, LargestHashOnSixteenThreads) {
    EngineProcess engine;
    engine.send("setoption name Hash value 1024");
    engine.send("setoption name Number of Threads value 16");
    engine.send("isready");
    EXPECT_EQ(engine.wait_for_exact("readyok", DepthWait), "readyok") << engine.stderr_text();
    engine.send("position startpos moves e2e4");
    engine.send("go depth 6");
    EXPECT_FALSE(engine.wait_for_prefix("bestmove ", DepthWait).empty());
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(Prompt), 0);
    EXPECT_EQ(engine.stderr_text(), "");
}
