#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/WallClockRate.h"

using namespace platform;

namespace {

constexpr std::int64_t kStart = 1'600'000'000'000;

class MainLoopTest : public ::testing::Test {
protected:
    void SetUp() override { loop.reset(kStart); }
    void TearDown() override { loop.reset(kStart); }
    MainLoop& loop = MainLoop::main();
};

}  // namespace

TEST_F(MainLoopTest, OneSecondTimerTicksExactlyOncePerSecondOverAVirtualHour) {
    std::vector<std::int64_t> at;
    loop.callEvery(1.0, [&] { at.push_back(loop.nowMs()); });
    loop.advance(3600);
    ASSERT_EQ(at.size(), 3600u);
    for (std::size_t k = 0; k < at.size(); ++k) ASSERT_EQ(at[k], kStart + 1000 * std::int64_t(k + 1)) << k;
    EXPECT_EQ(loop.nowMs(), kStart + 3'600'000);
}

TEST_F(MainLoopTest, RepeatingTimerDoesNotDriftWithAwkwardIntervals) {
    int ticks = 0;
    loop.callEvery(0.3, [&] { ++ticks; });
    loop.advance(30);
    EXPECT_EQ(ticks, 100);
    loop.advance(0.29);
    EXPECT_EQ(ticks, 100);
    loop.advance(0.01);
    EXPECT_EQ(ticks, 101);
}

TEST_F(MainLoopTest, DelayedCallsCancel) {
    std::vector<std::string> log;
    auto a = loop.callAfter(2, [&] { log.push_back("a"); });
    auto b = loop.callAfter(1, [&] { log.push_back("b"); });
    EXPECT_TRUE(loop.isScheduled(a));
    EXPECT_TRUE(loop.cancel(a));
    EXPECT_FALSE(loop.cancel(a));
    EXPECT_FALSE(loop.isScheduled(a));
    loop.advance(5);
    EXPECT_EQ(log, (std::vector<std::string>{"b"}));
    EXPECT_FALSE(loop.isScheduled(b));  // one shot: gone once fired
    EXPECT_FALSE(loop.cancel(b));
}

// 0 is no timer's id (callers keep it for "none yet"): with a free slot about, it must not
// free that slot again, which would hand it to two later timers and lose the first of them.
TEST_F(MainLoopTest, TheIdOfNoTimerNamesNoTimer) {
    std::vector<std::string> log;
    loop.callAfter(1, [&] { log.push_back("first"); });
    loop.advance(1);  // its slot is free now
    EXPECT_FALSE(loop.isScheduled(0));
    EXPECT_FALSE(loop.cancel(0));
    EXPECT_FALSE(loop.reschedule(0, 1));
    auto a = loop.callAfter(1, [&] { log.push_back("a"); });
    auto b = loop.callAfter(1, [&] { log.push_back("b"); });
    EXPECT_TRUE(loop.isScheduled(a));
    EXPECT_TRUE(loop.isScheduled(b));
    EXPECT_EQ(loop.timerCount(), 2u);
    loop.advance(1);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "a", "b"}));
}

TEST_F(MainLoopTest, RepeatingTimerCancelledFromItsOwnTickStops) {
    int ticks = 0;
    MainLoop::TimerId id = 0;
    id = loop.callEvery(1, [&] {
        if (++ticks == 3) loop.cancel(id);
    });
    loop.advance(10);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(loop.timerCount(), 0u);
}

TEST_F(MainLoopTest, OwnerCancelsAllItsCalls) {
    int mine = 0, other = 0;
    int owner = 0;
    loop.callAfter(1, &owner, [&] { ++mine; });
    loop.callEvery(1, &owner, [&] { ++mine; });
    loop.callAfter(1, [&] { ++other; });
    EXPECT_EQ(loop.cancelAll(&owner), 2u);
    loop.advance(3);
    EXPECT_EQ(mine, 0);
    EXPECT_EQ(other, 1);
}

