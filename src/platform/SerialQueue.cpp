/*
 * Runs functions on background threads, either one at a time in order of arrival or by priority in
 * a pool with a limit. Each worker shares ownership of its queue's State, so it can go on after
 * the queue object is gone; stopping lets queued work run first. In the pool an operation holds
 * its slot until endIfDue finds that main has returned and any awaited finish has come, and the
 * callback set by willStart then frees the slot. Exceptions from tasks are printed and dropped,
 * except that SerialQueue::sync hands them to its caller.
 */
#include "platform/SerialQueue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace platform {

namespace {

// A task that throws on a background queue must not take the process down with it.
void runGuarded(const std::function<void()>& task, const char* where) {
    try {
        if (task) task();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: task threw: %s\n", where, e.what());
    } catch (...) {
        std::fprintf(stderr, "%s: task threw\n", where);
    }
}

}  // namespace

// ---- SerialQueue

struct SerialQueue::Impl {
    // Kept apart from Impl because a detached thread still needs it after the queue and its Impl
    // are destroyed.
    struct State {
        std::mutex mutex;
        std::condition_variable cv;
        std::deque<std::function<void()>> tasks;
        bool stopping = false;
        std::string label;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
    // Started with the first task: a queue made at start-up and never used costs no thread.
    std::thread thread;  // set under state->mutex
    // Atomic because isCurrent reads it without the mutex. Before the first task it holds the
    // default id, which equals no running thread's.
    std::atomic<std::thread::id> threadId{};

    static void work(std::shared_ptr<State> s) {
        while (true) {
            std::function<void()> task;
            {
                std::unique_lock lock(s->mutex);
                s->cv.wait(lock, [&] { return s->stopping || !s->tasks.empty(); });
                // Stopping alone does not end the loop; the tasks still queued are run first.
                if (s->tasks.empty()) return;  // stopping, and everything is done
                task = std::move(s->tasks.front());
                s->tasks.pop_front();
            }
            // Run with the mutex released, so a task can add more tasks to its own queue.
            runGuarded(task, s->label.c_str());
        }
    }
};

SerialQueue::SerialQueue(std::string label) : impl_(std::make_unique<Impl>()) {
    impl_->state->label = std::move(label);
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(impl_->state->mutex);
        impl_->state->stopping = true;
    }
    impl_->state->cv.notify_all();
    // No task was ever queued, so there is no thread to wait for.
    if (!impl_->thread.joinable()) return;
    if (isCurrent())
        impl_->thread.detach();  // destroyed by its own task: the thread finishes the queue on its own
    else
        impl_->thread.join();
}

void SerialQueue::async(std::function<void()> task) {
    {
        std::lock_guard lock(impl_->state->mutex);
        impl_->state->tasks.push_back(std::move(task));
        if (!impl_->thread.joinable()) {
            impl_->thread = std::thread(&Impl::work, impl_->state);
            // Set while the mutex is still held. The new thread needs that mutex to fetch its
            // first task, so isCurrent already answers correctly inside it.
            impl_->threadId = impl_->thread.get_id();
        }
    }
    impl_->state->cv.notify_one();
}

void SerialQueue::sync(const std::function<void()>& task) {
    // Waiting here for the queue's own thread would never end, so the task runs at once, ahead of
    // those queued.
    if (isCurrent()) {
        task();
        return;
    }
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::exception_ptr error;
    // Capturing locals by reference works because this call does not return before done is set.
    // The exception is caught inside the task, before runGuarded would swallow it, and rethrown on
    // the calling thread.
    async([&] {
        try {
            task();
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(m);
        done = true;
        // Notified with the lock held: cv lives on the waiting caller's stack, and that caller
        // could otherwise see done, return and destroy it before the call.
        cv.notify_one();
    });
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return done; });
    if (error) std::rethrow_exception(error);
}

bool SerialQueue::isCurrent() const { return std::this_thread::get_id() == impl_->threadId; }

const std::string& SerialQueue::label() const { return impl_->state->label; }

// ---- Operation

void Operation::finish() {
    // May come before or after main returns, from any thread; calls after the first do nothing.
    std::unique_lock lock(endMutex_);
    if (finishCalled_) return;
    finishCalled_ = true;
    endIfDue(lock);
}

// Has to come before main, which may itself call finish and needs the callback in place by then.
void Operation::willStart(bool awaitsFinish, std::function<void()> onFinished) {
    std::lock_guard lock(endMutex_);
    awaitsFinish_ = awaitsFinish;
    onFinished_ = std::move(onFinished);
}

