// Linux's side of the file doors: a named pipe is no regular file, and only an absolute name is
// read apart from the working folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "support.h"

TEST(RegularFilePosix, NamedPipeIsRefusedAtOnce) {
    const std::string dir = make_temp_dir("varnel-fifo");
    const std::string pipe = dir + "/pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    const auto start = std::chrono::steady_clock::now();
    // No writer ever comes: an ordinary open for reading would wait for one for ever.
    EXPECT_EQ(file_open_regular(pipe.c_str()), nullptr);
    EXPECT_FALSE(library_file_complete(pipe.c_str()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(file_open_regular("/dev/null"), nullptr);  // a device
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

TEST(PathPosix, OnlyAbsoluteNamesAreNotRelative) {
    EXPECT_FALSE(path_is_relative("/usr/share/games/gnuchess/book.bin"));
    EXPECT_FALSE(path_is_relative("/"));
    for (const char* name : {"performance.bin", "books/x.bin", "./x.bin", "../x.bin", "C:/x.bin", ""}) {
        EXPECT_TRUE(path_is_relative(name)) << name;
    }
}
