#pragma once
// The two requests that bring training plans: the user's active plans with their days,
// workouts, intervals and pace constraints, and the catalogue of plans by category. Both
// report a failure with a fixed text instead of "No Connection".
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "framework/server/KVServerOperation.h"

class KVTrainingDay;
class KVTrainingPlan;
class Workout;

// POST "/users/me/trainingplans/details": {"trainingPlans": [KVTrainingPlan], "trainingActivities": [Workout]}.
class KVServerRequestActiveTrainingPlans : public KVServerOperation {
public:
    // accomplishedIds: the workouts accomplished here; none: the key is left out.
    KVServerRequestActiveTrainingPlans(const std::vector<std::shared_ptr<KVTrainingPlan>>& localPlans,
                                       const std::optional<std::vector<int64_t>>& accomplishedIds);
    platform::Value handleResponseStatusCode2xx(int statusCode, const platform::Value& answer) override;
    void notifyNetworkConnectionFailed() override { KVServerOperation::notifyNetworkConnectionFailed("activeTrainingPlans"); }
    const std::shared_ptr<KVTrainingPlan>& currentPlan() const { return currentPlan_; }

    // The readers, key by key (a workout without a day for "trainingActivities").
    std::shared_ptr<KVTrainingPlan> readPlan(const platform::Value& d);
    std::shared_ptr<Workout> readWorkout(const platform::Value& d, const std::shared_ptr<KVTrainingDay>& day);

private:
    std::shared_ptr<KVTrainingPlan> currentPlan_;
};

// POST "/products/list/trainingplans/category": [KVTrainingPlanCategory] with their plans.
class KVServerRequestAvailableTrainingPlans : public KVServerOperation {
public:
    KVServerRequestAvailableTrainingPlans();
    platform::Value handleResponseStatusCode2xx(int statusCode, const platform::Value& answer) override;
    void notifyNetworkConnectionFailed() override {
        KVServerOperation::notifyNetworkConnectionFailed("availableTrainingPlans");
    }
};
