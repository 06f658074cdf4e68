/*
 * Fetches the news and announces one item of it. requestMe checks for a user and the elapsed time,
 * then has the server module answer to meReceived, which notes the time, picks the latest item and
 * posts it. The time of the last answer links the two: meReceived sets it, a logout puts it back
 * to zero, and requestMe compares it with the clock.
 */
#include "framework/server/KVNotificationModule.h"

#include <algorithm>

#include "framework/common/KVHelper.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/core/KVNotifications.h"
#include "framework/records/KVNotification.h"
#include "framework/server/KVMe.h"
#include "framework/server/KVServerModule.h"
#include "platform/ApplicationEvents.h"

namespace {

struct NewsSlot {
    std::mutex mutex;
    std::shared_ptr<KVNotificationModule> instance;
};

NewsSlot& newsSlot() {
    static NewsSlot* slot = new NewsSlot;  // lives for the process
    return *slot;
}

}  // namespace

std::shared_ptr<KVNotificationModule> KVNotificationModule::sharedKVNotificationModule() {
    NewsSlot& slot = newsSlot();
    std::lock_guard lock(slot.mutex);
    if (!slot.instance) slot.instance = std::make_shared<KVNotificationModule>();
    return slot.instance;
}

void KVNotificationModule::resetForTesting() {
    // Declared outside the locked block, so the old module is let go after the mutex is released.
    std::shared_ptr<KVNotificationModule> old;
    {
        std::lock_guard lock(newsSlot().mutex);
        old.swap(newsSlot().instance);
    }
}

KVNotificationModule::KVNotificationModule() { registerNotifications(); }

void KVNotificationModule::registerNotifications() {
    auto& center = platform::NotificationCenter::defaultCenter();
    if (KVHelper::isBackgroundSupported())
        center.observe(observers_, platform::kApplicationWillEnterForeground, nullptr,
                       [this](const platform::Notification&) { applicationWillEnterForeground(); });
    center.observe(observers_, kNotifyLogout, nullptr, [this](const platform::Notification&) { notifiedLogout(); });
}

void KVNotificationModule::requestMe() {
    auto delegate = KVFramework::sharedKVFramework()->delegate();
    if (!delegate || !delegate->currentUser()) return;
    // With an answer at second 1000, a call at 44200 still returns and one just after it asks. A
    // time of zero lies so far back that the request passes.
    if (platform::Date::now().secondsSince1970 - lastTimeMeWasReceived_.secondsSince1970 <= kRequestIntervalSeconds)
        return;
    if (auto server = KVServerModule::sharedKVServerModule())
        server->requestMeWithTargetSelector(KVServerCallback::make(shared_from_this(), &KVNotificationModule::meReceived));
}

void KVNotificationModule::meReceived(const platform::Value& answer) {
    // Set before the checks, so an answer without news starts the wait too.
    lastTimeMeWasReceived_ = platform::Date::now();
    auto me = answer.asObject<KVMe>();
    if (!me || me->notifications().empty()) return;
    auto items = me->notifications();
    // Ascending, with null and undated items first, so the newest ends up at the back; stable, so
    // of equal dates the later in the list wins. Dates 9, none, 5, 9 become none, 5, 9, 9 and the
    // second 9 is posted.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        const double da = a && a->date() ? a->date()->secondsSince1970 : -1e300;
        const double db = b && b->date() ? b->date()->secondsSince1970 : -1e300;
        return da < db;
    });
    postNotificationNameObjectUserObject(kNotifyShowNotificationWithObject, this, platform::Value::object(items.back()));
}
