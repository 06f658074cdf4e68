// MPRIS and UPower against a private dbus-daemon started for the test (skipped where the
// machine has none).
#include <gtest/gtest.h>

#include <sdbus-c++/sdbus-c++.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <cmath>
#include <fstream>
#include <thread>

#include "platform/Device.h"
#include "platform/Text.h"
#include "platform/audio/MusicLibrary.h"
#include "platform/audio/SystemMusicPlayer.h"
#include "platform/dbus/AccessibilityBus.h"
#include "platform/dbus/BusAddress.h"
#include "platform/dbus/BusConnection.h"
#include "platform/dbus/MprisService.h"
#include "platform/dbus/UPowerBattery.h"
#include "support/AudioTestEnvironment.h"
#include "platform/reachability/NetworkManagerReachability.h"
#include "support/PrivateBus.h"
#include "support/dbus/MuteBus.h"
#include "support/dbus/StandInAccessibilityService.h"
#include "support/CannotRunHere.h"

using namespace platform;

namespace {

// Each test gets its own sound world and its own bus daemon. Services made as locals in a test
// body are destroyed before these members, so they let go while the bus object still exists, even
// where the test has killed the daemon.
class DbusServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (address().empty()) CANNOT_RUN_HERE() << "no dbus-daemon on this machine";
    }
    const std::string& address() const { return bus.address(); }
    // Turns the main loop while it waits, so that work handed over from a bus thread can run, and
    // gives up after 10 seconds. Callers must check the result, as a false one means the condition
    // never came true.
    bool waitFor(const std::function<bool()>& done) { return MainLoop::main().runUntil(done, 10.0); }

    testsupport::AudioWorld world;
    testsupport::PrivateBus bus;
};

constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";

// UPower's display device, played by the test; it outlives its bus quietly.
struct StandInUPower {
    // The bus is opened in the initialiser list, and the getters are registered once all members
    // exist. They capture this and are called from the bus's dispatch thread while the test writes
    // new values on its own, which is why the three values are atomic.
    explicit StandInUPower(const std::string& address) : bus(dbus::BusConnection::open(address)) {
        bus->connection().requestName(UPowerBattery::kService);
        device = sdbus::createObject(bus->connection(), UPowerBattery::kDisplayDevicePath);
        device->registerProperty("IsPresent").onInterface(UPowerBattery::kDeviceInterface).withGetter([this] { return present.load(); });
        device->registerProperty("Percentage").onInterface(UPowerBattery::kDeviceInterface).withGetter([this] { return percentage.load(); });
        device->registerProperty("State").onInterface(UPowerBattery::kDeviceInterface).withGetter([this] { return state.load(); });
        device->finishRegistration();
    }
    // The dispatch thread has to end first. The atomics are declared after the device and so are
    // destroyed before it, and a late property read would otherwise reach them when they are gone.
    ~StandInUPower() { bus->stop(); }
    // The signal carries the values the getters return at that moment, so a test stores percentage
    // and state first and announces afterwards.
    void announce() { device->emitPropertiesChangedSignal(UPowerBattery::kDeviceInterface, {"Percentage", "State"}); }

    std::shared_ptr<dbus::BusConnection> bus;
    std::unique_ptr<sdbus::IObject> device;
    std::atomic<double> percentage{42};
    std::atomic<std::uint32_t> state{2};  // discharging
    std::atomic<bool> present{true};
};

// UPower that owns its name and never answers: a property read is held.
struct SilentUPower {
    explicit SilentUPower(const std::string& address) : bus(dbus::BusConnection::open(address)) {
        bus->connection().requestName(UPowerBattery::kService);
        device = sdbus::createObject(bus->connection(), UPowerBattery::kDisplayDevicePath);
        // Only IsPresent is offered, and its getter blocks the dispatch thread until the
        // destructor releases it. The caller sees a service that owns its name and accepts the
        // question, yet sends no reply.
        device->registerProperty("IsPresent").onInterface(UPowerBattery::kDeviceInterface).withGetter([this] {
            held.hold();
            return true;
        });
        device->finishRegistration();
    }
    ~SilentUPower() {
        held.release();  // before the bus's dispatch thread, which holds it, is ended
        bus->stop();
    }
    bool stillHolding() { return held.stillHolding(); }

    std::shared_ptr<dbus::BusConnection> bus;
    std::unique_ptr<sdbus::IObject> device;
    testsupport::HeldAnswer held;
};

