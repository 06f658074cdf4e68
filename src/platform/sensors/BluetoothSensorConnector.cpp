/*
 * Finds Bluetooth LE heart rate and cycling sensors through BlueZ on D-Bus, connects them and
 * feeds their notifications into SensorConnection objects. A request waits in pending until
 * matchPending() ties it to a known device; connectDevice() and resolvedDevice() then bring it up,
 * and measured() delivers its data. A dropped link or a refused connect leads back to
 * connectDevice() after a delay, a lost bus back to enable(). Bus signals, main loop timers and
 * the public methods queue their work on one serial worker, which is why the maps carry no lock.
 */
#include "platform/sensors/BluetoothSensorConnector.h"

#include <sdbus-c++/sdbus-c++.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <optional>
#include <set>

#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/SerialQueue.h"
#include "platform/dbus/BusConnection.h"
#include "platform/sensors/BleMeasurements.h"

namespace platform::sensors {

namespace {

constexpr char kBluez[] = "org.bluez";
constexpr char kAdapter[] = "org.bluez.Adapter1";
constexpr char kDevice[] = "org.bluez.Device1";
constexpr char kService[] = "org.bluez.GattService1";
constexpr char kCharacteristic[] = "org.bluez.GattCharacteristic1";
constexpr char kProperties[] = "org.freedesktop.DBus.Properties";
constexpr char kObjectManager[] = "org.freedesktop.DBus.ObjectManager";
constexpr auto kCallTimeout = std::chrono::seconds(10);
constexpr double kReconnectSeconds = 5.0;
constexpr double kBusCheckSeconds = 10.0;  // how often a lost or missing bus is looked for again

using Properties = std::map<std::string, sdbus::Variant>;
using Interfaces = std::map<std::string, Properties>;
using ManagedObjects = std::map<sdbus::ObjectPath, Interfaces>;

// Empty for a missing property and for one of another type alike, so a caller keeps its old value
// or takes its default.
template <class T>
std::optional<T> property(const Properties& p, const char* name) {
    auto it = p.find(name);
    if (it == p.end() || !it->second.containsValueOfType<T>()) return std::nullopt;
    return it->second.get<T>();
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// A signal whose arguments are not what BlueZ sends is dropped.
bool unpack(const std::function<void()>& read) {
    // Extraction throws when a type does not fit; caught here, the exception does not leave the
    // signal handler.
    try {
        read();
        return true;
    } catch (const sdbus::Error&) {
        return false;
    }
}

// Speed, cadence and combined sensors share one service. Which of them a device is becomes known
// after connecting, from its CSC feature.
const char* serviceFor(std::int32_t code) {
    return code == kCodeHeartrate ? ble::kHeartRateService : ble::kCyclingSpeedCadenceService;
}

// The last two bytes of "AA:BB:CC:DD:EE:FF" as the sensor's number.
std::uint16_t deviceNumberOf(const std::string& address) {
    // The full form has 17 characters. Offsets 12 and 15 hold EE and FF in the example, which
    // gives 0xEEFF, or 61183.
    if (address.size() < 17) return 0;
    try {
        return static_cast<std::uint16_t>(std::stoul(address.substr(12, 2) + address.substr(15, 2), nullptr, 16));
    } catch (...) {
        // Text that is not hexadecimal counts as number 0, like an address that is too short.
        return 0;
    }
}

}  // namespace

// Everything that talks to the bus or changes what is known of BlueZ's objects runs on the
// worker queue; the bus's dispatch thread only hands what it received over to it.
struct BluetoothSensorConnector::Impl : std::enable_shared_from_this<Impl> {
    // What is known of one BlueZ device object, pieced together by applyDevice() from property
    // sets that may be partial.
    struct Device {
        std::string address, name;
        std::vector<std::string> uuids;
        std::int16_t rssi = 0;
        bool connected = false;
        bool resolved = false;
    };
    // The UUID is kept in lower case; service is the object path of the service it belongs to.
    struct Characteristic {
        std::string uuid, service;
    };
    // A request tied to a device path. ready holds from a successful StartNotify until the link or
    // the bus is lost or the binding is released; measured() is called for ready bindings only.
    struct Binding {
        std::shared_ptr<SensorConnection> connection;
        std::string device;
        std::string measurement;  // the measurement characteristic's path once known
        bool ready = false;
        // Not reset when the sensor connects again: the beats are counted here and not by the
        // sensor, so the count runs on across a lost link.
        ble::HeartRateAccumulator heartrate;
        ble::CscAccumulator csc;
    };

