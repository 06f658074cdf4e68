#pragma once
// Runs platform::MainLoop from Qt's event loop: one loop, not two. Posted work wakes Qt through
// the loop's wake-up handler; due timers through a single-shot QTimer.
#include <QObject>
#include <QTimer>
#include <memory>

namespace ui::qt {

class QtMainLoopBridge : public QObject {
public:
    // Adopts the calling thread (Qt's GUI thread) as the main loop's main thread.
    explicit QtMainLoopBridge(QObject* parent = nullptr);
    ~QtMainLoopBridge() override;

    // Runs what is due now: posted tasks and timers, for at most a few milliseconds before
    // giving Qt its turn; then sets the timer for the next due timer.
    void drain();
    // How many tasks and timers the bridge has run (tests).
    long long stepsRun() const { return steps_; }

private:
    void requestDrain();  // any thread

    struct Shared;
    std::shared_ptr<Shared> shared_;
    QTimer timer_;
    long long steps_ = 0;
};

}  // namespace ui::qt
