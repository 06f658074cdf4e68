#pragma once
// GET "/settings/apps": the service's tuning settings. KVServerRequestSettings applies each key
// present in the answer to the settings object (a JSON null gives 0) and has the framework
// delegate save them; hands back nothing. KVServerRequestSettingsRaw hands back the parsed
// answer and applies nothing.
#include "framework/server/KVServerOperation.h"

class KVFrameworkSettings;

class KVServerRequestSettings : public KVServerOperation {
public:
    KVServerRequestSettings() : KVServerOperation("/settings/apps", "GET", {}) {}
    platform::Value handleResponseStatusCode2xx(int statusCode, const platform::Value& responseData) override;
    // The answer's keys onto the settings (also for the raw request's callers).
    static void applySettingsAnswer(const platform::Value& answer, KVFrameworkSettings& settings);
};

class KVServerRequestSettingsRaw : public KVServerRequestSettings {
public:
    platform::Value handleResponseStatusCode2xx(int, const platform::Value& answer) override { return answer; }
};
