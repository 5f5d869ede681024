// Material table: classes, flags, draw scales, phase and scores from the piece counts, and the
// per-thread cache that holds them.
#include "eval_fixture.h"

namespace {

// One expected table entry for one position. Two-element arrays are indexed by colour, White
// first, so a row can be reused for the flipped position by swapping them.
struct MaterialCase {
    const char* name;
    const char* fen;
    // Zero where no special class applies, as in the start position. Classes are one-sided: a lone
    // white bishop is 2, and the same bishop for Black is 3.
    int endgame_class;
    // Bits that belong to the position as a whole, so they stay put when colours are exchanged.
    // They combine: bishop against bishop expects 3, which is 1 and 2 together.
    int flags;
    int colour_flags[2];
    int draw_scale[2];
    // Runs from 0 with the full set to 256 with bare kings. A minor counts 1, a rook 2, a queen 4.
    // With one rook each, 20 of the 24 units are gone: (256 x 20 + 12) / 24 = 213. Seven queens
    // make 28 units, more than the full set, and the phase stays at 0.
    int phase;
    // Both scores are White's total minus Black's, so a lone black knight expects -325 here and
    // -305 in the endgame.
    int opening;
    int endgame;
};

// Uses EXPECT checks throughout, so one run reports every differing field. The lock is not
// compared because a case holds no key. Callers set a trace first, since a failure here would
// otherwise not say which case it came from.
void expect_entry(const MaterialEntry& e, const MaterialCase& c) {
    EXPECT_EQ(e.endgame_class, c.endgame_class);
    EXPECT_EQ(e.flags, c.flags);
    EXPECT_EQ(e.colour_flags[White], c.colour_flags[White]);
    EXPECT_EQ(e.colour_flags[Black], c.colour_flags[Black]);
    EXPECT_EQ(e.draw_scale[White], c.draw_scale[White]);
    EXPECT_EQ(e.draw_scale[Black], c.draw_scale[Black]);
    EXPECT_EQ(e.phase, c.phase);
    EXPECT_EQ(e.opening, c.opening);
    EXPECT_EQ(e.endgame, c.endgame);
}

// Phases: p pieces-worth left of 24 gives (256 p + 12) / 24.
const MaterialCase Cases[] = {
    {"start position", StartFen, 0, 0, {8, 8}, {16, 16}, 0, 0, 0},
    {"bare kings", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", 1, 1, {0, 0}, {2, 2}, 256, 0, 0},
    {"queen against queen", "3qk3/8/8/8/8/8/8/3QK3 w - - 0 1", 8, 0, {0, 0}, {0, 0}, 171, 0, 0},
    {"rook against rook", "3rk3/8/8/8/8/8/8/3RK3 w - - 0 1", 11, 0, {0, 0}, {0, 0}, 213, 0, 0},
    {"lone bishop", "4k3/8/8/8/8/8/8/2B1K3 w - - 0 1", 2, 1, {0, 0}, {0, 2}, 245, 325, 320},
    {"lone black knight", "1n2k3/8/8/8/8/8/8/4K3 w - - 0 1", 5, 1, {0, 0}, {2, 0}, 245, -325, -305},
    // A single minor cannot win even against pawns; the pawn side gets the exchange bonus
    // against it: 325 - 70 + 20 and 305 - 90 + 20 for White.
    {"knight against pawn", "4k3/p7/8/8/8/8/8/1N2K3 w - - 0 1", 20, 0, {0, 3}, {0, 8}, 245, 275, 235},
    {"two knights against a bare king", "4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1", 0, 0, {0, 0}, {0, 2}, 235,
     650, 610},
    {"two knights against pawns", "4k3/pp6/8/8/8/8/8/1N2KN2 w - - 0 1", 0, 0, {0, 3}, {1, 16}, 235,
     650 - 140 + 20, 610 - 180 + 20},
    {"two bishops against a knight", "4k3/8/8/2n5/8/8/8/2B1KB2 w - - 0 1", 0, 0, {0, 0}, {8, 0}, 224,
     650 - 325 + 45, 640 - 305 + 65},
    // Rook against bishop, two pawns fewer: 490 - 325 - 140 + 20 and 510 - 320 - 180 + 20.
    {"exchange for two pawns", "4k3/ppp1b3/8/8/8/8/P7/R3K3 w - - 0 1", 0, 0, {0, 3}, {16, 16}, 224, 45,
     30},
    {"promoted queens", "4k3/8/8/8/8/8/8/QQQQKQQQ b - - 0 1", 0, 0, {0, 8}, {16, 2}, 0, 7 * 975,
     7 * 1000},
    {"bishop against bishop", "4kb2/8/8/8/8/8/8/2B1K3 w - - 0 1", 14, 3, {0, 0}, {0, 0}, 235, 0, 0},
    {"king and pawn", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 6, 1, {1, 0}, {16, 2}, 256, 70, 90 + 30},
    {"opposite-bishop candidate", "4k3/p1b5/8/8/8/8/PP2B3/4K3 w - - 0 1", 0, 2, {3, 3}, {16, 4}, 235, 70,
     90},
    // Three pawns against one: twice the pawn-ending bonus; two against one: once.
    {"pawn ending, two more", "4k3/p7/8/8/8/8/PPP5/4K3 w - - 0 1", 0, 0, {1, 1}, {16, 16}, 256, 140,
     180 + 60},
    {"pawn ending, one more", "4k3/p7/8/8/8/8/PP6/4K3 w - - 0 1", 0, 0, {1, 1}, {16, 16}, 256, 70,
     90 + 30},
    {"pawn ending, black two more", "4k3/ppp5/8/8/8/8/P7/4K3 w - - 0 1", 0, 0, {1, 1}, {16, 16}, 256,
     -140, -180 - 60},
    {"rook ending, a pawn up", "4k3/p3r3/8/8/8/8/PP6/R3K3 w - - 0 1", 0, 0, {0, 0}, {16, 16}, 213, 70,
     90 - 10},
    {"knight and pawn", "4k3/8/8/8/8/8/4P3/1N1bK3 w - - 0 1", 0, 0, {4, 0}, {4, 0}, 235, 70, -15 + 90},
};

}  // namespace

TEST_F(EvalTest, MaterialEntriesFromPieceCounts) {
    for (const MaterialCase& c : Cases) {
        SCOPED_TRACE(c.name);
        // Calls the computation directly, not the probe, so no cached entry can stand in for a
        // fresh result.
        expect_entry(material_compute(setup(c.fen)), c);
    }
}

// Colour-exchanged counts give the mirrored entry: both scores negated, per-colour fields swapped.
TEST_F(EvalTest, MaterialEntriesMirrorUnderAColourFlip) {
    for (const MaterialCase& c : Cases) {
        SCOPED_TRACE(c.name);
        const MaterialEntry e = material_compute(setup(flip_fen(c.fen)));
        // Copying the whole case carries over the flags and the phase, which must not change when
        // the colours do.
        MaterialCase mirrored = c;
        mirrored.colour_flags[White] = c.colour_flags[Black];
        mirrored.colour_flags[Black] = c.colour_flags[White];
        mirrored.draw_scale[White] = c.draw_scale[Black];
        mirrored.draw_scale[Black] = c.draw_scale[White];
        mirrored.opening = -c.opening;
        mirrored.endgame = -c.endgame;
        // Classes name White's side first: the flipped class is the partner row.
        const int partner[28] = {0,  1,  3,  2,  5,  4,  7,  6,  8,  10, 9,  11, 13, 12,
                                 14, 16, 15, 18, 17, 19, 21, 20, 23, 22, 25, 24, 27, 26};
        // The partner map is its own inverse: 2 and 3 swap, while 0, 1, 8, 11, 14 and 19 stay,
        // being the same for both colours. A new class needs its partner added here, or the index
        // runs past the array.
        mirrored.endgame_class = partner[c.endgame_class];
        expect_entry(e, mirrored);
    }
}

// The weight is in 256ths, so 50 % is 128. It applies to the finished difference, after the
// exchange bonus: 490 - 325 - 140 + 20 = 45 is what gets halved.
TEST_F(EvalTest, MaterialWeightScalesOnlyTheScores) {
    set_option("Material", "50");  // weight 128
    const MaterialEntry half = material_compute(setup("4k3/ppp1b3/8/8/8/8/P7/R3K3 w - - 0 1"));
    EXPECT_EQ(half.opening, 22);  // 45 x 128 / 256 = 22.5
    EXPECT_EQ(half.endgame, 15);
    const MaterialEntry black = material_compute(setup("r3k3/p7/8/8/8/8/PPP1B3/4K3 w - - 0 1"));
    EXPECT_EQ(black.opening, -22);  // toward zero, not -23

    // At weight zero both scores vanish, yet class, flags, draw scales and phase must equal those
    // of the "lone bishop" row.
    set_option("Material", "0");
    const MaterialEntry zero = material_compute(setup("4k3/8/8/8/8/8/8/2B1K3 w - - 0 1"));
    EXPECT_EQ(zero.opening, 0);
    EXPECT_EQ(zero.endgame, 0);
    EXPECT_EQ(zero.endgame_class, 2);
    EXPECT_EQ(zero.flags, 1);
    EXPECT_EQ(zero.draw_scale[White], 0);
    EXPECT_EQ(zero.draw_scale[Black], 2);
    EXPECT_EQ(zero.phase, 245);
}

// Each option is moved off the default that the case table relies on (20, 30 and 10). The opening
// score loses its 20 and drops from 45 to 25. The pawn ending is two pawns up, so its bonus of 50
// counts twice.
TEST_F(EvalTest, ExchangeBonusAndEndingOptionsAreRead) {
    set_option("Varnel Exchange Bonus", "0");
    set_option("Varnel King Pawn Endgame Bonus", "50");
    set_option("Varnel Rook Pawn Endgame Penalty", "25");
    EXPECT_EQ(material_compute(setup("4k3/ppp1b3/8/8/8/8/P7/R3K3 w - - 0 1")).opening, 25);
    EXPECT_EQ(material_compute(setup("4k3/p7/8/8/8/8/PPP5/4K3 w - - 0 1")).endgame, 180 + 100);
    EXPECT_EQ(material_compute(setup("4k3/p3r3/8/8/8/8/PP6/R3K3 w - - 0 1")).endgame, 90 - 25);
}

// Absurd promoted material at 400 % leaves the 16-bit range: it saturates, both colours alike.
TEST_F(EvalTest, MaterialScoresSaturateInsteadOfWrapping) {
    // Fifteen queens are worth 15 x 975 = 14625 in the opening. Four times that is 58500, well
    // past 32767.
    set_option("Material", "400");
    const char* fen = "4k3/8/8/8/8/QQQQQQQ1/QQQQQQQQ/3K4 b - - 0 1";
    const MaterialEntry e = material_compute(setup(fen));
    EXPECT_EQ(e.opening, 32767);
    EXPECT_EQ(e.endgame, 32767);
    const MaterialEntry f = material_compute(setup(flip_fen(fen)));
    // The lower limit is -32767, not -32768, so that a saturated score still negates exactly when
    // colours are exchanged.
    EXPECT_EQ(f.opening, -32767);
    EXPECT_EQ(f.endgame, -32767);
}

TEST_F(EvalTest, MaterialProbeStoresAndReplaces) {
    const Position a = setup(StartFen);
    const Position b = setup("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    const EvalCache<MaterialEntry>& table = test_tables().material;
    // Stops the test here if there is no table, because the lines below read through this pointer.
    ASSERT_NE(table.entries, nullptr);
    EXPECT_EQ(table.size, 256u);
    EXPECT_EQ(table.mask, 255u);

    // The low 32 bits of the key, masked to 0..255, choose the slot, and the high 32 bits are kept
    // as the lock. The result is copied, so it stays valid when a slot is overwritten later.
    const MaterialEntry first = material_probe(a, test_tables().material);
    const MaterialEntry& slot = table.entries[static_cast<uint32_t>(a.material_key) & 255];
    EXPECT_EQ(first.lock, static_cast<uint32_t>(a.material_key >> 32));
    EXPECT_EQ(slot.lock, first.lock);
    EXPECT_EQ(first.phase, material_compute(a).phase);
    EXPECT_EQ(slot.colour_flags[White], 8);

    // A different configuration in the same slot replaces it outright.
    MaterialEntry& b_slot = test_tables().material.entries[static_cast<uint32_t>(b.material_key) & 255];
    // Plants the start position's entry where the bare kings belong. Its lock does not match, so
    // the probe has to compute anew. Class 1 instead of the start position's 0 shows that it did.
    b_slot = first;
    const MaterialEntry bare = material_probe(b, test_tables().material);
    EXPECT_EQ(bare.endgame_class, 1);
    EXPECT_EQ(bare.lock, static_cast<uint32_t>(b.material_key >> 32));
    EXPECT_EQ(b_slot.endgame_class, 1);
    EXPECT_EQ(b_slot.lock, bare.lock);
}

// The lock comes from the material key alone and knows nothing of the weights. After an option
// change, a cached entry therefore keeps answering with the old score until the table is cleared:
// 325 first, then 325 x 128 / 256 = 162.
TEST_F(EvalTest, StaleEntriesKeepTheirOldWeights) {
    const Position pos = setup("4k3/8/8/8/8/8/8/2B1K3 w - - 0 1");
    EXPECT_EQ(material_probe(pos, test_tables().material).opening, 325);
    // The store has to succeed, or the weight stays at 256 and the last figure would fail for the
    // wrong reason.
    ASSERT_TRUE(option_store("Material", "50"));
    material_read_options();  // as after a "setoption": the table is not cleared
    EXPECT_EQ(material_probe(pos, test_tables().material).opening, 325);
    material_table_clear(test_tables().material);
    EXPECT_EQ(material_probe(pos, test_tables().material).opening, 162);
}
