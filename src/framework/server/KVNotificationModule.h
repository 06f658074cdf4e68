#pragma once
// Server news: at most once every 12 hours the module asks the web service for the "me"
// record (when the ride tab has loaded, and whenever the application returns to the
// foreground), takes the newest news item of the answer and posts it as
// "kNotifyShowNotificationWithObject" (sender: the module, payload: the KVNotification).
// The 12 hours run from the arrival of the last answer; a failed request leaves the window
// open. Not a framework module: the accessor makes the one instance on first use. Main thread.
#include <memory>
#include <mutex>

#include "platform/NotificationCenter.h"
#include "platform/Value.h"

class KVNotificationModule : public std::enable_shared_from_this<KVNotificationModule> {
public:
    static constexpr double kRequestIntervalSeconds = 43200.0;  // 12 hours; exactly 12 h is not enough

    static std::shared_ptr<KVNotificationModule> sharedKVNotificationModule();
    // Tests only: drops the instance.
    static void resetForTesting();

    // Observes the return to the foreground (where the device multitasks) and the logout.
    void registerNotifications();
    void applicationWillEnterForeground() { requestMe(); }
    // Asks the service when there is a current user and more than 12 hours passed since the
    // last answer.
    void requestMe();
    // The answer (a KVMe): restarts the window, posts the newest item when there is one.
    void meReceived(const platform::Value& me);
    // The next user's news is fetched at once.
    void notifiedLogout() { lastTimeMeWasReceived_ = platform::Date{0}; }

    const platform::Date& lastTimeMeWasReceived() const { return lastTimeMeWasReceived_; }
    void setLastTimeMeWasReceived(platform::Date d) { lastTimeMeWasReceived_ = d; }

    KVNotificationModule();  // use the accessor

private:
    platform::Date lastTimeMeWasReceived_{0};
    platform::ObserverBag observers_;
};
