// The device orientation from the accelerometer: which edge is up, lying flat, the margin that
// keeps a device held near 45 degrees from flickering; its notifications from a recording, and
// from iio-sensor-proxy where it runs.
#include <gtest/gtest.h>

#include <sdbus-c++/sdbus-c++.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/sensors/DeviceOrientation.h"
#include "platform/dbus/BusConnection.h"
#include "platform/sensors/ReplayAccelerometer.h"
#include "platform/sensors/SensorProxyOrientation.h"
#include "support/PrivateBus.h"

namespace ps = platform::sensors;
using O = ps::DeviceOrientation;

namespace {

// Gravity as a unit vector turned in the plane of the screen: 0 gives {0, 1, 0}, the upright pose,
// 90 gives {1, 0, 0}, the right edge up, and 60 about {0.87, 0.5, 0}. With z at 0 no result can
// read as lying flat. A nonzero x is added after the sine, so the vector is then no longer of unit
// length.
ps::Acceleration tilted(double degreesFromPortrait, double x = 0) {
    const double a = degreesFromPortrait * M_PI / 180;
    return {std::sin(a) + x, std::cos(a), 0};
}

}  // namespace

// Each row gives the orientation held so far beside the gravity, because near a boundary the same
// vector has two answers: tilted(40) stays Portrait from Portrait and LandscapeLeft from
// LandscapeLeft. The rows for too little gravity and for NAN expect the held orientation back
// unchanged.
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
    // The loop and the monitor are shared by the whole process, so the test sets the loop up
    // itself and resets it again at the end.
    auto& loop = platform::MainLoop::main();
    loop.reset(1'000'000);
    loop.adoptCurrentThreadAsMain();
    // Each row is a time and x, y, z. The rows at 0.2 and 0.6 repeat the orientation before them,
    // so six samples hold only four changes.
    auto recording = ps::readAccelerometerCsv(
        "0,0,1,0\n0.2,0,1,0\n0.4,1,0.1,0\n0.6,1,0,0\n0.8,0,0,1\n1.0,0,1,0.1\n");
    ASSERT_TRUE(recording.ok());
    auto accelerometer = ps::ReplayAccelerometer::make(recording);
    // Installed before the first begin, so that the monitor takes its samples from the recording.
    accelerometer->installAsFactory();
    auto& monitor = ps::DeviceOrientationMonitor::shared();
    std::vector<O> told;
    // The observer writes to told by reference; declared after it, the bag is destroyed before it.
    platform::ObserverBag bag;
    // The observer asks the monitor, not the notification, so the monitor must already hold the
    // new orientation when it posts.
    platform::NotificationCenter::defaultCenter().observe(bag, ps::DeviceOrientationMonitor::didChange, &monitor,
                                                          [&](const platform::Notification&) { told.push_back(monitor.orientation()); });

    // Begun twice, so that the first end below leaves one begin open and the notifications
    // running.
    monitor.beginGeneratingNotifications();
    monitor.beginGeneratingNotifications();
    // Reaches the samples at 0, 0.2 and 0.4: Portrait, Portrait again, LandscapeLeft, which makes
    // two notifications.
    loop.advance(0.5);
    loop.runUntilIdle();
    EXPECT_EQ(told, (std::vector<O>{O::Portrait, O::LandscapeLeft}));
    monitor.endGeneratingNotifications();
    EXPECT_TRUE(monitor.isGeneratingNotifications());
    // Goes on to 1.1, past the last sample. The one at 0.6 adds nothing; 0.8 and 1.0 add FaceUp
    // and Portrait.
    loop.advance(0.6);
    loop.runUntilIdle();
    EXPECT_EQ(told, (std::vector<O>{O::Portrait, O::LandscapeLeft, O::FaceUp, O::Portrait}));

    // The end that matches the last open begin: the accelerometer stops and the orientation is
    // forgotten, not kept at the last Portrait.
    monitor.endGeneratingNotifications();
    EXPECT_FALSE(monitor.isGeneratingNotifications());
    EXPECT_EQ(monitor.orientation(), O::Unknown);
    EXPECT_FALSE(accelerometer->isActive());
    // The factory is process-wide too, and left in place would hand this recording to later tests.
    ps::Accelerometer::setFactory(nullptr);
    loop.reset(1'000'000);
}

