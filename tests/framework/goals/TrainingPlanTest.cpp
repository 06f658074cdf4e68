// Training plans: plan weeks and dates, the readers of the service's answers (against the
// stand-in service) and the module that keeps them, with a module list that names it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/core/KVStorageAdapter.h"
#include "framework/goals/KVTrainingPlanModule.h"
#include "framework/records/KVTrainingIntervalConstraint.h"
#include "framework/records/KVTrainingPlan.h"
#include "framework/records/KVWorkoutIntervalItem.h"
#include "framework/records/Workout.h"
#include "framework/server/ServerTestSupport.h"
#include "framework/server/operations/KVServerRequestCompetitions.h"
#include "framework/server/operations/KVServerRequestTrainingPlans.h"
#include "platform/Json.h"

namespace {

using servertest::Receiver;
using testsupport::FakeWebService;

std::shared_ptr<KVTrainingDay> day(int week, int number, int64_t ref = 0) {
    auto d = std::make_shared<KVTrainingDay>();
    d->setWeekNumber(week);
    d->setDayNumber(number);
    // Without a given id, the id is made from week and day: week 1, day 3 becomes 13. It stays
    // unique as long as day numbers are below 10.
    d->setTrainingDayReferenceId(ref ? ref : week * 10 + number);
    return d;
}

TEST(TrainingPlanModel, DaysGroupedByWeekAndPlanDates) {
    auto plan = KVTrainingPlan::plan();
    // The days are handed over out of order on purpose, so that the split has to sort both the
    // weeks and the days in them.
    plan->setTrainingDays({day(2, 1), day(1, 3), day(1, 1)});
    plan->splitTrainingDaysIntoWeeks();
    ASSERT_EQ(plan->numberOfWeeks(), 2);
    // Weeks are addressed from 0: index 0 is week 1 with days 1 and 3, index 1 is week 2. An index
    // past the end gives -1, which differs from a week without days.
    EXPECT_EQ(plan->numberOfDaysForWeek(0), 2);
    EXPECT_EQ(plan->numberOfDaysForWeek(1), 1);
    EXPECT_EQ(plan->numberOfDaysForWeek(2), -1);
    // The second index is a position and not a day number: position 1 is day 3, because this week
    // has no day 2.
    EXPECT_EQ(plan->trainingDayForIndexPath(0, 1)->dayNumber(), 3);
    EXPECT_EQ(plan->trainingDayForIndexPath(1, 0)->weekNumber(), 2);
    EXPECT_EQ(plan->trainingDayForReferenceId(13)->dayNumber(), 3);
    EXPECT_EQ(plan->trainingDayForReferenceId(99), nullptr);
    // The plan's own list has been sorted too; week 2 was at its front before. The parts in
    // brackets and after the colon are empty because this day was given no texts.
    EXPECT_EQ(plan->trainingDays().front()->toString(), "Week 1, Day 1 (): ");

    plan->setStartedAtString("2013-04-01");
    plan->setSumTrainingWeeks(4);
    // Four weeks are 28 days, and April 1 plus 28 days is April 29. The end is thus the day after
    // the 28th and last plan day, April 28.
    EXPECT_EQ(KVTrainingPlan::stringFromDate(*plan->endDate()), "2013-04-29");
    EXPECT_EQ(plan->fromToDateString(), "Apr 1, 2013 - Apr 29, 2013");
    // An impossible day is refused and not rolled over into March. The next line shows that a
    // short year and single digits are refused as well.
    EXPECT_EQ(KVTrainingPlan::dateFromString("2013-02-30"), std::nullopt);
    EXPECT_EQ(KVTrainingPlan::dateFromString("13-4-1"), std::nullopt);

    KVTrainingPlanCategory category;
    // The service sends one address with two placeholders; each size getter puts its number in
    // both places.
    category.setImageRemoteUrl("https://img.example.org/plans/img_{image_width}x{image_height}.png");
    EXPECT_EQ(category.imageUrl58(), "https://img.example.org/plans/img_58x58.png");
    EXPECT_EQ(category.imageUrl150(), "https://img.example.org/plans/img_150x150.png");
}

// The answer of the stand-in's active plans: one plan of 28 days in 4 weeks.
const char* kActivePlans = R"({
  "trainingPlans": [{
    "id": 12, "referenceId": 900, "sportTypeId": 3, "author": "Coach", "name": "Four weeks",
    "shortDescription": "Base", "startedAt": "2013-04-01", "validTo": "2013-06-01", "finishedAt": 0,
    "sumTrainingDays": 28, "sumTrainingWeeks": 4, "categoryId": 4, "imageURL": "https://img.example.org/{image_width}",
    "intervalConstraints": [{"id": 51, "max": 330000, "type": "PACE"}, {"id": 52, "min": 300000, "max": 360000, "type": "pace"},
                            {"id": 53, "type": "not_set"}],
    "days": [
      {"referenceId": 9001, "trainingDayNumber": 1, "dayNumber": 1, "weekNumber": 1, "scheduledAt": "2013-04-01",
       "activities": [{"id": 71, "referenceId": 81, "name": "Intervals", "overallDuration": 1799999, "sportTypeId": 3,
         "dayReferenceId": 9001,
         "intervals": [
           {"id": 1, "sortOrder": 4, "intensityLevel": "COOL_DOWN", "duration": 240000},
           {"id": 2, "sortOrder": 2, "intensityLevel": "fast", "distance": 400, "groupRepeatCount": 4,
            "intervalConstraintIds": [51, 77]},
           {"id": 3, "sortOrder": 3, "intensityLevel": "RACE_DURATION", "duration": 600000, "distance": 5000,
            "groupRepeatCount": 2},
           {"id": 4, "sortOrder": 1, "intensityLevel": "warm_up", "duration": 600000}]}]},
      {"referenceId": 9028, "trainingDayNumber": 28, "dayNumber": 7, "weekNumber": 4, "scheduledAt": "2013-04-28",
       "activities": [{"id": 72, "referenceId": 82, "intervals": [{"id": 5, "intensityLevel": "slow", "distance": 1000,
                                                                   "intervalConstraintIds": [52]}]}]}]
  }],
  "trainingActivities": [{"id": 72, "referenceId": 82, "dayReferenceId": 9028, "accomplishedAt": 1367150000000,
                          "globalSessionId": 5001}]
})";

