// The opening book as a GUI sees it: book replies to "go", when the engine searches instead,
// the options that steer the book, a book that breaks while open, and "varnel-tool book".
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/position.h"
#include "protocol/uci.h"
#include "support.h"

namespace {

constexpr int Prompt = 5000;  // ms: generous, the sanitizer build is slow to start

const char* const CastlingFen = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1";

struct RawEntry {
    uint64_t key;
    uint16_t move;
    uint16_t weight;
};

// The book's move encoding of a move text: squares 0..63 from a1, promotion 1..4 in bits 12..14.
uint16_t book_move(const std::string& text) {
    const int from = (text[0] - 'a') + 8 * (text[1] - '1');
    const int to = (text[2] - 'a') + 8 * (text[3] - '1');
    int promotion = 0;
    if (text.size() > 4) promotion = static_cast<int>(std::string("nbrq").find(text[4])) + 1;
    return static_cast<uint16_t>(promotion << 12 | from << 6 | to);
}

std::string scratch_path(const char* tag) {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    return testing::TempDir() + "varnel_book_session_" + info->name() + "_" + tag + "_" +
           std::to_string(getpid()) + ".bin";
}

// Writes the entries sorted by key, as a book must be; entries of one key keep their order.
void write_book(const std::string& path, std::vector<RawEntry> entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const RawEntry& a, const RawEntry& b) { return a.key < b.key; });
    std::string bytes;
    for (const RawEntry& e : entries) {
        for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(e.key >> shift));
        bytes.push_back(static_cast<char>(e.move >> 8));
        bytes.push_back(static_cast<char>(e.move));
        bytes.push_back(static_cast<char>(e.weight >> 8));
        bytes.push_back(static_cast<char>(e.weight));
        bytes.append(4, '\0');
    }
    std::ofstream(path, std::ios::binary) << bytes;
}

class BookSession : public testing::Test {
protected:
    void SetUp() override { engine_init(); }
    void TearDown() override {
        for (const std::string& path : paths_) std::remove(path.c_str());
    }

    static uint64_t key_of(const char* fen) {
        Position pos;
        board_from_fen(pos, fen);
        return pos.key;
    }
    std::string book(const char* tag, const std::vector<RawEntry>& entries) {
        const std::string path = scratch_path(tag);
        paths_.push_back(path);
        write_book(path, entries);
        return path;
    }
    static void use_book(EngineProcess& engine, const std::string& path) {
        engine.send("setoption name OwnBook value true");
        engine.send("setoption name BookFile value " + path);
        engine.send("isready");
        ASSERT_FALSE(engine.wait_for_exact("readyok", Prompt).empty());
    }

    std::vector<std::string> paths_;
};

// How many descriptors the child processes of this test hold open on the file.
int child_open_count(const std::string& path) {
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return -1;
    int held = 0;
    while (dirent* task = readdir(tasks)) {
        std::ifstream children(std::string("/proc/self/task/") + task->d_name + "/children");
        int pid = 0;
        while (children >> pid) {
            const std::string fd_dir = "/proc/" + std::to_string(pid) + "/fd";
            DIR* fds = opendir(fd_dir.c_str());
            if (fds == nullptr) continue;
            while (dirent* fd = readdir(fds)) {
                char target[4096];
                const ssize_t n = readlink((fd_dir + "/" + fd->d_name).c_str(), target, sizeof target - 1);
                if (n > 0 && std::string(target, static_cast<size_t>(n)) == path) ++held;
            }
            closedir(fds);
        }
    }
    closedir(tasks);
    return held;
}

}  // namespace

TEST_F(BookSession, FileIsHeldOpenOnlyWhileOwnBookIsOn) {
    const std::string path = book("held", {{key_of(StartFen), book_move("e2e4"), 1}});
    EngineProcess engine;
    use_book(engine, path);
    EXPECT_EQ(child_open_count(path), 1);
    // Any other option re-reads the book: it stays open, as one file, not two.
    engine.send("setoption name Ponder value true");
    engine.send("isready");
    ASSERT_FALSE(engine.wait_for_exact("readyok", Prompt).empty());
    EXPECT_EQ(child_open_count(path), 1);
    engine.send("setoption name OwnBook value false");
    engine.send("isready");
    ASSERT_FALSE(engine.wait_for_exact("readyok", Prompt).empty());
    EXPECT_EQ(child_open_count(path), 0);
    engine.send("setoption name OwnBook value true");
    engine.send("isready");
    ASSERT_FALSE(engine.wait_for_exact("readyok", Prompt).empty());
    EXPECT_EQ(child_open_count(path), 1);
}

TEST_F(BookSession, ToolListsTheEntriesAndWhatEachPlays) {
    const uint64_t start = key_of(StartFen);
    const uint64_t castling = key_of(CastlingFen);
    const std::string path = book("listed", {{start, book_move("e2e4"), 3},
                                             {start, book_move("d2d4"), 0},
                                             {start, book_move("e2e5"), 2},
                                             {castling, book_move("e1h1"), 7},
                                             {castling, book_move("a2a3"), 1}});
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"book", path, StartFen}, "e2e4 3 -> e2e4\nd2d4 0 -> not played\ne2e5 2 -> not played\n"},
        {{"book", path, "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R", "w", "KQkq", "-", "0", "1"},
         "e1h1 7 -> not played\na2a3 1 -> a2a3\n"},
        {{"book", path, "4k3/8/8/8/8/8/8/4K3 w - - 0 1"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[2]);
        const ProcessResult result = run_tool(c.args);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, c.out);
    }
    const ProcessResult missing = run_tool({"book", "/nonexistent-directory/no-such-book.bin", StartFen});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(run_tool({"book", path}).status, 2);  // no FEN: the usage line
}
