/*
 * Connects ride notifications and a repeating timer to spoken texts. Starting or resuming a ride
 * sets the time, distance and beep marks and starts the timer; each tick compares the active ride
 * with those marks, speaks what is due and moves the marks on. Reports, summaries and workout
 * results are built as short English texts with keywords and leave through say(), which posts a
 * notification. Without settings nothing is reported.
 */
#include "framework/voice/VoiceFeedbackController.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "framework/common/KVUnitConverter.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"
#include "framework/sensors/KVHeartrateModule.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSession.h"
#include "framework/session/SessionModule.h"

namespace {

// The lookup is shared by the whole process, not held per controller. Function-local statics are
// built on first use, so it can be installed before a controller exists.
std::mutex& lookupMutex() {
    static std::mutex m;
    return m;
}

VoiceFeedbackController::CompetitionLookup& lookupSlot() {
    static VoiceFeedbackController::CompetitionLookup lookup;
    return lookup;
}

// "%.Nf" in the C manner, whatever the process's locale: the texts are read back as numbers.
std::string fixed(double v, int digits) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, digits);
    // to_chars reports an error instead of writing past the buffer when the text does not fit; "0"
    // then stands in for the value.
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

// The interval in kilometres or miles; 0 stands for half a unit.
float distanceInterval(std::int32_t setting) { return setting == 0 ? 0.5f : static_cast<float>(setting); }

}  // namespace

void VoiceFeedbackController::setCompetitionLookup(CompetitionLookup lookup) {
    std::lock_guard guard(lookupMutex());
    lookupSlot() = std::move(lookup);
}

VoiceFeedbackController::VoiceFeedbackController() {
    // The handlers capture this, so their registrations are held in observers_ and must not
    // outlive the controller.
    auto& center = platform::NotificationCenter::defaultCenter();
    center.observe(observers_, kNotifyWorkoutDoneWithObject, nullptr,
                   [this](const platform::Notification& n) { onWorkoutDoneIsSuccessful(n.userObject().toBool()); });
    // A report requested this way leaves the marks alone, so the next scheduled one is not put
    // off.
    center.observe(observers_, kNotifyVoiceFeedbackGiveFeedback, nullptr, [this](const platform::Notification&) { giveFeedback(); });
    center.observe(observers_, kNotifySessionDidStart, nullptr, [this](const platform::Notification&) { activateFeedback(); });
    center.observe(observers_, kNotifySessionResumedUI, nullptr, [this](const platform::Notification&) { activateFeedback(); });
    center.observe(observers_, kNotifySessionWillStop, nullptr, [this](const platform::Notification&) { deactivateFeedback(); });
    center.observe(observers_, kNotifyPowerSavingEnabled, nullptr, [this](const platform::Notification&) { powerSavingEnabled(); });
    center.observe(observers_, kNotifyPowerSavingDisabled, nullptr, [this](const platform::Notification&) { powerSavingDisabled(); });
    center.observe(observers_, kNotifyVoiceFeedbackPlaySessionSummaryWithObject, nullptr,
                   [this](const platform::Notification& n) { playSessionSummaryForSession(n.userObjectAs<KVSession>()); });
}

VoiceFeedbackController::~VoiceFeedbackController() {
    // Handlers go first, so that none can start the timer again after deactivateFeedback() has
    // ended it.
    observers_.clear();
    deactivateFeedback();
}

float VoiceFeedbackController::unitLength() const {
    // Missing settings count as metric.
    return settings_ && !settings_->isMetric() ? kImperialUnit : kMetricUnit;
}

void VoiceFeedbackController::activateFeedback() {
    auto ride = SessionModule::activeSession();
    const std::int32_t d = ride ? ride->durationInMilliseconds() : 0;
    const float s = ride ? ride->distanceInMeter() : 0;
    // Computed in 64 bits because more than 35791 minutes would overflow 32-bit milliseconds.
    const std::int64_t period = settings_ ? std::int64_t(settings_->vfbTimeBetweenFeedback()) * 60000 : 0;
    // The largest multiple of the interval not above the duration; with the time reports off,
    // the duration itself, so that switching them on counts from now.
    if (d == 0)
        lastTime_ = 0;
    else
        lastTime_ = period > 0 ? static_cast<std::int32_t>(d - d % period) : d;
    if (s == 0) {
        lastDistance_ = lastBeepDistance_ = 0;
    } else {
        const float u = unitLength();
        const float i = distanceInterval(settings_ ? settings_->vfbDistanceBetweenFeedback() : -1);
        // With a setting of 2 km and 5300 m ridden, floor(5300 / 2000) is 2, so the mark is 4000
        // and the next report falls at 6000. The beep mark counts whole units only and becomes
        // 5000.
        lastDistance_ = u * (i * std::floor(s / (u * i)));
        lastBeepDistance_ = u * std::floor(s / u);
    }
    updateTimerInterval_ = kUpdateTimerInterval;
    startUpdateTimer();
}

