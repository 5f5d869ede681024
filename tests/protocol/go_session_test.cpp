// "go" as a GUI sees it: time limits, infinite and ponder searches, commands during a search,
// node limits, root restrictions, positions without moves and the exact report formats.
// Timing bounds are generous: a loaded machine or the sanitizer build must not make them flake.
// The sanitizer build's optimiser reports a false "maybe uninitialized" inside <regex>.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "shown_lines.h"
#include "support.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Prompt = 5000;    // ms for an answer that should come at once
constexpr int LongWait = 60000; // ms for a whole fixed-depth search

// The patterns are used with std::regex_match, which must consume the whole line, so one extra
// field or a trailing space makes a line unknown. That also keeps "info depth 3" (DepthLine) apart
// from "info depth 3 seldepth ..." (IterationLine).
const std::regex ProgressLine(R"(info time \d+ nodes \d+ nps \d+ cpuload \d+ tbhits \d+)");
const std::regex HashfullLine(R"(info hashfull \d+)");
const std::regex DepthLine(R"(info depth \d+)");
const std::regex IterationLine(R"(info depth \d+ seldepth \d+ time \d+ nodes \d+ nps \d+ tbhits \d+)");
// Two adjacent literals joined into one pattern: the space that ends the first is the one between
// the score and "time". The pv needs at least one move, so a line with an empty pv does not match.
const std::regex MultipvLine(
    R"(info multipv \d+ depth \d+ seldepth \d+ score (cp|mate) -?\d+( lowerbound| upperbound)? )"
    R"(time \d+ nodes \d+ nps \d+ pv [a-h][1-8][a-h][1-8][nbrq]?( [a-h][1-8][a-h][1-8][nbrq]?)*)");
const std::regex CurrmoveLine(R"(info currmove [a-h][1-8][a-h][1-8][nbrq]? currmovenumber \d+)");
const std::regex BestmoveLine(R"(bestmove ([a-h][1-8][a-h][1-8][nbrq]?|0000)( ponder [a-h][1-8][a-h][1-8][nbrq]?)?)");

// One line of engine output. Lines collected by since() carry -1.0 instead of a time, so just
// their text may be checked.
struct TimedLine {
    std::string text;
    double ms;  // when the test read it, counted from the "go"
};

bool starts_with(const std::string& line, const std::string& prefix) { return line.rfind(prefix, 0) == 0; }

// A started engine whose banner has been read.
class Engine : public EngineProcess {
public:
    Engine() { read_quiet(200, Prompt); }

    // A round trip: once "readyok" is back, the engine is known to be reading and answering
    // commands. A failure is recorded but does not end the test.
    void ready() {
        send("isready");
        EXPECT_EQ(wait_for_exact("readyok", Prompt), "readyok");
    }

    // Sends the "go" line and collects every line up to and including "bestmove".
    std::vector<TimedLine> go(const std::string& line, int timeout_ms = LongWait) {
        // The clock is read before the line is sent, so a measured time includes the way through
        // the pipe and cannot be shorter than the engine's own. Lower bounds on ms rely on this
        // order.
        start = Clock::now();
        send(line);
        return until_bestmove(timeout_ms);
    }

    // Collects from the next unread line on. Times count from `start`, which go() alone resets: a
    // test that sends its "go" with send() gets times counted from the engine's construction and
    // must not judge them. On a timeout the lines read so far are still returned.
    std::vector<TimedLine> until_bestmove(int timeout_ms) {
        std::vector<TimedLine> lines;
        const std::string best = wait_for(
            [&](const std::string& l) {
                // The predicate records each line it is shown as a side effect and accepts just
                // "bestmove", so the lines before it are kept as well.
                lines.push_back({l, elapsed_ms_since(start)});
                return starts_with(l, "bestmove");
            },
            timeout_ms);
        // An empty string means the wait ran out. EXPECT rather than ASSERT, because ASSERT
        // returns without a value and cannot be used in a function that returns one.
        EXPECT_FALSE(best.empty()) << "no bestmove";
        return lines;
    }

