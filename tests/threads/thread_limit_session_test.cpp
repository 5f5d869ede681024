// Helpers the system cannot give: under an address-space limit that leaves room for a few
// helper stacks only, "Number of Threads" 16 starts those that fit, says so in an "info string",
// and the engine goes on searching with them instead of ending.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <regex>
#include <string>

#include "support.h"

namespace {

constexpr int Prompt = 10000;

// The engine started by a shell that first sets the address-space limit (KB; 0: none); the
// script execs the engine, so the process id it leaves in "pid" is the engine's.
class ShellEngine {
public:
    explicit ShellEngine(long limit_kb) {
        dir_ = make_temp_dir("varnel-threads-");
        const std::string script = dir_ + "/engine.sh";
        std::ofstream out(script);
        out << "#!/bin/sh\necho $$ > " << dir_ << "/pid\n";
        if (limit_kb > 0) out << "ulimit -v " << limit_kb << "\n";
        out << "exec " << VARNEL_BIN << "\n";
        out.close();
        chmod(script.c_str(), 0755);
        engine_ = std::make_unique<EngineProcess>(script);
    }
    ~ShellEngine() {
        engine_.reset();
        for (const char* name : {"/engine.sh", "/pid"}) unlink((dir_ + name).c_str());
        rmdir(dir_.c_str());
    }
    EngineProcess& engine() { return *engine_; }

    long address_space_kb() const {
        std::ifstream pid_file(dir_ + "/pid");
        std::string pid;
        pid_file >> pid;
        std::ifstream status("/proc/" + pid + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("VmSize:", 0) == 0) return std::stol(line.substr(7));
        }
        return -1;
    }

private:
    std::string dir_;
    std::unique_ptr<EngineProcess> engine_;
};

}  // namespace

TEST(ThreadLimit, HelpersThatCannotStartAreLeftOutAndSaidSo) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer reserves far more address space than any limit would leave";
#endif
    if (!test_target().launcher.empty()) GTEST_SKIP() << "the limit is set by a POSIX shell on the engine itself";

    // The engine's address space once prepared with one thread.
    long base_kb = 0;
    {
        ShellEngine free_engine(0);
        free_engine.engine().send("isready");
        ASSERT_EQ(free_engine.engine().wait_for_exact("readyok", Prompt), "readyok");
        base_kb = free_engine.address_space_kb();
        free_engine.engine().send("quit");
        EXPECT_EQ(free_engine.engine().wait_exit(Prompt), 0);
    }
    ASSERT_GT(base_kb, 0);

    // Room for the tables of sixteen threads and a few 8 MB helper stacks, not fifteen.
    ShellEngine limited(base_kb + 48 * 1024);
    EngineProcess& engine = limited.engine();
    engine.send("setoption name Number of Threads value 16");
    engine.send("isready");
    const std::string said = engine.wait_for_prefix("info string Number of Threads", Prompt);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(said, m, std::regex(R"(info string Number of Threads: (\d+) running instead of 16 .*)")))
        << "got: '" << said << "'; stderr: " << engine.stderr_text();
    const int running = std::stoi(m[1]);
    EXPECT_GE(running, 1);
    EXPECT_LT(running, 16);
    EXPECT_EQ(engine.wait_for_exact("readyok", Prompt), "readyok");

    // It searches with the threads it has and answers as always.
    engine.send("position startpos moves e2e4");
    engine.send("go depth 8");
    const std::string best = engine.wait_for_prefix("bestmove", 60000);
    EXPECT_TRUE(std::regex_match(best, std::regex(R"(bestmove [a-h][1-8][a-h][1-8][qrbn]?( ponder \S+)?)"))) << best;

    // A smaller count that fits is taken without a word; a larger one is tried afresh.
    const size_t mark = engine.lines().size();
    engine.send("setoption name Number of Threads value 2");
    engine.send("isready");
    EXPECT_EQ(engine.wait_for_exact("readyok", Prompt), "readyok");
    for (size_t i = mark; i < engine.lines().size(); ++i) {
        EXPECT_EQ(engine.lines()[i].rfind("info string", 0), std::string::npos) << engine.lines()[i];
    }
    engine.send("go depth 6");
    EXPECT_FALSE(engine.wait_for_prefix("bestmove", 60000).empty());
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(Prompt), 0);
    EXPECT_EQ(engine.stderr_text(), "");
}
