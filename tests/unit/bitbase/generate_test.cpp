// The generator in the process: the tables it needs and the materials it knows. (The same table
// whatever the number of threads: tests/threads.)
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bitbase/egbb_generate.h"
#include "bitbase/egbb_material.h"

TEST(Generate, MissingSmallerTableIsReported) {
    const EgbbTableSet none{};
    EgbbGenerateResult result;
    std::string error;
    EXPECT_FALSE(egbb_generate(egbb_material_by_name("KPK"), none, 2, result, error));
    EXPECT_NE(error.find("KPK needs"), std::string::npos) << error;
    // Tables whose moves only leave bare kings need nothing.
    EXPECT_TRUE(egbb_generate(egbb_material_by_name("KNK"), none, 1, result, error)) << error;
    EXPECT_EQ(result.longest_win[0], -1);
}

TEST(Materials, NamesSuccessorsAndColourSwaps) {
    for (int id = 0; id < EgbbMaterialCount; ++id) {
        EXPECT_EQ(egbb_material_by_name(egbb_material(id).name), id) << egbb_material(id).name;
    }
    EXPECT_EQ(egbb_material_by_name("KRKQ"), egbb_material_by_name("KQKR"));
    EXPECT_EQ(egbb_material_by_name("kkp"), egbb_material_by_name("KPK"));
    EXPECT_EQ(egbb_material_by_name("KNBK"), egbb_material_by_name("KBNK"));
    for (const char* none : {"KK", "KQRKR", "KQRBK", "KXK", "QKK", "K", "KQKRK", ""}) {
        EXPECT_EQ(egbb_material_by_name(none), -1) << none;
    }
    struct Case {
        const char* material;
        std::vector<const char*> successors;
    };
    const Case cases[] = {
        {"KNK", {}},
        {"KPK", {"KQK", "KRK", "KBK", "KNK"}},
        {"KQKR", {"KRK", "KQK"}},
        {"KPKP", {"KPK", "KQKP", "KRKP", "KBKP", "KNKP"}},
        {"KRPK", {"KPK", "KRK", "KRQK", "KRRK", "KRBK", "KRNK"}},
        {"KNKP", {"KPK", "KNK", "KNKQ", "KNKR", "KNKB", "KNKN", "KQK", "KRK", "KBK"}},
    };
    for (const Case& c : cases) {
        int next[EgbbMaterialCount];
        const int count = egbb_material_successors(egbb_material_by_name(c.material), next);
        std::vector<int> got(next, next + count), want;
        for (const char* name : c.successors) want.push_back(egbb_material_by_name(name));
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << c.material;
    }
    // Every table's size is what its positions need: 10 king squares or 24 pawn squares, then 64
    // per king and man (48 for a pawn that is not the first).
    EXPECT_EQ(egbb_material(egbb_material_by_name("KQK")).side_size, 10u * 64 * 64);
    EXPECT_EQ(egbb_material(egbb_material_by_name("KQKR")).side_size, 10u * 64 * 64 * 64);
    EXPECT_EQ(egbb_material(egbb_material_by_name("KPK")).side_size, 24u * 64 * 64);
    EXPECT_EQ(egbb_material(egbb_material_by_name("KPKP")).side_size, 24u * 64 * 64 * 48);
    EXPECT_EQ(egbb_material(egbb_material_by_name("KRKP")).side_size, 24u * 64 * 64 * 64);
}
