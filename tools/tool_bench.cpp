// tools/tool_bench.cpp: "varnel-tool bench [DEPTH] [--threads N]": a fixed-depth search of a fixed
// set of positions. With one thread the node total is the signature of the search and evaluation
// behaviour; with more it measures the time to reach the depth and the speed.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/position.h"
#include "platform/platform.h"
#include "protocol/go.h"
#include "protocol/option.h"
#include "protocol/position.h"
#include "protocol/uci.h"
#include "search/search.h"
#include "search/thread.h"
#include "search/tt.h"
#include "search/types.h"
#include "tool.h"

namespace {

constexpr int DefaultDepth = 10;  // about 5 to 15 seconds in a release build
constexpr int MaxDepth = 30;

// Openings, middlegames, endgames, a few mates and promotions, both sides to move.
const char* const BenchFens[] = {
    // Openings.
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3",
    "rnbqkb1r/ppp2ppp/4pn2/3p4/2PP4/2N5/PP2PPPP/R1BQKBNR w KQkq - 2 4",
    "rnbqkb1r/1p2pppp/p2p1n2/8/3NP3/2N5/PPP2PPP/R1BQKB1R w KQkq - 0 6",
    "rnbqkbnr/pp3ppp/4p3/2ppP3/3P4/8/PPP2PPP/RNBQKBNR w KQkq - 0 4",
    "rnbq1rk1/ppp1ppbp/3p1np1/8/2PPP3/2N2N2/PP3PPP/R1BQKB1R w KQ - 1 6",
    "rn1qkbnr/pp2pppp/2p5/5b2/3PN3/8/PPP2PPP/R1BQKBNR w KQkq - 1 5",
    "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2BPP3/2P2N2/PP3PPP/RNBQK2R b KQkq - 0 5",
    // Middlegames.
    "r1bq1rk1/pp1nbppp/2p1pn2/3p4/2PP4/2NBPN2/PP3PPP/R1BQ1RK1 w - - 2 8",
    "r1b1kb1r/1pqn1ppp/p2ppn2/6B1/3NPP2/2N2Q2/PPP3PP/R3KB1R w KQkq - 4 9",
    "r2q1rk1/pp2ppbp/2np1np1/8/3NP1b1/2N1BP2/PPPQ2PP/R3KB1R w KQ - 1 10",
    "r3k2r/pbpnqppp/1p2pn2/3p4/2PP4/2N1PN2/PPQ1BPPP/R3K2R w KQkq - 2 10",
    "r4rk1/1b3ppp/pq2p3/1p1n4/3B4/P1N2Q2/1PP3PP/R4R1K w - - 0 20",
    "r1bqr1k1/ppp2ppp/2np1n2/2b1p3/2B1P3/2PP1N2/PP1N1PPP/R1BQR1K1 w - - 4 8",
    "2r3k1/5pp1/p3p2p/1p1rP3/3P4/P4P2/1P3KPP/2R1R3 w - - 0 25",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    // Endgames.
    "8/8/8/4k3/8/8/4P3/4K3 w - - 0 1",
    "1K1k4/1P6/8/8/8/8/r7/2R5 w - - 0 1",
    "4k3/r7/8/3PK3/8/8/8/3R4 b - - 0 1",
    "8/8/8/2k5/8/8/3r4/K3Q3 w - - 0 1",
    "8/8/3k4/8/8/8/8/4KBN1 w - - 0 1",
    "8/5pk1/6p1/R6p/7P/6P1/5PK1/r7 w - - 0 40",
    "8/3k2p1/1p2bp2/p1p1p3/P1P1P3/1PNK1PP1/8/8 w - - 0 40",
    "8/5k2/3b4/1p1p4/1P1P4/4BK2/8/8 w - - 0 1",
    "6k1/5ppp/8/1P6/8/8/5PPP/6K1 w - - 0 1",
    "8/5pk1/6p1/8/8/3Q2P1/q4PK1/8 w - - 0 50",
    "8/8/4kpp1/3p4/p2P1P2/P3K1P1/8/8 w - - 0 45",
    "6k1/pp3ppp/4p3/8/3n4/2N5/PP3PPP/6K1 w - - 0 30",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    // Mates.
    "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    "7k/8/6K1/8/8/8/Q7/8 w - - 0 1",
    "6k1/8/8/8/8/4q3/r7/7K b - - 0 1",
    // Promotions.
    "8/P7/8/8/8/8/8/k6K w - - 0 1",
    "5k2/1P6/8/8/8/8/6p1/K7 w - - 0 1",
    "8/1P4k1/8/8/8/8/6p1/4K3 b - - 0 1",
    "1r5k/P7/8/8/8/8/8/K7 w - - 0 1",
};

int run_bench(const std::vector<std::string>& args) {
    int depth = DefaultDepth;
    int threads = 1;
    bool depth_given = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--threads") {
            if (i + 1 >= args.size()) return tool_usage("bench");
            threads = std::atoi(args[++i].c_str());
            if (threads < 1 || threads > MaxThreads) return tool_usage("bench");
            continue;
        }
        if (depth_given) return tool_usage("bench");
        depth = std::atoi(args[i].c_str());
        if (depth < 1 || depth > MaxDepth) return tool_usage("bench");
        depth_given = true;
    }

    // 16 MB, no book; the tool never loads the bitbases. One thread gives the signature.
    option_store("Hash", "16");
    option_store("Number of Threads", std::to_string(threads).c_str());
    option_store("OwnBook", "false");
    engine_prepare();

    // No protocol: nothing is printed and standard input is never read.
    search_shared.quiet = true;

    std::uint64_t total_nodes = 0;
    const double start = now_real();
    for (const char* fen : BenchFens) {
        tt_clear();  // as after "ucinewgame"
        board_from_fen(game_position, fen);
        search_clear();
        search_shared.limits.depth_limited = true;
        search_shared.limits.depth_limit = depth;
        searching = true;
        search_launch({});
        searching = false;
        total_nodes += search_total_nodes();
    }
    const double elapsed_ms = (now_real() - start) * 1000.0;
    // Helpers end before the tool does: a waiting one would hold up the exit.
    threads_exit();

    const double nps = elapsed_ms > 0.0 ? static_cast<double>(total_nodes) * 1000.0 / elapsed_ms : 0.0;
    if (threads > 1) std::printf("threads %d\n", threads);
    std::printf("time_ms %.0f\n", elapsed_ms);
    std::printf("nps %.0f\n", nps);
    // With helpers the count depends on timing, so it is no signature.
    if (threads == 1) {
        std::printf("Bench: %llu\n", static_cast<unsigned long long>(total_nodes));
    } else {
        std::printf("nodes %llu\n", static_cast<unsigned long long>(total_nodes));
    }
    return 0;
}

const ToolCommand Bench("bench", "bench [DEPTH] [--threads N]", run_bench);

}  // namespace
