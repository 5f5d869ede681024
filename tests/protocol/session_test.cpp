// The command loop as a GUI sees it: identity, options, readiness, silence, and how the process ends.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "support.h"

namespace {

constexpr int Prompt = 5000;  // ms: generous, the sanitizer build is slow to start

// After the "Hash" line, whose largest value is the target's (65536 on 64 bits, 1024 on 32).
const std::vector<std::string> DeclaredOptionLinesAfterHash = {
    "option name Search Time type spin default 0 min 0 max 3600",
    "option name Search Depth type spin default 0 min 0 max 20",
    "option name Ponder type check default false",
    "option name OwnBook type check default true",
    "option name BookFile type string default performance.bin",
    "option name Bitbases Path type string default c:/egbb/",
    "option name Bitbases Cache Size type spin default 16 min 16 max 1024",
    "option name MultiPV type spin default 1 min 1 max 10",
    "option name NullMove Pruning type combo default Always var Always var Fail High var Never",
    "option name NullMove Reduction type spin default 3 min 1 max 4",
    "option name Verification Search type combo default Always var Always var Endgame var Never",
    "option name Verification Reduction type spin default 5 min 1 max 6",
    "option name History Pruning type check default true",
    "option name History Threshold type spin default 70 min 0 max 100",
    "option name Futility Pruning type check default true",
    "option name Futility Margin type spin default 100 min 0 max 500",
    "option name Extended Futility Margin type spin default 200 min 0 max 900",
    "option name Delta Pruning type check default true",
    "option name Delta Margin type spin default 50 min 0 max 500",
    "option name Quiescence Check Plies type spin default 1 min 0 max 2",
    "option name Material type spin default 100 min 0 max 400",
    "option name Piece Activity type spin default 100 min 0 max 400",
    "option name Piece Square Activity type spin default 100 min 0 max 400",
    "option name King Safety type spin default 100 min 0 max 400",
    "option name Pawn Structure type spin default 100 min 0 max 400",
    "option name Passed Pawns type spin default 100 min 0 max 400",
    "option name Varnel Lazy Eval type check default true",
    "option name Varnel Lazy Eval Margin type spin default 200 min 0 max 900",
    "option name Varnel Lazy Eval Mobility Margin type spin default 125 min 0 max 900",
    "option name Varnel Extended History Pruning type check default false",
    "option name Varnel King Pawn Endgame Bonus type spin default 30 min 0 max 100",
    "option name Varnel Rook Pawn Endgame Penalty type spin default 10 min 0 max 100",
    "option name Number of Threads type spin default 1 min 1 max 64",
    "option name UCI_AnalyseMode type check default false",
    "option name UCI_LimitStrength type check default false",
    "option name UCI_Elo type spin default 2150 min 1350 max 2150",
    "option name UCI_Chess960 type check default false",
    "option name Move Overhead type spin default 25 min 0 max 5000",
};

// The value is what "uci" shows as the default, which follows the last accepted setoption: 16 at
// start, 32 after the option is set to 32. The maximum depends on the build under test.
std::string hash_option_line(int value) {
    return "option name Hash type spin default " + std::to_string(value) + " min 4 max " +
           std::to_string(test_target().hash_max_mb);
}

// Lines after "uci" up to and including "uciok".
std::vector<std::string> uci_reply(EngineProcess& engine) {
    engine.send("uci");
    std::vector<std::string> reply;
    for (;;) {
        // The predicate accepts any line, so each call hands over the next line in order.
        const std::string line = engine.wait_for([](const std::string&) { return true; }, Prompt);
        // An empty result from a process that has ended means no more lines can come. While the
        // engine still runs, the empty string is kept in the reply, so a comparison with the
        // expected lines shows it.
        if (line.empty() && !engine.running()) break;
        reply.push_back(line);
        // The size limit ends the loop after 101 entries if "uciok" never comes; a full reply has
        // 42 lines.
        if (line == "uciok" || reply.size() > 100) break;
    }
    return reply;
}

// Sends the command, then "isready"; returns every line that came before "readyok".
std::vector<std::string> lines_before_readyok(EngineProcess& engine, const std::string& command) {
    engine.send(command);
    // Commands are handled in order, so whatever the first one prints must stand before this
    // answer. An empty result therefore proves silence without a fixed delay.
    engine.send("isready");
    std::vector<std::string> before;
    for (;;) {
        const std::string line = engine.wait_for([](const std::string&) { return true; }, Prompt);
        if (line == "readyok") return before;
        // An empty string counts as a failure here, whether the wait ran out or the engine printed
        // a blank line. The lines gathered so far are still returned.
        if (line.empty()) {
            // The command is cut to 60 characters because one test sends a line of 70000.
            ADD_FAILURE() << "no readyok after " << command.substr(0, 60);
            return before;
        }
        before.push_back(line);
    }
}

// A fresh directory holding a copy of a stand-in bitbase library under the given file name.
std::string library_dir(const std::string& source_dir, const std::string& file_name = test_target().library_name) {
    const std::string dir = make_temp_dir("varnel-egbb");
    // No separator is put between the two parts, so source_dir must already end with one. The copy
    // is binary, and both streams close on return, so the library is complete on disk before a
    // caller names the directory to the engine.
    std::ifstream in(source_dir + test_target().library_name, std::ios::binary);
    std::ofstream out(dir + "/" + file_name, std::ios::binary);
    out << in.rdbuf();
    return dir;
}

// A file that cannot be opened gives an empty string, so a missing log shows up as a failed
// comparison in the caller.
std::string file_text(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The "load" lines of a stand-in library's log, without the probes between them.
std::string load_calls(const std::string& path) {
    std::ifstream in(path);
    std::string loads;
    for (std::string line; std::getline(in, line);) {
        // Searching backwards from position 0 can match only at the start of the line, so "load "
        // further inside a line does not count.
        if (line.rfind("load ", 0) == 0) loads += line + "\n";
    }
    return loads;
}

}  // namespace

TEST(Session, BannerThenMissingBitbasesReported) {
    EngineProcess engine;
    const auto lines = engine.read_quiet(300, Prompt);
    // Stops the test here when lines are missing, since the checks below index the first three.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Varnel II 2.01 QX UCI chess engine by the Varnel authors");
    EXPECT_EQ(lines[1], "Based on Varnel II 2.0, with fixes by the Varnel authors");
    EXPECT_EQ(lines[2], "EgbbProbe not Loaded!");
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(Prompt), 0);
}

