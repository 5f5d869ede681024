// A "Hash" the machine cannot give: the engine runs under a memory limit, halves the table until
// it fits and says so, and ends with the allocation message only when even 4 MB cannot be had.
// The release build is limited by its address space; the sanitizer build reserves far more
// address space than it uses, so there the sanitizer's allocator refuses large blocks instead.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support.h"

namespace {

constexpr int Prompt = 10000;  // ms: a 256 MB table is cleared before readyok

// A directory with a script that starts the engine under the given memory rule and leaves its
// process id (the script execs the engine, so the id stays) in the file "pid".
class LimitedEngine {
public:
    // limit_mb <= 0: no limit.
    explicit LimitedEngine(long limit_mb) {
        char pattern[] = "/tmp/varnel-hash-XXXXXX";
        dir_ = mkdtemp(pattern);
        const std::string script = dir_ + "/engine.sh";
        std::ofstream out(script);
        out << "#!/bin/sh\necho $$ > " << dir_ << "/pid\n";
        if (limit_mb > 0) {
#if defined(__SANITIZE_ADDRESS__)
            out << "ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=" << limit_mb << "\n"
                << "export ASAN_OPTIONS\n";
#else
            out << "ulimit -v " << limit_mb * 1024 << "\n";
#endif
        }
        out << "exec " << VARNEL_BIN << "\n";
        out.close();
        chmod(script.c_str(), 0755);
        engine_ = std::make_unique<EngineProcess>(script);
        engine_->read_quiet(300, Prompt);
    }
    ~LimitedEngine() {
        engine_.reset();
        for (const char* name : {"/engine.sh", "/pid"}) unlink((dir_ + name).c_str());
        rmdir(dir_.c_str());
    }

    EngineProcess& engine() { return *engine_; }

    // The engine's address space now, in MB (from the kernel's status file).
    long address_space_mb() const {
        std::ifstream pid_file(dir_ + "/pid");
        std::string pid;
        pid_file >> pid;
        std::ifstream status("/proc/" + pid + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("VmSize:", 0) == 0) return std::stol(line.substr(7)) / 1024;
        }
        return -1;
    }

    // Sends the command and "isready"; returns what came before "readyok" ("?" if none came).
    std::vector<std::string> before_ready(const std::string& command) {
        engine_->send(command);
        engine_->send("isready");
        std::vector<std::string> lines;
        for (;;) {
            const std::string line = engine_->wait_for([](const std::string&) { return true; }, Prompt);
            if (line == "readyok") return lines;
            if (line.empty()) return {"?"};
            lines.push_back(line);
        }
    }

private:
    std::string dir_;
    std::unique_ptr<EngineProcess> engine_;
};

// The engine's address space before it prepares anything (its table among it).
long base_mb() {
#if defined(__SANITIZE_ADDRESS__)
    return 0;  // the sanitizer's rule limits each block, not the sum
#else
    LimitedEngine free_engine(0);
    const long mb = free_engine.address_space_mb();
    EXPECT_GT(mb, 0);
    free_engine.engine().send("quit");
    free_engine.engine().wait_exit(Prompt);
    return mb;
#endif
}

}  // namespace

TEST(Hash, TooLargeForTheMachineIsHalvedUntilItFits) {
    // Room for 256 MB but not 512 MB.
    LimitedEngine limited(base_mb() + 300);
    using Lines = std::vector<std::string>;
    // Preparation allocates the table the options ask for.
    EXPECT_EQ(limited.before_ready("setoption name Hash value 1024"),
              Lines{"info string Hash: 256 MB allocated instead of 1024 MB"});
    EXPECT_EQ(limited.before_ready("setoption name Hash value 64"), Lines{});  // fits: nothing said
    EXPECT_EQ(limited.before_ready("setoption name Hash value 512"),
              Lines{"info string Hash: 256 MB allocated instead of 512 MB"});
    EXPECT_EQ(limited.before_ready("setoption name Hash value 256"), Lines{});
    // Above the largest size: the largest (65536 MB on a 64-bit build, 1024 MB on a 32-bit one).
    EXPECT_EQ(limited.before_ready("setoption name Hash value 99999"),
              Lines{"info string Hash: 256 MB allocated instead of " + std::to_string(VARNEL_HASH_MAX_MB) + " MB"});

    // The smaller table serves as well.
    EngineProcess& engine = limited.engine();
    engine.send("setoption name Hash value 1024");
    engine.send("position startpos moves e2e4 e7e5");
    engine.send("go depth 6");
    const std::string best = engine.wait_for_prefix("bestmove ", 60000);
    EXPECT_EQ(best.rfind("bestmove ", 0), 0u) << best;
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(Prompt), 0);
    EXPECT_EQ(engine.stderr_text().find("my_malloc"), std::string::npos);
}

TEST(Hash, NotEvenTheSmallestTableIsFatal) {
    // Less than 4 MB to spare: every size down to the minimum fails, and only then is it fatal.
    LimitedEngine limited(base_mb() + 2);
    EngineProcess& engine = limited.engine();
    engine.send("setoption name Hash value 1024");
    engine.send("isready");
    EXPECT_EQ(engine.wait_exit(Prompt), 1);
    EXPECT_NE(engine.stderr_text().find("my_malloc(): malloc(): "), std::string::npos) << engine.stderr_text();
    for (const std::string& line : engine.lines()) EXPECT_NE(line, "readyok");
}

namespace {

// Memory the system could give now without swapping, in MB; 0 when it cannot tell.
long available_mb() {
    std::ifstream meminfo("/proc/meminfo");
    for (std::string line; std::getline(meminfo, line);) {
        if (line.rfind("MemAvailable:", 0) == 0) return std::stol(line.substr(13)) / 1024;
    }
    return 0;
}

}  // namespace

// Beyond the gigabyte of a 32-bit build: the target's own engine (the 64-bit Windows one too,
// under Wine) takes a 2048 MB table in one piece, says nothing about it, shows it and searches
// with it. Left out where the build is 32-bit or the machine has not the memory to spare.
TEST(LargeHash, TwoGigabytesOnA64BitBuild) {
    if (test_target().hash_max_mb < 2048) GTEST_SKIP() << "a 32-bit build: at most 1024 MB";
    if (available_mb() < 2048 + 1024) GTEST_SKIP() << "not 3 GB of memory to spare";
    EngineProcess engine;
    engine.read_quiet(300, Prompt);
    engine.send("setoption name Hash value 2048");
    engine.send("isready");
    const size_t before = engine.lines().size();
    ASSERT_EQ(engine.wait_for_exact("readyok", 60000), "readyok");
    for (size_t i = before; i < engine.lines().size(); ++i) {
        EXPECT_EQ(engine.lines()[i].find("allocated instead"), std::string::npos) << engine.lines()[i];
    }
    engine.send("uci");
    const std::string hash_line = engine.wait_for_prefix("option name Hash ", Prompt);
    EXPECT_EQ(hash_line, "option name Hash type spin default 2048 min 4 max " + std::to_string(test_target().hash_max_mb));
    engine.send("position startpos moves e2e4 e7e5 g1f3");
    engine.send("go depth 8");
    const std::string best = engine.wait_for_prefix("bestmove ", 60000);
    ASSERT_EQ(best.rfind("bestmove ", 0), 0u) << best;
    board_tables_ready();
    const std::string move = best.substr(9, best.find(' ', 9) - 9);
    EXPECT_TRUE(is_legal_move("rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2", move)) << best;
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(60000), 0);
}
