// Pictures of the ride graphs over a real ride replayed through the recording modules: the
// elevation chart with its second series over distance and over duration, and the overlay
// elevation panel over the whole ride and over its window of values ahead.
#include <gtest/gtest.h>

#include "support/PixelChecks.h"
#include "support/WindowTouches.h"

#include <QImage>
#include <set>
#include <string>

#include "app/detail/ElevationDetailViewController.h"
#include "app/detail/KVElevationOverlayView.h"
#include "framework/core/KVFramework.h"
#include "framework/records/KVSession.h"
#include "framework/session/KVHeadlessReplay.h"
#include "framework/session/SessionModule.h"
#include "platform/MainLoop.h"
#include "platform/location/Track.h"
#include "support/framework/FakeFrameworkDelegate.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "ui/Animation.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtRenderer.h"

namespace graph_pictures {

class GraphPictures : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ui::qt::ensureApplication();
        auto& loop = platform::MainLoop::main();
        loop.reset();
        loop.adoptCurrentThreadAsMain();
        KVFramework::resetForTesting();
        const auto read = platform::readTrackFile(std::string(FENNOWLARK_SHARED_RIDES) + "/ride-51km-2h25-hr-cadence.gpx");
        ASSERT_TRUE(read.ok());
        KVHeadlessReplay::Options options;
        // The recording modules, without those that reach out to the network.
        const std::set<std::string> networked = {"LiveTrackingModule", "KVWeatherModule", "KVServerModule",
                                                 "KVFInternetReachabilityModule", "KViCloudModule", "TwitterModule",
                                                 "FacebookModule"};
        for (const auto& c : KVHeadlessReplay::applicationModuleList())
            if (!networked.count(c.name())) options.modules.push_back(c);
        // The replayed ride with its records as they stood at its end: the stop lets go of
        // them once they are stored.
        std::shared_ptr<KVSession> records;
        options.stopRide = [&records] {
            if (auto ride = SessionModule::activeSession()) records = std::make_shared<KVSession>(*ride);
            return false;  // the replay stops the ride itself
        };
        const auto recorded = KVHeadlessReplay::run(read.track, options);
        ASSERT_TRUE(recorded.recorded) << recorded.error;
        ride_ = recorded.ride;
        ride_->setLocationArray(records->locationArray());
        ride_->setHeartrateArray(records->heartrateArray());
        ride_->setCadenceArray(records->cadenceArray());
        ride_->setSpeedArray(records->speedArray());
        ride_->setElevationArray(records->elevationArray());
    }
    static void TearDownTestSuite() { ride_.reset(); }
    void SetUp() override {
        ASSERT_TRUE(ride_);
        ui::Animation::resetAll();
        ui::Screen::main().setTall(false);
        KVFramework::resetForTesting();
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            std::make_shared<testsupport::FakeFrameworkDelegate>(), settings, nullptr, {});
    }
    void TearDown() override {
        window.reset();
        ui::Animation::resetAll();
        KVFramework::resetForTesting();
    }
    QImage picture(ui::View& view, const std::string& name) {
        const std::string path = pixels::picturePath(name);
        EXPECT_TRUE(ui::qt::renderToPng(view, path, 2));
        return QImage(QString::fromStdString(path));
    }
    void settle() {
        platform::MainLoop::main().advance(2);
        window->layoutIfNeeded();
    }
    // The ride's elevation chart in a navigation controller, in the phone's window.
    std::shared_ptr<ElevationDetailViewController> openChart() {
        auto screen = std::make_shared<ElevationDetailViewController>(ride_);
        window = std::make_shared<ui::Window>(ui::Screen::main().bounds());
        window->setRootViewController(std::make_shared<ui::NavigationController>(screen));
        window->makeKeyAndVisible();
        settle();
        return screen;
    }
    static std::shared_ptr<KVSession> ride_;
    std::shared_ptr<testsupport::FakeFrameworkSettings> settings = std::make_shared<testsupport::FakeFrameworkSettings>();
    std::shared_ptr<ui::Window> window;
};

