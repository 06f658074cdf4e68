#pragma once
// Sends the usage events of a ride (start with its circumstances, finish, battery use), of
// sharing, logout and missing voice files to the analytics sink. One instance, kept by the
// framework manager. Main thread.
#include <functional>
#include <memory>

#include "framework/core/KVSessionAwareObject.h"
#include "platform/NotificationCenter.h"

class KVSession;
class KVFrameworkSettings;

class UsageEventModule : public KVSessionAwareObject {
public:
    // What the module reads from the rest of the application; tests replace any of it.
    struct Sources {
        std::function<std::shared_ptr<KVSession>()> currentSession;        // null: SessionModule's ride
        std::function<std::shared_ptr<KVFrameworkSettings>()> settings;    // null: the framework manager's
        std::function<bool()> heartRateConnected;                          // null: the heart-rate module's sensor
        std::function<float()> batteryLevel;                               // null: the device's (0..1)
    };

    UsageEventModule();
    explicit UsageEventModule(Sources sources);

    void sessionDidStart() override;
    void sessionWillStop() override;

    // "%.1f" of the battery change per hour: (now - begin) / (whole seconds / 3600).
    static std::string batteryUsagePerHourText(float begin, float now, std::int32_t durationMs);

private:
    Sources sources_;
    platform::ObserverBag observers_;
};
