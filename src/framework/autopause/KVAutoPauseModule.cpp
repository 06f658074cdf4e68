/*
 * Feeds the speeds of raw locations into the standstill filter and turns each change of its result
 * into a start or end notification, on which the handler pauses or resumes the ride. Session
 * notifications decide whether locations count and reset the filter; the setting decides whether
 * they are subscribed to at all. After the rider ends a pause by hand, detection stays off until
 * the ride has gained more than another 100 m.
 */
#include "framework/autopause/KVAutoPauseModule.h"

#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVSessionPause.h"
#include "framework/session/SessionModule.h"
#include "platform/Device.h"

KV_REGISTER_MODULE(KVAutoPauseModule)

namespace {
std::shared_ptr<KVSession> currentRide() {
    auto s = SessionModule::sharedSessionModule();
    return s ? s->curSession() : nullptr;
}
}  // namespace

bool KVAutoPauseModule::isAutoPauseSupportedForDevice(const std::string& m, double screenWidth) {
    if (m.starts_with("iPhone3") || m.starts_with("iPhone4") || m.starts_with("iPhone5")) return true;
    // "i386" passes by its ending, while "x86_64" ends in 64 and needs its own test.
    const bool simulator = m == "x86_64" || m.ends_with("86");
    return simulator && screenWidth < 768;
}

bool KVAutoPauseModule::isAutoPauseSupportedForCurrentDevice() {
    const auto& d = platform::Device::current();
    return isAutoPauseSupportedForDevice(d.modelIdentifier(), d.screenWidth());
}

bool KVAutoPauseModule::isAutoPauseSupportedForSportType(int t) {
    switch (t) {
        case 1: case 3: case 4: case 6: case 8: case 11: case 12: case 22: case 36: return true;
        default: return false;
    }
}

KVAutoPauseModule::KVAutoPauseModule()
    : disabledBecauseOfUnsupportedDevice(!isAutoPauseSupportedForCurrentDevice()),
      autopauseFilter_(std::make_shared<KVAutoPauseFilter>()),
      autoPauseHandler_(std::make_unique<KVAutoPauseHandler>()) {
    auto& f = *autopauseFilter_;
    f.warmupTimeInSeconds = 10.0;
    // This is 2 km/h (0.5555556 x 3.6); a speed exactly at the threshold still counts as standing.
    f.speedThresholdInMPS = 0.5555556;
    f.guardIntervalInSeconds = 4.0;
    f.filterDataCountLevel = 2.0;
    f.minimumTimeIntervalBetweenFilterDatasInSeconds = 3.0;
    f.setAutoPauseActivationEnabled(true);
    f.setDelegate(this);
    filterChain_.addFilter(autopauseFilter_);
    filterChain_.setDelegate(this);
    f.setFilterMemory(KVFilter::kMemoryNone);

    auto& nc = platform::NotificationCenter::defaultCenter();
    for (const char* n : {kNotifySessionDidStart, kNotifySessionResumed})
        observers_.add(nc.addObserver(n, nullptr, [this](const auto&) { onSessionActive(); }));
    for (const char* n : {kNotifySessionReset, kNotifySessionDidStop})
        observers_.add(nc.addObserver(n, nullptr, [this](const auto&) { onSessionInactive(); }));
    observers_.add(nc.addObserver(kNotifySessionPaused, nullptr, [this](const platform::Notification& n) {
        auto pause = n.userObjectAs<KVSessionPause>();
        // A missing pause object gives 0, which onSessionPaused treats like any pause that is not
        // automatic: detection stops.
        onSessionPaused(pause ? pause->pauseTrigger() : 0);
    }));
    observers_.add(nc.addObserver(kNotifySettingsData, nullptr, [this](const auto&) {
        if (settings_) setAutoPauseEnabled(settings_->autoPauseEnabled());
    }));
    observers_.add(nc.addObserver(kNotifyAutoPauseManuallyEnded, nullptr, [this](const auto&) { onAutoPauseManuallyEnd(); }));
    observers_.add(nc.addObserver(kNotifyAutoPauseShouldBeDisabled, nullptr, [this](const auto&) {
        if (settings_) settings_->setAutoPauseEnabled(false);
        // This also reaches the observer above, which reads the setting just written and drops the
        // location subscription.
        postNotificationNameObjectUserObject(kNotifySettingsData, this);
    }));
}

KVAutoPauseModule::~KVAutoPauseModule() {
    // Cleared before the members go, so that neither can call into a partly destroyed module.
    autopauseFilter_->setDelegate(nullptr);
    filterChain_.setDelegate(nullptr);
}

