#pragma once
// Watches the battery while a ride records (from "kNotifySessionWillStart" or
// "kNotifySessionResumed" to "kNotifySessionPaused" or "kNotifySessionReset"): asks the voice
// coach for "lowBattery" at 15 % and again at 10 %, and at 5 % pauses the ride through
// SessionModule (the user's trigger), shows an alert and announces "automaticallyPaused".
// Each warning is said once per discharge; a level change found on the charger, full, or
// without a reading arms them all again. Checks run at creation and on every change of the
// level (platform::Device). Reads vfbSaySystemEvents at the moment of use. Main thread only.
#include <cstdint>

#include "framework/core/KVModule.h"
#include "platform/NotificationCenter.h"

class BatteryModule : public KVModule {
    KV_MODULE(BatteryModule)
public:
    static constexpr std::int32_t kFirstWarningPercent = 15;
    static constexpr std::int32_t kSecondWarningPercent = 10;
    static constexpr std::int32_t kPausePercent = 5;

    BatteryModule();
    ~BatteryModule() override;

    void registerDelegates();
    void startCaptureNotify() { capturingEnabled_ = true; }
    void resumeCaptureNotify() { capturingEnabled_ = true; }
    void pauseCaptureNotify() { capturingEnabled_ = false; }
    void stopCaptureNotify() { capturingEnabled_ = false; }
    void checkBatteryStatus();
    void shutdown() {}

    // The platform's level (0..1) as whole percent, halves away from zero.
    static std::int32_t levelPercent(float level);

    bool capturingEnabled() const { return capturingEnabled_; }
    bool firstWarningNotSaid() const { return firstWarningNotSaid_; }
    bool secondWarningNotSaid() const { return secondWarningNotSaid_; }
    bool pauseWarningNotSaid() const { return pauseWarningNotSaid_; }

private:
    void say(const char* key);

    bool capturingEnabled_ = false;
    bool firstWarningNotSaid_ = true;
    bool secondWarningNotSaid_ = true;
    bool pauseWarningNotSaid_ = true;
    platform::ObserverBag observers_;
};