void Operation::mainReturned() {
    std::unique_lock lock(endMutex_);
    mainReturned_ = true;
    endIfDue(lock);
}

// Both finish and mainReturned come here, and whichever completes the conditions ends the
// operation, once. If finish is called inside main, the end waits for mainReturned; if it is
// called later, finish ends it. The lock comes back released when the operation ended, so the
// caller does not touch endMutex_ after the object may be gone.
void Operation::endIfDue(std::unique_lock<std::mutex>& lock) {
    if (finished_ || !mainReturned_ || (awaitsFinish_ && !finishCalled_)) return;
    finished_ = true;
    // A copy, called unlocked: ending the operation may release its last owner, and with it
    // this object.
    std::function<void()> done = onFinished_;
    lock.unlock();
    if (done) done();
}

// ---- OperationQueue

struct OperationQueue::Impl {
    struct State {
        std::mutex mutex;
        std::condition_variable work;  // something to start, or stopping
        std::condition_variable idle;  // an operation ended
        // Sorted so that begin() is the highest priority and, among equals, the oldest. Priorities
        // 0, 5, 5 added in that order give (0,0), (-5,1), (-5,2), so the second runs first, then
        // the third, then the first.
        std::set<std::tuple<int, std::uint64_t, std::shared_ptr<Operation>>> queued;  // (-priority, seq)
        // Includes operations whose main has returned but whose finish is still awaited: they take
        // up a slot though no thread.
        std::set<std::shared_ptr<Operation>> running;
        std::uint64_t seq = 0;
        int maxConcurrent = 1;
        int inMain = 0;  // workers inside main()
        bool stopping = false;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
    std::vector<std::thread> threads;
    std::mutex threadsMutex;

    void ensureThreads(int n) {
        std::lock_guard lock(threadsMutex);
        while (static_cast<int>(threads.size()) < n) threads.emplace_back(&Impl::work, state);
    }

    // Workers are started as operations need them, up to the limit: a queue allowed four at
    // once that only ever holds one costs one thread (its stack and malloc arena), not four.
    void ensureThreadsForWork() {
        int n;
        {
            std::lock_guard lock(state->mutex);
            // Busy workers plus queued operations, capped by the limit: with a limit of 4, two in
            // main and one queued, three threads are enough.
            n = std::min<long>(state->maxConcurrent, long(state->inMain) + long(state->queued.size()));
        }
        ensureThreads(n);
    }

    static void ended(const std::shared_ptr<State>& s, const std::shared_ptr<Operation>& op) {
        std::lock_guard lock(s->mutex);
        s->running.erase(op);
        s->idle.notify_all();
        // The freed slot may let a waiting worker start the next operation.
        s->work.notify_all();
    }

