#pragma once
// One day of a training plan. Training plans never run in this application.
#include <cstdint>
#include <memory>
#include <vector>

class Workout;

class KVTrainingDay {
public:
    int64_t trainingDayReferenceId() const { return trainingDayReferenceId_; }
    void setTrainingDayReferenceId(int64_t v) { trainingDayReferenceId_ = v; }
    int64_t trainingPlanReferenceId() const { return trainingPlanReferenceId_; }
    void setTrainingPlanReferenceId(int64_t v) { trainingPlanReferenceId_ = v; }
    bool isLastTrainingDay() const { return isLastTrainingDay_; }
    void setIsLastTrainingDay(bool v) { isLastTrainingDay_ = v; }
    // ms since 1970; 0 while open
    int64_t accomplishedAt() const { return accomplishedAt_; }
    void setAccomplishedAt(int64_t v) { accomplishedAt_ = v; }
    std::vector<std::shared_ptr<Workout>>& workouts() { return workouts_; }
    const std::vector<std::shared_ptr<Workout>>& workouts() const { return workouts_; }
    void setWorkouts(std::vector<std::shared_ptr<Workout>> v) { workouts_ = std::move(v); }

private:
    int64_t trainingDayReferenceId_ = 0;
    int64_t trainingPlanReferenceId_ = 0;
    bool isLastTrainingDay_ = false;
    int64_t accomplishedAt_ = 0;
    std::vector<std::shared_ptr<Workout>> workouts_{};
};