    // Every line read since the mark (a count of lines()), up to the last one read.
    std::vector<TimedLine> since(size_t mark) const {
        // These lines were read earlier by other waits and their arrival was not recorded, hence
        // the -1.0.
        std::vector<TimedLine> out;
        for (size_t i = mark; i < lines().size(); ++i) out.push_back({lines()[i], -1.0});
        return out;
    }

    Clock::time_point start = Clock::now();
};

// Returns a reference into the caller's vector, valid while that vector lives; the static empty
// string gives the empty case something lasting to refer to.
const std::string& last_line(const std::vector<TimedLine>& lines) {
    static const std::string none;
    return lines.empty() ? none : lines.back().text;
}

// The last line before "bestmove" that starts with the prefix.
std::string last_with(const std::vector<TimedLine>& lines, const std::string& prefix) {
    // Searching from the end makes the final report win over earlier ones: "info time " finds the
    // closing progress line, whose node count is the total for the search.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (starts_with(it->text, prefix)) return it->text;
    }
    return "";
}

// Gives "0000" when the engine had no move, and an empty string when the last line is not a
// bestmove line.
std::string best_move(const std::vector<TimedLine>& lines) {
    const std::vector<std::string> w = words_of(last_line(lines));
    return w.size() >= 2 && w[0] == "bestmove" ? w[1] : "";
}

// Every line of a search has one of the known formats, the final pair comes right before
// "bestmove", and the bestmove line names the first two moves of the last reported line.
void expect_report_formats(const std::vector<TimedLine>& lines) {
    // The smallest report is progress, hashfull and bestmove. The check also keeps n - 3 below
    // from wrapping around, as n is unsigned. An ASSERT here leaves this helper, while the calling
    // test goes on.
    ASSERT_GE(lines.size(), 3u);
    for (const TimedLine& l : lines) {
        const bool known = std::regex_match(l.text, ProgressLine) || std::regex_match(l.text, HashfullLine) ||
                           std::regex_match(l.text, DepthLine) || std::regex_match(l.text, IterationLine) ||
                           std::regex_match(l.text, MultipvLine) || std::regex_match(l.text, CurrmoveLine) ||
                           std::regex_match(l.text, BestmoveLine);
        EXPECT_TRUE(known) << l.text;
    }
    const size_t n = lines.size();
    EXPECT_TRUE(std::regex_match(lines[n - 3].text, ProgressLine)) << lines[n - 3].text;
    EXPECT_TRUE(std::regex_match(lines[n - 2].text, HashfullLine)) << lines[n - 2].text;

    // The space after the 1 keeps "info multipv 10" and the like out of the match.
    const std::vector<std::string> pv = words_of(last_with(lines, "info multipv 1 "));
    const auto at = std::find(pv.begin(), pv.end(), "pv");
    ASSERT_NE(at, pv.end());
    // The pv is the last field of its line, so what follows the word "pv" is moves and nothing
    // else.
    const std::vector<std::string> moves(at + 1, pv.end());
    ASSERT_FALSE(moves.empty());
    // A pv of "e2e4 e7e5 g1f3" demands "bestmove e2e4 ponder e7e5"; a pv of one move leaves
    // nothing to ponder on, so the ponder part must be absent.
    if (moves.size() >= 2) {
        EXPECT_EQ(last_line(lines), "bestmove " + moves[0] + " ponder " + moves[1]);
    } else {
        EXPECT_EQ(last_line(lines), "bestmove " + moves[0]);
    }
}

int count_matching(const std::vector<TimedLine>& lines, const std::regex& format) {
    int n = 0;
    for (const TimedLine& l : lines) n += std::regex_match(l.text, format) ? 1 : 0;
    return n;
}

