// Windows input polling: what the C library already holds in its buffer is waiting input, even
// when the pipe behind it is empty; the command loop's input takes a whole pipeful at one read.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support.h"

TEST(InputAvailable, SeesLinesTheCLibraryHoldsInItsBuffer) {
    StdinPipe input;
    // A buffered stream takes everything the pipe holds into its buffer at the first read.
    static char buffer_space[4096];
    ASSERT_EQ(std::setvbuf(stdin, buffer_space, _IOFBF, sizeof buffer_space), 0);
    input.write_text("uci\nisready\n");
    char line[64];
    ASSERT_TRUE(my_file_read_line(stdin, line, sizeof line));
    EXPECT_STREQ(line, "uci");
    EXPECT_TRUE(input_available());  // "isready" is in the buffer, the pipe is empty
    ASSERT_TRUE(my_file_read_line(stdin, line, sizeof line));
    EXPECT_STREQ(line, "isready");
    EXPECT_FALSE(input_available());
    input.write_text("stop\n");
    EXPECT_TRUE(input_available());
    ASSERT_TRUE(my_file_read_line(stdin, line, sizeof line));
    EXPECT_STREQ(line, "stop");
}

// Read a character at a time, a long "position" line costs one system call per byte (under Wine
// a round trip to its server each, milliseconds per move in a long game). input_open's stream
// takes everything waiting in one read: after the first line the pipe holds nothing but its end.
TEST(InputOpen, TakesAWholePipefulAtOneRead) {
    StdinPipe input;
    input_open();
    std::string position = "position startpos moves";
    for (int i = 0; i < 500; ++i) position += " g1f3 g8f6 f3g1 f6g8";  // 10 KB
    input.write_text(position + "\ngo depth 1\nisready\n");
    input.close_writer();
    std::vector<char> line(1 << 16);
    ASSERT_TRUE(my_file_read_line(stdin, line.data(), static_cast<int>(line.size())));
    EXPECT_EQ(std::string(line.data()), position);
    char rest[16];
    EXPECT_EQ(input.read_stdin(rest, sizeof rest), 0);  // past the C library: only the end is left
    EXPECT_TRUE(input_available());
    ASSERT_TRUE(my_file_read_line(stdin, line.data(), static_cast<int>(line.size())));
    EXPECT_STREQ(line.data(), "go depth 1");
    ASSERT_TRUE(my_file_read_line(stdin, line.data(), static_cast<int>(line.size())));
    EXPECT_STREQ(line.data(), "isready");
    std::clearerr(stdin);
}
