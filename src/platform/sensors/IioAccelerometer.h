#pragma once
// The system's accelerometer: an Industrial I/O device in sysfs ("in_accel_{x,y,z}_raw" with their
// scale, m/s^2 per unit), read on a thread of its own at the update interval. iio-sensor-proxy
// (net.hadess.SensorProxy on the system bus) only tells an orientation, so the samples come from
// the device; while updates run the accelerometer is claimed through the proxy, when it runs, so
// that it stays powered. The claim is sent and not waited for (a proxy that owns its name but
// never answers holds nothing), and let go from the same connection when updates stop. Without a
// device the accelerometer is not available and never updates.
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/sensors/Accelerometer.h"

namespace sdbus {
class IProxy;
}

namespace platform::dbus {
class BusConnection;
}

namespace platform::sensors {

class IioAccelerometer : public Accelerometer {
public:
    // `sysfs` is the root of the device folders ("/sys/bus/iio/devices"); `busAddress` the bus of
    // iio-sensor-proxy (empty: the system bus).
    explicit IioAccelerometer(std::string sysfs = "/sys/bus/iio/devices", std::string busAddress = {});
    ~IioAccelerometer() override;

    bool isAvailable() const override { return !device_.empty(); }
    const std::string& device() const { return device_; }
    void startUpdates(Handler handler) override;
    void stopUpdates() override;
    bool isActive() const override { return running_; }

    // One sample of the device now; none when it cannot be read.
    std::optional<Acceleration> read() const;

private:
    void claim();
    void release();

    std::string device_;
    std::string busAddress_;
    std::shared_ptr<dbus::BusConnection> claimBus_;  // the claim's connection, while updates run
    std::unique_ptr<sdbus::IProxy> claimProxy_;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

}  // namespace platform::sensors
