// tools/match/uci_match_test.cpp: the match runner plays short games between real engine
// programs; every game its log records is replayed here on varnel's board code, so that each
// move is legal and the ending it names is the position's.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"
#include "gtest/gtest.h"
#include "support.h"

namespace {

// Runs the match runner as a separate program on small matches, then checks both its printed lines
// and its PGN log. read_log turns the log into LoggedGame records, and check_replay plays such a
// record through again to compare the final position with the logged ending and result. The first
// two tests let real engines play to an ending by the rules; the last one uses shell scripts that
// lose by fault, and compares their logged endings directly.
struct LoggedGame {
    std::string fen = StartFen;
    std::string result, termination, white, black;
    std::vector<std::string> moves;
};

// The games of the runner's PGN log: the tags the runner writes and the UCI moves.
std::vector<LoggedGame> read_log(const std::string& path) {
    std::vector<LoggedGame> games;
    // A log that cannot be opened gives no games, which the size checks in the tests then report.
    std::ifstream file(path);
    std::string line;
    // Takes what stands between the first and the last quote: [White "first"] gives first.
    const auto tag = [](const std::string& l) { return l.substr(l.find('"') + 1, l.rfind('"') - l.find('"') - 1); };
    while (std::getline(file, line)) {
        // An Event tag opens a new record, so it has to come before the other tags of its game.
        if (line.rfind("[Event ", 0) == 0) games.emplace_back();
        if (games.empty() || line.empty()) continue;
        LoggedGame& game = games.back();
        if (line.rfind("[FEN ", 0) == 0) game.fen = tag(line);
        else if (line.rfind("[Result ", 0) == 0) game.result = tag(line);
        else if (line.rfind("[Termination ", 0) == 0) game.termination = tag(line);
        else if (line.rfind("[White ", 0) == 0) game.white = tag(line);
        else if (line.rfind("[Black ", 0) == 0) game.black = tag(line);
        else if (line[0] != '[') {
            // Cutting at the brace drops the closing comment and the result after it, so a line
            // such as "{mate} 1-0" adds no moves.
            std::istringstream words(line.substr(0, line.find('{')));
            std::string word;
            while (words >> word) {
                // Move numbers end in a dot: "1. e2e4 e7e5" gives two moves, and the "3..." of a
                // game that starts with Black is dropped too.
                if (word.back() != '.') game.moves.push_back(word);
            }
        }
    }
    return games;
}

int repetitions(const Position& pos) {
    int count = 1;
    // Steps of two keep the same side to move, and a position cannot recur in fewer than four
    // plies. Nothing before the last capture or pawn move can match, hence the halfmove limit.
    // With both limits at 8, the positions 4, 6 and 8 plies back are compared; matches at 4 and 8
    // give a count of 3.
    for (int i = 4; i <= pos.halfmove && i <= pos.history_len; i += 2) {
        if (pos.history[pos.history_len - i] == pos.key) ++count;
    }
    return count;
}

// Replays a logged game: every move legal; the last position ended as the log says, and no
// earlier one had ended by mate or stalemate.
void check_replay(const LoggedGame& game) {
    board_tables_ready();
    Position pos;
    board_from_fen(pos, game.fen.c_str());
    for (const std::string& text : game.moves) {
        MoveList list;
        movegen_legal(list, pos);
        // A failed ASSERT leaves only this function; the calling loop goes on with the next game.
        ASSERT_GT(list.count, 0) << "a move after the game had ended";
        int found = -1;
        for (int i = 0; i < list.count; ++i) {
            if (move_text(list.moves[i]) == text) found = i;
        }
        ASSERT_GE(found, 0) << text << " is not legal";
        UndoRecord undo;
        board_make_move(pos, list.moves[found], undo);
        board_trim_history(pos);
    }
    MoveList list;
    movegen_legal(list, pos);
    // The side to move in the last position is the one that is mated, so White to move means that
    // Black won.
    const std::string white_mated = pos.side == White ? "0-1" : "1-0";
    if (game.termination == "mate") {
        EXPECT_TRUE(board_is_mate(pos));
        EXPECT_EQ(game.result, white_mated);
    } else if (game.termination == "stalemate") {
        EXPECT_EQ(list.count, 0);
        EXPECT_FALSE(board_is_mate(pos));
        EXPECT_EQ(game.result, "1/2-1/2");
    } else if (game.termination == "repetition") {
        EXPECT_GE(repetitions(pos), 3);
        EXPECT_EQ(game.result, "1/2-1/2");
    } else if (game.termination == "fifty moves") {
        // The counter runs in plies: fifty moves by each side make 100.
        EXPECT_GE(pos.halfmove, 100);
        EXPECT_EQ(game.result, "1/2-1/2");
    } else if (game.termination == "insufficient material") {
        EXPECT_EQ(pos.pawn_count[0] + pos.pawn_count[1], 0);
        EXPECT_LE(pos.piece_count[0] + pos.piece_count[1], 4);
        EXPECT_EQ(game.result, "1/2-1/2");
    } else {
        // Endings by time, an illegal move or no move arrive here, so only games that ended by the
        // rules may be passed in.
        ADD_FAILURE() << "unexpected ending " << game.termination;
    }
}

std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
    std::vector<std::string> found;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    }
    return found;
}

