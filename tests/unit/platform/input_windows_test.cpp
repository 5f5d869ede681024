// Windows input polling: what the C library already holds in its buffer is waiting input, even
// when the pipe behind it is empty.
#include <gtest/gtest.h>

#include <cstdio>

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