class TrainingPlanTest : public servertest::ServerTest {
protected:
    void SetUp() override {
        startService();
        // A failed startService() returns only from itself. Without this check the sign-in and the
        // framework would go on with no service behind them.
        if (HasFatalFailure()) return;
        signIn();
        startFramework({KVFInternetReachabilityModule::moduleClass(), KVServerModule::moduleClass(),
                        KVTrainingPlanModule::moduleClass()});
        module = KVTrainingPlanModule::sharedKVTrainingPlanModule();
        ASSERT_NE(module, nullptr);
    }
    void TearDown() override {
        // Releases the fixture's reference before the base class takes the framework down.
        module.reset();
        ServerTest::TearDown();
    }
    void seed(const char* json) {
        auto data = platform::json::parse(json).value();
        // Sets what the service will answer, so it has to run before the request it is meant for.
        // withStore passes on what the lambda returns; nobody reads the 0 here.
        service.withStore([&](FakeWebService::Store& s) {
            s.trainingPlans = data["trainingPlans"];
            s.trainingActivities = data["trainingActivities"];
            return 0;
        });
    }
    std::shared_ptr<KVTrainingPlanModule> module;
};

TEST_F(TrainingPlanTest, ActivePlansAreReadKeyByKey) {
    seed(kActivePlans);
    auto receiver = std::make_shared<Receiver>();
    // No known plans and no activity ids are given. The empty list is still sent as [], while the
    // missing ids leave their key out of the body altogether; the comparison of the whole body
    // below checks both.
    server->addOperation(std::make_shared<KVServerRequestActiveTrainingPlans>(
                             std::vector<std::shared_ptr<KVTrainingPlan>>{}, std::nullopt),
                         KVServerCallback::make(receiver, &Receiver::received));
    // The answer arrives through the loop, so nothing below may be read before this has returned.
    ASSERT_TRUE(settle());
    EXPECT_EQ(service.requestsTo("/users/me/trainingplans/details").at(0).json(),
              platform::json::parse(R"({"availableTrainingPlanIds": []})").value());
    ASSERT_EQ(receiver->results.size(), 1u);
    auto plans = receiver->results[0]["trainingPlans"];
    ASSERT_EQ(plans.size(), 1u);
    auto plan = plans.at(0).asObject<KVTrainingPlan>();
    EXPECT_EQ(plan->productId(), 12);
    EXPECT_EQ(plan->referenceId(), 900);
    EXPECT_EQ(plan->description(), "Base");
    EXPECT_EQ(plan->category()->categoryGlobalId(), 4);
    ASSERT_EQ(plan->trainingDays().size(), 2u);
    // The last day is told by its trainingDayNumber against sumTrainingDays, 28, and not by its
    // place in the list, which holds only two days.
    EXPECT_FALSE(plan->trainingDays()[0]->isLastTrainingDay());
    EXPECT_TRUE(plan->trainingDays()[1]->isLastTrainingDay());  // day 28 of 28
    // The day's own JSON has no plan id; the reader copies the plan's 900 down to it.
    EXPECT_EQ(plan->trainingDays()[1]->trainingPlanReferenceId(), 900);

    auto c51 = plan->intervalConstraintForId(51);
    ASSERT_NE(c51, nullptr);
    // Constraint 51 has only a maximum, and a missing minimum reads as -1. Its type is in capitals
    // and that of 53 in small letters, and both are understood.
    EXPECT_EQ(c51->minValue(), -1.0f);
    EXPECT_EQ(c51->constraintType(), KVTrainingIntervalConstraint::kTypePace);
    EXPECT_EQ(plan->intervalConstraintForId(53)->constraintType(), KVTrainingIntervalConstraint::kTypeNotSet);

    auto w = plan->trainingDays()[0]->getFirstWorkout();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->workoutType(), Workout::kTypeInterval);
    // 1799999 ms become 1799 s: the rest is cut off, not rounded up to 1800.
    EXPECT_EQ(w->overallDurationInSeconds(), 1799);
    EXPECT_EQ(w->trainingPlanReferenceId(), 900);
    // The result is one less than the service's number, 4 - 1 = 3. The count of 2 on the interval
    // after it has no effect.
    EXPECT_EQ(w->repeatCount(), 3);  // the first "groupRepeatCount" after the warm-up: 4
    EXPECT_TRUE(w->withWarmUp());
    // Warm-up and cool-down come in milliseconds and are kept in seconds: 600000 becomes 600 and
    // 240000 becomes 240.
    EXPECT_EQ(w->warmupLengthInSeconds(), 600);
    EXPECT_TRUE(w->withCoolDown());
    EXPECT_EQ(w->cooldownLengthInSeconds(), 240);
    EXPECT_TRUE(w->isTrainingActivity());
    const auto& items = w->intervalList();
    // The list follows sortOrder and not the order of the JSON, so ids 1, 2, 3, 4 come out as 4,
    // 2, 3, 1.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0]->type(), KVWorkoutIntervalItem::kTypeWarmUp);
    EXPECT_EQ(items[1]->intensity(), KVWorkoutIntervalItem::kFast);
    EXPECT_EQ(items[1]->value(), 400);
    // An interval with only a distance is based on it, and value holds metres. Two intervals on,
    // both are given: the duration becomes the base and the value, and the distance moves to
    // secondaryValue.
    EXPECT_EQ(items[1]->base(), KVWorkoutIntervalItem::kBaseDistance);
    ASSERT_EQ(items[1]->constraints().size(), 1u);  // 77 is not the plan's
    // The limit is in milliseconds per kilometre: 330000 ms are 330 s, or 5:30. Only "max." is
    // printed because this constraint has no minimum.
    EXPECT_EQ(items[1]->constraintsStringForMetric(true), "Target Pace: max. 05:30 min/km");
    EXPECT_EQ(items[2]->intensity(), KVWorkoutIntervalItem::kRaceDuration);
    EXPECT_EQ(items[2]->value(), 600000);
    EXPECT_EQ(items[2]->secondaryValue(), 5000);
    EXPECT_EQ(items[2]->base(), KVWorkoutIntervalItem::kBaseDuration);
    EXPECT_EQ(items[3]->type(), KVWorkoutIntervalItem::kTypeCoolDown);

    auto activities = receiver->results[0]["trainingActivities"];
    ASSERT_EQ(activities.size(), 1u);
    auto activity = activities.at(0).asObject<Workout>();
    // The reader does not tie an activity to its day, even though the dayReferenceId is there.
    // Joining the two is left to the module, as the next test shows.
    EXPECT_EQ(activity->trainingDay(), nullptr);
    EXPECT_EQ(activity->globalSessionId(), 5001);
}