// White to move has only Kh2; White is mated; Black is stalemated.
constexpr const char* SingleMove = "k7/8/8/8/8/4n3/8/r6K w - - 0 1";
// Mated: the rook on a1 checks along the first rank and covers g1, while White's own pawns fill g2
// and h2. Stalemate: the king on h8 is not attacked, but the queen on f7 covers g8, g7 and h7.
constexpr const char* Mated = "k7/8/8/8/8/8/6PP/r6K w - - 0 1";
constexpr const char* Stalemate = "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1";

}  // namespace

TEST(Go, MoveTimeAnswersOnTimeWithTheFinalReport) {
    Engine engine;
    // The move time covers the GUI's round trip: "Move Overhead" comes off it.
    engine.send("setoption name Move Overhead value 200");
    engine.send("position startpos moves e2e4");
    const std::vector<TimedLine> lines = engine.go("go movetime 1200", 20000);
    ASSERT_FALSE(lines.empty());
    const double ms = lines.back().ms;
    // 1200 ms less the overhead of 200 leaves 1000 ms to search; 50 ms of slack below that, and
    // 700 ms above the full move time for a slow machine.
    EXPECT_GE(ms, 950.0);
    EXPECT_LT(ms, 1200.0 + 700.0);
    expect_report_formats(lines);
    std::printf("[ figures  ] go movetime 1200 with overhead 200 answered after %.0f ms\n", ms);
}

TEST(Go, ProgressAndCurrentMoveOnlyAfterTheFirstSecond) {
    Engine engine;
    engine.send("position startpos");
    const std::vector<TimedLine> lines = engine.go("go movetime 2500", 20000);
    expect_report_formats(lines);
    int currmoves = 0;
    for (const TimedLine& l : lines) {
        if (std::regex_match(l.text, CurrmoveLine)) {
            ++currmoves;
            // Checked on the test's clock, which started before the engine's; a line sent too
            // early could still pass if it was read late, so progress lines are also checked by
            // their own "time" field below.
            EXPECT_GE(l.ms, 1000.0) << l.text;
        }
        if (std::regex_match(l.text, ProgressLine)) {
            EXPECT_GE(l.ms, 1000.0) << l.text;
            EXPECT_GE(number_after(l.text, "time"), 1000);
        }
    }
    EXPECT_GT(currmoves, 0);
    EXPECT_GE(count_matching(lines, ProgressLine), 2);  // once a second, then the final one

    // A search shorter than a second prints only the final pair.
    const std::vector<TimedLine> short_search = engine.go("go movetime 300", 20000);
    EXPECT_EQ(count_matching(short_search, ProgressLine), 1);
    EXPECT_EQ(count_matching(short_search, HashfullLine), 1);
    EXPECT_EQ(count_matching(short_search, CurrmoveLine), 0);
}

TEST(Go, InfiniteHoldsBestmoveUntilStop) {
    Engine engine;
    engine.send("position startpos");
    // Taken before the "go", so that since(mark) later returns the whole search, including lines
    // that the waits in between have already read.
    const size_t mark = engine.lines().size();
    engine.send("go infinite");
    // Here the timeout is the expected outcome: an empty result means that no bestmove came during
    // 1.5 s.
    EXPECT_EQ(engine.wait_for_prefix("bestmove", 1500), "");
    engine.send("isready");
    const auto asked = Clock::now();
    EXPECT_EQ(engine.wait_for_exact("readyok", Prompt), "readyok");
    const double ready_ms = engine.elapsed_ms_since(asked);
    EXPECT_LT(ready_ms, 1000.0);
    engine.send("uci");  // answered at any time, also while searching
    EXPECT_EQ(engine.wait_for_exact("uciok", Prompt), "uciok");
    // A second silent wait shows that answering "isready" and "uci" did not end the search.
    EXPECT_EQ(engine.wait_for_prefix("bestmove", 300), "");
    engine.send("stop");
    const auto stopped = Clock::now();
    engine.until_bestmove(Prompt);
    const double stop_ms = engine.elapsed_ms_since(stopped);
    EXPECT_LT(stop_ms, 1000.0);
    std::vector<TimedLine> lines = engine.since(mark);
    // Keep only the search's own lines: drop the answers to "isready" and "uci".
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const TimedLine& l) {
                                   return l.text == "readyok" || l.text == "uciok" || starts_with(l.text, "id ") ||
                                          starts_with(l.text, "option ");
                               }),
                lines.end());
    expect_report_formats(lines);
    std::printf("[ figures  ] readyok after %.0f ms, bestmove %.0f ms after stop\n", ready_ms, stop_ms);
    engine.ready();
}

