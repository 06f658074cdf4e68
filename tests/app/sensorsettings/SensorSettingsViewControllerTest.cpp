// The sensor settings screen over the sensor hub with the fake sensor library: pictures by
// hardware and sensor state, the pulsing of sensors not connected, the id tip, the wheel-size
// hint, the Bluetooth switch and the sensor-dialog notifications.
#include <gtest/gtest.h>

#include "app/sensorsettings/SensorSettingsViewController.h"
#include "app/settingsscreens/WheelSizeSettingsViewController.h"
#include "framework/sensors/SensorTestHarness.h"
#include "support/WindowTouches.h"
#include "ui/ActivityOverlayView.h"
#include "ui/Animation.h"
#include "ui/ControllerRegistry.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/TabBarController.h"
#include "ui/Window.h"

namespace {

using sensors_test::SensorFrameworkTest;

std::string imageOf(ui::Button& b) { return b.imageForState(ui::StateNormal).name(); }

class SensorSettingsScreen : public SensorFrameworkTest {
protected:
    void SetUp() override {
        SensorFrameworkTest::SetUp();
        ui::Animation::resetAll();
        settings->setWahooBTLEEnabled(true);
        start();
        startSensors();
        for (const char* name : {kNotifyDisableShowSensorDialog, kNotifyEnableShowSensorDialog, kNotifySettingsData})
            tokens.push_back(platform::NotificationCenter::defaultCenter().addObserver(
                name, nullptr, [this, name](const platform::Notification&) { posted.push_back(name); }));
    }
    void TearDown() override {
        tokens.clear();
        if (window) window->setRootViewController(nullptr);
        nav.reset();
        screen.reset();
        window.reset();
        ui::Animation::resetAll();
        SensorFrameworkTest::TearDown();
    }
    // The screen pushed in a navigation controller in a key window (or as its modal form).
    void show(int type, bool modal = false) {
        screen = std::make_shared<SensorSettingsViewController>(type);
        screen->setShouldBePresentedModal(modal);
        nav = std::make_shared<ui::NavigationController>(screen);
        window = std::make_shared<ui::Window>(ui::Screen::main().bounds());
        window->makeKeyAndVisible();
        window->setRootViewController(nav);
        loop().runUntilIdle();
        ASSERT_TRUE(screen->isViewLoaded());
    }
    void setStates(int hr, int speed, int cadence) {
        for (auto [s, state] : {std::pair{listener()->heartrateSensor(), hr}, {listener()->speedSensor(), speed},
                                {listener()->cadenceSensor(), cadence}})
            postStatus(s, state);
    }
    std::shared_ptr<SensorSettingsViewController> screen;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
    std::vector<std::string> posted;
    std::vector<platform::ObserverToken> tokens;
};

// Without the hardware every sensor shows its disconnected picture whatever it reports; with
// it, the picture follows the state.
TEST_F(SensorSettingsScreen, PicturesFollowTheHardwareAndTheStates) {
    fake->setAntDonglePlugged(false);
    show(SensorSettingsViewController::kTypeAntPlus);
    EXPECT_EQ(screen->title(), "ANT+");
    setStates(2, 1, 0);
    EXPECT_EQ(imageOf(screen->heartrateButtonTop()), "sensor_heartrate_disconnected.png");
    EXPECT_EQ(imageOf(screen->speedButtonTop()), "sensor_speed_disconnected.png");
    EXPECT_EQ(screen->isDongleConnectedImageView().image().name(), "iphone_dongle_disconnected.png");
    EXPECT_TRUE(screen->dongleImageView().isHidden());
    EXPECT_FALSE(screen->isAnimating());

    fake->setAntDonglePlugged(true);
    setStates(2, 1, 0);
    EXPECT_EQ(imageOf(screen->heartrateButtonTop()), "sensor_heartrate_active.png");
    EXPECT_EQ(imageOf(screen->speedButtonTop()), "sensor_speed_connecting.png");
    EXPECT_EQ(imageOf(screen->cadenceButtonTop()), "sensor_cadence_disconnected.png");
    EXPECT_EQ(screen->isDongleConnectedImageView().image().name(), "iphone_connected");
    EXPECT_FALSE(screen->dongleImageView().isHidden());
    setStates(1, 1, 0);
    EXPECT_EQ(screen->isDongleConnectedImageView().image().name(), "iphone_connecting");
}

// One sensor connected and two not: those two pulse; all connected, or none, stops the pulse.
TEST_F(SensorSettingsScreen, SensorsNotConnectedPulseOnlyWhileOthersSearchOrRide) {
    fake->setAntDonglePlugged(true);
    show(SensorSettingsViewController::kTypeAntPlus);
    setStates(2, 0, 0);
    ASSERT_TRUE(screen->isAnimating());
    // Each half of the pulse heads for its alpha; the connected sensor stays lit.
    for (float alpha : {SensorSettingsViewController::kBlinkButtonAlpha, 1.0f, SensorSettingsViewController::kBlinkButtonAlpha}) {
        EXPECT_FLOAT_EQ(screen->heartrateButtonTop().alpha(), 1);
        EXPECT_FLOAT_EQ(screen->speedButtonTop().alpha(), alpha);
        EXPECT_FLOAT_EQ(screen->cadenceButtonTop().alpha(), alpha);
        loop().advance(SensorSettingsViewController::kBlinkSeconds);
    }

    setStates(2, 2, 2);
    loop().advance(2 * SensorSettingsViewController::kBlinkSeconds);
    EXPECT_FALSE(screen->isAnimating());
    for (auto* b : {&screen->heartrateButtonTop(), &screen->speedButtonTop(), &screen->cadenceButtonTop()})
        EXPECT_FLOAT_EQ(b->alpha(), 1);

    // Leaving the screen ends a running pulse at once.
    setStates(2, 0, 0);
    ASSERT_TRUE(screen->isAnimating());
    screen->beginAppearanceTransition(false, false);
    screen->endAppearanceTransition();
    EXPECT_FALSE(screen->isAnimating());
    EXPECT_FLOAT_EQ(screen->speedButtonTop().alpha(), 1);
    EXPECT_EQ(posted, (std::vector<std::string>{kNotifyDisableShowSensorDialog, kNotifyEnableShowSensorDialog}));
}

// The tip shows the pressed sensor's id and signal strength; the same button closes it, another
// moves it there.
TEST_F(SensorSettingsScreen, TheTipShowsTheSensorAndMovesOrCloses) {
    show(SensorSettingsViewController::kTypeAntPlus);
    listener()->heartrateSensor()->setDeviceId(48213);
    listener()->heartrateSensor()->setSignalStrength(0.5f);
    listener()->cadenceSensor()->setDeviceId(std::nullopt);
    listener()->cadenceSensor()->setSignalStrength(0);

    screen->heartrateButtonTop().simulateTap();
    auto tip = screen->currentlyVisiblePTView();
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->message(), "Sensor ID: 48213\nSignal strength: 0.50");
    EXPECT_EQ(tip->targetView(), &screen->heartrateButtonTop());

