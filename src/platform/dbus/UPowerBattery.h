#pragma once
// The machine's battery as UPower reports it (its display device on the system bus): level
// and state into platform::Device at start and on every change UPower signals (posted to the
// main loop).
#include <memory>
#include <string>

namespace platform {

class UPowerBattery {
public:
    static constexpr const char* kService = "org.freedesktop.UPower";
    static constexpr const char* kDisplayDevicePath = "/org/freedesktop/UPower/devices/DisplayDevice";
    static constexpr const char* kDeviceInterface = "org.freedesktop.UPower.Device";

    // On the system bus, or on the bus at `address`; null, with the reason, when there is no
    // bus, no UPower, or no battery.
    static std::unique_ptr<UPowerBattery> start(const std::string& address = {}, std::string* error = nullptr);
    ~UPowerBattery();
    UPowerBattery(const UPowerBattery&) = delete;
    UPowerBattery& operator=(const UPowerBattery&) = delete;

    struct Impl;

private:
    explicit UPowerBattery(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
