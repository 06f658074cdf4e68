// The device orientation from the accelerometer: which edge is up, lying flat, the margin that
// keeps a device held near 45 degrees from flickering; and its notifications from a recording.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/sensors/DeviceOrientation.h"
#include "platform/sensors/ReplayAccelerometer.h"

namespace ps = platform::sensors;
using O = ps::DeviceOrientation;

namespace {

ps::Acceleration tilted(double degreesFromPortrait, double x = 0) {
    const double a = degreesFromPortrait * M_PI / 180;
    return {std::sin(a) + x, std::cos(a), 0};
}

}  // namespace

TEST(DeviceOrientation, FromGravity) {
    const struct {
        const char* pose;
        ps::Acceleration g;
        O current, expected;
    } cases[] = {
        {"upright", {0, 1, 0}, O::Unknown, O::Portrait},
        {"upside down", {0, -1, 0}, O::Unknown, O::PortraitUpsideDown},
        {"right edge up", {1, 0, 0}, O::Portrait, O::LandscapeLeft},
        {"left edge up", {-1, 0, 0}, O::Portrait, O::LandscapeRight},
        {"on the table, screen up", {0.05, 0.1, 0.99}, O::Portrait, O::FaceUp},
        {"screen down", {0, 0, -9.8}, O::Unknown, O::FaceDown},  // any scale: only the direction counts
        {"tilted back 30 degrees", {0, 0.87, 0.5}, O::LandscapeLeft, O::Portrait},
        {"lifted a little from the table", {0, 0.5, 0.87}, O::FaceUp, O::FaceUp},
        {"lifted well from the table", {0, 0.71, 0.71}, O::FaceUp, O::Portrait},
        {"40 degrees: still portrait", tilted(40), O::Portrait, O::Portrait},
        {"50 degrees from portrait: still portrait", tilted(50), O::Portrait, O::Portrait},
        {"50 degrees from landscape: still landscape", tilted(40), O::LandscapeLeft, O::LandscapeLeft},
        {"60 degrees: landscape", tilted(60), O::Portrait, O::LandscapeLeft},
        {"45 degrees, nothing known yet", tilted(45), O::Unknown, O::Portrait},
        {"falling", {0, 0.1, 0}, O::LandscapeRight, O::LandscapeRight},
        {"no number", {NAN, 1, 0}, O::FaceUp, O::FaceUp},
    };
    for (const auto& c : cases) EXPECT_EQ(ps::orientationFromGravity(c.g, c.current), c.expected) << c.pose;
}

// Each change is posted once, on the main loop; nothing runs between end and the next begin, and
// begins are counted.
TEST(DeviceOrientation, NotifiesEachChangeWhileGenerating) {
    auto& loop = platform::MainLoop::main();
    loop.reset(1'000'000);
    loop.adoptCurrentThreadAsMain();
    auto recording = ps::readAccelerometerCsv(
        "0,0,1,0\n0.2,0,1,0\n0.4,1,0.1,0\n0.6,1,0,0\n0.8,0,0,1\n1.0,0,1,0.1\n");
    ASSERT_TRUE(recording.ok());
    auto accelerometer = ps::ReplayAccelerometer::make(recording);
    accelerometer->installAsFactory();
    auto& monitor = ps::DeviceOrientationMonitor::shared();
    std::vector<O> told;
    platform::ObserverBag bag;
    platform::NotificationCenter::defaultCenter().observe(bag, ps::DeviceOrientationMonitor::didChange, &monitor,
                                                          [&](const platform::Notification&) { told.push_back(monitor.orientation()); });

    monitor.beginGeneratingNotifications();
    monitor.beginGeneratingNotifications();
    loop.advance(0.5);
    loop.runUntilIdle();
    EXPECT_EQ(told, (std::vector<O>{O::Portrait, O::LandscapeLeft}));
    monitor.endGeneratingNotifications();
    EXPECT_TRUE(monitor.isGeneratingNotifications());
    loop.advance(0.6);
    loop.runUntilIdle();
    EXPECT_EQ(told, (std::vector<O>{O::Portrait, O::LandscapeLeft, O::FaceUp, O::Portrait}));

    monitor.endGeneratingNotifications();
    EXPECT_FALSE(monitor.isGeneratingNotifications());
    EXPECT_EQ(monitor.orientation(), O::Unknown);
    EXPECT_FALSE(accelerometer->isActive());
    ps::Accelerometer::setFactory(nullptr);
    loop.reset(1'000'000);
}
