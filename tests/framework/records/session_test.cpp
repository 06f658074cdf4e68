// The ride record: derived values, calories that never fall, the has-data answers, route links.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <vector>
#include <limits>

#include "framework/common/KVSportTypesHelper.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVStorageAdapter.h"
#include "framework/records/KVFRoute.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVUser.h"
#include "support/framework/FakeFrameworkDelegate.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "support/framework/FrameworkTestEnvironment.h"

namespace {

// Storage that answers the has-data question and counts how often it was asked.
class HasDataStorage : public KVStorageAdapter {
public:
    // Starts empty, which makes the storage answer that it knows nothing; a test that wants known
    // values fills it before the first getter is called.
    std::optional<KVSessionHasData> answer;
    // Counts the calls answered with nothing as well, so a test can tell an unanswered question
    // from one that was never asked.
    int questions = 0;
    // Keeps the pointer handed over by the latest call, for comparing its identity with the ride
    // under test.
    std::shared_ptr<KVSession> askedFor;
    std::optional<KVSessionHasData> sessionHasData(const KVSessionRef& session) override {
        ++questions;
        askedFor = session;
        return answer;
    }
};

// The framework is not running until a test calls start(), so the tests that never call it
// exercise a ride on its own.
class SessionTest : public testsupport::FrameworkTest {
protected:
    // Registers the fixture's own delegate, so a test can still change what the delegate answers
    // after the framework is running. The list of module classes stays empty.
    void start(std::shared_ptr<KVStorageDelegate> storage) {
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            delegate, std::make_shared<testsupport::FakeFrameworkSettings>(), std::move(storage), {});
    }
    std::shared_ptr<testsupport::FakeFrameworkDelegate> delegate = std::make_shared<testsupport::FakeFrameworkDelegate>();
};

TEST_F(SessionTest, NewRecordAnswersNothingYet) {
    auto ride = std::make_shared<KVSession>();
    EXPECT_EQ(ride->lokalSessionID(), -1);
    EXPECT_EQ(ride->globalSessionID(), -1);
    EXPECT_EQ(ride->startUnixTimeStampInMilliseconds(), -1);
    EXPECT_EQ(ride->kCalOverride(), -1);
    EXPECT_FLOAT_EQ(ride->temperature(), kSessionTemperatureNotSet);
    EXPECT_EQ(ride->pauseInMilliseconds(), 0);
    EXPECT_EQ(ride->avgSpeedInMeterPerSecond(), 0.0f);
    // The user alone is not enough for an estimate: without distance and duration the answer is
    // zero.
    EXPECT_EQ(ride->caloriesForUser(std::make_shared<KVUser>()), 0.0f);
    EXPECT_EQ(ride->upwardInMeter(), 0);
    EXPECT_FALSE(ride->isCompetition());
    EXPECT_FALSE(ride->isTransferCompleted());
    EXPECT_TRUE(ride->locationArray().empty());
}

TEST_F(SessionTest, AverageSpeedIsDistanceOverMovingTime) {
    KVSession ride;
    ride.setDistanceInMeter(10000);
    ride.setDurationInMilliseconds(2000000);  // 2000 s
    EXPECT_FLOAT_EQ(ride.avgSpeedInMeterPerSecond(), 5.0f);
    // A duration of zero must answer 0 and not the infinity that a float division of 10000 by 0
    // would give.
    ride.setDurationInMilliseconds(0);
    EXPECT_EQ(ride.avgSpeedInMeterPerSecond(), 0.0f);
}

