#pragma once
// Plays recorded accelerometer samples: startUpdates() takes the loop's now as the first sample's
// time; each sample is handed over on the main loop at its own time (stamped with it).
#include <memory>

#include "platform/MainLoop.h"
#include "platform/sensors/Accelerometer.h"

namespace platform::sensors {

class ReplayAccelerometer : public Accelerometer, public std::enable_shared_from_this<ReplayAccelerometer> {
public:
    static std::shared_ptr<ReplayAccelerometer> make(AccelerometerRecording recording);
    ~ReplayAccelerometer() override;

    // Every Accelerometer::create() answers this one (held weakly).
    void installAsFactory();

    bool isAvailable() const override { return true; }
    void startUpdates(Handler handler) override;
    void stopUpdates() override;
    bool isActive() const override { return timer_ != 0; }
    bool isFinished() const { return next_ >= recording_.samples.size(); }

private:
    explicit ReplayAccelerometer(AccelerometerRecording recording) : recording_(std::move(recording)) {}
    void scheduleNext();

    AccelerometerRecording recording_;
    Handler handler_;
    std::size_t next_ = 0;
    double origin_ = 0;
    MainLoop::TimerId timer_ = 0;
};

}  // namespace platform::sensors
