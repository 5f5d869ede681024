// The five-men tables: the materials and their index, the table the build makes for the tests
// (KBBBK) checked against its legal moves and against what the rules alone say of it, and the
// files: damaged, cut short or a pipe in place of one, each answers 99999 for its material alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bitbase/egbb_api.h"
#include "bitbase/egbb_file.h"
#include "bitbase/egbb_five_file.h"
#include "bitbase/egbb_five_generate.h"
#include "bitbase/egbb_five_index.h"
#include "bitbase/egbb_five_material.h"
#include "bitbase/egbb_five_probe.h"
#include "bitbase/egbb_library.h"
#include "bitbase/egbb_material.h"
#include "bitbase/egbb_rules.h"
#include "support.h"
#include "table_check.h"
#include "test_tables.h"

namespace {

namespace fs = std::filesystem;

std::vector<char> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string test_file(const std::string& name) {
    return std::string(VARNEL_EGBB_TEST_DIR) + name;
}

int load(const std::string& directory) {
    std::string text = directory;
    return load_egbb_5men(text.data(), 16 << 20, 1);
}

// Library codes: White bishop 4, White queen 2, White rook 3.
constexpr int Bishop = 4;

int probe_kbbbk(int side, int wk, int bk, int b1, int b2, int b3) {
    return probe_egbb_5men(side, wk, bk, Bishop, b1, Bishop, b2, Bishop, b3);
}
int probe_kqk() { return probe_egbb_5men(0, 4, 60, 2, 27, 0, 0, 0, 0); }

int square_colour(int s) { return ((s & 7) + (s >> 3)) & 1; }

uint32_t choose(uint32_t n, uint32_t k) {
    uint32_t r = 1;
    for (uint32_t i = 0; i < k; ++i) r = r * (n - i) / (i + 1);
    return r;
}

// A random legal arranged board of the material, or false after too many tries.
bool random_board(const EgbbFiveMaterial& m, std::mt19937& random, EgbbBoard& b) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        b.count = 5;
        b.side = static_cast<int>(random() % 2);
        b.kind[0] = b.kind[1] = KindKing;
        b.colour[0] = EgbbWhite;
        b.colour[1] = EgbbBlack;
        for (int i = 0; i < 5; ++i) {
            if (i >= 2) {
                b.kind[i] = m.kind[i - 2];
                b.colour[i] = m.colour[i - 2];
            }
            b.square[i] = static_cast<int>(random() % 64);
        }
        if (egbb_rules_legal(b)) return true;
    }
    return false;
}

// The library keeps a five-men table open once probed: it lets go before the files go (Windows
// will not remove an open file).
void release_and_remove(const std::string& directory) {
    load_egbb_5men(nullptr, 0, 0);
    fs::remove_all(directory);
}

}  // namespace

