#include "platform/MainLoop.h"
#include "platform/WallClockRate.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <stdexcept>
#include <utility>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

std::int64_t wallNowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Seconds to microseconds, never negative. Repeating timers get at least 0.1 ms so that a
// zero interval cannot spin the loop forever.
std::int64_t toUs(double seconds, std::int64_t minimum) {
    if (!(seconds > 0)) return minimum;  // also catches NaN
    double us = std::round(seconds * 1e6);
    if (us > 1.0e18) us = 1.0e18;  // ~31 000 years: "never", without overflowing due times
    return std::max<std::int64_t>(minimum, static_cast<std::int64_t>(us));
}

// A wall clock may run faster than real time (a track replayed at N times): clock time is the
// origin plus the real time since, times the rate. One per process, as the main loop.
std::atomic<double> gRate{1.0};
std::atomic<std::int64_t> gRateOriginRealUs{0};
std::atomic<std::int64_t> gRateOriginClockUs{0};

}  // namespace

std::int64_t wallClockUs() {
    const double r = gRate.load();
    if (r == 1.0) return wallNowUs();
    return gRateOriginClockUs.load() + static_cast<std::int64_t>(static_cast<double>(wallNowUs() - gRateOriginRealUs.load()) * r);
}

// Real microseconds to wait for `clockUs` of clock time.
std::int64_t realUs(std::int64_t clockUs) {
    const double r = gRate.load();
    return r == 1.0 ? clockUs : static_cast<std::int64_t>(std::ceil(static_cast<double>(clockUs) / r));
}

void setWallClockRate(double rate) {
    if (!(rate > 0) || !std::isfinite(rate)) rate = 1.0;
    // The clock goes on from where it stands, faster or slower from now on.
    const std::int64_t from = wallClockUs();
    gRateOriginRealUs = wallNowUs();
    gRateOriginClockUs = from;
    gRate = rate;
}

double wallClockRate() { return gRate.load(); }

struct MainLoop::Impl {
    struct TimerRec {
        std::int64_t dueUs;
        std::int64_t startUs;
        // Where the queue holds the timer: dueUs, or earlier when a one-shot was put off
        // (reschedule leaves the queue alone then, and the loop moves it on when it gets there).
        std::int64_t queuedUs;
        std::int64_t intervalUs;  // 0 for one-shot calls
        std::int64_t count;       // fires so far; the next is due at start + (count + 1) * interval
        const void* owner;
        // A one-shot's task is moved out to run; a repeating one's is shared with the run in
        // progress (it may be cancelled from inside), so one-shots need no block of their own.
        Task once;
        std::shared_ptr<Task> task;
    };

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<Task> posted;
    // The timers scheduled or firing, each in a slot of one vector that a later timer reuses:
    // no node to make and free, and no hashing, for the timers a ride schedules at every
    // position. An id holds its slot in its low bits and a count of all timers above them,
    // so ids are never reused and order the timers as they were scheduled.
    class TimerTable {
    public:
        TimerRec* find(TimerId id) {
            const std::size_t slot = id & kSlotMask;
            // Id 0 marks a free slot: it names no timer (a caller's "no timer yet" must not
            // find, and so free a second time, whatever free slot it points at).
            return id != 0 && slot < slots_.size() && slots_[slot].id == id ? &slots_[slot].rec : nullptr;
        }
        const TimerRec* find(TimerId id) const { return const_cast<TimerTable*>(this)->find(id); }
        TimerId add(TimerRec rec) {
            std::size_t slot;
            if (!free_.empty()) {
                slot = free_.back();
                free_.pop_back();
            } else {
                slot = slots_.size();
                if (slot > kSlotMask) throw std::length_error("MainLoop: too many timers at once");
                slots_.emplace_back();
            }
            const TimerId id = (nextCount_++ << kSlotBits) | slot;
            slots_[slot].id = id;
            slots_[slot].rec = std::move(rec);
            ++size_;
            return id;
        }
        // The record goes as it is: what it holds is destroyed here unless moved out before.
        void erase(TimerId id) {
            const std::size_t slot = id & kSlotMask;
            slots_[slot].id = 0;
            slots_[slot].rec = TimerRec{};
            free_.push_back(static_cast<std::uint32_t>(slot));
            --size_;
        }
        std::size_t size() const { return size_; }
        // Calls f(id, record) for every timer; f may erase the one it is given.
        template <class F>
        void forEach(F&& f) {
            for (std::size_t i = 0; i < slots_.size(); ++i)
                if (slots_[i].id != 0) f(slots_[i].id, slots_[i].rec);
        }
        void swap(TimerTable& other) noexcept {
            slots_.swap(other.slots_);
            free_.swap(other.free_);
            std::swap(size_, other.size_);
            // nextCount_ stays: ids are never given twice
        }

