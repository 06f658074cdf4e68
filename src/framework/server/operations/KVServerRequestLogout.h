#pragma once
// POST "/auth/logout" without body; hands nothing back.
#include "framework/server/KVServerOperation.h"

class KVServerRequestLogout : public KVServerOperation {
public:
    KVServerRequestLogout() : KVServerOperation("/auth/logout", "POST", {}) {}
    platform::Value handleResponseStatusCode2xx(int, const platform::Value&) override {
        setShouldPerformSelector(false);
        return {};
    }
};
