// The stopwatch: stacked and named marks on the main loop's clock.
#include <gtest/gtest.h>

#include "framework/common/KVBenchmark.h"
#include "platform/MainLoop.h"

namespace {

TEST(BenchmarkStopwatchTest, MarksMeasureOnTheLoopsClockAndAreDropped) {
    auto& loop = platform::MainLoop::main();
    loop.reset();
    loop.adoptCurrentThreadAsMain();
    EXPECT_EQ(KVBenchmark::toc(), -1);  // empty stack: nothing
    EXPECT_EQ(KVBenchmark::namedToc("unknown"), -1);

    KVBenchmark::tic();
    loop.advance(2);
    KVBenchmark::tic("inner");
    KVBenchmark::namedTicMessage("load", "loading");
    loop.advance(1);
    EXPECT_DOUBLE_EQ(KVBenchmark::toc(), 1);   // the inner mark
    EXPECT_DOUBLE_EQ(KVBenchmark::toc(), 3);   // the outer mark
    EXPECT_EQ(KVBenchmark::toc(), -1);
    EXPECT_DOUBLE_EQ(KVBenchmark::namedToc("load"), 1);
    EXPECT_EQ(KVBenchmark::namedToc("load"), -1);
    loop.reset();
}

}  // namespace
