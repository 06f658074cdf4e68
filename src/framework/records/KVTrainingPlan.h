#pragma once
// A training plan. Training plans never run in this application; the storage only names them.
#include <cstdint>
#include <memory>
#include <vector>
#include "framework/records/KVTrainingDay.h"

class KVTrainingPlan {
public:
    int32_t trainingPlanId() const { return trainingPlanId_; }
    void setTrainingPlanId(int32_t v) { trainingPlanId_ = v; }
    int64_t referenceId() const { return referenceId_; }
    void setReferenceId(int64_t v) { referenceId_ = v; }
    // ms since 1970; 0 while not finished
    int64_t accomplishedAt() const { return accomplishedAt_; }
    void setAccomplishedAt(int64_t v) { accomplishedAt_ = v; }
    std::vector<std::shared_ptr<KVTrainingDay>>& trainingDays() { return trainingDays_; }
    const std::vector<std::shared_ptr<KVTrainingDay>>& trainingDays() const { return trainingDays_; }
    void setTrainingDays(std::vector<std::shared_ptr<KVTrainingDay>> v) { trainingDays_ = std::move(v); }

private:
    int32_t trainingPlanId_ = 0;
    int64_t referenceId_ = 0;
    int64_t accomplishedAt_ = 0;
    std::vector<std::shared_ptr<KVTrainingDay>> trainingDays_{};
};
