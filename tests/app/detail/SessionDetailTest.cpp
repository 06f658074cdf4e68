// The ride detail screen and its parts: the rows the table model builds for rides of different
// kinds and their units, the cells, the coloured-trace legend's bounds and texts, the header's
// choice of colouring, and the screen loading a replayed ride in the background.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/charts/ChartsDetailViewController.h"
#include "app/database/DBTestSupport.h"
#include "app/detail/AdditionalInfosCell.h"
#include "app/detail/AdditionalSessionInfoViewController.h"
#include "app/share/SessionDetailSharing.h"
#include "app/detail/KVAdditionalInfoImageView.h"
#include "app/detail/KVColoredTracesHelper.h"
#include "app/detail/KVUValueRangeView.h"
#include "app/detail/SessionDetailHeaderView.h"
#include "app/detail/SessionDetailTableModel.h"
#include "app/detail/SessionDetailViewController.h"
#include "app/detail/StoredRideSupport.h"
#include "app/map/KVUMapView.h"
#include "app/routes/KVURateView.h"
#include "app/settings/FennowlarkSettings.h"
#include "framework/analysis/KVFSplitCalculatorModel.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVStorageAdapter.h"
#include "framework/modules/KVFRouteModule.h"
#include "framework/records/KVFGradeData.h"
#include "framework/records/KVFRoute.h"
#include "framework/records/KVGeoImage.h"
#include "framework/records/KVCadence.h"
#include "framework/records/KVHeartrate.h"
#include "framework/records/KVLocation.h"
#include "framework/routes/KVFRouteTraceLoader.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVSpeed.h"
#include "framework/session/KVHeadlessReplay.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "platform/analytics/Analytics.h"
#include "platform/location/Track.h"
#include "support/framework/FakeFrameworkDelegate.h"
#include "support/WindowTouches.h"
#include "support/framework/FrameworkTestEnvironment.h"
#include "ui/Animation.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/TabBar.h"
#include "ui/TabBarController.h"
#include "ui/Window.h"

namespace detail_test {

// A ride whose sensor flags are known (no storage asked).
std::shared_ptr<KVSession> ride(bool positions, bool heart, bool cadence, bool speed) {
    auto s = std::make_shared<KVSession>();
    // Only the flags are set; the sample arrays stay empty. The table model and the header can
    // thus be tested on what a ride claims to have recorded, without preparing any samples.
    KVSessionHasData has;
    has.location = positions;
    has.heartrate = heart;
    has.cadence = cadence;
    has.speed = speed;
    has.geoimagedata = false;
    s->setHasDataValues(has);
    return s;
}

// Row actions that count what was pressed.
struct Actions : SessionDetailRowActions {
    // The names are kept in the order of the presses, so a test can check both which row ran and
    // when.
    std::vector<std::string> pressed;
    void heartrateCellPressed() override { pressed.push_back("heartrate"); }
    void cadenceCellPressed() override { pressed.push_back("cadence"); }
    void gradeCellPressed() override { pressed.push_back("grade"); }
    void elevationCellPressed() override { pressed.push_back("elevation"); }
    void splitTableCellPressed() override { pressed.push_back("split"); }
    void additionalInfosCellPressed() override { pressed.push_back("info"); }
};

// Builds settings, a test database and a framework without modules for each test. Tests that need
// the route module or another storage reset the framework and start it again with the same
// delegate and settings.
class Detail : public testsupport::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        // Animation state is shared by the whole process, so it is cleared before and after each
        // test; otherwise an animation begun in one test could still run in the next.
        ui::Animation::resetAll();
        defaults = std::make_unique<platform::UserDefaults>((dataDir() / "defaults.json").string());
        secrets = std::make_unique<platform::SecretStore>((dataDir() / "secrets.json").string());
        FennowlarkSettings::Options o;
        o.defaults = defaults.get();
        o.secrets = secrets.get();
        // Language and unit system are fixed here because the tests compare English labels and
        // metric units literally.
        o.preferredLanguages = {"en"};
        o.localeUsesMetric = true;
        o.versionCheck = [](platform::UserDefaults&) {};
        settings = std::make_shared<FennowlarkSettings>(o);
        db = openTestDB(folder.path());
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            delegate, settings, db, {});
        // The spoken summary is asked for once in a program run, and all tests of one run may
        // share a process. Without this reset the outcome would depend on which test came first.
        SessionDetailViewController::resetSessionSummaryGuardForTesting();
    }
    void TearDown() override {
        // The window holds the navigation controller and through it the screen, so it goes first,
        // while the database, the framework and the settings are still there. The settings go
        // last, after the framework that was given them has been torn down.
        window.reset();
        db.reset();
        ui::Animation::resetAll();
        FrameworkTest::TearDown();
        settings.reset();
    }
    // Names of the rows of a section: the type label of value rows, the headline of charts.
    static std::vector<std::string> rowNames(const SessionDetailSection& section) {
        // A cell that is none of the three known kinds is taken for a title cell and named in
        // brackets, so "[STATISTICS]" is a heading and "Split Table" a row. This lets one list
        // check headings, rows and their order together.
        std::vector<std::string> names;
        for (const auto& cell : section.tableCells()) {
            if (auto v = std::dynamic_pointer_cast<SessionDetailCell>(cell)) names.push_back(v->typeLabel()->text());
            else if (auto c = std::dynamic_pointer_cast<ChartsCell>(cell)) names.push_back(c->headlineLabel()->text());
            else if (std::dynamic_pointer_cast<AdditionalInfosCell>(cell)) names.push_back("info");
            else names.push_back("[" + cell->textLabel().text() + "]");
        }
        return names;
    }

    // Members are destroyed in reverse order, so the folder, declared first, outlives the database
    // opened in it. For the same reason defaults and secrets stand above the settings, which were
    // handed plain pointers to them.
    TempDir folder;
    std::shared_ptr<ThreadsafeDBModule> db;
    std::unique_ptr<platform::UserDefaults> defaults;
    std::unique_ptr<platform::SecretStore> secrets;
    std::shared_ptr<FennowlarkSettings> settings;
    std::shared_ptr<testsupport::FakeFrameworkDelegate> delegate = std::make_shared<testsupport::FakeFrameworkDelegate>();
    std::shared_ptr<Actions> actions = std::make_shared<Actions>();
    std::shared_ptr<ui::Window> window;
};