TEST(FiveMaterials, NamesAndColourSwaps) {
    std::set<std::string> names;
    int three = 0;
    for (int id = 0; id < EgbbFiveCount; ++id) {
        const EgbbFiveMaterial& m = egbb_five_material(id);
        names.insert(m.name);
        EXPECT_EQ(egbb_five_by_name(m.name), id) << m.name;
        three += m.colour[2] == EgbbWhite;
    }
    EXPECT_EQ(names.size(), 110u);
    EXPECT_EQ(three, 35);  // three men for White: five kinds taken three at a time with repeats
    EXPECT_EQ(egbb_five_by_name("KRKRP"), egbb_five_by_name("KRPKR"));
    EXPECT_EQ(egbb_five_by_name("kpbkr"), egbb_five_by_name("KBPKR"));
    EXPECT_EQ(egbb_five_by_name("KKNNN"), egbb_five_by_name("KNNNK"));
    for (const char* none : {"KQKR", "KQRBNK", "KQRKRQ", "KK", "KXRKR", "QKRKR", ""}) {
        EXPECT_EQ(egbb_five_by_name(none), -1) << none;
    }
    // A board of Black's three men finds the table of White's, turned over.
    EgbbBoard b{};
    b.count = 5;
    b.side = EgbbWhite;
    const int kinds[5] = {KindKing, KindKing, KindPawn, KindRook, KindRook};
    const int colours[5] = {EgbbWhite, EgbbBlack, EgbbBlack, EgbbBlack, EgbbWhite};
    const int squares[5] = {4, 60, 52, 56, 0};
    for (int i = 0; i < 5; ++i) {
        b.kind[i] = kinds[i];
        b.colour[i] = colours[i];
        b.square[i] = squares[i];
    }
    EgbbBoard a;
    ASSERT_EQ(egbb_five_arrange(b, a), egbb_five_by_name("KRPKR"));
    EXPECT_EQ(a.side, EgbbBlack);
    EXPECT_EQ(a.square[0], 60 ^ 56);
    EXPECT_EQ(a.square[1], 4 ^ 56);
    EXPECT_EQ(a.kind[2], KindRook);
    EXPECT_EQ(a.square[2], 56 ^ 56);
    EXPECT_EQ(a.kind[3], KindPawn);
    EXPECT_EQ(a.square[3], 52 ^ 56);
    EXPECT_EQ(a.colour[4], EgbbBlack);
    EXPECT_EQ(a.square[4], 0 ^ 56);
}

TEST(FiveMaterials, SuccessorsAndSizes) {
    struct Case {
        const char* material;
        std::vector<const char*> small;
        std::vector<const char*> five;
    };
    const Case cases[] = {
        {"KBBBK", {"KBBK"}, {}},
        {"KRBKR", {"KRKR", "KBKR", "KRBK"}, {}},
        {"KRPKR", {"KPKR", "KRKR", "KRPK", "KQRK", "KRRK", "KRBK", "KRNK"}, {"KQRKR", "KRRKR", "KRBKR", "KRNKR"}},
        {"KPPKP", {"KPKP", "KPPK"}, {"KQPKP", "KRPKP", "KBPKP", "KNPKP", "KPPKQ", "KPPKR", "KPPKB", "KPPKN"}},
    };
    for (const Case& c : cases) {
        const EgbbFiveSuccessors next = egbb_five_successors(egbb_five_by_name(c.material));
        std::vector<int> small(next.small, next.small + next.small_count), five(next.five, next.five + next.five_count);
        std::vector<int> want_small, want_five;
        for (const char* name : c.small) want_small.push_back(egbb_material_by_name(name));
        for (const char* name : c.five) want_five.push_back(egbb_five_by_name(name));
        for (std::vector<int>* v : {&small, &five, &want_small, &want_five}) std::sort(v->begin(), v->end());
        EXPECT_EQ(small, want_small) << c.material;
        EXPECT_EQ(five, want_five) << c.material;
    }
    // The legal pairs of kings (462 without pawns, 1806 with), then each run of alike men as one
    // set of squares.
    EXPECT_EQ(egbb_five_material(egbb_five_by_name("KBBBK")).side_size, 462u * choose(64, 3));
    EXPECT_EQ(egbb_five_material(egbb_five_by_name("KRBKR")).side_size, 462u * 64 * 64 * 64);
    EXPECT_EQ(egbb_five_material(egbb_five_by_name("KBBKN")).side_size, 462u * choose(64, 2) * 64);
    EXPECT_EQ(egbb_five_material(egbb_five_by_name("KRPKR")).side_size, 1806u * 64 * 48 * 64);
    EXPECT_EQ(egbb_five_material(egbb_five_by_name("KPPKP")).side_size, 1806u * choose(48, 2) * 48);
}

