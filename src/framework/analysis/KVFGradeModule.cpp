/*
 * Keeps two live figures from the active session's positions. A valid position drives the grade:
 * the current speed sets a distance to look back, the position list is searched from its newest
 * end, and the slope from there to the position is stored as an angle. A duration update drives
 * the rate of climb: a saved index moves forward to the point one minute back, and the net climb
 * since then is divided by the time. Both setters queue a notification when the value differs. The
 * saved index and the pause mark refer to one session's list, so reset clears them.
 */
#include "framework/analysis/KVFGradeModule.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "framework/analysis/KVFAnalysisNumbers.h"
#include "framework/analysis/KVFGradeZonesHelper.h"
#include "framework/core/KVNotifications.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSession.h"
#include "framework/session/SessionModule.h"
#include "platform/MainLoop.h"

KV_REGISTER_MODULE(KVFGradeModule)

namespace {

// Marks a position without altitude; it must be tested for before any arithmetic on altitudes.
constexpr float kGradeModuleNoAltitude = -32768.0f;

// A copy of `p` standing for the ride's start: no distance, time, climb or descent.
std::shared_ptr<KVLocation> gradeModuleStartCopy(const KVLocation& p) {
    auto r = p.copyObject();
    r->setDistanceInMeter(0);
    r->setSessionDurationInMilliseconds(0);
    r->setElevationGain(0);
    r->setElevationLoss(0);
    return r;
}

}  // namespace

KVFGradeModule::KVFGradeModule() = default;

void KVFGradeModule::initializeAfterSettingsAndDelegateHaveBeenSet() {
    auto& center = platform::NotificationCenter::defaultCenter();
    observers_.add(center.addObserver(kNotifyGpsDataValid, nullptr, [this](const platform::Notification& n) {
        notifiedNewValidGpsLocation(n.userObjectAs<KVLocation>());
    }));
    observers_.add(center.addObserver(kNotifySessionDurationUpdate, nullptr,
                                      [this](const platform::Notification&) { notifiedSessionDurationUpdate(); }));
}

// Borders are tested in rising order, so each test may rely on the ones before it. Not a number
// fails every comparison and reaches the last return.
std::int32_t KVFGradeModule::gradeZoneTypeForGrade(float grade) {
    if (grade < KVFGradeZonesHelper::downwardGradeZoneBorderLow()) return kNoGradeZone;
    if (grade < KVFGradeZonesHelper::flatGradeZoneBorderLow()) return 0;
    if (grade < KVFGradeZonesHelper::flatGradeZoneBorderHigh()) return 1;
    if (grade <= KVFGradeZonesHelper::upwardGradeZoneBorderHigh()) return 2;
    return kNoGradeZone;  // above +90, or not a number
}

std::shared_ptr<KVSession> KVFGradeModule::currentSession() const { return SessionModule::activeSession(); }

// The value is stored before the post is queued, so the post can read it from the member. An equal
// value stops here and causes no notification.
void KVFGradeModule::setCurrentGradeNumber(platform::Value number) {
    if (number == currentGradeNumber_) return;
    currentGradeNumber_ = std::move(number);
    postLater(kNotifyCurrentGradeChanged, true);
}

void KVFGradeModule::setCurrentRateOfClimbNumber(platform::Value number) {
    if (number == currentRateOfClimbNumber_) return;
    currentRateOfClimbNumber_ = std::move(number);
    postLater(kNotifyCurrentRateOfClimbChanged, false);
}

// The queued task reads the member only when it runs. If the grade goes to 2.0 and then 2.5 within
// one turn, two notifications go out and both carry 2.5. The weak pointer lets a task that
// outlives the module return before it touches any member.
void KVFGradeModule::postLater(const char* name, bool grade) {
    std::weak_ptr<int> alive = alive_;
    platform::MainLoop::main().post([this, alive, name, grade] {
        if (alive.expired()) return;
        postNotificationNameObjectUserObject(name, nullptr, grade ? currentGradeNumber_ : currentRateOfClimbNumber_);
    });
}

// Going through the setters tells observers that the values are gone, but only if there were any.
void KVFGradeModule::reset() {
    currentLocationArrayIndexForInterpolation_ = 0;
    firstPositionAfterPause_ = 0;
    setCurrentGradeNumber({});
    setCurrentRateOfClimbNumber({});
}

void KVFGradeModule::sessionReset() {
    KVSessionAwareObject::sessionReset();
    reset();
}

// The last stored position is handled as if it had just arrived, so a grade can appear before the
// next one comes in. A null entry is turned away by the handler.
void KVFGradeModule::sessionDidResumeOld() {
    KVSessionAwareObject::sessionDidResumeOld();
    auto session = currentSession();
    if (session && !session->locationArray().empty()) notifiedNewValidGpsLocation(session->locationArray().back());
}

