#pragma once
// A training plan: days numbered within weeks, each with its workouts, pace constraints for the
// intervals and a category of the catalogue. Training plans never run in this application; the
// storage's training-plan operations answer nothing here.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/records/KVTrainingDay.h"
#include "platform/Value.h"

class KVTrainingIntervalConstraint;
class KVTrainingPlan;

// A category of the plan catalogue.
class KVTrainingPlanCategory {
public:
    static std::string defaultImageUrlSmall() { return "bundle://plan_preload_small.png"; }
    static std::string defaultImageUrlBig() { return "bundle://plan_preload_big.png"; }

    int32_t categoryGlobalId() const { return categoryGlobalId_; }
    void setCategoryGlobalId(int32_t v) { categoryGlobalId_ = v; }
    int32_t sortOrder() const { return sortOrder_; }
    void setSortOrder(int32_t v) { sortOrder_ = v; }
    const std::string& name() const { return name_; }
    void setName(std::string v) { name_ = std::move(v); }
    // a template with "{image_width}" and "{image_height}"
    const std::string& imageRemoteUrl() const { return imageRemoteUrl_; }
    void setImageRemoteUrl(std::string v) { imageRemoteUrl_ = std::move(v); }
    const std::vector<std::shared_ptr<KVTrainingPlan>>& plans() const { return plans_; }
    void setPlans(std::vector<std::shared_ptr<KVTrainingPlan>> v) { plans_ = std::move(v); }

    std::string imageUrlForSize(int size) const;
    std::string imageUrl58() const { return imageUrlForSize(58); }
    std::string imageUrl150() const { return imageUrlForSize(150); }

private:
    int32_t categoryGlobalId_ = 0;
    int32_t sortOrder_ = 0;
    std::string name_;
    std::string imageRemoteUrl_;
    std::vector<std::shared_ptr<KVTrainingPlan>> plans_;
};

class KVTrainingPlan : public std::enable_shared_from_this<KVTrainingPlan> {
public:
    static std::shared_ptr<KVTrainingPlan> plan() { return std::make_shared<KVTrainingPlan>(); }
    // "yyyy-MM-dd" (a day at 00:00 UTC) and back; nothing for a text that is no such day.
    static std::optional<platform::Date> dateFromString(const std::string& text);
    static std::string stringFromDate(const platform::Date& date);

    int32_t trainingPlanId() const { return trainingPlanId_; }
    void setTrainingPlanId(int32_t v) { trainingPlanId_ = v; }
    int64_t productId() const { return productId_; }
    void setProductId(int64_t v) { productId_ = v; }
    int64_t referenceId() const { return referenceId_; }
    void setReferenceId(int64_t v) { referenceId_ = v; }
    std::vector<std::shared_ptr<KVTrainingDay>>& trainingDays() { return trainingDays_; }
    const std::vector<std::shared_ptr<KVTrainingDay>>& trainingDays() const { return trainingDays_; }
    void setTrainingDays(std::vector<std::shared_ptr<KVTrainingDay>> v) { trainingDays_ = std::move(v); }
    const std::vector<std::vector<std::shared_ptr<KVTrainingDay>>>& trainingWeeks() const { return trainingWeeks_; }
    const std::map<int64_t, std::shared_ptr<KVTrainingDay>>& trainingDaysDict() const { return trainingDaysDict_; }
    std::map<int32_t, std::shared_ptr<KVTrainingIntervalConstraint>>& constraintsDict() { return constraintsDict_; }
    void setConstraintsDict(std::map<int32_t, std::shared_ptr<KVTrainingIntervalConstraint>> v) {
        constraintsDict_ = std::move(v);
    }
    int32_t sumTrainingDays() const { return sumTrainingDays_; }
    void setSumTrainingDays(int32_t v) { sumTrainingDays_ = v; }
    int32_t sumTrainingWeeks() const { return sumTrainingWeeks_; }
    void setSumTrainingWeeks(int32_t v) { sumTrainingWeeks_ = v; }
    int32_t sortOrder() const { return sortOrder_; }
    void setSortOrder(int32_t v) { sortOrder_ = v; }
    const std::string& authorName() const { return authorName_; }
    void setAuthorName(std::string v) { authorName_ = std::move(v); }
    const std::string& name() const { return name_; }
    void setName(std::string v) { name_ = std::move(v); }
    const std::string& description() const { return description_; }
    void setDescription(std::string v) { description_ = std::move(v); }
    const std::string& descriptionUrl() const { return descriptionUrl_; }
    void setDescriptionUrl(std::string v) { descriptionUrl_ = std::move(v); }
    const std::string& startedAtString() const { return startedAtString_; }
    void setStartedAtString(std::string v) { startedAtString_ = std::move(v), beginDate_.reset(), endDate_.reset(); }
    const std::string& validToString() const { return validToString_; }
    void setValidToString(std::string v) { validToString_ = std::move(v), validTo_.reset(); }
    // ms since 1970; 0 while not finished
    int64_t accomplishedAt() const { return accomplishedAt_; }
    void setAccomplishedAt(int64_t v) { accomplishedAt_ = v; }
    const std::optional<platform::Date>& updatedAt() const { return updatedAt_; }
    void setUpdatedAt(std::optional<platform::Date> v) { updatedAt_ = v; }
    int32_t sportsManTypeId() const { return sportsManTypeId_; }
    void setSportsManTypeId(int32_t v) { sportsManTypeId_ = v; }
    int32_t sportTypeId() const { return sportTypeId_; }
    void setSportTypeId(int32_t v) { sportTypeId_ = v; }
    std::shared_ptr<KVTrainingPlanCategory> category() const { return category_ ? category_ : parentCategory_.lock(); }
    void setCategory(std::shared_ptr<KVTrainingPlanCategory> v) { category_ = std::move(v); }
    // A plan of the catalogue: its category holds it, so it only refers back.
    void setParentCategory(std::weak_ptr<KVTrainingPlanCategory> v) { parentCategory_ = std::move(v); }

