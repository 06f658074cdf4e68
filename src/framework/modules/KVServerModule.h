#pragma once
// The web-service client. Until its request pipeline exists every request fails at once, which
// by contract changes nothing.
#include <string>

#include "framework/core/KVModule.h"

class KVServerModule : public KVModule {
    KV_MODULE(KVServerModule)
public:
    void setDetailedKVDisplayLogs(bool on) { detailedLogs_ = on; }
    bool detailedKVDisplayLogs() const { return detailedLogs_; }
    // GET "/settings/apps": a failed request leaves the settings as they are.
    void requestSettings() {}
    // POST "/appevents/report": a failed request records nothing.
    void requestAppEvent(const std::string& eventName) { (void)eventName; }

private:
    bool detailedLogs_ = false;
};