TEST(Go, HeldResultOfAFinishedSearchComesAtOnceOnStopOrPonderhit) {
    for (const char* release : {"stop", "ponderhit"}) {
        for (const char* fen : {Stalemate, Mated}) {
            SCOPED_TRACE(std::string(release) + " " + fen);
            Engine engine;
            engine.send(std::string("position fen ") + fen);
            // Each release has its own kind of search: "stop" ends an infinite one, "ponderhit" a
            // ponder one.
            engine.send(std::string(release) == "stop" ? "go infinite" : "go ponder");
            // Every iteration of an empty root is over at once, yet nothing may be printed.
            EXPECT_EQ(engine.wait_for_prefix("bestmove", 1200), "");
            engine.ready();
            engine.send(release);
            const auto released = Clock::now();
            EXPECT_EQ(engine.wait_for_prefix("bestmove", Prompt), "bestmove 0000");
            EXPECT_LT(engine.elapsed_ms_since(released), 1000.0);
            engine.send(release);  // idle and nothing held: no reply
            engine.ready();
            EXPECT_EQ(engine.lines().back(), "readyok");
        }
    }
}

// The rook on a1 checks the king on h1 and covers g1, and the knight on e3 covers g2, which leaves
// h2. A fixed-depth search of this position ends early, at depth 4, but an infinite one must still
// hold its answer.
TEST(Go, SingleLegalMoveInfiniteWaitsForStop) {
    Engine engine;
    engine.send(std::string("position fen ") + SingleMove);
    engine.send("go infinite");
    EXPECT_EQ(engine.wait_for_prefix("bestmove", 1500), "");
    engine.send("stop");
    const std::vector<TimedLine> lines = engine.until_bestmove(Prompt);
    EXPECT_EQ(best_move(lines), "h1h2");
}

TEST(Go, PonderhitTurnsThePonderSearchIntoATimedOne) {
    Engine engine;
    engine.send("position startpos moves e2e4");
    const size_t mark = engine.lines().size();
    engine.send("go ponder wtime 2000 btime 2000");
    // The wait outlasts the 0.45 s hard limit, so it also shows that a ponder search does not
    // answer when its time runs out.
    EXPECT_EQ(engine.wait_for_prefix("bestmove", 1500), "");
    // The limits count from the start of the search: the hard limit (0.45 s) is long past.
    engine.send("ponderhit");
    const auto hit = Clock::now();
    engine.until_bestmove(Prompt);
    EXPECT_LT(engine.elapsed_ms_since(hit), 1000.0);
    // The report is taken from the mark, because the pv lines may have been read during the silent
    // wait and would be missing from what until_bestmove() returned.
    expect_report_formats(engine.since(mark));
}

TEST(Go, QuitDuringASearchEndsAtOnceWithStatusZero) {
    Engine engine;
    engine.send("position startpos");
    engine.send("go infinite");
    // Makes sure that the search is under way before "quit" is sent; otherwise the test could pass
    // without interrupting anything.
    engine.wait_for_prefix("info depth 2", Prompt);
    engine.send("quit");
    const auto sent = Clock::now();
    EXPECT_EQ(engine.wait_exit(Prompt), 0);
    EXPECT_LT(engine.elapsed_ms_since(sent), 1000.0);
    // Quitting drops the result of the search: no bestmove may be printed on the way out.
    for (const std::string& line : engine.lines()) EXPECT_FALSE(starts_with(line, "bestmove")) << line;
}