TEST_F(TrainingPlanTest, TheModuleKeepsPlansOnceAndFinishesThePlanOfItsLastDay) {
    seed(kActivePlans);
    int loaded = 0;
    // Declared after loaded and so destroyed before it; the observer writes to that counter by
    // reference.
    platform::ObserverBag bag;
    platform::NotificationCenter::defaultCenter().observe(bag, kNotifyActiveTrainingPlansDidFinishLoading, nullptr,
                                                          [&](const platform::Notification&) { ++loaded; });
    module->requestActivePlansFromWeb();
    ASSERT_TRUE(settle());
    EXPECT_EQ(loaded, 1);
    // A finished plan stays among the local plans; active and completed are two views of the same
    // list.
    ASSERT_EQ(module->localPlans().size(), 1u);
    // The activity accomplished day 28, the plan's last: the plan is finished.
    EXPECT_TRUE(module->activePlans().empty());
    ASSERT_EQ(module->completedPlans().size(), 1u);
    auto plan = module->completedPlans()[0];
    // The time of the activity goes to day 9028 and, because that is the last day, to the plan as
    // well. The ride id 5001 ends up at the day's workout.
    EXPECT_EQ(plan->accomplishedAt(), 1367150000000);
    EXPECT_EQ(plan->trainingDayForReferenceId(9028)->accomplishedAt(), 1367150000000);
    EXPECT_EQ(plan->trainingDayForReferenceId(9028)->getFirstWorkout()->globalSessionId(), 5001);
    const auto body = service.requestsTo("/users/me/trainingplans/details").at(0).json();
    EXPECT_FALSE(body.contains("availableTrainingActivityIds"));  // no storage to ask

    module->requestActivePlansFromWeb();  // the same plan again
    ASSERT_TRUE(settle());
    EXPECT_EQ(loaded, 2);
    EXPECT_EQ(module->localPlans().size(), 1u);
    // Compares pointers: the second answer must not replace the object that callers may already
    // hold.
    EXPECT_EQ(module->localPlans()[0], plan);
    // Known plans are now named in the request, by their reference id 900 and not by their id 12,
    // and as text.
    EXPECT_EQ(service.requestsTo("/users/me/trainingplans/details").back().json()["availableTrainingPlanIds"],
              platform::Value(platform::Array{"900"}));
}

