// The camera's pause button turns with the machine where it has an accelerometer (a convertible
// held sideways), and stays upright where it has none; the camera follows the orientation only
// while it is open. Driven through the window; FENNOWLARK_PICTURES_DIR keeps the pictures.
#include <QImage>

#include <cmath>
#include <optional>

#include "app/ride/ActionButtonView.h"
#include "app/ride/GeotaggingController.h"
#include "app/ride/RideTabTestSupport.h"
#include "platform/sensors/DeviceOrientation.h"
#include "platform/sensors/IioAccelerometer.h"
#include "platform/sensors/ReplayAccelerometer.h"
#include "support/PixelChecks.h"
#include "support/PrivateBus.h"
#include "support/TempFolder.h"
#include "support/WindowTouches.h"
#include "support/dbus/SilentSensorProxy.h"
#include "ui/ImagePickerController.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtRenderer.h"

using namespace ridetab;
namespace ps = platform::sensors;

namespace {

class CameraTurns : public RideTabTest {
protected:
    void SetUp() override {
        RideTabTest::SetUp();
        ui::qt::ensureApplication();
        ui::qt::installServices();
        ui::ImagePickerController::setCameraAvailable(true);
        folder = pixels::pictureFolder();
    }
    void TearDown() override {
        ps::Accelerometer::setFactory(nullptr);
        ui::ImagePickerController::setCameraAvailable(false);
        ui::TextMeasurer::install(nullptr);
        RideTabTest::TearDown();
    }
    void tapCentreOf(const ui::View& v) {
        touches::tapView(*window, v);
        loop().runUntilIdle();
    }
    // The ride runs and the rider taps the camera in the action bar.
    std::shared_ptr<GeotaggingController> openCamera() {
        showRoot();
        startRideNow();
        settle(1);
        tapCentreOf(tab->actionButtonView().middleButtonLeft());
        auto camera = tab->geotaggingController();
        EXPECT_TRUE(camera && camera->isCameraOpen());
        return camera;
    }
    QImage picture(const std::string& name) {
        const std::string path = (folder / (name + ".png")).string();
        EXPECT_TRUE(ui::qt::renderToPng(*window, path)) << path;
        return QImage(QString::fromStdString(path));
    }
    std::filesystem::path folder;
};

// The light button drawn on the dark camera screen where its transform moved its centre.
bool buttonShownIn(const QImage& image, const ui::View& button) {
    const ui::Point moved{button.center().x + button.transform().tx, button.center().y + button.transform().ty};
    const ui::Point c = button.superview()->convertPointTo(moved, nullptr);
    int lightest = 0;
    for (int dy = -10; dy <= 10; ++dy)
        for (int dx = -10; dx <= 10; ++dx) lightest = std::max(lightest, qGray(image.pixel(int(2 * c.x) + dx, int(2 * c.y) + dy)));
    return lightest > 150;
}

bool near(const ui::AffineTransform& a, const ui::AffineTransform& b) {
    return std::fabs(a.a - b.a) < 1e-4 && std::fabs(a.b - b.b) < 1e-4 && std::fabs(a.c - b.c) < 1e-4 &&
           std::fabs(a.d - b.d) < 1e-4 && std::fabs(a.tx - b.tx) < 1e-3 && std::fabs(a.ty - b.ty) < 1e-3;
}

}  // namespace

// Held upright, then turned with its right edge up, then upside down: the button fades out,
// turns and fades back in each time; closing the camera stops the accelerometer.
TEST_F(CameraTurns, ThePauseButtonTurnsWithTheMachine) {
    // Seconds after the camera opens: upright, right edge up at 5 s, upside down at 8 s.
    auto accelerometer = ps::ReplayAccelerometer::make(
        ps::readAccelerometerCsv("0,0,1,0.1\n5,0.98,0.1,0.1\n8,0,-1,0\n"));
    accelerometer->installAsFactory();
    auto camera = openCamera();
    ASSERT_TRUE(camera);
    EXPECT_TRUE(ps::DeviceOrientationMonitor::shared().isGeneratingNotifications());
    EXPECT_TRUE(accelerometer->isActive());
    auto& button = *camera->pauseButton();
    settle(GeotaggingController::kShowPauseButtonAfterSeconds + 0.5);
    EXPECT_FALSE(button.isHidden());
    EXPECT_TRUE(near(button.transform(), ui::AffineTransform::identity()));
    EXPECT_TRUE(buttonShownIn(picture("camera-1-upright"), button));

    loop().advance(5 - GeotaggingController::kShowPauseButtonAfterSeconds - 0.5 + 0.05);  // just turned
    loop().runUntilIdle();
    EXPECT_LT(button.presentationAlpha(), 1);  // fading out
    EXPECT_TRUE(near(button.transform(), ui::AffineTransform::identity()));
    settle(0.3);
    // 110, 11 without a flash: moved by (245 - 110, 200 - 11), turned a quarter to the right.
    const auto sideways = ui::AffineTransform::translation(135, 189).rotated(float(M_PI / 2));
    EXPECT_TRUE(near(button.transform(), sideways));
    EXPECT_EQ(button.presentationAlpha(), 1);
    EXPECT_TRUE(buttonShownIn(picture("camera-2-turned"), button));

    settle(3);
    EXPECT_TRUE(near(button.transform(), ui::AffineTransform::rotation(float(M_PI))));
    EXPECT_TRUE(buttonShownIn(picture("camera-3-upside-down"), button));

    tapCentreOf(*camera->imagePicker()->cancelButton());
    EXPECT_FALSE(camera->isCameraOpen());
    EXPECT_FALSE(ps::DeviceOrientationMonitor::shared().isGeneratingNotifications());
    EXPECT_FALSE(accelerometer->isActive());
    EXPECT_TRUE(recording());
}