TEST(FiveIndex, EveryFormOfAPositionHasOneIndexAndDecodesBack) {
    std::mt19937 random(7);
    for (const char* name : {"KBBBK", "KRBKR", "KQQKP", "KRPKR", "KPPKP", "KPPPK", "KNNKB"}) {
        const EgbbFiveMaterial& m = egbb_five_material(egbb_five_by_name(name));
        for (int trial = 0; trial < 3000; ++trial) {
            EgbbBoard b;
            ASSERT_TRUE(random_board(m, random, b)) << name;
            const uint32_t index = egbb_five_index(m, b);
            ASSERT_LT(index, m.side_size) << name;
            // Decoded, the index gives a form of the position whose index it is again.
            EgbbBoard back;
            egbb_five_decode(m, index, b.side, back);
            EXPECT_TRUE(egbb_rules_legal(back)) << name;
            EXPECT_EQ(egbb_five_index(m, back), index) << name;
            // Alike men in another order, and the board's symmetries.
            EgbbBoard other = b;
            for (int i = 2; i + 1 < 5; ++i) {
                if (other.kind[i] == other.kind[i + 1] && other.colour[i] == other.colour[i + 1]) {
                    std::swap(other.square[i], other.square[i + 1]);
                }
            }
            EXPECT_EQ(egbb_five_index(m, other), index) << name;
            for (int k = 1; k < 8; ++k) {
                if (m.pawns && k != 1) continue;
                EgbbBoard image = b;
                for (int i = 0; i < 5; ++i) image.square[i] = egbb_five_symmetric(k, b.square[i]);
                EXPECT_EQ(egbb_five_index(m, image), index) << name << " symmetry " << k;
            }
        }
    }
}

TEST(FiveTables, KbbbkAgreesWithItsLegalMoves) {
    load_test_tables();
    const unsigned cores = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    // Every 4001st position of the enumeration (a stride prime to its factors): some 30,000
    // legal ones.
    const TableCheck check = table_check("KBBBK", 4001, static_cast<int>(cores));
    EXPECT_GT(check.positions, 20000u);
    EXPECT_EQ(check.faults, 0u) << check.first_fault;
    EXPECT_GT(check.longest[0], 10);
    EXPECT_EQ(check.longest[1], -1);  // Black, without men, never wins
}

TEST(FiveTables, KbbbkByTheRules) {
    load_test_tables();
    // Mated: Black Kh8, White Kf7, Be5 giving check, Bd3 taking h7, Ba1.
    EXPECT_EQ(probe_kbbbk(1, 53, 63, 36, 19, 0), -12000);
    // White to move with Bg3, Bd3, Bb1: Bg3-e5 mates, a win one ply from conversion.
    EXPECT_EQ(probe_kbbbk(0, 53, 63, 22, 19, 1), 12000 - 40);
    // Stalemate: Black Ka8, White Kb6, Be5 (taking b8), Bc1, Bf1: no legal move, no check.
    EXPECT_EQ(probe_kbbbk(1, 41, 56, 36, 2, 5), 0);
    // Bishops all on one colour never mate; on both, Black never wins.
    std::mt19937 random(3);
    const EgbbFiveMaterial& m = egbb_five_material(egbb_five_by_name("KBBBK"));
    int same = 0, mixed = 0, won = 0;
    for (int trial = 0; trial < 20000; ++trial) {
        EgbbBoard b;
        ASSERT_TRUE(random_board(m, random, b));
        const int score = probe_kbbbk(b.side, b.square[0], b.square[1], b.square[2], b.square[3], b.square[4]);
        ASSERT_NE(score, 99999);
        const int colours = square_colour(b.square[2]) + square_colour(b.square[3]) + square_colour(b.square[4]);
        if (colours == 0 || colours == 3) {
            ++same;
            EXPECT_EQ(score, 0);
        } else {
            ++mixed;
            EXPECT_TRUE(b.side == 0 ? score >= 0 : score <= 0) << score;
            won += score != 0;
        }
    }
    EXPECT_GT(same, 1000);
    EXPECT_GT(won, mixed / 2);
}