    screen->cadenceButtonTop().simulateTap();
    EXPECT_EQ(screen->currentlyVisiblePTView(), tip);  // one tip, moved
    EXPECT_EQ(tip->message(), "Sensor ID: --\nSignal strength: --");
    EXPECT_EQ(screen->lastPressedSensorButton(), &screen->cadenceButtonTop());

    screen->cadenceButtonTop().simulateTap();
    EXPECT_FALSE(screen->currentlyVisiblePTView());
    EXPECT_EQ(screen->lastPressedSensorButton(), nullptr);
    loop().advance(1);
    EXPECT_FALSE(tip->isPresented());

    // A tap on the tip itself forgets it too.
    screen->speedButtonTop().simulateTap();
    ASSERT_TRUE(screen->currentlyVisiblePTView());
    screen->currentlyVisiblePTView()->dismissByUser();
    EXPECT_FALSE(screen->currentlyVisiblePTView());
}

// Only the modal screen offers the wheel-size hint, a second after the speed sensor connects;
// the speed button then answers the hint by opening the wheel-size screen, modal as well: no
// tab bar lies under its picker, which comes up from the screen's bottom and goes back below it.
TEST_F(SensorSettingsScreen, TheWheelSizeHintOnlyOnTheModalScreenAndItsWheelSizeScreenIsModalToo) {
    fake->setAntDonglePlugged(true);
    for (bool modal : {false, true}) {
        SCOPED_TRACE(modal);
        show(SensorSettingsViewController::kTypeAntPlus, modal);
        setStates(0, 2, 0);
        loop().advance(0.9);
        EXPECT_FALSE(screen->wheelsizeHinteView());
        loop().advance(0.2);
        EXPECT_EQ(screen->wheelsizeHinteView() != nullptr, modal);
    }
    EXPECT_TRUE(screen->navigationItem().rightBarButtonItem());
    touches::tapView(*window, screen->speedButtonTop());
    loop().advance(1);
    EXPECT_FALSE(screen->wheelsizeHinteView());
    EXPECT_FALSE(screen->currentlyVisiblePTView() && screen->currentlyVisiblePTView()->isPresented());
    auto* wheel = dynamic_cast<WheelSizeSettingsViewController*>(nav->topViewController());
    ASSERT_NE(wheel, nullptr);
    EXPECT_TRUE(wheel->shouldBePresentedModal());

    touches::tapView(*window, *wheel->chooseButton());
    loop().advance(1);
    const ui::View& panel = *wheel->pickerContentView();
    const float bottom = window->bounds().height();
    EXPECT_FALSE(panel.isHidden());
    EXPECT_FLOAT_EQ(panel.convertRectTo(panel.bounds(), nullptr).maxY(), bottom);
    touches::shownIn(*wheel->pickerToolbar());  // laid out: its items have their views
    ui::View* done = wheel->pickerToolbar()->viewForItem(1);
    ASSERT_NE(done, nullptr);
    touches::tapView(*window, *done);
    loop().advance(1);
    EXPECT_GE(panel.convertRectTo(panel.bounds(), nullptr).y(), bottom);
}