    private:
        static constexpr int kSlotBits = 24;  // 16 million timers at once
        static constexpr TimerId kSlotMask = (TimerId(1) << kSlotBits) - 1;
        struct Slot {
            TimerId id = 0;  // 0: free
            TimerRec rec{};
        };
        std::vector<Slot> slots_;
        std::vector<std::uint32_t> free_;
        std::size_t size_ = 0;
        TimerId nextCount_ = 1;
    };
    TimerTable timers;

    // The due timers as a binary heap of (due, id) in one vector: the same instant fires in
    // schedule order. A timer cancelled or moved earlier leaves its old entry behind (no search
    // and no tree node per call, which a timer scheduled at every position paid for); entries
    // left behind are dropped when they come to the top, so the top is always a live timer, and
    // the heap is rebuilt when they would outnumber the live ones.
    class TimerQueue {
    public:
        explicit TimerQueue(const TimerTable& timers) : timers_(timers) {}
        bool empty() const { return heap_.empty(); }
        std::int64_t firstDue() const { return heap_.front().first; }
        std::pair<std::int64_t, TimerId> first() const { return heap_.front(); }
        void push(std::int64_t due, TimerId id) {
            heap_.emplace_back(due, id);
            std::push_heap(heap_.begin(), heap_.end(), kLater);
        }
        void popFirst() {
            std::pop_heap(heap_.begin(), heap_.end(), kLater);
            heap_.pop_back();
            dropStaleFirst();
        }
        // The entry (due, id) no longer stands for its timer (cancelled, or queued anew).
        void forget() {
            if (++stale_ > heap_.size() / 2 + 16) rebuild();
            dropStaleFirst();
        }
        void clear() {
            heap_.clear();
            stale_ = 0;
        }

    private:
        static constexpr std::greater<std::pair<std::int64_t, TimerId>> kLater{};
        bool live(const std::pair<std::int64_t, TimerId>& e) const {
            const TimerRec* r = timers_.find(e.second);
            return r && r->queuedUs == e.first;
        }
        void dropStaleFirst() {
            while (!heap_.empty() && !live(heap_.front())) {
                std::pop_heap(heap_.begin(), heap_.end(), kLater);
                heap_.pop_back();
                if (stale_ > 0) --stale_;
            }
        }
        void rebuild() {
            std::erase_if(heap_, [this](const auto& e) { return !live(e); });
            std::make_heap(heap_.begin(), heap_.end(), kLater);
            stale_ = 0;
        }
        const TimerTable& timers_;
        std::vector<std::pair<std::int64_t, TimerId>> heap_;
        std::size_t stale_ = 0;
    };
    TimerQueue queue{timers};
    // Written under the mutex, read without it: every part of a ride asks for the time, many
    // times per position.
    std::atomic<bool> virtualClock{false};
    std::atomic<std::int64_t> virtualNowUs{0};
    // Written under the mutex (a waiting loop is woken with it), read without it by the running
    // loop, which asks at every turn.
    std::atomic<bool> quitting{false};
    // Until a thread is adopted (run(), reset(), adoptCurrentThreadAsMain) the process's first
    // thread is main, whichever thread first touched the loop.
    std::atomic<std::thread::id> mainThread{std::thread::id()};
    std::mutex wakeMutex;
    std::shared_ptr<std::function<void()>> wakeUpHandler;
    // Whether there is one: most loops (headless, tests) have none, and every post and timer
    // would take wakeMutex only to find that out.
    std::atomic<bool> hasWakeUpHandler{false};