// A machine without an accelerometer (no IIO device): the button stays upright.
TEST_F(CameraTurns, WithoutAnAccelerometerTheButtonStaysUpright) {
    const testsupport::TempFolder folder("no-iio");
    const auto none = folder.path();
    ps::Accelerometer::setFactory([none] { return std::make_shared<ps::IioAccelerometer>(none.string()); });
    auto camera = openCamera();
    ASSERT_TRUE(camera);
    settle(GeotaggingController::kShowPauseButtonAfterSeconds + 10);
    EXPECT_FALSE(camera->pauseButton()->isHidden());
    EXPECT_EQ(camera->pauseButton()->transform(), ui::AffineTransform::identity());
    EXPECT_EQ(ps::DeviceOrientationMonitor::shared().orientation(), ps::DeviceOrientation::Unknown);
    tapCentreOf(*camera->imagePicker()->cancelButton());
    EXPECT_FALSE(ps::DeviceOrientationMonitor::shared().isGeneratingNotifications());
}

// An orientation service that owns its name and never answers: the camera opens at once and the
// loop goes on serving its timers while the service is asked; it is given up after a short wait,
// and the button stays upright.
TEST_F(CameraTurns, ASilentOrientationServiceDoesNotHoldTheCamera) {
    testsupport::PrivateBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    testsupport::SilentSensorProxy proxy(bus.address());
    auto& monitor = ps::DeviceOrientationMonitor::shared();
    monitor.setBusAddress(bus.address());  // no accelerometer installed: the service is asked first
    auto camera = openCamera();
    ASSERT_TRUE(camera);
    loop().callAfter(0.5, [&proxy] { proxy.loopServed(); });
    ASSERT_TRUE(loop().runUntil([&] { return proxy.calls() > 0; }, 10));
    settle(GeotaggingController::kShowPauseButtonAfterSeconds + 0.5);
    EXPECT_TRUE(proxy.servedWhileHeld());
    EXPECT_FALSE(camera->pauseButton()->isHidden());
    EXPECT_TRUE(loop().runUntil([&] { return !monitor.isAskingSensorProxy(); }, 10));
    settle(5);
    EXPECT_EQ(camera->pauseButton()->transform(), ui::AffineTransform::identity());
    EXPECT_EQ(monitor.orientation(), ps::DeviceOrientation::Unknown);

    tapCentreOf(*camera->imagePicker()->cancelButton());
    EXPECT_FALSE(camera->isCameraOpen());
    EXPECT_FALSE(monitor.isGeneratingNotifications());
    monitor.setBusAddress({});
}

// The button's place for each orientation, with and without a flash (x, y of its origin).
TEST(CameraPauseButton, TransformForEachOrientation) {
    using T = ui::AffineTransform;
    const float q = float(M_PI / 2);
    const struct {
        int orientation;
        bool flash;
        std::optional<T> expected;
    } cases[] = {
        {1, false, T::identity()},
        {2, true, T::rotation(float(M_PI))},
        {3, true, T::translation(-10, 350 - 55).rotated(q)},
        {3, false, T::translation(245 - 110, 200 - 11).rotated(q)},
        {4, true, T::translation(15 - 210, -10).rotated(-q)},
        {4, false, T::translation(-25 - 110, 200 - 11).rotated(-q)},
        {5, true, std::nullopt},
        {6, false, std::nullopt},
        {0, false, std::nullopt},
    };
    for (const auto& c : cases) {
        const int x = c.flash ? 210 : 110, y = c.flash ? 55 : 11;
        const auto t = GeotaggingController::pauseButtonTransform(c.orientation, c.flash, x, y);
        ASSERT_EQ(t.has_value(), c.expected.has_value()) << c.orientation;
        if (t) EXPECT_TRUE(near(*t, *c.expected)) << c.orientation << (c.flash ? " flash" : "");
    }
}