// Switching Bluetooth Smart off stores the setting, tells the listener and turns every picture
// to disconnected.
TEST_F(SensorSettingsScreen, TheBluetoothSwitchTurnsTheSensorsOff) {
    show(SensorSettingsViewController::kTypeBluetoothSmart);
    EXPECT_EQ(screen->title(), "BT Smart");
    EXPECT_TRUE(screen->antPlusStateView().isHidden());
    EXPECT_FALSE(screen->bluetoothStateView().isHidden());
    EXPECT_EQ(screen->contentView().frame().y(), screen->btleSettingsView().frame().height());
    ASSERT_TRUE(screen->btleStateToggleSwitch().isOn());
    setStates(2, 2, 1);
    ASSERT_EQ(imageOf(screen->heartrateButtonTop()), "sensor_heartrate_active.png");
    EXPECT_EQ(screen->isBluetoothConnectedImageView().image().name(), "heartrate-dongle_connected");

    screen->btleStateToggleSwitch().setOn(false);
    screen->btleStateToggleSwitch().sendActionsForControlEvents(ui::ValueChanged);
    loop().runUntilIdle();
    EXPECT_FALSE(settings->wahooBTLEEnabled());
    EXPECT_EQ(std::count(posted.begin(), posted.end(), kNotifySettingsData), 1);
    EXPECT_FALSE(listener()->isBTLEEnabled());
    for (auto [button, word] : {std::pair{&screen->heartrateButtonTop(), "heartrate"}, {&screen->speedButtonTop(), "speed"},
                                {&screen->cadenceButtonTop(), "cadence"}})
        EXPECT_EQ(imageOf(*button), std::string("sensor_") + word + "_disconnected.png");
    EXPECT_EQ(screen->isBluetoothConnectedImageView().image().name(), "heartrate-dongle_disconnected.png");
}

// Bluetooth on, but the machine has no adapter: the screen says so and nothing searches.
TEST_F(SensorSettingsScreen, WithoutAnAdapterTheScreenSaysSoAndNothingSearches) {
    show(SensorSettingsViewController::kTypeBluetoothSmart);
    setStates(1, 1, 1);
    ASSERT_EQ(imageOf(screen->heartrateButtonTop()), "sensor_heartrate_connecting.png");
    fake->setState(sensors_test::ps::kStateNoAdapter);
    loop().runUntilIdle();
    EXPECT_TRUE(listener()->isBluetoothAdapterMissing());
    EXPECT_EQ(screen->infoLabel().text(), "No Bluetooth adapter found: BT Smart sensors cannot be searched for.");
    for (const auto& s : {listener()->heartrateSensor(), listener()->speedSensor(), listener()->cadenceSensor()})
        EXPECT_EQ(s->sensorStatus(), KVSensor::kStatusNotConnected);
    for (auto [button, word] : {std::pair{&screen->heartrateButtonTop(), "heartrate"}, {&screen->speedButtonTop(), "speed"},
                                {&screen->cadenceButtonTop(), "cadence"}})
        EXPECT_EQ(imageOf(*button), std::string("sensor_") + word + "_disconnected.png");
    EXPECT_EQ(screen->isBluetoothConnectedImageView().image().name(), "heartrate-dongle_disconnected.png");
    advance(2);  // the pulse under way ends at its next step
    EXPECT_FALSE(screen->isAnimating());

    // An adapter plugged in later: the usual hint, and the search goes on.
    fake->setState(sensors_test::ps::kStateBTLEEnabled);
    loop().runUntilIdle();
    EXPECT_FALSE(listener()->isBluetoothAdapterMissing());
    EXPECT_EQ(screen->infoLabel().text(), "Use this button to connect to other sensors than the currently paired ones.");
    EXPECT_EQ(listener()->heartrateSensor()->sensorStatus(), KVSensor::kStatusListening);
}

