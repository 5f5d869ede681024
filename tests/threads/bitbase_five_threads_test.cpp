// The five-men tables under threads: sixteen threads probing one table at once, through a cache
// far smaller than the table, answer as the table says. The table is made for the test (its
// symbols a function of the index) so that every build, the ThreadSanitizer one included, has it
// at once: the first probes race to open it, and the blocks are read, kept and evicted all the
// while.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bitbase/egbb_api.h"
#include "bitbase/egbb_file.h"
#include "bitbase/egbb_material.h"
#include "bitbase/egbb_five_file.h"
#include "bitbase/egbb_five_index.h"
#include "bitbase/egbb_five_material.h"
#include "bitbase/egbb_five_probe.h"
#include "bitbase/egbb_rules.h"
#include "support.h"

namespace {

// A symbol for each position: constant over runs of 64 indices, so that the file stays small.
EgbbSymbol made_up(uint64_t position) {
    const uint32_t h = static_cast<uint32_t>((position >> 6) * 2654435761u) >> 7;
    const int kind = static_cast<int>(h % 3);
    const int distance = static_cast<int>((h >> 4) % 50);
    return kind == 0 ? EgbbSymbol{0} : kind == 1 ? egbb_symbol_of_win(distance + 1) : egbb_symbol_of_loss(distance);
}

// The probe settles a position with a capture by that capture, which made-up values do not follow
// (nor are the tables it would lead to there).
bool can_capture(const EgbbBoard& b) {
    EgbbChild children[EgbbMaxChildren];
    const int total = egbb_rules_children(b, children);
    for (int i = 0; i < total; ++i) {
        if (children[i].change == ChildCapture) return true;
    }
    return false;
}

// Writes the made-up KQQQK into a new directory (with both sides, or the one whose code is
// shorter) and returns the directory.
std::string write_made_up_kqqqk(bool both_sides) {
    const EgbbFiveMaterial& m = egbb_five_material(egbb_five_by_name("KQQQK"));
    std::vector<EgbbSymbol> symbols(2 * static_cast<size_t>(m.side_size));
    for (size_t i = 0; i < symbols.size(); ++i) symbols[i] = made_up(i);
    const std::string directory = make_temp_dir("varnel-five-threads") + "/";
    uint64_t bytes = 0;
    std::string error;
    EXPECT_TRUE(egbb_five_file_write(directory + egbb_five_file_name(m), m, symbols, bytes, error, 1, both_sides))
        << error;
    return directory;
}

struct Probe {
    int side, white_king, black_king, squares[3];
    int expected;
};

constexpr int ProbeThreads = 16;

// Each thread probes every position (its pieces all of library code `piece`), from its own start
// in the list; the answers unlike the expected ones, by thread.
std::vector<int> probe_on_threads(const std::vector<Probe>& probes, int piece, size_t stride) {
    std::vector<int> faults(ProbeThreads, 0);
    std::vector<std::thread> pool;
    for (int t = 0; t < ProbeThreads; ++t) {
        pool.emplace_back([&, t] {
            for (size_t k = 0; k < probes.size(); ++k) {
                const Probe& p = probes[(k + static_cast<size_t>(t) * stride) % probes.size()];
                faults[static_cast<size_t>(t)] += probe_egbb_5men(p.side, p.white_king, p.black_king, piece, p.squares[0],
                                                                  piece, p.squares[1], piece, p.squares[2]) != p.expected;
            }
        });
    }
    for (std::thread& t : pool) t.join();
    return faults;
}

}  // namespace

TEST(BitbaseFiveThreads, SixteenThreadsThroughASmallCacheAgreeWithTheTable) {
    const EgbbFiveMaterial& m = egbb_five_material(egbb_five_by_name("KQQQK"));
    // Both sides stored: made-up symbols do not follow from the moves.
    const std::string directory = write_made_up_kqqqk(true);

    std::mt19937 random(1);
    std::vector<Probe> probes;
    while (probes.size() < 4000) {
        EgbbBoard b{};
        b.count = 5;
        b.side = static_cast<int>(random() % 2);
        b.kind[0] = b.kind[1] = KindKing;
        b.colour[0] = EgbbWhite;
        b.colour[1] = EgbbBlack;
        for (int i = 0; i < 5; ++i) {
            if (i >= 2) {
                b.kind[i] = KindQueen;
                b.colour[i] = EgbbWhite;
            }
            b.square[i] = static_cast<int>(random() % 64);
        }
        if (!egbb_rules_legal(b) || can_capture(b)) continue;
        const uint64_t position = static_cast<uint64_t>(b.side) * m.side_size + egbb_five_index(m, b);
        probes.push_back({b.side, b.square[0], b.square[1], {b.square[2], b.square[3], b.square[4]},
                          egbb_five_symbol_score(made_up(position))});
    }
    // One megabyte of cache: 64 blocks for a table of some 4,700.
    std::string text = directory;
    ASSERT_EQ(load_egbb_5men(text.data(), 1 << 20, 1), 1);
    const std::vector<int> faults = probe_on_threads(probes, 2, 251);
    for (int t = 0; t < ProbeThreads; ++t) EXPECT_EQ(faults[static_cast<size_t>(t)], 0) << "thread " << t;
    load_egbb_5men(nullptr, 0, 0);
    std::filesystem::remove_all(directory);
}

TEST(BitbaseFiveThreads, SixteenThreadsWorkOutTheSideAFileDoesNotHoldAlike) {
    // A made-up KQQQK stored with one side to move (and KQQK, which the captures lead to, all
    // drawn): the other side's answers come from the moves through the shared caches. Sixteen
    // threads at once, the caches emptied and small, answer as one thread did alone.
    const EgbbFiveMaterial& m = egbb_five_material(egbb_five_by_name("KQQQK"));
    const std::string directory = write_made_up_kqqqk(false);
    std::string error;
    const EgbbMaterial& four = egbb_material(egbb_material_by_name("KQQK"));
    const std::vector<EgbbValue> draws(2 * static_cast<size_t>(four.side_size), ValueDraw);
    ASSERT_TRUE(egbb_file_write(directory + egbb_file_name(four), four, draws.data(), error)) << error;

    std::string text = directory;
    ASSERT_EQ(load_egbb_5men(text.data(), 1 << 20, 1), 2);
    std::mt19937 random(2);
    std::vector<Probe> probes;
    while (probes.size() < 3000) {
        EgbbBoard b;
        egbb_five_decode(m, static_cast<uint32_t>(random() % m.side_size), static_cast<int>(random() % 2), b);
        if (!egbb_rules_legal(b)) continue;
        probes.push_back({b.side, b.square[0], b.square[1], {b.square[2], b.square[3], b.square[4]},
                          probe_egbb_5men(b.side, b.square[0], b.square[1], 2, b.square[2], 2, b.square[3], 2, b.square[4])});
        ASSERT_NE(probes.back().expected, 99999);
    }
    ASSERT_EQ(load_egbb_5men(text.data(), 1 << 20, 1), 2);
    const std::vector<int> faults = probe_on_threads(probes, 2, 97);
    for (int t = 0; t < ProbeThreads; ++t) EXPECT_EQ(faults[static_cast<size_t>(t)], 0) << "thread " << t;
    load_egbb_5men(nullptr, 0, 0);
    std::filesystem::remove_all(directory);
}
