#pragma once
// Runs a workout during a ride: attaches it to the ride, measures the progress against the
// target at every update request of a workout target view, decides when it is done and
// whether it succeeded, runs interval workouts (warm-up, intervals with repeats, cool-down)
// with their announcements, intensity advice and planned spoken events, and keeps the interval
// state so that a ride resumed after a restart goes on with its workout.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/KVModule.h"
#include "platform/NotificationCenter.h"

class KVSession;
class KVWorkoutEventItem;
class KVWorkoutIntervalItem;
class Workout;

// What shows a workout's progress (the payload of "kNotifyTargetViewNeedsUpdateViewWithObject").
// Values are metres, seconds or calories for the simple workouts, metres or milliseconds for
// interval phases.
class KVWorkoutTargetView {
public:
    static constexpr float kWorkoutTargetViewDisableGhost = -1.0f;
    virtual ~KVWorkoutTargetView() = default;
    virtual void setWorkoutType(int type) = 0;
    virtual void setTargetValue(float v) = 0;
    virtual void setUserCurrentValue(float v) = 0;
    virtual void setGhostCurrentValue(float v) = 0;
    virtual void workoutDoneWithSuccess(bool success) = 0;
    virtual void updateView() = 0;
};

class WorkoutTargetController : public KVModule {
    KV_MODULE(WorkoutTargetController)
public:
    static constexpr const char* kStateKey = "intervalWorkoutState";
    enum IntervalState : int32_t { kWarmUp = 0, kIntervals = 1, kCoolDown = 2, kDone = 3 };
    enum Advice : int32_t { kTooLow = 0, kTooHigh = 1, kOptimal = 2, kNoAdvice = 3 };

    WorkoutTargetController();

    void reset();
    // Notification handlers.
    void workoutSessionStarted(std::shared_ptr<Workout> workout);
    void willStartSession();
    void startSession();
    void stopSession();
    void loadStateOnResume();
    void updateWorkoutProgressAndView(const std::shared_ptr<KVWorkoutTargetView>& view);

    void startIntervalWorkout();
    void setNextIntervalEndWithOldIntervalWas(int32_t previousIndex);
    int32_t currentIntervalBase() const;
    std::shared_ptr<KVWorkoutIntervalItem> currentWorkoutIntervalItem() const;
    void checkWorkoutIntervalWithTargetView(KVWorkoutTargetView& view);
    void intervalWorkoutDone();
    void giveVoiceFeedbackForIntervalWorkout();
    void saveStateForResume();
    void checkWorkoutEventsForAction(std::vector<std::shared_ptr<KVWorkoutEventItem>>& events);
    void clearWorkoutEventArrays() { workoutEventsArray_.reset(); }
    void createWorkoutEventArrays();

    const std::shared_ptr<Workout>& choosenWorkout() const { return choosenWorkout_; }
    void setChoosenWorkout(std::shared_ptr<Workout> w) { choosenWorkout_ = std::move(w); }
    bool isWorkoutDone() const { return isWorkoutDone_; }
    bool isWorkoutSuccessful() const { return isWorkoutSuccessful_; }
    float timeAtLastSectionMark() const { return timeAtLastSectionMark_; }
    int32_t distanceSinceLastSectionMark() const { return distanceSinceLastSectionMark_; }
    int32_t nextIntervalAtDistance() const { return nextIntervalAtDistance_; }
    int32_t nextIntervalAtDuration() const { return nextIntervalAtDuration_; }
    uint32_t intervalRepeatedCount() const { return intervalRepeatedCount_; }
    int32_t currentIntervalIdx() const { return currentIntervalIdx_; }
    int32_t intervalWorkoutState() const { return intervalWorkoutState_; }
    void setIntervalWorkoutState(int32_t v) { intervalWorkoutState_ = v; }
    int32_t intervalIntensityVoiceFeedbackState() const { return intensityAdvice_; }
    // ms on the loop's clock; nothing before the first advice of a ride
    std::optional<int64_t> lastIntensityVoiceFeedbackGivenDate() const { return lastAdviceMs_; }
    // Null after clearWorkoutEventArrays.
    const std::shared_ptr<std::vector<std::shared_ptr<KVWorkoutEventItem>>>& workoutEventsArray() const {
        return workoutEventsArray_;
    }

private:
    std::shared_ptr<KVSession> session() const;
    bool isMetric() const;
    void sayVFB(const std::string& text);
    void sayHighPriorityVFB(const std::string& text);
    void say(const std::string& text, int priority);
    int32_t warmupMs() const;
    int32_t cooldownMs() const;
    // Event builders.
    void addQuarterEvents(bool distance, double end, double length, const std::string& prefix);
    void addCountdown(double end);
    void addExtendedCountdown(double end, const std::vector<int>& seconds, const std::string& prefix);
    void addWarmupEvents();
    void addCurrentIntervalEvents();

    std::shared_ptr<Workout> choosenWorkout_;
    bool isWorkoutDone_ = false;
    bool isWorkoutSuccessful_ = false;
    float timeAtLastSectionMark_ = 0;
    int32_t distanceSinceLastSectionMark_ = 0;
    int32_t nextIntervalAtDistance_ = 0;
    int32_t nextIntervalAtDuration_ = 0;
    uint32_t intervalRepeatedCount_ = 0;
    int32_t currentIntervalIdx_ = -1;
    int32_t intervalWorkoutState_ = kWarmUp;
    int32_t intensityAdvice_ = kNoAdvice;
    std::optional<int64_t> lastAdviceMs_;
    std::shared_ptr<std::vector<std::shared_ptr<KVWorkoutEventItem>>> workoutEventsArray_;
    platform::ObserverBag observers_;
};