TEST_F(Detail, TableRowsByWhatTheRideRecorded) {
    using Names = std::vector<std::string>;
    // There is no "Pause" here because these rides carry no times. PauseRowFromHalfASecondOn
    // covers that row, which would follow "Avg. Pace".
    const Names details = {"[DETAILS]", "Avg. Speed", "Max. Speed", "Elevation up", "Elevation down", "Calories", "Avg. Pace"};
    struct Case {
        const char* what;
        std::shared_ptr<KVSession> ride;
        Names statistics;  // empty: no statistics section
    };
    // The rides build on each other. Speed alone is enough for the split table, positions add the
    // grade and elevation rows before it, and the heart rate and cadence flags put their zones in
    // front of those.
    const Case cases[] = {
        {"manual entry", ride(false, false, false, false), {}},
        {"speed sensor only", ride(false, false, false, true), {"[STATISTICS]", "Split Table"}},
        {"positions", ride(true, false, false, false), {"[STATISTICS]", "Grade", "Elevation Charts", "Split Table"}},
        {"everything", ride(true, true, true, true),
         {"[STATISTICS]", "Heart Rate Zones", "Cadence Zones", "Grade", "Elevation Charts", "Split Table"}},
    };
    for (const auto& c : cases) {
        SessionDetailTableModel model(c.ride, actions);
        const auto& sections = model.sections();
        // Details and additional info are there for each ride; statistics come third or not at
        // all. ASSERT is used because sections[2] is read below and must exist.
        ASSERT_EQ(sections.size(), c.statistics.empty() ? 2u : 3u) << c.what;
        EXPECT_EQ(rowNames(sections[0]), details) << c.what;
        EXPECT_EQ(rowNames(sections[1]), (Names{"[ADDITIONAL INFO]", "info"})) << c.what;
        if (!c.statistics.empty()) EXPECT_EQ(rowNames(sections[2]), c.statistics) << c.what;
    }
    // Pies wait for the background load; the picture rows do not.
    SessionDetailTableModel full(ride(true, true, false, false), actions);
    EXPECT_TRUE(full.heartrateChartCell()->isLoading());
    EXPECT_TRUE(full.gradeChartCell()->isLoading());
    EXPECT_FALSE(full.splitTableCell()->isLoading());
    // Rows run their actions on the controller.
    full.heartrateChartCell()->action()();
    // Row 0 of the section is its heading, so the info row is row 1. The first pair of brackets
    // fetches the stored action and the second runs it.
    full.sections()[1].tableCells()[1]->action()();
    EXPECT_EQ(actions->pressed, (std::vector<std::string>{"heartrate", "info"}));
    // A row that leads nowhere has an empty action.
    // EveryRowPushesItsScreenUnderTheBackTitleSession relies on this to skip such rows.
    EXPECT_FALSE(full.speedCell()->action());

    // The grade row goes from the third section only.
    full.removeGradeCell();
    EXPECT_EQ(rowNames(full.sections()[2]), (Names{"[STATISTICS]", "Heart Rate Zones", "Elevation Charts", "Split Table"}));
    // This ride has no third section, so removeGradeCell finds nothing to take away and must leave
    // both sections as they were.
    SessionDetailTableModel manual(ride(false, false, false, false), actions);
    manual.removeGradeCell();
    EXPECT_EQ(manual.sections().size(), 2u);
    EXPECT_EQ(manual.sections()[0].count(), details.size());
}

