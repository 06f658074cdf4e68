/*
 * Chooses which watcher answers for the internet connection and carries its change notices to the
 * main thread. An installed factory comes first, then the environment variable, then the machine's
 * own state. The factory slot is shared by all callers and is touched only under its mutex.
 */
#include "platform/reachability/NetworkReachability.h"

#include <cstdlib>
#include <mutex>
#include <string_view>

#include "platform/Config.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/reachability/NetworkManagerReachability.h"
#include "platform/reachability/ProbeReachability.h"

namespace platform {

namespace {

// A local static is built on first use, so a factory can be installed even while other globals are
// still being initialised.
std::mutex& reachabilityFactoryMutex() {
    static std::mutex m;
    return m;
}

NetworkReachability::Factory& installedReachabilityFactory() {
    static NetworkReachability::Factory f;
    return f;
}

// FENNOWLARK_REACHABILITY=none|wifi|wwan: a fixed answer instead of the machine's.
std::shared_ptr<NetworkReachability> reachabilityFromEnvironment() {
    const char* e = std::getenv("FENNOWLARK_REACHABILITY");
    if (!e || !*e) return nullptr;
    const std::string_view v(e);
    if (v == "none") return std::make_shared<ScriptedReachability>(ReachabilityStatus::NotReachable);
    if (v == "wifi") return std::make_shared<ScriptedReachability>(ReachabilityStatus::ViaWiFi);
    if (v == "wwan") return std::make_shared<ScriptedReachability>(ReachabilityStatus::ViaWWAN);
    // An unknown value is treated like an unset one: the machine's own state is used.
    return nullptr;
}

}  // namespace

std::shared_ptr<NetworkReachability> NetworkReachability::reachabilityForInternetConnection() {
    Factory f;
    {
        std::lock_guard lock(reachabilityFactoryMutex());
        // Copied so that the factory runs without the lock; the mutex is not recursive, and a
        // factory that calls setFactory would otherwise block itself.
        f = installedReachabilityFactory();
    }
    if (f) return f();
    if (auto scripted = reachabilityFromEnvironment()) return scripted;
    return machineReachability(Config::shared().value("serverBaseUrl"));
}

void NetworkReachability::setFactory(Factory factory) {
    std::lock_guard lock(reachabilityFactoryMutex());
    installedReachabilityFactory() = std::move(factory);
}

std::shared_ptr<NetworkReachability> NetworkReachability::machineReachability(const std::string& probeUrl) {
    if (auto nm = NetworkManagerReachability::create()) return nm;
    std::string host;
    int port = 0;
    if (!ProbeReachability::hostAndPortOfUrl(probeUrl, host, port)) {
        // Nothing to probe: no way to tell, so the requests themselves report failures.
        return std::make_shared<ScriptedReachability>(ReachabilityStatus::ViaWiFi);
    }
    return std::make_shared<ProbeReachability>(host, port);
}

void NetworkReachability::postChangeOnMain() {
    // Only a weak reference waits in the queue, so a watcher destroyed before the main loop gets
    // there posts nothing. The notice carries no status: observers ask the sender and get the
    // value of that moment.
    std::weak_ptr<NetworkReachability> weak = weak_from_this();
    MainLoop::main().post([weak] {
        if (auto self = weak.lock()) NotificationCenter::defaultCenter().post(kChangedNotification, self.get());
    });
}

void ScriptedReachability::setStatus(int status) {
    status_ = status;
    if (notifying_) postChangeOnMain();
}

}  // namespace platform
