// tests/unit/bitbase/test_tables.h: the tables the build makes for the tests, loaded in this
// process for the tests that ask the library themselves.
#pragma once

#include <gtest/gtest.h>

#include "bitbase/egbb_api.h"
#include "protocol/uci.h"

// Sets the board tables up and loads every table of the tests' directory (at least one).
inline void load_test_tables() {
    engine_init();
    char directory[] = VARNEL_EGBB_TEST_DIR;
    ASSERT_GT(load_egbb_5men(directory, 0, 0), 0);
}
