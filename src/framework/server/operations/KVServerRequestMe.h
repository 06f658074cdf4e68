#pragma once
// The "me" requests: POST "/users/me" for a signed-in user (logs in first, sends the last
// route-sync time) and GET "/apps/me" for the local user. Both send the device token, post
// "kNotifyMeResponseReceived" with the KVMe from the worker thread and hand it back.
#include <optional>

#include "framework/server/KVServerOperation.h"

class KVServerRequestUsersMe : public KVServerOperation {
public:
    explicit KVServerRequestUsersMe(std::optional<platform::Date> lastRouteSyncCompletedAt);
    platform::Value handleResponseStatusCode2xx(int statusCode, const platform::Value& responseData) override;
    bool shouldSendDeviceToken() override { return true; }
};

class KVServerRequestAppsMe : public KVServerOperation {
public:
    KVServerRequestAppsMe() : KVServerOperation("/apps/me", "GET", {}) {}
    platform::Value handleResponseStatusCode2xx(int statusCode, const platform::Value& responseData) override;
    bool shouldSendDeviceToken() override { return true; }
};
