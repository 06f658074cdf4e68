/*
 * Picks at most one battery source for the run, a script ahead of the machine's own, and adds the
 * media player service when there is a window.
 */
#include "main/DeviceServices.h"

#include "platform/dbus/MprisService.h"
#include "platform/dbus/UPowerBattery.h"

namespace fennowlark {

// Defined here because the header only declares two of the held types, and unique_ptr needs the
// whole type to destroy its object.
DeviceServices::DeviceServices() = default;
DeviceServices::~DeviceServices() = default;
DeviceServices::DeviceServices(DeviceServices&&) noexcept = default;
DeviceServices& DeviceServices::operator=(DeviceServices&&) noexcept = default;

DeviceServices DeviceServices::start(bool window, const std::optional<std::vector<platform::BatteryStep>>& batteryScript) {
    DeviceServices d;
    if (batteryScript) {
        d.scripted_ = std::make_unique<platform::ScriptedBattery>(*batteryScript);
        d.scripted_->start();
    } else if (window) {
        // Silently without a battery: a desktop has none.
        d.upower_ = platform::UPowerBattery::start();
        if (!d.upower_) {
            auto sysfs = std::make_unique<platform::SysfsBattery>();
            if (sysfs->present()) {
                sysfs->start();
                // Kept only when a battery is present; otherwise the reader ends with this block.
                d.sysfs_ = std::move(sysfs);
            }
        }
    }
    if (window) d.mpris_ = platform::MprisService::start();
    return d;
}

}  // namespace fennowlark