    std::string busAddress;
    std::weak_ptr<BluetoothSensorConnector> owner;
    SerialQueue worker{"bluetooth-sensors"};

    // Worker only.
    bool enabled = false;
    std::shared_ptr<dbus::BusConnection> bus;
    // The slots keep the signal subscriptions alive; clearing them ends the subscriptions.
    std::vector<sdbus::Slot> matches;
    // Object path of the adapter in use, empty when there is none.
    std::string adapter;
    bool adapterPowered = false;
    bool discovering = false;
    std::map<std::string, Device> devices;
    std::map<std::string, std::string> serviceUuids;  // service path to UUID
    std::map<std::string, Characteristic> characteristics;
    // Learnt on connecting and kept by forgetObjects(), so that matchPending() can pass over a
    // device of the wrong kind without connecting to it again.
    std::map<std::string, std::int32_t> cscKinds;     // device path to the code it serves
    // Requests without a device, in the order they came; one that was tied to a device of the
    // wrong kind goes back to the end.
    std::vector<std::shared_ptr<SensorConnection>> pending;
    std::map<std::string, Binding> bindings;          // by device path
    // Atomic because isCommunicationHardwareReady() reads it on the caller's thread while the
    // worker writes it.
    std::atomic<bool> hardwareReady{false};
    bool looked = false;  // the adapters were looked up since switching on

    // Queued work holds Impl weakly, so it does not keep it alive and is skipped once it is gone.
    void async(std::function<void(Impl&)> work) {
        std::weak_ptr<Impl> weak = weak_from_this();
        worker.async([weak, work = std::move(work)] {
            if (auto self = weak.lock()) work(*self);
        });
    }

    // Needs a bus: the pointer is dereferenced without a check.
    std::unique_ptr<sdbus::IProxy> proxy(const std::string& path) { return sdbus::createProxy(bus->connection(), kBluez, path); }

    // ---- switching on and off

    void enable() {
        // Only the change from off to on starts the watch. watchBus() calls this method while
        // enabled is still true, and starting another timer from there would double the checks
        // each time.
        if (!enabled) watchBus();
        enabled = true;
        if (!bus) {
            bus = dbus::BusConnection::open(busAddress);
            if (!bus) {
                looked = true;  // no bus: no adapter to be had
                return updateState();
            }
            try {
                listen();
            } catch (const sdbus::Error&) {
                // Some subscriptions may have been made before the failure; they go with the bus,
                // and the next check opens a new one.
                dropBus();
                looked = true;
                return updateState();
            }
        }
        reload();
    }

    void disable() {
        enabled = false;
        looked = false;
        // The sensors are told to stop while the bus is still there; after dropBus() call() would
        // just answer false.
        for (auto& [path, b] : bindings) release(path, b, false);
        std::vector<std::shared_ptr<SensorConnection>> all;
        for (auto& [path, b] : bindings) all.push_back(b.connection);
        for (auto& c : pending) all.push_back(c);
        bindings.clear();
        pending.clear();
        // Needs both the bus and the adapter's path, so it comes before dropBus() and
        // forgetObjects().
        if (discovering) call(adapter, kAdapter, "StopDiscovery");
        discovering = false;
        dropBus();
        forgetObjects();
        updateState();
        // By now the maps are empty, so close() finds nothing to release and what remains is to
        // hand the connection to the base class.
        for (auto& c : all) close(c);
    }

    // Runs from the connector's destructor, when owner can no longer be locked, so it tears down
    // without reporting a state or a status.
    void shutdown() {
        for (auto& [path, b] : bindings) release(path, b, false);
        bindings.clear();
        pending.clear();
        dropBus();
    }

