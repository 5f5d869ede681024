// "varnel-tool bitbase": probe prints the library's answer and every move's value by the tables
// (checked here against the same tables read in this process), generate writes sound tables and
// the ones they need first, and refuses what it cannot do.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"
#include "support.h"
#include "table_check.h"
#include "test_tables.h"

namespace {

namespace fs = std::filesystem;

std::vector<char> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The line of the output that starts with the word.
std::string line_of(const std::string& out, const std::string& word) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(word + " ", 0) == 0 || line == word) return line;
    }
    return "";
}

}  // namespace

TEST(ToolBitbase, ProbePrintsTheAnswerAndEveryMoveByTheTables) {
    ASSERT_NO_FATAL_FAILURE(load_test_tables());
    struct Case {
        const char* fen;
        const char* score;  // the score line
    };
    const Case cases[] = {
        {"7K/6R1/5k2/8/8/8/8/8 w - - 0 1", "score 18760 (White to move mates in 31 plies)"},
        {"8/8/8/8/8/1q6/2k5/K7 w - - 0 1", "score 0 (draw)"},  // stalemate
        {"8/8/8/3k4/8/8/3P4/3K4 b - - 0 1", "score 0 (draw)"},
        {"4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", "score -19040 (Black to move is mated in 24 plies)"},
        {"8/8/8/8/8/2k5/8/K1q5 w - - 0 1", "score -19920 (White to move is mated in 2 plies)"},
        {"8/8/8/8/8/8/8/K6k w - - 0 1", "score 0 (draw)"},  // bare kings: no table, but a draw
        {"8/8/8/8/8/2k5/8/KQ1q4 w - - 0 1", "score 99999 (no information)"},  // a table not loaded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        const ProcessResult r = run_tool({"bitbase", "probe", VARNEL_EGBB_TEST_DIR, c.fen});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(line_of(r.out, "score"), c.score);

        // Every legal move's value one ply earlier, by the tables read here.
        static Position pos;
        board_from_fen(pos, c.fen);
        MoveList list;
        movegen_legal(list, pos);
        std::string moves = "moves", best = "best";
        int best_value = -100000;
        std::vector<std::pair<std::string, int>> values;
        for (int i = 0; i < list.count; ++i) {
            UndoRecord undo;
            board_make_move(pos, list.moves[i], undo);
            const int v = test_score_before(test_probe_with_rights(pos));
            board_unmake_move(pos, list.moves[i], undo);
            values.emplace_back(move_text(list.moves[i]), v);
            if (v != 99999) best_value = std::max(best_value, v);
        }
        for (const auto& [text, v] : values) {
            moves += " " + text + ":" + (v == 99999 ? std::string("?") : std::to_string(v));
            if (v == best_value) best += " " + text;
        }
        EXPECT_EQ(line_of(r.out, "moves"), moves);
        EXPECT_EQ(line_of(r.out, "best"), best);
    }
}