// In the settings tab (under the navigation bar, over the tab bar) a rider who switches Bluetooth
// on without an adapter is told so where he looks: the hint line comes into view and a tap on a
// sensor says it before the empty id.
TEST_F(SensorSettingsScreen, WithoutAnAdapterTheRiderIsToldWhereHeLooks) {
    screen = std::make_shared<SensorSettingsViewController>(SensorSettingsViewController::kTypeBluetoothSmart);
    nav = std::make_shared<ui::NavigationController>(screen);
    auto tabs = std::make_shared<ui::TabBarController>();
    tabs->setViewControllers({nav});
    window = std::make_shared<ui::Window>(ui::Screen::main().bounds());
    window->makeKeyAndVisible();
    window->setRootViewController(tabs);
    loop().runUntilIdle();
    window->layoutIfNeeded();
    const ui::Rect scroller = screen->scrollView().convertRectTo(screen->scrollView().bounds(), nullptr);
    const ui::Rect tabBar = tabs->tabBar().convertRectTo(tabs->tabBar().bounds(), nullptr);
    EXPECT_LE(scroller.maxY(), tabBar.y() + 0.5f);  // nothing of the screen lies under the tab bar

    fake->setState(sensors_test::ps::kStateNoAdapter);
    loop().runUntilIdle();
    advance(1);  // the scroll to the hint line
    window->layoutIfNeeded();
    const std::string noAdapter = "No Bluetooth adapter found: BT Smart sensors cannot be searched for.";
    EXPECT_EQ(screen->infoLabel().text(), noAdapter);
    const ui::Rect hint = screen->infoLabel().convertRectTo(screen->infoLabel().bounds(), nullptr);
    EXPECT_GE(hint.y(), scroller.y() - 0.5f);
    EXPECT_LE(hint.maxY(), scroller.maxY() + 0.5f);

    ui::Button& heart = screen->heartrateButtonTop();
    const ui::Rect button = heart.convertRectTo(heart.bounds(), nullptr);
    window->tap({button.midX(), button.midY()});
    loop().runUntilIdle();
    ASSERT_TRUE(screen->currentlyVisiblePTView());
    EXPECT_EQ(screen->currentlyVisiblePTView()->message(), noAdapter + "\nSensor ID: --\nSignal strength: --");

    // With an adapter the tip is the sensor's alone.
    window->tap({button.midX(), button.midY()});
    fake->setState(sensors_test::ps::kStateBTLEEnabled);
    loop().runUntilIdle();
    window->tap({button.midX(), button.midY()});
    loop().runUntilIdle();
    ASSERT_TRUE(screen->currentlyVisiblePTView());
    EXPECT_EQ(screen->currentlyVisiblePTView()->message(), "Sensor ID: --\nSignal strength: --");
}

TEST_F(SensorSettingsScreen, UnpairAllReportsDoneAndBothVariantsOpenByName) {
    show(SensorSettingsViewController::kTypeAntPlus);
    screen->unpairAllButton().simulateTap();
    auto overlay = ui::ActivityOverlayView::overlayIn(*screen->view());
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->kind(), ui::ActivityOverlayView::Kind::Done);
    EXPECT_EQ(overlay->text(), "Done");

    SensorSettingsViewController::registerLayout();
    for (auto [name, type] : {std::pair{"SensorSettingsViewController", 0}, {"SensorSettingsViewController.BTSmart", 1}}) {
        auto made = std::dynamic_pointer_cast<SensorSettingsViewController>(ui::ControllerRegistry::shared().make(name));
        ASSERT_TRUE(made) << name;
        EXPECT_EQ(made->viewControllerType(), type);
        EXPECT_EQ(made->heartrateSensor(), listener()->heartrateSensor());
    }
}

}  // namespace
