#pragma once
// iio-sensor-proxy's own orientation (net.hadess.SensorProxy on the system bus): the proxy knows
// how the machine's accelerometer is mounted, so where it runs its word is taken over the raw
// device. The accelerometer is claimed while this lives; each change of the proxy's
// AccelerometerOrientation reaches `changed` on the bus's dispatch thread.
//
// A service may own the name and never answer: each call to it is given up after kCallTimeout.
// start() waits for its answers, so it is called off the main loop (DeviceOrientationMonitor asks
// from a worker); letting go of the accelerometer waits for nothing.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/sensors/DeviceOrientation.h"

namespace platform::sensors {

// The proxy's names: "normal", "bottom-up", "left-up", "right-up"; "undefined" and anything else
// is Unknown.
DeviceOrientation orientationFromProxyName(const std::string& name);

class SensorProxyOrientation {
public:
    using Changed = std::function<void(DeviceOrientation)>;
    static constexpr std::chrono::milliseconds kCallTimeout{1000};

    // Null when the bus (`busAddress`, empty: the system bus) cannot be reached, the proxy does not
    // run, has no accelerometer, or does not answer in time. Blocks while it asks: not on the main loop.
    static std::unique_ptr<SensorProxyOrientation> start(const std::string& busAddress, Changed changed);
    ~SensorProxyOrientation();  // releases the accelerometer; no `changed` after it returns

    DeviceOrientation initial() const { return initial_; }

    struct Impl;

private:
    explicit SensorProxyOrientation(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    DeviceOrientation initial_ = DeviceOrientation::Unknown;
};

}  // namespace platform::sensors
