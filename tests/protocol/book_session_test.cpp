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

constexpr int Prompt = 5000;       // ms: generous, the sanitizer build is slow to start
constexpr int SearchWait = 30000;  // ms: a whole timed search of about two seconds, and slack

const char* const RealBook = "/usr/share/games/gnuchess/book.bin";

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

// The squares of a stored move as text; promotion bits are left out, as a played move has none.
std::string squares_text(uint16_t move) {
    const int to = move & 63;
    const int from = (move >> 6) & 63;
    return {static_cast<char>('a' + from % 8), static_cast<char>('1' + from / 8),
            static_cast<char>('a' + to % 8), static_cast<char>('1' + to / 8)};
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

// Every entry of the key, read with a plain scan of the file.
std::vector<RawEntry> scan_book(const std::string& path, uint64_t key) {
    std::ifstream in(path, std::ios::binary);
    std::vector<RawEntry> found;
    unsigned char b[16];
    while (in.read(reinterpret_cast<char*>(b), 16)) {
        uint64_t k = 0;
        for (int i = 0; i < 8; ++i) k = k << 8 | b[i];
        if (k == key) found.push_back({k, static_cast<uint16_t>(b[8] << 8 | b[9]), static_cast<uint16_t>(b[10] << 8 | b[11])});
    }
    return found;
}

bool starts_with(const std::string& line, const std::string& prefix) {
    return line.rfind(prefix, 0) == 0;
}

// The engine's reply to a "go": every line up to and including "bestmove".
struct GoReply {
    std::vector<std::string> lines;
    double elapsed_ms = 0;

    std::string bestmove() const {
        return !lines.empty() && starts_with(lines.back(), "bestmove ") ? lines.back() : "";
    }
    // Whether any principal-variation line comes from a search at depth 2 or more.
    bool searched() const {
        for (const std::string& line : lines) {
            if (starts_with(line, "info multipv 1 depth ") && !starts_with(line, "info multipv 1 depth 1 ")) return true;
        }
        return false;
    }
};

GoReply run_go(EngineProcess& engine, const std::string& go, int timeout_ms = SearchWait) {
    GoReply reply;
    const auto start = std::chrono::steady_clock::now();
    engine.send(go);
    for (;;) {
        const std::string line = engine.wait_for([](const std::string&) { return true; }, timeout_ms);
        if (line.empty()) {
            ADD_FAILURE() << "no bestmove after " << go;
            break;
        }
        reply.lines.push_back(line);
        if (starts_with(line, "bestmove ")) break;
    }
    reply.elapsed_ms = engine.elapsed_ms_since(start);
    return reply;
}

// The book reply: one depth-1 line of score 1 whose variation is the move alone, the two
// closing lines and "bestmove" without a ponder move.
void expect_book_reply(const GoReply& reply, const std::string& move) {
    ASSERT_EQ(reply.lines.size(), 4u) << testing::PrintToString(reply.lines);
    EXPECT_TRUE(starts_with(reply.lines[0], "info multipv 1 depth 1 seldepth ")) << reply.lines[0];
    EXPECT_NE(reply.lines[0].find(" score cp 1 time "), std::string::npos) << reply.lines[0];
    const std::string pv = " pv " + move;
    EXPECT_EQ(reply.lines[0].compare(reply.lines[0].size() - pv.size(), pv.size(), pv), 0) << reply.lines[0];
    EXPECT_TRUE(starts_with(reply.lines[1], "info time ")) << reply.lines[1];
    EXPECT_TRUE(starts_with(reply.lines[2], "info hashfull ")) << reply.lines[2];
    EXPECT_EQ(reply.lines[3], "bestmove " + move);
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

TEST_F(BookSession, RealBookAnswersAtOnceWithOneOfItsMoves) {
    ASSERT_TRUE(std::ifstream(RealBook).good()) << RealBook << " comes with Debian's gnuchess-book";
    EngineProcess engine;
    use_book(engine, RealBook);
    int positions = 0;
    for (const std::string& line : read_lines(test_data_path("book_positions.txt"))) {
        if (line.empty() || line[0] == '#') continue;
        SCOPED_TRACE(line);
        ++positions;
        std::istringstream words(line);
        std::string key_text;
        words >> key_text;
        std::string fen;
        std::getline(words >> std::ws, fen);
        std::vector<std::string> playable;
        for (const RawEntry& e : scan_book(RealBook, std::stoull(key_text, nullptr, 16))) {
            if (e.weight > 0) playable.push_back(squares_text(e.move));
        }
        ASSERT_FALSE(playable.empty());

        engine.send("position fen " + fen);
        const GoReply reply = run_go(engine, "go wtime 60000 btime 60000");
        const std::string move = reply.bestmove().substr(std::string("bestmove ").size());
        EXPECT_NE(std::find(playable.begin(), playable.end(), move), playable.end()) << move;
        expect_book_reply(reply, move);
        EXPECT_LT(reply.elapsed_ms, 1500.0);  // a search would take about 1.9 s of the clock
    }
    EXPECT_EQ(positions, 5);

    // Without the book the same "go" searches, and the file is let go at once.
    ASSERT_EQ(child_open_count(RealBook), 1);
    engine.send("setoption name OwnBook value false");
    engine.send("isready");
    ASSERT_FALSE(engine.wait_for_exact("readyok", Prompt).empty());
    EXPECT_EQ(child_open_count(RealBook), 0);
    engine.send("position startpos");
    EXPECT_TRUE(run_go(engine, "go wtime 60000 btime 60000").searched());
}

TEST_F(BookSession, BookMoveIsPlayedAndUnplayableEntriesMakeTheEngineSearch) {
    const uint64_t start = key_of(StartFen);
    const uint64_t castling = key_of(CastlingFen);
    const std::string path = book("small", {{start, book_move("e2e4"), 1},
                                            {castling, book_move("e1h1"), 9},
                                            {castling, book_move("a2a1q"), 9}});
    EngineProcess engine;
    use_book(engine, path);

    engine.send("position startpos");
    expect_book_reply(run_go(engine, "go depth 3"), "e2e4");

    // Castling as king takes rook and a move with promotion bits are never played.
    engine.send(std::string("position fen ") + CastlingFen);
    const GoReply reply = run_go(engine, "go depth 2");
    EXPECT_TRUE(reply.searched()) << testing::PrintToString(reply.lines);
    EXPECT_TRUE(starts_with(reply.bestmove(), "bestmove ")) << reply.bestmove();

    // No entry for the position.
    engine.send("position startpos moves e2e4");
    EXPECT_TRUE(run_go(engine, "go depth 2").searched());
}

TEST_F(BookSession, InfiniteAndPonderSearchesNeverAskTheBook) {
    const std::string path = book("small", {{key_of(StartFen), book_move("e2e4"), 1}});
    EngineProcess engine;
    use_book(engine, path);
    for (const char* go : {"go infinite", "go ponder wtime 60000 btime 60000"}) {
        SCOPED_TRACE(go);
        engine.send("position startpos");
        engine.send(go);
        ASSERT_FALSE(engine.wait_for_prefix("info multipv 1 depth 2 ", SearchWait).empty());
        const GoReply rest = run_go(engine, "stop");
        EXPECT_TRUE(starts_with(rest.bestmove(), "bestmove ")) << rest.bestmove();
    }
}

// A GUI that analyses sets UCI_AnalyseMode: the book is not asked, so the position is
// searched and no book move shows as an evaluation; off again, the book answers as before.
TEST_F(BookSession, AnalyseModeSearchesInsteadOfAskingTheBook) {
    const std::string path = book("small", {{key_of(StartFen), book_move("e2e4"), 1}});
    EngineProcess engine;
    use_book(engine, path);
    engine.send("position startpos");
    expect_book_reply(run_go(engine, "go depth 3"), "e2e4");
    engine.send("setoption name UCI_AnalyseMode value true");
    for (const char* go : {"go depth 3", "go wtime 60000 btime 60000 movestogo 40"}) {
        SCOPED_TRACE(go);
        const GoReply reply = run_go(engine, go);
        EXPECT_TRUE(reply.searched()) << testing::PrintToString(reply.lines);
        ASSERT_FALSE(reply.lines.empty());
        EXPECT_EQ(reply.lines[0], "info depth 1");  // a search's first line, never the book's
    }
    engine.send("setoption name UCI_AnalyseMode value false");
    expect_book_reply(run_go(engine, "go depth 3"), "e2e4");
}

TEST_F(BookSession, NewBookFileTakesEffectAtTheNextGo) {
    const uint64_t start = key_of(StartFen);
    const std::string first = book("first", {{start, book_move("e2e4"), 1}});
    const std::string second = book("second", {{start, book_move("d2d4"), 1}});
    EngineProcess engine;
    use_book(engine, first);
    engine.send("position startpos");
    expect_book_reply(run_go(engine, "go depth 3"), "e2e4");
    engine.send("setoption name BookFile value " + second);
    engine.send("position startpos");
    expect_book_reply(run_go(engine, "go depth 3"), "d2d4");
    // A book that cannot be opened or read is no book: the engine searches.
    const std::string unreadables[] = {"/nonexistent-directory/no-such-book.bin", testing::TempDir()};
    for (const std::string& unreadable : unreadables) {
        SCOPED_TRACE(unreadable);
        engine.send("setoption name BookFile value " + unreadable);
        engine.send("position startpos");
        EXPECT_TRUE(run_go(engine, "go depth 2").searched());
    }
}

TEST_F(BookSession, BookTruncatedWhileOpenEndsTheEngine) {
    const uint64_t start = key_of(StartFen);
    const std::string path = book("doomed", {{start - 2, book_move("d2d4"), 1},
                                             {start, book_move("e2e4"), 1},
                                             {start + 2, book_move("c2c4"), 1}});
    EngineProcess engine;
    use_book(engine, path);  // "isready" opened it
    ASSERT_EQ(truncate(path.c_str(), 0), 0);
    engine.send("position startpos");
    engine.send("go depth 3");
    EXPECT_EQ(engine.wait_exit(Prompt), 1);
    EXPECT_EQ(engine.stderr_text(), "read_integer(): fgetc(): EOF reached\n");
}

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
