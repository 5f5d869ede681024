// Helper threads inside the process: the start signal, their creation and end when the count
// changes, a search shared with them, and a one-thread search that no helper touches.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "board/move.h"
#include "board/movegen.h"
#include "board/position.h"
#include "protocol/go.h"
#include "protocol/option.h"
#include "protocol/position.h"
#include "protocol/uci.h"
#include "search/thread.h"
#include "search/tt.h"
#include "search/types.h"
#include "support.h"

namespace {

const char* const Middlegame = "r1bq1rk1/pp1nbppp/2p1pn2/3p4/2PP4/2NBPN2/PP3PPP/R1BQ1RK1 w - - 2 8";

// The process has exactly the search threads: this one and the helpers. What the test's
// runtime adds is allowed for (a sanitizer's thread, started with the first helper; GoogleTest's
// watcher of thread-local values on Windows).
void expect_search_threads(int threads) {
    const int count = own_thread_count();
    EXPECT_GE(count, threads);
    EXPECT_LE(count, threads + test_target().extra_threads);
}

bool is_legal(const char* fen, Move move) {
    Position pos;
    board_from_fen(pos, fen);
    MoveList list;
    movegen_legal(list, pos);
    for (int i = 0; i < list.count; ++i) {
        if (list.moves[i] == move) return true;
    }
    return false;
}

class Helpers : public testing::Test {
protected:
    // Once per process: a second set-up would drop the hash table of a prepared engine (as
    // --gtest_repeat runs the suite again).
    static void SetUpTestSuite() {
        if (!prepared) engine_init();
    }
    void SetUp() override {
        option_store("OwnBook", "false");
        // Every helper searches, however few processors the machine has.
        threads_fit_processors = false;
        search_shared.quiet = true;  // no input read, nothing printed
        engine_prepare();
    }
    // Helpers waiting at the end of the process would hold up its exit.
    void TearDown() override {
        search_shared.bitbase_probe = nullptr;
        set_threads("1");
    }

    static void set_threads(const char* count) {
        ASSERT_TRUE(option_store("Number of Threads", count));
        engine_change_thread_count();
    }

    // Waits (a minute at most) until helper t, released without thread 0, has set done.
    static bool wait_until_done(int t) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!search_threads[t].control.done.load() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        return search_threads[t].control.done.load();
    }

    // "go depth N" on a fresh table, as the command runs it.
    static void search_depth(const char* fen, int depth) {
        tt_clear();
        board_from_fen(game_position, fen);
        search_clear();
        search_shared.limits.depth_limited = true;
        search_shared.limits.depth_limit = depth;
        searching = true;
        search_launch({});
        searching = false;
    }
};

}  // namespace

TEST(StartSignal, KeepsEveryPostMadeBeforeTheWait) {
    StartSignal signal;
    signal_post(signal);
    signal_post(signal);
    signal_wait(signal);  // would block for ever if a post had been lost
    signal_wait(signal);
    EXPECT_EQ(signal.count, 0);

    // A waiter that is already blocked is released by a later post.
    std::atomic<bool> released{false};
    std::thread waiter([&] {
        signal_wait(signal);
        released.store(true);
    });
    signal_post(signal);
    waiter.join();
    EXPECT_TRUE(released.load());
    EXPECT_EQ(signal.count, 0);
}

TEST_F(Helpers, OneThreadHasNoHelperAndTheSameNodeCountBeforeAndAfterMore) {
    EXPECT_EQ(thread_count, 1);
    EXPECT_EQ(threads_helper_count(), 0);
    expect_search_threads(1);
    search_depth(Middlegame, 7);
    const std::uint64_t nodes = search_total_nodes();
    EXPECT_EQ(nodes, search_threads[0].current.nodes.load());
    EXPECT_EQ(search_threads[1].current.nodes.load(), 0u);
    const Move move = threads_best_line().move;
    EXPECT_TRUE(is_legal(Middlegame, move));

    // Helpers come and go; one thread afterwards searches exactly the same tree.
    set_threads("4");
    search_depth(Middlegame, 5);
    set_threads("1");
    EXPECT_EQ(threads_helper_count(), 0);
    expect_search_threads(1);
    search_depth(Middlegame, 7);
    EXPECT_EQ(search_total_nodes(), nodes);
    EXPECT_EQ(threads_best_line().move, move);
}

TEST_F(Helpers, CountChangesEndTheOldHelpersAndStartTheNew) {
    const struct {
        const char* option;
        int threads;
    } steps[] = {{"1", 1}, {"4", 4}, {"20", 20}, {"80", 64}, {"1", 1}, {"2", 2}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.option);
        set_threads(step.option);
        EXPECT_EQ(thread_count, step.threads);
        EXPECT_EQ(threads_helper_count(), step.threads - 1);
        expect_search_threads(step.threads);

        search_depth(Middlegame, 5);
        EXPECT_TRUE(is_legal(Middlegame, threads_best_line().move));
        EXPECT_GE(search_threads[0].best_lines[0].depth, 5);
        std::uint64_t sum = 0;
        for (int t = 0; t < MaxThreads; ++t) {
            SCOPED_TRACE(t);
            const std::uint64_t nodes = search_threads[t].current.nodes.load();
            sum += nodes;
            if (t >= step.threads) {
                EXPECT_EQ(nodes, 0u);
            } else if (t >= 1) {
                EXPECT_TRUE(search_threads[t].control.done.load());
            }
        }
        EXPECT_EQ(search_total_nodes(), sum);
    }
}

