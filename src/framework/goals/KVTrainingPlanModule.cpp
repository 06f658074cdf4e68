/*
 * Merges the training plans stored on the device with those the server sends, and groups them for
 * display. localPlans_ is the source: splitLocalPlansIntoArrays() derives the active and completed
 * lists and the id lookup from it, so it has to run again after a plan is added or becomes
 * accomplished. Server answers come back through the two didReceive methods, which post a
 * notification once the members are up to date. Categories take a separate path: replaced as a
 * whole, sorted, then indexed by id.
 */
#include "framework/goals/KVTrainingPlanModule.h"

#include <algorithm>
#include <optional>

#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/core/KVNotifications.h"
#include "framework/core/KVStorageDelegate.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/records/KVTrainingPlan.h"
#include "framework/records/KVUser.h"
#include "framework/records/Workout.h"
#include "framework/server/KVServerModule.h"
#include "framework/session/KVAlertView.h"

KV_REGISTER_MODULE(KVTrainingPlanModule)

namespace {

// Null while the framework does not exist, so callers test the result before using it.
std::shared_ptr<KVStorageDelegate> trainingStorage() {
    auto f = KVFramework::sharedKVFramework();
    return f ? f->storage() : nullptr;
}

// Elements that are not a T are dropped and a value that is no array gives an empty vector, so
// callers can dereference what they get without a null check.
template <class T>
std::vector<std::shared_ptr<T>> objectsIn(const platform::Value& list) {
    std::vector<std::shared_ptr<T>> out;
    if (const auto* a = list.asArray())
        for (const auto& v : *a)
            if (auto o = v.asObject<T>()) out.push_back(o);
    return out;
}

}  // namespace

// Clears what is derived from localPlans_ but not localPlans_ itself, which lets the split start
// from here and rebuild.
void KVTrainingPlanModule::resetHelperCollection() {
    activePlans_.clear();
    completedPlans_.clear();
    notCompletedPlans_.clear();
    localPlansDict_.clear();
}

void KVTrainingPlanModule::resetAllTrainingPlans() {
    localPlans_.clear();
    resetHelperCollection();
}

void KVTrainingPlanModule::resetCategories() {
    categories_.clear();
    categoriesDict_.clear();
}

// The reset comes before the user check, so after a logout or a switch to the offline user no
// plans of the previous user remain.
void KVTrainingPlanModule::loadLocalTrainingPlans() {
    resetAllTrainingPlans();
    auto user = delegate_ ? delegate_->currentUser() : nullptr;
    if (!user || user->isLocal()) return;  // the offline user has no plans
    if (auto storage = trainingStorage()) localPlans_ = storage->loadLocalTrainingPlans(user->userId());
    splitLocalPlansIntoArrays();
}

// Safe to repeat: it empties the derived collections first, so a second run does not list a plan
// twice.
void KVTrainingPlanModule::splitLocalPlansIntoArrays() {
    resetHelperCollection();
    // Nulls must go before the sort, because the comparator and the loop below dereference each
    // entry.
    std::erase(localPlans_, nullptr);
    std::stable_sort(localPlans_.begin(), localPlans_.end(),
                     [](const auto& a, const auto& b) { return KVTrainingPlan::before(*a, *b); });
    for (const auto& plan : localPlans_) {
        plan->splitTrainingDaysIntoWeeks();
        (plan->alreadyAccomplished() ? completedPlans_ : activePlans_).push_back(plan);
        // With two plans of the same id the later one in sort order wins the lookup, while both
        // stay in the lists.
        localPlansDict_[plan->trainingPlanId()] = plan;
    }
}

std::shared_ptr<KVTrainingPlan> KVTrainingPlanModule::planForLocalId(int32_t id) const {
    auto it = localPlansDict_.find(id);
    return it == localPlansDict_.end() ? nullptr : it->second;
}

// Searches the active plans alone; a reference id that belongs to a completed plan gives null.
std::shared_ptr<KVTrainingPlan> KVTrainingPlanModule::activePlanForReferenceId(int64_t referenceId) const {
    for (const auto& p : activePlans_)
        if (p->referenceId() == referenceId) return p;
    return nullptr;
}

std::shared_ptr<KVTrainingPlanCategory> KVTrainingPlanModule::categoryForId(int32_t id) const {
    auto it = categoriesDict_.find(id);
    return it == categoriesDict_.end() ? nullptr : it->second;
}

void KVTrainingPlanModule::requestActivePlansFromWeb() {
    auto server = KVServerModule::sharedKVServerModule();
    if (!server) return;
    auto user = delegate_ ? delegate_->currentUser() : nullptr;
    auto storage = trainingStorage();
    // Stays unset without storage or user, which the server call can tell apart from a user with
    // an empty list of accomplished activities.
    std::optional<std::vector<int64_t>> accomplished;
    if (storage && user) accomplished = storage->getAllAccomplishedTrainingActivityIdsForLocalUserId(user->userId());
    server->requestActiveTrainingPlansAccomplishedTrainingActivityIdsTargetSelector(
        localPlans_, accomplished,
        KVServerCallback::make(sharedKVTrainingPlanModule(), &KVTrainingPlanModule::didReceiveActiveTrainingPlans));
}

