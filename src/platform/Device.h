#pragma once
// What the program knows of the machine it runs on, in the shape of the phone's device queries.
// The model identifier ("x86_64" on a desktop) can be set by FENNOWLARK_DEVICE_MODEL or
// setModelIdentifier, so a replay or a test can stand in for a given phone.
// Battery values are scripted (tests, replay); each change posts batteryLevelDidChange /
// batteryStateDidChange (sender: &Device::current()).
#include <mutex>
#include <optional>
#include <string>

namespace platform {

class Device {
public:
    enum class BatteryState { Unknown = 0, Unplugged = 1, Charging = 2, Full = 3 };
    static constexpr const char* batteryLevelDidChange = "DeviceBatteryLevelDidChange";
    static constexpr const char* batteryStateDidChange = "DeviceBatteryStateDidChange";

    static Device& current();

    std::string modelIdentifier() const;     // platform identifier: env, setting, else the machine ("x86_64")
    std::string hardwareModel() const;       // the machine's product name when known, else the machine
    std::string systemName() const;          // "Linux"
    std::string systemVersion() const;       // kernel release
    bool isMultitaskingSupported() const { return true; }
    bool isTablet() const { return false; }
    double screenWidth() const { return 320; }   // points: the phone-sized window
    double screenHeight() const { return 568; }
    double screenScale() const { return 2; }
    // The subscriber's cellular provider, when the machine offers telephony information (it
    // does not here: only a stand-in set by hand gives one).
    struct Carrier {
        std::string name, mobileCountryCode, mobileNetworkCode;
    };
    std::optional<Carrier> carrier() const;
    void setCarrier(std::optional<Carrier> carrier);
    std::string carrierName() const;  // "" without one

    void setModelIdentifier(std::optional<std::string> id);  // nullopt: back to env / machine

    float batteryLevel() const;  // 0..1, -1 unknown
    BatteryState batteryState() const;
    void setBattery(float level, BatteryState state);
    // Whether some part of the program asked for battery changes (the battery module does).
    // The level and state are kept either way: a battery source feeds them from the start.
    bool isBatteryMonitoringEnabled() const;
    void setBatteryMonitoringEnabled(bool on);

private:
    Device() = default;
    mutable std::mutex mutex_;
    std::optional<std::string> model_;
    std::optional<Carrier> carrier_;
    float batteryLevel_ = -1;
    BatteryState batteryState_ = BatteryState::Unknown;
    bool batteryMonitoring_ = false;
};

}  // namespace platform
