/*
 * Turns ride callbacks and application notifications into analytics events. The constructor fills
 * in missing sources and registers the observers; after that sessionDidStart and sessionWillStop
 * frame each ride. They are linked through the ride object: the start stores the battery level on
 * it, and the stop reads that level back to work out the change per hour.
 */
#include "app/stats/UsageEventModule.h"

#include <cstdio>
#include <cstdlib>
#include <execinfo.h>

#include "app/framework/FrameworkManager.h"
#include "app/settings/FennowlarkSettings.h"
#include "framework/core/KVNotifications.h"
#include "framework/sensors/KVHeartrateModule.h"
#include "framework/records/KVSession.h"
#include "framework/session/SessionModule.h"
#include "framework/sensors/KVSensor.h"
#include "platform/Device.h"
#include "platform/analytics/Analytics.h"

namespace {

const char* yesNo(bool b) { return b ? "YES" : "NO"; }

// Gives the current call stack, at most 64 frames, as a bracketed list of quoted lines, or "not
// set" when no symbols can be had.
std::string callStackText() {
    void* frames[64];
    int n = ::backtrace(frames, 64);
    char** symbols = n > 0 ? ::backtrace_symbols(frames, n) : nullptr;
    if (!symbols) return "not set";
    std::string out = "(";
    for (int i = 0; i < n; ++i) out += std::string(i ? ",\n    \"" : "\n    \"") + symbols[i] + "\"";
    // backtrace_symbols allocates the array and its strings as one block, so a single free
    // releases everything and the strings must not be freed one by one.
    std::free(symbols);
    return out + "\n)";
}

}  // namespace

UsageEventModule::UsageEventModule() : UsageEventModule(Sources{}) {}

UsageEventModule::UsageEventModule(Sources s) : sources_(std::move(s)) {
    if (!sources_.currentSession)
        sources_.currentSession = []() -> std::shared_ptr<KVSession> {
            auto m = SessionModule::sharedSessionModule();
            return m ? m->curSession() : nullptr;
        };
    if (!sources_.settings)
        sources_.settings = []() -> std::shared_ptr<KVFrameworkSettings> {
            auto fm = FrameworkManager::sharedFrameworkManager();
            return fm ? fm->curSettings() : nullptr;
        };
    if (!sources_.heartRateConnected)
        sources_.heartRateConnected = [] {
            auto hr = KVHeartrateModule::sharedKVHeartrateModule();
            // Having an active sensor is not enough; it must also report the connected status.
            return hr && hr->activeSensor() && hr->activeSensor()->sensorStatus() == KVSensor::kStatusConnected;
        };
    if (!sources_.batteryLevel) sources_.batteryLevel = [] { return platform::Device::current().batteryLevel(); };

    auto& center = platform::NotificationCenter::defaultCenter();
    center.observe(observers_, kNotifyVoiceFeedbackFileNotFoundForText, nullptr, [](const platform::Notification& n) {
        platform::Analytics::shared().logEvent("Debug.VoiceFeedback.FileNotFound", {{"FileName", n.userObject().toString()}});
    });
    center.observe(observers_, kNotifyLogout, nullptr,
                   [](const platform::Notification&) { platform::Analytics::shared().logEvent("App.Logout"); });
    center.observe(observers_, kNotifyFacebookStatusUpdateDone, nullptr, [this](const platform::Notification&) {
        auto settings = sources_.settings();
        // Mode 0 is reported as automatic. Without settings the answer is NO, as for any other
        // mode.
        bool automatic = settings && settings->facebookPostMode() == 0;
        platform::Analytics::shared().logEvent("Share.Facebook.Done", {{"Automatic", yesNo(automatic)}});
    });
    center.observe(observers_, kNotifyTwitterUpdateDone, nullptr, [this](const platform::Notification&) {
        auto settings = sources_.settings();
        bool automatic = settings && settings->twitterPostMode() == 0;
        platform::Analytics::shared().logEvent("Share.Twitter.Done", {{"Automatic", yesNo(automatic)}});
    });
}

void UsageEventModule::sessionDidStart() {
    KVSessionAwareObject::sessionDidStart();
    auto session = sources_.currentSession();
    // Without a ride nothing is logged at the start, whereas sessionWillStop logs its finish event
    // before it looks for the ride.
    if (!session) return;
    auto settings = sources_.settings();
    // The countdown and upload switches exist only on the application's own settings class. The
    // cast gives null for other settings and for none, and both switches are then reported as NO.
    auto app = std::dynamic_pointer_cast<FennowlarkSettings>(settings);
    platform::Dictionary p{
        {"SportType", session->sportType()},
        {"SportSessionType", "Default"},
        {"LiveTracking", yesNo(session->isLiveTracking())},
        {"VoiceFeedback", yesNo(settings && settings->vfbEnabled())},
        {"HeartRate", yesNo(sources_.heartRateConnected())},
        {"Countdown", yesNo(app && app->countdownOnStartEnabled())},
        {"AutomaticUpload", yesNo(app && app->automaticUploadEnabled())},
        {"UnitType", settings && !settings->isMetric() ? "Imperial" : "Metric"},
    };
    auto& analytics = platform::Analytics::shared();
    analytics.logEvent("SportSession.Started", p);
    // A sport type of -1 means not set; the call stack goes along to show which path started the
    // ride.
    if (session->sportType() == -1)
        analytics.logEvent("Debug.SessionStartedWithSportTypeNotSet", {{"stacktrace", callStackText()}});
    // sessionWillStop needs this value as the starting point of its battery calculation.
    session->setBatteryStatusBeginOfSession(sources_.batteryLevel());
}

void UsageEventModule::sessionWillStop() {
    KVSessionAwareObject::sessionWillStop();
    auto& analytics = platform::Analytics::shared();
    analytics.logEvent("SportSession.Finished");
    auto session = sources_.currentSession();
    if (!session) return;
    analytics.logEvent("Metrics.Battery",
                       {{"UsagePerHour", batteryUsagePerHourText(session->batteryStatusBeginOfSession(),
                                                                 sources_.batteryLevel(),
                                                                 session->durationInMilliseconds())}});
}

// With levels from 0 to 1, a fall from 0.8 to 0.7 in 1,800,000 ms is -0.1 over 0.5 hours, giving
// "-0.2". A draining battery therefore gives a negative figure, and a charging one a positive
// figure.
std::string UsageEventModule::batteryUsagePerHourText(float begin, float now, std::int32_t durationMs) {
    // Integer division drops the part of a second: 1999 ms counts as 1 s.
    std::int32_t d = durationMs / 1000;
    float b = now - begin;
    // The divisor 3600.0 keeps the fraction of an hour; with an integer 3600 a ride of 1800 s
    // would come out as 0 hours.
    float usage = static_cast<float>(static_cast<double>(b) / (d / 3600.0));
    // The value has passed through float, so even the largest one, with 39 digits before the
    // point, fits in 64 characters.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(usage));
    return buf;
}
