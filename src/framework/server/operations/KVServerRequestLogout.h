#pragma once
// POST "/auth/logout" without body; hands nothing back. The session cookies are forgotten once
// it ran, whatever the service answered.
#include "framework/server/KVServerOperation.h"
#include "platform/net/HttpCookieJar.h"

class KVServerRequestLogout : public KVServerOperation {
public:
    KVServerRequestLogout() : KVServerOperation("/auth/logout", "POST", {}) {}
    platform::Value handleResponseStatusCode2xx(int, const platform::Value&) override {
        setShouldPerformSelector(false);
        return {};
    }
    void main() override {
        KVServerOperation::main();
        platform::HttpCookieJar::shared()->clear();
    }
};
