#pragma once
// The grade module: follows the ride being recorded and keeps its current grade (over about
// the last 20 s of riding, from each valid position) and its current rate of climb (over the
// last 60 s, on each second of the ride's clock). The live grid's grade and climb-rate cells
// read and observe it. Main thread only.
//
// Each new value is announced one main-loop turn later ("kNotifyCurrentGradeChanged",
// "kNotifyCurrentRateOfClimbChanged"; no sender, the value current at posting time as user
// object, none after a reset). Both need more than 10 s of ride and at least one position.
#include <cstdint>
#include <cstddef>
#include <memory>
#include <optional>

#include "framework/core/KVModule.h"
#include "framework/core/KVSessionAwareObject.h"
#include "platform/NotificationCenter.h"
#include "platform/Value.h"

class KVLocation;
class KVSession;

class KVFGradeModule : public KVModule, public KVSessionAwareObject {
    KV_MODULE(KVFGradeModule)
public:
    static constexpr std::int32_t kMinimumSessionDurationMs = 10000;  // before it, no value
    static constexpr double kGradeLookBackSeconds = 20.0;             // of riding at the current speed
    static constexpr std::int32_t kRateOfClimbWindowMs = 60000;
    static constexpr std::int32_t kNoGradeZone = -1337;

    KVFGradeModule();

    // Observes the valid positions and the ride's clock.
    void initializeAfterSettingsAndDelegateHaveBeenSet() override;

    // The grade zone of an angle: 0 from -90 up to the flat band, 1 within it, 2 from its top
    // up to and including +90; -1337 outside -90..+90.
    static std::int32_t gradeZoneTypeForGrade(float grade);

    // Degrees (a double) and m/s (a float, or the integer 0 when no position lies within the
    // last minute); null until the first computation.
    const platform::Value& currentGradeNumber() const { return currentGradeNumber_; }
    const platform::Value& currentRateOfClimbNumber() const { return currentRateOfClimbNumber_; }
    float currentGrade() const { return static_cast<float>(currentGradeNumber_.toDouble()); }
    float currentRateOfClimb() const { return static_cast<float>(currentRateOfClimbNumber_.toDouble()); }
    // Storing a value that differs from the stored one queues its notification.
    void setCurrentGradeNumber(platform::Value number);
    void setCurrentRateOfClimbNumber(platform::Value number);
    std::int32_t currentLocationArrayIndexForInterpolation() const { return currentLocationArrayIndexForInterpolation_; }

    // Both values to none, the rate's search back to the first position.
    void reset();

    // The handlers, for the notifications above.
    void notifiedNewValidGpsLocation(const std::shared_ptr<KVLocation>& location);
    void notifiedSessionDurationUpdate();

    // The ride followed: the recording module's current ride.
    std::shared_ptr<KVSession> currentSession() const;

    // The point `targetDistance` metres into the ride, looked up backwards from the newest
    // position; null when even the newest lies before it.
    std::shared_ptr<KVLocation> generateLocationWithTargetSessionDistanceAndNowLocation(double targetDistance,
                                                                                        const KVLocation& now) const;
    // The newest position carried forward to the ride's clock.
    std::shared_ptr<KVLocation> generateNowLocation() const;
    // The point 60 s of ride before `now`; null when no position is that recent. Moves the
    // search index past older positions.
    std::shared_ptr<KVLocation> generateLocationFromPast60SecondsAgoAndNowLocation(const KVLocation& now);
    // The point between positions a and c (a before c) at a distance or ride duration.
    static std::shared_ptr<KVLocation> interpolatedLocationBetweenAndLocationWithTargetValueTargetValueIsDistanceBased(
        const KVLocation& a, const KVLocation& c, double target, bool targetValueIsDistanceBased);

    void sessionReset() override;
    void sessionDidResumeOld() override;
    // After a pause whose positions were not ridden the grade looks back no further than the
    // first position after it: the climb of the stretch in between is no slope of the ride.
    void sessionResumed() override;

private:
    // What the grade and the rate of climb read of a position; the handlers work on these
    // instead of copies of whole positions.
    struct Point {
        std::int32_t ms = 0;  // ride time
        float distance = 0, altitude = 0, gain = 0, loss = 0;
    };
    // Where a ride distance lies among the positions, searched back from the newest.
    struct DistanceHit {
        const std::shared_ptr<KVLocation>* at = nullptr;      // a position at exactly the distance
        const std::shared_ptr<KVLocation>* before = nullptr;  // else the pair around it
        const std::shared_ptr<KVLocation>* after = nullptr;   // alone: the oldest position, all lie beyond
    };
    DistanceHit findDistance(const KVSession& session, double targetDistance) const;
    // Moves the search index to the first position not older than `targetMs`; its index.
    std::size_t advancePastIndex(const KVSession& session, std::int64_t targetMs);
    static Point pointOf(const KVLocation& p);
    // `share` and `offsetMs` (when given) receive the share of the way and the ride time from a.
    static Point interpolatedPoint(const KVLocation& a, const KVLocation& c, double target, bool distanceBased,
                                   double* share = nullptr, std::int32_t* offsetMs = nullptr);
    std::optional<Point> referencePoint(double targetDistance, const KVLocation& now) const;

    void postLater(const char* name, bool grade);

    platform::Value currentGradeNumber_;
    platform::Value currentRateOfClimbNumber_;
    std::int32_t currentLocationArrayIndexForInterpolation_ = 0;
    std::size_t firstPositionAfterPause_ = 0;  // the grade's look-back stops here
    platform::ObserverBag observers_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // queued posts check it
};