void VoiceFeedbackController::deactivateFeedback() {
    // Does nothing when no timer is held, so the destructor may call it after the ride has already
    // stopped.
    if (updateTimer_) updateTimer_->invalidate();
    updateTimer_.reset();
}

void VoiceFeedbackController::startUpdateTimer() {
    // A start followed by a resume comes here twice; without ending the old timer, two would run
    // the checks.
    if (updateTimer_) updateTimer_->invalidate();
    updateTimer_ = platform::Timer::scheduled(updateTimerInterval_, true, [this] { checkFeedback(); });
}

// Keeps the marks as they are, unlike activateFeedback(), so no report is lost or repeated by a
// restart.
void VoiceFeedbackController::restartUpdateTimer() {
    deactivateFeedback();
    startUpdateTimer();
}

void VoiceFeedbackController::checkFeedback() {
    // lock_ is recursive, so a listener that reacts to a posted text on this thread can enter
    // onWorkoutDoneIsSuccessful() without a deadlock.
    std::lock_guard guard(lock_);
    if (!settings_) return;
    auto ride = SessionModule::activeSession();
    const float distance = ride ? ride->distanceInMeter() : 0;
    const std::int32_t duration = ride ? ride->durationInMilliseconds() : 0;
    const float u = unitLength();

    // The beep is checked first, so it is posted ahead of a report that falls due in the same
    // tick.
    if (settings_->vfbPlayBeepOnDistanceInterval() && distance >= lastBeepDistance_ + u) {
        playIntervalBeep();
        lastBeepDistance_ = u * std::floor(distance / u);
    }
    if (const std::int32_t minutes = settings_->vfbTimeBetweenFeedback(); minutes > 0) {
        const std::int64_t period = std::int64_t(minutes) * 60000;
        if (duration >= lastTime_ + period) {
            giveFeedback();
            // Integer division drops the part of the interval already begun: with 5 minutes and a
            // duration of 970000 ms the mark becomes 900000, and the next report is due at
            // 1200000. Using the duration itself would let the schedule drift with each late tick.
            lastTime_ = static_cast<std::int32_t>(duration / period * period);
        }
    }
    // 0 is a valid setting here, meaning half a unit, so the test is >= 0 and not > 0 as for the
    // minutes.
    if (const std::int32_t setting = settings_->vfbDistanceBetweenFeedback(); setting >= 0) {
        const float i = distanceInterval(setting);
        if (distance >= lastDistance_ + i * u) {
            giveFeedback();
            lastDistance_ = u * (i * std::floor(distance / (i * u)));
        }
    }
}

void VoiceFeedbackController::playIntervalBeep() { say("beep"); }

void VoiceFeedbackController::say(const std::string& text) {
    postNotificationNameObjectUserObject(kNotifyVoiceFeedbackTextWithObject, this, text);
}

