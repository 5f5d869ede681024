// The shared table under concurrent stores: two threads keep writing different positions into
// one slot while a third probes both keys. A probe must never pair one store's key with the
// other store's move, depth, bound or value.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <chrono>

#include "protocol/option.h"
#include "protocol/uci.h"
#include "search/tt.h"

namespace {

// Keys that share their low 32 bits fall into one cluster.
constexpr std::uint64_t ClusterKey(int n) { return (static_cast<std::uint64_t>(n) << 32) | 0x5678u; }

// What each writer stores: a move of its own and values in a band of its own; the depth
// varies with the round, so that both words of the slot change at every store.
struct Writer {
    std::uint64_t key;
    Move move;
    int value_base;
};
constexpr Writer Writers[2] = {{ClusterKey(1), 0x0A0A, 1000}, {ClusterKey(2), 0x0B0B, -2000}};
constexpr std::uint64_t WantedHits = 100000;  // probes that found each key
constexpr int DeepDepth = 200;  // the cluster's other slots: never the victim

bool belongs_to(const TtProbe& probe, const Writer& w) {
    return probe.move == w.move && probe.value >= w.value_base && probe.value < w.value_base + 500 &&
           probe.depth >= 1 && probe.depth <= 50 && probe.flags == (TtLower | TtUpper);
}

}  // namespace

TEST(TableTearing, AProbeNeverReturnsTheDataOfAnotherKey) {
    engine_init();
    option_set_defaults();
    ASSERT_EQ(tt_alloc(4), 4);
    tt_new_search();
    // Three slots of the cluster hold deep exact entries of this search, so that the two
    // writers always take (and take back) the fourth.
    for (int n = 10; n < 13; ++n) tt_store(ClusterKey(n), 0x0101, DeepDepth, 0, -1, 1, 0);

    // The writers store until the prober has seen enough of both keys (or a time limit passes
    // on a very busy machine); the prober starts once both are writing.
    std::atomic<int> started{0};
    std::atomic<bool> stop{false};
    auto writer = [&](const Writer& w) {
        started.fetch_add(1);
        for (int i = 0; !stop.load(std::memory_order_relaxed); ++i) {
            // Depth 1 .. 50 and an exact value in the writer's band (window -30000 .. 30000).
            tt_store(w.key, w.move, 1 + i % 50, w.value_base + i % 500, -ValueMate, ValueMate, 0);
        }
    };
    std::thread first(writer, Writers[0]);
    std::thread second(writer, Writers[1]);
    while (started.load() < 2) std::this_thread::yield();

    std::uint64_t hits[2] = {0, 0};
    std::uint64_t foreign[2] = {0, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((hits[0] < WantedHits || hits[1] < WantedHits) && std::chrono::steady_clock::now() < deadline) {
        for (int round = 0; round < 1000; ++round) {
            for (int k = 0; k < 2; ++k) {
                const TtProbe probe = tt_probe(Writers[k].key, 0);
                if (!probe.found) continue;
                ++hits[k];
                if (!belongs_to(probe, Writers[k])) ++foreign[k];
            }
        }
    }
    stop.store(true);
    first.join();
    second.join();

    EXPECT_EQ(foreign[0], 0u) << "of " << hits[0] << " hits";
    EXPECT_EQ(foreign[1], 0u) << "of " << hits[1] << " hits";
    // Both keys were seen while the slot changed hands, or the test proved nothing.
    EXPECT_GE(hits[0], WantedHits);
    EXPECT_GE(hits[1], WantedHits);
    // The deep entries were never taken: only the fourth slot changed hands.
    for (int n = 10; n < 13; ++n) {
        const TtProbe probe = tt_probe(ClusterKey(n), 0);
        EXPECT_TRUE(probe.found);
        EXPECT_EQ(probe.depth, DeepDepth);
    }
    // At the end the slot holds one writer's store whole, or (when the two last stores crossed,
    // one's data word with the other's check word) a torn pair that neither key matches.
    const TtProbe last[2] = {tt_probe(Writers[0].key, 0), tt_probe(Writers[1].key, 0)};
    EXPECT_FALSE(last[0].found && last[1].found);
    for (int k = 0; k < 2; ++k) {
        if (last[k].found) {
            EXPECT_TRUE(belongs_to(last[k], Writers[k]));
        }
    }
}
