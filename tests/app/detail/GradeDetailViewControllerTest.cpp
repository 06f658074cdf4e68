// The grade screen: whole-percent shares of time and distance per grade zone, the pies they
// feed, and the figures of the uphill and downhill parts in both unit systems.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "app/detail/GradeDetailViewController.h"
#include "framework/core/KVFramework.h"
#include "framework/records/KVFGradeData.h"
#include "support/framework/FakeFrameworkDelegate.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "support/framework/FrameworkTestEnvironment.h"

namespace grade_test {

// Starts the framework with a fake delegate and the fixture's own settings object, so a test can
// switch the unit system through the same object the framework was given.
class GradeDetail : public testsupport::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            std::make_shared<testsupport::FakeFrameworkDelegate>(), settings, nullptr, {});
    }
    // Fills one zone. Type 2 is uphill, 1 flat and 0 downhill; average and max are in degrees, and
    // the minimum is the same for all.
    static void setZone(KVFGradeZoneData& zone, int type, std::int32_t ms, float metres, float average, float max) {
        zone.setZoneType(type);
        zone.setDuration(ms);
        zone.setDistance(metres);
        zone.setAverage(average);
        zone.setMin(0.5f);
        zone.setMax(max);
    }
    std::shared_ptr<GradeDetailViewController> open(std::shared_ptr<KVFGradeData> data) {
        auto screen = std::make_shared<GradeDetailViewController>();
        // The data is set before view() is first called, so that loading the view finds the
        // figures to show.
        screen->setGradeData(std::move(data));
        screen->view();  // loads
        return screen;
    }
    std::shared_ptr<testsupport::FakeFrameworkSettings> settings = std::make_shared<testsupport::FakeFrameworkSettings>();
};

TEST_F(GradeDetail, SharesRoundEachZoneByItself) {
    using G = GradeDetailViewController;
    struct Case {
        std::int32_t up, flat, down;
        std::array<int, 3> shares;
    };
    // Shares are rounded one by one and need not add up to 100: 1, 2 and 5 of 8 are 12.5, 25 and
    // 62.5 %, shown as 13, 25 and 63, which is 101, while three equal parts give 99. A total of
    // zero gives three zeros.
    for (const Case& c : {Case{1800000, 3600000, 1800000, {25, 50, 25}}, Case{1, 1, 1, {33, 33, 33}},
                          Case{0, 0, 0, {0, 0, 0}}, Case{1, 2, 5, {13, 25, 63}}, Case{0, 7, 0, {0, 100, 0}}})
        EXPECT_EQ(G::timeShares(c.up, c.flat, c.down), c.shares) << c.up << "/" << c.flat << "/" << c.down;
    EXPECT_EQ(G::distanceShares(1000, 1000, 1000), (std::array<int, 3>{33, 33, 33}));
    EXPECT_EQ(G::distanceShares(0, 0, 0), (std::array<int, 3>{0, 0, 0}));
    // Under a metre in all there is no whole metre to share.
    EXPECT_EQ(G::distanceShares(0.2f, 0.3f, 0.1f), (std::array<int, 3>{0, 0, 0}));
}

TEST_F(GradeDetail, ScreenShowsSharesPiesAndZoneFigures) {
    auto data = std::make_shared<KVFGradeData>();
    // The times add up to two hours and the distances to 24 km, so uphill and downhill each have
    // 25 % and flat has 50 % of both.
    setZone(data->upwardZone(), 2, 1800000, 6000, 3.0f, 8.0f);
    setZone(data->flatZone(), 1, 3600000, 12000, 0.5f, 1.5f);
    setZone(data->downwardZone(), 0, 1800000, 6000, 5.0f, 11.0f);
    auto screen = open(data);
    EXPECT_EQ(screen->title(), "Grade");
    const auto& d = screen->durationZones();
    EXPECT_EQ(d[0].title->text(), "Uphill");
    EXPECT_EQ(d[2].title->text(), "Downhill");
    EXPECT_EQ(d[0].percentage->text(), "25");
    EXPECT_EQ(d[1].percentage->text(), "50");
    EXPECT_EQ(d[0].value->text(), "00:30:00");
    EXPECT_EQ(d[1].value->text(), "01:00:00");
    EXPECT_EQ(screen->distanceZones()[1].percentage->text(), "50");
    EXPECT_EQ(screen->distanceZones()[0].value->text(), "6.0 km");
    // Pie slices uphill, flat, downhill from the fractions.
    const auto& slices = screen->durationPieChart()->values();
    ASSERT_EQ(slices.size(), 3u);
    // The slices carry the zone type, so uphill comes first with type 2 and downhill last with
    // type 0.
    EXPECT_EQ(slices[0].zone, 2);
    EXPECT_FLOAT_EQ(slices[0].percentage, 0.25f);
    EXPECT_FLOAT_EQ(slices[1].percentage, 0.50f);
    EXPECT_EQ(slices[2].zone, 0);
    EXPECT_FLOAT_EQ(screen->durationPieChart()->radius(), 48);
    // Grades in whole percent: 5 degrees is 9 %.
    EXPECT_EQ(screen->downZone().averageValue->text(), "9 %");
    EXPECT_EQ(screen->upZone().maxValue->text(), "14 %");
    EXPECT_EQ(screen->upZone().distanceValue->text(), "6.0 km");
    EXPECT_EQ(screen->upZone().averageLabel->text(), "Avg");
    EXPECT_EQ(screen->upZone().maxLabel->text(), "Max");
    // The panels are stacked, the info panels side by side, all inside the scrolled content.
    EXPECT_LT(screen->durationChartContainerView()->frame().maxY(), screen->distanceChartContainerView()->frame().y());
    // An equal top edge is what puts the two info panels side by side.
    EXPECT_FLOAT_EQ(screen->upZone().container->frame().y(), screen->downZone().container->frame().y());
    EXPECT_GE(screen->scrollView()->contentSize().height, screen->upZone().container->frame().maxY());
}

TEST_F(GradeDetail, InvalidZonesKeepTheirPlaceholdersAndImperialShowsMiles) {
    // Has to come before open(), which writes the texts in the unit set at that time.
    settings->setIsMetric(false);
    auto data = std::make_shared<KVFGradeData>();
    // One mile in metres, and the flat zone has two, so the expected texts are whole miles.
    setZone(data->upwardZone(), 2, 600000, 1609.344f, 4.0f, 6.0f);
    setZone(data->flatZone(), 1, 600000, 3218.688f, 0.5f, 1.0f);  // no downhill at all
    auto screen = open(data);
    EXPECT_EQ(screen->upZone().distanceValue->text(), "1.0 mi");
    EXPECT_EQ(screen->distanceZones()[1].value->text(), "2.0 mi");
    EXPECT_EQ(screen->durationZones()[0].value->text(), "00:10:00");
    // The untouched downhill zone keeps the dash for its figures, but its share is still worked
    // out and reads 0, since it adds no time to the total.
    EXPECT_EQ(screen->downZone().averageValue->text(), "-");
    EXPECT_EQ(screen->downZone().distanceValue->text(), "-");
    EXPECT_EQ(screen->durationZones()[2].percentage->text(), "0");

    // No statistics at all: every share 0, the pies empty.
    auto empty = open(std::make_shared<KVFGradeData>());
    for (const auto& z : empty->durationZones()) EXPECT_EQ(z.percentage->text(), "0");
    // With a total of zero there are no fractions to draw, so the pie has no arcs at all.
    EXPECT_TRUE(empty->durationPieChart()->arcs().empty());
}

}  // namespace grade_test
