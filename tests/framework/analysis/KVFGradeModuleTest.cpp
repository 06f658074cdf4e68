// The live grade (over about 20 s of riding) and rate of climb (over the last minute) of the
// ride being recorded, and their notifications one main-loop turn later.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "AnalysisFixtures.h"
#include "framework/analysis/KVFGradeModule.h"
#include "framework/core/KVDefaultFrameworkSettings.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVNotifications.h"
#include "framework/session/KVHeadlessReplay.h"
#include "framework/session/SessionModule.h"
#include "framework/storage/KVHeadlessFrameworkDelegate.h"
#include "framework/storage/KVMemoryStorage.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "support/framework/FrameworkTestEnvironment.h"

namespace grade_module_test {

using namespace analysis_test;

double degrees(double rise, double run) { return std::atan(rise / run) * 180.0 / std::numbers::pi; }

// What the grade module announced, in order.
struct Announced {
    std::vector<std::pair<std::string, platform::Value>> notes;
    platform::ObserverBag bag;
    Announced() {
        for (const char* name : {kNotifyCurrentGradeChanged, kNotifyCurrentRateOfClimbChanged})
            bag.add(platform::NotificationCenter::defaultCenter().addObserver(
                name, nullptr, [this](const platform::Notification& n) { notes.emplace_back(n.name, n.userObject()); }));
    }
};

class GradeModule : public testsupport::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            std::make_shared<KVHeadlessFrameworkDelegate>(), std::make_shared<KVDefaultFrameworkSettings>(),
            std::make_shared<KVMemoryStorage>(), {SessionModule::moduleClass(), KVFGradeModule::moduleClass()});
        SessionModule::sharedSessionModule()->setCurSession(ride);
        grade = KVFGradeModule::sharedKVFGradeModule();
        ASSERT_TRUE(grade);
    }

    // A position as the pipeline delivers it: appended to the ride, then announced.
    void ride_to(Point p, float speed = 5) {
        auto l = location(p);
        l->setSpeedInMeterPerSecond(speed);
        ride->locationArray().push_back(l);
        if (ride->durationInMilliseconds() < p.ms) ride->setDurationInMilliseconds(p.ms);
        postNotificationNameObjectUserObject(kNotifyGpsDataValid, nullptr, platform::Value::object(l));
    }
    // A tick of the ride's clock.
    void tick(std::int32_t rideMs) {
        ride->setDurationInMilliseconds(rideMs);
        postNotificationNameObjectUserObject(kNotifySessionDurationUpdate, nullptr);
    }
    static void settle() { platform::MainLoop::main().runUntilIdle(); }

    std::shared_ptr<KVSession> ride = std::make_shared<KVSession>();
    std::shared_ptr<KVFGradeModule> grade;
};

TEST_F(GradeModule, NothingIsComputedUntilTheRideRanTenSeconds) {
    ride_to({0, 0, 100});
    ride_to({50, 10000, 110});
    tick(10000);
    settle();
    EXPECT_TRUE(grade->currentGradeNumber().isNull());
    EXPECT_TRUE(grade->currentRateOfClimbNumber().isNull());
    EXPECT_EQ(grade->currentGrade(), 0);
}

TEST_F(GradeModule, TheGradeLooksBackTwentySecondsOfRiding) {
    Announced announced;
    ride_to({0, 0, 100});
    // At 5 m/s the reference lies 100 m back; with less ridden, the grade is 0.
    ride_to({80, 16000, 104});
    EXPECT_TRUE(announced.notes.empty());  // announced one loop turn later
    settle();
    ASSERT_EQ(announced.notes.size(), 1u);
    EXPECT_EQ(announced.notes[0].first, kNotifyCurrentGradeChanged);
    EXPECT_DOUBLE_EQ(announced.notes[0].second.toDouble(), 0.0);

    ride_to({100, 20000, 105});
    ride_to({200, 40000, 110});  // the reference is the position at 100 m itself
    settle();
    EXPECT_NEAR(grade->currentGrade(), degrees(5, 100), 1e-5);
    ride_to({250, 50000, 120});  // 150 m lies between two positions: 107.5 m high there
    settle();
    EXPECT_NEAR(grade->currentGrade(), degrees(12.5, 100), 1e-5);
    EXPECT_NEAR(announced.notes.back().second.toDouble(), degrees(12.5, 100), 1e-5);
}

TEST_F(GradeModule, ARiderStandingStillOrWithoutAltitudeLeavesTheGradeAsItWas) {
    ride_to({0, 0, 100});
    ride_to({100, 20000, 105});
    ride_to({200, 40000, 110});
    settle();
    const double before = grade->currentGradeNumber().toDouble();
    ride_to({200, 45000, 130}, 0);  // the reference is this position: no way, no grade
    ride_to({230, 50000, -32768});  // no altitude: not a 32 km cliff
    settle();
    EXPECT_DOUBLE_EQ(grade->currentGradeNumber().toDouble(), before);
}