    // Derived on first use, then kept.
    std::optional<platform::Date> beginDate();
    std::optional<platform::Date> endDate();  // begin plus sumTrainingWeeks weeks
    std::optional<platform::Date> validTo();
    // "Apr 1, 2013 - Apr 29, 2013"
    std::string fromToDateString();
    // The storage's days of this plan (the days in memory when it has none), grouped by week.
    void loadTrainingDays();
    // Sorts the days (week, then day) and groups them by week.
    void splitTrainingDaysIntoWeeks();
    int32_t numberOfWeeks() const { return static_cast<int32_t>(trainingWeeks_.size()); }
    // -1 past the last week.
    int32_t numberOfDaysForWeek(int32_t week) const;
    std::shared_ptr<KVTrainingDay> trainingDayForIndexPath(int32_t week, int32_t day);
    std::shared_ptr<KVTrainingDay> trainingDayForReferenceId(int64_t referenceId);
    std::shared_ptr<KVTrainingIntervalConstraint> intervalConstraintForId(int32_t id) const;
    bool alreadyAccomplished() const { return accomplishedAt_ > 0; }
    // Begin date, then end date.
    static bool before(KVTrainingPlan& a, KVTrainingPlan& b);
    // Hands the plan to the storage.
    void save();

private:
    int32_t trainingPlanId_ = 0;
    int64_t productId_ = 0;
    int64_t referenceId_ = 0;
    std::vector<std::shared_ptr<KVTrainingDay>> trainingDays_{};
    std::vector<std::vector<std::shared_ptr<KVTrainingDay>>> trainingWeeks_{};
    std::map<int64_t, std::shared_ptr<KVTrainingDay>> trainingDaysDict_{};
    std::map<int32_t, std::shared_ptr<KVTrainingIntervalConstraint>> constraintsDict_{};
    int32_t sumTrainingDays_ = 0;
    int32_t sumTrainingWeeks_ = 0;
    int32_t sortOrder_ = 0;
    std::string authorName_, name_, description_, descriptionUrl_, startedAtString_, validToString_;
    std::optional<std::optional<platform::Date>> beginDate_, endDate_, validTo_;
    int64_t accomplishedAt_ = 0;
    std::optional<platform::Date> updatedAt_;
    int32_t sportsManTypeId_ = 0;
    int32_t sportTypeId_ = 0;
    std::shared_ptr<KVTrainingPlanCategory> category_;
    std::weak_ptr<KVTrainingPlanCategory> parentCategory_;
};