TEST_F(Detail, PauseRowFromHalfASecondOn) {
    struct Case {
        std::int32_t pauseMs;
        std::string shown;  // empty: no pause row
    };
    for (const Case& c : {Case{0, ""}, Case{500, ""}, Case{501, "00:00:01"}, Case{3723000, "01:02:03"}}) {
        auto r = ride(false, false, false, false);
        r->setStartUnixTimeStampInMilliseconds(1'000'000);
        r->setDurationInMilliseconds(60'000);
        // The pause is what is left of the time from start to end once the duration is taken off.
        // With 501 the span is 60501 ms and the duration 60000, so 501 ms remain and are shown
        // rounded as one second; exactly 500 gives no row. 3723000 ms are 3600 + 120 + 3 seconds,
        // hence 01:02:03.
        r->setEndUnixTimeStampInMilliseconds(1'000'000 + 60'000 + c.pauseMs);
        SessionDetailTableModel model(r, actions);
        const auto& rows = model.sections()[0].tableCells();
        // The pause row closes the section when there is one, and "Avg. Pace" does otherwise, so
        // the last cell tells the two cases apart.
        auto last = std::dynamic_pointer_cast<SessionDetailCell>(rows.back());
        ASSERT_TRUE(last);
        if (c.shown.empty()) {
            EXPECT_EQ(last->typeLabel()->text(), "Avg. Pace") << c.pauseMs;
        } else {
            EXPECT_EQ(last->typeLabel()->text(), "Pause") << c.pauseMs;
            EXPECT_EQ(last->valueLabel()->text(), c.shown);
            EXPECT_EQ(last->valueUnitLabel()->text(), "h:m:s");
            // Shown whole, clear of the title.
            last->layoutSubviews();
            // The texts are measured instead of trusting the label frames: a frame may be too
            // narrow for its text, or wider than the title it holds. The half point on the width
            // allows for rounding.
            const ui::TextMeasurer& m = ui::TextMeasurer::current();
            const ui::Label& value = *last->valueLabel();
            EXPECT_LE(m.width(value.text(), value.font()), value.frame().width() + 0.5f) << c.shown;
            EXPECT_GE(value.frame().x(), last->typeLabel()->frame().x() + m.width("Pause", last->typeLabel()->font())) << c.shown;
        }
    }
}

TEST_F(Detail, ValuesInBothUnitSystems) {
    auto r = ride(false, false, false, false);
    r->setDistanceInMeter(1000);
    // 1000 m in 100 s are 10 m/s, which is 36.0 kph, and the maximum of 15 m/s is 54.0 kph. In the
    // other system 10 m/s are 22.37 mph, shown as 22.4; 100 m are 328.08 ft and 10 m are 32.8 ft,
    // shown as 328 and 33.
    r->setDurationInMilliseconds(100'000);  // 10 m/s
    r->setMaxSpeedInMeterPerSecond(15);
    r->setElevationGain(100);
    r->setElevationLoss(10);
    SessionDetailTableModel model(r, actions);
    auto value = [](const std::shared_ptr<SessionDetailCell>& c) { return c->valueLabel()->text() + " " + c->valueUnitLabel()->text(); };
    EXPECT_EQ(value(model.speedCell()), "36.0 kph");
    EXPECT_EQ(value(model.maxSpeedCell()), "54.0 kph");
    EXPECT_EQ(value(model.elevationCell()), "100 m");
    EXPECT_EQ(value(model.elevationDownCell()), "10 m");
    EXPECT_EQ(model.avgPaceCell()->valueUnitLabel()->text(), "min/km");
    settings->setIsMetric(false);
    // The cells hold finished texts, so after a change of units this call has to write the values
    // and unit names again.
    model.updateCellValues();
    EXPECT_EQ(value(model.speedCell()), "22.4 mph");
    EXPECT_EQ(value(model.elevationCell()), "328 ft");
    EXPECT_EQ(value(model.elevationDownCell()), "33 ft");
    EXPECT_EQ(model.avgPaceCell()->valueUnitLabel()->text(), "min/mi");
}

TEST_F(Detail, Cells) {
    auto r = ride(false, false, false, false);
    // The three values cover a normal choice, one not made and the lowest choice. -1 means not
    // set, while 0 is a real choice with a picture of its own, so a test for zero would be the
    // wrong way to ask whether something was chosen.
    r->setSurface(2);
    r->setFeeling(-1);
    r->setWeather(0);
    KVAdditionalInfoImageView strip(r);
    EXPECT_EQ(strip.addInfoImageSurface()->image().name(), "surface_2.png");
    EXPECT_EQ(strip.addInfoImageFeeling()->image().name(), "feeling_notset.png");
    EXPECT_EQ(strip.addInfoImageWeather()->image().name(), "weather_0.png");

    AdditionalInfosCell cell(r);
    // The cell takes the note over while it lays itself out, which is why layoutSubviews is called
    // again after setNote. Without a note a dimmed hint stands in its place, so both the text and
    // the alpha have to change.
    cell.layoutSubviews();
    EXPECT_EQ(cell.notesLabel()->text(), "Tap here to enter a personal note");
    EXPECT_FLOAT_EQ(cell.notesLabel()->alpha(), 0.4f);
    r->setNote("x");
    cell.layoutSubviews();
    EXPECT_EQ(cell.notesLabel()->text(), "x");
    EXPECT_FLOAT_EQ(cell.notesLabel()->alpha(), 1.0f);

    SessionDetailBaseCell base;
    base.setHeight(40);
    // Setting the height a second time has to reuse this separator. The count over the subviews
    // below adds 1 for each match and would reveal the same view added twice.
    const auto separator = base.separator();
    base.setHeight(50);
    EXPECT_EQ(base.separator(), separator);
    EXPECT_FLOAT_EQ(base.height(), 50);
    int separators = 0;
    for (const auto& v : base.subviews()) separators += v == separator;
    EXPECT_EQ(separators, 1);
}

TEST_F(Detail, LegendBoundsAndTexts) {
    auto r = ride(true, false, false, false);
    KVFSplitCalculatorModel model;
    using H = KVColoredTracesHelper;
    EXPECT_EQ(H::gradePercentFromDegrees(0), 0);
    // The percentage is 100 times the tangent of the angle: the tangent of 11.31 degrees is 0.2,
    // which makes 20.
    EXPECT_EQ(H::gradePercentFromDegrees(11.31f), 20);
    // Neither the calculator model nor the ride holds any data here, so the grade legend's ends,
    // 0% and 20%, do not depend on what was ridden.
    EXPECT_EQ(H::stringForMinValueFromSplitCalculatorModelSessionTrackDisplayOptionsMetric(&model, *r, H::kGrade, true), "0%");
    EXPECT_EQ(H::stringForMaxValueFromSplitCalculatorModelSessionTrackDisplayOptionsMetric(&model, *r, H::kGrade, true),
              "\u00b1 20%");
    // None: nothing at all.
    EXPECT_FALSE(H::minValueFromSplitCalculatorModelSessionTrackDisplayOptions(&model, *r, H::kNone));
    EXPECT_FALSE(H::stringForMaxValueFromSplitCalculatorModelSessionTrackDisplayOptionsMetric(&model, *r, H::kNone, true));
    EXPECT_FALSE(H::stringForTrackDisplayOptions(H::kNone));
    EXPECT_FALSE(H::imageForTrackDisplayOptions(H::kNone));
    // An unknown type: 0, the plain number, an empty name, no icon.
    EXPECT_EQ(H::maxValueFromSplitCalculatorModelSessionTrackDisplayOptions(&model, *r, 9), 0.0);
    EXPECT_EQ(H::stringForMinValueFromSplitCalculatorModelSessionTrackDisplayOptionsMetric(&model, *r, 9, true), "0");
    // An unknown type differs from kNone: it has a name, which is empty, whereas kNone yields no
    // value at all. Callers can tell the two apart by testing for a value before reading it.
    EXPECT_EQ(H::stringForTrackDisplayOptions(9), "");
    EXPECT_FALSE(H::imageForTrackDisplayOptions(9));
    EXPECT_EQ(H::stringForTrackDisplayOptions(H::kHeartRate), "HEART RATE");
    EXPECT_EQ(H::stringForTrackDisplayOptions(H::kElevation), "ELEVATION");
    EXPECT_EQ(H::imageForTrackDisplayOptions(H::kSpeed).name(), "coloredTrace_speedIcon");

    // The legend keeps one icon view, 30 points high, its labels inside the insets.
    KVUValueRangeView legend(ui::Rect(0, 0, 320, 80));
    // The frame asks for a height of 80, but the legend keeps its own.
    EXPECT_FLOAT_EQ(legend.bounds().height(), KVUValueRangeView::kHeight);
    legend.setLeftText("0%");
    legend.setRightText("\u00b1 20%");
    legend.setCenterText("GRADE");
    legend.setIconImage(H::imageForTrackDisplayOptions(H::kGrade));
    // The second icon takes the place of the first within the same legend; the loop below counts
    // the image views to make sure that none was added.
    legend.setIconImage(H::imageForTrackDisplayOptions(H::kSpeed));
    legend.layoutSubviews();
    int icons = 0;
    for (const auto& v : legend.subviews()) icons += std::dynamic_pointer_cast<ui::ImageView>(v) != nullptr;
    EXPECT_EQ(icons, 1);
    EXPECT_EQ(legend.iconImageView()->image().name(), "coloredTrace_speedIcon");
    EXPECT_FLOAT_EQ(legend.leftTextLabel()->frame().x(), KVUValueRangeView::kSideInset);
    EXPECT_FLOAT_EQ(legend.rightTextLabel()->frame().x() + legend.rightTextLabel()->frame().width(),
                    320 - KVUValueRangeView::kSideInset);
    // The icon must end before the centred title begins, or the two would overlap.
    EXPECT_LT(legend.iconImageView()->frame().x() + legend.iconImageView()->frame().width(),
              legend.centeredTextLabel()->frame().x());
}

TEST_F(Detail, GradeShares) {
    using S = SessionDetailViewController;
    struct Case {
        std::int32_t down, flat, up;
        int d, f, u;
    };
    // Each share is rounded by itself with halves going up, so the three need not add up to 100.
    // 1/1/1 gives 33 each, 99 in all; 1/2/5 are 12.5, 25 and 62.5 percent, shown as 13, 25 and 63,
    // which is 101. With no distance at all the shares are 0 and nothing is divided by zero.
    for (const Case& c : {Case{0, 0, 0, 0, 0, 0}, Case{1, 1, 1, 33, 33, 33}, Case{1000, 3000, 6000, 10, 30, 60},
                          Case{1, 2, 5, 13, 25, 63}}) {
        const auto s = S::gradeShares(c.down, c.flat, c.up);
        EXPECT_EQ(s.down, c.d) << c.down << "/" << c.flat << "/" << c.up;
        EXPECT_EQ(s.flat, c.f);
        EXPECT_EQ(s.up, c.u);
    }
}

TEST_F(Detail, HeaderChoosesAColouringTheRideCanShow) {
    struct Case {
        std::int32_t stored;
        bool heart;
        std::int32_t chosen;
    };
    // Type 5 needs heart rate data: with it the stored choice stands, without it the header falls
    // back to 3. Type 2 is not on offer for this ride and also becomes 3, while 0 and 4 are kept.
    for (const Case& c : {Case{5, false, 3}, Case{5, true, 5}, Case{2, false, 3}, Case{0, false, 0}, Case{4, false, 4}}) {
        settings->setMapColoredTraceType(c.stored);
        auto header = SessionDetailHeaderView::create(ui::Rect(0, 0, 320, 115), ride(true, c.heart, false, false));
        const auto& options = header->bubbleChooserDataSource();
        // The selected index is a position in the list of options, not a type, and the list
        // depends on the ride. It is checked first because -1 would read outside the list on the
        // next line.
        ASSERT_GT(header->coloredTraceChooser()->selectedIndex(), -1);
        EXPECT_EQ(options[header->coloredTraceChooser()->selectedIndex()].type, c.chosen) << c.stored;
        // The fallback is written to the settings too, so a stored 5 has become 3 after a ride
        // without heart rate was opened.
        EXPECT_EQ(settings->mapColoredTraceType(), c.chosen) << c.stored;
    }
    // A ride without positions: a picture, no map and no controls.
    auto manual = ride(false, false, false, false);
    manual->setManuallyEntered(true);
    auto header = SessionDetailHeaderView::create(ui::Rect(0, 0, 320, 115), manual);
    EXPECT_FALSE(header->map());
    EXPECT_FALSE(header->mapEnlargeButton());
    ASSERT_TRUE(header->noMapImageView());
    EXPECT_EQ(header->noMapImageView()->image().name(), "history_detail_manual");
}

TEST_F(Detail, LoadsAReplayedRideInTheBackground) {
    const auto read = platform::readTrackFile(std::string(FENNOWLARK_SHARED_RIDES) + "/ride-19km-hr.gpx");
    ASSERT_TRUE(read.ok());
    KVHeadlessReplay::Options options;
    // The replay records into the fixture's database, which is where the screen later reads the
    // ride from.
    options.storage = db;
    // The recording modules, without those that reach out to the network.
    const std::set<std::string> networked = {"LiveTrackingModule", "KVWeatherModule", "KVServerModule",
                                             "KVFInternetReachabilityModule", "KViCloudModule", "TwitterModule",
                                             "FacebookModule"};
    for (const auto& c : KVHeadlessReplay::applicationModuleList())
        if (!networked.count(c.name())) options.modules.push_back(c);
    const auto recorded = KVHeadlessReplay::run(read.track, options);
    ASSERT_TRUE(recorded.recorded) << recorded.error;
    // The framework starts afresh, this time without modules but on the same storage, so the
    // recording modules of the replay take no part in showing the ride.
    KVFramework::resetForTesting();
    KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(delegate, settings,
                                                                                                      db, {});
    // Two photos taken on the way, in the order stored.
    for (const char* name : {"photo-1.jpg", "photo-2.jpg"}) {
        auto photo = std::make_shared<KVGeoImage>();
        photo->setSessionId(recorded.ride->lokalSessionID());
        photo->setFileName(name);
        ASSERT_TRUE(db->saveGeoImageData(photo));
    }
    auto stored = db->getSessionInfo(recorded.ride->lokalSessionID());

    auto screen = SessionDetailViewController::initWithSession(stored);
    // Marks the ride as just ended. This and the observer below must come before the window is
    // shown, because the summary is asked for as the screen appears.
    screen->setFromSessionClosed(true);
    std::vector<std::string> summaries;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        "kNotifyVoiceFeedbackPlaySessionSummaryWithObject", nullptr,
        [&](const platform::Notification& n) { summaries.push_back(std::to_string(n.userObjectAs<KVSession>()->lokalSessionID())); });
    auto nav = std::make_shared<ui::NavigationController>(screen);
    window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    // Open at once with the stored figures.
    ASSERT_TRUE(screen->tableModel());
    EXPECT_EQ(screen->headerView()->distanceUnitLabel()->text(), "km");
    // The load runs in the background while the main loop keeps turning here until it reports its
    // end, with 60 as the limit. The checks that follow read loaded samples, so a load that does
    // not finish has to stop the test.
    ASSERT_TRUE(platform::MainLoop::main().runUntil([&] { return screen->backgroundLoadFinished(); }, 60));

    // This is the object the screen was opened with. The load puts the samples into that ride
    // itself, so whoever holds it sees them as well.
    EXPECT_GT(stored->locationArray().size(), 1000u);
    EXPECT_EQ(screen->imagesArray(), (std::vector<std::string>{"photo-1.jpg", "photo-2.jpg"}));
    ASSERT_TRUE(screen->imagePreviewView());
    EXPECT_EQ(screen->tableView()->tableFooterView(), screen->imagePreviewView());
    EXPECT_FALSE(stored->heartrateArray().empty());
    ASSERT_TRUE(screen->splitCalculatorModel());
    EXPECT_GT(screen->splitCalculatorModel()->splitItems().size(), 150u);
    EXPECT_TRUE(screen->headerView()->coloredTraceAllowed());
    EXPECT_TRUE(screen->headerView()->sessionTraceModel());
    auto heart = screen->tableModel()->heartrateChartCell();
    ASSERT_TRUE(heart);
    EXPECT_FALSE(heart->isLoading());
    float total = 0;
    for (const auto& s : heart->chart()->values()) total += s.percentage;
    // The zone shares are fractions of one whole, so together they come to about 1; the tolerance
    // takes up rounding in the single slices.
    EXPECT_NEAR(total, 1.0f, 0.02f);
    // A hilly ride keeps its grade row, its pie filled.
    ASSERT_TRUE(screen->tableModel()->gradeChartCell());
    EXPECT_FALSE(screen->tableModel()->gradeChartCell()->isLoading());
    EXPECT_NE(screen->tableModel()->gradeChartCell()->infoLabel()->text().find("avg"), std::string::npos);

    // Units changed in the settings: the rows and the header follow.
    settings->setIsMetric(false);
    // The notification does not change the setting, which is why it is set first. Here the user
    // object is a dictionary of names and values; further down it is an array holding just names.
    // The screen has to understand both forms.
    platform::NotificationCenter::defaultCenter().post("kNotifySettingsData", nullptr,
                                                       platform::Dictionary{{"isMetric", false}});
    EXPECT_EQ(screen->headerView()->distanceUnitLabel()->text(), "mi");
    EXPECT_EQ(screen->tableModel()->speedCell()->valueUnitLabel()->text(), "mph");
    // Back from another device: the cloud settings name what they took.
    settings->setIsMetric(true);
    postNotificationNameObjectUserObject(kNotifySettingsData, nullptr, platform::Array{"isMetric"});
    EXPECT_EQ(screen->headerView()->distanceUnitLabel()->text(), "km");
    EXPECT_EQ(screen->tableModel()->speedCell()->valueUnitLabel()->text(), "kph");

    // The summary is asked for once in the program's run (when the screen appeared), by the
    // first just-ended ride only.
    screen->viewDidAppear(false);
    screen->viewDidAppear(false);
    auto second = SessionDetailViewController::initWithSession(stored);
    second->setFromSessionClosed(true);
    second->viewDidAppear(false);
    // The screen appeared three times in all and a second one for the same ride once, yet a single
    // request went out. The guard belongs to the program run, while didPlaySessionSummary belongs
    // to one screen, so the second screen reports false.
    EXPECT_EQ(summaries, std::vector<std::string>{std::to_string(stored->lokalSessionID())});
    EXPECT_TRUE(screen->didPlaySessionSummary());
    EXPECT_FALSE(second->didPlaySessionSummary());

    // Enlarging: the map fills the screen and the legend shows the stored colouring.
    auto header = screen->headerView();
    // The same button enlarges the map and shrinks it again. On the way out the map container
    // moves from the header to the screen's own view, and the second click further down brings it
    // back. The clock is advanced after each click so that the animation ends before the state is
    // checked.
    header->enlargeMapButtonClicked();
    platform::MainLoop::main().advance(1);
    EXPECT_TRUE(header->isMapEnlarged());
    EXPECT_EQ(header->mapContainer()->superview(), screen->view().get());
    EXPECT_FALSE(header->valueRangeView()->isHidden());
    EXPECT_EQ(header->valueRangeView()->centeredTextLabel()->text(), "ELEVATION");
    EXPECT_TRUE(nav->isNavigationBarHidden());
    // No colouring: the legend slides away, and choosing it again changes nothing.
    for (int again = 0; again < 2; ++again) {
        // Option 0 is no colouring, and both the settings and the map must take it over. The
        // second round guards against a legend that is merely toggled: it would come back when the
        // same option is chosen again.
        header->bubbleChooserViewDidSelectItemAtIndex(*header->coloredTraceChooser(), 0);
        platform::MainLoop::main().advance(1);
        EXPECT_TRUE(header->valueRangeView()->isHidden());
        EXPECT_EQ(settings->mapColoredTraceType(), 0);
        EXPECT_EQ(header->map()->coloredTraceType(), 0);
    }
    header->enlargeMapButtonClicked();
    platform::MainLoop::main().advance(1);
    EXPECT_FALSE(header->isMapEnlarged());
    EXPECT_EQ(header->mapContainer()->superview(), header.get());
    // Shrinking the map must not bring back a legend that was put away while it was enlarged.
    EXPECT_TRUE(header->valueRangeView()->isHidden());
    EXPECT_FALSE(nav->isNavigationBarHidden());
}

}  // namespace detail_test

namespace detail_test {

// The route-rating panel: a ride that has just ended on a route not rated yet asks for stars;
// one choice is sent once, thanked for, and the panel slides away.
class RouteRating : public Detail {
protected:
    void SetUp() override {
        Detail::SetUp();
        // The panel's delays and slides then move only as far as advance() takes them, so a test
        // can look at the panel between two steps.
        platform::MainLoop::main().useVirtualClock(1'700'000'000'000);
        // Without automatic upload the ratings come as the screen opens, not after the share dialog.
        settings->setAutomaticUploadEnabled(false);
    }
    // Opens a screen in a window of its own, with the ride and its flag complete before the window
    // shows it. The rating is ignored when the ride has no route. The window is kept in the
    // fixture, since the screen must stay on display while a test works with it.
    std::shared_ptr<SessionDetailViewController> open(bool justEnded, bool onRoute, int ownRating) {
        auto session = ride(false, false, false, false);
        if (onRoute) {
            auto route = KVFRoute::createTemporaryEntity();
            route->setName("Lakeside loop");
            route->setOwnRating(ownRating);
            session->setRoute(route);
        }
        auto screen = SessionDetailViewController::initWithSession(session);
        screen->setFromSessionClosed(justEnded);
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
        window->setRootViewController(std::make_shared<ui::NavigationController>(screen));
        window->makeKeyAndVisible();
        return screen;
    }
    // Both conditions are needed: the panel may still exist as a view while it is hidden or has
    // been taken out of the header.
    static bool panelShown(const SessionDetailViewController& screen) {
        return screen.rateContainerView()->superview() == screen.headerView().get() && !screen.rateContainerView()->isHidden();
    }
};

TEST_F(RouteRating, OnlyAJustEndedRideOnAnUnratedRouteAsks) {
    struct Case {
        bool justEnded, onRoute;
        int ownRating;
        bool asks;
    } cases[] = {{true, true, 0, true}, {true, true, -1, true}, {true, true, 3, false},
                 {true, false, 0, false}, {false, true, 0, false}};
    // Ratings of 0 and -1 both count as not rated yet, while 3 counts as rated. The last two cases
    // each take away one of the other conditions, the route or the ride having just ended.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.justEnded << c.onRoute << c.ownRating);
        auto screen = open(c.justEnded, c.onRoute, c.ownRating);
        EXPECT_EQ(panelShown(*screen), c.asks);
        EXPECT_EQ(screen->hasRatingCompletionHandler(), c.asks);
        platform::MainLoop::main().advance(1.1);
        // The panel comes into sight by moving the header's bounds, not its contents: at -320 the
        // header, 320 wide, shows the area to the left of its usual one. At 0 it shows its normal
        // figures.
        EXPECT_FLOAT_EQ(screen->headerView()->bounds().x(), c.asks ? -320.f : 0.f);
        if (c.asks) {
            EXPECT_EQ(screen->rateViewLabel()->text(), "Rate: Lakeside loop");
            // The panel fills the header once slid in.
            const ui::Rect panel = screen->rateContainerView()->convertRectTo(screen->rateContainerView()->bounds(), screen->headerView().get());
            EXPECT_FLOAT_EQ(panel.x() - screen->headerView()->bounds().x(), 0);
            EXPECT_FLOAT_EQ(panel.height(), SessionDetailViewController::kHeaderHeight);
        }
        // The screen of this case has to be gone before the next one opens.
        window.reset();
    }
}

TEST_F(RouteRating, StarsAreSentOnceThankedForAndThePanelSlidesAway) {
    // This ride neither has just ended nor has a route, so the screen does not ask by itself, and
    // the panel below comes from the direct call alone.
    auto screen = open(false, false, 0);
    std::vector<int> sent;
    screen->showRatingWithRouteNameCompletionHandlerAnimated("Hill climb", [&](int stars) { sent.push_back(stars); }, false);
    ASSERT_TRUE(panelShown(*screen));
    // Without animation the header is already moved, before the clock has been advanced at all.
    EXPECT_FLOAT_EQ(screen->headerView()->bounds().x(), -320);
    auto& stars = *screen->rateView();
    // Two taps through the window: on the fourth star, then on the fifth.
    for (int star : {3, 4}) {
        // starRect counts from 0, so 3 is the fourth star. The rectangle is converted to window
        // coordinates because the touch is sent through the window and has to find the star by its
        // position.
        const ui::Rect r = stars.convertRectTo(stars.starRect(star), nullptr);
        window->sendTouch(ui::TouchPhase::Began, {r.x() + r.width() / 2, r.y() + r.height() / 2});
        window->sendTouch(ui::TouchPhase::Ended, {r.x() + r.width() / 2, r.y() + r.height() / 2});
    }
    // The first tap sends 4 and ends editing, so the tap on the fifth star neither sends a 5 nor
    // changes the stars shown.
    EXPECT_EQ(sent, std::vector<int>{4});
    EXPECT_FALSE(stars.editable());
    EXPECT_FLOAT_EQ(stars.rate(), 4);
    EXPECT_EQ(screen->rateViewLabel()->text(), "Thank you!");
    // The thanks can still be read after 0.4 seconds; after 1.1 in all the panel has left the
    // header and the header is back at 0.
    platform::MainLoop::main().advance(0.4);
    EXPECT_TRUE(panelShown(*screen));
    platform::MainLoop::main().advance(0.7);
    EXPECT_FALSE(screen->rateContainerView()->superview());
    EXPECT_TRUE(screen->rateContainerView()->isHidden());
    // The handler is let go with the panel, so the same question cannot be answered a second time.
    EXPECT_FALSE(screen->hasRatingCompletionHandler());
    EXPECT_FLOAT_EQ(screen->headerView()->bounds().x(), 0);
}


// Storage whose position read waits until the test opens it: a load that has not ended yet.
struct GatedStorage : KVStorageAdapter {
    std::promise<void> gate;
    // Taken from the gate as the object is built, so it has to be declared after it. A shared
    // future can be waited on by several reads, and all of them go on once the gate is set.
    std::shared_future<void> opened = gate.get_future().share();
    std::vector<std::shared_ptr<KVLocation>> getFullSessionData(std::int32_t) override {
        // Blocks the thread that reads the positions. The test can go on meanwhile because the
        // load does not run on the main loop. Once opened, the read ends normally with no
        // positions.
        opened.wait();
        return {};
    }
};

// A rider quicker than the load: the editor's Done before the load ended leads the follow-up,
// and the load's end starts nothing more (no automatic posts, no hint at the share button).
TEST_F(RouteRating, AnEditorClosedBeforeTheLoadEndedLeavesTheFollowUpToItsDone) {
    // Removes the mark of an earlier press, so that it cannot be the reason why no hint is there
    // at the end.
    platform::UserDefaults::standard().remove(SessionDetailSharing::kShareIconAlreadyPressed);
    auto storage = std::make_shared<GatedStorage>();
    KVFramework::resetForTesting();
    KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(delegate, settings,
                                                                                                      storage, {});
    auto screen = SessionDetailViewController::initWithSession(ride(false, false, false, false));
    screen->setFromSessionClosed(true);
    // Makes the screen open the editor for the additional infos by itself after the ride; half a
    // second later it is on display inside a navigation controller of its own.
    screen->setSwitchToAdditionalInfosAfterSessionClosed(true);
    window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
    window->makeKeyAndVisible();
    window->setRootViewController(std::make_shared<ui::NavigationController>(screen));
    platform::MainLoop::main().advance(0.5);
    auto* modal = dynamic_cast<ui::NavigationController*>(screen->presentedViewController());
    ASSERT_TRUE(modal);
    EXPECT_TRUE(dynamic_cast<AdditionalSessionInfoViewController*>(modal->topViewController()));
    // The gate is still closed, so the editor did not wait for the load. This is the state the
    // test is about.
    EXPECT_FALSE(screen->backgroundLoadFinished());
    auto& bar = modal->navigationBar();
    // The bar is laid out first because the touch needs the final place of its right button.
    bar.layoutIfNeeded();
    ASSERT_FALSE(bar.rightViews().empty());
    const ui::Rect done = bar.rightViews().front()->convertRectTo(bar.rightViews().front()->bounds(), nullptr);
    window->sendTouch(ui::TouchPhase::Began, {done.x() + done.width() / 2, done.y() + done.height() / 2});
    window->sendTouch(ui::TouchPhase::Ended, {done.x() + done.width() / 2, done.y() + done.height() / 2});
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    // Done uses up the request to open the editor, so the end of the load has nothing left to open
    // it for.
    EXPECT_FALSE(screen->switchToAdditionalInfosAfterSessionClosed());

    // From here the load can end. The two seconds after it give a follow-up that was started by
    // mistake the time to show itself before the checks.
    storage->gate.set_value();
    ASSERT_TRUE(platform::MainLoop::main().runUntil([&] { return screen->backgroundLoadFinished(); }, 20));
    platform::MainLoop::main().advance(2);
    EXPECT_EQ(screen->sharing()->hintView(), nullptr);
    EXPECT_TRUE(screen->sharing()->shouldStartAutoSharingActions());
    EXPECT_EQ(screen->presentedViewController(), nullptr);
}

TEST_F(RouteRating, TheChosenStarsBecomeTheRoutesOwnRating) {
    KVFramework::resetForTesting();
    KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
        delegate, settings, db, {KVFRouteModule::moduleClass()});
    auto screen = open(true, true, 0);
    // The panel has to be slid in before the star's place is worked out, since the touch goes to a
    // point in the window.
    platform::MainLoop::main().advance(1.1);
    const auto& stars = *screen->rateView();
    const ui::Rect r = stars.convertRectTo(stars.starRect(2), nullptr);
    window->sendTouch(ui::TouchPhase::Began, {r.x() + r.width() / 2, r.y() + r.height() / 2});
    window->sendTouch(ui::TouchPhase::Ended, {r.x() + r.width() / 2, r.y() + r.height() / 2});
    // The rating is handled on the route module's own queue. Reading it before that queue has run
    // empty could still find the old value of 0. Star index 2 is the third star, hence a rating of
    // 3.
    KVFRouteModule::sharedKVFRouteModule()->waitForRoutesQueue();
    EXPECT_EQ(screen->session()->route()->ownRating(), 3);
}

}  // namespace detail_test