void KVFGradeModule::sessionResumed() {
    KVSessionAwareObject::sessionResumed();
    const auto* sessions = KVModuleClass::instancePointer<SessionModule>();
    auto session = currentSession();
    // The list's size is the index the next appended position will get. Other pauses leave an
    // earlier mark as it is.
    if (sessions && sessions->resumedFromUnriddenPause() && session)
        firstPositionAfterPause_ = session->locationArray().size();
}

void KVFGradeModule::notifiedNewValidGpsLocation(const std::shared_ptr<KVLocation>& location) {
    auto session = currentSession();
    if (!location || !session || session->locationArray().empty() ||
        session->durationInMilliseconds() <= kMinimumSessionDurationMs)
        return;
    // At 1000 m and 5 m/s the target is 1000 - 20 * 5 = 900 m. If the altitude there was 45 m and
    // is 50 m now, the grade is atan(5 / 100), about 2.86 degrees.
    const double target = static_cast<double>(location->distanceInMeter()) -
                          kGradeLookBackSeconds * static_cast<double>(location->speedInMeterPerSecond());
    const auto reference = referencePoint(target, *location);
    if (!reference) return;
    const double run = static_cast<double>(location->distanceInMeter()) - reference->distance;
    // Standing still gives no run to divide by, so the last grade stays. Written as a negation,
    // the test also turns away not a number.
    if (!(run > 0)) return;
    // A position without altitude would read as a cliff of 32 km.
    if (location->altitude() == kGradeModuleNoAltitude || reference->altitude == kGradeModuleNoAltitude) return;
    const double rise = static_cast<double>(location->altitude()) - reference->altitude;
    setCurrentGradeNumber(std::atan(rise / run) * 180.0 / std::numbers::pi);
}

// Goes from the newest position towards the oldest and remembers the last one seen beyond the
// target, so the first one short of it completes the pair. This relies on distances that do not
// fall along the list. The pointers refer to the session's own list and hold only while that list
// is unchanged.
KVFGradeModule::DistanceHit KVFGradeModule::findDistance(const KVSession& session, double targetDistance) const {
    const auto& points = session.locationArray();
    const std::shared_ptr<KVLocation>* later = nullptr;
    // Taking this off the reverse end makes the element at the pause mark the last one visited.
    // The minimum keeps the iterator within the list if the mark lies past its end.
    const auto floor = static_cast<std::ptrdiff_t>(std::min(firstPositionAfterPause_, points.size()));
    for (auto it = points.rbegin(); it != points.rend() - floor; ++it) {
        const std::shared_ptr<KVLocation>* p = &*it;
        if (!*p) continue;
        const double d = (*p)->distanceInMeter();
        if (d == targetDistance) return {p, nullptr, nullptr};
        // With nothing later seen, the newest position is itself short of the target, so there is
        // no pair and the hit stays empty.
        if (d < targetDistance) return later ? DistanceHit{nullptr, p, later} : DistanceHit{};
        later = p;
    }
    return {nullptr, nullptr, later};
}

KVFGradeModule::Point KVFGradeModule::pointOf(const KVLocation& p) {
    return {p.sessionDurationInMilliseconds(), p.distanceInMeter(), p.altitude(), p.elevationGain(), p.elevationLoss()};
}

// Makes the same choices as generateLocationWithTargetSessionDistanceAndNowLocation, but yields
// bare numbers and copies no position. The two have to be changed together.
std::optional<KVFGradeModule::Point> KVFGradeModule::referencePoint(double targetDistance, const KVLocation& now) const {
    // The ride's start: no distance, time, climb or descent, as gradeModuleStartCopy.
    auto start = [](const KVLocation& p) { return Point{0, 0, p.altitude(), 0, 0}; };
    // At 60 m and 5 m/s the target is -40 m. The start then takes the altitude of the current
    // position, so the rise is 0 and the run is 60 m.
    if (targetDistance <= 0) return start(now);
    auto session = currentSession();
    if (!session) return std::nullopt;
    const auto hit = findDistance(*session, targetDistance);
    if (hit.at) return pointOf(**hit.at);
    if (hit.before) return interpolatedPoint(**hit.before, **hit.after, targetDistance, true);
    // Every position lies beyond the target: the ride's start, or since a pause that was not
    // ridden the first position after it.
    if (hit.after) return firstPositionAfterPause_ > 0 ? pointOf(**hit.after) : start(**hit.after);
    return std::nullopt;
}

