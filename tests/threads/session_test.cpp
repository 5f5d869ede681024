// Several search threads as a GUI sees them, over the pipes of the real binary: "stop",
// "isready" and "quit" during searches, the process's threads and its idle processor time,
// well-formed output from many threads, and many go/stop cycles.
// Bounds are generous: a loaded two-core machine or the ThreadSanitizer build must not flake.
// The sanitizer build's optimiser reports a false "maybe uninitialized" inside <regex>.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/move.h"
#include "board/position.h"
#include "protocol/uci.h"
#include "support.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int StartUp = 30000;  // ms for the preparation (tables, helpers)
constexpr int Prompt = 10000;   // ms for an answer that should come at once
constexpr int LongWait = 120000;

const char* const Middlegame = "r1bq1rk1/pp1nbppp/2p1pn2/3p4/2PP4/2NBPN2/PP3PPP/R1BQ1RK1 w - - 2 8";

const std::string Move = "[a-h][1-8][a-h][1-8][nbrq]?";
const std::regex WellFormed[] = {
    std::regex(R"(info depth \d+)"),
    std::regex(R"(info depth \d+ seldepth \d+ time \d+ nodes \d+ nps \d+ tbhits \d+)"),
    std::regex(R"(info multipv \d+ depth \d+ seldepth \d+ score (cp|mate) -?\d+( lowerbound| upperbound)? )"
               R"(time \d+ nodes \d+ nps \d+ pv )" + Move + "( " + Move + ")*"),
    std::regex("info currmove " + Move + R"( currmovenumber \d+)"),
    std::regex(R"(info time \d+ nodes \d+ nps \d+ cpuload \d+ tbhits \d+)"),
    std::regex(R"(info hashfull \d+)"),
    std::regex("bestmove " + Move + "( ponder " + Move + ")?"),
    std::regex("readyok"),
};

bool well_formed(const std::string& line) {
    for (const std::regex& form : WellFormed) {
        if (std::regex_match(line, form)) return true;
    }
    return false;
}

bool starts_with(const std::string& line, const std::string& prefix) { return line.rfind(prefix, 0) == 0; }

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Entries of /proc/PID/task: the threads of the process.
int task_count(int pid) {
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        (void)entry;
        ++count;
    }
    return error ? -1 : count;
}

// User plus system processor time of the process, in clock ticks.
long long cpu_ticks(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name may hold blanks; the fields after it start at its closing parenthesis.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::vector<std::string> f;
    for (std::string w; fields >> w;) f.push_back(w);
    if (f.size() < 13) return -1;
    return std::stoll(f[11]) + std::stoll(f[12]);  // utime and stime, fields 14 and 15
}

bool legal_in(const char* fen, const std::string& text) {
    board_tables_ready();
    return is_legal_move(fen, text);
}

std::string bestmove_of(const std::string& line) {
    std::istringstream in(line);
    std::string word, move;
    in >> word >> move;
    return move;
}

// An engine with the given number of threads, prepared, on the middlegame position.
class Engine : public EngineProcess {
public:
    explicit Engine(int threads) {
        send("setoption name OwnBook value false");
        send("setoption name Number of Threads value " + std::to_string(threads));
        send(std::string("position fen ") + Middlegame);
        send("isready");
        ready = !wait_for_exact("readyok", StartUp).empty();
    }

    // A search running for real: "go infinite", then its first lines of the given depth.
    bool start_infinite(int depth = 3) {
        send("go infinite");
        return !wait_for_prefix("info depth " + std::to_string(depth) + " seldepth", LongWait).empty();
    }

    // The process has exactly the search threads: the main thread and the helpers. What the
    // target's runtime adds is allowed for (a sanitizer's thread, started with the first helper;
    // the Windows build's input relay under Wine).
    void expect_search_threads(int threads) {
        const int count = task_count(pid());
        EXPECT_GE(count, threads);
        EXPECT_LE(count, threads + test_target().extra_threads);
    }

    int bestmove_count() const {
        int count = 0;
        for (const std::string& line : lines()) count += starts_with(line, "bestmove") ? 1 : 0;
        return count;
    }

    void expect_clean_stderr() { EXPECT_EQ(stderr_text(), ""); }

    bool ready = false;
};

}  // namespace