// The expected pause is (end - start) - duration, held between 0 and the largest 32-bit value. It
// is 0 as soon as the start, the end or the moving time is missing.
TEST_F(SessionTest, PauseIsWallTimeMinusMovingTimeAndSaturatesForRidesLeftOpenForWeeks) {
    constexpr std::int64_t start = 1'600'000'000'000;
    constexpr std::int64_t hour = 3'600'000;
    struct Case {
        std::int64_t start, end;
        // Times of day are 64-bit but duration and pause are 32-bit, so the difference has to be
        // limited before it is narrowed. Thirty days are 2,592,000,000 ms, above the limit of
        // 2,147,483,647; one day less a second is 86,399,000 ms and comes through unchanged.
        std::int32_t duration;
        std::int32_t pause;
    };
    const Case cases[] = {
        {start, start + hour, 50 * 60'000, 10 * 60'000},          // one hour, fifty minutes moving
        {start, -1, 50 * 60'000, 0},                              // end unset
        {-1, start + hour, 50 * 60'000, 0},                       // start unset
        {start, start + hour, 0, 0},                              // no moving time
        {start, start + hour, 61 * 60'000, 0},                    // moving time past the end: never below nothing
        {start, start + 30LL * 24 * hour, 60'000, std::numeric_limits<std::int32_t>::max()},  // 30 days open
        {start, start + 24 * hour, 1000, static_cast<std::int32_t>(24 * hour - 1000)},         // a day still fits
    };
    for (const Case& c : cases) {
        // Marks a failure with the row's wall time. Three rows share one hour, 3600000, and differ
        // only in their moving time.
        SCOPED_TRACE(c.end - c.start);
        KVSession ride;
        ride.setStartUnixTimeStampInMilliseconds(c.start);
        ride.setEndUnixTimeStampInMilliseconds(c.end);
        ride.setDurationInMilliseconds(c.duration);
        EXPECT_EQ(ride.pauseInMilliseconds(), c.pause);
    }
}

TEST_F(SessionTest, ElevationIsRoundedToWholeMetres) {
    // Halves go up: 12.5 to 13 and 0.5 to 1. Both are exact in a float, and both would come out
    // lower if the value were cut off or rounded to the even neighbour.
    const std::pair<float, int> cases[] = {{12.5f, 13}, {12.4f, 12}, {0.5f, 1}, {0.0f, 0}};
    for (const auto& [metres, whole] : cases) {
        KVSession ride;
        ride.setElevationGain(metres);
        ride.setElevationLoss(metres);
        EXPECT_EQ(ride.upwardInMeter(), whole) << metres;
        EXPECT_EQ(ride.downwardInMeter(), whole) << metres;
    }
}

TEST_F(SessionTest, CaloriesUseTheOverrideEvenWhenZero) {
    KVSession ride;
    ride.setDistanceInMeter(20000);
    ride.setDurationInMilliseconds(3'600'000);
    ride.setSportType(KVSportTypesHelper::kSportTypeCycling);
    // Zero is a real entry here, as only -1 means that no override is set. Distance, duration and
    // sport type are filled in first, so that falling back to the formula would not give zero by
    // chance.
    ride.setKCalOverride(0);
    EXPECT_EQ(ride.caloriesForUser(std::make_shared<KVUser>()), 0.0f);
    ride.setKCalOverride(250);
    EXPECT_EQ(ride.caloriesForUser(std::make_shared<KVUser>()), 250.0f);
}

TEST_F(SessionTest, CaloriesFollowTheSportTypeAndNeverFall) {
    auto user = std::make_shared<KVUser>();
    user->setWeightInKg(75);
    KVSession ride;
    ride.setSportType(KVSportTypesHelper::kSportTypeCycling);
    ride.setDistanceInMeter(18000);
    ride.setDurationInMilliseconds(3'600'000);
    // 18000 m in 3600 s is 5 m/s. This call also sets the figure below which the ride's later
    // answers may not drop.
    const float hourAt5 = ride.caloriesForUser(user);
    EXPECT_FLOAT_EQ(hourAt5, 377.01968f);  // 5 m/s for an hour

    // A last half hour pushing the bicycle (0.6 m/s) lowers the average, and the formula falls
    // with it; the rider's figure stays where it was.
    ride.setDistanceInMeter(19080);
    // The ride is now 19080 m in 5400 s, about 3.5 m/s on average: the extra 1080 m took 1800 s.
    ride.setDurationInMilliseconds(5'400'000);
    // formulaCaloriesForUser() gives the bare estimate without the kept figure, which is why it
    // can fall while caloriesForUser() does not.
    EXPECT_LT(ride.formulaCaloriesForUser(user), hourAt5);
    EXPECT_EQ(ride.caloriesForUser(user), hourAt5);
    // Without a user the last answer stands too.
    EXPECT_EQ(ride.caloriesForUser(nullptr), hourAt5);
    // Once the formula passes it again, its value is answered and kept.
    ride.setDistanceInMeter(40000);
    // 40000 m in the same 5400 s is about 7.4 m/s, enough to lift the estimate above the kept
    // figure.
    const float faster = ride.caloriesForUser(user);
    EXPECT_GT(faster, hourAt5);
    EXPECT_EQ(faster, ride.formulaCaloriesForUser(user));
    // Back at the slow distance, the floor is the newly reached figure and no longer the one from
    // the first hour.
    ride.setDistanceInMeter(19080);
    EXPECT_EQ(ride.caloriesForUser(user), faster);
}

// Each figure of the estimate, changed on the same ride and user, moves the formula as it moves
// for a fresh ride; the answer is the highest of the formula's values so far.
TEST_F(SessionTest, CaloriesAskedAgainFollowEveryChangedFigureUpwards) {
    auto user = std::make_shared<KVUser>();
    user->setWeightInKg(75);
    KVSession ride;
    ride.setSportType(KVSportTypesHelper::kSportTypeCycling);
    ride.setDistanceInMeter(18000);
    ride.setDurationInMilliseconds(3'600'000);
    // Copies the ride's present figures to a new ride that has no kept figure yet, so its answer
    // is the plain formula value. The user is shared, so changes of weight and gender count here
    // too.
    auto fresh = [&] {
        KVSession other;
        other.setSportType(ride.sportType());
        other.setDistanceInMeter(ride.distanceInMeter());
        other.setDurationInMilliseconds(ride.durationInMilliseconds());
        return other.caloriesForUser(user);
    };
    float highest = ride.caloriesForUser(user);
    std::vector<float> formulas{highest};
    // The changes add up, each applied on top of the ones before. Gender therefore comes after the
    // switch to sport type 11, where it has an effect.
    const std::function<void()> changes[] = {
        [&] { ride.setDurationInMilliseconds(3'601'000); },
        [&] { ride.setDistanceInMeter(18100); },
        [&] { user->setWeightInKg(90); },
        [&] { ride.setSportType(KVSportTypesHelper::kSportTypeRunning); },
        [&] { ride.setSportType(11); },  // motorbiking, whose estimate depends on the gender
        [&] { user->setGenderIsMale(!user->genderIsMale()); },
    };
    for (const auto& change : changes) {
        change();
        // Fails if the ride goes on using an estimate worked out before the change.
        EXPECT_EQ(ride.formulaCaloriesForUser(user), fresh());
        highest = std::max(highest, fresh());
        EXPECT_EQ(ride.caloriesForUser(user), highest);
        EXPECT_EQ(ride.caloriesForUser(user), highest);  // asked again, unchanged
        formulas.push_back(fresh());
    }
    // The set drops duplicates, so its size matches only if the start value and the values after
    // all six changes differ. Without this, a change that has no effect would pass the loop and
    // prove nothing.
    EXPECT_EQ(std::set<float>(formulas.begin(), formulas.end()).size(), formulas.size()) << "a change left the formula as it was";
}

TEST_F(SessionTest, CaloriesForCurrentUserAskTheDelegate) {
    KVSession ride;
    ride.setSportType(KVSportTypesHelper::kSportTypeCycling);
    ride.setDistanceInMeter(18000);
    ride.setDurationInMilliseconds(3'600'000);
    // Asked before start() on purpose. The zero answered here must not be held on to, since the
    // same ride is asked again below.
    EXPECT_EQ(ride.caloriesForCurrentUser(), 0.0f);  // no framework, no user
    start(std::make_shared<KVStorageAdapter>());
    // The weight is set after the framework was started, so the expected figure depends on the
    // user as it is when the calories are asked for.
    delegate->user->setWeightInKg(75);
    EXPECT_FLOAT_EQ(ride.caloriesForCurrentUser(), 377.01968f);
}

TEST_F(SessionTest, HasDataAsksStorageOnceForAllFive) {
    auto storage = std::make_shared<HasDataStorage>();
    storage->answer = KVSessionHasData{true, false, true, false, true};  // location, heartrate, speed, cadence, photos
    start(storage);
    // Held by a shared_ptr because the last check compares the pointer that storage received with
    // this one.
    auto ride = std::make_shared<KVSession>();

    EXPECT_TRUE(ride->hasLocationData());
    EXPECT_FALSE(ride->hasHeartrateData());
    EXPECT_TRUE(ride->hasSensorSpeedData());
    EXPECT_FALSE(ride->hasCadenceData());
    EXPECT_TRUE(ride->hasGeoImageData());
    // The first getter fetches the whole set and the other four read what was kept.
    EXPECT_EQ(storage->questions, 1);
    EXPECT_EQ(storage->askedFor, ride);
}

TEST_F(SessionTest, HasDataIsNoWhenStorageAnswersNothing) {
    for (bool withStorage : {false, true}) {
        SCOPED_TRACE(withStorage);
        // Each pass begins without a framework, so the first one really runs with no storage to
        // ask.
        KVFramework::resetForTesting();
        auto storage = std::make_shared<HasDataStorage>();  // answers nothing
        if (withStorage) start(storage);
        KVSession ride;  // not held by a shared_ptr: must still work
        EXPECT_FALSE(ride.hasCadenceData());
        EXPECT_FALSE(ride.hasLocationData());
        EXPECT_FALSE(ride.hasHeartrateData());
        EXPECT_FALSE(ride.hasSensorSpeedData());
        EXPECT_FALSE(ride.hasGeoImageData());
        // An empty answer is remembered too: five getters lead to one question. Without a started
        // framework the storage is never reached and the count stays 0.
        EXPECT_EQ(storage->questions, withStorage ? 1 : 0);
    }
}

TEST_F(SessionTest, KnownAnswersAreNotAskedAgain) {
    auto storage = std::make_shared<HasDataStorage>();
    // This storage answers nothing, so a ride that asked it would report no heart rate and fail
    // the first check below.
    start(storage);
    KVSession ride;
    ride.setHasDataValues(KVSessionHasData{false, true, false, false, false});
    EXPECT_TRUE(ride.hasHeartrateData());
    EXPECT_FALSE(ride.hasLocationData());
    EXPECT_EQ(storage->questions, 0);
}

TEST_F(SessionTest, RouteAndItsServerIdGoTogether) {
    KVSession ride;
    auto route = KVFRoute::createTemporaryEntity();
    route->setGlobalRouteId("r-42");
    // Setting the route also takes over its server id, although setGlobalRouteId() was not called
    // on the ride.
    ride.setRoute(route);
    EXPECT_EQ(ride.globalRouteId(), "r-42");
    EXPECT_EQ(ride.route(), route);

    ride.setGlobalRouteId("r-43");  // another id keeps the route object
    EXPECT_EQ(ride.route(), route);
    // Only an empty id drops the route object; the change to another id above left it in place.
    ride.setGlobalRouteId("");
    EXPECT_EQ(ride.route(), nullptr);

    // Puts both back, as the empty id has just cleared them, so that the next line starts from a
    // ride with route and id.
    ride.setRoute(route);
    ride.setRoute(nullptr);  // clearing the route leaves the id
    EXPECT_EQ(ride.globalRouteId(), "r-42");
}

TEST_F(SessionTest, StepsAreAppendedAndCounted) {
    KVSession ride;
    ride.addSessionStep(std::make_shared<KVStep>());
    ride.addSessionStep(std::make_shared<KVStep>());
    EXPECT_EQ(ride.steps(), 2u);
}

TEST(RideRecordLists, ALongListIsGivenRoomOnceAndKeepsItsRecordsInOrder) {
    // Past a few thousand records a ride's list is moved once more, not at every doubling.
    std::vector<std::shared_ptr<KVSpeed>> list;
    // Will hold the address of the list's buffer, which changes whenever the vector moves its
    // records to a larger one.
    const std::shared_ptr<KVSpeed>* roomy = nullptr;
    for (int i = 0; i < 40000; ++i) {
        auto sample = std::make_shared<KVSpeed>();
        sample->setSpeed(float(i));
        appendRecord(list, sample);
        // At this point the list holds 8193 records. A vector that simply doubled would move again
        // on its way to 40000, and the address compared after the loop would differ.
        if (i == 8192) roomy = list.data();
    }
    EXPECT_EQ(list.data(), roomy);
    ASSERT_EQ(list.size(), 40000u);
    // Looks at both ends and at the two records on either side of the 8192 mark. Whole numbers of
    // this size are exact in a float, so plain equality is enough.
    for (int i : {0, 8191, 8192, 39999}) EXPECT_EQ(list[std::size_t(i)]->speed(), float(i));
}

}  // namespace
