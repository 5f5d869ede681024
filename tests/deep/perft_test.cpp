// Perft: legal move paths counted to every depth the reference file lists, and the perft tool.
// Generation order, legality, make and unmake are all checked by these counts at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>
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

// The sanitizer build runs several times slower: there the one count above this (193 million
// leaves) is skipped, which still leaves its position checked at the shallower depths.
#if defined(__SANITIZE_ADDRESS__)
constexpr uint64_t MaxLeaves = 20000000;
#else
constexpr uint64_t MaxLeaves = UINT64_MAX;
#endif

struct PerftCase {
    std::string fen;
    std::vector<std::pair<int, uint64_t>> counts;  // depth, leaves
};

// Test names show the FEN rather than the record's bytes.
void PrintTo(const PerftCase& c, std::ostream* os) { *os << c.fen; }

std::vector<PerftCase> load_cases() {
    std::vector<PerftCase> cases;
    for (const std::string& line : read_lines(test_data_path("perft.epd"))) {
        if (line.empty() || line[0] == '#') continue;
        PerftCase c;
        const size_t semi = line.find(';');
        c.fen = line.substr(0, line.find_last_not_of(' ', semi - 1) + 1);
        std::istringstream fields(line.substr(semi));
        std::string depth_field;
        uint64_t leaves = 0;
        while (fields >> depth_field >> leaves) c.counts.emplace_back(std::atoi(depth_field.c_str() + 2), leaves);
        cases.push_back(c);
    }
    return cases;
}

// The last ply is counted from the legal list without making its moves.
uint64_t perft(Position& pos, int depth) {
    MoveList list;
    movegen_legal(list, pos);
    if (depth == 1) return static_cast<uint64_t>(list.count);
    uint64_t total = 0;
    for (int i = 0; i < list.count; ++i) {
        UndoRecord undo;
        board_make_move(pos, list.moves[i], undo);
        total += perft(pos, depth - 1);
        board_unmake_move(pos, list.moves[i], undo);
    }
    return total;
}

class Perft : public ::testing::TestWithParam<PerftCase> {
protected:
    static void SetUpTestSuite() { engine_init(); }
};

TEST_P(Perft, CountsMatchTheReference) {
    const PerftCase& c = GetParam();
    SCOPED_TRACE(c.fen);
    ASSERT_FALSE(c.counts.empty());
    Position pos;
    board_from_fen(pos, c.fen.c_str());
    for (const auto& [depth, leaves] : c.counts) {
        if (leaves > MaxLeaves) continue;
        EXPECT_EQ(perft(pos, depth), leaves) << "depth " << depth;
    }
}

INSTANTIATE_TEST_SUITE_P(Reference, Perft, ::testing::ValuesIn(load_cases()),
                         [](const ::testing::TestParamInfo<PerftCase>& param) {
                             return "Line" + std::to_string(param.index + 1);
                         });

// The tool prints one line per root move in generation order, then the total.
TEST(PerftTool, PrintsRootMovesInOrderThenTotal) {
    const ProcessResult r = run_tool({"perft", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream out(r.out);
    std::vector<std::string> moves;
    std::string move;
    uint64_t count = 0;
    uint64_t sum = 0;
    while (out >> move >> count) {
        if (move == "nodes") break;
        moves.push_back(move);
        sum += count;
        EXPECT_EQ(count, 20u) << move;  // every reply to a first move of the start position
    }
    EXPECT_EQ(move, "nodes");
    EXPECT_EQ(count, 400u);
    EXPECT_EQ(sum, 400u);
    ASSERT_EQ(moves.size(), 20u);
    EXPECT_EQ(moves.front(), "b1a3");
    EXPECT_EQ(moves[4], "a2a3");
    EXPECT_EQ(moves.back(), "h2h4");
}

TEST(PerftTool, ReadsAFenGivenAsFieldsOrAsOneArgument) {
    const ProcessResult split = run_tool({"perft", "3", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8", "w", "-", "-", "0", "1"});
    const ProcessResult whole = run_tool({"perft", "3", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"});
    ASSERT_EQ(split.status, 0) << split.err;
    EXPECT_EQ(split.out, whole.out);
    EXPECT_NE(split.out.find("nodes 2812\n"), std::string::npos) << split.out;
}

TEST(PerftTool, DepthZeroCountsTheRoot) {
    const ProcessResult r = run_tool({"perft", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "nodes 1\n");
}

TEST(PerftTool, BadInputEndsWithAnError) {
    const ProcessResult fen = run_tool({"perft", "1", "8/8/8/8/8/8/8/9 w - - 0 1"});
    EXPECT_EQ(fen.status, 1);
    EXPECT_EQ(fen.err, "board_from_fen(): bad FEN (pos=14)\n");
    EXPECT_EQ(fen.out, "");
    const ProcessResult depth = run_tool({"perft", "deep"});
    EXPECT_EQ(depth.status, 2);
    EXPECT_NE(depth.err.find("usage"), std::string::npos);
}

TEST(SeeTool, PrintsTheExchangeValue) {
    const ProcessResult r = run_tool({"see", "4k3/2p5/3p4/8/4N3/8/8/4K3 w - - 0 1", "e4d6"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "see -225\n");
    const ProcessResult split = run_tool({"see", "4k3/8/8/3n4/4P3/8/8/4K3", "w", "-", "-", "0", "1", "e4d5"});
    ASSERT_EQ(split.status, 0) << split.err;
    EXPECT_EQ(split.out, "see 325\n");
}

TEST(SeeTool, RefusesABadFenOrAnIllegalMove) {
    const ProcessResult fen = run_tool({"see", "4k3/8/8/8/8/8/8/4K3 x - - 0 1", "e1e2"});
    EXPECT_EQ(fen.status, 1);
    EXPECT_EQ(fen.err, "board_from_fen(): bad FEN (pos=20)\n");
    const ProcessResult move = run_tool({"see", StartFen, "e2e5"});
    EXPECT_EQ(move.status, 1);
    EXPECT_EQ(move.out, "");
    EXPECT_NE(move.err.find("e2e5"), std::string::npos);
}

}  // namespace
