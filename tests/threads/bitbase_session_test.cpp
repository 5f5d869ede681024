// The engine searching on sixteen threads with varnel's endgame table library, over the pipe:
// it mates by the tables' distance. The engine is the test target's, with that target's library;
// this process reads the same tables to referee.
#include <gtest/gtest.h>

#include "bitbase/egbb_api.h"
#include "board/types.h"
#include "protocol/uci.h"
#include "support.h"
#include "table_play.h"

TEST(BitbaseThreads, SixteenSearchThreadsMateByTheTables) {
    engine_init();
    char directory[] = VARNEL_EGBB_TEST_DIR;
    ASSERT_GT(load_egbb_5men(directory, 0, 0), 0);
    const TableGame game{"KRK", "7K/6R1/5k2/8/8/8/8/8 w - - 0 1", White, 31, 0};
    table_play(test_target().egbb_test_dir, game, {"go depth 9", 16});
}
