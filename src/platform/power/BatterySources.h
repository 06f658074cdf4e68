#pragma once
// What feeds the device's battery level and state (platform::Device): the machine's battery
// through sysfs (/sys/class/power_supply), or a script of levels for tests and headless runs.
// UPower over D-Bus is the third source (platform/dbus/UPowerBattery.h).
//
// A script, inline:  "100,15,5@60"   100 % now, 15 % after 60 s, 5 % after 120 s, unplugged;
//                    a level ending in "+" is on the charger ("20+").
// or a file, one step a line:        SECONDS PERCENT [unplugged|charging|full|unknown]
//                                    ('#' starts a comment).
// Times count from the moment the script starts, on the main loop's clock, up to a year.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Device.h"
#include "platform/MainLoop.h"

namespace platform {

struct BatteryStep {
    double atSeconds = 0;
    float level = 0;  // 0..1
    Device::BatteryState state = Device::BatteryState::Unplugged;
    friend bool operator==(const BatteryStep&, const BatteryStep&) = default;
};

// nullopt, with the reason, for a malformed script; steps come out ordered by time.
std::optional<std::vector<BatteryStep>> parseBatteryScript(const std::string& text, std::string* error = nullptr);
// --battery's argument: the file at that path when there is one, else the inline form.
std::optional<std::vector<BatteryStep>> loadBatteryScript(const std::string& argument, std::string* error = nullptr);

// Plays a script into Device::current(): a step due now at once, the others on the main loop.
class ScriptedBattery {
public:
    explicit ScriptedBattery(std::vector<BatteryStep> steps) : steps_(std::move(steps)) {}
    ~ScriptedBattery();
    void start();
    void stop();

private:
    std::vector<BatteryStep> steps_;
    std::vector<MainLoop::TimerId> timers_;
};

// The first power supply of type "Battery" under `root`.
class SysfsBattery {
public:
    static constexpr double kPollInterval = 60;  // seconds; the level moves by a percent in minutes

    explicit SysfsBattery(std::string root = "/sys/class/power_supply");
    ~SysfsBattery();
    // Whether the machine has a battery there.
    bool present() const;
    // Level 0..1 and state now; nullopt without a battery.
    std::optional<std::pair<float, Device::BatteryState>> read() const;
    // Reads now and then every kPollInterval seconds into Device::current().
    void start();
    void stop();

private:
    std::string batteryFolder() const;
    std::string root_;
    std::shared_ptr<Timer> timer_;
};

}  // namespace platform
