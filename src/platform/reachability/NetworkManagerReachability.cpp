/*
 * Follows NetworkManager's state and primary connection type over D-Bus and maps them to a
 * reachability status. create() reads both values once and then subscribes; from there the signal
 * handlers on the dispatch thread feed update(), and a lost bus calls busLost(). Those two and the
 * public methods meet in the fields guarded by mutex_. Changes are recorded whether or not the
 * notifier runs, but only a running notifier passes them to the main loop.
 */
#include "platform/reachability/NetworkManagerReachability.h"

#include <sdbus-c++/sdbus-c++.h>

#include <map>
#include <vector>

#include "platform/dbus/BusConnection.h"

namespace platform {

namespace {

constexpr const char* kService = "org.freedesktop.NetworkManager";
constexpr const char* kPath = "/org/freedesktop/NetworkManager";
constexpr const char* kInterface = "org.freedesktop.NetworkManager";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";

}  // namespace

std::shared_ptr<NetworkManagerReachability> NetworkManagerReachability::create(const std::string& busAddress) {
    std::shared_ptr<NetworkManagerReachability> r(new NetworkManagerReachability());
    // The callbacks hold a plain pointer because a shared one would form a cycle: this object owns
    // the bus and the proxy, and these own the callbacks. The destructor therefore has to end the
    // dispatch thread first.
    NetworkManagerReachability* raw = r.get();
    // On the dispatch thread, which the destructor ends before anything else goes.
    r->bus_ = dbus::BusConnection::open(busAddress, [raw] { raw->busLost(); });
    if (!r->bus_) return nullptr;
    try {
        r->proxy_ = sdbus::createProxy(r->bus_->connection(), kService, kPath);
        // Both reads fail when NetworkManager does not run: then there is nothing to follow.
        r->state_ = r->proxy_->getProperty("State").onInterface(kInterface).get<uint32_t>();
        r->type_ = r->proxy_->getProperty("PrimaryConnectionType").onInterface(kInterface).get<std::string>();
        // Followed from now on, on the dispatch thread; changes are posted once the notifier runs.
        r->proxy_->uponSignal("StateChanged").onInterface(kInterface).call([raw](uint32_t state) {
            const unsigned s = state;
            raw->update(&s, nullptr);
        });
        r->proxy_->uponSignal("PropertiesChanged")
            .onInterface(kPropertiesInterface)
            .call([raw](const std::string& interface, const std::map<std::string, sdbus::Variant>& changed,
                        const std::vector<std::string>&) {
                // The signal covers whichever interface of the object changed, so those of other
                // interfaces are dropped.
                if (interface != kInterface) return;
                unsigned state = 0;
                std::string type;
                // A pointer left null tells update() that the signal did not carry that value, so
                // the stored one stays.
                const unsigned* s = nullptr;
                const std::string* t = nullptr;
                if (auto it = changed.find("State"); it != changed.end()) {
                    state = it->second.get<uint32_t>();
                    s = &state;
                }
                if (auto it = changed.find("PrimaryConnectionType"); it != changed.end()) {
                    type = it->second.get<std::string>();
                    t = &type;
                }
                if (s || t) raw->update(s, t);
            });
        r->proxy_->finishRegistration();
    } catch (const sdbus::Error&) {
        // Null makes machineReachability fall back to its probe.
        return nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
    return r;
}

NetworkManagerReachability::~NetworkManagerReachability() {
    stopNotifier();
    // No callback may still be running with the plain pointer once members start to go. bus_ is
    // null when create() could not open the bus.
    if (bus_) bus_->stop();
    proxy_.reset();  // before its connection
}

int NetworkManagerReachability::statusFor(unsigned state, const std::string& type) {
    // Any other state counts as not reachable, whatever the type. With 70, "gsm" gives ViaWWAN,
    // while "802-11-wireless" or an empty type gives ViaWiFi.
    if (state != kStateConnectedGlobal) return ReachabilityStatus::NotReachable;
    static const char* const wideArea[] = {"gsm", "cdma", "wimax", "bluetooth"};
    for (const char* w : wideArea)
        if (type == w) return ReachabilityStatus::ViaWWAN;
    return ReachabilityStatus::ViaWiFi;
}

int NetworkManagerReachability::currentReachabilityStatus() const {
    std::lock_guard lock(mutex_);
    if (lost_) return ReachabilityStatus::Unknown;
    return statusFor(state_, type_);
}

void NetworkManagerReachability::update(const unsigned* state, const std::string* type) {
    {
        std::lock_guard lock(mutex_);
        if (state) state_ = *state;
        if (type) type_ = *type;
        if (!notifying_) return;
    }
    // Posted without comparing old and new values, so a change that arrives through both signals
    // is announced twice. The lock is released first.
    postChangeOnMain();
}

void NetworkManagerReachability::busLost() {
    {
        std::lock_guard lock(mutex_);
        lost_ = true;
        if (!notifying_) return;
    }
    postChangeOnMain();
}

bool NetworkManagerReachability::startNotifier() {
    std::lock_guard lock(mutex_);
    // lost_ is not cleared again, so following the bus once more takes a new watcher from
    // create().
    if (lost_) return false;  // nothing left to follow
    notifying_ = true;
    return true;
}

void NetworkManagerReachability::stopNotifier() {
    std::lock_guard lock(mutex_);
    notifying_ = false;
}

}  // namespace platform