TEST(ToolBitbase, GenerateWritesTheTablesAndTheOnesTheyNeed) {
    const std::string directory = make_temp_dir("varnel-generate") + "/";
    const ProcessResult r = run_tool({"bitbase", "generate", directory, "KPK"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const std::string err = "\n" + r.err;
    // One progress line per table, the promotions' tables first; the same bytes as the build's.
    for (const char* name : {"KQK:", "KRK:", "KBK:", "KNK:", "KPK:"}) {
        EXPECT_NE(err.find(std::string("\n") + name), err.npos) << name << " in " << r.err;
    }
    EXPECT_LT(err.find("\nKQK:"), err.find("\nKPK:"));
    EXPECT_NE(r.err.find("KPK: 98304 positions a side, longest mate with White to move 28 moves (55 plies)"),
              r.err.npos);
    EXPECT_NE(r.err.find("5 tables written"), r.err.npos);
    for (const char* file : {"kqk.vbb", "krk.vbb", "kbk.vbb", "knk.vbb", "kpk.vbb"}) {
        EXPECT_EQ(read_file(directory + file), read_file(std::string(VARNEL_EGBB_TEST_DIR) + file)) << file;
    }

    // Again for KPK alone: the sound tables it needs are read, not made again.
    const ProcessResult again = run_tool({"bitbase", "generate", directory, "KPK"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.err.find("1 tables written"), again.err.npos) << again.err;
    EXPECT_EQ(again.err.find("KQK:"), again.err.npos) << again.err;
    fs::remove_all(directory);
}

TEST(ToolBitbase, GenerateRefusesWhatItCannotDo) {
    const std::string base = make_temp_dir("varnel-generate");
    const std::string never = base + "/never-made/";
    const ProcessResult unknown = run_tool({"bitbase", "generate", never, "KXK"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("no table for \"KXK\""), unknown.err.npos) << unknown.err;
    const ProcessResult six = run_tool({"bitbase", "generate", never, "KQRKRB"});
    EXPECT_EQ(six.status, 2);
    EXPECT_FALSE(fs::exists(never));
    // A directory that cannot be made: a file stands in its way.
    const std::string blocker = base + "/blocker";
    std::ofstream(blocker) << "x";
    const ProcessResult blocked = run_tool({"bitbase", "generate", blocker + "/tables/", "KQK"});
    EXPECT_EQ(blocked.status, 1);
    EXPECT_NE(blocked.err.find("varnel-tool bitbase:"), blocked.err.npos) << blocked.err;
    fs::remove_all(base);
    EXPECT_EQ(run_tool({"bitbase"}).status, 2);
    EXPECT_EQ(run_tool({"bitbase", "list"}).status, 2);
}

TEST(ToolBitbase, ProbeOfFiveMenShowsResultAndDistanceToConversion) {
    struct Case {
        const char* fen;
        const char* score;
        const char* a_best_move;  // one of the best moves, "" for none to check
    };
    const Case cases[] = {
        // Bg3-e5 mates: a win one ply from conversion.
        {"7k/5K2/8/8/8/3B2B1/8/1B6 w - - 0 1", "score 11960 (White to move wins, 1 plies to conversion)", "g3e5"},
        {"7k/5K2/8/4B3/8/3B4/8/B7 b - - 0 1", "score -12000 (Black to move loses, 0 plies to conversion)", ""},
        // Three bishops on light squares: a draw.
        {"7k/8/8/8/8/3B4/2B5/1B2K3 w - - 0 1", "score 0 (draw)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        const ProcessResult r = run_tool({"bitbase", "probe", VARNEL_EGBB_TEST_DIR, c.fen});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(line_of(r.out, "score"), c.score);
        if (c.a_best_move[0] != '\0') {
            EXPECT_NE((line_of(r.out, "best") + " ").find(std::string(" ") + c.a_best_move + " "), std::string::npos)
                << r.out;
        }
    }
}

TEST(ToolBitbase, ProbeWithAPipeForATableAnswersAtOnce) {
    const std::string directory = make_temp_dir("varnel-pipe") + "/";
    if (std::system(("mkfifo " + directory + "kqk.vbb " + directory + "kbbbk.vbb 2>/dev/null").c_str()) != 0) {
        fs::remove_all(directory);
        GTEST_SKIP() << "no named pipes here";
    }
    const ProcessResult r = run_tool({"bitbase", "probe", directory, "7k/5K2/8/8/8/3B2B1/8/1B6 w - - 0 1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(line_of(r.out, "tables"), "tables 0");
    EXPECT_EQ(line_of(r.out, "score"), "score 99999 (no information)");
    fs::remove_all(directory);
}

TEST(ToolBitbase, GenerateKeepsACompleteFiveMenTableAndNeverLoadsAPartOne) {
    const std::string directory = make_temp_dir("varnel-resume") + "/";
    for (const char* file : {"kbbbk.vbb", "kbbk.vbb", "kbk.vbb"}) {
        fs::copy_file(std::string(VARNEL_EGBB_TEST_DIR) + file, directory + file);
    }
    // A run stopped in the middle of KBBBK leaves only the temporary file: no table.
    const std::vector<char> table = read_file(directory + "kbbbk.vbb");
    {
        std::ofstream part(directory + "kbbbk.vbb.part", std::ios::binary);
        part.write(table.data(), static_cast<std::streamsize>(table.size() / 2));
    }
    fs::rename(directory + "kbbbk.vbb", directory + "kbbbk.vbb.aside");
    const ProcessResult stopped = run_tool({"bitbase", "probe", directory, "7k/5K2/8/8/8/3B2B1/8/1B6 w - - 0 1"});
    EXPECT_EQ(line_of(stopped.out, "tables"), "tables 2");
    EXPECT_EQ(line_of(stopped.out, "score"), "score 99999 (no information)");
    // The complete table is kept by a second run, which has nothing left to do.
    fs::rename(directory + "kbbbk.vbb.aside", directory + "kbbbk.vbb");
    const ProcessResult again = run_tool({"bitbase", "generate", directory, "KBBBK"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.err.find("KBBBK: kept"), std::string::npos) << again.err;
    EXPECT_NE(again.err.find("0 tables written"), std::string::npos) << again.err;
    EXPECT_EQ(read_file(directory + "kbbbk.vbb"), table);
    fs::remove_all(directory);
}
