#pragma once
// GET "/users/%lld" with the current user's server id (taken at creation): refreshes the
// current user's profile and stores it through the framework delegate; hands back
// {"success": YES}, or {"success": NO} for any other status.
#include "framework/server/KVServerOperation.h"

class KVServerRequestGetUserInfo : public KVServerOperation {
public:
    KVServerRequestGetUserInfo();
    platform::Value handleResponseStatusCode2xx(int statusCode, const platform::Value& responseData) override;
    bool handleResponseStatusCodeOthers(int statusCode, const std::string& responseData) override;
};