TEST(Go, CommandsThatChangeStateAreRefusedWhileSearching) {
    Engine engine;
    engine.send("position startpos");
    engine.send("go infinite");
    engine.wait_for_prefix("info depth 2", Prompt);
    engine.send(std::string("position fen ") + Mated);  // ignored: the search keeps its position
    engine.send("setoption name MultiPV value 3");
    engine.send("go depth 1");
    engine.send("stop");
    const std::vector<TimedLine> lines = engine.until_bestmove(Prompt);
    // Had the new position been taken over, the engine would be mated and answer "0000".
    EXPECT_NE(best_move(lines), "0000");
    // The start position is still current and MultiPV still 1.
    const std::vector<TimedLine> again = engine.go("go depth 3");
    EXPECT_NE(best_move(again), "0000");
    // No position is sent before the second search, so it runs on the one kept. An accepted
    // MultiPV of 3 would show up as "info multipv 2" lines.
    EXPECT_EQ(last_with(again, "info multipv 2 "), "");
}

// The count may pass the limit by at most `interval`: a limit of 20000 must end between 20000 and
// 30000 nodes, one of 500 between 500 and 1000. The lower bound also catches a search that stops
// too soon.
TEST(Go, NodeLimitStopsWithinOnePollInterval) {
    struct Case {
        long long limit, interval;
    } cases[] = {{20000, 10000}, {3000, 3000}, {500, 500}};
    Engine engine;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        engine.send("ucinewgame");
        engine.send("position startpos moves d2d4 d7d5");
        const std::vector<TimedLine> lines = engine.go("go nodes " + std::to_string(c.limit), 20000);
        expect_report_formats(lines);
        const long long nodes = number_after(last_with(lines, "info time "), "nodes");
        EXPECT_GE(nodes, c.limit);
        EXPECT_LE(nodes, c.limit + c.interval);
        std::printf("[ figures  ] go nodes %lld searched %lld nodes\n", c.limit, nodes);
    }
}

TEST(Go, SearchmovesRestrictsTheRoot) {
    struct Case {
        const char* go;
        std::vector<std::string> allowed;
    } cases[] = {
        {"go depth 4 searchmoves a2a3 h2h4", {"a2a3", "h2h4"}},
        {"go depth 3 searchmoves g1h3", {"g1h3"}},
        {"go depth 3 searchmoves e2e5 g1h3 b1b3", {"g1h3"}},  // illegal words are dropped
    };
    Engine engine;
    engine.send("position startpos");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.go);
        const std::string move = best_move(engine.go(c.go));
        EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), move), c.allowed.end()) << move;
    }
    // None legal: every legal move is searched.
    const std::string any = best_move(engine.go("go depth 3 searchmoves e2e5 a1a8"));
    // The pawn cannot reach e5 and the rook is shut in by its own pawn on a2, so the list ends up
    // empty. The pattern wants a file letter first and so rejects "0000", the answer for a root
    // without moves.
    EXPECT_TRUE(std::regex_match(any, std::regex("[a-h][1-8][a-h][1-8]"))) << any;
}

TEST(Go, SingleLegalMoveIsSearchedToDepthFour) {
    Engine engine;
    engine.send(std::string("position fen ") + SingleMove);
    const std::vector<TimedLine> lines = engine.go("go depth 12");
    EXPECT_EQ(best_move(lines), "h1h2");
    // Depth 12 is asked for, yet with one legal move the search ends once depth 4 is done.
    EXPECT_NE(last_with(lines, "info depth 4"), "");
    EXPECT_EQ(last_with(lines, "info depth 5"), "");
}

