// The system's accelerometer: an IIO device folder made by the test, and a stand-in
// iio-sensor-proxy on a private bus that counts its claims.
#include <gtest/gtest.h>

#include <sdbus-c++/sdbus-c++.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/MainLoop.h"
#include "platform/dbus/BusConnection.h"
#include "platform/sensors/IioAccelerometer.h"
#include "support/PrivateBus.h"
#include "support/TempFolder.h"
#include "support/dbus/SilentSensorProxy.h"

namespace ps = platform::sensors;
namespace fs = std::filesystem;

namespace {

// The folder is declared before root, which is initialised from its path. The raw values make y
// -0.5 g and, with the offset of 20, z 1.02 g.
struct DeviceFolder {
    testsupport::TempFolder folder{"iio"};
    fs::path root = folder.path();
    DeviceFolder() {
        // It comes first by name, so the accelerometer has to be found by its files and not by
        // taking the first device.
        fs::create_directories(root / "iio:device0");                     // a light sensor: no accelerometer
        std::ofstream(root / "iio:device0" / "in_illuminance_raw") << "40\n";
        fs::create_directories(root / "iio:device1");
        set("in_accel_scale", "0.009806650");  // m/s^2 per unit: 1000 units a g
        set("in_accel_x_raw", "0");
        set("in_accel_y_raw", "-500");
        set("in_accel_z_raw", "1000");
        set("in_accel_z_offset", "20");
    }
    // The stream is a temporary, closed at the end of the statement, so the value can be read as
    // soon as this returns. An existing file is replaced, which lets a test change a reading
    // midway.
    void set(const std::string& file, const std::string& value) const { std::ofstream(root / "iio:device1" / file) << value << "\n"; }
};

// net.hadess.SensorProxy with an accelerometer, counting claims and releases.
class StandInSensorProxy {
public:
    // Registers the whole object before finishRegistration publishes it. The handlers keep this,
    // so the instance must stay where it is while the connection runs.
    explicit StandInSensorProxy(const std::string& address) {
        bus_ = platform::dbus::BusConnection::open(address);
        bus_->connection().requestName("net.hadess.SensorProxy");
        object_ = sdbus::createObject(bus_->connection(), "/net/hadess/SensorProxy");
        const char* i = "net.hadess.SensorProxy";
        object_->registerProperty("HasAccelerometer").onInterface(i).withGetter([] { return true; });
        // A constant, so unlike a proxy whose orientation turns it needs no lock.
        object_->registerProperty("AccelerometerOrientation").onInterface(i).withGetter([] { return std::string("normal"); });
        object_->registerMethod("ClaimAccelerometer").onInterface(i).implementedAs([this] { ++claims; });
        object_->registerMethod("ReleaseAccelerometer").onInterface(i).implementedAs([this] { ++releases; });
        object_->finishRegistration();
    }
    // Stops the connection first, then drops the object whose handlers count into this instance.
    ~StandInSensorProxy() {
        bus_->stop();
        object_.reset();
    }
    // Atomic, since the bus side adds to them while the test reads.
    std::atomic<int> claims{0}, releases{0};

private:
    std::shared_ptr<platform::dbus::BusConnection> bus_;
    std::unique_ptr<sdbus::IObject> object_;
};

TEST(IioAccelerometer, ReadsTheDeviceInGWhileClaimedThroughTheProxy) {
    platform::MainLoop::main().reset();
    DeviceFolder device;
    testsupport::PrivateBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    StandInSensorProxy proxy(bus.address());

    ps::IioAccelerometer accelerometer(device.root.string(), bus.address());
    ASSERT_TRUE(accelerometer.isAvailable());
    EXPECT_EQ(fs::path(accelerometer.device()).filename(), "iio:device1");
    // A single reading needs neither a start nor a claim. For z it is (1000 + 20) * 0.00980665 =
    // about 10.003 m/s^2, divided by 9.80665 = 1.02 g; adding the offset after the scale would
    // give about 3.04.
    auto g = accelerometer.read();
    ASSERT_TRUE(g);
    EXPECT_NEAR(g->x, 0.0, 1e-9);
    EXPECT_NEAR(g->y, -0.5, 1e-9);
    EXPECT_NEAR(g->z, 1.02, 1e-9);  // the offset comes before the scale

    // The loop is not run in this test, yet updates come, so the handler runs on another thread
    // and the vector needs a lock.
    std::mutex mutex;
    std::vector<ps::AccelerometerUpdate> updates;
    // Five updates need about 25 ms at this interval; the 5 seconds below are only a bound for a
    // slow machine.
    accelerometer.setUpdateInterval(0.005);
    accelerometer.startUpdates([&](const ps::AccelerometerUpdate& u) {
        std::lock_guard lock(mutex);
        updates.push_back(u);
    });
    EXPECT_TRUE(accelerometer.isActive());
    // Claimed and let go over the bus, neither waited for.
    auto eventually = [](const std::atomic<int>& n) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (n == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return n.load();
    };
    EXPECT_EQ(eventually(proxy.claims), 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        // Taken anew in each round and let go at its end, so that the handler can add between two
        // looks.
        std::lock_guard lock(mutex);
        if (updates.size() >= 5) break;
    }
    accelerometer.stopUpdates();
    EXPECT_FALSE(accelerometer.isActive());
    EXPECT_EQ(eventually(proxy.releases), 1);
    // Taken only after stopUpdates has returned: held across the stop, it would keep a handler
    // call still under way waiting for this thread.
    std::lock_guard lock(mutex);
    // Asserted and not just expected, because back() on an empty vector is undefined.
    ASSERT_GE(updates.size(), 5u);
    ASSERT_TRUE(updates.back().value);
    EXPECT_NEAR(updates.back().value->y, -0.5, 1e-9);

    // A device that cannot be read gives updates without data.
    device.set("in_accel_x_raw", "garbage");
    // One unreadable axis fails the whole reading, though y and z still hold good numbers.
    EXPECT_FALSE(accelerometer.read());
}

// A proxy that owns its name and never answers: the claim is asked without the loop waiting on
// it, and the device's samples come all the same.
TEST(IioAccelerometer, ASilentProxyHoldsNeitherTheLoopNorTheSamples) {
    auto& loop = platform::MainLoop::main();
    loop.reset();
    // Here the test's thread drives the loop itself, since what is tested is whether the loop
    // keeps turning.
    loop.adoptCurrentThreadAsMain();
    DeviceFolder device;
    testsupport::PrivateBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    testsupport::SilentSensorProxy proxy(bus.address());
    ps::IioAccelerometer accelerometer(device.root.string(), bus.address());
    std::atomic<int> updates{0};
    accelerometer.setUpdateInterval(0.005);
    accelerometer.startUpdates([&](const ps::AccelerometerUpdate& u) {
        // Updates without data are not counted, so the five waited for below are real samples.
        if (u.value) ++updates;
    });
    // Falls within the advance(1) below, which comes once the proxy has received a call it leaves
    // unanswered. servedWhileHeld() then tells that the loop got here with that call still open.
    loop.callAfter(0.5, [&proxy] { proxy.loopServed(); });
    ASSERT_TRUE(loop.runUntil([&] { return proxy.calls() > 0; }, 10));
    loop.advance(1);
    EXPECT_TRUE(proxy.servedWhileHeld());
    // The claim is still unanswered, so these samples show that reading does not depend on it.
    EXPECT_TRUE(loop.runUntil([&] { return updates >= 5; }, 10));
    accelerometer.stopUpdates();
    EXPECT_FALSE(accelerometer.isActive());
    loop.reset();
}

TEST(IioAccelerometer, WithoutADeviceThereIsNothingToRead) {
    DeviceFolder device;
    // The light sensor stays, so the folder is not empty but holds no accelerometer.
    fs::remove_all(device.root / "iio:device1");
    // No bus can be reached at this address either, and constructing the accelerometer still has
    // to succeed.
    ps::IioAccelerometer accelerometer(device.root.string(), "unix:path=/nonexistent/bus");
    EXPECT_FALSE(accelerometer.isAvailable());
    bool called = false;
    // Starting without a device does nothing: it does not become active, the handler is not called
    // even with an empty update, and the stop after it is harmless.
    accelerometer.startUpdates([&](const ps::AccelerometerUpdate&) { called = true; });
    EXPECT_FALSE(accelerometer.isActive());
    accelerometer.stopUpdates();
    EXPECT_FALSE(called);
}

}  // namespace
