// MPRIS and UPower against a private dbus-daemon started for the test (skipped where the
// machine has none).
#include <gtest/gtest.h>

#include <sdbus-c++/sdbus-c++.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <fstream>

#include "platform/Device.h"
#include "platform/audio/SystemMusicPlayer.h"
#include "platform/dbus/BusAddress.h"
#include "platform/dbus/MprisService.h"
#include "platform/dbus/UPowerBattery.h"
#include "support/AudioTestEnvironment.h"
#include "support/PrivateBus.h"

using namespace platform;

namespace {

class DbusServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (address().empty()) GTEST_SKIP() << "no dbus-daemon on this machine";
    }
    const std::string& address() const { return bus.address(); }
    bool waitFor(const std::function<bool()>& done) { return MainLoop::main().runUntil(done, 10.0); }

    testsupport::AudioWorld world;
    testsupport::PrivateBus bus;
};

constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";

}  // namespace

TEST_F(DbusServicesTest, MprisCallsBecomeRemoteCommandsAndThePlayerIsPublished) {
    std::string error;
    auto service = MprisService::start(address(), &error);
    ASSERT_TRUE(service) << error;
    EXPECT_EQ(service->busName(), MprisService::kBusName);
    auto& player = SystemMusicPlayer::shared();

    auto client = sdbus::createSessionBusConnectionWithAddress(address());
    auto proxy = sdbus::createProxy(*client, MprisService::kBusName, MprisService::kObjectPath);
    EXPECT_EQ(proxy->getProperty("Identity").onInterface("org.mpris.MediaPlayer2").get<std::string>(), "fennowlark");
    EXPECT_EQ(proxy->getProperty("PlaybackStatus").onInterface(kPlayer).get<std::string>(), "Stopped");

    proxy->callMethod("PlayPause").onInterface(kPlayer);
    ASSERT_TRUE(waitFor([&] { return player.playbackState() == SystemMusicPlayer::Playing; }));
    EXPECT_EQ(proxy->getProperty("PlaybackStatus").onInterface(kPlayer).get<std::string>(), "Playing");
    auto metadata = proxy->getProperty("Metadata").onInterface(kPlayer).get<std::map<std::string, sdbus::Variant>>();
    EXPECT_EQ(metadata["xesam:title"].get<std::string>(), "Climb");
    EXPECT_EQ(metadata["mpris:length"].get<std::int64_t>(), 40'000'000);

    proxy->callMethod("Next").onInterface(kPlayer);
    ASSERT_TRUE(waitFor([&] { return player.nowPlayingItem() && player.nowPlayingItem()->title() == "Descent"; }));
    proxy->callMethod("Seek").onInterface(kPlayer).withArguments(std::int64_t(12'000'000));
    ASSERT_TRUE(waitFor([&] { return player.currentPlaybackTime() > 11; }));
    proxy->callMethod("Pause").onInterface(kPlayer);
    ASSERT_TRUE(waitFor([&] { return player.playbackState() == SystemMusicPlayer::Paused; }));
    proxy->setProperty("Volume").onInterface(kPlayer).toValue(0.5);
    ASSERT_TRUE(waitFor([&] { return player.volume() == 0.5f; }));
    proxy->setProperty("Volume").onInterface(kPlayer).toValue(std::nan(""));  // refused
    proxy->callMethod("Play").onInterface(kPlayer);  // a marker behind it
    ASSERT_TRUE(waitFor([&] { return player.playbackState() == SystemMusicPlayer::Playing; }));
    EXPECT_FLOAT_EQ(player.volume(), 0.5f);
    EXPECT_THROW(proxy->callMethod("OpenUri").onInterface(kPlayer).withArguments(std::string("http://x/y.mp3")), sdbus::Error);

    // A second program on the same bus takes its own name.
    auto second = MprisService::start(address(), &error);
    ASSERT_TRUE(second) << error;
    EXPECT_EQ(second->busName(), std::string(MprisService::kBusName) + ".instance" + std::to_string(::getpid()));
}

TEST_F(DbusServicesTest, UPowerLevelsAndStatesReachTheDevice) {
    // UPower's display device, played by the test.
    auto upower = sdbus::createSessionBusConnectionWithAddress(address());
    upower->requestName(UPowerBattery::kService);
    auto device = sdbus::createObject(*upower, UPowerBattery::kDisplayDevicePath);
    std::atomic<double> percentage{42};
    std::atomic<std::uint32_t> state{2};  // discharging
    std::atomic<bool> present{true};
    device->registerProperty("IsPresent").onInterface(UPowerBattery::kDeviceInterface).withGetter([&] { return present.load(); });
    device->registerProperty("Percentage").onInterface(UPowerBattery::kDeviceInterface).withGetter([&] { return percentage.load(); });
    device->registerProperty("State").onInterface(UPowerBattery::kDeviceInterface).withGetter([&] { return state.load(); });
    device->finishRegistration();
    upower->enterEventLoopAsync();

    std::string error;
    auto battery = UPowerBattery::start(address(), &error);
    ASSERT_TRUE(battery) << error;
    auto& d = Device::current();
    ASSERT_TRUE(waitFor([&] { return d.batteryLevel() > 0.41f; }));
    EXPECT_EQ(d.batteryState(), Device::BatteryState::Unplugged);

    struct Case {
        double percent;
        std::uint32_t upowerState;
        Device::BatteryState state;
    } cases[] = {{15, 2, Device::BatteryState::Unplugged}, {16, 1, Device::BatteryState::Charging},
                 {100, 4, Device::BatteryState::Full},     {3, 3, Device::BatteryState::Unplugged},
                 {50, 5, Device::BatteryState::Charging},  {49, 6, Device::BatteryState::Unplugged},
                 {48, 0, Device::BatteryState::Unknown}};
    for (const auto& c : cases) {
        percentage = c.percent;
        state = c.upowerState;
        device->emitPropertiesChangedSignal(UPowerBattery::kDeviceInterface, {"Percentage", "State"});
        ASSERT_TRUE(waitFor([&] { return std::lround(d.batteryLevel() * 100) == std::lround(c.percent); })) << c.percent;
        EXPECT_EQ(d.batteryState(), c.state) << c.percent;
    }
    battery.reset();

    present = false;  // a desktop without a battery
    EXPECT_EQ(UPowerBattery::start(address(), &error), nullptr);
    EXPECT_NE(error.find("no battery"), std::string::npos) << error;
    upower->leaveEventLoop();
}

TEST(DbusServicesWithoutBus, NoBusIsNoService) {
    const std::string existing = std::filesystem::temp_directory_path().string();
    struct Case {
        std::string address;
        bool present;
    } cases[] = {{"", false},
                 {"unix:path=/nonexistent/bus", false},
                 {"unix:path=/nonexistent/bus;unix:path=" + existing, true},
                 {"unix:abstract=/tmp/dbus-x,guid=1", true},
                 {"tcp:host=127.0.0.1,port=1", true}};
    for (const auto& c : cases) EXPECT_EQ(dbusaddress::present(c.address), c.present) << c.address;
    std::string error;
    EXPECT_EQ(MprisService::start("unix:path=/nonexistent/bus-socket", &error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(UPowerBattery::start("unix:path=/nonexistent/bus-socket", &error), nullptr);
}