// Posts one text for each enabled item, in a fixed order; the short form leaves out most labels.
// Without an active ride, distance and time are still spoken, as "0.0 kilometers" and "0 seconds".
void VoiceFeedbackController::giveFeedback() {
    if (!settings_) return;
    auto ride = SessionModule::activeSession();
    const bool metric = settings_->isMetric();
    const bool shortly = settings_->vfbShortFeedbackEnabled();
    const float distance = ride ? ride->distanceInMeter() : 0;
    const std::int32_t duration = ride ? ride->durationInMilliseconds() : 0;
    const auto [speed, heartrate] = calculateSpeedForSession(ride);

    if (settings_->vfbSayDistance()) {
        const std::string d = getDistanceTextIsMetric(static_cast<std::int32_t>(distance), metric);
        say(shortly ? d : "distance " + d);
    }
    if (settings_->vfbSayTime()) {
        const std::string t = getDurationText(duration / 1000);
        say(shortly ? t : "duration " + t);
    }
    // Pace is the inverse of speed, so a speed of 0, which also stands for "not known", has no
    // pace to speak.
    if (settings_->vfbSayPace() && speed != 0) {
        const std::string p = getDurationText(metric ? KVUnitConverter::meterPerSecondToSecondsPerKilometer(speed)
                                                     : KVUnitConverter::meterPerSecondToSecondsPerMile(speed));
        say(shortly ? p + " per " + (metric ? "kilometer" : "mile") : "pace " + p);
    }
    if (settings_->vfbSaySpeed() && speed != 0) {
        const float v = metric ? KVUnitConverter::mpsToKph(speed) : KVUnitConverter::mpsToMph(speed);
        say(std::string(shortly ? "" : "speed") + " " + fixed(v, 1) + (metric ? " kph" : " mph"));
    }
    if (settings_->vfbSayKCal()) {
        auto d = delegate();
        // The delegate is held weakly and may be gone; the calories are then requested with a null
        // user.
        const float kcal = ride ? ride->caloriesForUser(d ? d->currentUser() : nullptr) : 0;
        say(fixed(kcal, 0) + " kCal " + (shortly ? "" : "burned"));
    }
    if (settings_->vfbSayHeartrate() && heartrate > 0) say("heartrate " + fixed(heartrate, 0));
    // Cadence is the average of the ride, while the heart rate above is the current one.
    if (settings_->vfbSayCadence() && ride && ride->avgCadence() >= 1) say("cadence " + std::to_string(ride->avgCadence()));
    if (settings_->vfbSayCompetitionInterval() && ride && ride->isCompetition()) sayCompetitionStanding(*ride, metric);
}

void VoiceFeedbackController::sayCompetitionStanding(const KVSession& ride, bool metric) {
    CompetitionLookup lookup;
    {
        // The lookup is copied under the lock and called after its release. The mutex is not
        // recursive, so a lookup that itself called setCompetitionLookup() would otherwise
        // deadlock.
        std::lock_guard guard(lookupMutex());
        lookup = lookupSlot();
    }
    const std::optional<KVCompetitionStanding> competition =
        lookup ? lookup(ride.globalCompetitionId()) : std::nullopt;
    if (!competition || competition->type != 1) return;
    const int g = competition->ghostDistance;
    const int x = static_cast<int>(ride.distanceInMeter() - static_cast<float>(g));
    // Once the ghost has covered the full distance, the comparison is left out and only the
    // distance to go is spoken.
    if (g < competition->distance) {
        // Positive x means the rider leads: 5230 m against 5000 m gives 230 and "0.2 kilometers"
        // in front. In metric, the gaps counted as a tie are those that would read "0.0
        // kilometers".
        if (std::abs(x) <= 49)
            say("compTie");
        else if (x < 1)
            say("compBehind1 " + getDistanceTextIsMetric(std::abs(x), metric) + " compBehind2");
        else
            say("compInfront1 " + getDistanceTextIsMetric(x, metric) + " compInfront2");
    }
    say("compDistanceToGo1 " +
        getDistanceTextIsMetric(static_cast<std::int32_t>(competition->distance - ride.distanceInMeter()), metric) +
        " compDistanceToGo2");
}

std::array<float, 2> VoiceFeedbackController::calculateSpeedForSession(const std::shared_ptr<KVSession>& session) {
    float heartrate = 0;
    // Read before the early returns, because the heart rate is reported even when no speed can be
    // worked out.
    if (auto hr = KVHeartrateModule::sharedKVHeartrateModule()) heartrate = static_cast<float>(hr->currentHeartrate());
    if (!settings_ || !(settings_->vfbSayPace() || settings_->vfbSaySpeed() || settings_->vfbSayHeartrate()) ||
        !session || session->locationArray().empty())
        return {0, heartrate};
    const auto& trace = session->locationArray();
    const auto& last = trace.back();
    // The first point is the reference until the trace is longer than the window, so early in a
    // ride the result is the average since its start.
    auto ref = trace.front();
    const float window = settings_->isMetric() ? kMetricSpeedWindow : kImperialSpeedWindow;
    if (last->distanceInMeter() > window) {
        // Walks back from the newest point to the first one at least a window behind. With the
        // last point at 5300 m and a window of 1000 m, it takes the newest point at 4300 m or
        // less; if that is 4290 m and 240 s earlier, the speed is 1010 / 240000 * 1000, about 4.2
        // m/s.
        for (auto it = trace.rbegin(); it != trace.rend(); ++it)
            if ((*it)->distanceInMeter() <= last->distanceInMeter() - window) {
                ref = *it;
                break;
            }
    }
    const std::int32_t dt = last->sessionDurationInMilliseconds() - ref->sessionDurationInMilliseconds();
    // A trace with a single point compares the point with itself, and dividing by its zero time
    // must be avoided.
    if (dt == 0) return {0, heartrate};
    const float speed = (last->distanceInMeter() - ref->distanceInMeter()) / static_cast<float>(dt) * 1000.0f;
    return {speed, heartrate};
}

