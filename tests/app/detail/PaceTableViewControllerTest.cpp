// The split table: splits cut from a ride's own traces at 1, 2, 5 or 10 km or miles, the
// fastest split and the largest climb, the history and live layouts of the table, and the
// chosen split length kept across openings.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/detail/PaceTableCell.h"
#include "app/detail/PaceTableViewController.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVNotifications.h"
#include "framework/records/KVCadence.h"
#include "framework/records/KVHeartrate.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSession.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/analytics/Analytics.h"
#include "support/framework/FakeFrameworkDelegate.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "support/framework/FrameworkTestEnvironment.h"
#include "ui/Window.h"

namespace pacetable_test {

class PaceTable : public testsupport::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            std::make_shared<testsupport::FakeFrameworkDelegate>(), settings, nullptr, {});
    }
    void TearDown() override {
        window.reset();
        platform::UserDefaults::standard().synchronize();  // before the data folder goes
        FrameworkTest::TearDown();
    }
    // A position at `metres` and `seconds` into the ride with `climbed` metres of ascent so far.
    static void addPosition(KVSession& ride, float metres, double seconds, float climbed = 0) {
        auto p = std::make_shared<KVLocation>();
        p->setDistanceInMeter(metres);
        p->setSessionDurationInMilliseconds(std::int32_t(seconds * 1000));
        p->setElevationGain(climbed);
        ride.locationArray().push_back(p);
    }
    // 100 m every 20 s (18 km/h) up to `metres`, climbing 3 m per 100 m in the third kilometre.
    static std::shared_ptr<KVSession> steadyRide(int metres) {
        auto ride = std::make_shared<KVSession>();
        float climbed = 0;
        for (int m = 0; m <= metres; m += 100) {
            if (m > 2000 && m <= 3000) climbed += 3;
            addPosition(*ride, float(m), m / 5.0, climbed);
        }
        return ride;
    }
    std::shared_ptr<PaceTableViewController> open(std::shared_ptr<KVSession> ride, bool history) {
        auto screen = std::make_shared<PaceTableViewController>();
        screen->setShowInHistory(history);
        screen->setSession(std::move(ride));
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
        return screen;
    }
    static std::vector<std::string> rowTexts(PaceTableViewController& screen, int row) {
        auto& table = *screen.tableView();
        auto cell = std::dynamic_pointer_cast<PaceTableCell>(
            screen.tableViewDataSource()->tableViewCellForRowAtIndexPath(table, ui::IndexPath{0, row}));
        return {cell->distanceLabel()->text(), cell->speedLabel()->text(), cell->climbLabel()->text(),
                cell->cadenceLabel()->text(), cell->heartrateLabel()->text()};
    }

    std::shared_ptr<testsupport::FakeFrameworkSettings> settings = std::make_shared<testsupport::FakeFrameworkSettings>();
    std::shared_ptr<ui::Window> window;
};

TEST_F(PaceTable, RideOf5point3KilometresInHistoryAndLive) {
    auto ride = steadyRide(5300);
    auto history = open(ride, true);
    EXPECT_EQ(history->title(), "Split Table");
    const auto& rows = history->paceTableArray();
    ASSERT_EQ(rows.size(), 6u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(rows[i].distanceMark, (i + 1) * 1000);
    EXPECT_EQ(rows[5].distanceMark, 5300);
    EXPECT_EQ(history->tableView()->numberOfRowsInSection(0), 6);
    // Every split ends on the first point past its mark: 1100 m in 220 s, then 1000 m each.
    EXPECT_FLOAT_EQ(rows[0].speedInMPS, 5.0f);
    EXPECT_EQ(rowTexts(*history, 0), (std::vector<std::string>{"1", "18.0", "0", "-", "-"}));
    // The third split runs from the point at 2100 m to the one at 3100 m: 27 of the 30 m.
    EXPECT_EQ(rowTexts(*history, 2), (std::vector<std::string>{"3", "18.0", "27", "-", "-"}));
    EXPECT_EQ(rowTexts(*history, 5)[0], "5.3");
    // The climb of the third kilometre is the largest; no split is faster than the first.
    EXPECT_TRUE(rows[2].hasMaxElevation);
    EXPECT_TRUE(rows[0].hasMaxSpeed);
    EXPECT_EQ(history->maxSpeedValueLabel()->text(), "18.0");
    EXPECT_EQ(history->maxElevationValueLabel()->text(), "27");
    EXPECT_EQ(history->maxSpeedUnitLabel()->text(), "kph");

    // Live: the running split in the section header, the five done ones newest first.
    auto live = open(ride, false);
    auto& table = *live->tableView();
    ASSERT_EQ(table.numberOfRowsInSection(0), 5);
    EXPECT_EQ(rowTexts(*live, 0)[0], "5");
    EXPECT_EQ(rowTexts(*live, 4)[0], "1");
    auto header = std::dynamic_pointer_cast<PaceTableCell>(live->tableViewDataSource()->tableViewViewForHeaderInSection(table, 0));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->distanceLabel()->text(), "5.3");

    // A new valid position recomputes the shown table.
    addPosition(*ride, 6100, 6100 / 5.0);
    addPosition(*ride, 6200, 6200 / 5.0);
    platform::NotificationCenter::defaultCenter().post(kNotifyGpsDataValid, nullptr);
    EXPECT_EQ(table.numberOfRowsInSection(0), 6);
}

