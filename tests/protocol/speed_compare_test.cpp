// tools/speed-compare.sh: it passes two builds that count alike and fails a build whose bench
// signature or perft counts differ, or that fails to run. Shallow depths keep it quick.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "support.h"

namespace {

const std::string Script = std::string(VARNEL_TEST_DATA) + "/../../tools/speed-compare.sh";

ProcessResult compare(const std::string& reference, const std::string& current, int rounds = 1) {
    return run_process("/bin/bash", {Script, "-n", std::to_string(rounds), "-b", "2", "-p", "2", reference, current},
                       "", 120000);
}

std::string directory_of(const std::string& path) { return path.substr(0, path.rfind('/')); }

// The rest of the first line of the tool's output that starts with `key` and a blank.
std::string tool_line_value(const std::vector<std::string>& args, const std::string& key) {
    std::istringstream out(run_tool(args).out);
    for (std::string line; std::getline(out, line);) {
        if (line.compare(0, key.size() + 1, key + " ") == 0) return line.substr(key.size() + 1);
    }
    return "";
}

// A build directory whose varnel-tool passes every call to the real tool, with the shell
// filter `edit` applied to what the real tool prints for the given command.
class FakeBuild {
public:
    FakeBuild(const std::string& command, const std::string& edit) {
        char pattern[] = "/tmp/varnel-fake-build-XXXXXX";
        dir_ = mkdtemp(pattern);
        const std::string tool = dir_ + "/varnel-tool";
        std::ofstream out(tool);
        out << "#!/bin/sh\n"
            << "if [ \"$1\" = " << command << " ]; then\n"
            << "  \"" << VARNEL_TOOL << "\" \"$@\" | " << edit << "\n"
            << "else\n"
            << "  exec \"" << VARNEL_TOOL << "\" \"$@\"\n"
            << "fi\n";
        out.close();
        chmod(tool.c_str(), 0755);
    }
    ~FakeBuild() {
        unlink((dir_ + "/varnel-tool").c_str());
        rmdir(dir_.c_str());
    }
    FakeBuild(const FakeBuild&) = delete;
    FakeBuild& operator=(const FakeBuild&) = delete;

    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
};

// A Windows build directory as the cross build leaves it: varnel-tool.exe, whose lines end in
// CR LF, and the wine-run script that starts it (here it runs the native tool directly).
class FakeWindowsBuild {
public:
    FakeWindowsBuild() {
        char pattern[] = "/tmp/varnel-fake-win-XXXXXX";
        dir_ = mkdtemp(pattern);
        write(dir_ + "/varnel-tool.exe",
              "#!/bin/sh\n\"" + std::string(VARNEL_TOOL) + "\" \"$@\" | sed 's/$/\\r/'\n");
        write(dir_ + "/wine-run", "#!/bin/sh\nexec \"$@\"\n");
    }
    ~FakeWindowsBuild() {
        unlink((dir_ + "/varnel-tool.exe").c_str());
        unlink((dir_ + "/wine-run").c_str());
        rmdir(dir_.c_str());
    }
    FakeWindowsBuild(const FakeWindowsBuild&) = delete;
    FakeWindowsBuild& operator=(const FakeWindowsBuild&) = delete;

    const std::string& dir() const { return dir_; }

private:
    static void write(const std::string& path, const std::string& text) {
        std::ofstream(path) << text;
        chmod(path.c_str(), 0755);
    }
    std::string dir_;
};

}  // namespace

TEST(SpeedCompare, SameBuildTwiceIsIdentical) {
    const std::string signature = tool_line_value({"bench", "2"}, "Bench:");
    const std::string leaves = tool_line_value({"perft", "2"}, "nodes");
    ASSERT_FALSE(signature.empty());
    ASSERT_FALSE(leaves.empty());
    const std::string build = directory_of(VARNEL_TOOL);
    const ProcessResult r = compare(build, build, 2);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("identical: bench signature " + signature + ", perft 2 " + leaves + " leaves"),
              std::string::npos)
        << r.out;
    // Both rounds of both builds, and the table of medians with the two ratio columns.
    EXPECT_NE(r.out.find("round 2 reference bench:"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("round 2 current perft 2:"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("bench nps (wall)"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("MISMATCH"), std::string::npos) << r.out;
}

TEST(SpeedCompare, AWindowsBuildRunsThroughItsWineScript) {
    // Its CR LF lines compare equal to the native build's LF lines.
    const FakeWindowsBuild windows;
    const ProcessResult r = compare(windows.dir(), directory_of(VARNEL_TOOL));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("identical: bench signature"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("reference: " + windows.dir()), std::string::npos) << r.out;
}

TEST(SpeedCompare, ADifferentBenchSignatureFails) {
    const FakeBuild fake("bench", "sed 's/^Bench: .*/Bench: 1/'");
    const ProcessResult r = compare(fake.dir(), directory_of(VARNEL_TOOL));
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("MISMATCH: bench signature 1 (reference)"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("identical:"), std::string::npos) << r.out;
}

TEST(SpeedCompare, ADifferentPerftCountFails) {
    // One root move's count is changed; the total stays, so only the line-by-line check sees it.
    const FakeBuild fake("perft", "sed 's/^a2a3 20$/a2a3 21/'");
    const ProcessResult r = compare(directory_of(VARNEL_TOOL), fake.dir());
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("MISMATCH: perft 2 counts differ"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("a2a3 21"), std::string::npos) << r.out;
}

TEST(SpeedCompare, AFailingBuildOrABadReferenceStopsIt) {
    const FakeBuild broken("bench", "false");
    // The pipe's status is the filter's: the fake tool fails as a crashed tool would.
    const ProcessResult failed = compare(broken.dir(), directory_of(VARNEL_TOOL));
    EXPECT_EQ(failed.status, 1) << failed.out << failed.err;
    EXPECT_NE(failed.err.find("failed"), std::string::npos) << failed.err;

    const ProcessResult unknown = compare("/nonexistent/no-such-build", directory_of(VARNEL_TOOL));
    EXPECT_EQ(unknown.status, 2) << unknown.out << unknown.err;
    EXPECT_NE(unknown.err.find("neither a build directory nor a revision"), std::string::npos) << unknown.err;
}