// Works on the session passed in, not the active one, and speaks averages over the whole ride. The
// switches for single items of the status report have no effect here.
void VoiceFeedbackController::playSessionSummaryForSession(const std::shared_ptr<KVSession>& ride) {
    if (!settings_ || !ride || !settings_->vfbSessionSummaryEnabled()) return;
    const bool metric = settings_->isMetric();
    const bool shortly = settings_->vfbShortFeedbackEnabled();
    const std::string d = getDistanceTextIsMetric(static_cast<std::int32_t>(ride->distanceInMeter()), metric);
    const std::string t = getDurationText(ride->durationInMilliseconds() / 1000);
    const float a = ride->avgSpeedInMeterPerSecond();

    say("sumSummary");
    say(shortly ? d : "sumTotalDistance " + d);
    say(shortly ? t : "sumTotalTime " + t);
    if (a != 0) {
        const std::string p = getDurationText(metric ? KVUnitConverter::meterPerSecondToSecondsPerKilometer(a)
                                                     : KVUnitConverter::meterPerSecondToSecondsPerMile(a));
        say(shortly ? p + " per " + (metric ? "kilometer" : "mile") : "sumAvgPace " + p);
        const float v = metric ? KVUnitConverter::mpsToKph(a) : KVUnitConverter::mpsToMph(a);
        say(std::string(shortly ? "" : "sumAvgSpeed") + " " + fixed(v, 1) + (metric ? " kph" : " mph"));
    }
    auto del = delegate();
    say(fixed(ride->caloriesForUser(del ? del->currentUser() : nullptr), 0) + " kCal " + (shortly ? "" : "burned"));
    if (ride->avgHeartRate() > 0) say("sumAvgHeartrate " + std::to_string(ride->avgHeartRate()));
}

void VoiceFeedbackController::onWorkoutDoneIsSuccessful(bool successful) {
    // A result arriving on another thread waits until a running check has posted its texts, so it
    // does not land in the middle of them.
    std::lock_guard guard(lock_);
    if (!settings_ || !settings_->vfbSayWorkout()) return;
    say(successful ? "workoutSuccessful" : "workoutNotSuccessful");
}

std::string VoiceFeedbackController::getDurationText(std::int32_t t) {
    // Parts that are zero are left out: 7325 gives "2 hours 2 minutes 5 seconds". Seconds are kept
    // when nothing else was written, so 0 gives "0 seconds"; 3600 gives "1 hour " with its
    // trailing space.
    const std::int32_t h = t / 3600, m = (t / 60) % 60, s = t % 60;
    std::string text;
    if (t >= 3600) text += std::to_string(h) + (t < 7200 ? " hour " : " hours ");
    if (m >= 1) text += std::to_string(m) + (m == 1 ? " minute " : " minutes ");
    if (s >= 1 || text.empty()) text += std::to_string(s) + (s == 1 ? " second" : " seconds");
    return text;
}

std::string VoiceFeedbackController::getDistanceTextIsMetric(std::int32_t meters, bool isMetric) {
    const double value = isMetric ? meters / 1000.0 : KVUnitConverter::meterToMiles(static_cast<float>(meters));
    const std::string n = fixed(value, 1);
    // Compares the rounded text, not the value: 960 m reads "1.0" and takes the singular, while
    // 940 m reads "0.9" and takes the plural.
    const bool one = n == "1.0";
    return n + " " + (isMetric ? (one ? "kilometer" : "kilometers") : (one ? "mile" : "miles"));
}
