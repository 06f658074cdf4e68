#pragma once
// Which way the machine is held, as the phone's device orientation notifications tell it.
// Convertibles and tablets have an accelerometer: where iio-sensor-proxy runs, its own orientation
// is taken (it knows how the sensor is mounted), else the orientation is worked out from the
// accelerometer's samples (the IIO device, or an installed recording, which then goes first).
// Between begin and end the source runs, and each change of orientation posts didChange (sender:
// &shared()) on the main loop. A machine without an accelerometer never changes: its orientation
// stays unknown. The proxy is asked on a worker, never on the main loop: one that owns its name
// but does not answer is given up after a short wait, and the accelerometer read instead.
//
// Samples use Linux's sign: the axis pointing up reads +1 g (a device upright in portrait reads
// y = +1, lying screen up z = +1); x points to the screen's right edge, y to its top.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/sensors/Accelerometer.h"

namespace platform::sensors {

enum class DeviceOrientation {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,   // turned a quarter to the left: the right edge up
    LandscapeRight = 4,  // the left edge up
    FaceUp = 5,
    FaceDown = 6,
};

// The orientation a sample shows; one in doubt (near 45 degrees between two, or no gravity to
// speak of) keeps `current`, so a device held at the boundary does not flicker.
DeviceOrientation orientationFromGravity(const Acceleration& g, DeviceOrientation current);

class SensorProxyOrientation;

class DeviceOrientationMonitor {
public:
    static constexpr const char* didChange = "DeviceOrientationDidChange";
    static constexpr double kUpdateInterval = 0.2;  // seconds between accelerometer samples

    static DeviceOrientationMonitor& shared();

    // Counted: notifications run until each begin has had its end. Main thread.
    void beginGeneratingNotifications();
    void endGeneratingNotifications();
    bool isGeneratingNotifications() const { return generators_ > 0; }
    // Unknown while no notifications run and until the first sample.
    DeviceOrientation orientation() const { return orientation_; }
    // The bus where iio-sensor-proxy is looked for at the next begin (empty: the system bus).
    void setBusAddress(std::string address) { busAddress_ = std::move(address); }
    // From a begin until iio-sensor-proxy has answered or been given up.
    bool isAskingSensorProxy() const { return asking_; }

private:
    DeviceOrientationMonitor();
    ~DeviceOrientationMonitor();
    void proxyAnswered(std::uint64_t run, std::shared_ptr<SensorProxyOrientation> proxy);
    void startAccelerometer(std::uint64_t run);
    void sample(std::uint64_t run, const Acceleration& g);
    void changeTo(std::uint64_t run, DeviceOrientation next);

    int generators_ = 0;
    std::uint64_t run_ = 0;  // samples and answers of an earlier run, still on their way, are dropped
    bool asking_ = false;
    DeviceOrientation orientation_ = DeviceOrientation::Unknown;
    std::shared_ptr<Accelerometer> accelerometer_;
    std::shared_ptr<SensorProxyOrientation> proxy_;  // handed over from the worker that asked
    std::string busAddress_;
};

}  // namespace platform::sensors
