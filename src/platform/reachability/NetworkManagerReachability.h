#pragma once
// Reachability from NetworkManager over D-Bus: its global "State" (70, connected to the
// internet, is reachable) and the type of the primary connection (mobile broadband counts as
// the wide-area network, everything else as Wi-Fi), followed through its change signals. When
// the bus goes away (its daemon stopped or restarted) the status becomes unknown, which the
// reachability module reads as "keep the last known state", and the watcher stops following.
#include <memory>
#include <mutex>
#include <string>

#include "platform/reachability/NetworkReachability.h"

namespace sdbus {
class IProxy;
}  // namespace sdbus

namespace platform {

namespace dbus {
class BusConnection;
}

class NetworkManagerReachability : public NetworkReachability {
public:
    static constexpr unsigned kStateConnectedGlobal = 70;

    // Null when the bus cannot be reached or NetworkManager does not answer on it. An empty
    // address means the system bus.
    static std::shared_ptr<NetworkManagerReachability> create(const std::string& busAddress = {});
    ~NetworkManagerReachability() override;

    // The status for a state and a primary connection type ("802-11-wireless", "gsm", ...).
    static int statusFor(unsigned state, const std::string& primaryConnectionType);

    int currentReachabilityStatus() const override;
    bool startNotifier() override;
    void stopNotifier() override;

private:
    NetworkManagerReachability() = default;
    void update(const unsigned* state, const std::string* type);
    void busLost();

    std::shared_ptr<dbus::BusConnection> bus_;
    std::unique_ptr<sdbus::IProxy> proxy_;
    mutable std::mutex mutex_;
    unsigned state_ = 0;
    std::string type_;
    bool notifying_ = false;
    bool lost_ = false;
};

}  // namespace platform