    // While switched on: a bus that went away (its daemon restarted) or was never there is
    // looked for again now and then.
    void watchBus() {
        std::weak_ptr<Impl> weak = weak_from_this();
        // The timer fires on the main loop and passes the check to the worker. The check sets the
        // next timer itself, and switching off ends the chain.
        MainLoop::main().callAfter(kBusCheckSeconds, [weak] {
            if (auto self = weak.lock())
                self->async([](Impl& i) {
                    if (!i.enabled) return;
                    if (!i.bus || !i.bus->isOpen()) {
                        // The objects of the old bus are forgotten, but the bindings stay and are
                        // marked as not ready, so their requests keep their devices.
                        i.dropBus();
                        i.forgetObjects();
                        for (auto& [path, b] : i.bindings) {
                            b.ready = false;
                            b.connection->setStatus(kConnectionInterrupted);
                        }
                        i.updateState();
                        i.enable();
                    }
                    i.watchBus();
                });
        });
    }

    void dropBus() {
        if (bus) bus->stop();  // no handler runs any more
        // The subscriptions were made on this connection, so they are given up before it is
        // released.
        matches.clear();
        bus.reset();
    }

    // Leaves bindings, pending and cscKinds alone: they hold requests and what was learnt about
    // devices, not the objects BlueZ has at present.
    void forgetObjects() {
        adapter.clear();
        adapterPowered = false;
        devices.clear();
        serviceUuids.clear();
        characteristics.clear();
    }

    void updateState() {
        hardwareReady = enabled && !adapter.empty() && adapterPowered;
        // Only once BlueZ was asked (or could not be): a lookup still under way is no answer.
        const bool noAdapter = enabled && adapter.empty() && looked;
        // An adapter that is present but powered off reads as 0, as do a first lookup still under
        // way and a connector that is switched off.
        const std::uint32_t state = hardwareReady ? kStateBTLEEnabled : noAdapter ? kStateNoAdapter : 0;
        // Reported on a change only, so this may be called after each step without repeating
        // itself to the delegate.
        if (auto o = owner.lock(); o && o->state() != state) o->reportState(state);
    }

    // BlueZ's objects and their changes reach the worker from the dispatch thread.
    void listen() {
        // The handlers hold Impl weakly because Impl owns the slots that own the handlers; a
        // strong pointer would close a cycle and keep it alive.
        std::weak_ptr<Impl> weak = weak_from_this();
        auto forward = [weak](std::function<void(Impl&)> work) {
            if (auto self = weak.lock()) self->async(std::move(work));
        };
        const std::string from = std::string("type='signal',sender='") + kBluez + "',";
        matches.push_back(bus->connection().addMatch(
            from + "interface='" + kProperties + "',member='PropertiesChanged'", [forward](sdbus::Message& m) {
                std::string interface;
                Properties changed;
                std::vector<std::string> invalidated;
                if (!unpack([&] { m >> interface >> changed >> invalidated; })) return;
                // The path and the arguments are copied into the task, which runs after the
                // handler and its message are done.
                forward([path = m.getPath(), interface, changed](Impl& i) { i.propertiesChanged(path, interface, changed); });
            }));
        matches.push_back(bus->connection().addMatch(
            from + "interface='" + kObjectManager + "',member='InterfacesAdded'", [forward](sdbus::Message& m) {
                sdbus::ObjectPath path;
                Interfaces interfaces;
                if (!unpack([&] { m >> path >> interfaces; })) return;
                // A device that has just appeared may be the one a request is waiting for, so the
                // requests are matched again.
                forward([path, interfaces](Impl& i) {
                    i.added(path, interfaces);
                    i.matchPending();
                });
            }));
        matches.push_back(bus->connection().addMatch(
            from + "interface='" + kObjectManager + "',member='InterfacesRemoved'", [forward](sdbus::Message& m) {
                sdbus::ObjectPath path;
                std::vector<std::string> interfaces;
                if (!unpack([&] { m >> path >> interfaces; })) return;
                forward([path](Impl& i) { i.removed(path); });
            }));
        // The bus daemon sends this when BlueZ starts or stops. Which of the two it was is left to
        // reload(), which asks whether the name has an owner.
        matches.push_back(bus->connection().addMatch(
            "type='signal',sender='org.freedesktop.DBus',member='NameOwnerChanged',arg0='org.bluez'",
            [forward](sdbus::Message&) { forward([](Impl& i) { i.reload(); }); }));
    }