// Thread 0 stops on the node limit, which counts every thread; the helpers then stop too.
TEST_F(Helpers, NodeLimitCountsEveryThreadAndStopsThemAll) {
    set_threads("4");
    tt_clear();
    board_from_fen(game_position, Middlegame);
    search_clear();
    search_shared.limits.node_limited = true;
    search_shared.limits.node_limit = 300000;
    searching = true;
    search_launch({});
    searching = false;
    EXPECT_GE(search_total_nodes(), 300000u);
    for (int t = 1; t < 4; ++t) {
        SCOPED_TRACE(t);
        EXPECT_TRUE(search_threads[t].control.done.load());
        EXPECT_TRUE(search_threads[t].control.stop.load());
        EXPECT_GT(search_threads[t].current.nodes.load(), 0u);
    }
    EXPECT_TRUE(is_legal(Middlegame, threads_best_line().move));
}

// Bare kings: every iteration is tiny. Released without a search of thread 0 that would stop
// them, the helpers complete depth 63, set done and wait; the next search finds them ready.
TEST_F(Helpers, HelperThatCompletesEveryDepthWaitsForTheNextSearch) {
    for (bool diverge : {false, true}) {
        // Helpers that leave out depths by their pattern still end on the last depth.
        SCOPED_TRACE(diverge);
        threads_diverge = diverge;
        set_threads("4");
        const char* const bare = "8/8/8/4k3/8/8/8/4K3 w - - 0 1";
        tt_clear();
        search_clear();
        board_from_fen(search_shared.root_position, bare);
        movegen_legal(search_shared.root_list, search_shared.root_position);
        tt_new_search();
        threads_search_start();
        for (int t = 1; t < 4; ++t) {
            SCOPED_TRACE(t);
            ASSERT_TRUE(wait_until_done(t));
            EXPECT_FALSE(search_threads[t].control.stop.load());
            EXPECT_EQ(search_threads[t].best_lines[0].depth, MaxIterationDepth);
            EXPECT_EQ(search_threads[t].best_lines[0].value, 0);
        }
        EXPECT_EQ(threads_helper_count(), 3);

        // Released again and done again (a busy machine may give a helper its first turn only
        // after thread 0 has finished, so it may end without a node).
        search_depth(Middlegame, 5);
        for (int t = 1; t < 4; ++t) EXPECT_TRUE(search_threads[t].control.done.load()) << t;
        EXPECT_TRUE(is_legal(Middlegame, threads_best_line().move));
    }
    threads_diverge = false;
}

namespace {

std::atomic<std::uint64_t> table_answers{0};

// A table that knows every position, a draw.
bool answer_every_position(const Position&, int& score) {
    table_answers.fetch_add(1, std::memory_order_relaxed);
    score = 0;
    return true;
}

}  // namespace

// Each thread counts its own table hits, up to the 64th: released without thread 0 in a
// three-men ending that the table answers everywhere, each helper probes every node below its
// roots once (one root a depth), and the sum the reports show is every probe that answered.
TEST_F(Helpers, EveryThreadCountsItsOwnTableHits) {
    set_threads("64");
    ASSERT_EQ(threads_helper_count(), MaxThreads - 1);
    tt_clear();
    search_clear();
    board_from_fen(search_shared.root_position, "8/8/8/4k3/8/8/8/3QK3 w - - 0 1");
    movegen_legal(search_shared.root_list, search_shared.root_position);
    search_shared.bitbase_probe = answer_every_position;
    table_answers.store(0);
    tt_new_search();
    threads_search_start();
    for (int t = 1; t < MaxThreads; ++t) ASSERT_TRUE(wait_until_done(t)) << t;
    for (int t = 1; t < MaxThreads; ++t) {
        SCOPED_TRACE(t);
        const std::uint64_t hits = search_threads[t].current.tb_hits.load();
        EXPECT_EQ(search_threads[t].best_lines[0].depth, MaxIterationDepth);
        EXPECT_GT(hits, 0u);
        EXPECT_EQ(hits, search_threads[t].current.nodes.load() - MaxIterationDepth);
    }
    EXPECT_EQ(search_threads[0].current.tb_hits.load(), 0u);  // thread 0 did not search
    EXPECT_EQ(search_total_tb_hits(), table_answers.load());
}

// More threads than processors: only as many helpers search as the processors leave beside
// thread 0; the others stay waiting and are released again once they fit.
TEST_F(Helpers, NoMoreThreadsSearchThanProcessors) {
    const int processors = processors_available();
    if (processors + 2 > MaxThreads) GTEST_SKIP() << processors << " processors";
    threads_fit_processors = true;
    set_threads(std::to_string(processors + 2).c_str());
    EXPECT_EQ(threads_helper_count(), processors + 1);
    expect_search_threads(processors + 2);
    search_depth(Middlegame, 6);
    EXPECT_TRUE(is_legal(Middlegame, threads_best_line().move));
    // A released helper has searched and set done (a fast search may stop it before its first
    // node); one held back was never released: no done, no node.
    for (int t = 1; t < processors + 2; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(search_threads[t].control.done.load(), t < processors);
        if (t >= processors) {
            EXPECT_EQ(search_threads[t].current.nodes.load(), 0u);
        }
    }
    threads_fit_processors = false;
    search_depth(Middlegame, 6);
    for (int t = 1; t < processors + 2; ++t) EXPECT_TRUE(search_threads[t].control.done.load()) << t;
}