TEST(FiveTables, BothSidesToMoveAreOneTable) {
    load_test_tables();
    // Black's three bishops, White's king alone: the same table turned over.
    std::mt19937 random(5);
    const EgbbFiveMaterial& m = egbb_five_material(egbb_five_by_name("KBBBK"));
    for (int trial = 0; trial < 2000; ++trial) {
        EgbbBoard b;
        ASSERT_TRUE(random_board(m, random, b));
        const int white = probe_kbbbk(b.side, b.square[0], b.square[1], b.square[2], b.square[3], b.square[4]);
        const int black = probe_egbb_5men(b.side ^ 1, b.square[1] ^ 56, b.square[0] ^ 56, 10, b.square[2] ^ 56, 10,
                                          b.square[3] ^ 56, 10, b.square[4] ^ 56);
        EXPECT_EQ(white, black);
    }
}

TEST(FiveFiles, DamagedShortOrForeignFilesAnswerNoInformationForTheirMaterialAlone) {
    const std::vector<char> table = read_file(test_file("kbbbk.vbb"));
    ASSERT_GT(table.size(), 100000u);
    struct Case {
        const char* what;
        std::vector<char> bytes;
        int counted;  // whether the load counts it (its header alone is read then)
    };
    std::vector<Case> cases;
    const auto altered = [&](size_t at) {
        std::vector<char> bytes = table;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
        return bytes;
    };
    cases.push_back({"empty", {}, 0});
    cases.push_back({"header only", std::vector<char>(table.begin(), table.begin() + EgbbFiveHeaderSize), 1});
    cases.push_back({"last byte missing", std::vector<char>(table.begin(), table.end() - 1), 1});
    cases.push_back({"half of it", std::vector<char>(table.begin(), table.begin() + table.size() / 2), 1});
    std::vector<char> longer = table;
    longer.push_back(0);
    cases.push_back({"one byte too many", longer, 1});
    cases.push_back({"magic altered", altered(1), 0});
    cases.push_back({"size altered", altered(21), 1});
    cases.push_back({"header checksum altered", altered(60), 1});
    cases.push_back({"block list altered", altered(EgbbFiveHeaderSize + 20), 1});
    cases.push_back({"a byte of the last block altered", altered(table.size() - 1), 1});
    cases.push_back({"a text file", std::vector<char>(table.size(), 'x'), 0});
    // A sound header of the format before this one (version 3): refused, not misread.
    std::vector<char> older = table;
    older[8] = 3;
    const uint64_t checksum = egbb_file_checksum(reinterpret_cast<const uint8_t*>(older.data()), 56);
    for (int i = 0; i < 8; ++i) older[56 + static_cast<size_t>(i)] = static_cast<char>(checksum >> (8 * i));
    cases.push_back({"the format before", older, 1});
    for (const Case& c : cases) {
        const std::string directory = make_temp_dir("varnel-five") + "/";
        write_file(directory + "kbbbk.vbb", c.bytes);
        fs::copy_file(test_file("kqk.vbb"), directory + "kqk.vbb");
        EXPECT_EQ(load(directory), 1 + c.counted) << c.what;
        EXPECT_GT(probe_kqk(), 0) << c.what;
        // Every probe of the damaged table answers 99999 (with one block damaged, those that
        // read other blocks first answer: ADamagedBlockSilencesItsTable).
        const bool whole_file_damaged = std::string(c.what) != "a byte of the last block altered";
        std::mt19937 random(11);
        const EgbbFiveMaterial& m = egbb_five_material(egbb_five_by_name("KBBBK"));
        int unanswered = 0;
        for (int trial = 0; trial < 200; ++trial) {
            EgbbBoard b;
            ASSERT_TRUE(random_board(m, random, b));
            unanswered += probe_kbbbk(b.side, b.square[0], b.square[1], b.square[2], b.square[3], b.square[4]) == 99999;
        }
        if (whole_file_damaged) {
            EXPECT_EQ(unanswered, 200) << c.what;
        }
        release_and_remove(directory);
    }
}

