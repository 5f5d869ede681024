// "varnel-tool eval": the breakdown it prints agrees with the evaluation in this process.
#include <iomanip>
#include <sstream>

#include "eval/eval.h"
#include "eval_fixture.h"
#include "support.h"

namespace {

// Runs the command-line tool through run_tool and checks its exit status and its text output. The
// two helpers cut the output into lines and pick one by its beginning, so the tests depend on the
// labels and number columns but not on the order of the terms. The final score is the exception:
// it must be the last line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string line_starting(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const std::string& line : lines) {
        // Searching backwards from position 0 can match only at the start of the line, so "pawns"
        // does not find the line that begins with "passed pawns".
        if (line.rfind(prefix, 0) == 0) return line;
    }
    // With no match the empty string makes later searches for a value return npos, so a missing
    // line fails the test without a crash.
    return "";
}

}  // namespace

TEST_F(EvalTest, ToolPrintsTheTermsAndTheExactScore) {
    const char* fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1";
    const ProcessResult r = run_tool({"eval", fen});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = lines_of(r.out);
    // Must stop the test here, because back() on an empty vector is undefined.
    ASSERT_FALSE(lines.empty());
    EvalBreakdown b;
    const int score = eval_breakdown(setup(fen), b, test_tables());
    EXPECT_EQ(lines.back(), "eval " + std::to_string(score));
    EXPECT_EQ(score, eval_position(setup(fen), -32767, 32767, test_tables()));
    for (const char* term : {"material", "piece-square", "pawns", "tempo", "patterns", "king safety",
                             "passed pawns", "pieces", "phase", "draw scales"}) {
        EXPECT_NE(line_starting(lines, term), "") << term;
    }
    std::ostringstream tempo;
    // The numbers are padded to six columns like the tool's. Black is to move in this position and
    // the expected tempo is negative.
    tempo << "opening " << std::setw(6) << -20 << "  endgame " << std::setw(6) << -10;
    EXPECT_NE(line_starting(lines, "tempo").find(tempo.str()), std::string::npos);
}

TEST_F(EvalTest, ToolAppliesOptionsBeforeTheTablesAreBuilt) {
    // The FEN comes as separate arguments here and as one argument in the other tests; the tool
    // takes both forms.
    const ProcessResult r = run_tool({"eval", "--option", "Material=0", "--option", "Piece Square Activity=0",
                                      "4k3/8/8/8/8/8/8/2B1K3", "w", "-", "-", "0", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = lines_of(r.out);
    EXPECT_NE(line_starting(lines, "material").find("opening      0  endgame      0"), std::string::npos);
    EXPECT_NE(line_starting(lines, "piece-square").find("opening      0  endgame      0"), std::string::npos);
    EXPECT_NE(line_starting(lines, "draw scales").find("white 0  black 2"), std::string::npos);
    EXPECT_EQ(lines.back(), "eval 0");
}

TEST_F(EvalTest, ToolRefusesWhatItCannotUse) {
    const ProcessResult unknown = run_tool({"eval", "--option", "No Such Option=1", StartFen});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("No Such Option"), std::string::npos);
    EXPECT_EQ(run_tool({"eval"}).status, 2);
    const ProcessResult bad = run_tool({"eval", "8/8/8/8/8/8/8/9 w - - 0 1"});
    EXPECT_EQ(bad.status, 1);
    // Status 1 is for a bad position, status 2 for bad usage. Seven pairs of "8/" fill offsets 0
    // to 13, so the 9 stands at offset 14.
    EXPECT_NE(bad.err.find("board_from_fen(): bad FEN (pos=14)"), std::string::npos);
}

TEST_F(EvalTest, ToolShowsADeadDrawWithItsPhase) {
    const ProcessResult r = run_tool({"eval", "3qk3/8/8/8/8/8/8/3QK3 w - - 0 1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = lines_of(r.out);
    EXPECT_EQ(line_starting(lines, "phase"), "phase          171");
    EXPECT_NE(line_starting(lines, "draw scales").find("white 0  black 0"), std::string::npos);
    EXPECT_NE(line_starting(lines, "dead draw"), "");
    EXPECT_EQ(lines.back(), "eval 0");
}