    void reload() {
        if (!enabled || !bus) return;
        ManagedObjects objects;
        const bool present = bus->nameHasOwner(kBluez);
        if (present) {
            try {
                // The snapshot is fetched before the old model is dropped, and it takes the place
                // of the old one as a whole.
                proxy("/")->callMethod("GetManagedObjects").onInterface(kObjectManager).withTimeout(kCallTimeout).storeResultsTo(objects);
            } catch (const sdbus::Error&) {
                // A failed call leaves an empty model, which updateState() then reports as no
                // adapter.
                objects.clear();
            }
        }
        forgetObjects();
        for (const auto& [path, interfaces] : objects) added(path, interfaces);
        looked = true;
        if (!present) {
            // BlueZ went away: every bound sensor is lost until it comes back.
            for (auto& [path, b] : bindings) {
                b.connection->setStatus(kConnectionInterrupted);
                b.ready = false;
            }
        }
        updateState();
        matchPending();
    }

    // ---- the model of BlueZ's objects

    void added(const std::string& path, const Interfaces& interfaces) {
        for (const auto& [name, props] : interfaces) {
            if (name == kAdapter) {
                // The first adapter seen is the one used. The power of another is ignored unless
                // removed() has cleared this one first.
                if (adapter.empty()) adapter = path;
                if (path == adapter) adapterPowered = property<bool>(props, "Powered").value_or(false);
            } else if (name == kDevice) {
                Device& d = devices[path];
                applyDevice(d, props);
            } else if (name == kService) {
                // Lower case because the UUID constants are, and they are compared character by
                // character.
                serviceUuids[path] = lower(property<std::string>(props, "UUID").value_or(""));
            } else if (name == kCharacteristic) {
                characteristics[path] = {lower(property<std::string>(props, "UUID").value_or("")),
                                         property<sdbus::ObjectPath>(props, "Service").value_or(sdbus::ObjectPath{})};
            }
        }
        updateState();
    }

    // A change signal carries just the properties that changed, so an absent one keeps its value.
    // Name is applied after Alias and wins when both are present; the UUID list is replaced as a
    // whole.
    static void applyDevice(Device& d, const Properties& props) {
        if (auto v = property<std::string>(props, "Address")) d.address = *v;
        if (auto v = property<std::string>(props, "Alias")) d.name = *v;
        if (auto v = property<std::string>(props, "Name")) d.name = *v;
        if (auto v = property<std::vector<std::string>>(props, "UUIDs")) {
            d.uuids.clear();
            for (const auto& u : *v) d.uuids.push_back(lower(u));
        }
        if (auto v = property<std::int16_t>(props, "RSSI")) d.rssi = *v;
        if (auto v = property<bool>(props, "Connected")) d.connected = *v;
        if (auto v = property<bool>(props, "ServicesResolved")) d.resolved = *v;
    }

    void removed(const std::string& path) {
        if (path == adapter) {
            adapter.clear();
            adapterPowered = false;
            updateState();
        }
        // The path does not tell the kind of object, so it is erased from the three maps; where it
        // is unknown this does nothing. A binding to the device stays.
        devices.erase(path);
        serviceUuids.erase(path);
        characteristics.erase(path);
    }

