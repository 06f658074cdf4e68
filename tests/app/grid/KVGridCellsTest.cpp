/*
 * Feeds rides, sensor readings and module values to single cells and reads the text, zone bars and
 * buttons they show. A value goes two steps: it is stored in its source, then a notification,
 * posted by the test or by the source itself, tells the cell to read it. Reading happens at the
 * notification, while the labels may be filled as late as the next layout. The clock cells run on
 * timers of the virtual main loop instead, so the time is set before they are built. Cells that
 * need zones, a slot or a grid-wide refresh are placed in a grid from rideGrid().
 */
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>

#include "GridTestSupport.h"
#include "app/grid/KVDataClockView.h"
#include "app/grid/KVDataGradeValueView.h"
#include "app/grid/KVDataGridView.h"
#include "app/grid/KVDataIPodView.h"
#include "app/grid/KVDataModuleValueView.h"
#include "app/grid/KVDataMultipleSensorValueView.h"
#include "app/grid/KVDataRouteInfoView.h"
#include "app/grid/KVDataSensorValueView.h"
#include "app/grid/KVDataSensorZoneView.h"
#include "app/grid/KVDataTimeView.h"
#include "app/grid/KVDataValueView.h"

namespace {

using gridtest::GridTest;

class GridCellsTest : public GridTest {
protected:
    // A grid as on the ride screen, for the cells that ask it (zones) or need placing.
    std::shared_ptr<KVDataGridView> rideGrid() {
        auto grid = std::make_shared<KVDataGridView>(ui::Rect(0, 0, 320, 195));
        grid->setPadding(4);
        grid->setDataViewPadding(2);
        grid->setSettingsButtonPosition({1, 2});
        return grid;
    }
    // What a cell shows now, whatever its kind.
    static std::string shown(KVDataView& c) {
        if (auto* v = dynamic_cast<KVDataValueView*>(&c)) return gridtest::shownText(*v);
        if (auto* t = dynamic_cast<KVDataTimeView*>(&c)) return t->timeLabel().text();
        if (auto* m = dynamic_cast<KVDataMultipleValueView*>(&c)) {
            std::string out;
            for (std::size_t i = 0; i < m->valueLabels().size(); ++i)
                out += (i ? " | " : "") + m->valueLabels()[i]->intValueLabel().text() + " " + m->unitLabels()[i]->text();
            return out;
        }
        return "?";
    }
    // The virtual clock at this local time of day (the system time zone) on 13 September 2020.
    static void setLocalTime(int hour, int minute, double second) {
        std::tm t{};
        t.tm_year = 120;
        t.tm_mon = 8;
        t.tm_mday = 13;
        t.tm_hour = hour;
        t.tm_min = minute;
        t.tm_sec = 0;
        t.tm_isdst = -1;
        const std::time_t base = std::mktime(&t);
        loop().reset(static_cast<std::int64_t>((double(base) + second) * 1000.0));
        loop().adoptCurrentThreadAsMain();
    }
};

TEST_F(GridCellsTest, EveryKindRefreshesFromItsNotification) {
    auto ride = startRide();
    ASSERT_TRUE(ride);
    auto grid = rideGrid();
    // The cases share one ride and one set of sensors, so a value set by one is still there for
    // the next. Expected texts follow from unit changes: 1000 m in 200 s is 5 m/s or 18 kph, 0.3 s
    // per metre is 300 s or 05:00 per km, 200 s over 500 m is 400 s or 06:40 per km, 0.5 m/s is 30
    // m/min, and 3725.4 s is 1 h 2 min 5 s.
    struct Case {
        const char* cell;
        std::function<void()> change;  // the new value where the cell reads it
        const char* notification;      // nullptr: the change posts it
        const char* shown;
    } cases[] = {
        {"distance", [&] { ride->setDistanceInMeter(12345); }, kNotifyDistanceHasChanged, "12.35 km"},
        {"avgSpeed", [&] { ride->setDistanceInMeter(1000), ride->setDurationInMilliseconds(200000); },
         kNotifySessionDurationUpdate, "18.00 kph"},
        {"maxSpeed", [&] { ride->setMaxSpeedInMeterPerSecond(10); }, kNotifySpeedHasChanged, "36.00 kph"},
        {"pace", [&] { ride->setCurPaceInSecondsPerMeter(0.3f); }, kNotifySpeedHasChanged, "05:00 min/km"},
        {"avgPace", [&] { ride->setDistanceInMeter(500), ride->setDurationInMilliseconds(200000); },
         kNotifyDistanceHasChanged, "06:40 min/km"},
        {"calories", [&] { ride->setKCalOverride(321); }, kNotifySessionDurationUpdate, "321 cal"},
        {"elevationUp", [&] { ride->setElevationGain(123.6f); }, kNotifyGpsDataValid, "124 m"},
        {"elevationDown", [&] { ride->setElevationLoss(40.2f); }, kNotifyGpsDataValid, "40 m"},
        {"speed", [&] { reading(KVSensor::kTypeWheelSpeed, 8.3f); }, nullptr, "29.88 kph"},
        {"altitude", [&] { KVElevationModule::sharedKVElevationModule()->setCurrentElevation(512.4f); },
         kNotifyGpsDataValid, "512 m"},
        {"heartrate", [&] { reading(KVSensor::kTypeHeartRate, 143); }, kNotifyHeartrateNewData, "143 bpm"},
        {"cadence", [&] { reading(KVSensor::kTypeCadence, 88); }, kNotifyNewDataForSensor, "88 rpm"},
        {"grade", [&] { KVFGradeModule::sharedKVFGradeModule()->setCurrentGradeNumber(2.0); }, nullptr, "3 %"},
        {"climbRate", [&] { KVFGradeModule::sharedKVFGradeModule()->setCurrentRateOfClimbNumber(0.5f); }, nullptr,
         "30 m/min"},
        {"duration", [&] { ride->setDurationInMilliseconds(3725400); }, kNotifySessionDurationUpdate, "01:02:05"},
        // Each sub-value takes its reading on its own notification.
        {"multipleSensors",
         [&] {
             // The sensors cell listens to one notification per sub-value here: two are posted in
             // this case and the third by the loop below. 8.3 m/s is 29.88 kph, which this cell
             // rounds to 30 where the speed cell shows two decimals.
             reading(KVSensor::kTypeHeartRate, 150), reading(KVSensor::kTypeCadence, 90);
             post(kNotifyNewDataForSensor), post(kNotifySpeedHasChanged);
         },
         kNotifyHeartrateNewData, "150 bpm | 30 kph | 90 rpm"},  // the wheel sensor of "speed"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        auto cell = KVDataViewDefaults::newDataViewWithName(c.cell);
        ASSERT_TRUE(cell);
        grid->setDataViewAtPosition(cell, {0, 0});
        const std::string before = shown(*cell);
        c.change();
        if (c.notification) post(c.notification);
        loop().runUntilIdle();  // the grade module announces a turn of the loop later
        EXPECT_EQ(shown(*cell), c.shown) << "before: " << before;
        // Guards the case itself: had the cell shown this text beforehand, the comparison above
        // would prove nothing.
        EXPECT_NE(before, c.shown);
    }
}

// Cells skip a value that comes again unchanged and read only the sub-value notified: neither
// may leave a stale text when what the text is made of changed some other way.
TEST_F(GridCellsTest, SkippedRefreshesNeverLeaveAStaleText) {
    auto ride = startRide();
    ASSERT_TRUE(ride);
    auto grid = rideGrid();

    auto distance = KVDataViewDefaults::newDataViewWithName("distance");
    grid->setDataViewAtPosition(distance, {0, 0});
    // The steps run in order, as a wrongly skipped refresh shows up against the step before it.
    // 12345 m is 12.35 km or 12345 / 1609.344 = 7.67 mi, so a cell that compared the number alone
    // would keep the kilometres. -0.0f equals 0 in a comparison but prints with a minus sign
    // unless it is normalised.
    struct Step {
        float metres;
        bool metric;
        const char* shown;
    } steps[] = {
        {12345, true, "12.35 km"}, {12345, false, "7.67 mi"},  // same value, other unit
        {12345, true, "12.35 km"}, {20000, true, "20.00 km"},
        {12345, true, "12.35 km"},  // back to an earlier value
        {0, true, "0.00 km"},       {-0.0f, true, "0.00 km"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.shown);
        settings->setIsMetric(step.metric);
        ride->setDistanceInMeter(step.metres);
        post(kNotifyDistanceHasChanged);
        EXPECT_EQ(shown(*distance), step.shown);
    }
    // Another formatter, same value and unit system: its unit.
    auto cell = std::dynamic_pointer_cast<KVDataValueView>(distance);
    ASSERT_TRUE(cell);
    // Distance and unit system are as before; just the formatter differs, so it must count in
    // deciding whether the text is stale.
    cell->setSessionValueFormatter(KVValueFormatter::formatterWithClassName("KVValueElevationFormatter"));
    post(kNotifyDistanceHasChanged);
    EXPECT_EQ(cell->unitsLabel().text(), "m");

    // One sensor's reading changes, the others' stay: only the notified sub-value is read again.
    auto sensors = KVDataViewDefaults::newDataViewWithName("multipleSensors");
    grid->setDataViewAtPosition(sensors, {1, 0});
    reading(KVSensor::kTypeHeartRate, 140);
    reading(KVSensor::kTypeCadence, 80);
    post(kNotifySensorStatusChangedForSensor);
    EXPECT_EQ(shown(*sensors), "140 bpm | - kph | 80 rpm");
    reading(KVSensor::kTypeHeartRate, 150);
    // Cadence has already changed to 85, but its own notification is yet to come, so 80 is still
    // shown after the heart rate one.
    reading(KVSensor::kTypeCadence, 85);
    post(kNotifyHeartrateNewData);
    EXPECT_EQ(shown(*sensors), "150 bpm | - kph | 80 rpm");
    post(kNotifyNewDataForSensor);
    EXPECT_EQ(shown(*sensors), "150 bpm | - kph | 85 rpm");
    reading(KVSensor::kTypeHeartRate, 140);  // back to the first reading
    post(kNotifyHeartrateNewData);
    EXPECT_EQ(shown(*sensors), "140 bpm | - kph | 85 rpm");
    sensors->update();  // a whole refresh reads every sub-value
    EXPECT_EQ(shown(*sensors), "140 bpm | - kph | 85 rpm");
    // The unit system changes between two readings: the next refresh shows the new unit.
    settings->setIsMetric(false);
    // The speed sub-value still has no number, yet its unit text must change: "-" before and after
    // is no reason to skip.
    post(kNotifySpeedHasChanged);
    EXPECT_EQ(shown(*sensors), "140 bpm | - mph | 85 rpm");
    settings->setIsMetric(true);

    // The grade starts invalid at 0 ("-"); a valid grade of 0 is the same number, another text.
    auto grade = KVDataViewDefaults::newDataViewWithName("grade");
    grid->setDataViewAtPosition(grade, {0, 1});
    EXPECT_EQ(shown(*grade), "- %");
    // Zero equals the module's starting number, so a cell that compared numbers alone would keep
    // the dash; validity has to be part of the comparison.
    KVFGradeModule::sharedKVFGradeModule()->setCurrentGradeNumber(0);
    loop().runUntilIdle();
    EXPECT_EQ(shown(*grade), "0 %");
}

// Values come far more often than frames: the pass that lays the grid out before it is drawn
// shows the last value each cell was given, read as it was when its notification came.
TEST_F(GridCellsTest, TheLayoutBeforeAFrameShowsTheLastValues) {
    auto ride = startRide();
    ASSERT_TRUE(ride);
    auto grid = rideGrid();
    auto distance = std::dynamic_pointer_cast<KVDataValueView>(KVDataViewDefaults::newDataViewWithName("distance"));
    auto duration = std::dynamic_pointer_cast<KVDataTimeView>(KVDataViewDefaults::newDataViewWithName("duration"));
    auto sensors =
        std::dynamic_pointer_cast<KVDataMultipleSensorValueView>(KVDataViewDefaults::newDataViewWithName("multipleSensors"));
    ASSERT_TRUE(distance && duration && sensors);
    grid->setDataViewAtPosition(distance, {0, 0});
    grid->setDataViewAtPosition(duration, {1, 0});
    grid->setDataViewAtPosition(sensors, {0, 1});
    // The labels a frame draws, held as the drawing does (not asked of the cell).
    ui::Label& whole = distance->valueLabel().intValueLabel();
    ui::Label& time = duration->timeLabel();
    ui::Label& heartrate = sensors->valueLabels()[0]->intValueLabel();
    ui::Label& cadence = sensors->valueLabels()[2]->intValueLabel();
    grid->layoutIfNeeded();

    // Three values without a layout between them: the last, 7300 m, must win and read "7" and
    // ".30".
    for (float metres : {1000.0f, 2500.0f, 7300.0f}) {
        ride->setDistanceInMeter(metres);
        post(kNotifyDistanceHasChanged);
    }
    for (int ms : {1000, 2000, 3725400}) {
        ride->setDurationInMilliseconds(ms);
        post(kNotifySessionDurationUpdate);
    }
    reading(KVSensor::kTypeHeartRate, 150);
    reading(KVSensor::kTypeCadence, 90);
    post(kNotifySensorStatusChangedForSensor);
    reading(KVSensor::kTypeHeartRate, 151);
    post(kNotifyHeartrateNewData);
    // Changed after the last notification: not what the cell was told.
    ride->setDistanceInMeter(9999);
    ride->setDurationInMilliseconds(0);
    reading(KVSensor::kTypeHeartRate, 160);

    grid->layoutIfNeeded();
    EXPECT_EQ(whole.text(), "7");
    EXPECT_EQ(distance->valueLabel().decimalValueLabel()->text(), ".30");
    EXPECT_EQ(time.text(), "01:02:05");
    EXPECT_EQ(heartrate.text(), "151");
    EXPECT_EQ(cadence.text(), "90");

    // Nothing new: the next frame's layout changes nothing.
    grid->layoutIfNeeded();
    EXPECT_EQ(whole.text(), "7");
    EXPECT_EQ(time.text(), "01:02:05");
}

TEST_F(GridCellsTest, ZoneBarExamples) {
    // A zone reaches from above its lower border up to and including its upper one, and fills four
    // bars in proportion, in whole bars. 140 lies in zone 3 (133 to 152): 7 / 19 * 4 = 1.47 gives
    // one bar there after two full boxes. 152 still fills zone 3, while 152.5 is zone 4 with 0.5 /
    // 19 * 4 = 0.1, no bar yet. At 95 or less the zone is 0; 200, beyond the last border, stays in
    // zone 5 with its boxes full.
    struct Case {
        float value;
        int zone;
        std::vector<int> bars;  // per box
    } cases[] = {
        {90, 0, {0, 0, 0, 0, 0}},   {95, 0, {0, 0, 0, 0, 0}},   {140, 3, {4, 4, 1, 0, 0}},
        {152, 3, {4, 4, 4, 0, 0}},  {152.5f, 4, {4, 4, 4, 0, 0}}, {200, 5, {4, 4, 4, 4, 4}},
        {114, 1, {4, 0, 0, 0, 0}},  {-1, 0, {0, 0, 0, 0, 0}},
    };
    KVDataSensorZoneView bar({13, 43, 130, 15});
    bar.setSensorZones({95, 114, 133, 152, 171, 190});
    EXPECT_EQ(bar.numberOfZones(), 5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        bar.setSensorValue(c.value);
        EXPECT_EQ(bar.currentZone(), c.zone);
        std::vector<int> bars;
        for (int box = 0; box < bar.numberOfZones(); ++box) bars.push_back(bar.barsInZone(box));
        EXPECT_EQ(bars, c.bars);
    }
    // Drawn: five outlines and the bars of the example (140: 4 + 4 + 1), box 1's first bar at x 26.
    bar.setSensorValue(140);
    ui::RecordingContext ctx;
    bar.draw(ctx, bar.bounds());
    EXPECT_EQ(ctx.count(ui::DrawOp::Kind::Stroke), 5u);
    ASSERT_EQ(ctx.count(ui::DrawOp::Kind::Fill), 9u);
    std::vector<float> xs;
    for (const auto& op : ctx.ops)
        if (op.kind == ui::DrawOp::Kind::Fill) xs.push_back(op.path.bounds().x());
    // Bars stand 4 apart within a box and boxes 23 apart: 3, 7, 11, 15, then 3 + 23 = 26 onwards,
    // and the single bar of the third box at 3 + 46 = 49.
    EXPECT_EQ(xs, (std::vector<float>{3, 7, 11, 15, 26, 30, 34, 38, 49}));
}

TEST_F(GridCellsTest, EqualOrMissingBordersDrawNoBars) {
    KVDataSensorZoneView bar({13, 43, 130, 15});
    ui::RecordingContext none;
    bar.setSensorValue(150);
    bar.draw(none, bar.bounds());
    EXPECT_TRUE(none.ops.empty());
    // One flat or falling pair of borders empties the whole bar, even for 100 in the second set,
    // where it lies in the sound zone from 95 to 114. A zone without width offers no share to
    // fill, so the boxes are drawn and left empty.
    for (const std::vector<float>& borders : {std::vector<float>{0, 0, 0, 0, 0, 0},
                                              std::vector<float>{95, 114, 114, 152, 171, 190},
                                              std::vector<float>{95, 90, 133, 152, 171, 190}}) {
        bar.setSensorZones(borders);
        for (float v : {0.f, 100.f, 114.f, 500.f}) {
            bar.setSensorValue(v);
            ui::RecordingContext ctx;
            bar.draw(ctx, bar.bounds());
            EXPECT_EQ(ctx.count(ui::DrawOp::Kind::Fill), 0u) << v;
            EXPECT_EQ(ctx.count(ui::DrawOp::Kind::Stroke), 5u);
        }
    }
}

TEST_F(GridCellsTest, TheHeartRateCellShowsZonesWhileItsSensorIsConnected) {
    auto grid = rideGrid();
    auto cell = std::dynamic_pointer_cast<KVDataSensorValueView>(this->cell("heartrate"));
    ASSERT_TRUE(cell);
    grid->setDataViewAtPosition(cell, {1, 0});
    EXPECT_EQ(cell->sensorZoneView().frame(), ui::Rect(13, 43, 130, 15));
    cell->update();
    EXPECT_FALSE(cell->titleLabel().isHidden());
    EXPECT_TRUE(cell->sensorZoneView().isHidden());
    // The borders are fetched even while the bar is hidden, and kept from then on.
    EXPECT_EQ(cell->sensorZoneView().sensorZones(), (std::vector<float>{95, 114, 133, 152, 171, 190}));

    reading(KVSensor::kTypeHeartRate, 140);
    post(kNotifyHeartrateNewData);
    EXPECT_TRUE(cell->titleLabel().isHidden());
    EXPECT_FALSE(cell->sensorZoneView().isHidden());
    EXPECT_EQ(cell->sensorZoneView().currentZone(), 3);
    EXPECT_EQ(gridtest::shownText(*cell), "140 bpm");

    // Borders are asked once: later changes of the settings stay out of this cell.
    setHeartRateZones({10, 20, 30, 40, 50, 60});
    reading(KVSensor::kTypeHeartRate, 0, KVSensor::kStatusListening);
    post(kNotifySensorStatusChangedForSensor);
    EXPECT_FALSE(cell->titleLabel().isHidden());
    EXPECT_TRUE(cell->sensorZoneView().isHidden());
    EXPECT_EQ(gridtest::shownText(*cell), "- bpm");
    EXPECT_EQ(cell->sensorZoneView().sensorZones().front(), 95);
}

TEST_F(GridCellsTest, TheSensorsCellShowsOnlyConnectedSensors) {
    // No sensor has said anything yet: none reads a number.
    auto quiet = this->cell("multipleSensors");
    quiet->layoutIfNeeded();
    EXPECT_EQ(shown(*quiet), "- bpm | - kph | - rpm");

    auto cell = this->cell("multipleSensors");
    reading(KVSensor::kTypeHeartRate, 143);
    // These two sensors carry values, 70 and 5, but are not connected, so the dash shows that
    // status decides and not the number.
    reading(KVSensor::kTypeCadence, 70, KVSensor::kStatusNotConnected);
    reading(KVSensor::kTypeWheelSpeed, 5, KVSensor::kStatusListening);
    post(kNotifySensorStatusChangedForSensor);  // every sub-value listens to it
    EXPECT_EQ(shown(*cell), "143 bpm | - kph | - rpm");
    auto sensors = std::dynamic_pointer_cast<KVDataMultipleSensorValueView>(cell);
    EXPECT_EQ(sensors->sensorTypes(), (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_TRUE(sensors->titleLabel().text().empty());
    EXPECT_EQ(sensors->unitLabels()[0]->textColor(), KVDataView::defaultTextColor());
    // Three columns: icon row, number, unit.
    sensors->setFrame({0, 0, 156, 62});
    // Columns step by 51: the second starts at 53 and the third at 53 + 51 = 104.
    EXPECT_EQ(sensors->valueLabels()[1]->frame(), ui::Rect(53, 23, 51, 26));
    EXPECT_EQ(sensors->unitLabels()[2]->frame(), ui::Rect(104, 44, 51, 13));
}

TEST_F(GridCellsTest, GradeAndClimbRateShowADashOutsideAValidRide) {
    auto grid = rideGrid();
    auto grade = std::dynamic_pointer_cast<KVDataValueView>(cell("grade"));
    auto climb = std::dynamic_pointer_cast<KVDataValueView>(cell("climbRate"));
    grid->setDataViewAtPosition(grade, {0, 2});
    grid->setDataViewAtPosition(climb, {1, 2});
    auto module = KVFGradeModule::sharedKVFGradeModule();
    module->setCurrentGradeNumber(4.0);  // no ride yet
    loop().runUntilIdle();
    EXPECT_EQ(gridtest::shownText(*grade), "- %");
    EXPECT_EQ(gridtest::shownText(*climb), "- m/min");

    startRide();
    // A running ride is not enough: the 4.0 came before it, so the dash stays until the module
    // announces a value during the ride.
    grid->updateDataViews();  // any other refresh of a valid ride changes nothing
    EXPECT_EQ(gridtest::shownText(*grade), "- %");
    module->setCurrentGradeNumber(2.0);
    module->setCurrentRateOfClimbNumber(0.2f);
    loop().runUntilIdle();
    EXPECT_EQ(gridtest::shownText(*grade), "3 %");
    EXPECT_EQ(gridtest::shownText(*climb), "12 m/min");
    grid->updateDataViews();
    EXPECT_EQ(gridtest::shownText(*grade), "3 %");

    SessionModule::sharedSessionModule()->stopSession();
    EXPECT_EQ(gridtest::shownText(*grade), "- %");
    EXPECT_EQ(gridtest::shownText(*climb), "- m/min");
}

TEST_F(GridCellsTest, SessionCellsShowZeroWithoutARide) {
    auto distance = std::dynamic_pointer_cast<KVDataValueView>(cell("distance"));
    // A missing ride counts as zero here, unlike the dash of grade and climb rate, which have an
    // invalid state.
    distance->update();
    EXPECT_EQ(gridtest::shownText(*distance), "0.00 km");
    auto duration = std::dynamic_pointer_cast<KVDataTimeView>(cell("duration"));
    duration->update();
    EXPECT_EQ(duration->timeLabel().text(), "00:00:00");
    EXPECT_EQ(duration->hrsLabel()->text(), "hrs");
}

TEST_F(GridCellsTest, ModuleCellsFindTheirModuleOnceWhenBuilt) {
    auto speed = std::dynamic_pointer_cast<KVDataModuleValueView>(cell("speed"));
    EXPECT_EQ(speed->module(), std::static_pointer_cast<KVModule>(KVSpeedModule::sharedKVSpeedModule()));
    // A module that is not running: no instance, and 0 on every refresh.
    auto other = std::make_shared<KVDataModuleValueView>(platform::Value(platform::Dictionary{
        {"formatter", "KVValueSpeedFormatter"}, {"moduleName", "GPSModule"}, {"selector", "lastCalculatedSpeed"}}));
    EXPECT_EQ(other->module(), nullptr);
    other->update();
    EXPECT_EQ(gridtest::shownText(*other), "0.00 kph");
}

TEST_F(GridCellsTest, TheClockTurnsOneSecondAfterEachMinuteAndStopsWhenInactive) {
    // The time must be set before the clock is built, as the constructor reads it and plans the
    // first turn from it: from 10:15:42 that is 19 s away, at 10:16:01.
    setLocalTime(10, 15, 42);
    auto clock = std::make_shared<KVDataClockView>(platform::Value(platform::Dictionary{{"iconImage", "icon_clock.png"}}));
    EXPECT_EQ(clock->timeLabel().text(), "10:15");
    EXPECT_EQ(clock->titleLabel().text(), "Time");
    loop().advance(18.9);  // 10:16:00.9
    EXPECT_EQ(clock->timeLabel().text(), "10:15");
    loop().advance(0.1);  // 10:16:01
    EXPECT_EQ(clock->timeLabel().text(), "10:16");
    loop().advance(60);
    EXPECT_EQ(clock->timeLabel().text(), "10:17");
    clock->setInactive();
    EXPECT_FALSE(clock->timer());
    loop().advance(120);
    EXPECT_EQ(clock->timeLabel().text(), "10:17");
    // Inactive before the first full minute: the pending start is dropped too.
    auto early = std::make_shared<KVDataClockView>(platform::Value{});
    early->setInactive();
    EXPECT_FALSE(early->isWaitingForFullMinute());
    loop().advance(120);
    EXPECT_FALSE(early->timer());
}

TEST_F(GridCellsTest, TheTimeOfDayCutsSecondsAndStopsWhenInactive) {
    // 59.6 s is chosen because rounding would make 60 of it; cutting gives 59.
    setLocalTime(10, 15, 59.6);
    auto time = std::dynamic_pointer_cast<KVDataTimeView>(cell("time"));
    EXPECT_EQ(time->timeLabel().text(), "10:15:59");  // never 10:15:60
    loop().advance(1);
    EXPECT_EQ(time->timeLabel().text(), "10:16:00");
    time->update();  // a grid refresh leaves the clock
    EXPECT_EQ(time->timeLabel().text(), "10:16:00");
    time->setInactive();
    loop().advance(5);
    EXPECT_EQ(time->timeLabel().text(), "10:16:00");
    EXPECT_EQ(loop().timerCount(), 0u);
    // Going active shows the time at once instead of waiting for the next tick: 10:16:00.6 plus 5
    // s is cut to 10:16:05.
    time->setActive();
    EXPECT_EQ(time->timeLabel().text(), "10:16:05");
}

TEST_F(GridCellsTest, DurationCellFollowsTheRideAndClockModeIgnoresIt) {
    auto ride = startRide();
    ride->setDurationInMilliseconds(3725400);
    auto duration = std::dynamic_pointer_cast<KVDataTimeView>(cell("duration"));
    post(kNotifySessionDurationUpdate);
    EXPECT_EQ(duration->timeLabel().text(), "01:02:05");
    auto clock = std::dynamic_pointer_cast<KVDataTimeView>(cell("time"));
    const std::string before = clock->timeLabel().text();
    // The same class serves ride duration and time of day; in clock mode neither a refresh nor the
    // ride's notification may put 01:02:05 in place of the time.
    clock->update();
    post(kNotifySessionDurationUpdate);
    EXPECT_EQ(clock->timeLabel().text(), before);
}

TEST_F(GridCellsTest, TheRouteCellIsTwoColumnsWideAndEmpty) {
    auto grid = rideGrid();
    auto route = cell("route");
    EXPECT_EQ(route->columnWidth(), 2);
    grid->setDataViewAtPosition(route, {0, 1});
    EXPECT_EQ(route->frame(), ui::Rect(4, 66, 312, 62));
    EXPECT_EQ(grid->dataViewAt({1, 1}), route);
    EXPECT_TRUE(route->titleLabel().text().empty());
    EXPECT_TRUE(std::dynamic_pointer_cast<KVDataRouteInfoView>(route)->routeTitle().text().empty());
}

TEST_F(GridCellsTest, OnlyPlayPauseOfTheMusicCellTalksToTheRemoteControl) {
    auto grid = rideGrid();
    auto cell = std::dynamic_pointer_cast<KVDataIPodView>(this->cell("ipod"));
    grid->setDataViewAtPosition(cell, {1, 1});
    std::vector<const void*> senders;
    auto log = platform::NotificationCenter::defaultCenter().addObserver(
        kNotifyTemporarlyDisableListeningForRemoteEvents, nullptr,
        [&](const platform::Notification& n) { senders.push_back(n.sender); });
    // Previous and next must not post the notification; the check stands before the play tap so
    // that its own post cannot blur the result.
    cell->prevButton().simulateTap();
    cell->nextButton().simulateTap();
    EXPECT_TRUE(senders.empty());
    cell->playPauseButton().simulateTap();
    EXPECT_EQ(senders, std::vector<const void*>{cell.get()});
    // A finger on a button reaches the button, not the cell's selection button.
    EXPECT_EQ(cell->hitTest({50, 30}), &cell->playPauseButton());
    EXPECT_EQ(cell->hitTest({130, 10}), &cell->overlayButton());
}

}  // namespace
