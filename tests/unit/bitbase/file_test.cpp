// Loading tables: every sound file in the directory counts; a missing, truncated, altered or
// foreign file is refused without being read past its end, and its material answers 99999.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bitbase/egbb_api.h"
#include "bitbase/egbb_file.h"
#include "bitbase/egbb_material.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector, not an error; callers must check the size.
std::vector<char> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is closed on return, so all bytes are in the file before a load reads it.
void write_file(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// mkdtemp writes the unique name over the X's, so the pattern must be a writable array. The
// closing slash lets callers append file names directly; they also remove the directory.
std::string fresh_directory() {
    char pattern[] = "/tmp/varnel-tables-XXXXXX";
    EXPECT_NE(mkdtemp(pattern), nullptr);
    return std::string(pattern) + "/";
}

std::string test_file(const char* material) {
    return std::string(VARNEL_EGBB_TEST_DIR) + egbb_file_name(egbb_material(egbb_material_by_name(material)));
}

// The loader takes a char*, so it gets a copy of the caller's string. The result is the number of
// tables loaded.
int load(const std::string& directory) {
    std::string text = directory;
    return load_egbb_5men(text.data(), 16 << 20, 1);
}

// A won KQK position and a won KRK position, White to move.
int probe_kqk() { return probe_egbb_5men(0, 4, 60, 2, 27, 0, 0, 0, 0); }
// Same squares as the KQK probe, with piece code 3 in place of 2, so the two answers tell which of
// the two tables is loaded.
int probe_krk() { return probe_egbb_5men(0, 4, 60, 3, 27, 0, 0, 0, 0); }

}  // namespace

TEST(TableFiles, EverySoundFileInTheDirectoryIsLoaded) {
    int files = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(VARNEL_EGBB_TEST_DIR)) {
        // Counting the files here keeps the test right when tables are added; one refused .vbb
        // file makes the numbers differ.
        if (entry.path().extension() == ".vbb") ++files;
    }
    ASSERT_GT(files, 0);
    EXPECT_EQ(load(VARNEL_EGBB_TEST_DIR), files);
    EXPECT_GT(probe_kqk(), 0);
    EXPECT_GT(probe_krk(), 0);
}

TEST(TableFiles, NoDirectoryNoTables) {
    // Tables must be loaded first: only then does 99999 below show that a load which finds nothing
    // also drops the old ones.
    ASSERT_GT(load(VARNEL_EGBB_TEST_DIR), 0);
    EXPECT_EQ(load("/nonexistent-varnel-directory/"), 0);
    EXPECT_EQ(probe_kqk(), 99999);
    EXPECT_EQ(load_egbb_5men(nullptr, 0, 0), 0);
}

TEST(TableFiles, LoadingAgainReleasesTheTablesLoadedBefore) {
    const std::string directory = fresh_directory();
    fs::copy_file(test_file("KRK"), directory + "krk.vbb");
    // More than one table, KQK among them, so that the next load has something to release.
    ASSERT_GT(load(VARNEL_EGBB_TEST_DIR), 1);
    ASSERT_GT(probe_kqk(), 0);
    EXPECT_EQ(load(directory), 1);
    EXPECT_EQ(probe_kqk(), 99999);
    EXPECT_GT(probe_krk(), 0);
    fs::remove_all(directory);
}

TEST(TableFiles, DamagedOrForeignFilesAreRefused) {
    const std::vector<char> kqk = read_file(test_file("KQK"));
    const std::vector<char> krk = read_file(test_file("KRK"));
    // The cases below cut at the header's end and alter bytes by position; a missing or short KQK
    // file must stop the test before those reach past the vector.
    ASSERT_GT(kqk.size(), EgbbHeaderSize);
    struct Case {
        const char* what;
        std::vector<char> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"header only", std::vector<char>(kqk.begin(), kqk.begin() + EgbbHeaderSize)});
    cases.push_back({"shorter than the header", std::vector<char>(kqk.begin(), kqk.begin() + 20)});
    cases.push_back({"last byte missing", std::vector<char>(kqk.begin(), kqk.end() - 1)});
    std::vector<char> longer = kqk;
    longer.push_back(0);
    cases.push_back({"one byte too many", longer});
    const auto altered = [&](size_t at) {
        std::vector<char> bytes = kqk;
        // Flipping one bit always changes the byte (0x01 becomes 0x05) and leaves the length
        // alone, so a refusal cannot come from the file's size.
        bytes[at] = static_cast<char>(bytes[at] ^ 0x04);
        return bytes;
    };
    cases.push_back({"magic altered", altered(0)});
    cases.push_back({"version altered", altered(8)});
    cases.push_back({"material altered", altered(13)});
    cases.push_back({"size altered", altered(21)});
    cases.push_back({"checksum altered", altered(30)});
    cases.push_back({"first value altered", altered(EgbbHeaderSize)});
    cases.push_back({"a middle value altered", altered(kqk.size() / 2)});
    cases.push_back({"last value altered", altered(kqk.size() - 1)});
    // This file is sound in itself; only its name and its material disagree.
    cases.push_back({"the KRK table under the KQK name", krk});
    // As long as the real table, so the length does not give it away.
    std::vector<char> text(kqk.size(), 'x');
    cases.push_back({"a text file", text});

    for (const Case& c : cases) {
        const std::string directory = fresh_directory();
        write_file(directory + "kqk.vbb", c.bytes);
        // A sound KRK table lies beside each bad file: a count of 1 shows that the bad one is
        // refused and that it does not keep the good one from loading.
        fs::copy_file(test_file("KRK"), directory + "krk.vbb");
        EXPECT_EQ(load(directory), 1) << c.what;
        EXPECT_EQ(probe_kqk(), 99999) << c.what;
        EXPECT_GT(probe_krk(), 0) << c.what;
        fs::remove_all(directory);
    }
    // A directory under the table's name is no table either.
    const std::string directory = fresh_directory();
    fs::create_directory(directory + "kqk.vbb");
    // With no KRK file here the count is 0, not 1.
    EXPECT_EQ(load(directory), 0);
    EXPECT_EQ(probe_kqk(), 99999);
    fs::remove_all(directory);
}

TEST(TableFiles, TheLibraryWritesNothing) {
    // Standard output is the engine's protocol: loading and probing, refused files and inputs
    // included, must leave it (and standard error) alone.
    const std::string directory = fresh_directory();
    write_file(directory + "kqk.vbb", std::vector<char>(100, 'x'));
    // Capture starts after the setup and ends before the first EXPECT, so only output from the
    // loads and probes is judged.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    load(VARNEL_EGBB_TEST_DIR);
    probe_kqk();
    // Both kings on square 4: an impossible position.
    probe_egbb_5men(0, 4, 4, 2, 27, 0, 0, 0, 0);
    // Five men, a queen and two more besides the kings.
    probe_egbb_5men(0, 4, 60, 2, 27, 3, 28, 4, 29);
    load(directory);
    probe_kqk();
    load("/nonexistent-varnel-directory/");
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    fs::remove_all(directory);
}
