// Platform services: line reading, input polling on a pipe, the timer and the random scale.
#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "support.h"

namespace {

// A file holding the text, opened for reading from its start. Not the C library's tmpfile: the
// Windows one makes its files in the root of the current drive, and under Wine, with test
// programs running side by side, it once gave none.
struct TextDirectory {
    const std::string path = make_temp_dir("varnel-read-line");
    ~TextDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

std::FILE* file_with(const std::string& text) {
    static const TextDirectory directory;
    static int files = 0;
    const std::string path = directory.path + "/text-" + std::to_string(++files);
    std::FILE* file = std::fopen(path.c_str(), "w+b");
    EXPECT_NE(file, nullptr) << path;
    if (file == nullptr) std::abort();
    std::fwrite(text.data(), 1, text.size(), file);
    std::rewind(file);
    return file;
}

}  // namespace

TEST(LargeMalloc, GivesWholeWritableBlocksOfEverySize) {
    // Around the large-page size, where the block is rounded up and aligned, and far below it;
    // the sanitizer build sees any access past what was asked for.
    constexpr std::size_t Page = std::size_t{2} << 20;
    for (const std::size_t size : {std::size_t{1}, std::size_t{4096}, Page - 1, Page, Page + 48, 8 * Page + 48}) {
        SCOPED_TRACE(size);
        auto* memory = static_cast<unsigned char*>(my_large_malloc(size));
        ASSERT_NE(memory, nullptr);
        for (std::size_t i = 0; i < size; i += 4096) memory[i] = static_cast<unsigned char>(i >> 12);
        memory[size - 1] = 0xA5;
        for (std::size_t i = 0; i < size; i += 4096) {
            ASSERT_EQ(memory[i], i == size - 1 ? 0xA5 : static_cast<unsigned char>(i >> 12));
        }
        EXPECT_EQ(memory[size - 1], 0xA5);
        std::free(memory);
    }
}

TEST(ReadLine, DropsLineFeedAndOneCarriageReturnBeforeIt) {
    struct Case {
        const char* input;
        const char* first_line;
    } cases[] = {
        {"isready\n", "isready"},
        {"isready\r\n", "isready"},
        {"isready\r\r\n", "isready\r"},  // only one carriage return goes
        {"is\rready\n", "is\rready"},    // inside a line nothing changes
        {"quit", "quit"},                // last line without a line feed
        {"quit\r", "quit"},
        {"\n", ""},
        {"\r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::FILE* file = file_with(c.input);
        char buffer[64];
        ASSERT_TRUE(my_file_read_line(file, buffer, sizeof buffer));
        EXPECT_STREQ(buffer, c.first_line);
        EXPECT_FALSE(my_file_read_line(file, buffer, sizeof buffer));
        std::fclose(file);
    }
}

TEST(ReadLine, LongLineArrivesInPiecesWithoutOverrun) {
    const std::string long_line(100, 'x');
    std::FILE* file = file_with(long_line + "\nnext\n");
    char buffer[40];
    std::string joined;
    int pieces = 0;
    while (my_file_read_line(file, buffer, sizeof buffer) && std::string(buffer) != "next") {
        EXPECT_LE(std::string(buffer).size(), sizeof buffer - 1);
        joined += buffer;
        ++pieces;
    }
    EXPECT_EQ(joined, long_line);
    EXPECT_GE(pieces, 3);
    std::fclose(file);
}

// Whether a read reached the end of its line, with a buffer of 8 (7 characters and the end).
TEST(ReadLine, TellsWhetherTheReadReachedTheEndOfTheLine) {
    using namespace std::string_literals;
    struct Case {
        std::string input;
        std::vector<bool> ended;  // of each read until the end of the file
    } cases[] = {
        {"abcdef\n", {true}},             // the line feed is the seventh character
        {"abcdefg\n", {false, true}},     // a full buffer; the feed comes alone
        {"abcdefgh\nx\n", {false, true, true}},
        {"\0abcdefghi\n"s, {false, true}},  // a NUL does not make the line look short
        {"ab\0\n"s, {true}},
        {"abc", {true}},                   // the end of the file ends the line
        {"abcdefg", {false}},              // a full buffer: only the next read finds the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        std::FILE* file = file_with(c.input);
        char buffer[8];
        std::vector<bool> ended;
        bool line_ended = false;
        while (my_file_read_line(file, buffer, sizeof buffer, &line_ended)) ended.push_back(line_ended);
        EXPECT_EQ(ended, c.ended);
        std::fclose(file);
    }
}

TEST(InputAvailable, SeesWaitingDataNothingAndClosedWriter) {
    StdinPipe input;
    EXPECT_FALSE(input_available());
    input.write_text("isready\n");
    EXPECT_TRUE(input_available());
    char buffer[64];
    ASSERT_EQ(input.read_stdin(buffer, sizeof buffer), 8);
    EXPECT_FALSE(input_available());
    input.close_writer();
    EXPECT_TRUE(input_available());  // end of input must wake the reader
    EXPECT_FALSE(my_file_read_line(stdin, buffer, sizeof buffer));
    std::clearerr(stdin);
}

// The command loop's stream as start-up sets it: a line read leaves the next one in view of the
// poll, wherever it waits (Linux: in the pipe, unbuffered; Windows: in the C library's buffer).
TEST(InputOpen, LeavesTheNextLineInViewOfThePoll) {
    StdinPipe input;
    input_open();
    input.write_text("position startpos\ngo depth 1\n");
    char line[64];
    ASSERT_TRUE(my_file_read_line(stdin, line, sizeof line));
    EXPECT_STREQ(line, "position startpos");
    EXPECT_TRUE(input_available());
    ASSERT_TRUE(my_file_read_line(stdin, line, sizeof line));
    EXPECT_STREQ(line, "go depth 1");
    EXPECT_FALSE(input_available());
    input.write_text("stop\n");
    EXPECT_TRUE(input_available());
    ASSERT_TRUE(my_file_read_line(stdin, line, sizeof line));
    EXPECT_STREQ(line, "stop");
}

TEST(SendLine, WritesWholeLinesAndCutsOverlongOnes) {
    StdoutCapture capture;
    send_line("readyok");
    send_line("%s", std::string(5000, 'y').c_str());
    const std::string out = capture.finish();
    ASSERT_EQ(out.substr(0, 8), "readyok\n");
    const std::string second = out.substr(8);
    EXPECT_EQ(second.size(), 4096u);  // 4095 characters and the line feed
    EXPECT_EQ(second.back(), '\n');
    EXPECT_EQ(second.find('\n'), second.size() - 1);
}

TEST(Timer, FreshTimerHasNoLoadAndRunningTimerStaysInRange) {
    SearchTimer timer;
    timer_reset(timer);
    EXPECT_EQ(timer_cpu_usage(timer), 0.0);
    EXPECT_EQ(timer_elapsed_real(timer), 0.0);
    timer_start(timer);
    volatile double sink = 0.0;
    const double until = now_real() + 0.05;
    while (now_real() < until) sink = sink + 1.0;
    EXPECT_GT(timer_elapsed_real(timer), 0.04);
    const double usage = timer_cpu_usage(timer);
    EXPECT_GE(usage, 0.0);
    EXPECT_LE(usage, 1.0);
}

TEST(Clock, RealTimeIsMonotonicAndCpuTimeIsNotWallTime) {
    double last = now_real();
    for (int i = 0; i < 100000; ++i) {
        const double now = now_real();
        ASSERT_GE(now, last);
        last = now;
    }
    // Waiting uses wall time but almost no processor time.
    const double cpu_before = now_cpu();
    const double real_before = now_real();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_GE(now_real() - real_before, 0.29);
    EXPECT_LT(now_cpu() - cpu_before, 0.15);
    // Busy work is counted.
    const double busy_cpu = now_cpu();
    const double busy_real = now_real();
    volatile double sink = 0.0;
    while (now_cpu() - busy_cpu < 0.05 && now_real() - busy_real < 5.0) sink = sink + 1.0;
    EXPECT_GE(now_cpu() - busy_cpu, 0.05);
}

TEST(RandomBelow, StaysInRange) {
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(random_below(1), 0);
    bool seen[7] = {};
    for (int i = 0; i < 10000; ++i) {
        const int r = random_below(7);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 7);
        seen[r] = true;
    }
    for (bool s : seen) EXPECT_TRUE(s);
}

// The time limits are doubles computed from the clock; every build must round each step to a
// double, as x86-64 does, for the limits (and so the searches) to agree. The 387 unit of a
// 32-bit build keeps 64 bits of mantissa in its registers unless SSE2 arithmetic is chosen.
TEST(Arithmetic, EveryStepIsRoundedToADouble) {
    EXPECT_EQ(FLT_EVAL_METHOD, 0);
    volatile double big = 1e16;
    volatile double one = 1.0;
    const double sum = big + one;  // 1e16 + 1 needs 54 bits: a double holds 1e16
    EXPECT_EQ(sum - big, 0.0);
}

TEST(FatalError, EndsWithStatusOneAndMessage) {
    EXPECT_EXIT(fatal_error("book_open(): fseek(): %s\n", "No such file"), testing::ExitedWithCode(1),
                "book_open\\(\\): fseek\\(\\): No such file");
}

namespace {
std::atomic<int> thread_seen{0};

// Uses depth times 64 KB of stack; the 96 levels a thread below asks for are about 6 MB, more
// than a thread gets by default on some platforms.
int deep_recursion(int depth) {
    volatile char frame[64 * 1024];
    frame[0] = static_cast<char>(depth);
    if (depth == 0) return frame[0];
    return deep_recursion(depth - 1) + frame[0];
}

void thread_body(int argument) {
    thread_seen.store(argument + deep_recursion(96) * 0, std::memory_order_relaxed);
}
}  // namespace

// Thread 0 searches on the main thread: its stack must hold more than the 1 MB that Windows
// gives a program that does not ask for more.
TEST(PlatformThread, MainThreadHoldsADeepSearch) {
    EXPECT_EQ(deep_recursion(48), 48 * 49 / 2);
}

TEST(PlatformThread, RunsTheBodyWithItsArgumentOnTheStackAsked) {
    thread_seen.store(0);
    const ThreadHandle thread = thread_start(thread_body, 42, 16u << 20);
    thread_join(thread);
    EXPECT_EQ(thread_seen.load(), 42);
}