namespace detail_test {

// A stored ride with positions along a straight line north, and the sensor flags given.
class StoredRide : public Detail {
protected:
    std::shared_ptr<KVSession> storedRide(bool heart, bool cadence) { return testsupport::storeRideNorth(*db, heart, cadence); }
    std::shared_ptr<ui::NavigationController> openLoaded(const std::shared_ptr<SessionDetailViewController>& screen) {
        auto nav = std::make_shared<ui::NavigationController>(screen);
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        // EXPECT is used because ASSERT returns without a value and so does not compile in a
        // function that returns one. Callers go on even when the load did not finish in time.
        EXPECT_TRUE(platform::MainLoop::main().runUntil([&] { return screen->backgroundLoadFinished(); }, 30));
        // The load may leave work queued on the main loop when it reports its end; this lets that
        // work run before a test looks at the screen.
        platform::MainLoop::main().runUntilIdle();
        return nav;
    }
};

// The route's points come through the route module; a route whose points cannot be had leaves
// the map without a trace, the ride's own included.
TEST_F(StoredRide, TheMapDrawsTheRideWithItsRouteOnceTheRoutesPointsAreIn) {
    KVFramework::resetForTesting();
    KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
        delegate, settings, db, {KVFRouteModule::moduleClass()});
    for (bool routeHasPoints : {true, false}) {
        SCOPED_TRACE(routeHasPoints);
        auto ride = storedRide(false, false);
        auto route = KVFRoute::createTemporaryEntity();
        route->setName("Along the river");
        if (routeHasPoints) {
            std::vector<std::shared_ptr<KVLocation>> trace;
            // Ten points go north in steps of 0.001 degrees, from 48.000 to 48.009, on one line of
            // longitude. Their number is what the test finds again in the route's trace model.
            for (int i = 0; i < 10; ++i) {
                auto p = std::make_shared<KVLocation>();
                p->setLatitude(48.0f + 0.001f * i);
                p->setLongitude(14.0001f);
                trace.push_back(p);
            }
            route->setGpsTrace(trace);
        }
        ride->setRoute(route);
        auto screen = SessionDetailViewController::initWithSession(ride);
        openLoaded(screen);
        // The loader is waited for first and the main loop run afterwards. The other way round, a
        // result handed to the main loop by the loader would still lie there unread.
        KVFRouteModule::sharedKVFRouteModule()->routeTraceLoader()->waitUntilAllOperationsAreFinished();
        platform::MainLoop::main().runUntilIdle();
        // The ride has its own positions in both rounds. Still, its trace is drawn only when the
        // route's points could be had.
        EXPECT_EQ(screen->headerView()->sessionTraceModel() != nullptr, routeHasPoints);
        ASSERT_EQ(screen->headerView()->routeTraceModel() != nullptr, routeHasPoints);
        if (routeHasPoints) {
            EXPECT_EQ(screen->headerView()->routeTraceModel()->locationArray()->size(), 10u);
        }
        window.reset();
    }
}