    void callWakeUpHandler() {
        if (!hasWakeUpHandler.load(std::memory_order_acquire)) return;
        std::shared_ptr<std::function<void()>> h;
        {
            std::lock_guard lock(wakeMutex);
            h = wakeUpHandler;
        }
        if (h && *h) (*h)();
    }

    std::int64_t wallClockUs() const { return platform::wallClockUs(); }
    std::int64_t realUs(std::int64_t clockUs) const { return platform::realUs(clockUs); }

    std::int64_t nowUsLocked() const { return virtualClock ? virtualNowUs.load() : wallClockUs(); }

    TimerId schedule(double seconds, bool repeats, const void* owner, Task task) {
        std::int64_t interval = repeats ? toUs(seconds, 100) : 0;
        std::int64_t delay = repeats ? interval : toUs(seconds, 0);
        TimerId lockedId;
        {
            std::lock_guard lock(mutex);
            std::int64_t start = nowUsLocked();
            std::int64_t due = start + delay;
            TimerId id;
            if (repeats)
                id = timers.add(TimerRec{due, start, due, interval, 0, owner, Task(), std::make_shared<Task>(std::move(task))});
            else
                id = timers.add(TimerRec{due, start, due, interval, 0, owner, std::move(task), nullptr});
            queue.push(due, id);
            wake.notify_all();
            lockedId = id;
        }
        callWakeUpHandler();
        return lockedId;
    }

    // Runs one posted task, or else the earliest timer due at or before `limitUs`.
    // Returns false when there was nothing to do.
    bool step(std::int64_t limitUs) {
        std::unique_lock lock(mutex);
        return stepLocked(lock, limitUs);
    }

    // The same with the lock held, which it holds again when it returns: a loop running one
    // thing after another takes the lock once per thing, not once to find it and again to say
    // that nothing is left. What ran, and what it held, is let go before the lock is taken back
    // (its captures may post or cancel).
    bool stepLocked(std::unique_lock<std::mutex>& /*held*/, std::int64_t limitUs) {
        if (!posted.empty()) {
            Relock relock{mutex};  // declared first: the task goes before the lock is back
            Task run = std::move(posted.front());
            posted.pop_front();
            relock.release();
            if (run) run();
            return true;
        }
        if (queue.empty() || queue.firstDue() > limitUs) return false;
        auto [due, id] = queue.first();
        TimerRec* rec = timers.find(id);
        if (!rec) {
            queue.popFirst();
            return true;
        }
        if (rec->dueUs > due) {  // put off meanwhile: queued again at its time, nothing fires
            rec->queuedUs = rec->dueUs;
            queue.popFirst();
            queue.push(rec->dueUs, id);
            return true;
        }
        // Marked as leaving the queue before it goes, so that the next entry is looked at as
        // the first with this timer already out of it.
        rec->queuedUs = std::numeric_limits<std::int64_t>::min();  // no due time
        queue.popFirst();
        if (virtualClock && due > virtualNowUs) virtualNowUs = due;
        bool repeats = rec->intervalUs > 0;
        if (!repeats) {
            Relock relock{mutex};
            Task run = std::move(rec->once);
            timers.erase(id);
            relock.release();
            if (run) run();
            return true;
        }
        {
            Relock relock{mutex};
            std::shared_ptr<Task> task = rec->task;
            relock.release();
            if (task && *task) (*task)();
        }

        rec = timers.find(id);
        if (!rec) return true;  // cancelled while firing
        TimerRec& r = *rec;
        // Keep the schedule: due times stay on start + k * interval. A wall clock that fell
        // behind skips the missed ticks instead of firing them in a burst.
        r.count += 1;
        std::int64_t next = r.startUs + (r.count + 1) * r.intervalUs;
        std::int64_t now = nowUsLocked();
        if (next <= now && !virtualClock) {
            std::int64_t k = (now - r.startUs) / r.intervalUs + 1;
            r.count = k - 1;
            next = r.startUs + k * r.intervalUs;
        }
        r.dueUs = next;
        r.queuedUs = next;
        queue.push(next, id);
        return true;
    }