std::shared_ptr<KVLocation> KVFGradeModule::generateLocationWithTargetSessionDistanceAndNowLocation(
    double targetDistance, const KVLocation& now) const {
    if (targetDistance <= 0) return gradeModuleStartCopy(now);  // less ridden than the look-back: grade 0
    auto session = currentSession();
    if (!session) return nullptr;
    const auto hit = findDistance(*session, targetDistance);
    // An exact hit hands out the session's own object, not a copy, so a caller that changes it
    // changes the ride.
    if (hit.at) return *hit.at;
    if (hit.before)
        return interpolatedLocationBetweenAndLocationWithTargetValueTargetValueIsDistanceBased(**hit.before, **hit.after,
                                                                                              targetDistance, true);
    if (!hit.after) return nullptr;
    // Every position lies beyond the target (since an unridden pause, every one after it).
    return firstPositionAfterPause_ > 0 ? *hit.after : gradeModuleStartCopy(**hit.after);
}

std::shared_ptr<KVLocation> KVFGradeModule::generateNowLocation() const {
    auto session = currentSession();
    if (!session || session->locationArray().empty() || !session->locationArray().back()) return nullptr;
    auto now = session->locationArray().back()->copyObject();
    // With the position at 61000 ms and the clock at 63500 ms, both time stamps move on by 2500
    // ms. Distance, altitude and climb stay as they were.
    const std::int64_t ahead =
        static_cast<std::int64_t>(session->durationInMilliseconds()) - now->sessionDurationInMilliseconds();
    now->setSessionDurationInMilliseconds(session->durationInMilliseconds());
    now->setUnixTimeStampInMilliseconds(now->unixTimeStampInMilliseconds() + ahead);
    now->setGpsUnixTimeStampInMilliseconds(now->gpsUnixTimeStampInMilliseconds() + ahead);
    return now;
}

// The index only moves forward, so each update looks just at positions that have newly grown too
// old. Targets must therefore not go back within a ride unless reset is called. Null entries are
// stepped over, so an index inside the list refers to a real position.
std::size_t KVFGradeModule::advancePastIndex(const KVSession& session, std::int64_t targetMs) {
    const auto& points = session.locationArray();
    std::size_t i = currentLocationArrayIndexForInterpolation_ > 0
                        ? static_cast<std::size_t>(currentLocationArrayIndexForInterpolation_)
                        : 0;
    while (i < points.size() && (!points[i] || points[i]->sessionDurationInMilliseconds() < targetMs)) ++i;
    currentLocationArrayIndexForInterpolation_ = static_cast<std::int32_t>(i);
    return i;
}

std::shared_ptr<KVLocation> KVFGradeModule::generateLocationFromPast60SecondsAgoAndNowLocation(const KVLocation& now) {
    auto session = currentSession();
    if (!session) return nullptr;
    const auto& points = session->locationArray();
    const std::int64_t target = static_cast<std::int64_t>(now.sessionDurationInMilliseconds()) - kRateOfClimbWindowMs;
    const std::size_t i = advancePastIndex(*session, target);
    if (i >= points.size()) return nullptr;
    const auto& p = points[i];
    if (p->sessionDurationInMilliseconds() == target) return p;
    // With no usable position before this one there is nothing to interpolate from. Its values are
    // taken as they are and only the ride time is set to the target, on a copy so that the ride
    // stays untouched.
    if (i == 0 || !points[i - 1]) {
        auto copy = p->copyObject();
        copy->setSessionDurationInMilliseconds(static_cast<std::int32_t>(target));
        return copy;
    }
    return interpolatedLocationBetweenAndLocationWithTargetValueTargetValueIsDistanceBased(
        *points[i - 1], *p, static_cast<double>(target), false);
}

