// Windows's side of the file doors: a drive, a root or a share is not read against the working
// folder, and a device is no regular file.
#include <gtest/gtest.h>

#include "platform/platform.h"

TEST(PathWindows, DrivesRootsAndSharesAreNotRelative) {
    for (const char* name : {"C:/varnel/book.bin", "c:\\varnel\\book.bin", "Z:x.bin", "\\varnel\\x.bin", "/x.bin",
                             "\\\\server\\share\\x.bin"}) {
        EXPECT_FALSE(path_is_relative(name)) << name;
    }
    for (const char* name : {"performance.bin", "books\\x.bin", ".\\x.bin", "..\\x.bin", "1:x"}) {
        EXPECT_TRUE(path_is_relative(name)) << name;
    }
}

TEST(RegularFileWindows, DevicesAreRefused) {
    EXPECT_EQ(file_open_regular("NUL"), nullptr);
    EXPECT_EQ(file_open_regular("CON"), nullptr);
}
