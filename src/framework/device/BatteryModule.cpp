/*
 * Turns battery readings into spoken warnings and, at the lowest threshold, into a pause of the
 * ride. The session notifications only switch capturingEnabled_; the readings are judged in
 * checkBatteryStatus(), which the constructor calls once and the level observer calls on each
 * change. Three flags hold which thresholds are still to be announced, and the order of the
 * branches decides which of them a reading uses up.
 */
#include "framework/device/BatteryModule.h"

#include <cmath>

#include "framework/common/KVLocalization.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"
#include "framework/session/KVAlertView.h"
#include "framework/session/SessionModule.h"
#include "platform/Device.h"

KV_REGISTER_MODULE(BatteryModule)

BatteryModule::BatteryModule() {
    platform::Device::current().setBatteryMonitoringEnabled(true);
    platform::NotificationCenter::defaultCenter().observe(
        observers_, platform::Device::batteryLevelDidChange, &platform::Device::current(),
        [this](const platform::Notification&) { checkBatteryStatus(); });
    registerDelegates();
    checkBatteryStatus();
}

BatteryModule::~BatteryModule() {
    // The observers' lambdas hold a bare this, so they are dropped before anything else is torn
    // down.
    observers_.clear();
    platform::Device::current().setBatteryMonitoringEnabled(false);
}

void BatteryModule::registerDelegates() {
    auto& center = platform::NotificationCenter::defaultCenter();
    center.observe(observers_, kNotifySessionWillStart, nullptr, [this](const platform::Notification&) { startCaptureNotify(); });
    center.observe(observers_, kNotifySessionPaused, nullptr, [this](const platform::Notification&) { pauseCaptureNotify(); });
    center.observe(observers_, kNotifySessionReset, nullptr, [this](const platform::Notification&) { stopCaptureNotify(); });
    center.observe(observers_, kNotifySessionResumed, nullptr, [this](const platform::Notification&) { resumeCaptureNotify(); });
}

// Rounds because a float level can fall just below its whole percent: 0.29f * 100 is about
// 28.9999992, which a plain cast would cut to 28 and lround makes 29.
std::int32_t BatteryModule::levelPercent(float level) { return std::int32_t(std::lround(double(level) * 100.0)); }

void BatteryModule::say(const char* key) {
    postNotificationNameObjectUserObject(kNotifyVoiceFeedbackTextWithObject, this, key);
}

void BatteryModule::checkBatteryStatus() {
    auto& device = platform::Device::current();
    // Only an unplugged battery has a level worth warning about; the charger (or no reading)
    // arms every warning again.
    if (device.batteryState() != platform::Device::BatteryState::Unplugged) {
        firstWarningNotSaid_ = secondWarningNotSaid_ = pauseWarningNotSaid_ = true;
        return;
    }
    // Comes after the arming above, so charging between rides still resets the flags. Levels
    // passed while no ride records use up no warning.
    if (!capturingEnabled_) return;
    const bool sayIt = settings_ && settings_->vfbSaySystemEvents();
    const std::int32_t level = levelPercent(device.batteryLevel());
    // The lowest threshold is tested first and a reading takes one branch: 4 % with all flags set
    // lands here, though it is under the other two limits as well.
    if (pauseWarningNotSaid_ && level <= kPausePercent) {
        if (sayIt) say("lowBattery");
        if (auto session = SessionModule::sharedSessionModule()) session->pauseSessionByTrigger(1);
        KVAlertView::make(0,
                          KVLocalizedStringWithComment("Battery is very low. Session will now automatically be paused to "
                                                       "prevent damaging current session. Please recharge your device!",
                                                       "Battery low auto pause alert"),
                          "", {KVLocalizedStringWithComment("Dismiss", "Dismiss")}, nullptr)
            ->show();
        if (sayIt) say("automaticallyPaused");
        pauseWarningNotSaid_ = false;
    } else if (secondWarningNotSaid_ && level <= kSecondWarningPercent) {
        if (sayIt) say("lowBattery");
        secondWarningNotSaid_ = false;
        // Without this, a drop from 10 to 9 % would still be under 15 and repeat the warning
        // through the branch below.
        firstWarningNotSaid_ = false;
    } else if (firstWarningNotSaid_ && level <= kFirstWarningPercent) {
        if (sayIt) say("lowBattery");
        firstWarningNotSaid_ = false;
    }
}
