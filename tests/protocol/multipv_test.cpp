// What a GUI shows while the engine analyses: the "info multipv" blocks, the speed figures, the
// result of a root without moves, and play at a chosen strength, all over the pipe.
#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/makemove.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/position.h"
#include "protocol/strength.h"
#include "protocol/uci.h"
#include "shown_lines.h"
#include "support.h"

namespace {

constexpr int Prompt = 5000;     // ms for an answer that should come at once
constexpr int LongWait = 60000;  // ms for a whole fixed-depth search

bool starts_with(const std::string& line, const std::string& prefix) { return line.rfind(prefix, 0) == 0; }

class Engine : public EngineProcess {
public:
    Engine() {
        read_quiet(200, Prompt);
        send("setoption name OwnBook value false");
    }

    std::vector<std::string> go(const std::string& line, int timeout_ms = LongWait) {
        const size_t mark = lines().size();
        send(line);
        const std::string best = wait_for_prefix("bestmove", timeout_ms);
        EXPECT_FALSE(best.empty()) << "no bestmove after " << line;
        return std::vector<std::string>(lines().begin() + static_cast<long>(mark), lines().end());
    }
};

struct MultipvCase {
    const char* position;  // the "position" command's arguments
    const char* fen;       // its final position, for the count of moves
    int lines;
    int depth;
};

const MultipvCase MultipvCases[] = {
    {"startpos moves d2d4 g8f6 c2c4 e7e6 g1f3 d7d5 b1c3 f8e7 c1f4 e8g8 e2e3 c7c5",
     "rnbq1rk1/pp2bppp/4pn2/2pp4/2PP1B2/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 7", 3, 9},
    {"startpos moves e2e4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", 2, 8},
    {"fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
     "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 4, 6},
    {"fen 2r3k1/5pp1/p3p2p/1p1rP3/3P4/P4P2/1P3KPP/2R1R3 w - - 0 25",
     "2r3k1/5pp1/p3p2p/1p1rP3/3P4/P4P2/1P3KPP/2R1R3 w - - 0 25", 5, 8},
    // In check with three replies: five lines asked, three shown.
    {"fen 4k3/8/2r5/8/1q3n2/8/2P1P1PP/3QKB1R w K - 0 1", "4k3/8/2r5/8/1q3n2/8/2P1P1PP/3QKB1R w K - 0 1", 5, 6},
};

}  // namespace

TEST(Multipv, EveryBlockListsDistinctMovesInTheOrderOfTheirScores) {
    Engine engine;
    for (const MultipvCase& c : MultipvCases) {
        SCOPED_TRACE(c.position);
        engine.send("ucinewgame");
        engine.send("setoption name MultiPV value " + std::to_string(c.lines));
        engine.send(std::string("position ") + c.position);
        const std::vector<std::string> lines = engine.go("go depth " + std::to_string(c.depth));
        expect_sound_blocks(lines, c.lines, c.depth, legal_move_count(c.fen));
    }
}

// Positions whose root moves differ by whole pieces, so that a line searched among the others
// and the same move searched alone ("searchmoves") agree on its score: a score shown for the
// wrong move, or lines out of order, shows at once.
TEST(Multipv, FinalLinesAgreeWithASearchOfEachMoveAlone) {
    constexpr long long Tolerance = 60;  // centipawns: the table holds other lines' results
    constexpr long long ClearGap = 150;  // centipawns: alone, a gap this wide fixes the order
    struct Case {
        const char* fen;
        int lines;
        int depth;
    } cases[] = {
        {"q6k/6p1/4n2p/3r4/8/2N5/5PPP/R1B1R1K1 w - - 0 1", 5, 6},
        {"k7/8/8/q6r/8/8/1N6/RK5R w - - 0 1", 4, 6},
        {"6k1/5ppp/8/1n3b2/8/2N1N3/5PPP/6K1 w - - 0 1", 3, 6},
        {"r1b1kbnr/pppp1ppp/2n5/4p2q/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq - 4 4", 2, 6},
    };
    Engine engine;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        engine.send("ucinewgame");
        engine.send("setoption name MultiPV value " + std::to_string(c.lines));
        engine.send(std::string("position fen ") + c.fen);
        const std::vector<std::string> lines = engine.go("go depth " + std::to_string(c.depth));
        expect_sound_blocks(lines, c.lines, c.depth, legal_move_count(c.fen));
        const std::vector<std::vector<ShownLine>> blocks = blocks_of(lines);
        ASSERT_FALSE(blocks.empty());
        const std::vector<ShownLine> last = blocks.back();

        engine.send("setoption name MultiPV value 1");
        std::vector<long long> alone;
        for (const ShownLine& s : last) {
            engine.send("ucinewgame");
            const std::vector<std::string> own = engine.go("go depth " + std::to_string(c.depth) + " searchmoves " + s.move);
            const std::vector<std::vector<ShownLine>> own_blocks = blocks_of(own);
            ASSERT_FALSE(own_blocks.empty());
            const ShownLine& single = own_blocks.back().front();
            EXPECT_EQ(single.move, s.move);
            EXPECT_EQ(best_move_of(own), s.move);
            EXPECT_LE(std::llabs(single.order - s.order), Tolerance) << s.text << " / alone: " << single.text;
            alone.push_back(single.order);
        }
        for (size_t i = 0; i < last.size(); ++i) {
            for (size_t j = i + 1; j < last.size(); ++j) {
                EXPECT_FALSE(alone[j] > alone[i] + ClearGap) << last[i].text << " shown above " << last[j].text;
            }
        }
    }
}

