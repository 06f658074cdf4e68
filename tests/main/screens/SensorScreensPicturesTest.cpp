// Pictures of the sensor screens in a navigation bar, with the fake sensor library: the ANT+
// screen with one sensor riding, one searching, one lost and the id tip open; the Bluetooth
// screen with its switch. FENNOWLARK_PICTURES_DIR keeps them (else a temporary folder).
#include <QImage>

#include "app/sensorsettings/HeartrateSettingsDetailViewController.h"
#include "app/sensorsettings/HeartrateSettingsViewController.h"
#include "app/sensorsettings/HeartrateZonesOverviewViewController.h"
#include "app/sensorsettings/KVZonesEditorViewController.h"
#include "app/sensorsettings/SensorSettingsViewController.h"
#include "framework/sensors/SensorTestHarness.h"
#include "support/PixelChecks.h"
#include "ui/Animation.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtRenderer.h"

namespace {

// Fixture for the picture tests: a test shows one screen at a time, drives it through the fake
// sensors and settings, then has the window painted to a PNG. The window is the only link between
// showing and painting, so picture() paints whichever screen was shown last.
class SensorScreensPictures : public sensors_test::SensorFrameworkTest {
protected:
    // The base comes first, since it provides the settings and the fake library used here. The
    // Bluetooth setting is made before start(), so the framework and its sensors come up with it
    // already on.
    void SetUp() override {
        SensorFrameworkTest::SetUp();
        ui::qt::ensureApplication();
        ui::qt::installServices();
        ui::Animation::resetAll();
        folder = pixels::pictureFolder();
        settings->setWahooBTLEEnabled(true);
        start();
        startSensors();
    }
    // The screen is detached and the window dropped while the sensor framework still exists; the
    // base takes that down last. The window is null if no screen was shown.
    void TearDown() override {
        if (window) window->setRootViewController(nullptr);
        window.reset();
        ui::Animation::resetAll();
        SensorFrameworkTest::TearDown();
    }
    std::shared_ptr<SensorSettingsViewController> show(int type) {
        auto screen = std::make_shared<SensorSettingsViewController>(type);
        showScreen(screen);
        return screen;
    }
    // Each call builds a new window and navigation bar, after taking the previous screen out of
    // the old window. Running the loop until idle lets work queued by the appearing screen finish
    // before a test touches or paints it.
    void showScreen(const std::shared_ptr<ui::ViewController>& screen) {
        if (window) window->setRootViewController(nullptr);
        window = std::make_shared<ui::Window>(ui::Screen::main().bounds());
        window->makeKeyAndVisible();
        window->setRootViewController(std::make_shared<ui::NavigationController>(screen));
        loop().runUntilIdle();
    }
    // A failed write is only an EXPECT, because a gtest ASSERT cannot be used in a function that
    // returns a value. The test then goes on, and a caller that needs the image must check it, as
    // the size check does.
    QImage picture(const std::string& name) {
        const std::string path = (folder / (name + ".png")).string();
        EXPECT_TRUE(ui::qt::renderToPng(*window, path)) << path;
        return QImage(QString::fromStdString(path));
    }
    std::filesystem::path folder;
    std::shared_ptr<ui::Window> window;
};

}  // namespace

TEST_F(SensorScreensPictures, AntPlusAndBluetooth) {
    fake->setAntDonglePlugged(true);
    auto screen = show(SensorSettingsViewController::kTypeAntPlus);
    postStatus(listener()->heartrateSensor(), 2);
    postStatus(listener()->speedSensor(), 1);
    postStatus(listener()->cadenceSensor(), 0);
    // The id and signal strength are in place before the tap, so the tip opens with them already
    // known.
    listener()->heartrateSensor()->setDeviceId(48213);
    listener()->heartrateSensor()->setSignalStrength(0.82f);
    screen->heartrateButtonTop().simulateTap();
    loop().advance(1.4);  // a whole pulse: the lost sensors lit again
    const QImage ant = picture("sensors-1-antplus");
    ASSERT_EQ(ant.size(), QSize(640, 960));
    // The connected heart-rate button is green.
    const QRgb heart = ant.pixel(2 * (132 + 8), 2 * (64 + 59 + 20));
    EXPECT_GT(qGreen(heart), qRed(heart));

    auto bt = show(SensorSettingsViewController::kTypeBluetoothSmart);
    // Posted again because this is a new screen, shown after the first status went out.
    postStatus(listener()->heartrateSensor(), 2);
    picture("sensors-2-bluetooth");
}

TEST_F(SensorScreensPictures, HeartrateChooserAndReceiver) {
    showScreen(std::make_shared<HeartrateSettingsViewController>());
    picture("sensors-3-heartrate-chooser");

    settings->setSixtyBeatEnabled(false);
    auto receiver = std::make_shared<HeartrateSettingsDetailViewController>(HeartrateSettingsDetailViewController::kTypeReceiver);
    showScreen(receiver);
    picture("sensors-4-receiver-off");

    // The pairing is stored before the controller is made, so the screen finds it from the start.
    settings->setPairedAmbrevoldSensorCode(7);
    auto wahoo = std::make_shared<HeartrateSettingsDetailViewController>(HeartrateSettingsDetailViewController::kTypeAntPlus);
    showScreen(wahoo);
    postStatus(listener()->heartrateSensor(), 2);
    postReading(listener()->heartrateSensor(), 128);
    // The reading alone is not the screen's cue: the notification announces it, and the loop then
    // runs briefly before the label is expected to read 128.
    postNotificationNameObjectUserObject(kNotifyHeartrateNewData, nullptr);
    loop().advance(0.2);
    const QImage connected = picture("sensors-5-antplus-strap-connected");
    EXPECT_EQ(wahoo->currPulseLabel().text(), "128");
}

TEST_F(SensorScreensPictures, ZonesOverviewAndCadenceEditor) {
    auto overview = std::make_shared<HeartrateZonesOverviewViewController>();
    showScreen(overview);
    overview->zoneButton(1).simulateTap();
    picture("sensors-6-zones-overview");

    // Set before the editor is created, so it opens on this value.
    settings->setCadenceZoneEnd(0);
    auto cadence = std::make_shared<CadenceZonesSettingsViewController>();
    showScreen(cadence);
    cadence->showPicker(2);
    // Gives the picker a second of loop time to finish opening before it is painted.
    loop().advance(1);
    picture("sensors-7-cadence-zones");
}