std::string write_file(const std::string& dir, const std::string& name, const std::string& text, bool executable) {
    const std::string path = dir + "/" + name;
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // chmod runs and before the script is started.
    std::ofstream(path) << text;
    if (executable) {
        EXPECT_EQ(run_process("/bin/chmod", {"+x", path}).status, 0);
    }
    return path;
}

ProcessResult run_match(const std::vector<std::string>& args) { return run_process(UCI_MATCH_BIN, args, "", 120000); }

TEST(UciMatch, MatesFromEachSideOfAnOpeningFileAreScoredAndLogged) {
    // Queen and king against king: whichever engine has White mates, so each wins once.
    const std::string dir = make_temp_dir("varnel-match");
    const std::string openings = write_file(dir, "kqk.epd", "# one opening\n8/8/8/4k3/8/8/8/1Q2K3 w - - 0 1\n", false);
    const std::string log = dir + "/games.pgn";
    const ProcessResult run = run_match({"-engine", "first", VARNEL_BIN, "-engine", "second", VARNEL_BIN, "-both",
                                         "Move Overhead=100", "-tc", "3+0.05", "-pairs", "1", "-concurrency", "2",
                                         "-openings", openings, "-pgn", log});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> results = lines_starting(run.out, "result ");
    ASSERT_EQ(results.size(), 2u) << run.out;
    // White wins both games, so both lines say 1-0 although each engine wins only once.
    for (const std::string& line : results) {
        EXPECT_NE(line.find(" score 1-0 reason mate "), std::string::npos) << line;
    }
    // One win and one loss in two games: (1 + 0.5 * 0) / 2 is 50.0%.
    EXPECT_EQ(lines_starting(run.out, "summary first vs second: games 2 wins 1 draws 0 losses 1 score 50.0%").size(), 1u)
        << run.out;
    EXPECT_EQ(lines_starting(run.out, "time losses: first 0, second 0").size(), 1u) << run.out;

    const std::vector<LoggedGame> games = read_log(log);
    ASSERT_EQ(games.size(), 2u);
    EXPECT_NE(games[0].white, games[1].white) << "the colours are swapped";
    for (const LoggedGame& game : games) {
        EXPECT_EQ(game.fen, "8/8/8/4k3/8/8/8/1Q2K3 w - - 0 1");
        check_replay(game);
    }
}