TEST_F(TrainingPlanTest, CatalogueIsSortedByCategoryAndFailuresSayWhichList) {
    // The category with sortOrder 5 is stored before the one with 1, so the order seen below
    // cannot come from the answer itself.
    service.withStore([](FakeWebService::Store& s) {
        s.planCategories = platform::json::parse(R"([
          {"categoryId": 2, "categoryName": "Advanced", "sortOrder": 5, "imageURL": "x",
           "trainingPlans": [{"id": 13, "name": "Eight weeks", "sumTrainingWeeks": 8, "sportsManTypeId": 2}]},
          {"categoryId": 1, "categoryName": "Start", "sortOrder": 1, "trainingPlans": []}])").value();
        return 0;
    });
    module->requestAvailablePlansFromWeb();
    ASSERT_TRUE(settle());
    const auto& categories = module->availableCategories();
    ASSERT_EQ(categories.size(), 2u);
    EXPECT_EQ(categories[0]->name(), "Start");
    auto advanced = module->categoryForId(2);
    ASSERT_NE(advanced, nullptr);
    ASSERT_EQ(advanced->plans().size(), 1u);
    // The plan points back to the very category object that the module keeps, not to a copy.
    EXPECT_EQ(advanced->plans()[0]->category(), advanced);
    EXPECT_EQ(advanced->plans()[0]->sumTrainingWeeks(), 8);
    const auto ids = service.requestsTo("/products/list/trainingplans/category").at(0).json()["sportTypeIds"];
    // The ids run from -1 to 69, which makes 69 + 1 + 1 = 71, and are sent as texts.
    ASSERT_EQ(ids.size(), 71u);
    EXPECT_EQ(ids.at(0), platform::Value("-1"));
    EXPECT_EQ(ids.at(70), platform::Value("69"));

    // Set up only after the successful request, so it can hold nothing but notices of the failing
    // one.
    servertest::NotificationLog failures({kNotifyRESTRequestFailedWithObject});
    // Three dropped connections are lined up so that repeated attempts fail as well. However many
    // are made, one failure is announced.
    for (int i = 0; i < 3; ++i) service.script("POST /products/list/trainingplans/category", FakeWebService::Scripted::dropped());
    module->requestAvailablePlansFromWeb();
    ASSERT_TRUE(settle());
    ASSERT_EQ(failures.count(kNotifyRESTRequestFailedWithObject), 1u);
    EXPECT_EQ(failures.all()[0].userInfo["userObject"].toString(), "availableTrainingPlans");
}

