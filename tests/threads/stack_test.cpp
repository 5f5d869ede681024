// Every search thread's stack holds the deepest search: a helper gets the size it is started
// with, and on Windows the main thread, which searches as thread 0, gets as much from the
// program file.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>

#include "platform/platform.h"
#include "search/thread.h"
#include "support.h"

namespace {
std::atomic<std::size_t> helper_stack{0};

void record_stack(int) { helper_stack.store(own_stack_bytes()); }
}  // namespace

TEST(ThreadStack, HelperHasTheStackItIsStartedWith) {
    helper_stack.store(0);
    thread_join(thread_start(record_stack, 0, HelperStackBytes));
    EXPECT_GE(helper_stack.load(), HelperStackBytes);
}

#ifdef _WIN32
// Windows gives a program's main thread 1 MB unless its file reserves more.
TEST(ThreadStack, MainThreadHoldsWhatAHelperHolds) {
    EXPECT_GE(own_stack_bytes(), HelperStackBytes);
}
#endif