TEST(UciMatch, RandomOpeningsAreReplayedWithBothColoursToARuleEnding) {
    // At 1+0.01 with an overhead of a second the engine answers at depth 1: two quick whole games.
    const std::string dir = make_temp_dir("varnel-match");
    const std::string log = dir + "/games.pgn";
    // Both engines have the same name here, so the runner appends "-1" and "-2"; the expected
    // lines below rely on that.
    const ProcessResult run = run_match({"-engine", "varnel", VARNEL_BIN, "-engine", "varnel", VARNEL_BIN, "-both",
                                         "Move Overhead=1000", "-tc", "1+0.01", "-pairs", "1", "-plies", "6", "-seed", "3", "-pgn", log});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(lines_starting(run.out, "result ").size(), 2u) << run.out;
    EXPECT_EQ(lines_starting(run.out, "summary varnel-1 vs varnel-2: games 2 ").size(), 1u) << run.out;
    EXPECT_EQ(lines_starting(run.out, "time losses: varnel-1 0, varnel-2 0").size(), 1u) << run.out;
    const std::vector<LoggedGame> games = read_log(log);
    ASSERT_EQ(games.size(), 2u);
    // One opening for both games: the same first six moves, the engines on swapped colours.
    ASSERT_GE(games[0].moves.size(), 6u);
    ASSERT_GE(games[1].moves.size(), 6u);
    // The size checks above must come first, as begin() + 6 would run past the end of a shorter
    // game.
    EXPECT_EQ(std::vector<std::string>(games[0].moves.begin(), games[0].moves.begin() + 6),
              std::vector<std::string>(games[1].moves.begin(), games[1].moves.begin() + 6));
    EXPECT_EQ(games[0].white, games[1].black);
    for (const LoggedGame& game : games) check_replay(game);
}

// Scripted engines that misbehave: each loses every game, and the log says why.
struct Misbehaviour {
    // Also the engine's name in the match and the stem of its script and log files.
    const char* name;
    // Pasted into the script as shell text.
    const char* answer;        // what the script does on "go"
    const char* summary_line;  // expected in the output
    const char* reason;        // the ending logged
};

TEST(UciMatch, AnIllegalMoveOrAnOverstepLosesAndIsLogged) {
    // The clock is 1 s and the grace 1 s, so the slow answer after 1.5 s is still read but counts
    // as a time loss. The silent script closes its output at once, so its wait ends well before
    // the clock does and the ending is "no move". No piece can go from e2 to e5 so early in a
    // game.
    const Misbehaviour cases[] = {
        {"illegal", "echo 'bestmove e2e5'", "illegal or missing moves: illegal 2, varnel 0", "illegal move"},
        {"slow", "sleep 1.5; echo 'bestmove e2e4'", "time losses: slow 2, varnel 0", "time"},
        {"silent", "exit 0", "illegal or missing moves: silent 2, varnel 0", "no move"},
    };
    const std::string dir = make_temp_dir("varnel-match");
    for (const Misbehaviour& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string script = write_file(dir, std::string(c.name) + ".sh",
                                              std::string("#!/bin/sh\n"
                                                          "while read cmd rest; do\n"
                                                          "  case $cmd in\n"
                                                          "    uci) echo uciok ;;\n"
                                                          "    isready) echo readyok ;;\n"
                                                          "    go) ") + c.answer + " ;;\n"
                                                          "    quit) exit 0 ;;\n"
                                                          "  esac\n"
                                                          "done\n",
                                              true);
        const std::string log = dir + "/" + c.name + ".pgn";
        // Without an increment and with two opening plies, the script loses on its first turn in
        // either colour.
        const ProcessResult run = run_match({"-engine", c.name, script, "-engine", "varnel", VARNEL_BIN, "-tc", "1+0",
                                             "-grace", "1", "-pairs", "1", "-plies", "2", "-pgn", log});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(lines_starting(run.out, std::string("summary ") + c.name + " vs varnel: games 2 wins 0 draws 0 losses 2")
                      .size(), 1u) << run.out;
        EXPECT_EQ(lines_starting(run.out, c.summary_line).size(), 1u) << run.out;
        const std::vector<LoggedGame> games = read_log(log);
        ASSERT_EQ(games.size(), 2u);
        for (const LoggedGame& game : games) {
            EXPECT_EQ(game.termination, c.reason);
            // The script is the loser in both games, so the result depends only on its colour.
            EXPECT_EQ(game.result, game.white == c.name ? "0-1" : "1-0");
        }
    }
    // Each time loss names the time used, past the clock.
    std::ifstream file(dir + "/slow.pgn");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The overstep comes on the first turn, so the clock still shows the full 1.000 s. The time
    // used lies between the sleep of 1.5 s and the deadline at 2 s, and the two games give two
    // matches.
    const std::regex note("used 1\\.[5-9][0-9]* s with 1\\.000 s left");
    EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), note), std::sregex_iterator()), 2) << text;
}

}  // namespace