TEST_F(TrainingPlanTest, SampleDataOfTheHandRunStandInReadsWhole) {
    std::string error;
    // The macro and the path are joined as neighbouring literals, so the macro has to expand to a
    // string literal. On failure the loader's message is printed.
    ASSERT_TRUE(service.loadData(FENNOWLARK_TEST_FIXTURES "/../../tools/webservice/sample-data.json", &error)) << error;
    module->requestActivePlansFromWeb();
    module->requestAvailablePlansFromWeb();
    // One receiver takes both answers, so they are told apart by position: the list comes first
    // because its operation is added first.
    auto receiver = std::make_shared<Receiver>();
    server->addOperation(std::make_shared<KVServerRequestCompetitionDetailListOperation>(),
                         KVServerCallback::make(receiver, &Receiver::received));
    server->addOperation(std::make_shared<KVServerRequestCompetitionDetailsOperation>(5001),
                         KVServerCallback::make(receiver, &Receiver::received));
    // A single wait covers all four requests queued above.
    ASSERT_TRUE(settle());
    ASSERT_EQ(module->activePlans().size(), 1u);
    auto plan = module->activePlans()[0];
    EXPECT_EQ(plan->numberOfWeeks(), 1);
    EXPECT_EQ(plan->numberOfDaysForWeek(0), 2);
    auto workout = plan->trainingDayForIndexPath(0, 0)->getFirstWorkout();
    EXPECT_EQ(workout->repeatCount(), 2);
    EXPECT_EQ(workout->intervalList().size(), 4u);
    ASSERT_EQ(module->availableCategories().size(), 1u);
    EXPECT_EQ(module->availableCategories()[0]->plans().size(), 1u);
    ASSERT_EQ(receiver->results.size(), 2u);
    // The list operation delivers an array, here with one competition; the details operation
    // delivers the competition itself, which is why the last check needs no index into the result.
    ASSERT_EQ(receiver->results[0].size(), 1u);
    EXPECT_EQ(receiver->results[0].at(0).asObject<Competition>()->distance(), 10000);
    EXPECT_EQ(receiver->results[1].asObject<Competition>()->segments().size(), 4u);
}

}  // namespace
