#pragma once
// POST "/appevents/report" with {"action": name, "date": whole seconds × 1000 as text}; sends
// the device token. An accepted "app_install" sets the user default "appEventInstallSent".
#include <string>

#include "framework/server/KVServerOperation.h"

class KVServerRequestAppEvent : public KVServerOperation {
public:
    static constexpr const char* kInstallEvent = "app_install";
    static constexpr const char* kInstallSentKey = "appEventInstallSent";

    explicit KVServerRequestAppEvent(std::string eventName);
    platform::Value handleResponseStatusCode2xx(int statusCode, const platform::Value& responseData) override;
    bool shouldSendDeviceToken() override { return true; }

private:
    std::string eventName_;
};