TEST(Go, NoLegalMoveGivesBestmove0000) {
    for (const char* fen : {Mated, Stalemate}) {
        SCOPED_TRACE(fen);
        Engine engine;
        engine.send(std::string("position fen ") + fen);
        // Three kinds of limit (depth, move time, clock) on one engine, with the position sent
        // once: it must stay current from one "go" to the next.
        for (const char* go : {"go depth 6", "go movetime 200", "go wtime 1000 btime 1000"}) {
            SCOPED_TRACE(go);
            const std::vector<TimedLine> lines = engine.go(go, 20000);
            EXPECT_EQ(last_line(lines), "bestmove 0000");
            ASSERT_GE(lines.size(), 3u);
            // expect_report_formats() cannot be used here, since it requires a pv with at least
            // one move; the place of the progress line is checked by itself.
            EXPECT_TRUE(std::regex_match(lines[lines.size() - 3].text, ProgressLine));
        }
    }
}

TEST(Go, FixedDepthAfterNewGameIsTheSameEveryRun) {
    struct Result {
        long long nodes;
        std::string line;
    };
    // Starts a new game first, so that nothing from the previous run changes the tree. Comparing a
    // with b tests a repeat in one process, a with c a fresh process. The limit is a depth, as a
    // time limit would make the node count depend on the machine.
    auto run = [](Engine& engine) {
        engine.send("ucinewgame");
        engine.send("position startpos moves e2e4 c7c5 g1f3");
        const std::vector<TimedLine> lines = engine.go("go depth 7");
        return Result{number_after(last_with(lines, "info time "), "nodes"), last_line(lines)};
    };
    Engine first;
    const Result a = run(first);
    const Result b = run(first);
    Engine second;
    const Result c = run(second);
    // Without this, three counts of 0 would pass as equal.
    EXPECT_GT(a.nodes, 0);
    EXPECT_EQ(a.nodes, b.nodes);
    EXPECT_EQ(a.nodes, c.nodes);
    EXPECT_EQ(a.line, b.line);
    EXPECT_EQ(a.line, c.line);
}

TEST(Go, HashfullRestartsAtEverySearch) {
    Engine engine;
    engine.send("position startpos");
    const std::vector<TimedLine> first = engine.go("go depth 6");
    const long long full = number_after(last_with(first, "info hashfull"), "hashfull");
    EXPECT_GE(full, 0);
    EXPECT_LE(full, 1000);
    // A search of a position without moves touches no slot.
    engine.send(std::string("position fen ") + Mated);
    const std::vector<TimedLine> none = engine.go("go depth 3");
    // The depth 6 search before it used the table, so a 0 here shows that the figure counts the
    // current search and not what older ones left behind.
    EXPECT_EQ(last_with(none, "info hashfull"), "info hashfull 0");
}