// Once `witness` saw its bus go, the service's own connection to it has been cut too; a moment
// more lets its dispatch thread meet the hang-up.
bool waitUntilCut(dbus::BusConnection& witness) {
    // At most 1000 turns of 10 ms, about 10 seconds. If the witness is still open after that, the
    // result is false and the caller's ASSERT ends the test.
    for (int i = 0; i < 1000 && witness.isOpen(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return !witness.isOpen();
}

}  // namespace

TEST_F(DbusServicesTest, MprisCallsBecomeRemoteCommandsAndThePlayerIsPublished) {
    std::string error;
    auto service = MprisService::start(address(), &error);
    ASSERT_TRUE(service) << error;
    EXPECT_EQ(service->busName(), MprisService::kBusName);
    auto& player = SystemMusicPlayer::shared();

    // A connection of its own, so every call and property read below really travels over the bus
    // instead of reaching the service directly.
    auto client = sdbus::createSessionBusConnectionWithAddress(address());
    auto proxy = sdbus::createProxy(*client, MprisService::kBusName, MprisService::kObjectPath);
    EXPECT_EQ(proxy->getProperty("Identity").onInterface("org.mpris.MediaPlayer2").get<std::string>(), "fennowlark");
    EXPECT_EQ(proxy->getProperty("PlaybackStatus").onInterface(kPlayer).get<std::string>(), "Stopped");

    // Nothing was queued before, so this also shows that playing from an empty queue takes the
    // library, whose first track is Climb.
    proxy->callMethod("PlayPause").onInterface(kPlayer);
    // The call returning does not mean the player has acted on it; the command takes effect while
    // the main loop turns. Each command below is therefore followed by a wait for its result.
    ASSERT_TRUE(waitFor([&] { return player.playbackState() == SystemMusicPlayer::Playing; }));
    EXPECT_EQ(proxy->getProperty("PlaybackStatus").onInterface(kPlayer).get<std::string>(), "Playing");
    auto metadata = proxy->getProperty("Metadata").onInterface(kPlayer).get<std::map<std::string, sdbus::Variant>>();
    EXPECT_EQ(metadata["xesam:title"].get<std::string>(), "Climb");
    // MPRIS gives times in microseconds, so the 40 seconds of Climb are 40,000,000.
    EXPECT_EQ(metadata["mpris:length"].get<std::int64_t>(), 40'000'000);

    proxy->callMethod("Next").onInterface(kPlayer);
    ASSERT_TRUE(waitFor([&] { return player.nowPlayingItem() && player.nowPlayingItem()->title() == "Descent"; }));
    // Seek takes an offset from the present position, not a position: 12,000,000 microseconds is
    // 12 seconds onwards from near the start of Descent. The check asks for more than 11 and so
    // leaves some room.
    proxy->callMethod("Seek").onInterface(kPlayer).withArguments(std::int64_t(12'000'000));
    ASSERT_TRUE(waitFor([&] { return player.currentPlaybackTime() > 11; }));
    proxy->callMethod("Pause").onInterface(kPlayer);
    ASSERT_TRUE(waitFor([&] { return player.playbackState() == SystemMusicPlayer::Paused; }));
    proxy->setProperty("Volume").onInterface(kPlayer).toValue(0.5);
    // Comparing with == is sound here, since 0.5 has an exact value both as the double sent and as
    // the float kept.
    ASSERT_TRUE(waitFor([&] { return player.volume() == 0.5f; }));
    proxy->setProperty("Volume").onInterface(kPlayer).toValue(std::nan(""));  // refused
    proxy->callMethod("Play").onInterface(kPlayer);  // a marker behind it
    // Calls from one connection arrive in order. Once Play has taken effect, the volume sent
    // before it has been dealt with too, so the check that follows cannot pass merely because it
    // came too early.
    ASSERT_TRUE(waitFor([&] { return player.playbackState() == SystemMusicPlayer::Playing; }));
    EXPECT_FLOAT_EQ(player.volume(), 0.5f);
    // A method the player does not carry out has to come back as a D-Bus error, not as silent
    // success.
    EXPECT_THROW(proxy->callMethod("OpenUri").onInterface(kPlayer).withArguments(std::string("http://x/y.mp3")), sdbus::Error);

    // A second program on the same bus takes its own name.
    auto second = MprisService::start(address(), &error);
    ASSERT_TRUE(second) << error;
    EXPECT_EQ(second->busName(), std::string(MprisService::kBusName) + ".instance" + std::to_string(::getpid()));
}

// Tags and names as the files have them: ID3v1 and WAV tags are often Latin-1, which the bus
// refuses as a string. The service publishes them as valid UTF-8 and the track's address as a
// file URI, and the sound sink's log stays readable.
TEST_F(DbusServicesTest, MprisPublishesTracksWhoseTagsAndNamesAreNoUtf8) {
    // The byte E9 stands alone here. In UTF-8 it would open a sequence of three bytes, and the
    // space after it cannot continue one, so the name is invalid; the # is there to test the
    // escaping of the address.
    const std::string path = world.music("Latin/Caf\xE9 #1.wav");
    ASSERT_TRUE(soundfixtures::writeTone(path, 5, "Caf\xE9", "\xC9quipe", "M\xFCsli"));
    std::string error;
    auto service = MprisService::start(address(), &error);
    ASSERT_TRUE(service) << error;
    auto item = platform::MusicLibrary::shared().itemAtPath(path);
    ASSERT_TRUE(item);
    // The library keeps the raw byte. Only what is published or logged is made valid, so the title
    // can differ between the item and the bus.
    ASSERT_EQ(item->title(), "Caf\xE9");
    auto& player = SystemMusicPlayer::shared();
    player.setQueueWithItems({item});
    player.play();
    MainLoop::main().runUntilIdle();
    ASSERT_EQ(player.playbackState(), SystemMusicPlayer::Playing);

    auto client = sdbus::createSessionBusConnectionWithAddress(address());
    auto proxy = sdbus::createProxy(*client, MprisService::kBusName, MprisService::kObjectPath);
    auto metadata = proxy->getProperty("Metadata").onInterface(kPlayer).get<std::map<std::string, sdbus::Variant>>();
    // The one invalid byte becomes U+FFFD, which is EF BF BD in UTF-8, and the letters around it
    // stay.
    EXPECT_EQ(metadata["xesam:title"].get<std::string>(), "Caf\xEF\xBF\xBD");
    EXPECT_EQ(metadata["xesam:artist"].get<std::vector<std::string>>(), std::vector<std::string>{"\xEF\xBF\xBDquipe"});
    EXPECT_EQ(metadata["xesam:album"].get<std::string>(), "M\xEF\xBF\xBDsli");
    EXPECT_EQ(metadata["xesam:url"].get<std::string>(), platform::fileUri(path));
    // The address keeps the file's real bytes, escaped one by one: E9 becomes %E9, the space %20
    // and the # %23. With the replacement character in it the address would name another file, and
    // a bare # would begin a fragment.
    EXPECT_NE(metadata["xesam:url"].get<std::string>().find("/Latin/Caf%E9%20%231.wav"), std::string::npos);
    EXPECT_EQ(proxy->getProperty("PlaybackStatus").onInterface(kPlayer).get<std::string>(), "Playing");

    // What sounded is logged under its file's stem, made valid.
    MainLoop::main().advance(1);
    player.stop();
    MainLoop::main().runUntilIdle();
    // The service goes before the shared output is taken away, and the output before the log is
    // read, since the sink writes what it still holds only when it is let go.
    service.reset();
    platform::AudioOutput::setShared(nullptr);  // the sink writes what it holds
    const auto played = world.played();
    ASSERT_FALSE(played.empty());
    EXPECT_EQ(played.back().name, "Caf\xEF\xBF\xBD #1");
}

TEST_F(DbusServicesTest, UPowerLevelsAndStatesReachTheDevice) {
    StandInUPower upower(address());
    std::string error;
    auto battery = UPowerBattery::start(address(), &error);
    ASSERT_TRUE(battery) << error;
    auto& d = Device::current();
    ASSERT_TRUE(waitFor([&] { return d.batteryLevel() > 0.41f; }));
    EXPECT_EQ(d.batteryState(), Device::BatteryState::Unplugged);

    // The numbers are UPower's own states: 1 charging, 2 discharging, 3 empty, 4 fully charged, 5
    // pending charge, 6 pending discharge, 0 unknown. Empty and pending discharge count as
    // unplugged, pending charge as charging. Each percentage differs from the one before it,
    // starting from 42, because the wait below knows a new reading only by its level.
    struct Case {
        double percent;
        std::uint32_t upowerState;
        Device::BatteryState state;
    } cases[] = {{15, 2, Device::BatteryState::Unplugged}, {16, 1, Device::BatteryState::Charging},
                 {100, 4, Device::BatteryState::Full},     {3, 3, Device::BatteryState::Unplugged},
                 {50, 5, Device::BatteryState::Charging},  {49, 6, Device::BatteryState::Unplugged},
                 {48, 0, Device::BatteryState::Unknown}};
    for (const auto& c : cases) {
        upower.percentage = c.percent;
        upower.state = c.upowerState;
        upower.announce();
        ASSERT_TRUE(waitFor([&] { return std::lround(d.batteryLevel() * 100) == std::lround(c.percent); })) << c.percent;
        // The state is checked as soon as the level has changed, without a wait of its own, so
        // both have to reach the device together.
        EXPECT_EQ(d.batteryState(), c.state) << c.percent;
    }
    battery.reset();

    upower.present = false;  // a desktop without a battery
    EXPECT_EQ(UPowerBattery::start(address(), &error), nullptr);
    EXPECT_NE(error.find("no battery"), std::string::npos) << error;
}

// UPower on the bus that never answers: the start gives up by itself and the battery is absent.
TEST_F(DbusServicesTest, AUPowerThatNeverAnswersIsNoBattery) {
    SilentUPower upower(address());
    std::string error;
    // The property read gets no reply, so the start can return only through its own time limit.
    EXPECT_EQ(UPowerBattery::start(address(), &error), nullptr);
    // If the getter is still held, the start did not owe its return to a late answer.
    EXPECT_TRUE(upower.stillHolding()) << "the start waited until UPower let go";
    EXPECT_FALSE(error.empty());
}

// The system's bus daemon stops or restarts during a ride: the battery keeps its last level and
// the process goes on.
TEST_F(DbusServicesTest, UPowerKeepsTheLastLevelWhenTheBusGoesAway) {
    StandInUPower upower(address());
    upower.percentage = 64;
    std::string error;
    auto battery = UPowerBattery::start(address(), &error);
    ASSERT_TRUE(battery) << error;
    auto& d = Device::current();
    // Waits until 64 has really arrived; otherwise the check after the loss could compare with a
    // level that was never set.
    ASSERT_TRUE(waitFor([&] { return std::lround(d.batteryLevel() * 100) == 64; }));

    bus.kill();
    ASSERT_TRUE(waitUntilCut(*upower.bus));
    // Runs whatever the hang-up may have queued for the main thread, so that a reset of the level
    // would show in the checks below.
    MainLoop::main().runUntilIdle();
    EXPECT_EQ(std::lround(d.batteryLevel() * 100), 64);
    EXPECT_EQ(d.batteryState(), Device::BatteryState::Unplugged);
    // Destroyed here on purpose, with the daemon dead, so that taking the service down without a
    // bus is tested as well.
    battery.reset();
}

// MPRIS disappears with the session bus; the player goes on without it.
TEST_F(DbusServicesTest, MprisIsGoneWithItsBusAndThePlayerGoesOn) {
    std::string error;
    auto service = MprisService::start(address(), &error);
    ASSERT_TRUE(service) << error;
    // A second connection to the same daemon, needed because the service does not show this test
    // when its own has been cut. It also confirms that the name was really owned before the bus is
    // killed.
    auto witness = dbus::BusConnection::open(address());
    ASSERT_TRUE(witness && witness->nameHasOwner(MprisService::kBusName));

    bus.kill();
    ASSERT_TRUE(waitUntilCut(*witness));
    auto& player = SystemMusicPlayer::shared();
    player.handleRemoteCommand(RemoteCommand::Play);  // publishing it meets the lost bus
    MainLoop::main().runUntilIdle();
    EXPECT_EQ(player.playbackState(), SystemMusicPlayer::Playing);
    service.reset();
}

// An address may list several places separated by semicolons, and one that exists is enough: in
// the third case the first path is missing and the second is there. Only a path can be looked up
// in the file system, so abstract and TCP addresses count as present without being tried.
TEST(DbusServicesWithoutBus, NoBusIsNoService) {
    // Any path that exists will do, even a directory, because present() looks only for existence
    // and does not connect.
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

// The window's screen-reader bridge goes its way on the main thread and waits on every bus of it;
// asked first, each way ends in an answer that comes by itself, and a bus that never answers, or
// answers its handshake only, is told silent before it lets go.
TEST_F(DbusServicesTest, TheAccessibilityBusIsAskedAsTheBridgeGoesAndASilentOneIsTold) {
    using Answer = dbus::AccessibilityBusAnswer;
    // Patient enough for the whole table.
    testsupport::MuteBus mute(std::chrono::seconds(60));
    // Unlike the first one, this bus completes the handshake and then falls silent, so opening the
    // connection succeeds and the first call on it is what hangs.
    testsupport::MuteBus handshakeOnly(testsupport::MuteBus::Says::OnlyTheHandshake, std::chrono::seconds(60));
    ASSERT_FALSE(mute.address().empty());
    ASSERT_FALSE(handshakeOnly.address().empty());
    enum class Service { None, ReaderOff, ReaderOn, Silent };
    // The rows fix the order of the ways. A fixed address is used instead of the session bus.
    // Without a session bus the answer is NoBus, even though a silent bus is published. The
    // service's address is asked only with a reader on or with alwaysOn, and the published one is
    // tried where the service is missing. Answers also covers rows where no further bus has to be
    // waited for.
    const struct {
        const char* what;
        std::string fixed, session;
        Service service;
        std::string serviceGives, published;
        bool alwaysOn;
        Answer expected;
    } cases[] = {
        {"no session bus", "", "", Service::None, "", mute.address(), false, Answer::NoBus},
        {"a session socket that is not there", "", "unix:path=/nonexistent/bus", Service::None, "", "", false, Answer::NoBus},
        {"a session bus that never answers", "", mute.address(), Service::None, "", "", false, Answer::Silent},
        {"a session bus silent after its handshake", "", handshakeOnly.address(), Service::None, "", "", false, Answer::Silent},
        {"a session bus without the service", "", address(), Service::None, "", "", false, Answer::Answers},
        {"no screen reader: its bus is not asked", "", address(), Service::ReaderOff, mute.address(), "", false, Answer::Answers},
        {"a screen reader whose bus answers", "", address(), Service::ReaderOn, address(), "", false, Answer::Answers},
        {"a screen reader whose bus never answers", "", address(), Service::ReaderOn, mute.address(), "", false, Answer::Silent},
        {"always on, whose bus never answers", "", address(), Service::ReaderOff, mute.address(), "", true, Answer::Silent},
        {"a service that never tells its status", "", address(), Service::Silent, address(), "", false, Answer::Silent},
        {"a published bus that never answers", "", address(), Service::None, "", mute.address(), false, Answer::Silent},
        {"a fixed bus that answers, the session aside", address(), mute.address(), Service::None, "", "", false, Answer::Answers},
        {"a fixed bus silent after its handshake", handshakeOnly.address(), address(), Service::None, "", "", false, Answer::Silent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Lives for one turn of the loop only, so that its name is free again and the rows without
        // a service find none on the shared private bus.
        std::unique_ptr<testsupport::StandInAccessibilityService> service;
        if (c.service != Service::None)
            service = std::make_unique<testsupport::StandInAccessibilityService>(address(), c.service == Service::ReaderOn,
                                                                    c.serviceGives, c.service == Service::Silent);
        dbus::AccessibilityBusWay way;
        way.fixedAddress = c.fixed;
        way.sessionAddress = c.session;
        way.alwaysOn = c.alwaysOn;
        // The address is handed over as a function, which keeps its own copy of the row's text.
        way.publishedAddress = [published = c.published] { return published; };
        EXPECT_EQ(dbus::askAccessibilityBus(way, std::chrono::milliseconds(1500)), c.expected);
        // Both buses are checked after every row. If one had let go, a Silent answer could come
        // from a closed connection instead of the time limit, and the rows after it would prove
        // nothing.
        EXPECT_TRUE(mute.stillHolding() && handshakeOnly.stillHolding()) << "the answer waited until a bus let go";
        if (service && c.service == Service::Silent) EXPECT_TRUE(service->held.stillHolding());
    }
}

// A bus that takes the connection and never finishes its handshake: every service on it is
// simply absent, and each start gives up by itself, long before the bus would let go.
TEST(DbusServicesWithoutBus, ABusThatNeverAnswersIsNoService) {
    // The services return different pointer types, so each start is wrapped to tell only whether
    // it gave one.
    const struct {
        const char* what;
        std::function<bool(const std::string&)> starts;
    } cases[] = {
        {"the bus", [](const std::string& a) { return dbus::BusConnection::open(a) != nullptr; }},
        {"UPower", [](const std::string& a) { return UPowerBattery::start(a) != nullptr; }},
        {"MPRIS", [](const std::string& a) { return MprisService::start(a) != nullptr; }},
        {"NetworkManager", [](const std::string& a) { return NetworkManagerReachability::create(a) != nullptr; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh bus for each service, so that the count of connections and the patience of the
        // bus belong to that start alone.
        testsupport::MuteBus bus;
        ASSERT_FALSE(bus.address().empty());
        EXPECT_FALSE(c.starts(bus.address()));
        EXPECT_TRUE(bus.stillHolding()) << "the start waited until the bus let go";
        // At least one connection must have come in. Without this check, a start that failed
        // before reaching the bus would pass as well.
        EXPECT_GE(bus.connections(), 1);
    }
}
