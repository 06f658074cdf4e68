#pragma once
// The one main loop: posted tasks, delayed calls and timers, driven by a wall clock or by a
// virtual clock that jumps to the next due timer (tests, headless replay).
//
//   auto& loop = MainLoop::main();
//   loop.reset();                              // tests: virtual clock, nothing pending, this thread is main
//   auto id = loop.callEvery(1.0, [&] { ++ticks; });
//   loop.advance(3600);                        // 3600 ticks, each at its own virtual instant
//   loop.cancel(id);
//   loop.callAfter(5, this, [this] { save(); });  // owner-tagged: loop.cancelAll(this) drops it
//
// Timers due at the same instant fire in the order they were scheduled. A repeating timer keeps
// its schedule (start + k * interval); on the wall clock missed ticks are skipped, not bunched.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class MainLoop {
public:
    using Task = std::function<void()>;
    using TimerId = std::uint64_t;

    static MainLoop& main();

    // Clock. Every "now" of the program comes from here.
    void useWallClock();
    void useVirtualClock(std::int64_t startMs);  // time stands until the loop advances it
    bool isVirtual() const;
    std::int64_t nowMs() const;    // milliseconds since 1970
    double now() const;            // seconds since 1970

    // Threads.
    bool isMainThread() const;
    void adoptCurrentThreadAsMain();  // the thread that calls run(); tests call it in set-up

    // Work. post is thread-safe; postAndWait runs inline when already on the main thread.
    void post(Task task);
    void postAndWait(Task task);
    TimerId callAfter(double seconds, Task task);                 // one shot
    TimerId callEvery(double seconds, Task task);                 // repeating, first after `seconds`
    TimerId callAfter(double seconds, const void* owner, Task task);  // cancelled by cancelAll(owner)
    TimerId callEvery(double seconds, const void* owner, Task task);
    bool cancel(TimerId id);                                      // false when already gone
    // A one-shot call still waiting now comes `seconds` from now instead; false when it already
    // ran, was cancelled or repeats. (A timer moved on every position costs no new call.)
    bool reschedule(TimerId id, double seconds);
    std::size_t cancelAll(const void* owner);                     // every call of that owner; how many
    bool isScheduled(TimerId id) const;

    // Driving the loop.
    void run();            // until quit(); virtual clock: jumps from timer to timer, stops when nothing is left
    void quit();
    void runUntilIdle();   // posted tasks and timers due now; never moves the virtual clock
    void advance(double seconds);  // virtual clock: fire everything due within, in time order
    bool runOneStep(int maxWaitMs); // wall clock: one task or timer, waiting at most maxWaitMs; for the Qt bridge
    std::int64_t msUntilNextTimer() const;  // -1 when no timer is pending
    // Runs what is ready (posted tasks, timers due now) until predicate holds, waiting in real
    // time for work posted by other threads; never moves the virtual clock. False on timeout.
    bool runUntil(const std::function<bool()>& predicate, double realTimeoutSeconds);
    std::size_t pendingTaskCount() const;   // posted, not yet run
    // Called from any thread, without the loop's lock, whenever post/callAfter/callEvery adds
    // work or quit() is called: lets a foreign event loop (Qt) schedule a drain. Null = none.
    void setWakeUpHandler(std::function<void()> handler);
    std::size_t timerCount() const;         // scheduled timers and delayed calls

    // Drops every task and timer and returns to a virtual clock at startMs (tests).
    void reset(std::int64_t startMs = 1'600'000'000'000);

    MainLoop();
    ~MainLoop();
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A timer object in the manner of the phone's: invalidated explicitly or when destroyed.
class Timer {
public:
    static std::shared_ptr<Timer> scheduled(double interval, bool repeats, std::function<void()> fire);
    ~Timer();
    void invalidate();
    bool isValid() const;
    // A one-shot timer still waiting fires `interval` seconds from now instead (false when it
    // fired, was invalidated or repeats: make a new one then).
    bool restart(double interval);
    double interval() const { return interval_; }

private:
    Timer() = default;
    MainLoop::TimerId id_ = 0;
    double interval_ = 0;
    bool repeats_ = false;
    std::shared_ptr<bool> valid_;
};

}  // namespace platform
