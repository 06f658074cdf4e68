/*
 * Answers questions about the machine from the system's uname and sysfs, and keeps the values that
 * are set from outside. The one Device given by current() holds those values behind mutex_, and
 * its getters hand out copies, so threads can read and set them at the same time. Battery changes
 * also go on to observers through NotificationCenter.
 */
#include "platform/Device.h"

#include <cstdlib>
#include <sys/utsname.h>

#include "platform/Files.h"
#include "platform/NotificationCenter.h"

namespace platform {

namespace {

utsname uname() {
    // Zeroed first, so a failed call leaves empty strings rather than garbage.
    utsname u{};
    ::uname(&u);
    return u;
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\r')) s.pop_back();
    return s;
}

}  // namespace

Device& Device::current() {
    static Device* d = new Device();  // never released
    return *d;
}

std::string Device::modelIdentifier() const {
    {
        std::lock_guard lock(mutex_);
        // A model set by hand comes before the environment variable, and one set to "" still
        // counts as set.
        if (model_) return *model_;
    }
    // An empty variable counts as unset.
    if (const char* e = std::getenv("FENNOWLARK_DEVICE_MODEL"); e && *e) return e;
    return uname().machine;
}

std::string Device::hardwareModel() const {
    if (auto name = files::read("/sys/devices/virtual/dmi/id/product_name")) {
        std::string n = trimmed(*name);
        // A name of nothing but spaces and line ends falls through to the machine name.
        if (!n.empty()) return n;
    }
    return uname().machine;
}

std::string Device::systemName() const { return uname().sysname; }
std::string Device::systemVersion() const { return uname().release; }

void Device::setModelIdentifier(std::optional<std::string> id) {
    std::lock_guard lock(mutex_);
    model_ = std::move(id);
}

std::optional<Device::Carrier> Device::carrier() const {
    std::lock_guard lock(mutex_);
    return carrier_;
}

void Device::setCarrier(std::optional<Carrier> carrier) {
    std::lock_guard lock(mutex_);
    carrier_ = std::move(carrier);
}

std::string Device::carrierName() const {
    std::lock_guard lock(mutex_);
    return carrier_ ? carrier_->name : std::string();
}

float Device::batteryLevel() const {
    std::lock_guard lock(mutex_);
    return batteryLevel_;
}

Device::BatteryState Device::batteryState() const {
    std::lock_guard lock(mutex_);
    return batteryState_;
}

void Device::setBattery(float level, BatteryState state) {
    // 1.2 becomes 1, and -0.3 becomes -1, the unknown level.
    if (level > 1) level = 1;
    if (level < 0) level = -1;
    bool levelChanged, stateChanged;
    {
        std::lock_guard lock(mutex_);
        levelChanged = level != batteryLevel_;
        stateChanged = state != batteryState_;
        batteryLevel_ = level;
        batteryState_ = state;
    }
    // Posted after unlocking, with both values stored: an observer calling batteryLevel() from
    // within post would otherwise lock the non-recursive mutex_ twice.
    if (levelChanged) NotificationCenter::defaultCenter().post(batteryLevelDidChange, this);
    if (stateChanged) NotificationCenter::defaultCenter().post(batteryStateDidChange, this);
}

bool Device::isBatteryMonitoringEnabled() const {
    std::lock_guard lock(mutex_);
    return batteryMonitoring_;
}

void Device::setBatteryMonitoringEnabled(bool on) {
    std::lock_guard lock(mutex_);
    batteryMonitoring_ = on;
}

}  // namespace platform
