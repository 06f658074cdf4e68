#pragma once
// Internet reachability. The framework hands it the settings object right after creating it;
// it evaluates the connection at once and writes the answer into the settings.
#include <memory>

#include "framework/core/KVModule.h"

class KVFInternetReachabilityModule : public KVModule {
    KV_MODULE(KVFInternetReachabilityModule)
public:
    void initializeWithSettings(std::shared_ptr<KVFrameworkSettings> settings);
    void didCreateInFramework(KVFramework& framework, const std::shared_ptr<KVFrameworkSettings>& settings) override;
    // The last known reachability.
    bool isInternetReachable() const { return reachable_; }
    // Called when the connection changes: a change is stored and announced as
    // kNotifyInternetReachable or kNotifyInternetNotReachable (object: the module).
    void setInternetReachable(bool reachable);

private:
    // No reachability watcher exists yet: the network counts as reachable, and a failed
    // request reports itself.
    bool reachable_ = true;
};
