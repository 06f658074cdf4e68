// Zone borders, the zone of a value, and the time and distance a ride spent in each zone.
#include <gtest/gtest.h>

#include "framework/analysis/KVFCadenceZonesHelper.h"
#include "framework/analysis/KVFGradeModule.h"
#include "framework/analysis/KVFGradeZonesHelper.h"
#include "framework/analysis/KVFHeartRateZonesHelper.h"
#include "framework/analysis/KVSessionStatistic.h"
#include "framework/core/KVFramework.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "support/framework/FrameworkTestEnvironment.h"

namespace zone_statistic_test {

// Six borders enclose five zones, 0 to 4. SetUp puts the same numbers into the settings, so a list
// read from there can be compared with this one.
const std::vector<float> kHeartRateBorders{100, 120, 140, 160, 180, 200};

class Zones : public testsupport::FrameworkTest {
protected:
    // The framework gets the fixture's own settings object, so a border changed through `settings`
    // during a test is what the zone helpers read next.
    void SetUp() override {
        FrameworkTest::SetUp();
        KVFramework::sharedKVFramework()->setSettings(settings);
        settings->setHeartRateZoneBegin(100), settings->setHeartRateZone12(120), settings->setHeartRateZone23(140);
        settings->setHeartRateZone34(160), settings->setHeartRateZone45(180), settings->setHeartRateZoneEnd(200);
        // Five borders make four cadence zones. They begin at 0, so a cadence of 0 lies in zone 0,
        // while a heart rate of 0 lies below its first border.
        settings->setCadenceZoneBegin(0), settings->setCadenceZone12(60), settings->setCadenceZone23(80);
        settings->setCadenceZone34(100), settings->setCadenceZoneEnd(120);
    }
    std::shared_ptr<testsupport::FakeFrameworkSettings> settings = std::make_shared<testsupport::FakeFrameworkSettings>();
};

// Time and distance count from the start of the ride, not from the sample before: samples at 10000
// and 20000 ms make the second one stand for 10000 ms.
std::shared_ptr<KVHeartrate> beat(std::int32_t ms, float metres, std::int32_t bpm) {
    auto h = std::make_shared<KVHeartrate>();
    h->setDuration(ms);
    h->setDistance(metres);
    h->setHeartrate(bpm);
    return h;
}

std::shared_ptr<KVSession> rideLasting(std::int32_t ms, float metres) {
    auto ride = std::make_shared<KVSession>();
    ride->setDurationInMilliseconds(ms);
    ride->setDistanceInMeter(metres);
    return ride;
}

// The end border is the exception: 200 still belongs to zone 4, which starts at 180, and 200.5 is
// the first value here to get -1 again. 119.5 stays in zone 0 because 120 is not reached.
TEST_F(Zones, AValueBelongsToTheZoneOfTheLastBorderAtOrBelowIt) {
    const struct {
        float value;
        int zone;
    } cases[] = {{99, -1}, {100, 0}, {119.5f, 0}, {139, 1}, {180, 4}, {199, 4}, {200, 4}, {200.5f, -1}, {250, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(KVFBaseZonesHelper::zoneForValueInZones(c.value, kHeartRateBorders), c.zone) << c.value;
    // Borders that were never set enclose nothing.
    EXPECT_EQ(KVFBaseZonesHelper::zoneForValueInZones(0, std::vector<float>(6, 0.0f)), -1);
    EXPECT_TRUE(KVFBaseZonesHelper::zonesForSession(nullptr).empty());
}

TEST_F(Zones, ARideCarryingItsOwnBordersUsesThemElseTheSettingsAsTheyAreNow) {
    auto own = std::make_shared<KVSession>();
    own->setHeartRateZoneBegin(95), own->setHeartRateZone12(110), own->setHeartRateZone23(130);
    own->setHeartRateZone34(150), own->setHeartRateZone45(170), own->setHeartRateZoneEnd(185);
    EXPECT_EQ(KVFHeartRateZonesHelper::zonesForSession(own.get()), (std::vector<float>{95, 110, 130, 150, 170, 185}));
    EXPECT_EQ(KVFHeartRateZonesHelper::heartRateZoneForHeartRateAndSession(185, own.get()), 4);

    auto none = std::make_shared<KVSession>();
    // An end of -1 is enough to mark a ride without borders of its own; its other borders are left
    // untouched and the helper still turns to the settings.
    none->setHeartRateZoneEnd(-1);
    EXPECT_EQ(KVFHeartRateZonesHelper::zonesForSession(none.get()), kHeartRateBorders);
    EXPECT_EQ(KVFHeartRateZonesHelper::zonesForSession(nullptr), kHeartRateBorders);
    settings->setHeartRateZoneEnd(210);
    EXPECT_EQ(KVFHeartRateZonesHelper::zonesForSession(none.get()).back(), 210);
    EXPECT_EQ(KVFCadenceZonesHelper::zonesForSession(none.get()), (std::vector<float>{0, 60, 80, 100, 120}));
    EXPECT_EQ(KVFCadenceZonesHelper::cadenceZoneForCadenceAndSession(85, none.get()), 2);
}

TEST_F(Zones, TimeAndDistanceUpToASampleCountInThatSamplesZone) {
    // Samples at 10, 20 and 30 s in zones 0, 1 and 1 of a 40 s ride.
    auto ride = rideLasting(40000, 400);
    // Each sample accounts for the stretch since the one before it: 0 to 10 s goes to 110 bpm in
    // zone 0, then 10 to 20 s to 125 and 20 to 30 s to 139, which makes 20 s in zone 1.
    ride->setHeartrateArray({beat(10000, 100, 110), beat(20000, 200, 125), beat(30000, 300, 139)});
    KVSessionStatistic statistic(ride);
    const auto hr = statistic.statisticForHeartrate();
    // One entry for each of the five zones and a last one for values outside them, which the
    // lookup reports as -1.
    ASSERT_EQ(hr->size(), 6u);
    EXPECT_EQ((*hr)[0].durationInZone(), 10000);
    EXPECT_EQ((*hr)[1].durationInZone(), 20000);
    EXPECT_EQ((*hr)[5].durationInZone(), 10000);  // the rest of the ride: outside, as 0 bpm is
    EXPECT_FLOAT_EQ((*hr)[1].distanceInZone(), 200);
    EXPECT_FLOAT_EQ((*hr)[5].distanceInZone(), 100);
    EXPECT_EQ((*hr)[3].durationInZone(), 0);
    EXPECT_EQ((*hr)[0].overallTraceDuration(), 40000);
    // The shares are of the ride's 40 s, not of the 30 s the samples cover: 10, 20 and 10 s give
    // 0.25, 0.5 and 0.25.
    EXPECT_EQ(KVSessionStatistic::numberArrayForStatistic(*hr), (std::vector<float>{0.25f, 0.5f, 0, 0, 0, 0.25f}));
    EXPECT_FLOAT_EQ((*hr)[1].zoneDistancePercentage(), 0.5f);
}

TEST_F(Zones, ASampleAtTheZoneEndIsInTheLastZoneForTheStatisticsAsForTheLookup) {
    auto ride = rideLasting(20000, 100);
    // The last sample sits at the ride's full 20 s, so no rest is left over and the 10 s in entry
    // 5 come from 201 bpm alone.
    ride->setHeartrateArray({beat(10000, 50, 200), beat(20000, 100, 201)});
    KVSessionStatistic statistic(ride);
    const auto hr = statistic.statisticForHeartrate();
    EXPECT_EQ((*hr)[4].durationInZone(), 10000);
    EXPECT_EQ((*hr)[5].durationInZone(), 10000);
    EXPECT_EQ(KVFHeartRateZonesHelper::heartRateZoneForHeartRateAndSession(200, ride.get()), 4);
    EXPECT_EQ(KVFHeartRateZonesHelper::heartRateZoneForHeartRateAndSession(201, ride.get()), -1);
}

TEST_F(Zones, WithoutSamplesTheWholeRideGoesToTheZoneOfZero) {
    auto ride = rideLasting(60000, 500);
    KVSessionStatistic statistic(ride);
    EXPECT_EQ((*statistic.statisticForCadence())[0].durationInZone(), 60000);  // cadence zones begin at 0
    EXPECT_EQ(statistic.statisticForCadence()->size(), 5u);
    EXPECT_EQ((*statistic.statisticForHeartrate())[5].durationInZone(), 60000);

    // With no length, each share would be 0 divided by 0; the entries must answer 0 and not NaN.
    KVSessionStatistic still(rideLasting(0, 0));
    for (const auto& entry : *still.statisticForHeartrate()) {
        EXPECT_EQ(entry.zoneDurationPercentage(), 0);
        EXPECT_EQ(entry.zoneDistancePercentage(), 0);
    }
}

TEST_F(Zones, StatisticsAreCachedUntilTheTraceGrowsOrAResetAsksAgain) {
    auto ride = rideLasting(30000, 300);
    ride->setHeartrateArray({beat(10000, 100, 150)});
    KVSessionStatistic statistic(ride);
    const auto first = statistic.statisticForHeartrate();
    // Pointers are compared, so equality means the very same list. That is how the check after the
    // border change shows that new settings alone do not renew it.
    EXPECT_EQ(statistic.statisticForHeartrate(), first);
    EXPECT_EQ((*first)[2].durationInZone(), 10000);

    settings->setHeartRateZone23(155);  // 150 bpm now lies in zone 1
    EXPECT_EQ(statistic.statisticForHeartrate(), first);
    statistic.resetStatisticsForHeartrate();
    const auto second = statistic.statisticForHeartrate();
    EXPECT_NE(second, first);
    EXPECT_EQ((*second)[1].durationInZone(), 10000);
    EXPECT_EQ((*first)[2].durationInZone(), 10000);  // a holder keeps its list

    // The sample goes straight into the ride's own array, without a reset, so the statistic has to
    // notice the longer trace by itself.
    ride->heartrateArray().push_back(beat(20000, 200, 150));
    EXPECT_NE(statistic.statisticForHeartrate(), second);
    EXPECT_EQ((*statistic.statisticForHeartrate())[1].durationInZone(), 20000);
}

TEST_F(Zones, GradeZonesRunFromMinus90ToPlus90AroundTheFlatBand) {
    // Outside the range the answer is -1337, not the -1 of the other zones. A border opens the
    // zone above it, so -2 is flat and 2 no longer is, but the end, 90, stays in zone 2.
    const struct {
        float grade;
        int zone;
    } cases[] = {{-90.5f, -1337}, {-90, 0}, {-2.5f, 0}, {-2, 1}, {1.99f, 1}, {2, 2}, {90, 2}, {90.5f, -1337}};
    // Unset flat borders (0) mean -2 and 2.
    settings->setFlatGradeZoneBorderLow(0);
    settings->setFlatGradeZoneBorderHigh(0);
    for (const auto& c : cases) EXPECT_EQ(KVFGradeModule::gradeZoneTypeForGrade(c.grade), c.zone) << c.grade;
    EXPECT_EQ(KVFGradeZonesHelper::zonesForSession(nullptr), (std::vector<float>{-90, -2, 2, 90}));

    settings->setFlatGradeZoneBorderLow(-1);
    settings->setFlatGradeZoneBorderHigh(3);
    EXPECT_EQ(KVFGradeModule::gradeZoneTypeForGrade(-1.5f), 0);
    EXPECT_EQ(KVFGradeModule::gradeZoneTypeForGrade(2.5f), 1);
    EXPECT_EQ(KVFGradeModule::gradeZoneTypeForGrade(std::nanf("")), -1337);
}

}  // namespace zone_statistic_test
