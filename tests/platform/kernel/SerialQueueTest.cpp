#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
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

// Each operation waits until a second one runs beside it, so the peak shows the limit
// whatever the machine's load.
TEST(OperationQueue, RespectsMaxConcurrent) {
    OperationQueue q(2);
    std::atomic<int> now{0}, peak{0};
    const auto giveUp = std::chrono::steady_clock::now() + 10s;
    for (int i = 0; i < 12; ++i)
        q.add([&] {
            int n = ++now;
            int p = peak.load();
            while (n > p && !peak.compare_exchange_weak(p, n)) {
            }
            while (peak.load() < 2 && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(1ms);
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

namespace {
// A flag that one thread raises and another waits for, with a bound.
class Signal {
public:
    void raise() {
        {
            std::lock_guard lock(m_);
            up_ = true;
        }
        cv_.notify_all();
    }
    bool wait(std::chrono::seconds bound = 10s) {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, bound, [&] { return up_; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool up_ = false;
};

enum class FinishCall { BeforeStart, InsideMain, AfterMain };

struct Later : Operation {
    FinishCall when = FinishCall::AfterMain;
    std::mutex* m = nullptr;
    std::vector<std::string>* order = nullptr;
    Signal returned;
    bool finishesLater() const override { return true; }
    void main() override {
        {
            std::lock_guard lock(*m);
            order->push_back("later");
        }
        if (when == FinishCall::InsideMain) finish();
        returned.raise();
    }
};
}  // namespace

// An operation that finishes later holds the queue's one slot until finish() has come and its
// main() has returned, in whichever order: a finish before the worker starts it (the callback
// it stands for answered at once) counts as well. A gate holds the slot so that "before" is
// certain, not a matter of timing.
TEST(OperationQueue, OperationsThatFinishLaterHoldTheirSlot) {
    const struct {
        FinishCall when;
        const char* name;
    } cases[] = {{FinishCall::BeforeStart, "finish before the start"},
                 {FinishCall::InsideMain, "finish inside main"},
                 {FinishCall::AfterMain, "finish after main returned"}};
    for (const auto& [when, name] : cases) {
        SCOPED_TRACE(name);
        std::mutex m;
        std::vector<std::string> order;
        Signal gate;
        OperationQueue q(1);  // ends first: its workers touch the above
        q.add([&] { gate.wait(); });
        auto later = std::make_shared<Later>();
        later->when = when;
        later->m = &m;
        later->order = &order;
        q.add(later);
        q.add([&] {
            std::lock_guard lock(m);
            order.push_back("next");
        });
        if (when == FinishCall::BeforeStart) {
            std::thread([later] { later->finish(); }).join();
            EXPECT_FALSE(later->isFinished());  // it has not even run
        }
        gate.raise();
        ASSERT_TRUE(later->returned.wait());
        if (when == FinishCall::AfterMain) {
            EXPECT_FALSE(later->isFinished());
            EXPECT_GE(q.count(), 2u);  // `next` still waits behind it
            std::thread([later] { later->finish(); }).join();
        }
        const bool ended = q.waitUntilAllFinished(10.0);
        if (!ended) q.cancelAll();  // lets the queue go
        ASSERT_TRUE(ended);
        EXPECT_TRUE(later->isFinished());
        EXPECT_EQ(order, (std::vector<std::string>{"later", "next"}));
        later->finish();  // a second call changes nothing
        EXPECT_EQ(q.count(), 0u);
    }
}

// A cancelled operation that never started is not run and needs no finish() to free its slot.
TEST(OperationQueue, ACancelledOperationThatNeverStartedNeedsNoFinish) {
    std::mutex m;
    std::vector<std::string> order;
    Signal gate;
    OperationQueue q(1);
    q.add([&] { gate.wait(); });
    auto later = std::make_shared<Later>();
    later->m = &m;
    later->order = &order;
    q.add(later);
    later->cancel();
    gate.raise();
    const bool ended = q.waitUntilAllFinished(10.0);
    if (!ended) q.cancelAll();
    ASSERT_TRUE(ended);
    EXPECT_TRUE(order.empty());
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
