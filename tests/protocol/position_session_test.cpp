// The "position" command on the real engine: rejected FENs end it with the exact message and
// status 1, odd but usable set-ups go on, and long move lists stay within the key history.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"

namespace {

constexpr int Prompt = 10000;  // ms: generous, the sanitizer build is slow to start

ProcessResult run_engine(const std::string& input) {
    return ::run_engine(input, 30000);
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

TEST(PositionSession, BadFenEndsTheEngineAtTheOffendingCharacter) {
    struct Case {
        const char* fen;
        int pos;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/PPPPPPPPP/4K3 w - - 0 1", 22},       // ninth square of a rank
        {"4k3/9/8/8/8/8/8/4K3 w - - 0 1", 4},                // '9' is no square count
        {"4k3/0/8/8/8/8/8/4K3 w - - 0 1", 4},                // nor is '0'
        {"4k3/8/8/8/8/8/8/4K4 w - - 0 1", 18},               // the digit that runs past h
        {"4k3/8/8/8/8/8/8/4X3 w - - 0 1", 17},               // no piece letter
        {"4k3/8/8", 7},                                      // the text stops inside the placement
        {"4k3/8/8/8/8/8/8/4K3/ w - - 0 1", 19},              // rank 1 must end with a blank
        {"4k3/8/8/8/8/8/8/4K3 W - - 0 1", 20},               // side letter
        {"4k3/8/8/8/8/8/8/4K3 wb - - 0 1", 21},              // side field longer than one letter
        {"r3k2r/8/8/8/8/8/8/R3K2R w QK - 0 1", 27},          // castling letters out of order
        {"r3k2r/8/8/8/8/8/8/R3K2R w KK - 0 1", 27},          // a castling letter twice
        {"4k3/8/8/8/8/8/8/4K3 w -", 23},                     // ends after the castling field
        {"4k3/8/8/8/8/8/8/4K3 w - z6 0 1", 24},              // en passant file
        {"4k3/8/8/8/4P3/8/8/4K3 b - e6 0 1", 27},            // en passant rank for Black to move
        {"4k3/8/8/4p3/8/8/8/4K3 w - e3 0 1", 27},            // and for White to move
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        const ProcessResult r = run_engine(std::string("position fen ") + c.fen + "\nisready\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "board_from_fen(): bad FEN (pos=" + std::to_string(c.pos) + ")\n");
        EXPECT_EQ(r.out.find("readyok"), std::string::npos);
    }
}

TEST(PositionSession, FenEndsBeforeTheMovesKeyword) {
    // Cut at the blank before "moves ", this FEN ends after its castling field.
    const ProcessResult r = run_engine("position fen 4k3/8/8/8/8/8/8/4K3 w - moves e1e2\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "board_from_fen(): bad FEN (pos=23)\n");
}

TEST(PositionSession, IllegalPositionEndsTheEngine) {
    const char* fens[] = {
        "4k3/8/8/8/8/8/8/4RK2 w - - 0 1",             // White to move can take the king
        "4k3/8/8/8/8/8/3p4/4K3 b - - 0 1",             // a pawn can take it
        "4k3/8/8/8/8/8/8/3KK3 w - - 0 1",              // two White kings
        "8/8/8/8/8/8/8/4K3 w - - 0 1",                 // no Black king
        "4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - - 0 1",       // nine White pawns
        "P3k3/8/8/8/8/8/8/4K3 w - - 0 1",              // a pawn on rank 8
        "4k3/8/8/8/8/8/8/p3K3 w - - 0 1",              // a pawn on rank 1
        "4k3/8/8/8/8/NNNNNNNN/PPPPPPPP/4K3 w - - 0 1",  // seventeen White men
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        const ProcessResult r = run_engine(std::string("position fen ") + fen + "\nisready\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "board_init_list(): illegal position\n");
        EXPECT_EQ(r.out.find("readyok"), std::string::npos);
    }
}

TEST(PositionSession, AcceptedSetUpsAnswerNothingAndStayReady) {
    const char* lines[] = {
        "position fen 4k3/8/8/8/8/8/8/4K3 w - -",
        "position fen 4k3/8/8/8/8/8/8/4K3 b - - 99999999999999999999 1 moves e8d7",
        "position fen 4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1 moves e8e7 zz e1e2",
        "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1",
        "position startpos moves e2e4 e7e5x e7e5",
        "position startpos moves",
        "position startpos moves ",
        "position",
    };
    EngineProcess engine;
    engine.send("isready");
    ASSERT_EQ(engine.wait_for_exact("readyok", Prompt), "readyok");
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        const size_t before = engine.lines().size();
        engine.send(line);
        engine.send("isready");
        EXPECT_EQ(engine.wait_for_exact("readyok", Prompt), "readyok");
        EXPECT_EQ(engine.lines().size(), before + 1);  // nothing but the readyok
    }
    engine.close_input();
    EXPECT_EQ(engine.wait_exit(Prompt), 0);
    EXPECT_EQ(engine.stderr_text(), "");
}

TEST(PositionSession, TenWhiteBishopsWarnOnceAndThePositionIsUsed) {
    const ProcessResult r = run_engine("position fen 4k3/8/8/8/8/BBBBB3/BBBBB3/4K3 w - - 0 1\nisready\n");
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> lines = split_lines(r.out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "illegal position!");
    EXPECT_EQ(lines.back(), "readyok");
    int warnings = 0;
    for (const std::string& line : lines) warnings += line == "illegal position!";
    EXPECT_EQ(warnings, 1);
}

// 13000 moves in one line of less than 65536 characters: far more than the key history holds.
TEST(PositionSession, LongestMoveListStaysWithinTheHistory) {
    std::string line = "position startpos moves";
    const char* cycle[] = {" g1f3", " g8f6", " f3g1", " f6g8"};
    for (int i = 0; i < 13000; ++i) line += cycle[i % 4];
    ASSERT_LT(line.size(), 65536u);
    const ProcessResult r = run_engine(line + "\nisready\n" + line + " e2e4\nisready\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = split_lines(r.out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "readyok");
    EXPECT_EQ(lines.back(), "readyok");
}

TEST(KeyTool, PrintsTheThreeKeysAfterTheMoves) {
    const std::string start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    const ProcessResult initial = run_tool({"key", start});
    EXPECT_EQ(initial.status, 0);
    const std::vector<std::string> lines = split_lines(initial.out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "key 463b96181691fc9c");
    EXPECT_EQ(lines[1].substr(0, 9), "pawn_key ");
    EXPECT_EQ(lines[1].size(), 9u + 16u);
    EXPECT_EQ(lines[2].substr(0, 13), "material_key ");
    EXPECT_EQ(lines[2].size(), 13u + 16u);

    const ProcessResult e4 = run_tool({"key", start, "e2e4"});
    EXPECT_EQ(split_lines(e4.out).at(0), "key 823c9b50fd114196");

    // The moves and the FEN they lead to give the same three keys, whichever way the FEN comes.
    const ProcessResult played = run_tool({"key", start, "e2e4", "d7d5", "e4e5", "f7f5"});
    const ProcessResult direct = run_tool({"key", "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3"});
    const ProcessResult fields =
        run_tool({"key", "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR", "w", "KQkq", "f6", "0", "3"});
    EXPECT_EQ(played.status, 0);
    EXPECT_EQ(split_lines(played.out).at(0), "key 22a48b5a8e47ff78");
    EXPECT_EQ(played.out, direct.out);
    EXPECT_EQ(played.out, fields.out);
}

TEST(KeyTool, RefusesWhatTheEngineRefuses) {
    const ProcessResult bad = run_tool({"key", "4k3/8/8/8/8/8/8/4K3 W - - 0 1"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "board_from_fen(): bad FEN (pos=20)\n");
    EXPECT_EQ(bad.out, "");
    const ProcessResult illegal = run_tool({"key", "4k3/8/8/8/8/8/8/4RK2 w - - 0 1"});
    EXPECT_EQ(illegal.status, 1);
    EXPECT_EQ(illegal.err, "board_init_list(): illegal position\n");
    const ProcessResult move = run_tool({"key", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", "e1e2", "e1e3"});
    EXPECT_EQ(move.status, 1);
    EXPECT_EQ(move.out, "");
    EXPECT_NE(move.err.find("e1e3"), std::string::npos);
    EXPECT_EQ(run_tool({"key"}).status, 2);
}

}  // namespace