void KVFGradeModule::notifiedSessionDurationUpdate() {
    auto session = currentSession();
    if (!session || session->locationArray().empty() || session->durationInMilliseconds() <= kMinimumSessionDurationMs)
        return;
    const KVLocation* newest = session->locationArray().back().get();
    if (!newest) return;
    // The newest position carried forward to the ride's clock (generateNowLocation), read in place.
    const std::int32_t nowMs = session->durationInMilliseconds();
    std::optional<Point> past;
    // At exactly 60000 ms the target is 0 and the search already applies; below that the whole
    // ride so far is measured.
    if (nowMs - kRateOfClimbWindowMs >= 0) {
        // The point a minute back (generateLocationFromPast60SecondsAgoAndNowLocation).
        const auto& points = session->locationArray();
        const std::int64_t target = static_cast<std::int64_t>(nowMs) - kRateOfClimbWindowMs;
        const std::size_t i = advancePastIndex(*session, target);
        // No position is as recent as the target, so no climb can be measured. The rate drops to 0
        // and does not keep its last value.
        if (i >= points.size()) {  // nothing ridden within the last minute
            setCurrentRateOfClimbNumber(platform::Value(0));
            return;
        }
        const KVLocation& p = *points[i];
        if (p.sessionDurationInMilliseconds() == target) {
            past = pointOf(p);
        } else if (i == 0 || !points[i - 1]) {
            past = pointOf(p);
            past->ms = static_cast<std::int32_t>(target);
        } else {
            past = interpolatedPoint(*points[i - 1], p, static_cast<double>(target), false);
        }
    }
    // Less than a minute of riding: measured from the start.
    const double pastMs = past ? past->ms : 0.0;
    const double pastGain = past ? past->gain : 0.0, pastLoss = past ? past->loss : 0.0;
    const double seconds = (nowMs - pastMs) / 1000.0;
    if (!(seconds > 0)) return;
    // Net climb comes from the running totals, not from altitudes. Gain from 100 to 120 m and loss
    // from 35 to 40 m give 20 - 5 = 15 m, over 60 s 0.25 m/s.
    const double climb = (newest->elevationGain() - pastGain) - (newest->elevationLoss() - pastLoss);
    setCurrentRateOfClimbNumber(static_cast<float>(climb / seconds));
}

// Linear between a and c by the share of the way (distance or ride time) to the target, so
// two positions at the same time or place never divide by zero.
KVFGradeModule::Point KVFGradeModule::interpolatedPoint(const KVLocation& a, const KVLocation& c, double target,
                                                        bool distanceBased, double* share, std::int32_t* offsetMs) {
    const double spanDistance = static_cast<double>(c.distanceInMeter()) - a.distanceInMeter();
    const double spanMs = static_cast<double>(c.sessionDurationInMilliseconds()) - a.sessionDurationInMilliseconds();
    const double span = distanceBased ? spanDistance : spanMs;
    const double along = target - (distanceBased ? static_cast<double>(a.distanceInMeter())
                                                 : static_cast<double>(a.sessionDurationInMilliseconds()));
    // Between 800 m and 1000 m a target of 900 m gives 100 / 200 = 0.5. With no span the share is
    // 0 and the result takes a's values.
    const double f = span != 0 ? along / span : 0.0;
    const std::int32_t offset = kvanalysis::saturatedInt32(f * spanMs);  // within two positions' ride time
    // One missing altitude makes the result's altitude missing too, as a blend with the marker
    // would be a false height. The grade handler then keeps its last value.
    const bool altitudes = a.altitude() != kGradeModuleNoAltitude && c.altitude() != kGradeModuleNoAltitude;
    Point r;
    r.ms = kvanalysis::saturatedInt32(static_cast<double>(a.sessionDurationInMilliseconds()) + offset);
    r.distance = static_cast<float>(a.distanceInMeter() + f * spanDistance);
    r.altitude = altitudes ? static_cast<float>(a.altitude() + f * (static_cast<double>(c.altitude()) - a.altitude()))
                           : kGradeModuleNoAltitude;
    r.gain = static_cast<float>(a.elevationGain() + f * (static_cast<double>(c.elevationGain()) - a.elevationGain()));
    r.loss = static_cast<float>(a.elevationLoss() + f * (static_cast<double>(c.elevationLoss()) - a.elevationLoss()));
    if (share) *share = f;
    if (offsetMs) *offsetMs = offset;
    return r;
}

// Starts from a copy of a, so fields not set here keep a's values. The time stamps move by the
// ride time from a, not by the difference between the two positions' own stamps.
std::shared_ptr<KVLocation> KVFGradeModule::interpolatedLocationBetweenAndLocationWithTargetValueTargetValueIsDistanceBased(
    const KVLocation& a, const KVLocation& c, double target, bool targetValueIsDistanceBased) {
    double f = 0;
    std::int32_t offset = 0;
    const Point p = interpolatedPoint(a, c, target, targetValueIsDistanceBased, &f, &offset);
    auto r = a.copyObject();
    r->setSessionDurationInMilliseconds(p.ms);
    r->setUnixTimeStampInMilliseconds(a.unixTimeStampInMilliseconds() + offset);
    r->setGpsUnixTimeStampInMilliseconds(a.gpsUnixTimeStampInMilliseconds() + offset);
    r->setDistanceInMeter(p.distance);
    r->setAltitude(p.altitude);
    r->setElevationGain(p.gain);
    r->setElevationLoss(p.loss);
    r->setLongitude(static_cast<float>(a.longitude() + f * (static_cast<double>(c.longitude()) - a.longitude())));
    r->setLatitude(static_cast<float>(a.latitude() + f * (static_cast<double>(c.latitude()) - a.latitude())));
    return r;
}