TEST(Threads, StopBringsExactlyOneBestmovePromptly) {
    Engine engine(16);
    ASSERT_TRUE(engine.ready);
    ASSERT_TRUE(engine.start_infinite());
    const auto stop = Clock::now();
    engine.send("stop");
    const std::string best = engine.wait_for_prefix("bestmove", Prompt);
    ASSERT_FALSE(best.empty());
    const double ms = ms_since(stop);
    EXPECT_LT(ms, Prompt);
    EXPECT_TRUE(legal_in(Middlegame, bestmove_of(best))) << best;
    RecordProperty("stop_to_bestmove_ms", std::to_string(static_cast<int>(ms)));
    engine.read_quiet(500, 2000);
    EXPECT_EQ(engine.bestmove_count(), 1);
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(Prompt), 0);
    engine.expect_clean_stderr();
}

TEST(Threads, IsreadyDuringASearchIsAnsweredPromptly) {
    Engine engine(16);
    ASSERT_TRUE(engine.ready);
    ASSERT_TRUE(engine.start_infinite());
    const auto asked = Clock::now();
    engine.send("isready");
    ASSERT_FALSE(engine.wait_for_exact("readyok", Prompt).empty());
    const double ms = ms_since(asked);
    EXPECT_LT(ms, Prompt);
    RecordProperty("isready_to_readyok_ms", std::to_string(static_cast<int>(ms)));
    EXPECT_EQ(engine.bestmove_count(), 0);  // the search goes on
    engine.send("stop");
    EXPECT_FALSE(engine.wait_for_prefix("bestmove", Prompt).empty());
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(Prompt), 0);
    engine.expect_clean_stderr();
}

TEST(Threads, QuitDuringASearchEndsAtOnceWithStatusZero) {
    Engine engine(16);
    ASSERT_TRUE(engine.ready);
    ASSERT_TRUE(engine.start_infinite());
    const auto quit = Clock::now();
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(Prompt), 0);
    const double ms = ms_since(quit);
    EXPECT_LT(ms, Prompt);
    RecordProperty("quit_to_exit_ms", std::to_string(static_cast<int>(ms)));
    EXPECT_EQ(engine.bestmove_count(), 0);
    engine.expect_clean_stderr();
}

// Four search threads are the whole process: the main thread and three helpers, which wait
// without using the processor between searches.
TEST(Threads, FourThreadsSearchAndRestBetweenSearches) {
    Engine engine(4);
    ASSERT_TRUE(engine.ready);
    engine.expect_search_threads(4);
    ASSERT_TRUE(engine.start_infinite());
    engine.expect_search_threads(4);
    engine.send("stop");
    ASSERT_FALSE(engine.wait_for_prefix("bestmove", Prompt).empty());
    engine.read_quiet(200, 2000);

    const long long before = cpu_ticks(engine.pid());
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const long long after = cpu_ticks(engine.pid());
    ASSERT_GE(before, 0);
    const long long ticks_per_second = sysconf(_SC_CLK_TCK);
    EXPECT_LE(after - before, ticks_per_second / 20) << "processor time while idle";  // 50 ms of 1.5 s
    engine.expect_search_threads(4);

    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(Prompt), 0);
    engine.expect_clean_stderr();
}

TEST(Threads, CountChangesBetweenSearchesFollowTheOption) {
    Engine engine(1);
    ASSERT_TRUE(engine.ready);
    const struct {
        int value;
        int tasks;
    } steps[] = {{1, 1}, {4, 4}, {20, 20}, {100, 64}, {1, 1}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.value);
        engine.send("setoption name Number of Threads value " + std::to_string(step.value));
        engine.send("isready");
        ASSERT_FALSE(engine.wait_for_exact("readyok", StartUp).empty());
        engine.expect_search_threads(step.tasks);
        engine.send("go depth 6");
        const std::string best = engine.wait_for_prefix("bestmove", LongWait);
        ASSERT_FALSE(best.empty());
        EXPECT_TRUE(legal_in(Middlegame, bestmove_of(best))) << best;
        engine.expect_search_threads(step.tasks);
    }
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(Prompt), 0);
    engine.expect_clean_stderr();
}

