// The probe hands the library the men in the order it expects and maps its answer.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "board/position.h"
#include "board/types.h"
#include "platform/platform.h"
#include "protocol/bitbase.h"
#include "protocol/uci.h"
#include "support.h"

namespace {

std::string file_text(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Loads a private copy of the recording stand-in library; returns its directory (with '/').
std::string load_fake_library() {
    const std::string dir = make_temp_dir("varnel-probe") + "/";
    std::ifstream in(std::string(VARNEL_FAKE_EGBB_FULL) + BitbaseLibraryName, std::ios::binary);
    std::ofstream out(dir + BitbaseLibraryName, std::ios::binary);
    out << in.rdbuf();
    out.close();
    EXPECT_TRUE(bitbase_load(dir.c_str(), 16 << 20));
    return dir;
}

struct ProbeCase {
    const char* fen;
    const char* call;  // the probe line the library records, "" when it must not be called
    bool found;
    int score;
};

}  // namespace

TEST(BitbaseProbe, PassesMenInLibraryOrderAndMapsTheAnswer) {
    engine_init();
    const ProbeCase cases[] = {
        // Bare kings: the stand-in answers "no information".
        {"8/8/8/8/8/8/8/K6k w - - 0 1", "probe 0 0 7 0 0 0 0 0 0\n", false, 0},
        // White pieces in list order (queen before rook), then White pawns; Black to move.
        {"4k3/8/8/8/8/8/4P3/R3K2Q b - - 0 1", "probe 1 4 60 2 7 3 0 6 12\n", true, 207},
        // Black pieces, then Black pawns, with their own codes.
        {"4k3/3p4/8/8/8/8/8/4K1n1 w - - 0 1", "probe 0 4 60 11 6 12 51 0 0\n", true, 1106},
        // Bishop codes of both colours.
        {"4k3/8/8/8/8/8/8/2B1K1b1 w - - 0 1", "probe 0 4 60 4 2 10 6 0 0\n", true, 402},
        // Six men do not fit the library's three slots: it is not asked.
        {"4k3/8/8/8/8/8/PPPP4/4K3 w - - 0 1", "", false, 0},
    };
    for (const ProbeCase& c : cases) {
        const std::string dir = load_fake_library();
        Position pos;
        board_from_fen(pos, c.fen);
        int score = 0;
        EXPECT_EQ(bitbase_probe(pos, score), c.found) << c.fen;
        if (c.found) {
            EXPECT_EQ(score, c.score) << c.fen;
        }
        const std::string log = file_text(dir + "calls.log");
        EXPECT_EQ(log, "load " + dir + " 16777216 1\n" + c.call) << c.fen;
    }
}

TEST(BitbaseProbe, NoLibraryNoAnswer) {
    engine_init();
    EXPECT_FALSE(bitbase_load("/nonexistent-varnel-dir/", 16 << 20));
    Position pos;
    board_from_fen(pos, "8/8/8/8/8/8/8/K6k w - - 0 1");
    int score = 12345;
    EXPECT_FALSE(bitbase_probe(pos, score));
    EXPECT_EQ(score, 12345);
}