// nodes / elapsed time whenever the time shown is a millisecond or more, in the iteration lines,
// the lines of each variation and the final report alike; the speed comes from the exact time, the time shown is rounded.
TEST(Report, SpeedIsShownFromTheFirstMillisecond) {
    Engine engine;
    engine.send("position startpos moves e2e4 e7e5");
    const std::vector<std::string> lines = engine.go("go depth 5");
    int checked = 0, under_a_second = 0;
    for (const std::string& line : lines) {
        const bool iteration = starts_with(line, "info depth ") && line.find(" nps ") != std::string::npos;
        if (!iteration && !starts_with(line, "info time ") && !starts_with(line, "info multipv ")) continue;
        SCOPED_TRACE(line);
        const double ms = static_cast<double>(number_after(line, "time"));
        const double nodes = static_cast<double>(number_after(line, "nodes"));
        const double nps = static_cast<double>(number_after(line, "nps"));
        if (ms < 1.0) {
            EXPECT_EQ(nps, 0.0);  // no time to divide by
            continue;
        }
        EXPECT_GT(nps, 0.0);
        EXPECT_GE(nps, nodes * 1000.0 / (ms + 0.5) - 1.0);
        EXPECT_LE(nps, nodes * 1000.0 / (ms - 0.5) + 1.0);
        ++checked;
        if (ms < 1000.0) ++under_a_second;
    }
    EXPECT_GE(checked, 3);
    EXPECT_GE(under_a_second, 2);
}

TEST(Report, RootWithoutMovesShowsItsResultFirst) {
    struct Case {
        const char* fen;
        const char* result;
    } cases[] = {
        {"k7/8/8/8/8/8/6PP/r6K w - - 0 1", "info depth 0 score mate 0"},  // White is mated
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "info depth 0 score cp 0"},    // Black is stalemated
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        Engine engine;
        engine.send(std::string("position fen ") + c.fen);
        for (const char* go : {"go depth 5", "go movetime 200", "go wtime 1000 btime 1000"}) {
            SCOPED_TRACE(go);
            const std::vector<std::string> lines = engine.go(go, 20000);
            EXPECT_EQ(std::count(lines.begin(), lines.end(), c.result), 1);
            EXPECT_EQ(lines.back(), "bestmove 0000");
        }
        // Analysis shows it at once, long before "stop" releases the bestmove.
        const size_t mark = engine.lines().size();
        engine.send("go infinite");
        EXPECT_EQ(engine.wait_for_exact(c.result, Prompt), c.result);
        EXPECT_EQ(std::find_if(engine.lines().begin() + static_cast<long>(mark), engine.lines().end(),
                               [](const std::string& l) { return starts_with(l, "bestmove"); }),
                  engine.lines().end());
        engine.send("stop");
        EXPECT_EQ(engine.wait_for_prefix("bestmove", Prompt), "bestmove 0000");
    }
    // A root with moves never shows such a line.
    Engine engine;
    engine.send("position startpos");
    for (const std::string& line : engine.go("go depth 3")) EXPECT_FALSE(starts_with(line, "info depth 0")) << line;
}

// The lowest level answers with a legal move within its share of the clock, all through a game.
TEST(Strength, LowestLevelPlaysLegalMovesWithinItsShareOfTheClock) {
    Engine engine;
    engine.send("setoption name UCI_LimitStrength value true");
    engine.send("setoption name UCI_Elo value " + std::to_string(StrengthEloMin));
    engine.send("ucinewgame");
    board_tables_ready();
    Position pos;
    board_from_fen(pos, StartFen);
    std::string moves;
    int plies = 0;
    for (; plies < 60; ++plies) {
        MoveList legal;
        movegen_legal(legal, pos);
        if (legal.count == 0) break;
        engine.send("position startpos" + (moves.empty() ? "" : " moves" + moves));
        const auto asked = std::chrono::steady_clock::now();
        // 3 s a side: the clock plans about 0.1 s for a move, of which the level waits half.
        const std::vector<std::string> lines = engine.go("go wtime 3000 btime 3000", Prompt);
        EXPECT_LT(engine.elapsed_ms_since(asked), 1000.0) << moves;
        const std::string played = best_move_of(lines);
        bool found = false;
        for (int i = 0; i < legal.count && !found; ++i) found = move_text(legal.moves[i]) == played;
        ASSERT_TRUE(found) << "illegal " << played << " after" << moves;
        UndoRecord undo;
        board_make_move(pos, move_from_uci(played.c_str(), pos), undo);
        moves += " " + played;
    }
    EXPECT_GE(plies, 10);
}

