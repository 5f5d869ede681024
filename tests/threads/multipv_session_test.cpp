// Several lines with several threads, over the pipes: the helpers search only the first line,
// yet every printed block stays whole, sorted and distinct, and "bestmove" names line 1 as
// printed last. Kept small for the ThreadSanitizer build.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shown_lines.h"
#include "platform/platform.h"
#include "support.h"

namespace {

constexpr int StartUp = 30000;   // ms for the preparation (tables, helpers)
constexpr int LongWait = 180000;  // ms for a whole fixed-depth search under a sanitizer

std::vector<std::string> run_go(EngineProcess& engine, const std::string& go) {
    const size_t mark = engine.lines().size();
    engine.send(go);
    EXPECT_FALSE(engine.wait_for_prefix("bestmove", LongWait).empty()) << go;
    return std::vector<std::string>(engine.lines().begin() + static_cast<long>(mark), engine.lines().end());
}

}  // namespace

TEST(ThreadsMultipv, FourThreadsPrintSoundBlocksForOneLineOrSeveral) {
    struct Case {
        const char* fen;
        int lines;
        int depth;
    } cases[] = {
        {"rnbq1rk1/pp2bppp/4pn2/2pp4/2PP1B2/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 7", 3, 8},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 4, 6},
        {"2r3k1/5pp1/p3p2p/1p1rP3/3P4/P4P2/1P3KPP/2R1R3 w - - 0 25", 2, 9},
        {"r1bq1rk1/pp1nbppp/2p1pn2/3p4/2PP4/2NBPN2/PP3PPP/R1BQ1RK1 w - - 2 8", 1, 8},
    };
    EngineProcess engine;
    engine.send("setoption name OwnBook value false");
    engine.send("setoption name Number of Threads value 4");
    engine.send("isready");
    ASSERT_FALSE(engine.wait_for_exact("readyok", StartUp).empty());
    EngineProcess alone;  // the same searches on one thread
    alone.send("setoption name OwnBook value false");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        engine.send("ucinewgame");
        engine.send("setoption name MultiPV value " + std::to_string(c.lines));
        engine.send(std::string("position fen ") + c.fen);
        const std::vector<std::string> lines = run_go(engine, "go depth " + std::to_string(c.depth));
        if (c.lines > 1) {
            expect_sound_blocks(lines, c.lines, c.depth, legal_move_count(c.fen));
        } else {
            // One line: a helper's deeper line may be shown and played; bestmove still names
            // the line shown last.
            const std::vector<std::vector<ShownLine>> blocks = blocks_of(lines);
            ASSERT_FALSE(blocks.empty());
            for (const std::vector<ShownLine>& block : blocks) EXPECT_EQ(block.size(), 1u);
            EXPECT_GE(blocks.back().front().depth, c.depth);
            EXPECT_EQ(best_move_of(lines), blocks.back().front().move);
        }
        // The helpers searched: the four threads together count more nodes by the end of the last
        // depth than one thread alone needs for the same search (every line shows the nodes of
        // all threads, so the lines no longer tell thread 0's own count).
        const auto last_total = [](const std::vector<std::string>& shown) {
            long long total = 0;
            for (const std::string& line : shown) {
                if (line.rfind("info depth ", 0) == 0 && line.find(" nodes ") != std::string::npos) {
                    total = number_after(line, "nodes");
                }
            }
            return total;
        };
        // The engine lets no more threads search than it has processors: with fewer than four,
        // a helper or two may search, and their sum can fall below one thread's count.
        alone.send("ucinewgame");
        alone.send("setoption name MultiPV value " + std::to_string(c.lines));
        alone.send(std::string("position fen ") + c.fen);
        const long long alone_total = last_total(run_go(alone, "go depth " + std::to_string(c.depth)));
        if (processors_available() >= 4) {
            EXPECT_GT(last_total(lines), alone_total);
        }
    }
    for (EngineProcess* e : {&engine, &alone}) {
        e->send("quit");
        EXPECT_EQ(e->wait_exit(StartUp), 0);
        EXPECT_EQ(e->stderr_text(), "");
    }
}