// Sixteen threads print at once: every line stays whole and in its format, with one line and
// with four; the lines of one report are numbered 1 .. 4 and name four different moves.
TEST(Threads, EveryLineIsWellFormedFromSixteenThreads) {
    for (int lines : {1, 4}) {
        SCOPED_TRACE(lines);
        Engine engine(16);
        ASSERT_TRUE(engine.ready);
        engine.send("setoption name MultiPV value " + std::to_string(lines));
        engine.send("go movetime 3000");
        ASSERT_FALSE(engine.wait_for_prefix("bestmove", LongWait).empty());
        engine.send("quit");
        EXPECT_EQ(engine.wait_exit(Prompt), 0);
        int multipv_lines = 0;
        for (const std::string& line : engine.lines()) {
            if (starts_with(line, "Varnel") || starts_with(line, "Based on") || line == "EgbbProbe not Loaded!") {
                continue;  // the banner and the bitbase notice come before any command
            }
            EXPECT_TRUE(well_formed(line)) << line;
            if (starts_with(line, "info multipv")) {
                ++multipv_lines;
                std::istringstream in(line);
                std::string info, word;
                int number = 0;
                in >> info >> word >> number;
                EXPECT_GE(number, 1);
                EXPECT_LE(number, lines);
            }
        }
        EXPECT_GT(multipv_lines, 0);
        EXPECT_EQ(engine.bestmove_count(), 1);
        engine.expect_clean_stderr();
    }
}

// Depth 1 of sixteen queens takes minutes, on every thread: with four threads "isready" is
// still answered, "stop" and the hard limit still end the search with one legal move, and
// "quit" and the end of input still end the process at once.
TEST(Threads, FourThreadsEndEvenTheFirstLineOfDepthOne) {
    const char* const queens = "QQQQQQQQ/Q3K3/8/8/8/8/q3k3/qqqqqqqq w - - 0 1";
    for (const char* how : {"stop", "movetime", "quit", "end of input"}) {
        SCOPED_TRACE(how);
        Engine engine(4);
        ASSERT_TRUE(engine.ready);
        engine.send(std::string("position fen ") + queens);
        const std::string end = how;
        engine.send(end == "movetime" ? "go movetime 300" : "go infinite");
        if (end == "movetime") {
            const std::string best = engine.wait_for_prefix("bestmove", Prompt);
            EXPECT_TRUE(legal_in(queens, bestmove_of(best))) << best;
            engine.send("quit");
            EXPECT_EQ(engine.wait_exit(Prompt), 0);
        } else {
            EXPECT_EQ(engine.wait_for_prefix("bestmove", 700), "");
            engine.send("isready");
            EXPECT_FALSE(engine.wait_for_exact("readyok", Prompt).empty());
            const auto sent = Clock::now();
            if (end == "stop") {
                engine.send("stop");
                const std::string best = engine.wait_for_prefix("bestmove", Prompt);
                EXPECT_TRUE(legal_in(queens, bestmove_of(best))) << best;
                engine.read_quiet(300, 2000);
                EXPECT_EQ(engine.bestmove_count(), 1);
                engine.send("quit");
            } else if (end == "quit") {
                engine.send("quit");
            } else {
                engine.close_input();
            }
            EXPECT_EQ(engine.wait_exit(Prompt), 0);
            EXPECT_LT(ms_since(sent), Prompt);
            if (end != "stop") {
                EXPECT_EQ(engine.bestmove_count(), 0);
            }
        }
        engine.expect_clean_stderr();
    }
}

// Many searches stopped at every stage, "isready" during some of them, and "quit" during the
// last: one bestmove for every search, and a clean end. Fewer with sixteen threads, which the
// sanitizer build runs slowly on two cores.
struct CycleCase {
    int threads;
    int searches;
};

class Cycles : public testing::TestWithParam<CycleCase> {};

TEST_P(Cycles, GoStopManyTimes) {
    const int Searches = GetParam().searches;
    Engine engine(GetParam().threads);
    ASSERT_TRUE(engine.ready);
    for (int i = 0; i < Searches; ++i) {
        SCOPED_TRACE(i);
        engine.send("go infinite");
        if (i % 4 == 1) {
            ASSERT_FALSE(engine.wait_for_prefix("info depth 1 seldepth", LongWait).empty());
        }
        if (i % 10 == 3) {
            engine.send("isready");
            ASSERT_FALSE(engine.wait_for_exact("readyok", Prompt).empty());
        }
        engine.send("stop");
        const std::string best = engine.wait_for_prefix("bestmove", Prompt);
        ASSERT_FALSE(best.empty());
        ASSERT_TRUE(legal_in(Middlegame, bestmove_of(best))) << best;
    }
    EXPECT_EQ(engine.bestmove_count(), Searches);
    engine.send("go infinite");
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(Prompt), 0);
    EXPECT_EQ(engine.bestmove_count(), Searches);
    engine.expect_clean_stderr();
}

INSTANTIATE_TEST_SUITE_P(Threads, Cycles, testing::Values(CycleCase{4, 200}, CycleCase{16, 60}),
                         [](const testing::TestParamInfo<CycleCase>& param_info) {
                             return std::to_string(param_info.param.threads) + "Threads";
                         });