void KVTrainingPlanModule::requestAvailablePlansFromWeb() {
    auto server = KVServerModule::sharedKVServerModule();
    if (!server) return;
    server->requestAvailableTrainingPlansWithTargetSelector(
        KVServerCallback::make(sharedKVTrainingPlanModule(), &KVTrainingPlanModule::didReceiveAvailableTrainingPlans));
}

// True just when the workout belongs to a plan and sits on that plan's last day. The date goes to
// storage here; the plan object in memory is left to the caller, as
// didReceiveActiveTrainingPlans() does. With split false the caller also has to regroup the lists
// itself.
bool KVTrainingPlanModule::checkAccomplishedTrainingPlanForTrainingActivityAccomplishedAtSplitLocalTrainingPlans(
    const std::shared_ptr<Workout>& workout, int64_t accomplishedAt, bool split) {
    if (!workout || workout->trainingPlanReferenceId() == 0 || !workout->trainingDay() ||
        !workout->trainingDay()->isLastTrainingDay())
        return false;
    if (auto storage = trainingStorage())
        storage->updateTrainingPlanAccomplishedAtAccomplishedAt(workout->trainingPlanReferenceId(), accomplishedAt);
    KVAlertView::make(0, KVLocalizedString("Training Plan Finished", "Training Plan Finished popup title"),
                      KVLocalizedString("Congratulations! You have demonstrated stamina and ambition and can be proud "
                                        "of yourself.",
                                        "User finished his/her training plan"),
                      {KVLocalizedString("OK", "OK")}, nullptr)
        ->show();
    if (split) splitLocalPlansIntoArrays();
    return true;
}

// Works in two steps: first adds plans not yet on the device, then applies the finished
// activities. The order matters, since an activity may belong to a plan that arrived in the same
// answer.
void KVTrainingPlanModule::didReceiveActiveTrainingPlans(const platform::Value& answer) {
    if (answer.contains("trainingPlans")) {
        for (const auto& plan : objectsIn<KVTrainingPlan>(answer["trainingPlans"])) {
            // Plans are matched by reference id and the local copy wins. As new plans are appended
            // at once, a plan repeated within the answer is skipped as well.
            const bool known = std::any_of(localPlans_.begin(), localPlans_.end(),
                                           [&](const auto& p) { return p->referenceId() == plan->referenceId(); });
            if (known) continue;
            plan->splitTrainingDaysIntoWeeks();
            plan->save();
            localPlans_.push_back(plan);
        }
        splitLocalPlansIntoArrays();
    }
    const auto activities = objectsIn<Workout>(answer["trainingActivities"]);
    if (auto storage = trainingStorage()) storage->updateAccomplishedAtForTrainingActivities(activities);
    bool finishedAny = false;
    for (const auto& activity : activities) {
        for (const auto& plan : localPlans_) {
            // The first plan that knows the training day takes the activity, and the break below
            // ends the search there.
            auto day = plan->trainingDayForReferenceId(activity->trainingDayReferenceId());
            if (!day) continue;
            day->setAccomplishedAt(activity->accomplishedAt());
            if (auto first = day->getFirstWorkout()) {
                first->setAccomplishedAt(activity->accomplishedAt());
                first->setGlobalSessionId(activity->globalSessionId());
                // Passes false because a split would sort localPlans_ while the loop is still
                // walking through it; the regrouping follows once after both loops.
                if (checkAccomplishedTrainingPlanForTrainingActivityAccomplishedAtSplitLocalTrainingPlans(
                        first, activity->accomplishedAt(), false)) {
                    plan->setAccomplishedAt(activity->accomplishedAt());
                    finishedAny = true;
                }
            }
            break;
        }
    }
    if (finishedAny) splitLocalPlansIntoArrays();
    // Posted even when the answer held no new plan, so that a waiting view can stop waiting.
    platform::NotificationCenter::defaultCenter().post(kNotifyActiveTrainingPlansDidFinishLoading);
}

void KVTrainingPlanModule::didReceiveAvailableTrainingPlans(const platform::Value& categories) {
    categories_ = objectsIn<KVTrainingPlanCategory>(categories);
    std::stable_sort(categories_.begin(), categories_.end(),
                     [](const auto& a, const auto& b) { return a->sortOrder() < b->sortOrder(); });
    // The index is rebuilt from the new list, so categories missing from this answer are no longer
    // found by id.
    categoriesDict_.clear();
    for (const auto& c : categories_) categoriesDict_[c->categoryGlobalId()] = c;
    platform::NotificationCenter::defaultCenter().post(kNotifyAvailableTrainingPlansDidFinishLoading);
}
