// Tables checked position by position against the engine's own move generator: each answer must
// be the best of its moves' answers one ply earlier, with mates and stalemates exactly where no
// move is legal. With the smaller tables right, this pins every value down exactly.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bitbase/egbb_api.h"
#include "bitbase/egbb_file.h"
#include "bitbase/egbb_material.h"
#include "protocol/uci.h"
#include "table_check.h"

namespace {

constexpr int CheckThreads = 2;
// The four-men tables are sampled here, every 11th position; `make bitbases-check` checks every
// position of every table.
constexpr uint64_t FourMenStride = 11;

void load(const std::string& directory) {
    engine_init();
    std::string text = directory;
    ASSERT_GT(load_egbb_5men(text.data(), 0, 0), 0);
}

}  // namespace

TEST(TableConsistency, EveryThreeMenPositionAgreesWithItsMoves) {
    load(VARNEL_EGBB_TEST_DIR);
    for (const char* material : {"KQK", "KRK", "KBK", "KNK", "KPK"}) {
        const TableCheck check = table_check(material, 1, CheckThreads);
        EXPECT_EQ(check.faults, 0u) << material << ": " << check.first_fault;
        EXPECT_GT(check.positions, 40000u) << material;
    }
}

TEST(TableConsistency, FourMenTablesAgreeWithTheirMoves) {
    load(VARNEL_EGBB_TEST_DIR);
    for (const char* material : {"KQKR", "KBNK", "KRKR"}) {
        const TableCheck check = table_check(material, FourMenStride, CheckThreads);
        EXPECT_EQ(check.faults, 0u) << material << ": " << check.first_fault;
        EXPECT_GT(check.positions, 200000u) << material;
    }
}

TEST(TableConsistency, AnAlteredValueIsFound) {
    // A copy of KQK with one win made a ply longer (and the checksum made to fit) must fail.
    char pattern[] = "/tmp/varnel-altered-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string directory = std::string(pattern) + "/";
    const int id = egbb_material_by_name("KQK");
    const EgbbMaterial& m = egbb_material(id);
    const std::unique_ptr<EgbbValue[]> read = egbb_file_read(std::string(VARNEL_EGBB_TEST_DIR) + egbb_file_name(m), m);
    ASSERT_NE(read, nullptr);
    std::vector<EgbbValue> values(read.get(), read.get() + 2 * static_cast<size_t>(m.side_size));
    size_t changed = values.size();
    for (size_t i = 0; i < values.size() && changed == values.size(); ++i) {
        if (values[i] == egbb_value_at(5)) changed = i;
    }
    ASSERT_LT(changed, values.size());
    values[changed] = egbb_value_at(7);
    std::string error;
    ASSERT_TRUE(egbb_file_write(directory + egbb_file_name(m), m, values.data(), error)) << error;

    load(directory);
    const TableCheck check = table_check("KQK", 1, CheckThreads);
    EXPECT_GE(check.faults, 1u);
    EXPECT_FALSE(check.first_fault.empty());
    std::filesystem::remove_all(directory);
}