TEST_F(GradeModule, RateOfClimbIsTheNetClimbOverTheLastMinute) {
    Announced announced;
    ride_to({0, 0});
    ride_to({200, 40000, 100, 12, 2});
    tick(45000);  // less than a minute: from the start
    settle();
    EXPECT_NEAR(grade->currentRateOfClimb(), 10.0 / 45, 1e-6);

    ride_to({300, 60000, 100, 15, 2});
    ride_to({450, 90000, 100, 21, 2});
    tick(90000);
    settle();
    // A minute back is 30 s into the ride, three quarters of the way to the position at 40 s:
    // ascent 9 and descent 1.5 there.
    EXPECT_NEAR(grade->currentRateOfClimb(), ((21 - 9) - (2 - 1.5)) / 60.0, 1e-6);
    tick(100000);  // at 40 s: the position itself; now carried forward to 100 s
    settle();
    EXPECT_NEAR(grade->currentRateOfClimb(), ((21 - 12) - 0) / 60.0, 1e-6);
    EXPECT_EQ(grade->currentLocationArrayIndexForInterpolation(), 1);

    tick(151000);  // no position within the last minute
    settle();
    EXPECT_EQ(grade->currentRateOfClimbNumber(), platform::Value(0));
    EXPECT_EQ(announced.notes.back().first, kNotifyCurrentRateOfClimbChanged);
    const auto count = announced.notes.size();
    tick(152000);  // the same value again: nothing to announce
    settle();
    EXPECT_EQ(announced.notes.size(), count);
}

TEST_F(GradeModule, AResetClearsBothValuesAndAnnouncesThatNothingIsLeft) {
    ride_to({0, 0, 100});
    ride_to({100, 20000, 105});
    tick(20000);
    settle();
    ASSERT_FALSE(grade->currentGradeNumber().isNull());
    Announced announced;
    postNotificationNameObjectUserObject(kNotifySessionReset, nullptr);
    settle();
    EXPECT_TRUE(grade->currentGradeNumber().isNull());
    EXPECT_TRUE(grade->currentRateOfClimbNumber().isNull());
    EXPECT_EQ(grade->currentLocationArrayIndexForInterpolation(), 0);
    ASSERT_EQ(announced.notes.size(), 2u);
    EXPECT_TRUE(announced.notes[0].second.isNull());
    EXPECT_TRUE(announced.notes[1].second.isNull());
}

// A change is told one loop turn later with the number as it stands then, and only while the
// module that queued it lives: not after it went, even where a new one took its place.
TEST(GradeModulePosts, AQueuedChangeIsToldOnlyWhileItsModuleLives) {
    platform::MainLoop::main().reset();
    Announced announced;
    auto first = std::make_shared<KVFGradeModule>();
    first->setCurrentGradeNumber(platform::Value(1.5));
    first->setCurrentRateOfClimbNumber(platform::Value(0.25f));
    first->setCurrentGradeNumber(platform::Value(2.5));
    EXPECT_TRUE(announced.notes.empty());
    platform::MainLoop::main().runUntilIdle();
    ASSERT_EQ(announced.notes.size(), 3u);
    EXPECT_EQ(announced.notes[0], (std::pair<std::string, platform::Value>(kNotifyCurrentGradeChanged, platform::Value(2.5))));
    EXPECT_EQ(announced.notes[1], (std::pair<std::string, platform::Value>(kNotifyCurrentRateOfClimbChanged, platform::Value(0.25f))));
    EXPECT_EQ(announced.notes[2].second, platform::Value(2.5));

    first->setCurrentGradeNumber(platform::Value(3.0));
    first.reset();
    auto second = std::make_shared<KVFGradeModule>();  // possibly where the first one was
    second->setCurrentRateOfClimbNumber(platform::Value(0.5f));
    platform::MainLoop::main().runUntilIdle();
    ASSERT_EQ(announced.notes.size(), 4u);
    EXPECT_EQ(announced.notes[3], (std::pair<std::string, platform::Value>(kNotifyCurrentRateOfClimbChanged, platform::Value(0.5f))));
}

// A 5 % climb at 5 m/s recorded through the whole framework with the application's modules.
TEST(GradeModuleReplay, ASteadyClimbReadsAsItsGradeAndRateOfClimb) {
    platform::MainLoop::main().reset();
    platform::MainLoop::main().adoptCurrentThreadAsMain();
    KVFramework::resetForTesting();
    platform::Track climb;
    const double metresPerDegree = 6371000.0 * std::numbers::pi / 180.0;
    for (int i = 0; i <= 150; ++i) {  // every 2 s for 5 minutes
        platform::TrackPoint p;
        p.latitude = 48.0 + i * 10.0 / metresPerDegree;
        p.longitude = 11.0;
        p.time = 1'600'000'000.0 + i * 2.0;
        p.elevation = 400.0 + i * 0.5;
        p.horizontalAccuracy = 5;
        p.verticalAccuracy = 5;
        climb.points.push_back(p);
    }
    std::vector<double> grades, rates;
    platform::ObserverBag bag;
    auto& center = platform::NotificationCenter::defaultCenter();
    bag.add(center.addObserver(kNotifyCurrentGradeChanged, nullptr, [&](const platform::Notification& n) {
        if (n.userObject().isNumber()) grades.push_back(n.userObject().toDouble());
    }));
    bag.add(center.addObserver(kNotifyCurrentRateOfClimbChanged, nullptr, [&](const platform::Notification& n) {
        if (n.userObject().isNumber()) rates.push_back(n.userObject().toDouble());
    }));
    KVHeadlessReplay::Options options;  // the application's module list, the grade module last
    const auto result = KVHeadlessReplay::run(climb, options);
    ASSERT_TRUE(result.recorded) << result.error;
    ASSERT_FALSE(grades.empty());
    ASSERT_FALSE(rates.empty());
    EXPECT_NEAR(grades.back(), degrees(5, 100), 0.3);
    EXPECT_NEAR(rates.back(), 0.25, 0.05);
    KVFramework::resetForTesting();
}

}  // namespace grade_module_test
