/*
 * Fetches training plans in two ways: the user's active plans with days, workouts and intervals,
 * and the catalogue of available plans by category. For active plans, readPlan builds a plan and
 * calls readWorkout for each activity of each day; the handler then calls readWorkout again for
 * activities outside a plan's days. The two share currentPlan_, where interval constraints are
 * looked up, so a plan's constraints must be stored before its workouts are read. The catalogue
 * request builds categories holding short plan records without days.
 */
#include "framework/server/operations/KVServerRequestTrainingPlans.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "framework/records/KVTrainingIntervalConstraint.h"
#include "framework/records/KVTrainingPlan.h"
#include "framework/records/KVWorkoutIntervalItem.h"
#include "framework/records/Workout.h"

namespace {

constexpr int kNoContent = 204;

// The unsigned char parameter matters: std::tolower is undefined for negative values, which a
// plain char can have for non-ASCII bytes.
std::string planLowered(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Elements of an array field; anything else (missing, null, an object) reads as none.
const platform::Array& planList(const platform::Value& v) {
    // Static, because the function returns a reference that must outlive the call.
    static const platform::Array kNone;
    const auto* a = v.asArray();
    return a ? *a : kNone;
}

int32_t planInt(const platform::Value& v) { return static_cast<int32_t>(v.toInt()); }

// The code is the position in the table, so "WARM_UP" gives 3 and an unknown level gives -1.
// readWorkout compares the result with the KVWorkoutIntervalItem constants, so reordering the
// entries would break that match.
int32_t intensityCode(const std::string& level) {
    static const char* const kLevels[] = {"slow",   "medium",          "fast",          "warm_up",
                                          "cool_down", "active_break", "race_distance", "race_duration",
                                          "walk",   "comfortable_pace_running", "race_simulation_distance"};
    const std::string l = planLowered(level);
    // The bound repeats the table's length and must change along with it.
    for (int i = 0; i < 11; ++i)
        if (l == kLevels[i]) return i;
    return -1;
}

}  // namespace

// Null plans are skipped, and ids are sent as texts. Missing accomplishedIds leave
// "availableTrainingActivityIds" out of the body, whereas an empty vector sends an empty list.
KVServerRequestActiveTrainingPlans::KVServerRequestActiveTrainingPlans(
    const std::vector<std::shared_ptr<KVTrainingPlan>>& localPlans, const std::optional<std::vector<int64_t>>& accomplishedIds)
    : KVServerOperation("/users/me/trainingplans/details", "POST", [&] {
          platform::Array planIds;
          for (const auto& p : localPlans)
              if (p) planIds.push_back(std::to_string(p->referenceId()));
          platform::Value body = platform::Dictionary{{"availableTrainingPlanIds", planIds}};
          if (accomplishedIds) {
              platform::Array ids;
              for (auto id : *accomplishedIds) ids.push_back(std::to_string(id));
              body.set("availableTrainingActivityIds", ids);
          }
          return body;
      }()) {}

// Builds one workout with its intervals. The day is null for activities outside a plan's days; the
// plan reference is then 0. Constraints come from currentPlan_, which the caller must have set
// beforehand.
std::shared_ptr<Workout> KVServerRequestActiveTrainingPlans::readWorkout(const platform::Value& d,
                                                                        const std::shared_ptr<KVTrainingDay>& day) {
    auto w = std::make_shared<Workout>();
    w->setWorkoutGlobalId(d["id"].toInt());
    w->setWorkoutReferenceId(d["referenceId"].toInt());
    w->setName(d["name"].toString());
    w->setDescription(d["description"].toString());
    // Milliseconds to whole seconds, rounded down: 90500 becomes 90.
    w->setOverallDurationInSeconds(static_cast<int32_t>(d["overallDuration"].toInt() / 1000));
    // One repeat is the default, which the first suitable interval below can replace.
    w->setRepeatCount(1);
    w->setSportTypeId(planInt(d["sportTypeId"]));
    w->setWorkoutType(Workout::kTypeInterval);
    w->setTrainingPlanReferenceId(day ? day->trainingPlanReferenceId() : 0);
    w->setTrainingDayReferenceId(d["dayReferenceId"].toInt());
    w->setTrainingDay(day);
    w->setAccomplishedAt(d["accomplishedAt"].toInt());
    w->setGlobalSessionId(d["globalSessionId"].toInt());

    // Intervals.
    bool repeatOpen = true;
    std::vector<std::shared_ptr<KVWorkoutIntervalItem>> items;
    for (const auto& e : planList(d["intervals"])) {
        auto item = std::make_shared<KVWorkoutIntervalItem>();
        item->setWorkoutIntervalGlobalId(e["id"].toInt());
        item->setTrainingPlanReferenceId(w->trainingPlanReferenceId());
        item->setSortOrder(planInt(e["sortOrder"]));
        item->setGroupNumber(planInt(e["groupNumber"]));
        item->setGroupRepeatCount(planInt(e["groupRepeatCount"]));
        item->setIntensity(intensityCode(e["intensityLevel"].toString()));
        // Presence of the key decides, not its value: a duration of 0 still makes the interval one
        // measured by time.
        const bool hasDuration = e.contains("duration"), hasDistance = e.contains("distance");
        const auto duration = static_cast<double>(e["duration"].toInt());
        const auto distance = static_cast<double>(e["distance"].toInt());
        const int32_t intensity = item->intensity();
        // A race interval may carry both figures. For a distance race the distance is the main
        // value and the duration the secondary one.
        if (hasDuration && hasDistance &&
            (intensity == KVWorkoutIntervalItem::kRaceDistance || intensity == KVWorkoutIntervalItem::kTestRace)) {
            item->setValue(distance), item->setSecondaryValue(duration), item->setBase(KVWorkoutIntervalItem::kBaseDistance);
        } else if (hasDuration && hasDistance && intensity == KVWorkoutIntervalItem::kRaceDuration) {
            // For a race over time the roles are swapped.
            item->setValue(duration), item->setSecondaryValue(distance), item->setBase(KVWorkoutIntervalItem::kBaseDuration);
        } else if (hasDuration) {
            // Outside the race cases duration wins when both are given, and the distance is not
            // stored.
            item->setValue(duration), item->setBase(KVWorkoutIntervalItem::kBaseDuration);
        } else {
            // An interval with neither key also ends here, as a distance of 0.
            item->setValue(distance), item->setBase(KVWorkoutIntervalItem::kBaseDistance);
        }
        // Warm-up and cool-down are recorded twice, as the item's type and as a length on the
        // workout. The length turns milliseconds into seconds, so 600000 gives 600. If several
        // intervals of one kind occur, the last one sets the length.
        if (intensity == KVWorkoutIntervalItem::kWarmUp) {
            item->setType(KVWorkoutIntervalItem::kTypeWarmUp);
            w->setWarmupLengthInSeconds(static_cast<int32_t>(item->value() * 0.001));
            w->setWithWarmUp(true);
        } else if (intensity == KVWorkoutIntervalItem::kCoolDown) {
            item->setType(KVWorkoutIntervalItem::kTypeCoolDown);
            w->setCooldownLengthInSeconds(static_cast<int32_t>(item->value() * 0.001));
            w->setWithCoolDown(true);
        } else if (repeatOpen && e.contains("groupRepeatCount")) {
            // The first interval that is neither warm-up nor cool-down and has the key sets the
            // workout's count, one lower than the group's: 4 gives 3. Closing repeatOpen keeps
            // later groups from overwriting it.
            w->setRepeatCount(item->groupRepeatCount() - 1);
            repeatOpen = false;
        }
        // An id the plan does not have adds nothing.
        std::vector<std::shared_ptr<KVTrainingIntervalConstraint>> constraints;
        for (const auto& id : planList(e["intervalConstraintIds"]))
            if (currentPlan_)
                if (auto c = currentPlan_->intervalConstraintForId(planInt(id))) constraints.push_back(c);
        item->setConstraints(std::move(constraints));
        items.push_back(item);
    }
    // Intervals with equal sort order keep the order of the answer. Sorting comes after the loop,
    // so the repeat count above was chosen in answer order, not in sorted order.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a->sortOrder() < b->sortOrder(); });
    w->setIntervalList(std::move(items));
    return w;
}

// Reads a whole plan in a fixed order: the plan's own fields, then its constraints, then the days
// that depend on both.
std::shared_ptr<KVTrainingPlan> KVServerRequestActiveTrainingPlans::readPlan(const platform::Value& d) {
    auto plan = KVTrainingPlan::plan();
    // Set at once, so that readWorkout finds this plan while the days are being read. It stays set
    // afterwards for the activities outside the days.
    currentPlan_ = plan;
    plan->setProductId(static_cast<int32_t>(d["id"].toInt()));
    plan->setReferenceId(d["referenceId"].toInt());
    plan->setSportTypeId(planInt(d["sportTypeId"]));
    plan->setAuthorName(d["author"].toString());
    plan->setName(d["name"].toString());
    plan->setDescription(d["shortDescription"].toString());
    plan->setDescriptionUrl(d["descriptionUrl"].toString());
    plan->setStartedAtString(d["startedAt"].toString());
    plan->setValidToString(d["validTo"].toString());
    plan->setAccomplishedAt(d["finishedAt"].toInt());
    plan->setSortOrder(planInt(d["sortOrder"]));
    plan->setSumTrainingDays(planInt(d["sumTrainingDays"]));
    plan->setSumTrainingWeeks(planInt(d["sumTrainingWeeks"]));
    std::map<int32_t, std::shared_ptr<KVTrainingIntervalConstraint>> constraints;
    for (const auto& c : planList(d["intervalConstraints"])) {
        auto constraint = std::make_shared<KVTrainingIntervalConstraint>();
        constraint->setConstraintGlobalId(c["id"].toInt());
        // A missing bound is stored as -1, which keeps it apart from a bound of 0.
        constraint->setMinValue(c.contains("min") ? static_cast<float>(c["min"].toDouble()) : -1.0f);
        constraint->setMaxValue(c.contains("max") ? static_cast<float>(c["max"].toDouble()) : -1.0f);
        // The type is compared without regard to case; everything except "pace" counts as not set.
        constraint->setConstraintType(planLowered(c["type"].toString()) == "pace" ? KVTrainingIntervalConstraint::kTypePace
                                                                               : KVTrainingIntervalConstraint::kTypeNotSet);
        // The key is the id cut to 32 bits, as readWorkout does with the ids it looks up. A
        // repeated id replaces the earlier constraint.
        constraints[static_cast<int32_t>(constraint->constraintGlobalId())] = constraint;
    }
    // Must come before the days: readWorkout looks constraints up in the plan, and before this
    // call it would not find them.
    plan->setConstraintsDict(std::move(constraints));
    std::vector<std::shared_ptr<KVTrainingDay>> days;
    for (const auto& e : planList(d["days"])) {
        auto day = std::make_shared<KVTrainingDay>();
        day->setTrainingDayReferenceId(e["referenceId"].toInt());
        day->setTrainingDayNumber(planInt(e["trainingDayNumber"]));
        day->setDayNumber(planInt(e["dayNumber"]));
        day->setWeekNumber(planInt(e["weekNumber"]));
        day->setScheduledAt(e["scheduledAt"].toString());
        day->setAccomplishedAt(e["accomplishedAt"].toInt());
        day->setTrainingPlanReferenceId(plan->referenceId());
        // Relies on the plan's day total having been read above: in a plan of 30 days, the day
        // numbered 30 is marked as the last.
        day->setIsLastTrainingDay(day->trainingDayNumber() == plan->sumTrainingDays());
        std::vector<std::shared_ptr<Workout>> workouts;
        for (const auto& a : planList(e["activities"])) workouts.push_back(readWorkout(a, day));
        day->setWorkouts(std::move(workouts));
        days.push_back(day);
    }
    plan->setTrainingDays(std::move(days));
    // The category made here has just an id and an image address; names and plan lists come with
    // the catalogue request.
    auto category = std::make_shared<KVTrainingPlanCategory>();
    category->setCategoryGlobalId(planInt(d["categoryId"]));
    category->setImageRemoteUrl(d["imageURL"].toString());
    plan->setCategory(category);
    return plan;
}

// A 204 gives a null value, while an answer without entries gives a dictionary with two empty
// lists.
platform::Value KVServerRequestActiveTrainingPlans::handleResponseStatusCode2xx(int statusCode,
                                                                               const platform::Value& answer) {
    if (statusCode == kNoContent) return {};
    platform::Array plans, activities;
    for (const auto& p : planList(answer["trainingPlans"])) plans.push_back(platform::Value::object(readPlan(p)));
    // The activities look their constraints up in the answer's last plan.
    for (const auto& a : planList(answer["trainingActivities"]))
        activities.push_back(platform::Value::object(readWorkout(a, nullptr)));
    // Drops the operation's hold on the last plan once all lookups are done.
    currentPlan_.reset();
    return platform::Dictionary{{"trainingPlans", plans}, {"trainingActivities", activities}};
}

KVServerRequestAvailableTrainingPlans::KVServerRequestAvailableTrainingPlans()
    : KVServerOperation("/products/list/trainingplans/category", "POST", [] {
          platform::Array ids;
          // Both ends are included, so the body lists 71 ids as texts, from "-1" to "69".
          for (int i = -1; i <= 69; ++i) ids.push_back(std::to_string(i));
          return platform::Dictionary{{"sportTypeIds", ids}};
      }()) {}

// Hands back an array of categories in the order of the answer, each with its plans; the sort
// orders are stored but not applied here.
platform::Value KVServerRequestAvailableTrainingPlans::handleResponseStatusCode2xx(int statusCode,
                                                                                  const platform::Value& answer) {
    if (statusCode == kNoContent) return {};
    platform::Array categories;
    for (const auto& c : planList(answer["categorizedTrainingPlans"])) {
        auto category = std::make_shared<KVTrainingPlanCategory>();
        category->setCategoryGlobalId(planInt(c["categoryId"]));
        category->setName(c["categoryName"].toString());
        category->setImageRemoteUrl(c["imageURL"].toString());
        category->setSortOrder(planInt(c["sortOrder"]));
        std::vector<std::shared_ptr<KVTrainingPlan>> plans;
        for (const auto& p : planList(c["trainingPlans"])) {
            auto plan = KVTrainingPlan::plan();
            plan->setAuthorName(p["author"].toString());
            // The catalogue's text comes from "description", whereas readPlan takes it from
            // "shortDescription".
            plan->setDescription(p["description"].toString());
            plan->setDescriptionUrl(p["descriptionUrl"].toString());
            plan->setSportTypeId(planInt(p["sportTypeId"]));
            plan->setProductId(p["id"].toInt());
            plan->setName(p["name"].toString());
            plan->setSortOrder(planInt(p["sortOrder"]));
            plan->setSportsManTypeId(planInt(p["sportsManTypeId"]));
            plan->setSumTrainingDays(planInt(p["sumTrainingDays"]));
            plan->setSumTrainingWeeks(planInt(p["sumTrainingWeeks"]));
            // Links the plan back to its category, while setPlans below gives the category its
            // plans, so the two can be reached from each other.
            plan->setParentCategory(category);
            plans.push_back(plan);
        }
        category->setPlans(std::move(plans));
        categories.push_back(platform::Value::object(category));
    }
    return categories;
}