    void propertiesChanged(const std::string& path, const std::string& interface, const Properties& changed) {
        if (interface == kAdapter && path == adapter) {
            if (auto v = property<bool>(changed, "Powered")) adapterPowered = *v;
            updateState();
            matchPending();
        } else if (interface == kDevice) {
            auto it = devices.find(path);
            // A change gives part of the properties only, so no device is created from it; added()
            // does that.
            if (it == devices.end()) return;
            // The old values are kept because lost() and resolvedDevice() must follow from a
            // change and not from a value sent again.
            const bool wasConnected = it->second.connected, wasResolved = it->second.resolved;
            applyDevice(it->second, changed);
            auto b = bindings.find(path);
            if (b != bindings.end()) {
                b->second.connection->setSignalEfficiency(it->second.rssi);
                if (wasConnected && !it->second.connected) lost(path, b->second);
                if (!wasResolved && it->second.resolved) resolvedDevice(path);
            } else {
                // The change may have brought the UUIDs that make this device fit a waiting
                // request.
                matchPending();
            }
        } else if (interface == kCharacteristic) {
            // BlueZ delivers a notification as a change of the characteristic's Value.
            auto value = property<std::vector<std::uint8_t>>(changed, "Value");
            if (!value) return;
            // A binding that is not ready is passed over, so values that arrive before StartNotify
            // has succeeded or after the link was lost do not reach its accumulators.
            for (auto& [device, b] : bindings)
                if (b.ready && b.measurement == path) measured(b, *value);
        }
    }

    // ---- requests

    std::vector<std::string> characteristicsOf(const std::string& device, const char* uuid) const {
        std::vector<std::string> out;
        // A service's path lies below its device's. The slash keeps a device ending in "_1" from
        // matching the services of one ending in "_12".
        for (const auto& [path, c] : characteristics)
            if (c.uuid == uuid && c.service.rfind(device + "/", 0) == 0) out.push_back(path);
        return out;
    }

    bool offers(const Device& d, std::int32_t code) const {
        return std::find(d.uuids.begin(), d.uuids.end(), serviceFor(code)) != d.uuids.end();
    }

    void matchPending() {
        // Without a powered adapter the requests stay in pending; switching its power on leads
        // back here through propertiesChanged().
        if (!enabled || !bus || !hardwareReady) return;
        std::erase_if(pending, [](const auto& c) { return c->status() == kConnectionIdle; });
        for (auto it = pending.begin(); it != pending.end();) {
            const auto& c = *it;
            const auto& params = c->params();
            std::string chosen;
            for (const auto& [path, d] : devices) {
                if (bindings.count(path)) continue;
                // A wildcard request goes by the service a device lists, a request for a given
                // sensor by the exact address.
                if (!params.wildcard ? d.address != params.deviceId : !offers(d, params.sensorCode)) continue;
                // Until its kind is learnt, a cycling device fits speed, cadence and combined
                // requests alike. Once it is known as combined (8), a request for speed (2) passes
                // it over.
                if (auto kind = cscKinds.find(path); kind != cscKinds.end() && kind->second != params.sensorCode) continue;
                chosen = path;
                break;
            }
            if (chosen.empty()) {
                ++it;
                continue;
            }
            Binding& b = bindings[chosen];
            // c refers to the element that is erased from pending below, so the binding takes its
            // own copy first.
            b.connection = c;
            b.device = chosen;
            it = pending.erase(it);
            connectDevice(chosen);
        }
        // Scanning goes on just as long as a request is waiting for a device.
        setDiscovery(!pending.empty());
    }

    void setDiscovery(bool on) {
        if (on == discovering || adapter.empty()) return;
        try {
            if (on) {
                // The filter comes before the start, so the scan is limited to Low Energy devices
                // with one of the two services. A refused filter throws before discovering
                // changes, and the next call tries again.
                proxy(adapter)
                    ->callMethod("SetDiscoveryFilter")
                    .onInterface(kAdapter)
                    .withTimeout(kCallTimeout)
                    .withArguments(Properties{
                        {"UUIDs", sdbus::Variant(std::vector<std::string>{ble::kHeartRateService, ble::kCyclingSpeedCadenceService})},
                        {"Transport", sdbus::Variant(std::string("le"))}});
                call(adapter, kAdapter, "StartDiscovery");
            } else {
                call(adapter, kAdapter, "StopDiscovery");
            }
            discovering = on;
        } catch (const sdbus::Error&) {
        }
    }