TEST(FiveFiles, ADamagedBlockSilencesItsTable) {
    // The last block of the file (the side it stores, the Black king far up the board) altered: a
    // probe that reads it answers 99999, and so does every probe of the table after it.
    const std::vector<char> table = read_file(test_file("kbbbk.vbb"));
    std::vector<char> bytes = table;
    bytes[bytes.size() - 2] = static_cast<char>(bytes[bytes.size() - 2] ^ 0x01);
    const std::string directory = make_temp_dir("varnel-five") + "/";
    write_file(directory + "kbbbk.vbb", bytes);
    ASSERT_EQ(load(directory), 1);
    const EgbbFiveMaterial& m = egbb_five_material(egbb_five_by_name("KBBBK"));
    EgbbFiveFile file;
    ASSERT_TRUE(file.open(test_file("kbbbk.vbb"), m));
    const int side = file.stored == EgbbFiveBothSides ? EgbbBlack : file.stored;
    // Another position of the table, read before the damage is found, is answered.
    EXPECT_EQ(probe_kbbbk(1, 53, 63, 36, 19, 0), -12000);
    // The highest index: the last block. Its form may not stand; probe a legal one near it.
    int answer = 0;
    for (uint32_t index = m.side_size - 1; index > m.side_size - EgbbFiveBlockPositions / 2; --index) {
        EgbbBoard b;
        egbb_five_decode(m, index, side, b);
        if (!egbb_rules_legal(b) || egbb_five_index(m, b) != index) continue;
        answer = probe_kbbbk(side, b.square[0], b.square[1], b.square[2], b.square[3], b.square[4]);
        break;
    }
    EXPECT_EQ(answer, 99999);
    EXPECT_EQ(probe_kbbbk(1, 53, 63, 36, 19, 0), 99999);
    release_and_remove(directory);
}

TEST(FiveFiles, APipeInPlaceOfATableIsNoTable) {
    const std::string directory = make_temp_dir("varnel-five") + "/";
    if (std::system(("mkfifo " + directory + "kbbbk.vbb " + directory + "kqk.vbb 2>/dev/null").c_str()) != 0) {
        release_and_remove(directory);
        GTEST_SKIP() << "no named pipes here";
    }
    fs::copy_file(test_file("krk.vbb"), directory + "krk.vbb");
    // Nothing writes to the pipes: opening one for reading would wait for ever.
    EXPECT_EQ(load(directory), 1);
    EXPECT_EQ(probe_kqk(), 99999);
    EXPECT_EQ(probe_kbbbk(1, 53, 63, 36, 19, 0), 99999);
    EXPECT_GT(probe_egbb_5men(0, 4, 60, 3, 27, 0, 0, 0, 0), 0);
    release_and_remove(directory);
}

