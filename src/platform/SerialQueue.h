#pragma once
// Serial queues on real threads, and an operation queue with a concurrency limit.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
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

class Operation {
public:
    virtual ~Operation() = default;
    virtual void main() = 0;
    void cancel() { cancelled_ = true; }
    bool isCancelled() const { return cancelled_; }
    int priority = 0;  // higher runs first
private:
    std::atomic<bool> cancelled_{false};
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
    std::size_t count() const; // queued + running

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
