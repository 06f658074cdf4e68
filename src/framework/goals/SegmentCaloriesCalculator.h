#pragma once
// A ride's calories added up minute by minute: the calorie formula of the sport types applied
// to each stretch of more than a minute of moving time (its own average speed and length)
// instead of to the ride's average speed. The total becomes the ride's calorie override.
// Serves rides with a position trace and rides recorded as step samples.
#include <cstdint>

class KVSession;
class KVUser;

class SegmentCaloriesCalculator {
public:
    // A stretch closes once it is longer than this (ms of moving time).
    static constexpr int32_t kSegmentMilliseconds = 60000;
    // Slower stretches (0.6 km/h) burn nothing.
    static constexpr float kMinimumSpeed = 0.16667f;

    // Live update of a ride with a trace; answers the total (kcal).
    float updateCaloriesOfSessionForUser(KVSession& session, const KVUser& user);
    // Live update of a step ride.
    float updateCaloriesOfStepSessionForUser(KVSession& session, const KVUser& user);
    // Closes the open stretch when it is longer than a minute (walking or running by its steps).
    float updateWithSessionAndUser(KVSession& session, const KVUser& user);
    // One pass over the whole trace (step samples), the last piece included.
    float segmentCaloriesOfSessionForUser(KVSession& session, const KVUser& user) {
        return segmentCaloriesOfSessionForUserAddLastSegment(session, user, true);
    }
    float segmentCaloriesOfStepSessionForUser(KVSession& session, const KVUser& user) {
        return segmentCaloriesOfStepSessionForUserAddLastSegment(session, user, true);
    }
    // -1 without a trace. Without the last segment, the last piece is counted in the answer but
    // neither the marks nor the stored total move past it.
    float segmentCaloriesOfSessionForUserAddLastSegment(KVSession& session, const KVUser& user, bool addLastSegment);
    float segmentCaloriesOfStepSessionForUserAddLastSegment(KVSession& session, const KVUser& user,
                                                           bool addLastSegment);

    float lastCalories() const { return lastCalories_; }
    void setLastCalories(float v) { lastCalories_ = v; }
    float lastDurationInMilliseconds() const { return lastDurationInMilliseconds_; }
    void setLastDurationInMilliseconds(float v) { lastDurationInMilliseconds_ = v; }
    float lastDistanceInMeter() const { return lastDistanceInMeter_; }
    void setLastDistanceInMeter(float v) { lastDistanceInMeter_ = v; }
    int32_t lastSteps() const { return lastSteps_; }
    void setLastSteps(int32_t v) { lastSteps_ = v; }
    bool sessionResumesOld() const { return sessionResumesOld_; }
    void setSessionResumesOld(bool v) { sessionResumesOld_ = v; }

private:
    struct Point {
        int32_t durationMs;
        float distance;
    };
    template <class Points>
    float segmentPass(KVSession& session, const KVUser& user, const Points& points, bool addLastSegment);
    float liveUpdate(KVSession& session, const KVUser& user, bool steps);

    float lastCalories_ = -1.0f;
    float lastDurationInMilliseconds_ = 0;
    float lastDistanceInMeter_ = 0;
    int32_t lastSteps_ = 0;
    bool sessionResumesOld_ = false;
};