TEST(Bench, SignatureIsTheSameEveryRun) {
    const ProcessResult first = run_tool({"bench", "4"});
    const ProcessResult second = run_tool({"bench", "4"});
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(second.status, 0) << second.err;
    // The signature may not be 0 or start with a zero.
    const std::regex format(R"(time_ms \d+\nnps \d+\nBench: [1-9]\d*\n)");
    EXPECT_TRUE(std::regex_match(first.out, format)) << first.out;
    // Just the part from "Bench:" on is compared, because time and speed differ from run to run.
    EXPECT_EQ(first.out.substr(first.out.find("Bench:")), second.out.substr(second.out.find("Bench:")));

    // A deeper search visits more nodes.
    const ProcessResult deeper = run_tool({"bench", "5"});
    ASSERT_EQ(deeper.status, 0) << deeper.err;
    EXPECT_GT(number_after(deeper.out, "Bench:"), number_after(first.out, "Bench:"));

    // Zero, a word that is no number, a depth that is too large and, below, a second argument:
    // each must end with status 2.
    for (const char* bad : {"0", "x", "99"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(run_tool({"bench", bad}).status, 2);
    }
    EXPECT_EQ(run_tool({"bench", "3", "4"}).status, 2);
}

TEST(Go, MultipvPrintsEveryLineOfEachCompletedDepthSortedByScore) {
    Engine engine;
    engine.send("setoption name MultiPV value 3");
    engine.send("position startpos moves e2e4");
    const std::vector<TimedLine> lines = engine.go("go depth 6");
    ASSERT_FALSE(lines.empty());

    // The last three "info multipv" lines before each iteration line are that depth's lines.
    std::vector<std::string> group;
    int depths_seen = 0;
    for (const TimedLine& l : lines) {
        if (starts_with(l.text, "info multipv ")) {
            group.push_back(l.text);
            continue;
        }
        if (!std::regex_match(l.text, IterationLine)) continue;
        const long long depth = number_after(l.text, "depth");
        SCOPED_TRACE(l.text);
        ASSERT_GE(group.size(), 3u);
        const std::vector<std::string> last(group.end() - 3, group.end());
        std::vector<std::string> first_moves;
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(number_after(last[j], "multipv"), j + 1) << last[j];
            EXPECT_EQ(number_after(last[j], "depth"), depth) << last[j];
            if (j > 0) {
                // Equal scores are allowed; a later line may not score higher than the one before
                // it.
                EXPECT_LE(number_after(last[j], "cp"), number_after(last[j - 1], "cp")) << last[j];
            }
            const std::vector<std::string> w = words_of(last[j]);
            // The word after "pv" is the line's root move. The three must differ, as each line
            // stands for another root move.
            first_moves.push_back(*(std::find(w.begin(), w.end(), "pv") + 1));
        }
        EXPECT_NE(first_moves[0], first_moves[1]);
        EXPECT_NE(first_moves[0], first_moves[2]);
        EXPECT_NE(first_moves[1], first_moves[2]);
        if (depth == 6) {
            // Depth 6 is the last one, so its first line must agree with the bestmove that ends
            // the output.
            EXPECT_EQ(best_move(lines), first_moves[0]);
        }
        ++depths_seen;
    }
    EXPECT_EQ(depths_seen, 6);
}

// An option of 0 leaves the limit to the "go" line. "mate 2" gives depth 3, two moves of one side
// with a reply between them; with "mate 3 depth 2" the smaller limit, 2, holds. A nonzero option
// replaces the depth of the "go", even when it is larger: 5 against "depth 2" searches to 5.
TEST(Go, DepthLimitsOverThePipe) {
    struct Case {
        const char* search_depth;  // the "Search Depth" option
        const char* go;
        int deepest;               // last "info depth" line
    } cases[] = {
        {"0", "go depth 3", 3},      {"0", "go depth abc", 1},  // a limit of 0 still completes depth 1
        {"0", "go mate 2", 3},       {"0", "go mate 3 depth 2", 2},
        {"5", "go depth 2", 5},      {"4", "go wtime 600000", 4},
    };
    Engine engine;
    engine.send("position startpos moves g1f3 d7d5");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.go);
        // The engine is shared by the cases and keeps its options, so the value is sent each time,
        // 0 included.
        engine.send(std::string("setoption name Search Depth value ") + c.search_depth);
        const std::vector<TimedLine> lines = engine.go(c.go);
        EXPECT_NE(last_with(lines, "info depth " + std::to_string(c.deepest)), "");
        // The depth itself must be reported and the next one not even started.
        EXPECT_EQ(last_with(lines, "info depth " + std::to_string(c.deepest + 1)), "");
    }
}

TEST(Go, BareGoSearchesUntilStop) {
    Engine engine;
    engine.send("position startpos");
    // Without any limit the command behaves like "go infinite": no bestmove until "stop".
    engine.send("go ");
    EXPECT_EQ(engine.wait_for_prefix("bestmove", 1500), "");
    engine.send("stop");
    const std::string best = engine.wait_for_prefix("bestmove", Prompt);
    EXPECT_TRUE(std::regex_match(best, BestmoveLine)) << best;
    EXPECT_NE(best, "bestmove 0000");
}