// The whole reply is compared as one list, so a missing, extra or reordered option fails, as does
// a changed default or range.
TEST(Session, UciAnswersIdentityAndDeclaredOptionsInOrder) {
    EngineProcess engine;
    engine.read_quiet(200, Prompt);
    std::vector<std::string> expected = {"id name Varnel II 2.01 QX", "id author the Varnel authors"};
    expected.push_back(hash_option_line(16));
    expected.insert(expected.end(), DeclaredOptionLinesAfterHash.begin(), DeclaredOptionLinesAfterHash.end());
    expected.push_back("uciok");
    EXPECT_EQ(uci_reply(engine), expected);
}

TEST(Session, SetoptionChangesWhatUciShows) {
    EngineProcess engine;
    engine.read_quiet(200, Prompt);
    // The lower-case name must still reach the "Hash" option, as the check for 32 below shows.
    EXPECT_TRUE(lines_before_readyok(engine, "setoption name hash value 32").empty());
    // The value holds a blank and must be kept whole, up to the end of the line.
    EXPECT_TRUE(lines_before_readyok(engine, "setoption name BookFile value C:/my books/x.bin").empty());
    EXPECT_TRUE(lines_before_readyok(engine, "setoption name MultiPV  value 3").empty());  // two blanks: ignored
    EXPECT_TRUE(lines_before_readyok(engine, "setoption name Search Depth").empty());      // no value: ignored
    // An undeclared option name is passed over without a message, and must not appear in the list
    // afterwards either.
    EXPECT_TRUE(lines_before_readyok(engine, "setoption name Varnel Exchange Bonus value 50").empty());
    const auto reply = uci_reply(engine);
    auto has = [&](const std::string& line) { return std::find(reply.begin(), reply.end(), line) != reply.end(); };
    EXPECT_TRUE(has(hash_option_line(32)));
    EXPECT_TRUE(has("option name BookFile type string default C:/my books/x.bin"));
    EXPECT_TRUE(has("option name MultiPV type spin default 1 min 1 max 10"));
    EXPECT_TRUE(has("option name Search Depth type spin default 0 min 0 max 20"));
    for (const auto& line : reply) EXPECT_EQ(line.find("Exchange Bonus"), std::string::npos) << line;
    // The four extra lines are the two "id" lines, "Hash" and "uciok": 38 + 4 = 42. An ignored
    // setoption must not have added or removed an entry.
    EXPECT_EQ(reply.size(), DeclaredOptionLinesAfterHash.size() + 4);
}

TEST(Session, ReadyAlsoWithCarriageReturnAndSilentOnEverythingElse) {
    EngineProcess engine;
    engine.read_quiet(200, Prompt);
    // The carriage return is written out as a GUI with CR LF line ends would send it; it must not
    // become part of the command.
    engine.send_raw("isready\r\n");
    EXPECT_EQ(engine.wait_for_exact("readyok", Prompt), "readyok");
    // Near misses of real commands stand beside valid ones that have nothing to report: wrong
    // case, a leading or trailing blank, a tab or an extra letter must not be taken for the
    // command itself.
    const char* silent[] = {"debug on", "go\t", "goo", "position", "stop", "ponderhit", "ucinewgame", "hello world",
                            "Isready", " isready", "uci ", ""};
    for (const char* command : silent) {
        SCOPED_TRACE(command);
        EXPECT_TRUE(lines_before_readyok(engine, command).empty());
    }
    // The "isready" that follows must still be recognised, so the end of the long line has to be
    // found and no piece of it may run into the next command.
    const std::string overlong(70000, 'a');
    EXPECT_TRUE(lines_before_readyok(engine, overlong).empty());
    EXPECT_TRUE(engine.running());
    engine.send_raw("quit\r\n");
    EXPECT_EQ(engine.wait_exit(Prompt), 0);
}

