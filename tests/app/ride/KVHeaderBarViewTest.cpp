#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <memory>

#include "app/ride/KVHeaderBarView.h"
#include "framework/common/KVLocalization.h"
#include "platform/Bundle.h"
#include "framework/records/KVSessionPause.h"
#include "platform/location/Location.h"
#include "support/TempFolder.h"
#include "support/ride/RideScreenFixture.h"
#include "ui/TextMeasurer.h"

namespace {

using ridetest::RideScreenTest;

class HeaderBar : public RideScreenTest {
protected:
    void SetUp() override {
        RideScreenTest::SetUp();
        ui::TextMeasurer::install(nullptr);
        bar = std::make_shared<KVHeaderBarView>(ui::Rect(0, 0, 320, 21), ui::Image::named("toolbar_top.png"));
    }
    void TearDown() override {
        bar.reset();
        RideScreenTest::TearDown();
    }

    static void magnetic(double degrees) {
        auto h = std::make_shared<platform::Heading>();
        h->magneticHeading = degrees;
        postNotificationNameObjectUserObject(kNotifyMagnCompassDataWithObject, nullptr,
                                             platform::Value::object(std::shared_ptr<const platform::Heading>(h)));
    }
    static void course(int degrees) {
        postNotificationNameObjectUserObject(kNotifyGpsCompassDataWithObject, nullptr, platform::Value(std::int64_t(degrees)));
    }
    float needleAngle() const {
        const ui::AffineTransform t = bar->compassView()->compassNeedleImageView()->transform();
        return std::atan2(t.b, t.a);
    }