TEST_F(MainLoopTest, AdvanceFiresInTimeOrderAndSameInstantInScheduleOrder) {
    std::vector<std::string> log;
    auto record = [&](std::string s) { return [&, s] { log.push_back(s + "@" + std::to_string(loop.nowMs() - kStart)); }; };
    loop.callAfter(3, record("c"));
    loop.callAfter(1, record("a1"));
    loop.callAfter(1, record("a2"));
    loop.callAfter(2, [&] {
        log.push_back("b@" + std::to_string(loop.nowMs() - kStart));
        loop.callAfter(0.5, record("nested"));  // scheduled from a timer: at 2.5 s, still inside
        loop.post(record("posted"));
    });
    loop.advance(10);
    EXPECT_EQ(log, (std::vector<std::string>{"a1@1000", "a2@1000", "b@2000", "posted@2000", "nested@2500",
                                             "c@3000"}));
}

TEST_F(MainLoopTest, RunUntilIdleNeverMovesTheVirtualClock) {
    int posted = 0, timer = 0, immediate = 0;
    loop.post([&] { ++posted; });
    loop.callAfter(1, [&] { ++timer; });
    loop.callAfter(0, [&] { ++immediate; });
    loop.runUntilIdle();
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(immediate, 1);
    EXPECT_EQ(timer, 0);
    EXPECT_EQ(loop.nowMs(), kStart);
    EXPECT_EQ(loop.msUntilNextTimer(), 1000);
}

TEST_F(MainLoopTest, RunJumpsFromTimerToTimerUntilNothingIsLeftOrQuit) {
    int ticks = 0;
    loop.callAfter(7200, [&] { ++ticks; });
    loop.callAfter(60, [&] { ++ticks; });
    loop.run();
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(loop.nowMs(), kStart + 7'200'000);

    int repeats = 0;
    loop.callEvery(1, [&] {
        if (++repeats == 10) loop.quit();
    });
    loop.run();
    EXPECT_EQ(repeats, 10);
    EXPECT_EQ(loop.msUntilNextTimer(), 1000);  // still scheduled; quit only left the loop
}

// What a task captured is let go outside the loop's lock, as soon as it ran: its destructor may
// post, schedule or cancel. A task that throws leaves the loop usable.
TEST_F(MainLoopTest, WhatATaskHeldGoesOutsideTheLockAndAThrowLeavesTheLoopUsable) {
    struct PostsWhenGone {
        MainLoop* loop = nullptr;
        std::vector<std::string>* log = nullptr;
        std::string name;
        ~PostsWhenGone() {
            if (!loop) return;
            log->push_back(name + " gone");
            loop->post([log = log, name = name] { log->push_back("after " + name); });
        }
    };
    std::vector<std::string> log;
    auto holder = [&](const char* name) {
        auto h = std::make_shared<PostsWhenGone>();
        h->log = &log;
        h->name = name;
        h->loop = &loop;
        return h;
    };
    loop.post([h = holder("posted")] { h->log->push_back("posted ran"); });
    loop.callAfter(1, [h = holder("once")] { h->log->push_back("once ran"); });
    MainLoop::TimerId every = 0;
    every = loop.callEvery(2, [&, h = holder("every")] {
        log.push_back("every ran");
        loop.cancel(every);  // the running tick holds the last reference now
    });
    loop.run();
    EXPECT_EQ(log, (std::vector<std::string>{"posted ran", "posted gone", "after posted", "once ran", "once gone",
                                             "after once", "every ran", "every gone", "after every"}));

    loop.post([] { throw std::runtime_error("task failed"); });
    loop.callAfter(1, [&] { log.push_back("next"); });
    EXPECT_THROW(loop.run(), std::runtime_error);
    loop.run();
    EXPECT_EQ(log.back(), "next");
    EXPECT_EQ(loop.timerCount(), 0u);
}

TEST_F(MainLoopTest, PostFromOtherThreadsAndPostAndWait) {
    std::atomic<int> sum{0};
    std::vector<std::thread> threads;
    for (int i = 1; i <= 4; ++i)
        threads.emplace_back([&, i] {
            loop.post([&, i] {
                EXPECT_TRUE(loop.isMainThread());
                sum += i;
            });
        });
    for (auto& t : threads) t.join();
    loop.runUntilIdle();
    EXPECT_EQ(sum.load(), 10);

    bool inline_ran = false;
    loop.postAndWait([&] { inline_ran = true; });  // on main: runs in place
    EXPECT_TRUE(inline_ran);

    std::atomic<bool> done{false};
    int value = 0;
    std::thread worker([&] {
        EXPECT_FALSE(loop.isMainThread());
        loop.postAndWait([&] { value = 42; });
        EXPECT_EQ(value, 42);  // the task finished before postAndWait returned
        done = true;
    });
    EXPECT_TRUE(loop.runUntil([&] { return done.load(); }, 5.0));
    worker.join();
}

