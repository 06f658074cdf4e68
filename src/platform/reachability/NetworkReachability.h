#pragma once
// Whether the internet can be reached, in the shape of the phone's reachability watcher: a
// status (0 not reachable, 1 through Wi-Fi or a wired network, 2 through the mobile network;
// -1 while not yet known) and a change notification whose sender is the watcher.
//
//   auto watcher = NetworkReachability::reachabilityForInternetConnection();
//   watcher->startNotifier();   // "kNetworkReachabilityChangedNotification" on the main thread
//   watcher->currentReachabilityStatus();
//
// What answers depends on the installed factory: by default the machine's own state
// (NetworkManager over D-Bus when it runs, else a connect probe to the web service's host);
// FENNOWLARK_REACHABILITY=none|wifi|wwan scripts it (headless runs); tests install a factory.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace platform {

namespace ReachabilityStatus {
inline constexpr int Unknown = -1;
inline constexpr int NotReachable = 0;
inline constexpr int ViaWiFi = 1;
inline constexpr int ViaWWAN = 2;
}  // namespace ReachabilityStatus

class NetworkReachability : public std::enable_shared_from_this<NetworkReachability> {
public:
    static constexpr const char* kChangedNotification = "kNetworkReachabilityChangedNotification";

    using Factory = std::function<std::shared_ptr<NetworkReachability>()>;
    // The watcher for the general internet connection, from the installed factory.
    static std::shared_ptr<NetworkReachability> reachabilityForInternetConnection();
    // Null: back to the default (environment, then the machine's state).
    static void setFactory(Factory factory);
    // The machine's watcher: NetworkManager when it answers on the system bus, else a probe of
    // the host and port of `probeUrl` (the web service's base address).
    static std::shared_ptr<NetworkReachability> machineReachability(const std::string& probeUrl);

    virtual ~NetworkReachability() = default;
    virtual int currentReachabilityStatus() const = 0;
    // From now on every change of the status posts kChangedNotification (sender: this watcher)
    // on the main loop's thread. False when the watcher cannot watch.
    virtual bool startNotifier() = 0;
    virtual void stopNotifier() = 0;

protected:
    // Called by implementations (from any thread) when the status may have changed.
    void postChangeOnMain();
};

// A watcher whose status is set by hand: tests and headless runs.
class ScriptedReachability : public NetworkReachability {
public:
    explicit ScriptedReachability(int status = ReachabilityStatus::ViaWiFi) : status_(status) {}
    int currentReachabilityStatus() const override { return status_; }
    bool startNotifier() override {
        notifying_ = true;
        return true;
    }
    void stopNotifier() override { notifying_ = false; }
    // Sets the status; posts the change once the notifier runs (also for an unchanged status,
    // as a real watcher does when the interface changes underneath).
    void setStatus(int status);

private:
    std::atomic<int> status_;
    std::atomic<bool> notifying_{false};
};

}  // namespace platform