    // Lets the mutex go while a task runs and takes it back when it goes, also when the task
    // threw, after the locals declared later (the task and what it holds) are gone. The caller's
    // unique_lock owns the mutex again by then.
    struct Relock {
        std::mutex& mutex;
        bool released = false;
        void release() {
            mutex.unlock();
            released = true;
        }
        ~Relock() {
            if (released) mutex.lock();
        }
    };

    // Runs everything ready at the current time. With the lock held on entry and return.
    void drainLocked(std::unique_lock<std::mutex>& lock) {
        while (stepLocked(lock, nowUsLocked())) {
        }
    }

    void drain() {
        std::unique_lock lock(mutex);
        drainLocked(lock);
    }

    std::int64_t nextDueUs() const {
        std::lock_guard lock(mutex);
        return queue.empty() ? -1 : queue.firstDue();
    }
};

MainLoop& MainLoop::main() {
    static MainLoop* loop = new MainLoop();  // never released: threads may post until exit
    return *loop;
}

MainLoop::MainLoop() : impl_(std::make_unique<Impl>()) {}
MainLoop::~MainLoop() = default;

void MainLoop::useWallClock() {
    std::lock_guard lock(impl_->mutex);
    impl_->virtualClock = false;
    impl_->wake.notify_all();
}

void MainLoop::useVirtualClock(std::int64_t startMs) {
    std::lock_guard lock(impl_->mutex);
    impl_->virtualClock = true;
    impl_->virtualNowUs = startMs * 1000;
    impl_->wake.notify_all();
}

bool MainLoop::isVirtual() const { return impl_->virtualClock; }

std::int64_t MainLoop::nowMs() const {
    std::int64_t us = impl_->nowUsLocked();
    return us >= 0 ? us / 1000 : -((-us + 999) / 1000);
}

double MainLoop::now() const { return static_cast<double>(impl_->nowUsLocked()) / 1e6; }

bool MainLoop::isMainThread() const {
    std::thread::id adopted = impl_->mainThread.load();
    if (adopted != std::thread::id()) return adopted == std::this_thread::get_id();
    return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid();
}

void MainLoop::adoptCurrentThreadAsMain() { impl_->mainThread.store(std::this_thread::get_id()); }

void MainLoop::post(Task task) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->posted.push_back(std::move(task));
        impl_->wake.notify_all();
    }
    impl_->callWakeUpHandler();
}

void MainLoop::setWakeUpHandler(std::function<void()> handler) {
    std::lock_guard lock(impl_->wakeMutex);
    impl_->wakeUpHandler = handler ? std::make_shared<std::function<void()>>(std::move(handler)) : nullptr;
    impl_->hasWakeUpHandler.store(impl_->wakeUpHandler != nullptr, std::memory_order_release);
}

void MainLoop::postAndWait(Task task) {
    if (isMainThread()) {
        task();
        return;
    }
    // The promise lives as long as the posted task: if the loop drops the task (reset), the
    // waiter is released by the broken promise instead of hanging.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    post([done = std::move(done), task = std::move(task)]() mutable {
        try {
            task();
            done->set_value();
        } catch (...) {
            done->set_exception(std::current_exception());
        }
    });
    try {
        finished.get();
    } catch (const std::future_error&) {
        // dropped unrun
    }
}

MainLoop::TimerId MainLoop::callAfter(double seconds, Task task) {
    return impl_->schedule(seconds, false, nullptr, std::move(task));
}

MainLoop::TimerId MainLoop::callAfter(double seconds, const void* owner, Task task) {
    return impl_->schedule(seconds, false, owner, std::move(task));
}

MainLoop::TimerId MainLoop::callEvery(double seconds, Task task) {
    return impl_->schedule(seconds, true, nullptr, std::move(task));
}