// The load gives the screen's ride everything stored with it, the wheel-sensor speed samples
// included: the share dialog uploads that ride.
TEST_F(StoredRide, TheLoadGivesTheRideItsPositionsAndEverySensorsSamples) {
    auto ride = storedRide(true, true);
    // The samples are tied to the stored ride by this id alone; the ride object itself is not
    // given them, so what the screen shows later has come from the database.
    const int id = ride->lokalSessionID();
    for (int i = 1; i <= 30; ++i) {
        auto h = std::make_shared<KVHeartrate>();
        h->setSessionId(id);
        // Heart rates run from 121 to 150 and speeds from 0.25 to 7.5, so the last element shows
        // that the order was kept as well as the number. Multiples of 0.25 are exact in a float,
        // which allows the plain comparison of the speed.
        h->setHeartrate(120 + i);
        db->insertHeartrate(h);
        auto c = std::make_shared<KVCadence>();
        c->setSessionId(id);
        c->setCadence(80);
        db->insertCadence(c);
        auto sp = std::make_shared<KVSpeed>();
        sp->setSessionId(id);
        sp->setSpeed(0.25f * i);
        sp->setSourceType(KVSpeed::kSourceWheelSensor);
        db->insertSpeed(sp);
    }
    auto screen = SessionDetailViewController::initWithSession(ride);
    openLoaded(screen);
    const auto& shown = *screen->session();
    EXPECT_EQ(shown.locationArray().size(), 60u);
    ASSERT_EQ(shown.heartrateArray().size(), 30u);
    EXPECT_EQ(shown.heartrateArray().back()->heartrate(), 150);
    EXPECT_EQ(shown.cadenceArray().size(), 30u);
    ASSERT_EQ(shown.speedArray().size(), 30u);
    EXPECT_EQ(shown.speedArray().back()->speed(), 7.5f);
}