TEST(FiveFiles, OneSideIsStoredAndTheOtherWorkedOutExactly) {
    // The file holds one side to move; the other, worked out from its moves, equals the table
    // generated afresh at every position, and so do the library's probes of both sides.
    load_test_tables();
    const int id = egbb_five_by_name("KBBBK");
    const EgbbFiveMaterial& m = egbb_five_material(id);
    EgbbFiveSources sources;
    sources.small = &egbb_library_tables();
    EgbbFiveGenerated truth;
    std::string error;
    ASSERT_TRUE(egbb_five_generate(id, sources, 4, nullptr, truth, error)) << error;
    std::vector<EgbbSymbol> symbols;
    int stored = -1;
    ASSERT_TRUE(egbb_five_file_read(test_file("kbbbk.vbb"), m, symbols, &stored));
    ASSERT_NE(stored, EgbbFiveBothSides);
    ASSERT_TRUE(egbb_five_complete(id, stored, symbols, 4));
    uint64_t faults = 0, probed = 0;
    for (uint64_t n = 0; n < symbols.size(); ++n) {
        if (truth.symbols[n] == EgbbFiveDontCare) continue;
        faults += symbols[n] != truth.symbols[n];
        if (n % 97 != 0) continue;
        EgbbBoard b;
        egbb_five_decode(m, static_cast<uint32_t>(n % m.side_size), static_cast<int>(n / m.side_size), b);
        faults += egbb_five_probe_symbol(b) != truth.symbols[n];
        ++probed;
    }
    EXPECT_EQ(faults, 0u);
    EXPECT_GT(probed, 250000u);
    // The marks the writer takes, from the generation's own look at the captures, equal those the
    // library finds (a stalemate is no drawing capture).
    std::vector<EgbbSymbol> marked = truth.symbols;
    egbb_five_mark_conversions(m, marked, 4);
    ASSERT_EQ(truth.conversions.size(), truth.symbols.size());
    egbb_five_mark_generated(truth, 4);
    EXPECT_TRUE(truth.symbols == marked);
    EXPECT_GT(std::count(marked.begin(), marked.end(), EgbbFiveConvertsToDraw), 1000000);
    EXPECT_TRUE(truth.conversions.empty());
}

TEST(FiveFiles, WritingGivesTheBytesReadBack) {
    // The table read whole, its other side worked out, its positions that cannot stand marked
    // again, and written again is the same file, whatever the number of threads: the bytes depend
    // on the values alone.
    load_test_tables();
    const int id = egbb_five_by_name("KBBBK");
    const EgbbFiveMaterial& m = egbb_five_material(id);
    std::vector<EgbbSymbol> symbols;
    int stored = -1;
    ASSERT_TRUE(egbb_five_file_read(test_file("kbbbk.vbb"), m, symbols, &stored));
    ASSERT_TRUE(egbb_five_complete(id, stored, symbols, 3));
    egbb_five_mark_cannot_stand(m, symbols, 3);
    const std::vector<EgbbSymbol> exact = symbols;
    egbb_five_mark_conversions(m, symbols, 3);
    const std::string directory = make_temp_dir("varnel-five") + "/";
    uint64_t bytes = 0;
    std::string error;
    ASSERT_TRUE(egbb_five_file_write(directory + "kbbbk.vbb", m, symbols, bytes, error, 3)) << error;
    EXPECT_EQ(read_file(directory + "kbbbk.vbb"), read_file(test_file("kbbbk.vbb")));
    EXPECT_FALSE(fs::exists(directory + "kbbbk.vbb.part"));
    // Both sides stored, as files of version 4 held them, and the layout of version 5 (every
    // probability stored, each block's first byte saying how it is held), read back the same.
    struct Layout {
        bool both_sides;
        uint32_t version;
        int64_t smaller_than_now;  // bytes the present file saves against this one, at least
    };
    const uint64_t now = bytes;
    for (const Layout layout : {Layout{true, EgbbFiveFormatVersion, 1}, Layout{false, 5, 60000}}) {
        SCOPED_TRACE(layout.version);
        ASSERT_TRUE(egbb_five_file_write(directory + "kbbbk.vbb", m, symbols, bytes, error, 3, layout.both_sides,
                                         layout.version))
            << error;
        EXPECT_GE(static_cast<int64_t>(bytes) - static_cast<int64_t>(now), layout.smaller_than_now);
        std::vector<EgbbSymbol> again;
        ASSERT_TRUE(egbb_five_file_read(directory + "kbbbk.vbb", m, again, &stored));
        EXPECT_EQ(stored == EgbbFiveBothSides, layout.both_sides);
        ASSERT_TRUE(egbb_five_complete(id, stored, again, 3));
        egbb_five_mark_cannot_stand(m, again, 3);
        EXPECT_TRUE(again == exact);
    }
    release_and_remove(directory);
}
