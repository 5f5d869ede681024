// Search threads: each record owns its tables, and only the threads in use get them.
#include <gtest/gtest.h>

#include "board/position.h"
#include "eval/eval.h"
#include "protocol/uci.h"
#include "search/thread.h"
#include "search/types.h"

namespace {

class Threads : public testing::Test {
protected:
    static void SetUpTestSuite() {
        engine_init();
        engine_prepare();
    }
    void TearDown() override {
        threads_tables_free();
        thread_count = 1;
        threads_tables_alloc();
    }
};

std::uint32_t material_lock_at(const EvalThread& tables, const Position& pos) {
    return tables.material.entries[static_cast<std::uint32_t>(pos.material_key) & tables.material.mask].lock;
}

}  // namespace

TEST(ThreadRecords, AreNumberedByTheirPlace) {
    for (int t = 0; t < MaxThreads; ++t) EXPECT_EQ(search_threads[t].index, t);
}

TEST_F(Threads, TablesFollowTheThreadCount) {
    threads_tables_free();
    thread_count = 3;
    threads_tables_alloc();
    for (int t = 0; t < MaxThreads; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(search_threads[t].eval.material.entries != nullptr, t < 3);
        EXPECT_EQ(search_threads[t].eval.pawns.entries != nullptr, t < 3);
    }
    EXPECT_EQ(search_threads[2].eval.pawns.size, 16384u);
    EXPECT_EQ(search_threads[2].eval.pawns.mask, 16383u);
    EXPECT_EQ(search_threads[2].eval.material.mask, 255u);

    // Each thread's evaluation reads and fills its own tables only.
    Position pos;
    board_from_fen(pos, StartFen);
    eval_position(pos, -ValueMate, ValueMate, search_threads[2].eval);
    EXPECT_EQ(material_lock_at(search_threads[2].eval, pos), static_cast<std::uint32_t>(pos.material_key >> 32));
    EXPECT_EQ(material_lock_at(search_threads[1].eval, pos), 0u);
    EXPECT_EQ(material_lock_at(search_threads[0].eval, pos), 0u);
}
