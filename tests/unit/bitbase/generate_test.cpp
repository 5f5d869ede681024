// The generator in the process: its figures, the tables it needs, and the same table whatever
// the number of threads sharing the work.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bitbase/egbb_file.h"
#include "bitbase/egbb_generate.h"
#include "bitbase/egbb_map.h"
#include "bitbase/egbb_material.h"

namespace {

std::vector<EgbbValue> stored_values(const char* material) {
    const EgbbMaterial& m = egbb_material(egbb_material_by_name(material));
    EgbbMapping mapping;
    if (!egbb_map_file((std::string(VARNEL_EGBB_TEST_DIR) + egbb_file_name(m)).c_str(), mapping)) return {};
    std::vector<EgbbValue> values(mapping.data + EgbbHeaderSize, mapping.data + mapping.size);
    egbb_unmap_file(mapping);
    return values;
}

}  // namespace

TEST(Generate, SameTableOnOneThreadOrMany) {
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
    }
}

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
