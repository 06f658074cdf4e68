// The heart-rate receiver chooser and the detail screen of each kind: where the rows lead,
// the connection picture and texts by state and channel, the pulse, the switch with the
// promotion panel and the volume warning, and re-pairing.
#include <gtest/gtest.h>

#include "app/sensorsettings/HeartrateSettingsDetailViewController.h"
#include "app/sensorsettings/HeartrateSettingsViewController.h"
#include "app/sensorsettings/SensorSettingsViewController.h"
#include "app/stylesheet/FennowlarkStylesheet.h"
#include "platform/Bundle.h"
#include "framework/sensors/SensorTestHarness.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/ControllerRegistry.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/Window.h"

namespace {

using Detail = HeartrateSettingsDetailViewController;

// Opens the heart-rate screens in a real window over the sensor framework, posts sensor states and
// readings as the hardware side would, and reads the views afterwards. The screens react through
// notifications and timed animations, so tests run the loop or advance its clock before checking
// anything that is finished later. The two counters record which setting change was announced.
class HeartrateScreens : public sensors_test::SensorFrameworkTest {
protected:
    void SetUp() override {
        SensorFrameworkTest::SetUp();
        ui::Animation::resetAll();
        start();
        tokens.push_back(platform::NotificationCenter::defaultCenter().addObserver(
            kNotifySixtyBeatEnabledChanged, nullptr, [this](const platform::Notification&) { ++sixtyBeatChanges; }));
        tokens.push_back(platform::NotificationCenter::defaultCenter().addObserver(
            kNotifySettingsData, nullptr, [this](const platform::Notification&) { ++settingsData; }));
    }
    // The observers go first because their callbacks write to this fixture. The screens are then
    // detached and released while the framework they listen to still exists, and the base class
    // ends that framework last.
    void TearDown() override {
        tokens.clear();
        if (window) window->setRootViewController(nullptr);
        nav.reset();
        window.reset();
        ui::Animation::resetAll();
        SensorFrameworkTest::TearDown();
    }
    // Each call replaces the navigation controller and the window, so a test can show several
    // screens in turn. Running the loop until idle lets the work queued by the opening finish
    // before the test looks at the views.
    void showIn(std::shared_ptr<ui::ViewController> screen) {
        nav = std::make_shared<ui::NavigationController>(std::move(screen));
        window = std::make_shared<ui::Window>(ui::Screen::main().bounds());
        window->makeKeyAndVisible();
        window->setRootViewController(nav);
        loop().runUntilIdle();
    }
    std::shared_ptr<Detail> showDetail(int type) {
        auto detail = std::make_shared<Detail>(type);
        showIn(detail);
        return detail;
    }
    // The receiver has a listener and a heart-rate sensor of its own. The ANT+ and Bluetooth tests
    // use listener()->heartrateSensor() instead, and a status posted to the wrong one would not
    // test the screen shown.
    std::shared_ptr<KVSensor> receiverSensor() const {
        return KVSensorModule::sharedKVSensorModule()->ambrevoldListener()->heartrateSensor();
    }

    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
    std::vector<platform::ObserverToken> tokens;
    // Counted over the whole test and not reset between the rounds of a loop.
    int sixtyBeatChanges = 0, settingsData = 0;
};

// With bike sensors on the listener the ANT+ and Bluetooth rows lead to the sensor screen;
// without them, to the heart-rate detail of that kind. Unknown rows count as the receiver.
class ChooserRows : public HeartrateScreens, public ::testing::WithParamInterface<bool> {};

TEST_P(ChooserRows, LeadToTheScreenOfTheirKind) {
    const bool bikeSensors = GetParam();
    // The heart-rate sensor is activated in both variants; only startSensors() adds the bike
    // sensors that change the headline and the targets of rows 1 and 2.
    listener()->activateHeartrateSensor();
    if (bikeSensors) startSensors();
    auto chooser = std::make_shared<HeartrateSettingsViewController>();
    showIn(chooser);
    EXPECT_EQ(chooser->title(), "Sensors");
    EXPECT_EQ(chooser->section2HeadlineLabel().text(),
              bikeSensors ? "ANT+ Dongle with Bike Sensors" : "ANT+ Dongle with Chest Strap");
    struct Case {
        int tag;
        int sensorType;  // -1: the detail screen
        // Read only when sensorType is -1; for the sensor screen it has no effect.
        int detailType;
    } cases[] = {{0, -1, Detail::kTypeReceiver},
                 {1, bikeSensors ? 0 : -1, Detail::kTypeAntPlus},
                 {2, bikeSensors ? 1 : -1, Detail::kTypeBluetooth},
                 {7, -1, Detail::kTypeReceiver}};
    for (const auto& c : cases) {
        // This button belongs to no view: the tag alone chooses the screen. Tag 7 matches no row
        // and has to end at the receiver.
        ui::Button row(ui::Button::Type::Custom);
        row.setTag(c.tag);
        chooser->openSettingsDetail(row);
        // Lets the push finish, so the top controller is the new screen.
        loop().advance(1);
        auto* top = nav->topViewController();
        if (c.sensorType >= 0) {
            auto* sensors = dynamic_cast<SensorSettingsViewController*>(top);
            ASSERT_NE(sensors, nullptr) << c.tag;
            EXPECT_EQ(sensors->viewControllerType(), c.sensorType);
        } else {
            auto* detail = dynamic_cast<Detail*>(top);
            ASSERT_NE(detail, nullptr) << c.tag;
            EXPECT_EQ(detail->type(), c.detailType);
        }
        // Back to the chooser, so that the next row is opened from the same starting point.
        nav->popViewController(false);
        loop().advance(1);
    }
}

// Runs the test twice, with false and with true.
INSTANTIATE_TEST_SUITE_P(BikeSensorsOrNot, ChooserRows, ::testing::Bool());

// The receiver's picture, strap and text by state and paired channel; the plug moves in.
TEST_F(HeartrateScreens, TheReceiverShowsItsStateAndChannel) {
    auto detail = showDetail(Detail::kTypeReceiver);
    EXPECT_EQ(detail->title(), "Ambrevold");
    EXPECT_FALSE(detail->dongleImageView().isHidden());
    EXPECT_TRUE(detail->wahooDongleImageView().isHidden());
    EXPECT_FALSE(detail->showInfoButton().isHidden());
    // States 0, 1 and 2 are not connected, searching and connected. A code of -1 means a strap
    // without a channel, which changes the strap's colour and the text but neither the phone
    // picture nor the beating heart.
    struct Case {
        int state, code;
        const char* phone;
        const char* strap;
        const char* text;
        bool beating;
        float plugY;
    } cases[] = {
        {0, 7, "heartrate-dongle_disconnected.png", "heartrate-strap-blue.png",
         "You are currently not connected to a chest strap.", false, 58},
        {1, 7, "heartrate-dongle_connecting.png", "heartrate-strap-blue.png", "Searching for chest strap...", false, 67},
        {2, 7, "heartrate-dongle_connected.png", "heartrate-strap-green.png",
         "You are currently connected to a chest strap on channel 7", true, 67},
        {2, -1, "heartrate-dongle_connected.png", "heartrate-strap-orange.png",
         "You are currently connected to an uncoded chest strap. We recommend using a coded Ambrevold chest strap if possible.",
         true, 67},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Stored before the status is posted, because the text and the strap picture depend on
        // both.
        settings->setPairedAmbrevoldSensorCode(c.code);
        postStatus(receiverSensor(), c.state);
        EXPECT_EQ(detail->phoneImageView().image().name(), c.phone);
        EXPECT_EQ(detail->chestStrapImageView().image().name(), c.strap);
        EXPECT_EQ(detail->bottomInfoLabel().text(), c.text);
        EXPECT_EQ(detail->heartrateImageView().isAnimating(), c.beating);
        EXPECT_EQ(detail->isAnimating(), c.state == 1);  // the plug and strap fade while searching
        // No time has passed since the status was posted, so this is the place the plug is heading
        // for: 58 when apart, 67 when plugged in, nine points further down.
        EXPECT_FLOAT_EQ(detail->dongleImageView().frame().y(), c.plugY);
    }
}

// The pulse shows only a connected strap's whole, non-zero rate.
TEST_F(HeartrateScreens, ThePulseShowsOnlyARealReadingOfAConnectedStrap) {
    startSensors();
    auto detail = showDetail(Detail::kTypeAntPlus);
    EXPECT_EQ(detail->title(), "ANT+");
    // The ANT+ kind has neither a switch nor a promotion, unlike the other two.
    EXPECT_TRUE(detail->onOffSwitch().isHidden());
    EXPECT_FALSE(detail->chestStrapPromoView().superview());
    auto strap = listener()->heartrateSensor();
    // The rate is cut, not rounded: 72.8 shows as 72. 0.4 is cut to 0, which counts as no reading,
    // and 90 stays hidden in states 1 and 0 although the value itself would be valid.
    struct Case {
        int state;
        float value;
        const char* shown;
    } cases[] = {{2, 72.8f, "72"}, {2, 0.4f, "-"}, {1, 90, "-"}, {0, 90, "-"}};
    for (const auto& c : cases) {
        postStatus(strap, c.state);
        postReading(strap, c.value);
        // The reading is put on the sensor first; this notification then announces it to the
        // screen, which is checked once the loop is idle.
        postNotificationNameObjectUserObject(kNotifyHeartrateNewData, nullptr);
        loop().runUntilIdle();
        EXPECT_EQ(detail->currPulseLabel().text(), c.shown) << c.state << " " << c.value;
    }
    // The last case left the sensor in state 0, hence the blue strap.
    EXPECT_EQ(detail->chestStrapImageView().image().name(), "heartrate-strap-blue.png");
    EXPECT_FLOAT_EQ(detail->wahooDongleImageView().frame().y(), 155);
}

// On: the promotion slides away, then the loud-volume warning fades in (receiver only). Off:
// the promotion slides back to rest under the switch. Each kind writes its own setting.
TEST_F(HeartrateScreens, TheSwitchMovesThePromotionAndWritesItsSetting) {
    struct Case {
        int type;
        bool warns;
    } cases[] = {{Detail::kTypeReceiver, true}, {Detail::kTypeBluetooth, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Both settings are off before the screen is built, so it opens with the switch off and
        // the promotion in place. The assertions below check that starting point.
        settings->setSixtyBeatEnabled(false);
        settings->setWahooBTLEEnabled(false);
        auto detail = showDetail(c.type);
        ASSERT_FALSE(detail->onOffSwitch().isOn());
        ASSERT_TRUE(detail->chestStrapPromoView().superview());
        EXPECT_FLOAT_EQ(detail->chestStrapPromoView().frame().y(), 45);

        // Changing the switch and reporting the change are two steps: the screen acts on the
        // ValueChanged action sent next.
        detail->onOffSwitch().setOn(true);
        detail->onOffSwitch().sendActionsForControlEvents(ui::ValueChanged);
        // The extra 0.05 seconds carry the clock past the end of the slide, where the promotion is
        // taken out of the view and, for the receiver, the warning is put in.
        loop().advance(Detail::kSlideSeconds + 0.05);
        EXPECT_FALSE(detail->chestStrapPromoView().superview());
        EXPECT_EQ(detail->volumeAlertView().superview() != nullptr, c.warns);
        if (c.type == Detail::kTypeReceiver) {
            EXPECT_TRUE(settings->sixtyBeatEnabled());
            EXPECT_EQ(sixtyBeatChanges, 1);
            // The warning began to fade in only when the slide ended, so it needs a further period
            // to become opaque.
            loop().advance(Detail::kSlideSeconds);
            EXPECT_FLOAT_EQ(detail->volumeAlertView().alpha(), 1);
            // Hiding is a fade as well: the warning leaves its parent only when that has ended.
            detail->hideVolumeAlertView();
            loop().advance(Detail::kSlideSeconds + 0.05);
            EXPECT_FALSE(detail->volumeAlertView().superview());
        } else {
            EXPECT_TRUE(settings->wahooBTLEEnabled());
            // The counter is shared by both rounds, so 1 also shows that the receiver's round did
            // not announce a general settings change.
            EXPECT_EQ(settingsData, 1);
        }

        detail->onOffSwitch().setOn(false);
        detail->onOffSwitch().sendActionsForControlEvents(ui::ValueChanged);
        // Taken at the start of the way back and compared at its end, so a slide that squeezed or
        // stretched the panel would be noticed.
        const float height = detail->chestStrapPromoView().frame().height();
        EXPECT_FLOAT_EQ(detail->chestStrapPromoView().frame().y(), 45);  // heads for its rest
        loop().advance(Detail::kSlideSeconds + 0.05);
        EXPECT_FLOAT_EQ(detail->chestStrapPromoView().frame().y(), 45);
        EXPECT_FLOAT_EQ(detail->chestStrapPromoView().frame().height(), height);
    }
}

// Re-pairing forgets the paired sensors and fades the picture while the listener searches.
TEST_F(HeartrateScreens, RePairingForgetsThePairingsAndSearches) {
    startSensors();
    auto detail = showDetail(Detail::kTypeBluetooth);
    postStatus(listener()->heartrateSensor(), 2);
    // Connected and beating first, so that the blue strap and the still heart after the tap are
    // real changes.
    ASSERT_EQ(detail->chestStrapImageView().image().name(), "heartrate-strap-green.png");
    ASSERT_TRUE(detail->heartrateImageView().isAnimating());
    // The screen changes on the tap itself: the checks that follow run before the listener has
    // reported a new state.
    detail->rePairButton().simulateTap();
    EXPECT_EQ(detail->chestStrapImageView().image().name(), "heartrate-strap-blue.png");
    EXPECT_FALSE(detail->heartrateImageView().isAnimating());
    EXPECT_TRUE(detail->isAnimating());
    // The searching text comes with this status, and the fade that the tap started has to go on
    // through it.
    postStatus(listener()->heartrateSensor(), 1);
    EXPECT_EQ(detail->bottomInfoLabel().text(), "Searching for chest strap...");
    EXPECT_TRUE(detail->isAnimating());
}

// Both screens wear their styles, and "Get it now" under the promotion opens the shop.
TEST_F(HeartrateScreens, TheScreensAreStyledAndGetItNowOpensTheShop) {
    // The style sheet is global to the program, so the earlier one is kept and put back at the end
    // for the tests that follow.
    const auto previous = KVStyleSheet::globalStyleSheet();
    auto sheet = std::make_shared<FennowlarkStylesheet>(platform::Bundle::main().pathForResource("FennowlarkStylesheet", "yaml"));
    ASSERT_TRUE(sheet->loadErrors().empty()) << sheet->loadErrors().front();
    // Installed before either screen is made, since the colours checked below come from it.
    KVStyleSheet::setGlobalStyleSheet(sheet);
    const ui::Color sensorBrown = ui::Color::rgb255(0x29, 0x21, 0x1C);
    auto chooser = std::make_shared<HeartrateSettingsViewController>();
    showIn(chooser);
    EXPECT_EQ(chooser->view()->backgroundColor(), sensorBrown);

    // The promotion with its button is present only while the setting is off.
    settings->setSixtyBeatEnabled(false);
    auto detail = showDetail(Detail::kTypeReceiver);
    EXPECT_EQ(detail->view()->backgroundColor(), sensorBrown);
    // White at 179/255, about 70 percent opacity.
    EXPECT_EQ(detail->rePairButton().titleColorForState(ui::StateHighlighted), ui::Color(1, 1, 1, 0xB3 / 255.0f));
    ASSERT_TRUE(detail->chestStrapPromoView().superview());
    ui::Button& getIt = detail->chestStrapPromoButton();
    EXPECT_EQ(getIt.currentTitle(), "Get it now");
    // Empties the list, so the single entry expected later can only come from this tap.
    ui::Application::shared().clearOpenedURLs();
    // Converting to no view gives window coordinates. The tap then goes through the window's own
    // search for the view under the finger, so a button that is covered or lies outside its parent
    // would fail here.
    const ui::Rect r = getIt.convertRectTo(getIt.bounds(), nullptr);
    window->tap({r.midX(), r.midY()});
    const auto opened = ui::Application::shared().openedURLs();
    ASSERT_EQ(opened.size(), 1u);
    // Only the shop path and the content tag are checked; the rest of the address may vary.
    EXPECT_NE(opened[0].find("/shop?"), std::string::npos) << opened[0];
    EXPECT_NE(opened[0].find("utm_content=heartrate"), std::string::npos) << opened[0];
    KVStyleSheet::setGlobalStyleSheet(previous);
}

TEST_F(HeartrateScreens, EveryScreenOpensByName) {
    // The names below can be made only after the layouts are registered.
    HeartrateSettingsViewController::registerLayout();
    Detail::registerLayout();
    EXPECT_TRUE(std::dynamic_pointer_cast<HeartrateSettingsViewController>(
        ui::ControllerRegistry::shared().make("HeartrateSettingsViewController")));
    // The three names make the same class; the suffix decides the type, and the name without one
    // gives the receiver.
    for (auto [name, type] : {std::pair{"HeartrateSettingsDetailViewController", 0},
                              {"HeartrateSettingsDetailViewController.ANTPlus", 1},
                              {"HeartrateSettingsDetailViewController.BTSmart", 2}}) {
        auto made = std::dynamic_pointer_cast<Detail>(ui::ControllerRegistry::shared().make(name));
        ASSERT_TRUE(made) << name;
        EXPECT_EQ(made->type(), type);
    }
}

}  // namespace
