#pragma once
// Serial queues on real threads, and an operation queue with a concurrency limit.
//
//   SerialQueue db("database");
//   db.async([] { write(); });
//   int n = db.syncResult<int>([] { return count(); });   // in place when already on `db`
//   MainLoop::main().post(...) hands results back to the main thread.
//
//   OperationQueue q(4);
//   q.add([] { download(); }, QueuePriority::High);
//   q.cancelAll();            // queued ones never run, running ones see isCancelled()
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

class SerialQueue {
public:
    explicit SerialQueue(std::string label);
    ~SerialQueue();  // finishes queued work, then joins
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(std::function<void()> task);
    // Runs task on the queue and waits; runs in place when already on this queue.
    void sync(const std::function<void()>& task);
    template <class R>
    R syncResult(const std::function<R()>& task) {
        R r{};
        sync([&] { r = task(); });
        return r;
    }
    bool isCurrent() const;
    const std::string& label() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Priorities of the phone's operation queues.
namespace QueuePriority {
inline constexpr int VeryLow = -8;
inline constexpr int Low = -4;
inline constexpr int Normal = 0;
inline constexpr int High = 4;
inline constexpr int VeryHigh = 8;
}  // namespace QueuePriority

class Operation {
public:
    virtual ~Operation() = default;
    virtual void main() = 0;
    void cancel() { cancelled_ = true; }
    bool isCancelled() const { return cancelled_; }
    int priority = 0;  // higher runs first

    // An operation that finishes later (waits on a callback) answers true and calls finish()
    // when done, from any thread, even before the queue started it; it counts as running until
    // both main() has returned and finish() was called. A cancelled operation that never
    // started needs no finish(). For any other operation finish() changes nothing.
    virtual bool finishesLater() const { return false; }
    void finish();
    bool isFinished() const { return finished_; }

private:
    friend class OperationQueue;
    // By the queue's worker: before main() runs, and once it returned (or was skipped).
    void willStart(bool awaitsFinish, std::function<void()> onFinished);
    void mainReturned();
    void endIfDue(std::unique_lock<std::mutex>& lock);

    std::atomic<bool> cancelled_{false};
    std::atomic<bool> finished_{false};
    std::mutex endMutex_;  // guards the four below
    bool finishCalled_ = false;
    bool awaitsFinish_ = false;
    bool mainReturned_ = false;
    std::function<void()> onFinished_;
};

class OperationQueue {
public:
    explicit OperationQueue(int maxConcurrent = 1);
    ~OperationQueue();
    void setMaxConcurrent(int n);
    void add(std::shared_ptr<Operation> op);
    void add(std::function<void()> task, int priority = 0);
    void cancelAll();          // cancels queued and running operations; queued ones never run
    void waitUntilAllFinished();
    // The same, bounded: false when the time ran out first.
    bool waitUntilAllFinished(double timeoutSeconds);
    std::size_t count() const; // queued + running
    int maxConcurrent() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Runs fn on a shared background queue (four at a time).
void runInBackground(std::function<void()> fn);

}  // namespace platform
