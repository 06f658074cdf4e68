/*
 * Both requests turn their answer into a KVMe through one helper, which announces the record and
 * then returns it as the result. They differ in whether routes are read from the answer.
 */
#include "framework/server/operations/KVServerRequestMe.h"

#include "framework/core/KVNotifications.h"
#include "framework/server/KVMe.h"
#include "framework/server/operations/KVServerRequestBodies.h"

namespace {

// The notification goes out before the result is returned, and observers and caller share the same
// KVMe object. The sender is the request itself.
platform::Value meReceived(const platform::Value& answer, bool withRoutes, const void* sender) {
    auto me = KVMe::meFromAnswer(answer, withRoutes);
    postNotificationNameObjectUserObject(kNotifyMeResponseReceived, sender, platform::Value::object(me));
    return platform::Value::object(me);
}

}  // namespace

// Without an earlier route sync the time is sent as "0".
KVServerRequestUsersMe::KVServerRequestUsersMe(std::optional<platform::Date> lastRouteSyncCompletedAt)
    : KVServerOperation(
          "/users/me", "POST",
          platform::Dictionary{{"routesUpdatedAt",
                                kvserver::format("%lld", static_cast<long long>(
                                                             lastRouteSyncCompletedAt ? lastRouteSyncCompletedAt->milliseconds() : 0))}}) {
    setAlwaysPerformLoginFirst(true);
}

platform::Value KVServerRequestUsersMe::handleResponseStatusCode2xx(int, const platform::Value& answer) {
    return meReceived(answer, true, this);
}

platform::Value KVServerRequestAppsMe::handleResponseStatusCode2xx(int, const platform::Value& answer) {
    return meReceived(answer, false, this);
}
