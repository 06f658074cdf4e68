#pragma once
// Routes the database's failure events to the analytics sink.
#include "app/database/DBUsageEventSink.h"
#include "platform/analytics/Analytics.h"

class AnalyticsEventSink : public DBUsageEventSink {
public:
    void logEvent(const std::string& name, const Parameters& parameters) override {
        platform::Dictionary p;
        for (const auto& [k, v] : parameters) p[k] = v;
        platform::Analytics::shared().logEvent(name, p);
    }
};