std::shared_ptr<KVSession> GraphPictures::ride_;

TEST_F(GraphPictures, ElevationChartOfARealRide) {
    ASSERT_GT(ride_->locationArray().size(), 1000u);
    ASSERT_FALSE(ride_->heartrateArray().empty());
    auto screen = openChart();
    QImage shot = picture(*window, "elevation-chart");
    ASSERT_FALSE(shot.isNull());
    // The card is white; the elevation's grey line and its fill lie inside it.
    const ui::Rect card = screen->graphContainer()->convertRectTo(screen->graphContainer()->bounds(), window.get());
    EXPECT_TRUE(pixels::near(pixels::atPoint(shot, card.x() + 150, card.y() + 3), QColor(255, 255, 255), 10));

    // Heart rate over duration.
    screen->graphWasTaped();
    screen->graphWasTaped();
    settle();
    screen->toggleButton()->togglePressed();
    settle();
    EXPECT_EQ(screen->graphView()->graphsToDisplay(), (std::vector<int>{2, 3}));
    EXPECT_EQ(screen->graphView()->graphBase(), SessionGraphView::kGraphBaseDuration);
    EXPECT_FALSE(picture(*window, "elevation-chart-heartrate-duration").isNull());
}

// The same ride for a rider of miles and feet: ticks on round miles, feet and mph, then on
// whole minutes of pace (the graph tapped through the window).
TEST_F(GraphPictures, ElevationChartOfARealRideInMilesAndFeet) {
    settings->setIsMetric(false);
    auto screen = openChart();
    EXPECT_FALSE(picture(*window, "elevation-chart-imperial").isNull());
    touches::tapView(*window, *screen->graphTapButton());
    settle();
    EXPECT_EQ(screen->graphView()->graphsToDisplay(), (std::vector<int>{2, 1}));
    EXPECT_FALSE(picture(*window, "elevation-chart-imperial-pace").isNull());
}

TEST_F(GraphPictures, LivePageBeforeARide) {
    window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 400));
    window->makeKeyAndVisible();
    auto screen = std::make_shared<ElevationDetailViewController>(nullptr);
    screen->setIsLiveSession(true);
    window->addSubview(screen->view());
    screen->setFrame(window->bounds());
    screen->viewDidLayoutSubviews();
    screen->setSession(nullptr);
    settle();
    ASSERT_TRUE(screen->graphView()->viewWithTag(SessionGraphView::kNoDataImageTag));
    QImage shot = picture(*window, "elevation-live-no-ride");
    ASSERT_FALSE(shot.isNull());
    // The no-data picture is drawn, not a hole: the card's middle is not plain white.
    const ui::Rect g = screen->graphView()->convertRectTo(screen->graphView()->bounds(), window.get());
    bool drawn = false;
    for (int dx = -40; dx <= 40 && !drawn; dx += 2)
        for (int dy = -30; dy <= 30 && !drawn; dy += 2)
            drawn = !pixels::near(pixels::atPoint(shot, g.x() + g.width() / 2 + dx, g.y() + g.height() / 2 + dy), QColor(255, 255, 255), 30);
    EXPECT_TRUE(drawn);
}

TEST_F(GraphPictures, OverlayPanelOverARealRide) {
    window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 300));
    window->setBackgroundColor(ui::Color::rgb255(90, 120, 80));  // a map's green under the panel
    window->makeKeyAndVisible();
    auto whole = std::make_shared<KVElevationOverlayView>(ui::Rect(10, 10, 300, 120));
    auto ahead = std::make_shared<KVElevationOverlayView>(ui::Rect(10, 150, 300, 120));
    for (auto& panel : {whole, ahead}) {
        window->addSubview(panel);
        panel->setSession(ride_);
    }
    ahead->graphTaped();
    settle();
    EXPECT_TRUE(ahead->graphView()->showOnlyApproachingValues());
    EXPECT_FALSE(picture(*window, "overlay-elevation").isNull());
}

}  // namespace graph_pictures
