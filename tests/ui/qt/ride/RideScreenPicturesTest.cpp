/*
 * Replays rides without a screen and paints the ride's views to PNG files at chosen moments,
 * checking labels, image names and a few pixels on the way. KVHeadlessReplay runs the ride; the
 * tests hook in through onRideStarted, which builds the views, and through a timer or stopRide,
 * which advance the main loop and paint. What the hooks capture are locals of the test, which
 * outlive the run. The framework, the animations and the data folder are global state, so the
 * fixture resets them before and after each test.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <memory>
#include <optional>

#include <unistd.h>

#include "app/ride/KVHeaderBarView.h"
#include "app/ride/SessionDataViewController.h"
#include "app/settings/FennowlarkSettings.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVNotifications.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVSessionPause.h"
#include "framework/server/KVWeather.h"
#include "framework/session/KVAlertView.h"
#include "framework/session/KVHeadlessReplay.h"
#include "framework/session/SessionModule.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "platform/location/GpxReader.h"
#include "support/PixelChecks.h"
#include "support/TempFolder.h"
#include "support/ride/NorthboundTrack.h"
#include "ui/Animation.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtRenderer.h"

namespace {

// Renders at scale 2 and reads the written file back, so checks see what was really saved; a bar
// 320 points wide comes out 640 pixels wide. It uses EXPECT because ASSERT cannot be used in a
// function that returns a value. If the file cannot be loaded, the returned image is null.
QImage paint(ui::View& view, const std::string& name) {
    const std::string path = pixels::picturePath(name);
    EXPECT_TRUE(ui::qt::renderToPng(view, path, 2)) << path;
    return QImage(QString::fromStdString(path));
}

// Values picked to be recognised in the views: 17.8 degrees has to be shown rounded to 18, and the
// locality and country code together as "Lyon, FR".
std::shared_ptr<KVWeatherForecast> lyonWeather() {
    auto weather = std::make_shared<KVWeather>();
    weather->setCondition("partly_cloudy");
    weather->setTempInCelsius(17.8f);
    weather->setTempInFahrenheit(64.0f);
    weather->setWindSpeedInMph(9);
    weather->setWindDegrees(230);
    auto f = std::make_shared<KVWeatherForecast>();
    f->setCoordinates({45.76, 4.84});
    f->setLocality("Lyon");
    f->setCountryCode("FR");
    f->setCurrentWeather(weather);
    return f;
}

class RideScreenPictures : public ::testing::Test {
protected:
    void SetUp() override {
        ui::qt::ensureApplication();
        platform::MainLoop::main().adoptCurrentThreadAsMain();
        ui::Animation::resetAll();
        // Done before the new data folder is set, so that nothing left from an earlier test is
        // carried into it.
        KVFramework::resetForTesting();
        folder_.emplace("ride-screen-pictures");
        dir_ = folder_->path();
        platform::Paths::setDataDir(dir_.string());
    }
    void TearDown() override {
        ui::Animation::resetAll();
        // The framework is reset while its data folder still exists; the path is cleared next, and
        // the folder is removed last.
        KVFramework::resetForTesting();
        KVAlertView::setPresenter(nullptr);
        platform::Paths::setDataDir("");
        folder_.reset();
    }
    // Optional so that the folder is made in SetUp and removed at a set point in TearDown, not
    // whenever the fixture object is destroyed.
    std::optional<testsupport::TempFolder> folder_;
    std::filesystem::path dir_;
};

// A ride replayed from a real track; twelve minutes in, the header bar with the weather, the
// compass and a position fix, the open weather panel, the banner of an automatic pause, and the
// live split view's table and graph are painted.
TEST_F(RideScreenPictures, HeaderBarWeatherPanelAndSplitViewDuringAReplay) {
    const auto file = platform::GpxReader::readFile(std::string(FENNOWLARK_SHARED_RIDES) + "/ride-10km.gpx");
    ASSERT_TRUE(file.ok()) << file.error->describe();
    platform::UserDefaults defaults(dir_.string() + "/defaults.json");
    platform::SecretStore secrets(dir_.string() + "/secrets.json");
    FennowlarkSettings::Options o;
    // Plain pointers to the two locals above, which are declared before the settings and so
    // outlive them here.
    o.defaults = &defaults;
    o.secrets = &secrets;
    o.preferredLanguages = {"en"};
    o.localeUsesMetric = true;
    o.versionCheck = [](platform::UserDefaults&) {};
    auto settings = std::make_shared<FennowlarkSettings>(o);
    // The units are fixed here because the temperature label is later compared as text.
    settings->setIsMetric(true);
    settings->setIsCelsius(true);
    settings->setLastSportType(3);
    settings->setCountdownOnStartEnabled(false);

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> tab;
    std::shared_ptr<KVHeaderBarView> bar;
    // An ASSERT that fails inside a lambda leaves only that lambda, and the test goes on. The flag
    // is set on the callback's last line, so it shows that the callback ran to its end.
    bool painted = false;
    KVHeadlessReplay::Options options;
    options.settings = settings;
    options.onRideStarted = [&] {
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
        tab = std::make_shared<ui::ViewController>();
        window->setRootViewController(tab);
        window->makeKeyAndVisible();
        tab->view()->setBackgroundColor(ui::Color::rgb255(38, 38, 38));
        // The bar must exist before the weather is posted below, or it would miss the
        // notification.
        bar = std::make_shared<KVHeaderBarView>(ui::Rect(0, 0, 320, 21), ui::Image::named("toolbar_top.png"));
        bar->observeRidePauses();
        tab->view()->addSubview(bar);
        // The weather module's answer, as it would arrive from the weather service.
        postNotificationNameObjectUserObject(kNotifyWeatherDidUpdate, nullptr, platform::Value::object(lyonWeather()));

        // Twelve minutes on the loop's clock. The callback advances the same loop it was called
        // from, so time and the ride go on between the pictures.
        platform::MainLoop::main().callAfter(720, [&] {
            auto& loop = platform::MainLoop::main();
            auto rides = SessionModule::sharedSessionModule();
            ASSERT_TRUE(rides && rides->sessionIsRunning());
            window->layoutIfNeeded();
            const QImage header = paint(*bar, "ride-header-bar");
            EXPECT_EQ(header.width(), 640);
            EXPECT_FALSE(bar->compassView()->compassLabel()->text().empty());
            // The two escaped bytes are the degree sign in UTF-8.
            EXPECT_EQ(bar->weatherView()->temperatureLabel()->text(), "18\xC2\xB0");
            EXPECT_EQ(bar->gpsView()->gpsImageView()->image().name(), "gps_green.png");

            bar->showWeatherOverlayViewAnimated(true);
            // Time for the panel to open before it is painted; closing it below is not animated
            // and needs no such wait.
            loop.advance(0.5);
            const QImage panel = paint(*tab->view(), "ride-weather-panel");
            EXPECT_EQ(bar->weatherOverlayView()->locationLabel()->text(), "Lyon, FR");
            bar->hideWeatherOverlayViewAnimated(false);

            ASSERT_TRUE(rides->pauseSessionByTrigger(KVSessionPause::kTriggerAutomatic));
            loop.advance(0.4);
            paint(*bar, "ride-header-bar-auto-pause");
            // Resumed with the same trigger that paused it, so the split view is opened on a
            // running ride.
            ASSERT_TRUE(rides->resumeSessionByTrigger(KVSessionPause::kTriggerAutomatic));

            auto split = std::make_shared<SessionDataViewController>();
            split->setTitle("Session Table");
            split->setSession(rides->curSession());
            auto nav = std::make_shared<ui::NavigationController>(split);
            tab->presentViewController(nav, false);
            loop.advance(1);
            window->layoutIfNeeded();
            const QImage table = paint(*window, "ride-split-table");
            EXPECT_GE(split->paceTableViewController()->tableView()->numberOfRowsInSection(0), 2);
            // Switches from the table to the graph; the second of loop time and the new layout
            // come before the picture is taken.
            split->switchViewButtonTaped();
            loop.advance(1);
            window->layoutIfNeeded();
            paint(*window, "ride-split-graph");
            EXPECT_EQ(split->elevationViewController()->graphView()->graph()->allPlots().front()->recordCount(), 100u);  // at most 100 points
            tab->dismissViewController(false);
            painted = true;
        });
    };
    const auto result = KVHeadlessReplay::run(file.track, options);
    ASSERT_TRUE(result.recorded) << result.error;
    EXPECT_TRUE(painted);
    bar.reset();
}

// A minute of riding, then no position comes any more (the receiver gone) while the ride goes
// on: the fix indicator stays green while the last fix is young enough for the ride
// (maxGpsPositionAge, 10 s), and turns red after that; the stop point made in between is no
// new fix.
TEST_F(RideScreenPictures, TheFixIndicatorTurnsRedWhenPositionsStopComing) {
    // A fix every 2 s, so that the last one becomes a point too.
    const platform::Track track = ridetrack::northbound(30, 2, 10, 1'600'000'000);
    std::shared_ptr<KVHeaderBarView> bar;
    QImage lastFix, noFix;
    KVHeadlessReplay::Options options;
    options.onRideStarted = [&] {
        bar = std::make_shared<KVHeaderBarView>(ui::Rect(0, 0, 320, 21), ui::Image::named("toolbar_top.png"));
    };
    options.stopRide = [&] {
        // Called when the track has run out, with the ride still open: from here the loop is
        // advanced without new positions.
        auto& loop = platform::MainLoop::main();
        const auto ride = SessionModule::sharedSessionModule()->curSession();
        const std::size_t points = ride->locationArray().size();
        loop.advance(10.5);
        // The point count grows by one during the silence, which shows that the stop point really
        // was made. The indicator must still turn red a second later, so that point did not count
        // as a fix.
        EXPECT_EQ(ride->locationArray().size(), points + 1);  // the stop point
        EXPECT_EQ(bar->gpsView()->gpsImageView()->image().name(), "gps_green.png");
        lastFix = paint(*bar, "ride-header-bar-last-fix");
        // The two checks enclose the change: green 10.5 s after this hook began, red at 11.5 s.
        loop.advance(1);
        EXPECT_EQ(bar->gpsView()->gpsImageView()->image().name(), "gps_red.png");
        noFix = paint(*bar, "ride-header-bar-no-fix");
        return false;  // the replay stops the ride
    };
    const auto result = KVHeadlessReplay::run(track, options);
    // The pictures were taken inside the hook; their colours are compared only once the replay is
    // known to have been recorded. The tolerance of 40 leaves room for smoothing at the edges of
    // the bar.
    ASSERT_TRUE(result.recorded) << result.error;
    // The tallest of the three bars, at the right end of the header.
    EXPECT_TRUE(pixels::near(pixels::atPoint(lastFix, 308.5, 11), QColor(0x4c, 0xd9, 0x64), 40));
    EXPECT_TRUE(pixels::near(pixels::atPoint(noFix, 308.5, 11), QColor(0xff, 0x3b, 0x30), 40));
    bar.reset();
}

}  // namespace