MainLoop::TimerId MainLoop::callEvery(double seconds, const void* owner, Task task) {
    return impl_->schedule(seconds, true, owner, std::move(task));
}

bool MainLoop::cancel(TimerId id) {
    std::shared_ptr<Task> dropped;  // destroyed after the lock: its captures may call back in
    Task droppedOnce;
    std::lock_guard lock(impl_->mutex);
    Impl::TimerRec* rec = impl_->timers.find(id);
    if (!rec) return false;
    dropped = std::move(rec->task);
    droppedOnce = std::move(rec->once);
    impl_->timers.erase(id);
    impl_->queue.forget();
    return true;
}

bool MainLoop::reschedule(TimerId id, double seconds) {
    {
        std::lock_guard lock(impl_->mutex);
        Impl::TimerRec* rec = impl_->timers.find(id);
        if (!rec || rec->intervalUs > 0) return false;
        Impl::TimerRec& r = *rec;
        const std::int64_t start = impl_->nowUsLocked();
        r.startUs = start;
        r.dueUs = start + toUs(seconds, 0);
        // Put off (a timer held off by every position): the queue keeps the earlier place and
        // the loop, which wakes no later than before, moves it on from there.
        if (r.dueUs >= r.queuedUs) return true;
        r.queuedUs = r.dueUs;
        impl_->queue.push(r.dueUs, id);
        impl_->queue.forget();
        impl_->wake.notify_all();
    }
    impl_->callWakeUpHandler();
    return true;
}

std::size_t MainLoop::cancelAll(const void* owner) {
    std::vector<Impl::TimerRec> dropped;  // destroyed after the lock
    std::lock_guard lock(impl_->mutex);
    if (!owner) return 0;
    impl_->timers.forEach([&](TimerId id, Impl::TimerRec& r) {
        if (r.owner != owner) return;
        dropped.push_back(std::move(r));
        impl_->timers.erase(id);
        impl_->queue.forget();
    });
    return dropped.size();
}

bool MainLoop::isScheduled(TimerId id) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->timers.find(id) != nullptr;
}

void MainLoop::run() {
    adoptCurrentThreadAsMain();
    {
        std::lock_guard lock(impl_->mutex);
        impl_->quitting = false;
    }
    while (true) {
        if (impl_->quitting.load(std::memory_order_acquire)) break;
        if (isVirtual()) {
            std::unique_lock lock(impl_->mutex);
            impl_->drainLocked(lock);
            if (impl_->quitting) break;
            if (!impl_->posted.empty()) continue;
            if (impl_->queue.empty()) break;  // nothing left to happen
            impl_->virtualNowUs = std::max(impl_->virtualNowUs.load(), impl_->queue.firstDue());
        } else {
            runOneStep(1000);
        }
    }
    std::lock_guard lock(impl_->mutex);
    impl_->quitting = false;
}

void MainLoop::quit() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->quitting = true;
        impl_->wake.notify_all();
    }
    impl_->callWakeUpHandler();
}

void MainLoop::runUntilIdle() { impl_->drain(); }

void MainLoop::advance(double seconds) {
    std::int64_t target;
    bool isVirt;
    {
        std::lock_guard lock(impl_->mutex);
        isVirt = impl_->virtualClock;
        target = impl_->nowUsLocked() + toUs(seconds, 0);
    }
    if (!isVirt) {
        // Wall clock: keep the loop running until that much real time has passed.
        while (true) {
            std::int64_t left = impl_->realUs(target - impl_->wallClockUs());
            if (left <= 0) break;
            runOneStep(static_cast<int>(std::min<std::int64_t>(left / 1000 + 1, 1000)));
        }
        impl_->drain();
        return;
    }
    while (true) {
        impl_->drain();
        std::lock_guard lock(impl_->mutex);
        if (!impl_->posted.empty()) continue;
        if (!impl_->queue.empty() && impl_->queue.firstDue() <= target) {
            impl_->virtualNowUs = std::max(impl_->virtualNowUs.load(), impl_->queue.firstDue());
            continue;
        }
        impl_->virtualNowUs = std::max(impl_->virtualNowUs.load(), target);
        break;
    }
    impl_->drain();
}