namespace {

// net.hadess.SensorProxy with an accelerometer whose orientation the test turns.
class TurningSensorProxy {
public:
    explicit TurningSensorProxy(const std::string& address) {
        bus_ = platform::dbus::BusConnection::open(address);
        bus_->connection().requestName("net.hadess.SensorProxy");
        object_ = sdbus::createObject(bus_->connection(), "/net/hadess/SensorProxy");
        object_->registerProperty("HasAccelerometer").onInterface(kInterface).withGetter([] { return true; });
        // Read afresh under the lock at each request, since the test's thread may be turning it
        // meanwhile; the string is copied out before the lock goes.
        object_->registerProperty("AccelerometerOrientation").onInterface(kInterface).withGetter([this] {
            std::lock_guard lock(mutex_);
            return orientation_;
        });
        object_->registerMethod("ClaimAccelerometer").onInterface(kInterface).implementedAs([this] { ++claims; });
        object_->registerMethod("ReleaseAccelerometer").onInterface(kInterface).implementedAs([this] { ++releases; });
        object_->finishRegistration();
    }
    // The connection is stopped before the object goes, because the object's handlers reach into
    // this instance's members.
    ~TurningSensorProxy() {
        bus_->stop();
        object_.reset();
    }
    void turn(const std::string& orientation) {
        {
            // Held for the assignment only. Emitting the signal below reads the property through
            // its getter, which takes the same mutex, so holding it there would deadlock.
            std::lock_guard lock(mutex_);
            orientation_ = orientation;
        }
        object_->emitPropertiesChangedSignal(kInterface, {"AccelerometerOrientation"});
    }
    // Atomic because the handlers count while the test's thread polls.
    std::atomic<int> claims{0}, releases{0};

private:
    static constexpr const char* kInterface = "net.hadess.SensorProxy";
    std::shared_ptr<platform::dbus::BusConnection> bus_;
    std::unique_ptr<sdbus::IObject> object_;
    std::mutex mutex_;
    // A first reading before any turn therefore gives Portrait.
    std::string orientation_ = "normal";
};

}  // namespace

// The names agree with the gravity table: "right-up" is LandscapeLeft, as {1, 0, 0} is there.
TEST(DeviceOrientation, ProxyNames) {
    EXPECT_EQ(ps::orientationFromProxyName("normal"), O::Portrait);
    EXPECT_EQ(ps::orientationFromProxyName("bottom-up"), O::PortraitUpsideDown);
    EXPECT_EQ(ps::orientationFromProxyName("right-up"), O::LandscapeLeft);
    EXPECT_EQ(ps::orientationFromProxyName("left-up"), O::LandscapeRight);
    EXPECT_EQ(ps::orientationFromProxyName("undefined"), O::Unknown);
}

// Where iio-sensor-proxy runs, its orientation is taken (claimed while notifications run); an
// "undefined" from it changes nothing.
TEST(DeviceOrientation, FollowsTheSensorProxyWhereItRuns) {
    auto& loop = platform::MainLoop::main();
    loop.reset(1'000'000);
    loop.adoptCurrentThreadAsMain();
    // Declared before the proxy, so the bus outlives the proxy's connection to it.
    testsupport::PrivateBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    TurningSensorProxy proxy(bus.address());
    auto& monitor = ps::DeviceOrientationMonitor::shared();
    // Set before notifications begin, so that the monitor looks for the proxy on the private bus.
    monitor.setBusAddress(bus.address());
    std::vector<O> told;
    platform::ObserverBag bag;
    platform::NotificationCenter::defaultCenter().observe(bag, ps::DeviceOrientationMonitor::didChange, &monitor,
                                                          [&](const platform::Notification&) { told.push_back(monitor.orientation()); });
    // Signals arrive in real time, so the loop is run again and again with short sleeps. After 5
    // seconds it returns without a word, and the expectation after it fails.
    auto waitFor = [&](std::size_t n) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (told.size() < n && std::chrono::steady_clock::now() < deadline) {
            loop.runUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };

    // Claimed and let go over the bus, neither waited for on the loop.
    auto eventually = [](const std::atomic<int>& n) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (n == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Gives the count and not just whether it is above zero, so a second release already
        // counted by then fails the comparison with 1.
        return n.load();
    };

    monitor.beginGeneratingNotifications();
    waitFor(1);
    // Compared without waiting: the claim has to have reached the proxy before the first
    // orientation is told.
    EXPECT_EQ(proxy.claims, 1);
    // Sent straight before a real turn, so that waiting for the second notification also covers
    // this one. Were it told, an Unknown would stand between Portrait and LandscapeRight.
    proxy.turn("undefined");
    proxy.turn("left-up");
    waitFor(2);
    EXPECT_EQ(told, (std::vector<O>{O::Portrait, O::LandscapeRight}));
    monitor.endGeneratingNotifications();
    EXPECT_EQ(eventually(proxy.releases), 1);
    proxy.turn("bottom-up");
    // That nothing comes cannot be waited for, so a stray signal gets 50 ms to arrive and the loop
    // a run to deliver it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    loop.runUntilIdle();
    EXPECT_EQ(told.size(), 2u);
    // The shared monitor outlives this private bus, so its address is taken away again.
    monitor.setBusAddress({});
    loop.reset(1'000'000);
}
