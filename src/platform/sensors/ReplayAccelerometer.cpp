/*
 * Hands out recorded samples through a chain of one-shot timers on the main loop, each timer
 * setting up the next. A nonzero timer_ is what marks the playback as running.
 */
#include "platform/sensors/ReplayAccelerometer.h"

namespace platform::sensors {

std::shared_ptr<ReplayAccelerometer> ReplayAccelerometer::make(AccelerometerRecording recording) {
    return std::shared_ptr<ReplayAccelerometer>(new ReplayAccelerometer(std::move(recording)));
}

ReplayAccelerometer::~ReplayAccelerometer() {
    if (timer_) MainLoop::main().cancel(timer_);
}

void ReplayAccelerometer::installAsFactory() {
    std::weak_ptr<ReplayAccelerometer> weak = weak_from_this();
    Accelerometer::setFactory([weak]() -> std::shared_ptr<Accelerometer> { return weak.lock(); });
}

void ReplayAccelerometer::startUpdates(Handler handler) {
    handler_ = std::move(handler);
    // Once stopped or played out, timer_ is 0, so a new start begins again at the first sample.
    if (timer_) return;  // running: the new handler takes the next sample
    next_ = 0;
    origin_ = MainLoop::main().now();
    scheduleNext();
}

void ReplayAccelerometer::stopUpdates() {
    if (timer_) MainLoop::main().cancel(timer_);
    timer_ = 0;
}

void ReplayAccelerometer::scheduleNext() {
    timer_ = 0;
    if (isFinished() || recording_.samples.empty()) return;
    auto& loop = MainLoop::main();
    // With samples at 10.0 and 10.5 and a start at loop time 100, the second is due at 100.5; a
    // late one gets a delay of 0.
    const double due = origin_ + (recording_.samples[next_].first - recording_.samples.front().first);
    timer_ = loop.callAfter(std::max(0.0, due - loop.now()), this, [this, due] {
        const auto& sample = recording_.samples[next_++];
        scheduleNext();  // first: the handler may stop the updates
        if (handler_) handler_(AccelerometerUpdate{due, sample.second});
    });
}

}  // namespace platform::sensors