// The budget of a level bounds the nodes of every search (it is tested at every sixteenth of
// it), under a long fixed move time; levels below the range count as its lowest.
TEST(Strength, NodeBudgetOfTheLevelBoundsTheSearch) {
    struct Case {
        std::string elo;
        int level;
    } cases[] = {{"1350", 1350}, {"1700", 1700}, {"2100", 2100}, {"-5", StrengthEloMin},
                 {std::to_string(StrengthEloMax - 1), StrengthEloMax - 1}};
    Engine engine;
    engine.send("setoption name UCI_LimitStrength value true");
    engine.send("position startpos moves d2d4 d7d5 c2c4");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elo);
        engine.send(std::string("setoption name UCI_Elo value ") + c.elo);
        const std::vector<std::string> lines = engine.go("go movetime 600000", LongWait);
        const StrengthPlan plan = strength_plan(c.level);
        const long long budget = static_cast<long long>(plan.nodes);
        const long long interval = std::max(1LL, budget / StrengthPollShare);
        const long long nodes = number_after(lines[lines.size() - 3], "nodes");
        EXPECT_GE(nodes, budget);
        EXPECT_LE(nodes, budget + interval);
    }
}

// With UCI_LimitStrength off, UCI_Elo changes nothing: the same nodes, lines and move.
TEST(Strength, OffLeavesTheSearchAsItWas) {
    auto run = [](const char* elo) {
        Engine engine;
        engine.send(std::string("setoption name UCI_Elo value ") + elo);
        engine.send("position startpos moves e2e4 c7c5 g1f3");
        std::vector<std::string> kept;
        for (std::string l : engine.go("go depth 7")) {
            // Everything but the times and speeds, which differ run to run.
            if (starts_with(l, "info time ")) {
                kept.push_back("nodes " + std::to_string(number_after(l, "nodes")));
            } else if (starts_with(l, "info multipv ") || starts_with(l, "bestmove")) {
                for (const char* figure : {" time ", " nps "}) {
                    const size_t at = l.find(figure);
                    if (at != std::string::npos) l.erase(at, l.find(' ', at + std::strlen(figure)) - at);
                }
                kept.push_back(l);
            }
        }
        return kept;
    };
    const std::vector<std::string> plain = run("2400");
    EXPECT_FALSE(plain.empty());
    EXPECT_EQ(run("1000"), plain);
}

// Every line of a printed block carries one time, one node count and one speed, the current ones
// (a line left from the depth before once showed the figures it was found with), and from block
// to block none of them runs backwards; every "info multipv" line has its speed.
TEST(Report, EachBlockShowsTheCurrentFiguresOnEveryLine) {
    Engine engine;
    engine.send("setoption name MultiPV value 3");
    engine.send("position startpos moves d2d4 g8f6 c2c4 e7e6");
    const std::vector<std::string> lines = engine.go("go depth 9");
    long long last_time = 0, last_nodes = 0;
    int blocks = 0, multipv_lines = 0;
    long long block_time = -1, block_nodes = -1, block_nps = -1;
    for (const std::string& line : lines) {
        if (!starts_with(line, "info multipv ")) continue;
        SCOPED_TRACE(line);
        ++multipv_lines;
        ASSERT_NE(line.find(" nps "), std::string::npos);
        const long long time = number_after(line, "time");
        const long long nodes = number_after(line, "nodes");
        const long long nps = number_after(line, "nps");
        if (number_after(line, "multipv") == 1) {
            ++blocks;
            EXPECT_GE(time, last_time);
            EXPECT_GE(nodes, last_nodes);
            block_time = time;
            block_nodes = nodes;
            block_nps = nps;
        } else {
            EXPECT_EQ(time, block_time);
            EXPECT_EQ(nodes, block_nodes);
            EXPECT_EQ(nps, block_nps);
        }
        last_time = time;
        last_nodes = nodes;
    }
    EXPECT_GE(blocks, 8);
    EXPECT_EQ(multipv_lines, 3 * blocks);  // three lines in every block
}
