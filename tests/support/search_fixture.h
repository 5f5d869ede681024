// tests/support/search_fixture.h: a fixture for tests that run the search in this process, on
// thread 0, as "go" runs it, with nothing printed and no input read.
#pragma once

#include <gtest/gtest.h>

#include <climits>

#include "protocol/settings.h"
#include "protocol/uci.h"
#include "search/history.h"
#include "search/thread.h"
#include "search/tt.h"
#include "search/types.h"

// A line of one move with an exact value, as a search that found it at that depth records it.
inline BestLine one_move_line(Move move, int value, int depth) {
    BestLine line{};
    line.move = move;
    line.value = value;
    line.flags = BoundExact;
    line.depth = depth;
    line.pv[0] = move;
    return line;
}

class ThreadZeroSearch : public testing::Test {
protected:
    static void SetUpTestSuite() {
        engine_init();
        engine_prepare();
    }
    void SetUp() override {
        search_shared.quiet = true;
        tt_clear();
        search_clear();
        search_read_settings();
        history_clear(search_threads[0]);
        never_poll();
    }
    void TearDown() override { search_shared.quiet = false; }

    // The poll reads standard input; these tests keep it out of the way unless they mean it.
    static void never_poll() {
        search_threads[0].control.poll_countdown = INT_MAX;
        search_threads[0].control.poll_interval = INT_MAX;
    }
};