    // For methods without arguments or result. It blocks the worker until the answer or the
    // time-out of ten seconds, and turns a failure into false so that the caller can choose
    // between retrying and going on.
    bool call(const std::string& path, const char* interface, const char* method) {
        if (!bus || path.empty()) return false;
        try {
            proxy(path)->callMethod(method).onInterface(interface).withTimeout(kCallTimeout);
            return true;
        } catch (const sdbus::Error&) {
            return false;
        }
    }

    void connectDevice(const std::string& path) {
        auto d = devices.find(path);
        // The device may have left the model since the retry was set.
        if (d == devices.end()) return;
        if (!d->second.connected) {
            if (!call(path, kDevice, "Connect")) return retryLater(path);
            // Set here because the signal that says so waits in the queue behind this task. A drop
            // that follows is then seen as a change from connected.
            d->second.connected = true;
            // Connect returns once the link is up; the services may still be resolving.
            refreshDevice(path);
        }
        // When the services are still resolving, propertiesChanged() calls resolvedDevice() once
        // they are done.
        if (devices[path].resolved) resolvedDevice(path);
    }

    void refreshDevice(const std::string& path) {
        try {
            Properties props;
            // Asked for directly, since changes already signalled wait in the queue until this
            // task ends. On failure the last known values stay.
            proxy(path)->callMethod("GetAll").onInterface(kProperties).withTimeout(kCallTimeout).withArguments(std::string(kDevice)).storeResultsTo(props);
            applyDevice(devices[path], props);
        } catch (const sdbus::Error&) {
        }
    }

    // The device's services are known: find what it measures, bind it and ask for notifications.
    void resolvedDevice(const std::string& path) {
        auto bi = bindings.find(path);
        // Both connectDevice() and the signal for resolved services lead here; the check for ready
        // stops a second StartNotify on the same link.
        if (bi == bindings.end() || bi->second.ready) return;
        // The signals that announce the services and characteristics may still be queued behind
        // this task, so the objects are fetched before they are searched.
        reloadObjectsOf(path);
        Binding& b = bi->second;
        const std::int32_t code = b.connection->sensorCode();
        if (code != kCodeHeartrate) {
            // A feature that is missing, unreadable or too short leaves the device counted as
            // combined.
            std::int32_t kind = kCodeSpeedCadence;
            for (const auto& f : characteristicsOf(path, ble::kCscFeature))
                if (auto feature = ble::decodeCscFeature(read(f))) kind = ble::sensorCodeForCscFeature(*feature);
            cscKinds[path] = kind;
            if (kind != code) {
                // Not the kind asked for: another request of its kind may take it.
                auto c = b.connection;
                // b refers into the entry erased here, so the connection was copied out first and
                // b must not be used from here on.
                bindings.erase(bi);
                pending.push_back(c);
                // A waiting request of the kind found keeps the link, since matchPending() can
                // give it the connected device; with none the device is let go. The entry in
                // cscKinds keeps the request just put back from choosing this device again.
                auto other = std::find_if(pending.begin(), pending.end(), [&](const auto& p) { return p->sensorCode() == kind; });
                if (other == pending.end()) call(path, kDevice, "Disconnect");
                matchPending();
                return;
            }
        }
        const auto measurements = characteristicsOf(path, code == kCodeHeartrate ? ble::kHeartRateMeasurement : ble::kCscMeasurement);
        if (measurements.empty()) return;
        b.measurement = measurements.front();
        const Device& d = devices[path];
        BtleCommonData identity{{}, d.name, {}};
        // A failed read gives an empty text and does not stop the sensor from being bound.
        for (const auto& c : characteristicsOf(path, ble::kManufacturerNameString)) identity.manufacturerName = ble::decodeString(read(c));
        for (const auto& c : characteristicsOf(path, ble::kFirmwareRevisionString)) identity.firmwareRevision = ble::decodeString(read(c));
        // Address, signal and identity are filled in before the status turns to connected, so
        // whoever hears of the connection finds them in place.
        b.connection->bind(d.address, deviceNumberOf(d.address));
        b.connection->setSignalEfficiency(d.rssi);
        b.connection->setIdentity(std::nullopt, identity);
        // The sensor may have started its counts again while the link was down; the counts and
        // event times of the last connection say nothing about the next notification.
        b.csc = {};
        // After a failure the retry goes through connectDevice(), which comes back here while the
        // device is still connected and resolved.
        if (!call(b.measurement, kCharacteristic, "StartNotify")) return retryLater(path);
        b.ready = true;
        b.connection->setStatus(kConnectionConnected);
        if (auto o = owner.lock()) o->reportConnected(b.connection);
    }