// In the History tab the zone screens end above the tab bar; their page scrolls to the graph
// under the table, by the finger (heart rate) or the mouse wheel (cadence).
TEST_F(StoredRide, TheZoneScreensScrollToTheirGraphAboveTheTabBar) {
    auto ride = storedRide(true, true);
    auto screen = SessionDetailViewController::initWithSession(ride);
    auto nav = std::make_shared<ui::NavigationController>(screen);
    auto tabs = std::make_shared<ui::TabBarController>();
    // The ride sits in the second tab, behind an empty first one, so that the screen is opened
    // with a tab bar below it.
    tabs->setViewControllers({std::make_shared<ui::ViewController>(), nav});
    tabs->setSelectedIndex(1);
    window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
    window->setRootViewController(tabs);
    window->makeKeyAndVisible();
    ASSERT_TRUE(platform::MainLoop::main().runUntil([&] { return screen->backgroundLoadFinished(); }, 30));
    platform::MainLoop::main().runUntilIdle();
    window->layoutIfNeeded();
    const ui::Rect bar = tabs->tabBar().convertRectTo(tabs->tabBar().bounds(), nullptr);
    const auto& model = *screen->tableModel();
    for (const auto& cell : {model.heartrateChartCell(), model.cadenceChartCell()}) {
        ASSERT_TRUE(cell);
        // The row is searched for because its place depends on which sensors the ride has, and the
        // tap needs an index path.
        std::optional<ui::IndexPath> row;
        for (int s = 0; s < int(model.sections().size()); ++s)
            for (int r = 0; r < int(model.sections()[s].tableCells().size()); ++r)
                if (model.sections()[s].tableCells()[r] == cell) row = ui::IndexPath{s, r};
        ASSERT_TRUE(row);
        touches::tapRow(*screen->tableView(), *row);
        platform::MainLoop::main().advance(1);
        window->layoutIfNeeded();
        auto* zones = dynamic_cast<ChartsDetailViewController*>(nav->topViewController());
        ASSERT_TRUE(zones);
        // Both zone screens are of the same class; the number of zones tells which one was opened.
        const bool heart = zones->numberOfZones() == ChartsDetailViewController::kHeartRateZones;
        SCOPED_TRACE(heart ? "heart rate" : "cadence");
        // A function and not a value, because the graph's place in the window changes with
        // scrolling and is measured again for each check.
        auto graph = [&] { return zones->graphContainer()->convertRectTo(zones->graphContainer()->bounds(), nullptr); };
        const ui::Rect page = zones->view()->convertRectTo(zones->view()->bounds(), nullptr);
        // The page must end exactly where the tab bar begins, or its last part would lie hidden
        // behind the bar even when scrolled to the end.
        EXPECT_FLOAT_EQ(page.maxY(), bar.y());
        EXPECT_GT(graph().maxY(), bar.y());  // at first the graph lies below the fold
        if (heart) {
            touches::dragUp(*window, *zones->scrollView(), 200);
        } else {
            EXPECT_TRUE(window->sendWheel(page.center(), -10));
        }
        platform::MainLoop::main().advance(1);
        window->layoutIfNeeded();
        EXPECT_LE(graph().maxY(), bar.y() + 0.5f);
        EXPECT_GE(graph().y(), page.y());
        // A graph squeezed to almost nothing would pass the two position checks, so its height is
        // checked too.
        EXPECT_GT(graph().height(), 90);
        nav->popViewController(false);
        platform::MainLoop::main().advance(1);
    }
}