    static void work(std::shared_ptr<State> s) {
        while (true) {
            std::shared_ptr<Operation> op;
            {
                std::unique_lock lock(s->mutex);
                // Starting needs both a queued operation and a free slot, even while stopping.
                s->work.wait(lock, [&] {
                    return (s->stopping && s->queued.empty()) ||
                           (!s->queued.empty() && static_cast<int>(s->running.size()) < s->maxConcurrent);
                });
                if (s->queued.empty()) return;
                op = std::get<2>(*s->queued.begin());
                s->queued.erase(s->queued.begin());
                s->running.insert(op);
                ++s->inMain;
            }
            // The operation stores the callback, so a strong pointer to itself would keep it alive
            // for good. If the queue's state is gone by the time it finishes, there is nothing
            // left to update.
            std::weak_ptr<State> weak = s;
            std::weak_ptr<Operation> weakOp = op;
            // An operation cancelled before its start skips main, so nothing may ever call finish;
            // it must not wait for that.
            const bool later = op->finishesLater() && !op->isCancelled();
            op->willStart(later, [weak, weakOp] {
                auto st = weak.lock();
                auto o = weakOp.lock();
                if (st && o) ended(st, o);
            });
            if (!op->isCancelled()) runGuarded([&] { op->main(); }, "operation queue");
            {
                std::lock_guard lock(s->mutex);
                // Lowered before mainReturned, so that whoever is woken by the operation's end no
                // longer counts this worker as busy.
                --s->inMain;
            }
            // Called for cancelled and throwing operations too; otherwise their slot would never
            // be freed.
            op->mainReturned();
        }
    }
};

OperationQueue::OperationQueue(int maxConcurrent) : impl_(std::make_unique<Impl>()) {
    // With a limit of 0 no operation could ever start.
    impl_->state->maxConcurrent = std::max(1, maxConcurrent);
}

OperationQueue::~OperationQueue() {
    {
        std::unique_lock lock(impl_->state->mutex);
        // Queued work still runs; operations that finish later are not waited for past main().
        impl_->state->stopping = true;
        impl_->state->work.notify_all();
    }
    // Joining waits until the queue is drained. Work queued behind an operation that awaits finish
    // needs its slot, so that finish can hold up the destructor.
    std::lock_guard lock(impl_->threadsMutex);
    for (auto& t : impl_->threads) {
        // The queue is being destroyed by one of its own operations, and a thread cannot join
        // itself.
        if (t.get_id() == std::this_thread::get_id())
            t.detach();
        else
            t.join();
    }
}

void OperationQueue::setMaxConcurrent(int n) {
    n = std::max(1, n);
    {
        std::lock_guard lock(impl_->state->mutex);
        // Lowering the limit stops nothing already running; new starts wait until the running
        // count falls below it.
        impl_->state->maxConcurrent = n;
        impl_->state->work.notify_all();
    }
    impl_->ensureThreadsForWork();
}

int OperationQueue::maxConcurrent() const {
    std::lock_guard lock(impl_->state->mutex);
    return impl_->state->maxConcurrent;
}

void OperationQueue::add(std::shared_ptr<Operation> op) {
    if (!op) return;
    {
        std::lock_guard lock(impl_->state->mutex);
        // The priority is read only here, so changing it afterwards does not move the operation.
        // The unique seq settles ties before pointers would be compared.
        impl_->state->queued.emplace(-op->priority, impl_->state->seq++, std::move(op));
    }
    impl_->ensureThreadsForWork();
    impl_->state->work.notify_all();
}

namespace {
class TaskOperation : public Operation {
public:
    explicit TaskOperation(std::function<void()> t) : task_(std::move(t)) {}
    void main() override {
        if (task_) task_();
    }

private:
    std::function<void()> task_;
};
}  // namespace

void OperationQueue::add(std::function<void()> task, int priority) {
    auto op = std::make_shared<TaskOperation>(std::move(task));
    op->priority = priority;
    add(std::shared_ptr<Operation>(std::move(op)));
}

void OperationQueue::cancelAll() {
    std::set<std::tuple<int, std::uint64_t, std::shared_ptr<Operation>>> dropped;
    {
        std::lock_guard lock(impl_->state->mutex);
        // Taken out under the lock but cancelled and released after it, so destructors of dropped
        // operations do not run with the mutex held.
        dropped.swap(impl_->state->queued);
        for (auto& op : impl_->state->running) op->cancel();
        // Emptying the queue may satisfy a waiter, and with nothing running no operation would end
        // to wake it.
        impl_->state->idle.notify_all();
    }
    for (auto& entry : dropped) std::get<2>(entry)->cancel();
}

// Not to be called from an operation of the same queue: it counts as running itself, so the wait
// would never end.
void OperationQueue::waitUntilAllFinished() {
    std::unique_lock lock(impl_->state->mutex);
    impl_->state->idle.wait(lock, [&] { return impl_->state->queued.empty() && impl_->state->running.empty(); });
}

bool OperationQueue::waitUntilAllFinished(double timeoutSeconds) {
    constexpr double kLongestWait = 86400.0;  // s; beyond it the clock's count could overflow
    // Negative timeouts become 0, which only checks the present state; 1000000 becomes 86400. The
    // result is false if work remains when the time is up.
    const auto bound = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(std::clamp(timeoutSeconds, 0.0, kLongestWait)));
    std::unique_lock lock(impl_->state->mutex);
    return impl_->state->idle.wait_for(
        lock, bound, [&] { return impl_->state->queued.empty() && impl_->state->running.empty(); });
}

std::size_t OperationQueue::count() const {
    std::lock_guard lock(impl_->state->mutex);
    return impl_->state->queued.size() + impl_->state->running.size();
}

void runInBackground(std::function<void()> fn) {
    // Being never destroyed, it joins no threads at exit, so work still running then does not hold
    // up the process.
    static OperationQueue* queue = new OperationQueue(4);  // never released
    queue->add(std::move(fn));
}

}  // namespace platform