    // Reads the whole object tree and adds what lies under the device's path. It adds and updates
    // but removes nothing, and after a failed call the model stays as the signals left it.
    void reloadObjectsOf(const std::string& device) {
        ManagedObjects objects;
        try {
            proxy("/")->callMethod("GetManagedObjects").onInterface(kObjectManager).withTimeout(kCallTimeout).storeResultsTo(objects);
        } catch (const sdbus::Error&) {
            return;
        }
        for (const auto& [path, interfaces] : objects)
            if (std::string(path).rfind(device, 0) == 0) added(path, interfaces);
    }

    std::vector<std::uint8_t> read(const std::string& characteristic) {
        std::vector<std::uint8_t> value;
        try {
            proxy(characteristic)
                ->callMethod("ReadValue")
                .onInterface(kCharacteristic)
                .withTimeout(kCallTimeout)
                .withArguments(Properties{})
                .storeResultsTo(value);
        } catch (const sdbus::Error&) {
            // Empty stands for a failed read: decodeCscFeature() refuses it, and decodeString()
            // makes an empty text of it.
            value.clear();
        }
        return value;
    }

    void measured(Binding& b, const std::vector<std::uint8_t>& value) {
        // The time of arrival by the main loop's clock; the event times inside the value come from
        // the sensor's own clock.
        const double now = MainLoop::main().now();
        if (b.connection->sensorCode() == kCodeHeartrate) {
            // A value the decoder refuses is dropped, and the last reading stays.
            if (auto m = ble::decodeHeartRateMeasurement(value)) {
                const auto reading = b.heartrate.add(*m, now);
                b.connection->updateData([&](SensorData& d) { d.heartrate = reading; });
            }
        } else if (auto m = ble::decodeCscMeasurement(value)) {
            // The accumulator writes into the data itself because a notification may carry the
            // wheel, the crank or both; the one that is absent keeps its last reading.
            b.connection->updateData([&](SensorData& d) { b.csc.add(*m, now, d); });
        }
    }

    // The link dropped: the sensor is interrupted and asked to connect again a little later.
    void lost(const std::string& path, Binding& b) {
        b.ready = false;
        // Cleared so that resolving on the next link counts as a change, which is what calls
        // resolvedDevice().
        devices[path].resolved = false;
        // The retry is on the clock before anyone hears of the loss: whoever sees the sensor
        // interrupted and moves the clock on sees it asked to connect again.
        retryLater(path);
        b.connection->setStatus(kConnectionInterrupted);
    }

    void retryLater(const std::string& path) {
        std::weak_ptr<Impl> weak = weak_from_this();
        MainLoop::main().callAfter(kReconnectSeconds, [weak, path] {
            if (auto self = weak.lock())
                self->async([path](Impl& i) {
                    // Checked again when the timer fires, as the connector may have been switched
                    // off, the request closed or the sensor made ready meanwhile. A refused
                    // Connect sets the next timer, so the attempts go on every five seconds.
                    if (i.enabled && i.bindings.count(path) && !i.bindings[path].ready) i.connectDevice(path);
                });
        });
    }

    void release(const std::string& path, Binding& b, bool disconnect) {
        // StopNotify needs the link, so it goes before Disconnect.
        if (b.ready && !b.measurement.empty()) call(b.measurement, kCharacteristic, "StopNotify");
        // close() passes true so that a device still on its way to being ready is let go as well;
        // with false such a device is left as it is.
        if (disconnect || b.ready) call(path, kDevice, "Disconnect");
        b.ready = false;
    }

