// The endgame table library under threads: sixteen threads probing at once answer as one does,
// and the generator makes the same table on one thread or several (the engine searching on
// sixteen threads with the library is in bitbase_session_test.cpp). The ThreadSanitizer build
// has only the three-men tables; the other builds add the four-men ones they have.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bitbase/egbb_api.h"
#include "bitbase/egbb_file.h"
#include "bitbase/egbb_generate.h"
#include "bitbase/egbb_material.h"
#include "board/position.h"
#include "table_check.h"
#include "test_tables.h"
#include "table_play.h"

namespace {

struct Probe {
    int side, white_king, black_king;
    int pieces[3], squares[3];
    int ask() const {
        return probe_egbb_5men(side, white_king, black_king, pieces[0], squares[0], pieces[1], squares[1], pieces[2],
                               squares[2]);
    }
};

// Every `step`-th legal position of the material with its men in the probe's slots.
std::vector<Probe> positions_of(const char* material, uint64_t step) {
    std::vector<Probe> out;
    test_for_each_position(material, 0, step, [&](const TestMan* men, int count, int side) {
        for (int i = 0; i < count; ++i) {
            for (int j = 0; j < i; ++j) {
                if (men[i].square == men[j].square) return;
            }
        }
        if (!test_position_legal(men, count, side)) return;
        Probe p{side, men[0].square, men[1].square, {0, 0, 0}, {0, 0, 0}};
        for (int i = 2; i < count; ++i) {
            p.pieces[i - 2] = test_library_code(men[i].piece);
            p.squares[i - 2] = men[i].square;
        }
        out.push_back(p);
    });
    return out;
}

std::vector<EgbbValue> stored_values(const char* material) {
    const EgbbMaterial& m = egbb_material(egbb_material_by_name(material));
    const std::unique_ptr<EgbbValue[]> read = egbb_file_read(std::string(VARNEL_EGBB_TEST_DIR) + egbb_file_name(m), m);
    if (read == nullptr) return {};
    return std::vector<EgbbValue>(read.get(), read.get() + 2 * static_cast<size_t>(m.side_size));
}

}  // namespace

TEST(BitbaseThreads, SixteenThreadsProbingAtOnceAgreeWithOne) {
    load_test_tables();
    std::vector<Probe> probes;
    int materials = 0;
    for (const char* material : {"KQK", "KRK", "KPK", "KQKR", "KBNK", "KRKR"}) {
        const bool four = material[3] != '\0';
        std::vector<Probe> some = positions_of(material, four ? 997 : 7);
        ASSERT_FALSE(some.empty()) << material;
        if (some.front().ask() == 99999) {
            // Only the four-men tables may be missing (the ThreadSanitizer build lacks them).
            EXPECT_TRUE(four) << material;
            continue;
        }
        ++materials;
        probes.insert(probes.end(), some.begin(), some.end());
    }
    ASSERT_GE(materials, 3);
    std::vector<int> alone;
    for (const Probe& p : probes) alone.push_back(p.ask());
    constexpr int Threads = 16;
    std::vector<std::vector<int>> answers(Threads, std::vector<int>(probes.size(), 0));
    std::vector<std::thread> pool;
    for (int t = 0; t < Threads; ++t) {
        pool.emplace_back([&, t] {
            // Each thread walks the list from its own starting point, twice over.
            for (int round = 0; round < 2; ++round) {
                for (size_t k = 0; k < probes.size(); ++k) {
                    const size_t i = (k + static_cast<size_t>(t) * 997) % probes.size();
                    answers[static_cast<size_t>(t)][i] = probes[i].ask();
                }
            }
        });
    }
    for (std::thread& t : pool) t.join();
    for (int t = 0; t < Threads; ++t) EXPECT_EQ(answers[static_cast<size_t>(t)], alone) << "thread " << t;
}

TEST(BitbaseThreads, GeneratorMakesTheSameTableOnOneThreadOrMany) {
    const EgbbTableSet none{};
    for (const char* material : {"KQK", "KPK"}) {
        SCOPED_TRACE(material);
        const int id = egbb_material_by_name(material);
        EgbbTableSet below{};
        std::vector<std::vector<EgbbValue>> keep;
        int next[EgbbMaterialCount];
        const int count = egbb_material_successors(id, next);
        for (int i = 0; i < count; ++i) {
            keep.push_back(stored_values(egbb_material(next[i]).name));
            ASSERT_FALSE(keep.back().empty());
            below.values[next[i]] = keep.back().data();
        }
        EgbbGenerateResult one, many;
        std::string error;
        ASSERT_TRUE(egbb_generate(id, count > 0 ? below : none, 1, one, error)) << error;
        ASSERT_TRUE(egbb_generate(id, count > 0 ? below : none, 5, many, error)) << error;
        EXPECT_EQ(one.values, many.values);
        EXPECT_EQ(one.values, stored_values(material));
        EXPECT_EQ(one.longest_win[0], many.longest_win[0]);
        EXPECT_EQ(one.longest_win[1], many.longest_win[1]);
    }
}
