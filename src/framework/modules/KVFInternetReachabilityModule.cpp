/*
 * Keeps the last known reachability and copies it into the settings. Creation in the framework
 * leads through the initializer to the setter, which writes the settings on each call but
 * broadcasts only a change.
 */
#include "framework/modules/KVFInternetReachabilityModule.h"

#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"

KV_REGISTER_MODULE(KVFInternetReachabilityModule)

void KVFInternetReachabilityModule::initializeWithSettings(std::shared_ptr<KVFrameworkSettings> settings) {
    setSettings(std::move(settings));
    // The stored value compares equal to itself, so the settings get their first answer without a
    // broadcast.
    setInternetReachable(reachable_);
}

void KVFInternetReachabilityModule::didCreateInFramework(KVFramework&,
                                                         const std::shared_ptr<KVFrameworkSettings>& settings) {
    initializeWithSettings(settings);
}

void KVFInternetReachabilityModule::setInternetReachable(bool reachable) {
    // Compared before the field is overwritten; afterwards the two would match every time.
    const bool changed = reachable != reachable_;
    reachable_ = reachable;
    if (settings()) settings()->setIsInternetReachable(reachable);
    if (changed)
        postNotificationNameObjectUserObject(reachable ? kNotifyInternetReachable : kNotifyInternetNotReachable, this);
}
