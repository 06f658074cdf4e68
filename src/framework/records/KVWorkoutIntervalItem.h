#pragma once
// One interval of an interval workout: its intensity and its length, a distance or a duration.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KVTrainingIntervalConstraint;

class KVWorkoutIntervalItem {
public:
    static constexpr int32_t kBaseDistance = 0;
    static constexpr int32_t kBaseDuration = 1;
    static constexpr int32_t kTypeInterval = 0;
    static constexpr int32_t kTypeCoolDown = 1;
    static constexpr int32_t kTypeWarmUp = 2;
    enum Intensity : int32_t {
        kSlow = 0, kSteady = 1, kFast = 2, kWarmUp = 3, kCoolDown = 4, kActiveBreak = 5, kRaceDistance = 6,
        kRaceDuration = 7, kWalk = 8, kRunComfortablePace = 9, kTestRace = 10
    };

    // 0 an ordinary interval, 1 cool-down, 2 warm-up; only 0 gets interval events
    int32_t type() const { return type_; }
    void setType(int32_t v) { type_ = v; }
    // Intensity codes above
    int32_t intensity() const { return intensity_; }
    void setIntensity(int32_t v) { intensity_ = v; }
    // 0: value is a distance in metres; 1: value is a duration in milliseconds
    int32_t base() const { return base_; }
    void setBase(int32_t v) { base_ = v; }
    double value() const { return value_; }
    void setValue(double v) { value_ = v; }
    double secondaryValue() const { return secondaryValue_; }
    void setSecondaryValue(double v) { secondaryValue_ = v; }
    int64_t workoutIntervalGlobalId() const { return workoutIntervalGlobalId_; }
    void setWorkoutIntervalGlobalId(int64_t v) { workoutIntervalGlobalId_ = v; }
    int64_t trainingPlanReferenceId() const { return trainingPlanReferenceId_; }
    void setTrainingPlanReferenceId(int64_t v) { trainingPlanReferenceId_ = v; }
    int32_t sortOrder() const { return sortOrder_; }
    void setSortOrder(int32_t v) { sortOrder_ = v; }
    int32_t groupNumber() const { return groupNumber_; }
    void setGroupNumber(int32_t v) { groupNumber_ = v; }
    int32_t groupRepeatCount() const { return groupRepeatCount_; }
    void setGroupRepeatCount(int32_t v) { groupRepeatCount_ = v; }
    const std::vector<std::shared_ptr<KVTrainingIntervalConstraint>>& constraints() const { return constraints_; }
    void setConstraints(std::vector<std::shared_ptr<KVTrainingIntervalConstraint>> v) { constraints_ = std::move(v); }

    // The localized label of the intensity; "" for codes without one.
    std::string intensityString() const;
    // The interval's announcement: "newInterval <length> <intensity word>", or
    // "race1 <length> race2" for a race.
    std::string voiceFeedbackStringForMetric(bool metric) const;
    // "<length> <label>"; nothing for an unknown base.
    std::optional<std::string> descriptionForMetric(bool metric) const;
    std::optional<std::string> description() const { return descriptionForMetric(true); }
    // What to aim for; nothing without a text or a constraint.
    std::optional<std::string> constraintsStringForMetric(bool metric) const;
    // At most 1000 m or 5 minutes.
    bool isShortWorkoutInterval() const;

private:
    int32_t type_ = 0;
    int32_t intensity_ = 1;
    int32_t base_ = 0;
    double value_ = 0;
    double secondaryValue_ = 0;
    int64_t workoutIntervalGlobalId_ = 0;
    int64_t trainingPlanReferenceId_ = 0;
    int32_t sortOrder_ = 0;
    int32_t groupNumber_ = 0;
    int32_t groupRepeatCount_ = 0;
    std::vector<std::shared_ptr<KVTrainingIntervalConstraint>> constraints_{};
};
