/*
 * Turns the platform's reachability status into one yes/no answer and spreads it. Creation in the
 * framework leads to initializeWithSettings, which subscribes, obtains a watcher, starts it and
 * evaluates it once. Later changes arrive through the observer and take the same path:
 * updateInterfaceWithReachability maps the status, setInternetReachable stores and announces it.
 */
#include "framework/server/KVFInternetReachabilityModule.h"

#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"
#include "platform/reachability/NetworkReachability.h"

KV_REGISTER_MODULE(KVFInternetReachabilityModule)

KVFInternetReachabilityModule::~KVFInternetReachabilityModule() {
    // The observer captures `this`, so its registration goes before the watcher is stopped and the
    // members are destroyed.
    changed_.reset();
    if (internetReach_) internetReach_->stopNotifier();
}

void KVFInternetReachabilityModule::didCreateInFramework(KVFramework&,
                                                         const std::shared_ptr<KVFrameworkSettings>& settings) {
    initializeWithSettings(settings);
}

void KVFInternetReachabilityModule::initializeWithSettings(std::shared_ptr<KVFrameworkSettings> settings) {
    setSettings(std::move(settings));
    if (internetReach_) internetReach_->stopNotifier();
    // Registered for any sender because the new watcher does not exist yet; the callback compares
    // senders instead. Assigning the token replaces the registration of an earlier call.
    changed_ = platform::NotificationCenter::defaultCenter().addObserver(
        platform::NetworkReachability::kChangedNotification, nullptr, [this](const platform::Notification& n) {
            // The sender is a watcher (only watchers post this name).
            if (internetReach_ && n.sender == internetReach_.get()) updateInterfaceWithReachability(*internetReach_);
        });
    internetReach_ = platform::NetworkReachability::reachabilityForInternetConnection();
    // Without a watcher the flag and the setting keep their values and nothing is announced.
    if (!internetReach_) return;
    internetReach_->startNotifier();
    updateInterfaceWithReachability(*internetReach_);
}

void KVFInternetReachabilityModule::testInternetReachability() {
    if (internetReach_) updateInterfaceWithReachability(*internetReach_);
}

void KVFInternetReachabilityModule::updateInterfaceWithReachability(const platform::NetworkReachability& watcher) {
    // Compares identity, not status. It also covers a missing watcher, since the address of a
    // reference is never null.
    if (&watcher != internetReach_.get()) return;
    const int status = watcher.currentReachabilityStatus();
    if (status == platform::ReachabilityStatus::NotReachable)
        setInternetReachable(false);
    else if (status == platform::ReachabilityStatus::ViaWiFi || status == platform::ReachabilityStatus::ViaWWAN)
        setInternetReachable(true);
}

void KVFInternetReachabilityModule::setInternetReachable(bool reachable) {
    // Setting and flag are both written before the post, so an observer that reads either one sees
    // the new answer.
    if (settings()) settings()->setIsInternetReachable(reachable);
    isInternetReachable_ = reachable;
    // Every evaluation is announced, also one that changed nothing.
    postNotificationNameObjectUserObject(reachable ? kNotifyInternetReachable : kNotifyInternetNotReachable, this);
}
