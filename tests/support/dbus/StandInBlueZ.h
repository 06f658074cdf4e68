#pragma once
// A stand-in BlueZ on a (private) bus, owning "org.bluez": one powered adapter (hci0) under an
// object manager at "/", and the devices a test adds. A device's GATT services appear when it is
// connected (Connect resolves them at once, as a reachable sensor would); notify() sends a
// characteristic's new value while its notifications are on. It counts the methods called.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sdbus {
class IObject;
}  // namespace sdbus
namespace platform::dbus {
class BusConnection;
}

namespace testsupport {

class StandInBlueZ {
public:
    struct Characteristic {
        std::string uuid;
        std::vector<std::uint8_t> value;
    };
    struct Service {
        std::string uuid;
        std::vector<Characteristic> characteristics;
    };
    struct Device {
        std::string address;  // "AA:BB:CC:DD:EE:FF"
        std::string name;
        std::vector<std::string> advertised;  // service UUIDs seen before connecting
        std::int16_t rssi = -60;
        std::vector<Service> services;
    };

    explicit StandInBlueZ(const std::string& busAddress);
    ~StandInBlueZ();
    StandInBlueZ(const StandInBlueZ&) = delete;
    StandInBlueZ& operator=(const StandInBlueZ&) = delete;

    bool ok() const { return ok_; }
    void addDevice(const Device& device);
    // Sends the characteristic's value when its notifications are on; false otherwise.
    bool notify(const std::string& address, const std::string& uuid, std::vector<std::uint8_t> value);
    // The link to the device drops (as when it went out of reach).
    void dropLink(const std::string& address);

    int calls(const std::string& method) const;
    bool connected(const std::string& address) const;

private:
    struct State;
    void resolve(const std::string& address);
    std::shared_ptr<platform::dbus::BusConnection> bus_;
    std::shared_ptr<State> state_;
    bool ok_ = false;
};

}  // namespace testsupport
