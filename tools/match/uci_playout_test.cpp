// tools/match/uci_playout_test.cpp: the engine keeps won and drawn endings against the tables'
// own defence and pressure; scripted engines show that a slip, an illegal move and a wrong case
// are caught.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"
#include "gtest/gtest.h"
#include "support.h"

namespace {

ProcessResult run_playout(const std::vector<std::string>& args) {
    return run_process(UCI_PLAYOUT_BIN, args, "", 300000);
}

std::vector<std::string> engine_args(const std::string& engine, const std::string& cases) {
    return {"-engine", engine, "-o", std::string("Bitbases Path=") + VARNEL_EGBB_TEST_DIR, "-o", "Hash=16",
            "-o", "OwnBook=false", "-tables", VARNEL_EGBB_TEST_DIR, "-cases", cases, "-movetime", "100",
            "-draw-plies", "40"};
}

// Each "case" line of the output with the moves line after it.
struct Played {
    std::string verdict, moves;
};

std::vector<Played> played_cases(const std::string& out) {
    std::vector<Played> cases;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("case ", 0) == 0) cases.push_back({line, ""});
        else if (line.rfind("  moves", 0) == 0 && !cases.empty()) cases.back().moves = line.substr(7);
    }
    return cases;
}

// The case's FEN by its place in the file (comments skipped).
std::vector<std::string> case_fens(const std::string& path) {
    std::vector<std::string> fens;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line[0] != '#') fens.push_back(line.substr(0, line.find(" ;")));
    }
    return fens;
}

void expect_legal_line(const std::string& fen, const std::string& moves) {
    board_tables_ready();
    static Position pos;
    board_from_fen(pos, fen.c_str());
    std::istringstream words(moves);
    std::string text;
    while (words >> text) {
        MoveList list;
        movegen_legal(list, pos);
        int found = -1;
        for (int i = 0; i < list.count; ++i) {
            if (move_text(list.moves[i]) == text) found = i;
        }
        ASSERT_GE(found, 0) << text << " is not legal in the line from " << fen;
        UndoRecord undo;
        board_make_move(pos, list.moves[found], undo);
        board_trim_history(pos);
    }
}

TEST(UciPlayout, TheEngineKeepsEveryWinAndHoldsEveryDrawAgainstTheTables) {
    const std::string cases = std::string(VARNEL_TEST_DATA) + "/playout-cases.txt";
    const ProcessResult run = run_playout(engine_args(VARNEL_BIN, cases));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("summary: wins kept 3 of 3, draws held 2 of 2"), std::string::npos) << run.out;
    const std::vector<Played> played = played_cases(run.out);
    const std::vector<std::string> fens = case_fens(cases);
    ASSERT_EQ(played.size(), fens.size()) << run.out;
    for (const Played& p : played) {
        // "case N held (...)": the number says which FEN the moves start from.
        const size_t n = std::stoul(p.verdict.substr(5));
        ASSERT_GE(n, 1u);
        ASSERT_LE(n, fens.size());
        EXPECT_NE(p.verdict.find(" held "), std::string::npos) << p.verdict;
        const bool win = p.verdict.find("): win: mate at ply ") != std::string::npos;
        const bool draw = p.verdict.find("): draw: ") != std::string::npos;
        EXPECT_TRUE(win || draw) << p.verdict;
        expect_legal_line(fens[n - 1], p.moves);
    }
}

TEST(UciPlayout, ASlipAnIllegalMoveAndAWrongCaseFail) {
    struct Scripted {
        const char* name;
        const char* answer;  // on "go"
        const char* fen;
        const char* result;
        const char* verdict;
    };
    const Scripted scripted[] = {
        // The queen steps where the rook takes it: the win is gone at once.
        {"hangs-queen", "echo 'bestmove f4f5'", "8/8/6k1/r7/2K2Q2/8/8/8 w - - 0 1", "win",
         "the result slipped with f4f5 at ply 1"},
        // The rook steps beside the other king, which takes it.
        {"gives-rook", "echo 'bestmove c7c8'", "1K6/2r5/8/1R6/8/7k/8/8 b - - 0 1", "draw",
         "the result slipped with c7c8 at ply 1"},
        {"illegal", "echo 'bestmove a1a2'", "8/8/6k1/r7/2K2Q2/8/8/8 w - - 0 1", "win",
         "engine move \"a1a2\" is not legal at ply 1"},
        // A draw given as a win is refused before any move.
        {"wrong-case", "echo 'bestmove c7c1'", "1K6/2r5/8/1R6/8/7k/8/8 b - - 0 1", "win",
         "the tables do not give this result for the side to move (0)"},
    };
    const std::string dir = make_temp_dir("varnel-playout");
    for (const Scripted& s : scripted) {
        SCOPED_TRACE(s.name);
        const std::string script = dir + "/" + s.name + ".sh";
        std::ofstream(script) << "#!/bin/sh\n"
                                 "while read cmd rest; do\n"
                                 "  case $cmd in\n"
                                 "    uci) echo uciok ;;\n"
                                 "    isready) echo readyok ;;\n"
                                 "    go) " << s.answer << " ;;\n"
                                 "    quit) exit 0 ;;\n"
                                 "  esac\n"
                                 "done\n";
        ASSERT_EQ(run_process("/bin/chmod", {"+x", script}).status, 0);
        const std::string cases = dir + "/" + s.name + ".txt";
        std::ofstream(cases) << s.fen << " ; " << s.result << "\n";
        const ProcessResult run = run_playout(engine_args(script, cases));
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        EXPECT_NE(run.out.find("FAILED"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(s.verdict), std::string::npos) << run.out;
    }
}

}  // namespace