bool MainLoop::runUntil(const std::function<bool()>& predicate, double realTimeoutSeconds) {
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::microseconds(toUs(realTimeoutSeconds, 0));
    while (true) {
        impl_->drain();
        if (predicate()) return true;
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        std::unique_lock lock(impl_->mutex);
        if (!impl_->posted.empty()) continue;
        auto wait = std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(10));
        if (!impl_->virtualClock && !impl_->queue.empty()) {
            auto untilTimer = std::chrono::microseconds(
                std::max<std::int64_t>(0, impl_->realUs(impl_->queue.firstDue() - impl_->wallClockUs())));
            wait = std::min<std::chrono::steady_clock::duration>(wait, untilTimer);
        }
        impl_->wake.wait_for(lock, wait);
    }
}

bool MainLoop::runOneStep(int maxWaitMs) {
    std::int64_t now;
    {
        std::lock_guard lock(impl_->mutex);
        now = impl_->nowUsLocked();
    }
    if (impl_->step(now)) return true;
    if (maxWaitMs <= 0) return false;
    {
        std::unique_lock lock(impl_->mutex);
        auto wait = std::chrono::microseconds(std::int64_t(maxWaitMs) * 1000);
        if (!impl_->virtualClock && !impl_->queue.empty())
            wait = std::min(wait, std::chrono::microseconds(std::max<std::int64_t>(
                                      0, impl_->realUs(impl_->queue.firstDue() - impl_->wallClockUs()))));
        if (impl_->posted.empty() && !impl_->quitting)
            impl_->wake.wait_for(lock, wait);
        now = impl_->nowUsLocked();
    }
    return impl_->step(now);
}

std::int64_t MainLoop::msUntilNextTimer() const {
    std::lock_guard lock(impl_->mutex);
    if (impl_->queue.empty()) return -1;
    std::int64_t left = impl_->queue.firstDue() - impl_->nowUsLocked();
    if (!impl_->virtualClock) left = impl_->realUs(left);  // the wait in real time
    return left <= 0 ? 0 : (left + 999) / 1000;
}

std::size_t MainLoop::pendingTaskCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->posted.size();
}

std::size_t MainLoop::timerCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->timers.size();
}

void MainLoop::reset(std::int64_t startMs) {
    std::deque<Task> droppedTasks;
    Impl::TimerTable droppedTimers;
    {
        std::lock_guard lock(impl_->mutex);
        droppedTasks.swap(impl_->posted);
        droppedTimers.swap(impl_->timers);
        impl_->queue.clear();
        impl_->virtualClock = true;
        impl_->virtualNowUs = startMs * 1000;
        gRate = 1.0;
        impl_->quitting = false;
    }
    adoptCurrentThreadAsMain();
    // Dropped here, outside the lock: their captures may cancel timers or post.
}

// ---- Timer

std::shared_ptr<Timer> Timer::scheduled(double interval, bool repeats, std::function<void()> fire) {
    std::shared_ptr<Timer> t(new Timer());
    t->interval_ = interval;
    t->repeats_ = repeats;
    t->valid_ = std::make_shared<bool>(true);
    auto valid = t->valid_;
    if (repeats) {
        t->id_ = MainLoop::main().callEvery(interval, [valid, fire = std::move(fire)] {
            if (*valid && fire) fire();
        });
    } else {
        t->id_ = MainLoop::main().callAfter(interval, [valid, fire = std::move(fire)] {
            if (!*valid) return;
            if (fire) fire();
            *valid = false;
        });
    }
    return t;
}

Timer::~Timer() { invalidate(); }

void Timer::invalidate() {
    if (valid_ && *valid_) {
        *valid_ = false;
        MainLoop::main().cancel(id_);
    }
}

bool Timer::isValid() const { return valid_ && *valid_; }

bool Timer::restart(double interval) {
    if (repeats_ || !isValid() || !MainLoop::main().reschedule(id_, interval)) return false;
    interval_ = interval;
    return true;
}

}  // namespace platform
