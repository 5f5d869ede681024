// The engine's doors to files it is given by name: regular files only, the program's folder, and
// whether a shared library is whole by its own headers before the loader sees it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support.h"

namespace {

// The bytes of this build's stand-in library: a real shared library of the system's format.
std::vector<unsigned char> own_library() {
    std::ifstream in(std::string(VARNEL_FAKE_EGBB_FULL) + BitbaseLibraryName, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool is_elf(const std::vector<unsigned char>& bytes) {
    return bytes.size() > 4 && bytes[0] == 0x7F && bytes[1] == 'E' && bytes[2] == 'L' && bytes[3] == 'F';
}

void put_le(std::vector<unsigned char>& bytes, size_t at, std::uint64_t value, int length) {
    for (int i = 0; i < length; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint64_t get_le(const std::vector<unsigned char>& bytes, size_t at, int length) {
    std::uint64_t value = 0;
    for (int i = length - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<size_t>(i)];
    return value;
}

struct TempDirectory {
    const std::string path = make_temp_dir("varnel-files");
    ~TempDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

TEST(LibraryImage, WholeLibraryPassesAndEveryCutIsRefused) {
    const std::vector<unsigned char> bytes = own_library();
    ASSERT_GT(bytes.size(), 4096u);
    EXPECT_TRUE(library_image_complete(bytes.data(), bytes.size()));
    // Cut at a spread of lengths, through the headers, the sections and the very end.
    std::vector<size_t> cuts = {0, 1, 4, 63, 64, 200, 1000, bytes.size() - 1, bytes.size() - 16};
    for (size_t step = 1; step < 64; ++step) cuts.push_back(bytes.size() * step / 64);
    for (size_t cut : cuts) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(library_image_complete(bytes.data(), cut));
    }
    // The same bytes with some padding after them are still whole.
    std::vector<unsigned char> padded = bytes;
    padded.resize(bytes.size() + 100, 0);
    EXPECT_TRUE(library_image_complete(padded.data(), padded.size()));
}

// Each format's check knows its own format only; the other's bytes are refused.
TEST(LibraryImage, EachCheckRefusesTheOtherFormat) {
    const std::vector<unsigned char> bytes = own_library();
    const bool elf = is_elf(bytes);
    EXPECT_EQ(elf_image_complete(bytes.data(), bytes.size()), elf);
    EXPECT_EQ(pe_image_complete(bytes.data(), bytes.size()), !elf);
    const std::string text = "not a library at all, just some text of a fair length .......................";
    const auto* raw = reinterpret_cast<const unsigned char*>(text.data());
    EXPECT_FALSE(elf_image_complete(raw, text.size()));
    EXPECT_FALSE(pe_image_complete(raw, text.size()));
}

// Headers that place their tables beyond the file, or lengths that wrap around, are refused.
TEST(LibraryImage, HeadersPointingPastTheEndAreRefused) {
    const std::vector<unsigned char> bytes = own_library();
    ASSERT_GT(bytes.size(), 4096u);
    std::vector<std::vector<unsigned char>> broken;
    if (is_elf(bytes)) {
        const bool wide = bytes[4] == 2;
        const int word = wide ? 8 : 4;
        std::vector<unsigned char> b = bytes;
        put_le(b, wide ? 40 : 32, bytes.size(), word);  // section headers at the end of the file
        broken.push_back(b);
        b = bytes;
        put_le(b, wide ? 32 : 28, bytes.size() - 8, word);  // program headers past the end
        broken.push_back(b);
        b = bytes;
        // The first program header's file size: the whole file and one byte more.
        const std::uint64_t ph = get_le(bytes, wide ? 32 : 28, word);
        put_le(b, ph + (wide ? 32 : 16), bytes.size() + 1, word);
        broken.push_back(b);
        b = bytes;
        put_le(b, ph + (wide ? 8 : 4), ~std::uint64_t{0} >> (wide ? 0 : 32), word);  // an offset that wraps
        broken.push_back(b);
        b = bytes;
        put_le(b, wide ? 60 : 48, 0xFFFF, 2);  // more section headers than the file holds
        broken.push_back(b);
    } else {
        const std::uint64_t pe = get_le(bytes, 0x3C, 4);
        std::vector<unsigned char> b = bytes;
        put_le(b, 0x3C, bytes.size() - 8, 4);  // the PE header past the end
        broken.push_back(b);
        b = bytes;
        put_le(b, pe + 6, 0xFFFF, 2);  // more sections than the file holds
        broken.push_back(b);
        b = bytes;
        const std::uint64_t sections = pe + 24 + get_le(bytes, pe + 20, 2);
        put_le(b, sections + 16, bytes.size(), 4);  // the first section's data: the whole file's length
        broken.push_back(b);
        b = bytes;
        put_le(b, pe + 24 + 60, bytes.size() + 1, 4);  // headers larger than the file
        broken.push_back(b);
        b = bytes;
        put_le(b, pe + 12, bytes.size() - 8, 4);  // a symbol table past the end
        put_le(b, pe + 16, 100, 4);
        broken.push_back(b);
    }
    for (size_t i = 0; i < broken.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(library_image_complete(broken[i].data(), broken[i].size()));
    }
}

TEST(LibraryFile, OnlyAWholeRegularFileIsComplete) {
    TempDirectory temp;
    const std::vector<unsigned char> bytes = own_library();
    const std::string whole = temp.path + "/whole";
    const std::string half = temp.path + "/half";
    {
        std::ofstream out(whole, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        std::ofstream cut(half, std::ios::binary);
        cut.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size() / 2));
    }
    EXPECT_TRUE(library_file_complete(whole.c_str()));
    EXPECT_FALSE(library_file_complete(half.c_str()));
    EXPECT_FALSE(library_file_complete(temp.path.c_str()));  // a directory
    EXPECT_FALSE(library_file_complete((temp.path + "/none").c_str()));
}

TEST(RegularFile, OpensFilesAndRefusesDirectoriesAndMissingNames) {
    TempDirectory temp;
    const std::string path = temp.path + "/data.bin";
    {
        std::ofstream out(path, std::ios::binary);
        out << "abc\r\nd";
    }
    std::FILE* file = file_open_regular(path.c_str());
    ASSERT_NE(file, nullptr);
    char buffer[16] = {};
    EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, file), 6u);  // binary: nothing translated
    EXPECT_EQ(std::string(buffer, 6), "abc\r\nd");
    EXPECT_EQ(std::fseek(file, 4, SEEK_SET), 0);
    EXPECT_EQ(std::fgetc(file), '\n');
    std::fclose(file);
    EXPECT_EQ(file_open_regular(temp.path.c_str()), nullptr);
    EXPECT_EQ(file_open_regular((temp.path + "/missing").c_str()), nullptr);
    EXPECT_EQ(file_open_regular(""), nullptr);
}

// The folder of this test program: it ends in a separator and holds the program itself.
TEST(ProgramDirectory, IsTheFolderOfTheRunningProgram) {
    char folder[4096];
    ASSERT_TRUE(program_directory(folder, sizeof folder));
    const std::string text = folder;
    ASSERT_FALSE(text.empty());
    EXPECT_TRUE(text.back() == '/' || text.back() == '\\') << text;
    EXPECT_FALSE(path_is_relative(folder)) << text;
    const std::string program = text + (VARNEL_TEXT_CRLF ? "unit_platform.exe" : "unit_platform");
    std::FILE* self = file_open_regular(program.c_str());
    EXPECT_NE(self, nullptr) << program;
    if (self != nullptr) std::fclose(self);
    // Too small a buffer for the program's path: refused, not cut short.
    EXPECT_FALSE(program_directory(folder, text.size()));
    EXPECT_FALSE(program_directory(folder, 2));
}