TEST(Session, EndOfInputEndsWithStatusZeroAndNoOutput) {
    EngineProcess engine;
    engine.read_quiet(200, Prompt);
    // No "quit" is sent: the closed pipe alone has to end the process, with the same status 0.
    engine.close_input();
    EXPECT_EQ(engine.wait_exit(Prompt), 0);
    EXPECT_TRUE(engine.read_quiet(50, 200).empty());
    EXPECT_EQ(engine.stderr_text(), "");
}

TEST(Bitbases, LibraryLoadedFromDirectoryWithCacheInBytes) {
    const std::string dir = library_dir(test_target().fake_egbb_full);
    EngineProcess engine;
    engine.read_quiet(200, Prompt);
    // The stand-in answers every material: all 145 of three to five men are counted.
    const std::vector<std::string> loaded = {"info string Bitbases loaded from " + dir +
                                             "/: 145 tables (5 of 3 men, 30 of 4 men, 110 of 5 men)"};
    EXPECT_EQ(lines_before_readyok(engine, "setoption name Bitbases Path value " + dir + "/"), loaded);
    // The cache option counts megabytes while the library receives bytes: 16 * 1048576 = 16777216.
    EXPECT_EQ(load_calls(dir + "/calls.log"), "load " + dir + "/ 16777216 1\n");
    // Changing just the cache size loads the library again from the same directory, now with 32 *
    // 1048576 = 33554432 bytes, and repeats the report. The log keeps the first call, so two
    // "load" lines are expected.
    EXPECT_EQ(lines_before_readyok(engine, "setoption name Bitbases Cache Size value 32"), loaded);
    EXPECT_EQ(load_calls(dir + "/calls.log"), "load " + dir + "/ 16777216 1\nload " + dir + "/ 33554432 1\n");
    // Each load is followed by one probe per material, White to move with the kings on a1 and h8.
    const std::string log = file_text(dir + "/calls.log");
    size_t probes = 0;
    // Each search resumes one character past the last hit, so every occurrence is counted once.
    // Two loads with 145 probes each make 290.
    for (size_t at = log.find("probe 0 0 63 "); at != std::string::npos; at = log.find("probe 0 0 63 ", at + 1)) ++probes;
    EXPECT_EQ(probes, 2u * 145u);
    // A directory that no longer holds the library: reported, and nothing stays loaded.
    EXPECT_EQ(lines_before_readyok(engine, "setoption name Bitbases Path value " + dir + "/none/"),
              std::vector<std::string>{"EgbbProbe not Loaded!"});
}

TEST(Bitbases, NoSeparatorIsAddedToTheDirectoryText) {
    // The file is named "v1-" plus the library name, so it is found only if the option text is
    // joined to that name exactly as given.
    const std::string dir = library_dir(test_target().fake_egbb_full, "v1-" + test_target().library_name);
    EngineProcess engine;
    engine.read_quiet(200, Prompt);
    EXPECT_EQ(lines_before_readyok(engine, "setoption name Bitbases Path value " + dir + "/v1-"),
              std::vector<std::string>{"info string Bitbases loaded from " + dir +
                                       "/v1-: 145 tables (5 of 3 men, 30 of 4 men, 110 of 5 men)"});
    // The library gets the same unaltered text, and its log name is built on it too: "v1-" ends up
    // in front of "calls.log".
    EXPECT_EQ(load_calls(dir + "/v1-calls.log"), "load " + dir + "/v1- 16777216 1\n");
    // Without a final slash the joined path names a file beside the directory, not the one inside
    // it, so loading must fail although the directory exists.
    EXPECT_EQ(lines_before_readyok(engine, "setoption name Bitbases Path value " + dir),
              std::vector<std::string>{"EgbbProbe not Loaded!"});
}

TEST(Bitbases, LibraryWithoutProbeIsNeverCalled) {
    const std::string dir = library_dir(test_target().fake_egbb_partial);
    EngineProcess engine;
    engine.read_quiet(200, Prompt);
    EXPECT_EQ(lines_before_readyok(engine, "setoption name Bitbases Path value " + dir + "/"),
              std::vector<std::string>{"EgbbProbe not Loaded!"});
    struct stat info;
    EXPECT_NE(stat((dir + "/calls.log").c_str(), &info), 0) << "load_egbb_5men was called";
}

TEST(Bitbases, OverlongDirectoryIsRefused) {
    EngineProcess engine;
    engine.read_quiet(200, Prompt);
    // The slash in front adds one, so the texts sent are 247, 248, 301 and 5001 characters long.
    // One process takes them all in turn, so each refusal must leave it able to answer the next
    // command.
    for (int length : {246, 247, 300, 5000}) {
        SCOPED_TRACE(length);
        const std::string dir(static_cast<size_t>(length), 'd');
        EXPECT_EQ(lines_before_readyok(engine, "setoption name Bitbases Path value /" + dir),
                  std::vector<std::string>{"EgbbProbe not Loaded!"});
    }
    EXPECT_TRUE(engine.running());
}
