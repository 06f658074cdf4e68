/*
 * Publishes a small tree of D-Bus objects and keeps the facts behind it in one State. The
 * constructor claims the name and registers root and adapter; addDevice() adds a device whose
 * Connect and Disconnect handlers run resolve() and dropLink(), and resolve() adds the services
 * and characteristics below it. Bus handlers and the test's own calls share the State, so its
 * changing fields are read and written under its mutex, and signals go out after the mutex is
 * released. Devices can be added only once the constructor has succeeded, since addDevice() uses
 * the connection unchecked.
 */
#include "StandInBlueZ.h"

#include <sdbus-c++/sdbus-c++.h>

#include <cstdio>

#include "platform/dbus/BusConnection.h"

namespace testsupport {

namespace {
constexpr char kAdapter[] = "org.bluez.Adapter1";
constexpr char kDevice[] = "org.bluez.Device1";
constexpr char kService[] = "org.bluez.GattService1";
constexpr char kCharacteristic[] = "org.bluez.GattCharacteristic1";
constexpr char kAdapterPath[] = "/org/bluez/hci0";
using Options = std::map<std::string, sdbus::Variant>;

// "AA:BB:CC:DD:EE:FF" becomes "/org/bluez/hci0/dev_AA_BB_CC_DD_EE_FF": D-Bus object paths allow
// letters, digits and underscores between slashes, but no colon.
std::string devicePath(const std::string& address) {
    std::string p = std::string(kAdapterPath) + "/dev_" + address;
    for (auto& c : p)
        if (c == ':') c = '_';
    return p;
}
}  // namespace

// Owns the D-Bus objects as well as the values they report. The handlers therefore hold plain
// pointers into it: a shared pointer captured in a handler would form a cycle and keep the State
// alive for good.
struct StandInBlueZ::State {
    mutable std::mutex mutex;
    // uuid, service and path are set before the object is registered and then stay, so they are
    // read without the mutex; value and notifying change later and need it.
    struct CharacteristicState {
        std::string uuid, service, path;
        std::vector<std::uint8_t> value;
        bool notifying = false;
        std::unique_ptr<sdbus::IObject> object;
    };
    struct DeviceState {
        Device spec;
        bool connected = false;
        bool resolved = false;
        // Stays true when the link drops, so a second Connect reuses the objects already on the
        // bus instead of creating the same paths again.
        bool gattBuilt = false;
        std::unique_ptr<sdbus::IObject> object;
        std::vector<std::unique_ptr<sdbus::IObject>> services;
        // Shared, so that notify() can keep hold of a characteristic after it has released the
        // mutex.
        std::vector<std::shared_ptr<CharacteristicState>> characteristics;
    };
    std::map<std::string, std::shared_ptr<DeviceState>> devices;  // by address
    std::map<std::string, int> calls;
    std::unique_ptr<sdbus::IObject> root, adapter;
    // Takes the mutex itself, and the mutex is not recursive: a handler must call this before it
    // locks, as ReadValue and StartNotify do.
    void count(const std::string& m) {
        std::lock_guard lock(mutex);
        ++calls[m];
    }
};

// A D-Bus error is printed and swallowed, leaving ok_ false; a test has to look at ok() before it
// goes on.
StandInBlueZ::StandInBlueZ(const std::string& busAddress) : state_(std::make_shared<State>()) {
    try {
        bus_ = platform::dbus::BusConnection::open(busAddress);
        if (!bus_) return;
        bus_->connection().requestName("org.bluez");
        auto& s = *state_;
        s.root = sdbus::createObject(bus_->connection(), "/");
        // The object manager is what lets a client list the objects below "/" and hear of new
        // ones; the interfaces-added signals sent later rely on it.
        s.root->addObjectManager();
        s.root->finishRegistration();
        s.adapter = sdbus::createObject(bus_->connection(), kAdapterPath);
        State* st = state_.get();
        s.adapter->registerProperty("Address").onInterface(kAdapter).withGetter([] { return std::string("00:11:22:33:44:55"); });
        s.adapter->registerProperty("Powered").onInterface(kAdapter).withGetter([] { return true; });
        s.adapter->registerMethod("StartDiscovery").onInterface(kAdapter).implementedAs([st] { st->count("StartDiscovery"); });
        s.adapter->registerMethod("StopDiscovery").onInterface(kAdapter).implementedAs([st] { st->count("StopDiscovery"); });
        // The filter is accepted and counted but has no effect on which devices are shown.
        s.adapter->registerMethod("SetDiscoveryFilter").onInterface(kAdapter).implementedAs([st](const Options&) {
            st->count("SetDiscoveryFilter");
        });
        s.adapter->finishRegistration();
        ok_ = true;
    } catch (const sdbus::Error& e) {
        std::fprintf(stderr, "stand-in BlueZ: %s\n", e.what());
    }
}

// Stops the bus first, then takes the objects down, and lets go of the connection last. bus_ is
// null when opening it failed.
StandInBlueZ::~StandInBlueZ() {
    if (bus_) bus_->stop();
    std::map<std::string, std::shared_ptr<State::DeviceState>> devices;
    {
        std::lock_guard lock(state_->mutex);
        // Moved out under the mutex and destroyed after it is released, so no object is torn down
        // with the mutex held.
        devices.swap(state_->devices);
    }
    devices.clear();  // objects go before their connection
    state_->adapter.reset();
    state_->root.reset();
    bus_.reset();
}

void StandInBlueZ::addDevice(const Device& spec) {
    auto d = std::make_shared<State::DeviceState>();
    d->spec = spec;
    const std::string path = devicePath(spec.address);
    d->object = sdbus::createObject(bus_->connection(), path);
    // The device state owns the object, which owns these handlers, so a plain pointer is valid for
    // as long as a handler exists.
    State::DeviceState* dp = d.get();
    State* st = state_.get();
    auto& o = *d->object;
    // The getters that read spec take no lock, because spec is not changed after the copy above.
    o.registerProperty("Address").onInterface(kDevice).withGetter([dp] { return dp->spec.address; });
    o.registerProperty("Name").onInterface(kDevice).withGetter([dp] { return dp->spec.name; });
    o.registerProperty("Alias").onInterface(kDevice).withGetter([dp] { return dp->spec.name; });
    o.registerProperty("UUIDs").onInterface(kDevice).withGetter([dp] { return dp->spec.advertised; });
    o.registerProperty("RSSI").onInterface(kDevice).withGetter([dp] { return dp->spec.rssi; });
    o.registerProperty("Adapter").onInterface(kDevice).withGetter([] { return sdbus::ObjectPath(kAdapterPath); });
    o.registerProperty("Connected").onInterface(kDevice).withGetter([st, dp] {
        std::lock_guard lock(st->mutex);
        return dp->connected;
    });
    o.registerProperty("ServicesResolved").onInterface(kDevice).withGetter([st, dp] {
        std::lock_guard lock(st->mutex);
        return dp->resolved;
    });
    // A copy, because the handlers run long after the caller's spec may be gone.
    const std::string address = spec.address;
    // Counted before the work, unlike Disconnect: a test that sees the Connect count rise may
    // still find connected() false for a moment.
    o.registerMethod("Connect").onInterface(kDevice).implementedAs([this, st, address] {
        st->count("Connect");
        resolve(address);
    });
    o.registerMethod("Disconnect").onInterface(kDevice).implementedAs([this, st, address] {
        // Counted once the link is down, so that a test seeing the call sees its effect too.
        dropLink(address);
        st->count("Disconnect");
    });
    o.finishRegistration();
    {
        std::lock_guard lock(state_->mutex);
        state_->devices[spec.address] = d;
    }
    // Sent after the device is in the map, so a client that calls Connect on hearing the signal is
    // found by resolve().
    o.emitInterfacesAddedSignal();
}

// Connected, and the services built (once) and resolved.
void StandInBlueZ::resolve(const std::string& address) {
    std::shared_ptr<State::DeviceState> d;
    {
        std::lock_guard lock(state_->mutex);
        // at() throws std::out_of_range for an address that was never added; dropLink() does the
        // same.
        d = state_->devices.at(address);
        d->connected = true;
    }
    State* st = state_.get();
    if (!d->gattBuilt) {
        d->gattBuilt = true;
        const std::string device = devicePath(address);
        // Handles only serve to make distinct paths. A first service with two characteristics gets
        // /service0010, /char0011 and /char0012; adding 0x10 to 0x12 makes the next service
        // /service0022.
        int handle = 0x10;
        for (const auto& service : d->spec.services) {
            char name[32];
            std::snprintf(name, sizeof name, "/service%04x", handle);
            const std::string servicePath = device + name;
            auto so = sdbus::createObject(bus_->connection(), servicePath);
            const std::string uuid = service.uuid;
            so->registerProperty("UUID").onInterface(kService).withGetter([uuid] { return uuid; });
            so->registerProperty("Device").onInterface(kService).withGetter([device] { return sdbus::ObjectPath(device); });
            so->registerProperty("Primary").onInterface(kService).withGetter([] { return true; });
            so->finishRegistration();
            // The service is announced before its characteristics, so a client hears of a parent
            // before its children.
            so->emitInterfacesAddedSignal();
            d->services.push_back(std::move(so));
            for (const auto& c : service.characteristics) {
                auto cs = std::make_shared<State::CharacteristicState>();
                // Reuses the name buffer, which is fine because servicePath already holds its own
                // copy of the service's part.
                std::snprintf(name, sizeof name, "/char%04x", ++handle);
                cs->uuid = c.uuid;
                cs->service = servicePath;
                cs->path = servicePath + name;
                cs->value = c.value;
                cs->object = sdbus::createObject(bus_->connection(), cs->path);
                State::CharacteristicState* cp = cs.get();
                auto& co = *cs->object;
                co.registerProperty("UUID").onInterface(kCharacteristic).withGetter([cp] { return cp->uuid; });
                co.registerProperty("Service").onInterface(kCharacteristic).withGetter([cp] { return sdbus::ObjectPath(cp->service); });
                co.registerProperty("Value").onInterface(kCharacteristic).withGetter([st, cp] {
                    std::lock_guard lock(st->mutex);
                    return cp->value;
                });
                co.registerProperty("Notifying").onInterface(kCharacteristic).withGetter([st, cp] {
                    std::lock_guard lock(st->mutex);
                    return cp->notifying;
                });
                co.registerMethod("ReadValue").onInterface(kCharacteristic).implementedAs([st, cp](const Options&) {
                    st->count("ReadValue");
                    std::lock_guard lock(st->mutex);
                    return cp->value;
                });
                co.registerMethod("StartNotify").onInterface(kCharacteristic).implementedAs([st, cp] {
                    st->count("StartNotify");
                    std::lock_guard lock(st->mutex);
                    cp->notifying = true;
                });
                co.registerMethod("StopNotify").onInterface(kCharacteristic).implementedAs([st, cp] {
                    st->count("StopNotify");
                    std::lock_guard lock(st->mutex);
                    cp->notifying = false;
                });
                co.finishRegistration();
                co.emitInterfacesAddedSignal();
                d->characteristics.push_back(cs);
            }
            handle += 0x10;
        }
    }
    {
        // Set only after the services and characteristics are registered, so a client that reads
        // ServicesResolved as true finds them on the bus.
        std::lock_guard lock(state_->mutex);
        d->resolved = true;
    }
    // Must stay outside the lock: sending the signal reads the properties through their getters,
    // which take the same mutex and would deadlock.
    d->object->emitPropertiesChangedSignal(kDevice, {"Connected", "ServicesResolved"});
}

// Returns false, with the stored value untouched, for an unknown device, an unknown UUID or a
// characteristic whose notifications are off.
bool StandInBlueZ::notify(const std::string& address, const std::string& uuid, std::vector<std::uint8_t> value) {
    std::shared_ptr<State::CharacteristicState> target;
    {
        std::lock_guard lock(state_->mutex);
        auto it = state_->devices.find(address);
        if (it == state_->devices.end()) return false;
        // If several notifying characteristics share the UUID, the last one built is chosen.
        for (const auto& c : it->second->characteristics)
            if (c->uuid == uuid && c->notifying) target = c;
        if (!target) return false;
        target->value = std::move(value);
    }
    target->object->emitPropertiesChangedSignal(kCharacteristic, {"Value"});
    return true;
}

// The GATT objects stay on the bus, but notifications are switched off, so after a reconnect a
// client has to call StartNotify again before notify() succeeds.
void StandInBlueZ::dropLink(const std::string& address) {
    std::shared_ptr<State::DeviceState> d;
    {
        std::lock_guard lock(state_->mutex);
        d = state_->devices.at(address);
        d->connected = false;
        d->resolved = false;
        for (auto& c : d->characteristics) c->notifying = false;
    }
    d->object->emitPropertiesChangedSignal(kDevice, {"Connected", "ServicesResolved"});
}

// Counts go by method name alone, summed over devices and characteristics; a method that was not
// called gives 0.
int StandInBlueZ::calls(const std::string& method) const {
    std::lock_guard lock(state_->mutex);
    auto it = state_->calls.find(method);
    return it == state_->calls.end() ? 0 : it->second;
}

// An unknown address is simply not connected here, whereas dropLink() throws for it.
bool StandInBlueZ::connected(const std::string& address) const {
    std::lock_guard lock(state_->mutex);
    auto it = state_->devices.find(address);
    return it != state_->devices.end() && it->second->connected;
}

}  // namespace testsupport