TEST_F(MainLoopTest, ResetReleasesThreadsWaitingOnDroppedTasks) {
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        loop.postAndWait([] {});
        returned = true;
    });
    while (loop.pendingTaskCount() == 0) std::this_thread::yield();
    loop.reset(kStart);
    worker.join();
    EXPECT_TRUE(returned.load());
}

TEST_F(MainLoopTest, TimerObjectsInvalidateAndStopOnDestruction) {
    int repeats = 0, once = 0;
    auto repeating = Timer::scheduled(1, true, [&] { ++repeats; });
    auto single = Timer::scheduled(1.5, false, [&] { ++once; });
    EXPECT_TRUE(repeating->isValid());
    loop.advance(2);
    EXPECT_EQ(repeats, 2);
    EXPECT_EQ(once, 1);
    EXPECT_FALSE(single->isValid());
    repeating->invalidate();
    EXPECT_FALSE(repeating->isValid());
    loop.advance(5);
    EXPECT_EQ(repeats, 2);

    auto dropped = Timer::scheduled(1, true, [&] { ++repeats; });
    dropped.reset();
    loop.advance(5);
    EXPECT_EQ(repeats, 2);
}

// A one-shot timer moved on again and again (a time-out held off by every position) fires
// once, at its last time, in order with the others due then; one brought forward fires early.
TEST_F(MainLoopTest, RestartedTimerFiresOnceAtItsLastTime) {
    std::vector<std::string> fired;
    auto note = [&](std::string what) { return [&, what] { fired.push_back(what + "@" + std::to_string(loop.nowMs() - kStart)); }; };
    auto held = Timer::scheduled(10, false, note("held"));
    auto other = Timer::scheduled(25, false, note("other"));
    for (int second = 1; second <= 15; ++second) {
        loop.advance(1);
        ASSERT_TRUE(held->restart(10));  // due at second + 10
    }
    loop.advance(5);
    EXPECT_TRUE(fired.empty());
    loop.advance(10);
    EXPECT_EQ(fired, (std::vector<std::string>{"held@25000", "other@25000"}));
    EXPECT_FALSE(held->restart(10));  // fired: nothing left to move

    fired.clear();
    auto early = Timer::scheduled(10, false, note("early"));
    loop.advance(3);
    ASSERT_TRUE(early->restart(10));
    ASSERT_TRUE(early->restart(1));
    loop.advance(30);
    EXPECT_EQ(fired, (std::vector<std::string>{"early@34000"}));

    // Put off, then cancelled: nothing fires and nothing stays queued.
    auto cancelled = Timer::scheduled(5, false, note("cancelled"));
    loop.advance(1);
    ASSERT_TRUE(cancelled->restart(5));
    cancelled->invalidate();
    EXPECT_EQ(loop.timerCount(), 0u);
    EXPECT_EQ(loop.msUntilNextTimer(), -1);
    loop.advance(30);
    EXPECT_EQ(fired, (std::vector<std::string>{"early@34000"}));
}