TEST_F(PaceTable, EdgesOfTheCut) {
    struct Case {
        const char* what;
        std::vector<std::pair<float, double>> points;  // metres, seconds
        std::vector<std::int32_t> marks;
        std::vector<float> speeds;
    };
    const Case cases[] = {
        {"a jump over a mark gives the mark passed the speed before", {{0, 0}, {900, 180}, {2100, 420}, {2500, 500}},
         {1000, 2000, 2500}, {2100.0f / 420, 2100.0f / 420, 5.0f}},
        {"points that share a duration give speed 0", {{0, 0}, {600, 0}, {1200, 0}, {1300, 0}}, {1000, 1300}, {0, 0}},
        {"no positions: one empty split", {}, {0}, {0}},
        {"a single position is the last split", {{40, 10}}, {40}, {0}},
    };
    for (const Case& c : cases) {
        KVSession ride;
        for (auto [m, s] : c.points) addPosition(ride, m, s);
        const auto splits = PaceTableViewController::computeSplits(ride, 1000);
        ASSERT_EQ(splits.rows.size(), c.marks.size()) << c.what;
        for (std::size_t i = 0; i < c.marks.size(); ++i) {
            EXPECT_EQ(splits.rows[i].distanceMark, c.marks[i]) << c.what << " row " << i;
            EXPECT_NEAR(splits.rows[i].speedInMPS, c.speeds[i], 1e-4) << c.what << " row " << i;
            EXPECT_EQ(splits.rows[i].upwardInMeter, 0) << c.what;
        }
    }
}

TEST_F(PaceTable, RideWithoutPositionsShowsOneEmptyRowInHistoryAndNoneLive) {
    auto history = open(std::make_shared<KVSession>(), true);
    EXPECT_EQ(rowTexts(*history, 0), (std::vector<std::string>{"0.0", "0.0", "0", "-", "-"}));
    EXPECT_EQ(history->maxSpeedValueLabel()->text(), "0.0");
    EXPECT_EQ(history->maxElevationValueLabel()->text(), "0");
    EXPECT_FALSE(history->paceTableArray()[0].hasMaxSpeed);
    auto live = open(std::make_shared<KVSession>(), false);
    EXPECT_EQ(live->tableView()->numberOfRowsInSection(0), 0);
}

TEST_F(PaceTable, CadenceAndHeartRatePerSplit) {
    auto ride = steadyRide(2500);  // splits end at 1100, 2100 and 2500 m
    // 90 rpm throughout; a sample every 20 s from the start.
    for (int m = 0; m <= 2500; m += 100) {
        auto c = std::make_shared<KVCadence>();
        c->setDistance(float(m));
        c->setDuration(m / 5 * 1000);
        c->setTotalCrankRevolutions(m / 5 * 90 / 60);
        ride->cadenceArray().push_back(c);
    }
    // The heart-rate sensor came late (at 1500 m, 300 s in) and read 120, then 150 from 2000 m on.
    for (int m = 1500; m <= 2500; m += 100) {
        auto h = std::make_shared<KVHeartrate>();
        h->setDistance(float(m));
        h->setDuration(m / 5 * 1000);
        h->setHeartrate(m < 2000 ? 120 : 150);
        ride->heartrateArray().push_back(h);
    }
    const auto splits = PaceTableViewController::computeSplits(*ride, 1000);
    ASSERT_EQ(splits.rows.size(), 3u);
    for (const auto& row : splits.rows) EXPECT_NEAR(row.cadence, 90, 0.01);
    // The first reading, at 1500 m, ends the first split and holds from the ride's start; the
    // second split's average stays within its readings.
    EXPECT_FLOAT_EQ(splits.rows[0].heartrate, 120);
    EXPECT_GE(splits.rows[1].heartrate, 120);
    EXPECT_LE(splits.rows[1].heartrate, 150);
    EXPECT_FLOAT_EQ(splits.rows[2].heartrate, 150);

    auto history = open(ride, true);
    EXPECT_EQ(rowTexts(*history, 0)[3], "90");
    EXPECT_EQ(rowTexts(*history, 0)[4], "120");
    EXPECT_EQ(rowTexts(*history, 2)[4], "150");
}

