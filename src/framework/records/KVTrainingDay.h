/*
 * Keeps a plan day's place (week and day number), its texts, its schedule and shared pointers to
 * its workouts. The schedule is held as text; date() turns it into a platform::Date and remembers
 * the answer until setScheduledAt replaces the text. KVTrainingPlan sorts its days with before()
 * and then cuts the sorted list into weeks.
 */
#pragma once
// One day of a training plan with its workouts. Training plans never run in this application.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Value.h"

class Workout;

class KVTrainingDay {
public:
    int64_t trainingDayReferenceId() const { return trainingDayReferenceId_; }
    void setTrainingDayReferenceId(int64_t v) { trainingDayReferenceId_ = v; }
    int64_t trainingPlanReferenceId() const { return trainingPlanReferenceId_; }
    void setTrainingPlanReferenceId(int64_t v) { trainingPlanReferenceId_ = v; }
    int32_t weekNumber() const { return weekNumber_; }
    void setWeekNumber(int32_t v) { weekNumber_ = v; }
    int32_t dayNumber() const { return dayNumber_; }
    void setDayNumber(int32_t v) { dayNumber_ = v; }
    // the day's number within the whole plan
    int32_t trainingDayNumber() const { return trainingDayNumber_; }
    void setTrainingDayNumber(int32_t v) { trainingDayNumber_ = v; }
    bool isLastTrainingDay() const { return isLastTrainingDay_; }
    void setIsLastTrainingDay(bool v) { isLastTrainingDay_ = v; }
    const std::string& name() const { return name_; }
    void setName(std::string v) { name_ = std::move(v); }
    const std::string& description() const { return description_; }
    void setDescription(std::string v) { description_ = std::move(v); }
    // "yyyy-MM-dd"
    const std::string& scheduledAt() const { return scheduledAt_; }
    // Dropping the remembered date makes the next date() parse the new text; otherwise the old day
    // would still be returned.
    void setScheduledAt(std::string v) { scheduledAt_ = std::move(v), date_.reset(); }
    // ms since 1970; 0 while open
    int64_t accomplishedAt() const { return accomplishedAt_; }
    void setAccomplishedAt(int64_t v) { accomplishedAt_ = v; }
    std::vector<std::shared_ptr<Workout>>& workouts() { return workouts_; }
    const std::vector<std::shared_ptr<Workout>>& workouts() const { return workouts_; }
    void setWorkouts(std::vector<std::shared_ptr<Workout>> v) { workouts_ = std::move(v); }

    // scheduledAt as a date, worked out on first use; nothing when it is no date.
    std::optional<platform::Date> date();
    bool hasMoreTrainingOptions() const { return false; }
    bool alreadyAccomplished() const { return accomplishedAt_ > 0; }
    // Null for a day without workouts.
    std::shared_ptr<Workout> getFirstWorkout() const { return workouts_.empty() ? nullptr : workouts_.front(); }
    // "Week 1, Day 3 (name): description"
    std::string toString() const;
    // Week, then day.
    static bool before(const KVTrainingDay& a, const KVTrainingDay& b) {
        // Week 1 day 7 comes before week 2 day 1: day numbers count only within the same week.
        // Equal pairs give false both ways, as std::stable_sort requires.
        return a.weekNumber_ != b.weekNumber_ ? a.weekNumber_ < b.weekNumber_ : a.dayNumber_ < b.dayNumber_;
    }

private:
    int64_t trainingDayReferenceId_ = 0;
    int64_t trainingPlanReferenceId_ = 0;
    int32_t weekNumber_ = 0;
    int32_t dayNumber_ = 0;
    int32_t trainingDayNumber_ = 0;
    bool isLastTrainingDay_ = false;
    std::string name_;
    std::string description_;
    std::string scheduledAt_;
    // The outer optional is empty until date() has run, the inner one when scheduledAt_ is no
    // date. A text that fails to parse is thus remembered too and not parsed at each call.
    std::optional<std::optional<platform::Date>> date_;
    int64_t accomplishedAt_ = 0;
    std::vector<std::shared_ptr<Workout>> workouts_{};
};