void KVAutoPauseModule::initializeAfterSettingsAndDelegateHaveBeenSet() {
    if (!settings_) return;
    minimumHorizontalGPSAccuracyToDetectAutopause = settings_->minGpsAccuracyEnter();
    minimumHorizontalGPSAccuracyToEndAutopause = settings_->minGpsAccuracyExit();
    // Comes last because it may subscribe to locations, which are judged by the two limits set
    // above.
    setAutoPauseEnabled(settings_->autoPauseEnabled());
}

void KVAutoPauseModule::setAutoPauseEnabled(bool on) {
    // A repeated value changes nothing, so a settings notification about something else leaves the
    // subscription as it is.
    if (on == autoPauseEnabled_) return;
    autoPauseEnabled_ = on;
    if (on)
        gpsObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
            kNotifyGpsUnfiltered, nullptr, [this](const platform::Notification& n) {
                onNewUnfilteredGPSLocation(n.userObjectAs<const platform::Location>());
            });
    else
        gpsObserver_.reset();
}

void KVAutoPauseModule::onNewUnfilteredGPSLocation(const platform::LocationRef& location) {
    if (!location || disabledBecauseOfUnsupportedDevice || !sessionActive_ || disabledBecauseOfUnsupportedSportType) return;
    auto& f = *autopauseFilter_;
    const bool paused = f.isAutopause();
    const double maxVertical = paused ? minimumVerticalGPSAccuracyToEndAutopause : minimumVerticalGPSAccuracyToDetectAutopause;
    // With the defaults of 40 m and 100 m, a location accurate to 60 m is ignored while riding but
    // can help to end a pause.
    const double maxHorizontal = paused ? minimumHorizontalGPSAccuracyToEndAutopause : minimumHorizontalGPSAccuracyToDetectAutopause;
    if (location->verticalAccuracy > maxVertical || location->horizontalAccuracy > maxHorizontal) return;
    if (!f.isAutoPauseActivationEnabled()) {
        auto ride = currentRide();
        if (ride && ride->distanceInMeter() > minimumDistanceToActivateAutoPause) f.setAutoPauseActivationEnabled(true);
    }
    if (!filterData_) filterData_ = KVFilterData::filterData();
    filterData_->value = location->speed;
    filterData_->timestamp = platform::Date{location->timestamp};
    filterChain_.processFilterData(filterData_);
}

void KVAutoPauseModule::filterDidProcessFilterDataWithResultFilterData(KVFilter& filter, const KVFilterDataPtr&,
                                                                        const KVFilterDataPtr&) {
    if (&filter != autopauseFilter_.get()) return;
    const bool now = autopauseFilter_->isAutopause();
    // Only a change is posted, not the result of each sample. After a manual end the filter's
    // reset shows up here with the next processed location; the handler ignores that end because
    // its own flag is already down.
    if (now == autoPauseActive_) return;
    autoPauseActive_ = now;
    postNotificationNameObjectUserObject(now ? kNotifyAutoPauseDidStart : kNotifyAutoPauseDidEnd, this);
}

void KVAutoPauseModule::onSessionActive() {
    sessionActive_ = true;
    autopauseFilter_->reset();
    auto ride = currentRide();
    // Without a ride the sport type counts as unsupported, and detection stays off until the next
    // start or resume.
    disabledBecauseOfUnsupportedSportType = !ride || !isAutoPauseSupportedForSportType(ride->sportType());
}

void KVAutoPauseModule::onSessionInactive() {
    sessionActive_ = false;
    autopauseFilter_->reset();
    // A switched-off activation is not restored here; with the limit back at 0, the next ride
    // turns it on once it has covered some distance.
    minimumDistanceToActivateAutoPause = 0;
}

void KVAutoPauseModule::onSessionPaused(int trigger) {
    // An automatic pause keeps the detector running so that it can end the pause.
    if (trigger != KVSessionPause::kTriggerPositionAutoPause) sessionActive_ = false;
}

void KVAutoPauseModule::onAutoPauseManuallyEnd() {
    sessionActive_ = true;
    autopauseFilter_->reset();
    autopauseFilter_->setAutoPauseActivationEnabled(false);
    auto ride = currentRide();
    // Ended by hand at 1200 m, the limit becomes 1300 m. Without it, a rider still standing would
    // be paused again after the guard interval.
    minimumDistanceToActivateAutoPause = (ride ? ride->distanceInMeter() : 0.0f) + 100.0f;
}
