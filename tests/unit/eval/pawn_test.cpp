// Pawn structure: doubled, isolated, backward and candidate pawns, passed files, the facts the
// draw rules read, and the per-thread pawn table.
#include "eval_fixture.h"

namespace {

constexpr int A = 1, D = 8, E = 16, F = 32, H = 128;  // passed-file bits by file letter

int square(const char* name) {
    return square_make(name[0] - 'a' + 4, name[1] - '1' + 4);
}

struct PawnCase {
    const char* name;
    const char* fen;
    int opening;  // White minus Black
    int endgame;
    int second_rank[2];
    int passed_files[2];
    const char* single_file[2];  // square name, or nullptr for 0
};

const PawnCase Cases[] = {
    {"start position", StartFen, 0, 0, {1, 1}, {0, 0}, {nullptr, nullptr}},
    // a2: isolated, not open (a3 in front): -10 / -20. a3: doubled -10 / -20, isolated and open
    // -20 / -20, passed.
    {"doubled isolated a-pawns", "4k3/8/8/8/8/P7/P7/4K3 w - - 0 1", -40, -60, {1, 0}, {A, 0}, {"a3", nullptr}},
    // The mirror for Black: the most advanced black pawn is a6, stored as the real square.
    {"black doubled a-pawns", "4k3/p7/p7/8/8/8/8/4K3 w - - 0 1", 40, 60, {0, 1}, {0, A}, {nullptr, "a6"}},
    // e4 supported from d3 and f3: nobody is backward; all three are passed.
    {"supported e-pawn", "4k3/8/8/8/4P3/3P1P2/8/4K3 w - - 0 1", 0, 0, {0, 0}, {D | E | F, 0}, {nullptr, nullptr}},
    // d3: its neighbour e4 is one row ahead, d4 is free, but c5 is two rows ahead on a neighbouring
    // file: backward and open, -16 / -10. Black's c5 is isolated and open: -20 / -20.
    {"backward d-pawn", "4k3/8/8/2p5/4P3/3P4/8/4K3 w - - 0 1", -16 + 20, -10 + 20, {0, 0}, {E, 0},
     {nullptr, nullptr}},
    // The same with the free double step: d2 reaches e4's side in one move unless blocked.
    {"backward on the second rank", "4k3/8/8/8/4P3/8/3P4/4K3 w - - 0 1", 0, 0, {1, 0}, {D | E, 0},
     {nullptr, nullptr}},
    {"double step stopped", "4k3/8/8/8/4P3/2p5/3P4/4K3 w - - 0 1", -16 + 20, -10 + 20, {1, 0}, {E, 0},
     {nullptr, nullptr}},
    // b5: supported from a4, one stopper on c7: candidate, 5 + 15 / 10 + 30 on the fifth rank.
    // Black's c7 is isolated and open.
    {"candidate b-pawn", "4k3/2p5/8/1P6/P7/8/8/4K3 w - - 0 1", 20 + 20, 40 + 20, {0, 1}, {A, 0}, {nullptr, nullptr}},
    {"lone passed h-pawn", "4k3/p7/8/7P/8/8/8/4K3 w - - 0 1", 0, 0, {0, 1}, {H, A}, {"h5", "a7"}},
    // One file each, but an enemy pawn beside it above the rearmost pawn: no single-file square.
    // White a4 (closed) and a5 (doubled, open): -40 / -60; Black's b6 isolated and open.
    {"single file blocked", "4k3/8/1p6/P7/P7/8/8/4K3 w - - 0 1", -40 + 20, -60 + 20, {0, 0}, {0, 0},
     {nullptr, nullptr}},
};

int expected_square(const char* name) {
    return name == nullptr ? 0 : square(name);
}

}  // namespace

TEST_F(EvalTest, PawnEntriesFromStructure) {
    for (const PawnCase& c : Cases) {
        SCOPED_TRACE(c.name);
        const PawnEntry e = pawn_compute(setup(c.fen));
        EXPECT_EQ(e.opening, c.opening);
        EXPECT_EQ(e.endgame, c.endgame);
        for (int colour : {White, Black}) {
            SCOPED_TRACE(colour);
            EXPECT_EQ(e.second_rank[colour], c.second_rank[colour]);
            EXPECT_EQ(e.passed_files[colour], c.passed_files[colour]);
            EXPECT_EQ(e.single_file_square[colour], expected_square(c.single_file[colour]));
        }
    }
}

TEST_F(EvalTest, PawnEntriesMirrorUnderAColourFlip) {
    for (const PawnCase& c : Cases) {
        SCOPED_TRACE(c.name);
        const PawnEntry e = pawn_compute(setup(c.fen));
        const PawnEntry f = pawn_compute(setup(flip_fen(c.fen)));
        EXPECT_EQ(f.opening, -e.opening);
        EXPECT_EQ(f.endgame, -e.endgame);
        for (int colour : {White, Black}) {
            EXPECT_EQ(f.second_rank[colour], e.second_rank[colour ^ 1]);
            EXPECT_EQ(f.passed_files[colour], e.passed_files[colour ^ 1]);
            const int other = e.single_file_square[colour ^ 1];
            EXPECT_EQ(f.single_file_square[colour], other == 0 ? 0 : other ^ 0xF0);
        }
    }
}

TEST_F(EvalTest, PawnStructureWeight) {
    set_option("Pawn Structure", "0");
    const PawnEntry zero = pawn_compute(setup("4k3/8/8/8/8/P7/P7/4K3 w - - 0 1"));
    EXPECT_EQ(zero.opening, 0);
    EXPECT_EQ(zero.endgame, 0);
    EXPECT_EQ(zero.passed_files[White], A);
    EXPECT_EQ(zero.second_rank[White], 1);
    EXPECT_EQ(zero.single_file_square[White], square("a3"));

    set_option("Pawn Structure", "33");  // weight 84
    const PawnEntry third = pawn_compute(setup("4k3/8/8/8/8/P7/P7/4K3 w - - 0 1"));
    EXPECT_EQ(third.opening, -13);  // -40 x 84 / 256 = -13.1
    EXPECT_EQ(third.endgame, -19);  // -60 x 84 / 256 = -19.7, toward zero
}

TEST_F(EvalTest, PawnRankBonusByRelativeRow) {
    const int expected[16] = {0, 0, 0, 0, 0, 0, 0, 26, 77, 154, 256, 0, 0, 0, 0, 0};
    for (int row = 0; row < 16; ++row) EXPECT_EQ(PawnRankBonus[row], expected[row]) << row;
}

TEST_F(EvalTest, PawnProbeCachesByPawnKey) {
    const EvalCache<PawnEntry>& table = test_tables().pawns;
    ASSERT_NE(table.entries, nullptr);
    const Position pos = setup("4k3/8/8/8/8/P7/P7/4K3 w - - 0 1");
    const PawnEntry first = pawn_probe(pos, test_tables().pawns);
    EXPECT_EQ(first.lock, static_cast<uint32_t>(pos.pawn_key >> 32));
    EXPECT_EQ(first.opening, -40);
    // Same pawns, other pieces: the same entry; a later weight change does not reach it.
    ASSERT_TRUE(option_store("Pawn Structure", "0"));
    pawn_read_options();
    const PawnEntry again = pawn_probe(setup("4k3/8/8/8/8/P7/P7/1N2K3 w - - 0 1"), test_tables().pawns);
    EXPECT_EQ(again.opening, -40);
    pawn_table_clear(test_tables().pawns);
    EXPECT_EQ(pawn_probe(pos, test_tables().pawns).opening, 0);
}
