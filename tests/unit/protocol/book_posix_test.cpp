// Opening book on a POSIX system: a read error carries the C library's own text for its errno.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "protocol/book.h"
#include "support.h"

TEST(BookPosix, ReadErrorNamesTheSystemError) {
    const std::string dir = make_temp_dir("varnel-book");
    const std::string path = dir + "/three-bytes.bin";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite("\x01\x02\x03", 1, 3, file), 3u);
    ASSERT_EQ(std::fclose(file), 0);
    // A stream opened for writing only cannot be read.
    EXPECT_EXIT(
        {
            std::FILE* writer = std::fopen(path.c_str(), "ab");
            read_integer(writer, 1);
        },
        testing::ExitedWithCode(1), "^read_integer\\(\\): fgetc\\(\\): Bad file descriptor\n$");
    std::filesystem::remove_all(dir);
}
