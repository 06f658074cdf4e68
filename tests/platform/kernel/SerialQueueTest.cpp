#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/SerialQueue.h"

using namespace platform;
using namespace std::chrono_literals;

TEST(SerialQueue, RunsTasksInOrderOnOneOtherThread) {
    std::vector<int> order;
    std::thread::id worker;
    {
        SerialQueue q("test");
        for (int i = 0; i < 100; ++i)
            q.async([&, i] {
                if (i == 0) worker = std::this_thread::get_id();
                EXPECT_EQ(std::this_thread::get_id(), worker);
                order.push_back(i);
            });
    }  // the destructor finishes queued work
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
    EXPECT_NE(worker, std::this_thread::get_id());
}

namespace {
int threadsOfThisProcess() {
    int n = 0;
    for ([[maybe_unused]] const auto& t : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}
}  // namespace

// Queues are made at start-up for work that may never come: no thread until the first task,
// and ending a queue that never ran one waits for nothing.
TEST(SerialQueue, StartsItsThreadWithItsFirstTask) {
    const int before = threadsOfThisProcess();
    { SerialQueue unused("unused"); EXPECT_EQ(threadsOfThisProcess(), before); }
    SerialQueue q("lazy");
    EXPECT_FALSE(q.isCurrent());
    EXPECT_EQ(threadsOfThisProcess(), before);
    EXPECT_TRUE(q.syncResult<bool>([&] { return q.isCurrent(); }));
    EXPECT_EQ(threadsOfThisProcess(), before + 1);
    q.async([] {});
    EXPECT_EQ(threadsOfThisProcess(), before + 1);
}

TEST(SerialQueue, SyncWaitsAndRunsInPlaceWhenAlreadyOnTheQueue) {
    SerialQueue q("db");
    EXPECT_FALSE(q.isCurrent());
    int n = q.syncResult<int>([&] {
        EXPECT_TRUE(q.isCurrent());
        int inner = 0;
        q.sync([&] { inner = 5; });  // would deadlock if it queued behind itself
        return inner + 1;
    });
    EXPECT_EQ(n, 6);

    std::atomic<bool> slowDone{false};
    q.async([&] {
        std::this_thread::sleep_for(20ms);
        slowDone = true;
    });
    q.sync([] {});
    EXPECT_TRUE(slowDone.load());  // sync ran after what was queued before it
    EXPECT_EQ(q.label(), "db");
}

TEST(SerialQueue, ExceptionsReachSyncCallersAndDoNotStopTheQueue) {
    SerialQueue q("q");
    EXPECT_THROW(q.sync([] { throw std::runtime_error("x"); }), std::runtime_error);
    q.async([] { throw std::runtime_error("ignored"); });
    EXPECT_EQ(q.syncResult<int>([] { return 3; }), 3);
}

TEST(OperationQueue, RespectsMaxConcurrent) {
    OperationQueue q(2);
    std::atomic<int> now{0}, peak{0};
    for (int i = 0; i < 12; ++i)
        q.add([&] {
            int n = ++now;
            int p = peak.load();
            while (n > p && !peak.compare_exchange_weak(p, n)) {
            }
            std::this_thread::sleep_for(5ms);
            --now;
        });
    q.waitUntilAllFinished();
    EXPECT_EQ(peak.load(), 2);
    EXPECT_EQ(q.count(), 0u);
}

// Operations added one after another, each done before the next, share one worker; operations
// that can only finish together (each waits until all four run) still get a worker each.
TEST(OperationQueue, StartsWorkersAsTheOperationsNeedThem) {
    OperationQueue q(4);
    std::mutex m;
    std::set<std::thread::id> workers;
    for (int i = 0; i < 3; ++i) {
        q.add([&] {
            std::lock_guard lock(m);
            workers.insert(std::this_thread::get_id());
        });
        q.waitUntilAllFinished();
    }
    EXPECT_EQ(workers.size(), 1u);

    std::atomic<int> arrived{0};
    for (int i = 0; i < 4; ++i)
        q.add([&] {
            ++arrived;
            const auto giveUp = std::chrono::steady_clock::now() + 10s;
            while (arrived.load() < 4 && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(1ms);
            std::lock_guard lock(m);
            workers.insert(std::this_thread::get_id());
        });
    q.waitUntilAllFinished();
    EXPECT_EQ(arrived.load(), 4);
    EXPECT_EQ(workers.size(), 4u);
}

TEST(OperationQueue, HigherPriorityRunsFirst) {
    OperationQueue q(1);
    std::mutex m;
    std::vector<int> order;
    std::atomic<bool> release{false};
    q.add([&] {
        while (!release) std::this_thread::sleep_for(1ms);
    });
    while (q.count() != 1) std::this_thread::yield();
    for (int p : {QueuePriority::Low, QueuePriority::Normal, QueuePriority::VeryHigh, QueuePriority::High,
                  QueuePriority::Normal})
        q.add([&, p] {
            std::lock_guard lock(m);
            order.push_back(p);
        }, p);
    release = true;
    q.waitUntilAllFinished();
    EXPECT_EQ(order, (std::vector<int>{8, 4, 0, 0, -4}));
}

TEST(OperationQueue, CancelAllDropsQueuedAndFlagsRunning) {
    struct Spin : Operation {
        std::atomic<bool> started{false}, sawCancel{false};
        void main() override {
            started = true;
            while (!isCancelled()) std::this_thread::sleep_for(1ms);
            sawCancel = true;
        }
    };
    OperationQueue q(1);
    auto running = std::make_shared<Spin>();
    q.add(running);
    std::atomic<int> ran{0};
    for (int i = 0; i < 5; ++i) q.add([&] { ++ran; });
    while (!running->started) std::this_thread::yield();
    EXPECT_EQ(q.count(), 6u);
    q.cancelAll();
    q.waitUntilAllFinished();
    EXPECT_TRUE(running->sawCancel);
    EXPECT_EQ(ran.load(), 0);
    q.add([&] { ++ran; });  // the queue still works afterwards
    q.waitUntilAllFinished();
    EXPECT_EQ(ran.load(), 1);
}

TEST(OperationQueue, OperationsThatFinishLaterHoldTheirSlot) {
    struct Later : Operation {
        bool finishesLater() const override { return true; }
        void main() override {}
    };
    OperationQueue q(1);
    auto later = std::make_shared<Later>();
    std::atomic<bool> next{false};
    q.add(later);
    q.add([&] { next = true; });
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(next.load());
    EXPECT_EQ(q.count(), 2u);
    std::thread([later] { later->finish(); }).join();
    q.waitUntilAllFinished();
    EXPECT_TRUE(next.load());
    EXPECT_TRUE(later->isFinished());
}

// Its finish may come before a worker took the operation up (a busy queue, a fast callback):
// it still ends once, after its main(), and frees its slot.
TEST(OperationQueue, AnOperationFinishedBeforeItStartedEndsAfterItsMain) {
    struct Later : Operation {
        bool finishesLater() const override { return true; }
        void main() override { ran = true; }
        std::atomic<bool> ran{false};
    };
    OperationQueue q(1);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> busy;
    q.add([released, &busy] {
        busy.set_value();
        released.wait();
    });
    busy.get_future().wait();  // the one worker holds the first operation
    auto later = std::make_shared<Later>();
    q.add(later);
    later->finish();
    EXPECT_FALSE(later->isFinished());
    release.set_value();
    q.waitUntilAllFinished();
    EXPECT_TRUE(later->ran.load());
    EXPECT_TRUE(later->isFinished());
    EXPECT_EQ(q.count(), 0u);
}

TEST(OperationQueue, RunInBackgroundRunsOffTheCallingThread) {
    std::atomic<bool> done{false};
    std::thread::id where;
    runInBackground([&] {
        where = std::this_thread::get_id();
        done = true;
    });
    for (int i = 0; i < 5000 && !done; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(done.load());
    EXPECT_NE(where, std::this_thread::get_id());
}