// Every row with a screen behind it pushes that screen with "Session" on its back button.
TEST_F(StoredRide, EveryRowPushesItsScreenUnderTheBackTitleSession) {
    auto ride = storedRide(true, true);
    auto screen = SessionDetailViewController::initWithSession(ride);
    auto nav = openLoaded(screen);
    auto& table = *screen->tableView();
    // A multiset, because the order does not matter but the number does: heart rate and cadence
    // both push a ChartsDetailViewController.
    std::multiset<std::string> pushed;
    for (int section = 0; section < table.numberOfSections(); ++section)
        for (int row = 0; row < table.numberOfRowsInSection(section); ++row) {
            if (!screen->tableModel()->sections()[section].tableCells()[row]->action()) continue;
            // The title becomes "Session" while another screen lies on top, since the back button
            // takes its text from it. Here, before each push, it has to be something else, which
            // also shows that it was restored after the previous pop.
            EXPECT_NE(screen->title(), "Session");
            touches::tapRow(table, {section, row});
            platform::MainLoop::main().advance(1);
            ASSERT_EQ(nav->viewControllers().size(), 2u) << section << "/" << row;
            pushed.insert(nav->topViewController()->className());
            EXPECT_EQ(screen->title(), "Session");
            nav->navigationBar().layoutIfNeeded();
            ASSERT_TRUE(nav->navigationBar().backButton());
            EXPECT_EQ(nav->navigationBar().backButton()->currentTitle(), "Session");
            nav->popViewController(false);
            platform::MainLoop::main().advance(1);
        }
    EXPECT_EQ(pushed, (std::multiset<std::string>{"ChartsDetailViewController", "ChartsDetailViewController",
                                                   "ElevationDetailViewController", "GradeDetailViewController", "PaceTableViewController",
                                                   "AdditionalSessionInfoViewController"}));
    std::vector<std::string> events;
    for (const auto& e : platform::Analytics::shared().events()) events.push_back(e.name);
    // The name ends in a space, which belongs to it: the comparison is exact and would count 0
    // without it. A count of 1 also shows that one tap logs the opening once.
    EXPECT_EQ(std::count(events.begin(), events.end(), "SessionHistory.SplitTable.Opened "), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "SessionHistory.ElevationChart.Opened"), 1);
}

}  // namespace detail_test
