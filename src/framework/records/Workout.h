#pragma once
// One workout goal, a row of the workout table, also the workouts of training plans. The
// workout engine is not among the modules this application runs; rides only carry and store
// their workout.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/records/KVWorkoutIntervalItem.h"

class KVTrainingDay;

class Workout {
public:
    static constexpr int32_t kTypeDistanceInTime = 0;
    static constexpr int32_t kTypePace = 1;
    static constexpr int32_t kTypeDistance = 2;
    static constexpr int32_t kTypeDuration = 3;
    static constexpr int32_t kTypeCalories = 4;
    static constexpr int32_t kTypeInterval = 5;
    // A warm-up or cool-down length of 0 or less.
    static constexpr int32_t kDefaultWarmupCooldownSeconds = 300;

    // 0 distance within a time, 1 pace, 2 distance, 3 duration, 4 calories, 5 interval workout
    int32_t workoutType() const { return workoutType_; }
    void setWorkoutType(int32_t v) { workoutType_ = v; }
    // kept for the storage; nothing reads it
    int32_t measurementSystem() const { return measurementSystem_; }
    void setMeasurementSystem(int32_t v) { measurementSystem_ = v; }
    // local database id, -1 while not stored
    int32_t dbId() const { return dbId_; }
    void setDbId(int32_t v) { dbId_ = v; }
    // metres
    uint32_t distance() const { return distance_; }
    void setDistance(uint32_t v) { distance_ = v; }
    // seconds; for a pace workout seconds per kilometre
    uint32_t time() const { return time_; }
    void setTime(uint32_t v) { time_ = v; }
    uint32_t kCal() const { return kCal_; }
    void setKCal(uint32_t v) { kCal_ = v; }
    bool isDefault() const { return isDefault_; }
    void setIsDefault(bool v) { isDefault_ = v; }
    // free text put in front of the target; empty: none
    const std::string& description() const { return description_; }
    void setDescription(std::string v) { description_ = std::move(v); }
    bool withWarmUp() const { return withWarmUp_; }
    void setWithWarmUp(bool v) { withWarmUp_ = v; }
    bool withCoolDown() const { return withCoolDown_; }
    void setWithCoolDown(bool v) { withCoolDown_ = v; }
    int32_t repeatCount() const { return repeatCount_; }
    void setRepeatCount(int32_t v) { repeatCount_ = v; }
    std::vector<std::shared_ptr<KVWorkoutIntervalItem>>& intervalList() { return intervalList_; }
    const std::vector<std::shared_ptr<KVWorkoutIntervalItem>>& intervalList() const { return intervalList_; }
    void setIntervalList(std::vector<std::shared_ptr<KVWorkoutIntervalItem>> v) { intervalList_ = std::move(v); }
    // server ids of a training-plan workout (0 when none)
    int64_t workoutGlobalId() const { return workoutGlobalId_; }
    void setWorkoutGlobalId(int64_t v) { workoutGlobalId_ = v; }
    int64_t workoutReferenceId() const { return workoutReferenceId_; }
    void setWorkoutReferenceId(int64_t v) { workoutReferenceId_ = v; }
    int32_t sportTypeId() const { return sportTypeId_; }
    void setSportTypeId(int32_t v) { sportTypeId_ = v; }
    // ms since 1970 when accomplished; 0 not yet
    int64_t accomplishedAt() const { return accomplishedAt_; }
    void setAccomplishedAt(int64_t v) { accomplishedAt_ = v; }
    int64_t trainingPlanReferenceId() const { return trainingPlanReferenceId_; }
    void setTrainingPlanReferenceId(int64_t v) { trainingPlanReferenceId_ = v; }
    int64_t trainingDayReferenceId() const { return trainingDayReferenceId_; }
    void setTrainingDayReferenceId(int64_t v) { trainingDayReferenceId_ = v; }
    // The day holds its workouts, so a workout only refers back to it.
    std::shared_ptr<KVTrainingDay> trainingDay() const { return trainingDay_.lock(); }
    void setTrainingDay(const std::shared_ptr<KVTrainingDay>& v) { trainingDay_ = v; }
    // seconds; 0 or less means 300
    int32_t warmupLengthInSeconds() const { return warmupLengthInSeconds_; }
    void setWarmupLengthInSeconds(int32_t v) { warmupLengthInSeconds_ = v; }
    int32_t cooldownLengthInSeconds() const { return cooldownLengthInSeconds_; }
    void setCooldownLengthInSeconds(int32_t v) { cooldownLengthInSeconds_ = v; }
    // total length of a training-plan workout
    int32_t overallDurationInSeconds() const { return overallDurationInSeconds_; }
    void setOverallDurationInSeconds(int32_t v) { overallDurationInSeconds_ = v; }
    // server id of the ride that accomplished it
    int64_t globalSessionId() const { return globalSessionId_; }
    void setGlobalSessionId(int64_t v) { globalSessionId_ = v; }
    // The stored name; without one, the overall duration as a short time text; else "".
    std::string name() const;
    const std::string& storedName() const { return name_; }
    void setName(std::string v) { name_ = std::move(v); }

    // A workout of a training plan (it has a server id).
    bool isTrainingActivity() const { return workoutGlobalId_ > 0 || workoutReferenceId_ > 0; }
    bool alreadyAccomplished() const { return accomplishedAt_ > 0; }
    // "3" for 2 (the list is played r + 1 times); the localized "Repeat Endless" below 0.
    static std::string textForRepeatCount(int32_t r);
    // The target as one line ("5.0 km in 30 min", "5:30 per kilometer", ...); nothing for an
    // unknown type.
    std::optional<std::string> toString(bool metric) const;

private:
    int32_t workoutType_ = 2;
    int32_t dbId_ = -1;
    uint32_t distance_ = 0;
    uint32_t time_ = 0;
    uint32_t kCal_ = 0;
    bool isDefault_ = false;
    std::string description_{};
    bool withWarmUp_ = false;
    bool withCoolDown_ = false;
    int32_t repeatCount_ = 0;
    std::vector<std::shared_ptr<KVWorkoutIntervalItem>> intervalList_{};
    int64_t workoutGlobalId_ = 0;
    int64_t workoutReferenceId_ = 0;
    int32_t sportTypeId_ = 19;
    int64_t accomplishedAt_ = 0;
    int64_t trainingPlanReferenceId_ = 0;
    int64_t trainingDayReferenceId_ = 0;
    std::weak_ptr<KVTrainingDay> trainingDay_{};
    int32_t measurementSystem_ = 0;
    int32_t warmupLengthInSeconds_ = 0;
    int32_t cooldownLengthInSeconds_ = 0;
    int32_t overallDurationInSeconds_ = 0;
    int64_t globalSessionId_ = 0;
    std::string name_{};
};