// Calls cancelled, or moved earlier, in great numbers (a timer per position): what stays is
// exactly the live calls, the next one is a live one, and run() stops when they are done
// instead of jumping to where a cancelled call was due.
TEST_F(MainLoopTest, CancelledAndMovedCallsLeaveNothingBehind) {
    std::vector<std::string> fired;
    auto note = [&](std::string what) { return [&, what] { fired.push_back(what + "@" + std::to_string(loop.nowMs() - kStart)); }; };
    for (int i = 0; i < 5000; ++i) {
        auto far = loop.callAfter(1000 + i, note("far"));
        auto near = loop.callAfter(2 + i % 7, note("near"));
        EXPECT_TRUE(loop.cancel(i % 2 ? far : near));
        EXPECT_TRUE(loop.cancel(i % 2 ? near : far));
    }
    EXPECT_EQ(loop.timerCount(), 0u);
    EXPECT_EQ(loop.msUntilNextTimer(), -1);
    auto moved = loop.callAfter(50, note("moved"));
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(loop.reschedule(moved, 40.0 - i * 0.01));  // earlier each time
    auto kept = loop.callAfter(45, note("kept"));
    auto gone = loop.callAfter(20, note("gone"));
    EXPECT_EQ(loop.msUntilNextTimer(), 20000);
    loop.cancel(gone);
    EXPECT_EQ(loop.msUntilNextTimer(), 30010);
    EXPECT_EQ(loop.timerCount(), 2u);
    loop.run();
    EXPECT_EQ(fired, (std::vector<std::string>{"moved@30010", "kept@45000"}));
    EXPECT_EQ(loop.nowMs() - kStart, 45000);
    EXPECT_FALSE(loop.isScheduled(kept));

    // A call gone leaves its id behind: a later call never answers to it.
    fired.clear();
    const auto gone2 = loop.callAfter(1, note("gone"));
    ASSERT_TRUE(loop.cancel(gone2));
    const auto after = loop.callAfter(1, note("after"));
    EXPECT_NE(after, gone2);
    EXPECT_FALSE(loop.cancel(gone2));
    EXPECT_FALSE(loop.reschedule(gone2, 5));
    EXPECT_FALSE(loop.isScheduled(gone2));
    EXPECT_TRUE(loop.isScheduled(after));
    loop.advance(1);
    EXPECT_EQ(fired, (std::vector<std::string>{"after@46000"}));
}

TEST_F(MainLoopTest, WallClockRunsTimersAndWakesOnPosts) {
    loop.useWallClock();
    EXPECT_FALSE(loop.isVirtual());
    std::int64_t before = loop.nowMs();
    int fired = 0;
    loop.callAfter(0.05, [&] { ++fired; });
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        loop.post([&] { loop.callAfter(0.06, [&] { loop.quit(); }); });
    });
    loop.run();
    poster.join();
    EXPECT_EQ(fired, 1);
    EXPECT_GE(loop.nowMs() - before, 50);
}

// A wall clock at 50 times: the program's time goes on from where it stood, 50 times as fast,
// and a timer waits its interval in that time.
TEST_F(MainLoopTest, AFastWallClockRunsTimeAndTimersThatManyTimesFaster) {
    loop.useWallClock();
    const std::int64_t real = loop.nowMs();
    setWallClockRate(50);
    const std::int64_t before = loop.nowMs();
    EXPECT_NEAR(static_cast<double>(before), static_cast<double>(real), 100);  // no jump
    const auto realStart = std::chrono::steady_clock::now();
    double firedAt = 0;
    loop.callAfter(10.0, [&] {
        firedAt = loop.now();
        loop.quit();
    });
    loop.run();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count();
    EXPECT_GE(firedAt - static_cast<double>(before) / 1000.0, 10.0);
    // 10 s of the program's time in about 0.2 s; far less than the 10 s a plain wall clock takes.
    EXPECT_GE(took, 0.18);
    EXPECT_LT(took, 3.0);
    EXPECT_GE(loop.nowMs() - before, 10'000);
    setWallClockRate(1);  // back to real time from here
    const std::int64_t now = loop.nowMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_LT(loop.nowMs() - now, 500);
}

TEST_F(MainLoopTest, WakeUpHandlerHearsNewWorkFromAnyThread) {
    std::atomic<int> wakes{0};
    loop.setWakeUpHandler([&] { ++wakes; });
    std::thread([&] { loop.post([] {}); }).join();
    loop.callAfter(1, [] {});
    loop.callEvery(1, [] {});
    loop.quit();
    loop.setWakeUpHandler(nullptr);
    loop.post([] {});
    EXPECT_EQ(wakes.load(), 4);
    EXPECT_TRUE(loop.runOneStep(0));   // ran the posted task
    EXPECT_TRUE(loop.runOneStep(0));   // and the second
    EXPECT_FALSE(loop.runOneStep(0));  // nothing due
}

TEST(MainLoopThreads, TheFirstThreadIsMainUntilAnotherIsAdopted) {
    MainLoop fresh;
    bool onWorker = true;
    std::thread([&] { onWorker = fresh.isMainThread(); }).join();  // touching it first adopts nothing
    EXPECT_FALSE(onWorker);
    EXPECT_TRUE(fresh.isMainThread());
    std::thread([&] {
        fresh.adoptCurrentThreadAsMain();
        onWorker = fresh.isMainThread();
    }).join();
    EXPECT_TRUE(onWorker);
    EXPECT_FALSE(fresh.isMainThread());
}
