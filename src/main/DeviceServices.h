#pragma once
// The machine's devices the program follows: the battery (UPower, else sysfs; or a script
// given with --battery) and, in the window, the music player on the session bus (MPRIS), so
// that the desktop's media keys reach it. Headless runs follow only a scripted battery.
#include <memory>
#include <optional>
#include <vector>

#include "platform/power/BatterySources.h"

namespace platform {
class MprisService;
class UPowerBattery;
}  // namespace platform

namespace fennowlark {

class DeviceServices {
public:
    DeviceServices();
    ~DeviceServices();
    DeviceServices(DeviceServices&&) noexcept;
    DeviceServices& operator=(DeviceServices&&) noexcept;

    // Call once the main loop runs on the clock the program will keep.
    static DeviceServices start(bool window, const std::optional<std::vector<platform::BatteryStep>>& batteryScript);

private:
    std::unique_ptr<platform::ScriptedBattery> scripted_;
    std::unique_ptr<platform::UPowerBattery> upower_;
    std::unique_ptr<platform::SysfsBattery> sysfs_;
    std::unique_ptr<platform::MprisService> mpris_;
};

}  // namespace fennowlark
