#pragma once
// Keeps the user's training plans (split into active and completed) and the catalogue of plans
// by category, fills them from the web service's answers and notices when a ride finished the
// last day of a plan.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "framework/core/KVModule.h"
#include "platform/Value.h"

class KVTrainingPlan;
class KVTrainingPlanCategory;
class Workout;

class KVTrainingPlanModule : public KVModule {
    KV_MODULE(KVTrainingPlanModule)
public:
    void loadLocalTrainingPlans();
    void splitLocalPlansIntoArrays();
    void resetAllTrainingPlans();
    void resetHelperCollection();
    void resetCategories();

    std::shared_ptr<KVTrainingPlan> planForLocalId(int32_t id) const;
    std::shared_ptr<KVTrainingPlan> activePlanForReferenceId(int64_t referenceId) const;
    std::shared_ptr<KVTrainingPlanCategory> categoryForId(int32_t id) const;

    void requestActivePlansFromWeb();
    void requestAvailablePlansFromWeb();
    // Whether the workout finished its plan (the last day of the plan); stores and tells so.
    bool checkAccomplishedTrainingPlanForTrainingActivityAccomplishedAtSplitLocalTrainingPlans(
        const std::shared_ptr<Workout>& workout, int64_t accomplishedAt, bool split);
    void didReceiveActiveTrainingPlans(const platform::Value& answer);
    void didReceiveAvailableTrainingPlans(const platform::Value& categories);

    const std::vector<std::shared_ptr<KVTrainingPlan>>& localPlans() const { return localPlans_; }
    const std::vector<std::shared_ptr<KVTrainingPlan>>& activePlans() const { return activePlans_; }
    const std::vector<std::shared_ptr<KVTrainingPlan>>& completedPlans() const { return completedPlans_; }
    const std::vector<std::shared_ptr<KVTrainingPlan>>& notCompletedPlans() const { return notCompletedPlans_; }
    const std::vector<std::shared_ptr<KVTrainingPlanCategory>>& availableCategories() const { return categories_; }

private:
    std::vector<std::shared_ptr<KVTrainingPlan>> localPlans_, activePlans_, completedPlans_, notCompletedPlans_;
    std::map<int32_t, std::shared_ptr<KVTrainingPlan>> localPlansDict_;
    std::vector<std::shared_ptr<KVTrainingPlanCategory>> categories_;
    std::map<int32_t, std::shared_ptr<KVTrainingPlanCategory>> categoriesDict_;
};