TEST_F(PaceTable, ALateSensorDoesNotLiftTheFirstSplitAboveItsReadings) {
    auto ride = steadyRide(1500);
    // First reading 600 s into the ride, then one a second, all 100.
    for (int s = 600; s <= 300 + 600; ++s) {
        auto h = std::make_shared<KVHeartrate>();
        h->setDistance(float(s - 600));
        h->setDuration(s * 1000);
        h->setHeartrate(100);
        ride->heartrateArray().push_back(h);
    }
    const auto splits = PaceTableViewController::computeSplits(*ride, 1000);
    EXPECT_NEAR(splits.rows[0].heartrate, 100, 0.01);
}

TEST_F(PaceTable, SplitLengthsInBothUnitSystems) {
    using P = PaceTableViewController;
    EXPECT_EQ(P::intervalForSegment(0, true), 1000);
    EXPECT_EQ(P::intervalForSegment(3, true), 10000);
    EXPECT_EQ(P::intervalForSegment(7, true), 1000);
    EXPECT_EQ(P::intervalForSegment(0, false), 1609);
    EXPECT_EQ(P::intervalForSegment(1, false), 3218);
    EXPECT_EQ(P::intervalForSegment(2, false), 8046);
    EXPECT_EQ(P::intervalForSegment(3, false), 16093);

    // Imperial with the 5-mile segment: cut at 8046 and 16092 m, labelled 5 and 10 miles.
    settings->setIsMetric(false);
    platform::UserDefaults::standard().setInt(P::kSelectedSplitSegmentKey, 2);
    auto screen = open(steadyRide(20000), true);
    EXPECT_EQ(screen->splitDistanceControl()->titleForSegmentAtIndex(2), "5 mi");
    ASSERT_EQ(screen->paceTableArray().size(), 3u);
    EXPECT_EQ(screen->paceTableArray()[0].distanceMark, 8046);
    EXPECT_EQ(screen->paceTableArray()[1].distanceMark, 16092);
    EXPECT_EQ(rowTexts(*screen, 0)[0], "5");
    EXPECT_EQ(rowTexts(*screen, 1)[0], "10");
    EXPECT_EQ(rowTexts(*screen, 1)[1], "11.2");  // 18 km/h in mph
    EXPECT_EQ(screen->maxSpeedUnitLabel()->text(), "mph");
    EXPECT_EQ(screen->maxElevationValueLabel()->text(), "98");  // 30 m in feet: 2100 m lies in the first split
    std::vector<std::string> units;
    for (const auto& l : screen->columnUnitLabels()) units.push_back(l->text());
    EXPECT_EQ(units, (std::vector<std::string>{"mi", "mph", "ft", "rpm", "bpm"}));
}

TEST_F(PaceTable, TheChosenSplitLengthIsKeptAndReported) {
    auto& defaults = platform::UserDefaults::standard();
    auto first = open(steadyRide(5300), true);
    EXPECT_EQ(defaults.integerForKey(PaceTableViewController::kSelectedSplitSegmentKey), 0);
    EXPECT_TRUE(defaults.hasKey(PaceTableViewController::kSelectedSplitSegmentKey));
    auto control = first->splitDistanceControl();
    control->setSelectedSegmentIndex(1);
    control->sendActionsForControlEvents(ui::ValueChanged);
    EXPECT_EQ(first->paceTableArray().size(), 3u);  // 2, 4 and 5.3 km

    auto again = open(steadyRide(5300), false);
    EXPECT_EQ(again->splitDistanceControl()->selectedSegmentIndex(), 1);
    again->splitDistanceControl()->setSelectedSegmentIndex(3);
    again->splitDistanceControl()->sendActionsForControlEvents(ui::ValueChanged);

    std::vector<std::pair<std::string, std::int64_t>> events;
    for (const auto& e : platform::Analytics::shared().events())
        if (e.name.starts_with("SportSession.SplitTable"))
            events.emplace_back(e.name, e.parameters.at("IntervalDistance").toInt());
    EXPECT_EQ(events, (std::vector<std::pair<std::string, std::int64_t>>{
                          {"SportSession.SplitTable.DistanceChanged.History", 2},
                          {"SportSession.SplitTable.DistanceChanged.Live", 10}}));
}

}  // namespace pacetable_test
