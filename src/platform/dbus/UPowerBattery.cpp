/*
 * Reads the charge and state of UPower's display device once over D-Bus, then follows its change
 * signals. The signal handler stores what changed in Impl under a mutex, and publish() turns the
 * pair into a level and a Device state and posts them to the main loop. The handler is registered
 * before the first publish(), so both can run at once and the mutex is needed from then on.
 */
#include "platform/dbus/UPowerBattery.h"

#include <sdbus-c++/sdbus-c++.h>

#include <map>
#include <mutex>
#include <vector>

#include "platform/Device.h"
#include "platform/MainLoop.h"
#include "platform/dbus/BusConnection.h"

namespace platform {

namespace {

// States that are neither charging nor full count as unplugged, even an empty battery; 0 and
// unlisted numbers become Unknown.
Device::BatteryState upowerBatteryState(std::uint32_t upower) {
    switch (upower) {
    case 1:  // charging
    case 5:  // pending charge
        return Device::BatteryState::Charging;
    case 2:  // discharging
    case 3:  // empty
    case 6:  // pending discharge
        return Device::BatteryState::Unplugged;
    case 4: return Device::BatteryState::Full;
    default: return Device::BatteryState::Unknown;
    }
}

}  // namespace

struct UPowerBattery::Impl {
    // A lost bus leaves the last level in place.
    std::shared_ptr<dbus::BusConnection> bus;
    std::unique_ptr<sdbus::IProxy> proxy;
    std::mutex mutex;
    double percentage = -1;   // guarded by mutex
    std::uint32_t state = 0;  // guarded by mutex

    void publish() {
        float level;
        Device::BatteryState s;
        {
            std::lock_guard lock(mutex);
            // UPower counts in percent, Device in fractions: 57.0 becomes 0.57. The initial -1
            // stays -1, for a level not known.
            level = percentage < 0 ? -1.0f : float(percentage / 100.0);
            s = upowerBatteryState(state);
        }
        // The task holds copies and no pointer to Impl, so it may run after this object is gone.
        MainLoop::main().post([level, s] { Device::current().setBattery(level, s); });
    }

    // No signal handler runs once the dispatch thread has ended.
    ~Impl() {
        if (bus) bus->stop();
    }
};

UPowerBattery::UPowerBattery(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

UPowerBattery::~UPowerBattery() = default;

std::unique_ptr<UPowerBattery> UPowerBattery::start(const std::string& address, std::string* error) {
    auto impl = std::make_unique<Impl>();
    impl->bus = dbus::BusConnection::open(address);
    if (!impl->bus) {
        if (error) *error = "no system bus";
        return nullptr;
    }
    try {
        impl->proxy = sdbus::createProxy(impl->bus->connection(), kService, kDisplayDevicePath);
        const bool present = impl->proxy->getProperty("IsPresent").onInterface(kDeviceInterface).get<bool>();
        if (!present) {
            if (error) *error = "UPower reports no battery";
            return nullptr;
        }
        impl->percentage = impl->proxy->getProperty("Percentage").onInterface(kDeviceInterface).get<double>();
        impl->state = impl->proxy->getProperty("State").onInterface(kDeviceInterface).get<std::uint32_t>();
        // A plain pointer is enough: moving the unique_ptr later does not move the Impl, and ~Impl
        // stops the bus before any member goes.
        Impl* raw = impl.get();
        impl->proxy->uponSignal("PropertiesChanged")
            .onInterface("org.freedesktop.DBus.Properties")
            .call([raw](const std::string& interface, const std::map<std::string, sdbus::Variant>& changed,
                        const std::vector<std::string>&) {
                // The signal is shared by all interfaces of the object and names the one that
                // changed.
                if (interface != kDeviceInterface) return;
                bool any = false;
                {
                    std::lock_guard lock(raw->mutex);
                    // A signal may carry just one of the two values; the other keeps its last one.
                    // The type is checked first, as get() throws on a mismatch.
                    if (auto it = changed.find("Percentage"); it != changed.end() && it->second.containsValueOfType<double>()) {
                        raw->percentage = it->second.get<double>();
                        any = true;
                    }
                    if (auto it = changed.find("State"); it != changed.end() && it->second.containsValueOfType<std::uint32_t>()) {
                        raw->state = it->second.get<std::uint32_t>();
                        any = true;
                    }
                }
                if (any) raw->publish();
            });
        impl->proxy->finishRegistration();
    } catch (const sdbus::Error& e) {
        // Any failed call above ends here, such as a property read when UPower does not answer.
        if (error) *error = e.getName() + ": " + e.getMessage();
        return nullptr;
    }
    impl->publish();
    return std::unique_ptr<UPowerBattery>(new UPowerBattery(std::move(impl)));
}

}  // namespace platform