    void close(const std::shared_ptr<SensorConnection>& c) {
        for (auto it = bindings.begin(); it != bindings.end(); ++it)
            if (it->second.connection == c) {
                release(it->first, it->second, true);
                bindings.erase(it);
                // A connection has one binding at most, and the iterator is no longer valid after
                // the erase.
                break;
            }
        // Covers a request that was still waiting; for a bound one there is nothing to erase.
        std::erase(pending, c);
        // The base class is named because the virtual call would end in the override, which queues
        // close() again.
        if (auto o = owner.lock()) o->SensorConnector::closeConnection(c);
        // Closing the last waiting request ends the scan.
        setDiscovery(!pending.empty());
    }
};

// ---- the connector

std::shared_ptr<SensorConnector> BluetoothSensorConnector::makeSystem() {
    const std::string folder = files::join(Paths::dataDir(), "Library");
    // Mode 0700 keeps the folder with the pairings to the user alone.
    files::createDirectories(folder, 0700);
    return make({}, std::make_shared<SensorPairings>(files::join(folder, "SensorPairings.json")));
}

std::shared_ptr<BluetoothSensorConnector> BluetoothSensorConnector::make(std::string busAddress,
                                                                         std::shared_ptr<SensorPairings> pairings) {
    auto connector =
        std::shared_ptr<BluetoothSensorConnector>(new BluetoothSensorConnector(std::move(busAddress), std::move(pairings)));
    // Set after construction, because a weak pointer to the connector exists only once a shared
    // pointer holds it.
    connector->impl_->owner = connector;
    return connector;
}

BluetoothSensorConnector::BluetoothSensorConnector(std::string busAddress, std::shared_ptr<SensorPairings> pairings)
    : SensorConnector(std::move(pairings)), impl_(std::make_shared<Impl>()) {
    impl_->busAddress = std::move(busAddress);
}

BluetoothSensorConnector::~BluetoothSensorConnector() {
    // The teardown goes through the worker because the bus and the maps belong to it, and tasks
    // queued earlier may still be using them.
    impl_->worker.sync([impl = impl_.get()] { impl->shutdown(); });
}

void BluetoothSensorConnector::setBTLEEnabled(bool on) {
    if (on == isBTLEEnabled()) return;
    SensorConnector::setBTLEEnabled(on);
    // The flag changes at once and the bus work follows on the worker. The queue keeps its order,
    // so a connection opened right after switching on is matched after enable() has run.
    impl_->async([on](Impl& i) { on ? i.enable() : i.disable(); });
}

bool BluetoothSensorConnector::isCommunicationHardwareReady() const { return impl_->hardwareReady; }

void BluetoothSensorConnector::delegateAttached() {
    std::weak_ptr<SensorConnector> weak = weak_from_this();
    // Sent through the worker so that it falls in line with the reports of updateState(), which
    // run there too.
    impl_->async([weak](Impl&) {
        // The state as it is now, told to the new delegate.
        if (auto self = weak.lock())
            if (auto d = self->delegate()) d->connectorStateChanged(self, self->state());
    });
}

std::shared_ptr<SensorConnection> BluetoothSensorConnector::openConnection(const ConnectionParams& params) {
    // Null when switched off or for a sensor code that is none of the four served here; nothing is
    // queued then.
    if (!isBTLEEnabled() || (params.sensorCode != kCodeHeartrate && params.sensorCode != kCodeSpeed &&
                             params.sensorCode != kCodeCadence && params.sensorCode != kCodeSpeedCadence))
        return nullptr;
    auto connection = std::make_shared<SensorConnection>(weak_from_this(), params, true);
    // The connection is returned before a device has been looked for; its later progress shows in
    // its status, set from the worker.
    impl_->async([connection](Impl& i) {
        i.pending.push_back(connection);
        i.matchPending();
    });
    return connection;
}

void BluetoothSensorConnector::closeConnection(const std::shared_ptr<SensorConnection>& connection) {
    // The status changes on the caller's thread at once, while the bus calls that end the link may
    // take seconds on the worker.
    connection->setStatus(kConnectionDisconnecting);
    impl_->async([connection](Impl& i) { i.close(connection); });
}

}  // namespace platform::sensors
