/*
 * Sums calories over stretches of moving time, remembering in the last... marks where the previous
 * stretch closed. A pass walks through recorded points, while the live path runs one such pass on
 * its first call and afterwards extends the total from the session's current values. Both write
 * the marks, lastCalories_ and the session's override, so one calculator should serve one session
 * at a time.
 */
#include "framework/goals/SegmentCaloriesCalculator.h"

#include <vector>

#include "framework/common/KVSportTypesHelper.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVStep.h"
#include "framework/records/KVUser.h"

namespace {
float segmentKcal(float speed, float seconds, const KVUser& user, int32_t sportType) {
    return KVSportTypesHelper::kCalForAvgSpeedInMeterPerSecondsTimeInSecondsWeightInKgSportTypeAndIsMale(
        speed, seconds, user.weightInKg(), sportType, user.genderIsMale());
}
}  // namespace

template <class Points>
float SegmentCaloriesCalculator::segmentPass(KVSession& session, const KVUser& user, const Points& points,
                                             bool addLastSegment) {
    // Returns before touching the marks or the override, so -1 leaves the state as it was.
    if (points.empty()) return -1.0f;
    float sum = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Point& p = points[i];
        const bool last = i + 1 == points.size();
        // Measured from the last mark, not from the previous point. With marks at zero and points
        // at 30 s, 61 s and 90 s, the first is passed over, the second closes a 61 s stretch, and
        // the third leaves a last piece of 29 s.
        const int32_t dt = static_cast<int32_t>(static_cast<float>(p.durationMs) - lastDurationInMilliseconds_);
        if (dt <= kSegmentMilliseconds && !last) continue;
        // A last point at the marks themselves closes an empty stretch: no speed to speak of.
        if (dt > 0) {
            const float v = (p.distance - lastDistanceInMeter_) / (static_cast<float>(dt) * 0.001f);
            // A stretch at or below the minimum speed adds nothing, yet the marks still move past
            // it below.
            if (v > kMinimumSpeed) sum += segmentKcal(v, static_cast<float>(dt) * 0.001f, user, session.sportType());
        }
        // Leaving before the marks move keeps the last piece open, so the live update can count it
        // later without counting it twice.
        if (last && !addLastSegment) break;
        lastDurationInMilliseconds_ = static_cast<float>(p.durationMs);
        lastDistanceInMeter_ = p.distance;
        lastCalories_ = sum;
        session.setKCalOverride(static_cast<int32_t>(sum));
    }
    return sum;
}

float SegmentCaloriesCalculator::segmentCaloriesOfSessionForUserAddLastSegment(KVSession& session, const KVUser& user,
                                                                              bool addLastSegment) {
    std::vector<Point> points;
    points.reserve(session.locationArray().size());
    for (const auto& l : session.locationArray())
        if (l) points.push_back({l->sessionDurationInMilliseconds(), l->distanceInMeter()});
    return segmentPass(session, user, points, addLastSegment);
}

float SegmentCaloriesCalculator::segmentCaloriesOfStepSessionForUserAddLastSegment(KVSession& session,
                                                                                  const KVUser& user,
                                                                                  bool addLastSegment) {
    // Our step samples carry their moving time in milliseconds already.
    std::vector<Point> points;
    points.reserve(session.stepArray().size());
    for (const auto& s : session.stepArray())
        if (s) points.push_back({s->duration(), s->distance()});
    return segmentPass(session, user, points, addLastSegment);
}

float SegmentCaloriesCalculator::liveUpdate(KVSession& session, const KVUser& user, bool steps) {
    // A negative total means no live update has run yet. The total starts from the stored
    // override, which stays in force if the pass closes no stretch. The pass's return value is
    // ignored because it includes the open last piece.
    if (lastCalories_ < 0) {
        lastCalories_ = session.kCalOverride() < 0 ? 0.0f : static_cast<float>(session.kCalOverride());
        if (steps)
            segmentCaloriesOfStepSessionForUserAddLastSegment(session, user, false);
        else
            segmentCaloriesOfSessionForUserAddLastSegment(session, user, false);
        // For a resumed session the time mark jumps to now, so the next stretch is timed from the
        // resumption; the flag is cleared so this happens once.
        if (sessionResumesOld_) {
            lastDurationInMilliseconds_ = static_cast<float>(session.durationInMilliseconds());
            if (steps) lastSteps_ = session.stepCount();
            sessionResumesOld_ = false;
        }
    }
    return updateWithSessionAndUser(session, user);
}

float SegmentCaloriesCalculator::updateCaloriesOfSessionForUser(KVSession& session, const KVUser& user) {
    return liveUpdate(session, user, false);
}

float SegmentCaloriesCalculator::updateCaloriesOfStepSessionForUser(KVSession& session, const KVUser& user) {
    return liveUpdate(session, user, true);
}

float SegmentCaloriesCalculator::updateWithSessionAndUser(KVSession& session, const KVUser& user) {
    const int32_t dt =
        static_cast<int32_t>(static_cast<float>(session.durationInMilliseconds()) - lastDurationInMilliseconds_);
    if (dt <= kSegmentMilliseconds) return lastCalories_;
    const auto s = static_cast<int16_t>(session.stepCount() - lastSteps_);
    // Steps since the last mark choose the formula: 120 steps count as walking, 150 or more as
    // running, and fewer than 50 add no calories.
    if (s >= 50) {
        const float seconds = static_cast<float>(dt) * 0.001f;
        const float speed = (session.distanceInMeter() - lastDistanceInMeter_) / seconds;
        lastCalories_ += segmentKcal(speed, seconds, user,
                              s >= 150 ? KVSportTypesHelper::kSportTypeRunning : KVSportTypesHelper::kSportTypeWalking);
    }
    // The marks move even if nothing was added, so an idle minute does not lower the average speed
    // of the next stretch.
    lastDurationInMilliseconds_ = static_cast<float>(session.durationInMilliseconds());
    lastDistanceInMeter_ = session.distanceInMeter();
    session.setKCalOverride(KVSportTypesHelper::wholeKCal(lastCalories_));
    lastSteps_ = session.stepCount();
    return lastCalories_;
}