    std::shared_ptr<KVHeaderBarView> bar;
};

TEST_F(HeaderBar, PartsInTheirPlacesAndOrder) {
    const auto& views = bar->subviews();
    ASSERT_EQ(views.size(), 7u);
    EXPECT_EQ(views[0].get(), bar->weatherOverlayView().get());
    EXPECT_EQ(views[1].get(), bar->backgroundImageView().get());
    EXPECT_EQ(views[6].get(), bar->autoPauseIconLabel().get());
    EXPECT_EQ(bar->compassView()->frame(), ui::Rect(200, 0, 35, 21));
    EXPECT_EQ(bar->weatherView()->frame(), ui::Rect(240, 0, 45, 21));
    EXPECT_EQ(bar->gpsView()->frame(), ui::Rect(290, 6, 22, 10));
    EXPECT_EQ(bar->weatherOverlayView()->frame(), KVHeaderBarView::weatherOverlayViewFrameHidden);
    EXPECT_TRUE(bar->weatherView()->isHidden());
    EXPECT_TRUE(bar->weatherOverlayView()->conditionImageView()->isHidden());
    EXPECT_TRUE(bar->autoPauseLabel()->isHidden());
    EXPECT_EQ(bar->autoPauseLabel()->text(), "Auto Pause Active - Tap to resume");
    EXPECT_FALSE(bar->backgroundImage().isNull());
}

// Sector ((h + 22) mod 360) / 45 of the whole degrees.
TEST_F(HeaderBar, CompassNamesTheSectorOfAMagneticHeading) {
    settings->setUseGPSCompass(false);
    const struct {
        double degrees;
        const char* name;
    } cases[] = {{337.5, "NW"}, {338, "N"}, {0, "N"}, {22.9, "N"}, {23, "NE"}, {90, "E"}, {202, "S"}, {359.9, "N"}};
    for (const auto& c : cases) {
        magnetic(c.degrees);
        EXPECT_EQ(bar->compassView()->compassLabel()->text(), c.name) << c.degrees;
    }
}

// The label is named again only for a new sector, or when the texts themselves changed (a
// downloaded localization arriving mid-ride).
TEST_F(HeaderBar, CompassNamesItsSectorAgainInNewTexts) {
    settings->setUseGPSCompass(false);
    magnetic(10);
    EXPECT_EQ(bar->compassView()->compassLabel()->text(), "N");
    const testsupport::TempFolder folder("compass");
    const auto downloaded = folder.path();
    std::filesystem::create_directories(downloaded / "en.lproj");
    std::ofstream(downloaded / "en.lproj" / "Localizable.strings") << "\"N\" = \"Nord\";\n";
    auto texts = KVLocalization::sharedLocalization();
    texts->setLocalizationBundle(std::make_shared<platform::Bundle>(downloaded.string(), std::vector<std::string>{"en"}));
    magnetic(12);
    EXPECT_EQ(bar->compassView()->compassLabel()->text(), "Nord");
    texts->setLocalizationBundle(nullptr);
    magnetic(11);
    EXPECT_EQ(bar->compassView()->compassLabel()->text(), "N");
}

TEST_F(HeaderBar, CompassFollowsOnlyTheChosenSourceAndIgnoresInvalidValues) {
    settings->setUseGPSCompass(true);
    course(90);
    loop().advance(1);
    EXPECT_EQ(bar->compassView()->compassLabel()->text(), "E");
    EXPECT_NEAR(needleAngle(), -(135 * 0.0175f), 1e-4);
    magnetic(200);   // the other source
    course(-1);      // invalid
    loop().advance(1);
    EXPECT_EQ(bar->compassView()->compassLabel()->text(), "E");
    EXPECT_NEAR(needleAngle(), -(135 * 0.0175f), 1e-4);

    settings->setUseGPSCompass(false);
    course(180);
    magnetic(-1);
    EXPECT_EQ(bar->compassView()->compassLabel()->text(), "E");
    magnetic(270.8);  // whole degrees: 270
    loop().advance(1);
    EXPECT_EQ(bar->compassView()->compassLabel()->text(), "W");
    EXPECT_NEAR(needleAngle(), -(315 * 0.0175f) + 2 * float(M_PI), 1e-3);
}

// The same heading again leaves a running turn alone; a new one still turns the needle.
TEST_F(HeaderBar, CompassNeedleTurnsOnlyForANewHeading) {
    settings->setUseGPSCompass(false);
    auto& needle = *bar->compassView()->compassNeedleImageView();
    auto shownAngle = [&] {
        const ui::AffineTransform t = needle.presentationTransform();
        return std::atan2(t.b, t.a);
    };
    magnetic(0);
    loop().advance(1);
    const float start = shownAngle();
    magnetic(90);
    loop().advance(KVHeaderBarCompassView::kNeedleSeconds / 2);
    const float halfway = shownAngle();
    EXPECT_LT(halfway, start - 0.1f) << "on its way";
    magnetic(90);  // again, mid-turn
    EXPECT_NEAR(shownAngle(), halfway, 1e-5);
    loop().advance(KVHeaderBarCompassView::kNeedleSeconds / 2 + 0.01);
    EXPECT_NEAR(shownAngle(), -(135 * 0.0175f), 1e-3) << "the turn ended when it was due, not started over";
    magnetic(90);
    EXPECT_NEAR(shownAngle(), -(135 * 0.0175f), 1e-3);
    magnetic(180);
    loop().advance(1);
    EXPECT_NEAR(needleAngle(), -(225 * 0.0175f) + 2 * float(M_PI), 1e-3);
    EXPECT_NEAR(shownAngle(), -(225 * 0.0175f) + 2 * float(M_PI), 1e-3);
    EXPECT_EQ(bar->compassView()->compassLabel()->text(), "S");
}

// The compass asks the settings the framework runs with now: a new settings object (another
// rider's, a reset) is followed at once, not the choice of the one asked before.
TEST_F(HeaderBar, CompassFollowsTheSettingsObjectInUseNow) {
    settings->setUseGPSCompass(false);
    magnetic(90);
    EXPECT_EQ(bar->compassView()->compassLabel()->text(), "E");

    auto framework = KVFramework::sharedKVFramework();
    auto gpsCompass = std::make_shared<FennowlarkSettings>();
    gpsCompass->setUseGPSCompass(true);
    framework->setSettings(gpsCompass);
    magnetic(180);  // no longer the chosen source
    EXPECT_EQ(bar->compassView()->compassLabel()->text(), "E");
    course(270);
    EXPECT_EQ(bar->compassView()->compassLabel()->text(), "W");

    framework->setSettings(settings);
    course(0);
    magnetic(180);
    EXPECT_EQ(bar->compassView()->compassLabel()->text(), "S");
}

TEST_F(HeaderBar, WeatherSymbolShowsTheTemperatureRoundedOnlyWhenShown) {
    EXPECT_FALSE(bar->hasWeather());
    postNotificationNameObjectUserObject(kNotifyWeatherDidUpdate, nullptr, platform::Value::object(forecast("rainy", 17.8f, 10, 90)));
    ASSERT_TRUE(bar->hasWeather());
    EXPECT_FALSE(bar->weatherView()->isHidden());
    EXPECT_FALSE(bar->weatherOverlayView()->temperatureLabel()->isHidden());
    EXPECT_EQ(bar->weatherView()->temperatureLabel()->text(), "18\xC2\xB0");
    EXPECT_EQ(bar->weatherView()->weatherIconImageView()->image().name(), "weather_small_rainy.png");
    settings->setIsCelsius(false);
    postNotificationNameObjectUserObject(FennowlarkSettings::kNotifySettingsTemperatureUnitChanged, nullptr);
    EXPECT_EQ(bar->weatherView()->temperatureLabel()->text(), "64\xC2\xB0");  // 17.8 x 1.8 + 32 = 64.04

    // A later update without a forecast hides the symbol again.
    bar->setWeather(nullptr);
    EXPECT_TRUE(bar->weatherView()->isHidden());
    EXPECT_TRUE(bar->weatherOverlayView()->temperatureLabel()->isHidden());
    EXPECT_FALSE(bar->hasWeather());
}

TEST_F(HeaderBar, OnlyTheFiveKnownConditionsNameAnImage) {
    for (const char* known : {"sunny", "partly_cloudy", "cloudy", "rainy", "snowy"})
        EXPECT_EQ(KVHeaderBarWeatherView::imageNameForCondition("weather_small_%s.png", known),
                  std::string("weather_small_") + known + ".png");
    for (const char* other : {"", "foggy", "../../secrets", "%s%s%n", "sunny/../x", "SUNNY"})
        EXPECT_EQ(KVHeaderBarWeatherView::imageNameForCondition("weather_small_%s.png", other), "") << other;
    bar->setWeather(forecast("%n%n%n", 10, 0, 0));
    EXPECT_TRUE(bar->weatherView()->weatherIconImageView()->image().isNull());
    EXPECT_TRUE(bar->weatherOverlayView()->conditionImageView()->image().isNull());
}

TEST_F(HeaderBar, WeatherPanelSlidesBelowTheBar) {
    EXPECT_TRUE(bar->weatherOverlayView()->isHidden());  // closed, above the screen
    bar->showWeatherOverlayViewAnimated(true);
    EXPECT_FALSE(bar->weatherOverlayView()->isHidden());
    EXPECT_EQ(bar->weatherOverlayView()->frame(), KVHeaderBarView::weatherOverlayViewFrameVisible);
    EXPECT_TRUE(ui::Animation::isAnimating(bar->weatherOverlayView().get()));
    loop().advance(KVHeaderBarView::kWeatherSlideSeconds + 0.01);
    EXPECT_FALSE(ui::Animation::isAnimating(bar->weatherOverlayView().get()));
    bar->hideWeatherOverlayViewAnimated(true);
    EXPECT_FALSE(bar->weatherOverlayView()->isHidden());  // still sliding up
    loop().advance(KVHeaderBarView::kWeatherSlideSeconds + 0.01);
    EXPECT_EQ(bar->weatherOverlayView()->frame(), KVHeaderBarView::weatherOverlayViewFrameHidden);
    EXPECT_TRUE(bar->weatherOverlayView()->isHidden());
}

// Closed, the panel lets the wind arrow be; opened, the arrow stands for the heading of now.
TEST_F(HeaderBar, WindArrowShowsTheLatestHeadingWhenThePanelOpens) {
    bar->setWeather(forecast("sunny", 20, 5, 90));
    auto arrowTurn = [&] {
        const ui::AffineTransform t = bar->weatherOverlayView()->windDirectionImageView()->transform();
        return std::atan2(t.b, t.a);
    };
    ASSERT_TRUE(bar->weatherOverlayView()->isHidden());
    magnetic(10);
    magnetic(300);
    bar->showWeatherOverlayViewAnimated(false);
    EXPECT_NEAR(arrowTurn(), -(30 * 0.0175f), 1e-4);  // (300 + 90) mod 360
    magnetic(0.5);  // open: followed at once
    EXPECT_NEAR(arrowTurn(), -(90 * 0.0175f), 1e-4);
    bar->hideWeatherOverlayViewAnimated(false);
    magnetic(45);
    bar->showWeatherOverlayViewAnimated(true);
    EXPECT_NEAR(arrowTurn(), -(135 * 0.0175f), 1e-4);
}

TEST_F(HeaderBar, AutoPauseBannerPulsesAndStopRestoresTheBar) {
    bar->setWeather(forecast("sunny", 20, 5, 10));
    bar->showWeatherOverlayViewAnimated(false);
    bar->startAutoPauseAnimation();
    EXPECT_TRUE(bar->isShowingAutoPause());
    EXPECT_FALSE(bar->autoPauseIconLabel()->isHidden());
    EXPECT_TRUE(bar->gpsView()->isHidden());
    EXPECT_TRUE(bar->compassView()->isHidden());
    EXPECT_TRUE(bar->weatherView()->isHidden());
    EXPECT_EQ(bar->weatherOverlayView()->frame(), KVHeaderBarView::weatherOverlayViewFrameHidden);
    EXPECT_EQ(bar->backgroundImage().name(), "autopause_bg_light");
    loop().advance(10.4);  // still pulsing, long after one pulse
    EXPECT_TRUE(ui::Animation::isAnimating(bar->backgroundImageView().get()));

    bar->stopAutoPauseAnimation();
    EXPECT_FALSE(bar->isShowingAutoPause());
    EXPECT_FALSE(ui::Animation::isAnimating(bar->backgroundImageView().get()));
    EXPECT_EQ(bar->backgroundImageView()->presentationAlpha(), 1);
    EXPECT_EQ(bar->backgroundImage().name(), bar->normalBackgroundImage().name());
    EXPECT_FALSE(bar->gpsView()->isHidden());
    EXPECT_FALSE(bar->compassView()->isHidden());
    EXPECT_FALSE(bar->weatherView()->isHidden());
}

// The ride's own pauses: only an automatic one (the wheel-speed sensor, the camera) turns the
// bar into the banner.
TEST_F(HeaderBar, BannerOnlyForAnAutomaticPause) {
    bar->observeRidePauses();
    rides()->startSession();
    loop().advance(3);
    ASSERT_TRUE(rides()->sessionIsRunning());

    ASSERT_TRUE(rides()->pauseSessionByTrigger(KVSessionPause::kTriggerUser));
    EXPECT_FALSE(bar->isShowingAutoPause());
    ASSERT_TRUE(rides()->resumeSessionByTrigger(KVSessionPause::kTriggerUser));

    ASSERT_TRUE(rides()->pauseSessionByTrigger(KVSessionPause::kTriggerAutomatic));
    EXPECT_TRUE(bar->isShowingAutoPause());
    ASSERT_TRUE(rides()->resumeSessionByTrigger(KVSessionPause::kTriggerAutomatic));
    EXPECT_FALSE(bar->isShowingAutoPause());
    EXPECT_EQ(bar->backgroundImageView()->alpha(), 1);

    ASSERT_TRUE(rides()->pauseSessionByTrigger(KVSessionPause::kTriggerAutomatic));
    rides()->stopSession();
    EXPECT_FALSE(bar->isShowingAutoPause());
}

}  // namespace
