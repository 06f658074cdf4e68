#pragma once
// Whether the internet can be reached. The module watches the platform's reachability for the
// general internet connection, keeps the answer in its own flag and in the settings object, and
// posts "kNotifyInternetReachable" or "kNotifyInternetNotReachable" (sender: the module) at every
// evaluation, also when nothing changed. Main thread.
#include <memory>

#include "framework/core/KVModule.h"
#include "platform/NotificationCenter.h"

namespace platform {
class NetworkReachability;
}

class KVFInternetReachabilityModule : public KVModule {
    KV_MODULE(KVFInternetReachabilityModule)
public:
    ~KVFInternetReachabilityModule() override;

    // Keeps the settings, starts watching and evaluates the connection at once.
    void initializeWithSettings(std::shared_ptr<KVFrameworkSettings> settings);
    void didCreateInFramework(KVFramework& framework, const std::shared_ptr<KVFrameworkSettings>& settings) override;
    // Evaluates the watcher's current status again.
    void testInternetReachability();
    // Status 0 makes the flag and the setting NO, 1 or 2 YES; a watcher other than the
    // module's own, or another status, changes nothing.
    void updateInterfaceWithReachability(const platform::NetworkReachability& watcher);

    // What an evaluation with that answer does: the flag and the setting, then the
    // announcement (for scripted networks and the tests of the module's readers).
    void setInternetReachable(bool reachable);

    bool isInternetReachable() const { return isInternetReachable_; }
    void setIsInternetReachable(bool reachable) { isInternetReachable_ = reachable; }
    const std::shared_ptr<platform::NetworkReachability>& internetReach() const { return internetReach_; }

private:
    bool isInternetReachable_ = false;  // NO until the first evaluation
    std::shared_ptr<platform::NetworkReachability> internetReach_;
    platform::ObserverToken changed_;
};
