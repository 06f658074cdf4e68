// Reachability: the module over a scripted watcher, the connect probe, and NetworkManager over a
// private D-Bus daemon with a stand-in NetworkManager on it.
#include <gtest/gtest.h>

#include <string>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sdbus-c++/sdbus-c++.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "framework/core/KVFramework.h"
#include "framework/core/KVNotifications.h"
#include "framework/server/KVFInternetReachabilityModule.h"
#include "platform/MainLoop.h"
#include "platform/dbus/BusConnection.h"
#include "platform/reachability/NetworkManagerReachability.h"
#include "platform/reachability/ProbeReachability.h"
#include "support/PrivateBus.h"
#include "support/StandInServer.h"
#include "support/framework/FakeFrameworkDelegate.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "support/framework/FrameworkTestEnvironment.h"

using namespace platform;

namespace {

// Keeps the names of both reachability notices in the order they arrive, so a test can compare the
// whole sequence. The callback holds this, so an instance must stay where it was built.
struct ReachabilityLog {
    ReachabilityLog() {
        for (const char* n : {kNotifyInternetReachable, kNotifyInternetNotReachable})
            NotificationCenter::defaultCenter().observe(bag, n, nullptr,
                                                        [this](const Notification& note) { seen.push_back(note.name); });
    }
    std::vector<std::string> seen;
    // Declared after seen and so destroyed before it: the callbacks this bag holds write into
    // seen.
    ObserverBag bag;
};

class ReachabilityModule : public testsupport::FrameworkTest {
protected:
    // The factory must be in place before the framework starts, because the module gets its
    // watcher through it. The factory hands out the one scripted watcher, which the test keeps in
    // order to change the status later.
    void start(int status) {
        watcher = std::make_shared<ScriptedReachability>(status);
        NetworkReachability::setFactory([this] { return watcher; });
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            std::make_shared<testsupport::FakeFrameworkDelegate>(), settings, nullptr,
            {KVFInternetReachabilityModule::moduleClass()});
        module = KVFInternetReachabilityModule::sharedKVFInternetReachabilityModule();
    }
    // A member rather than a local of start(), so it is already observing when the start itself
    // announces something.
    ReachabilityLog log;
    std::shared_ptr<testsupport::FakeFrameworkSettings> settings = std::make_shared<testsupport::FakeFrameworkSettings>();
    std::shared_ptr<ScriptedReachability> watcher;
    std::shared_ptr<KVFInternetReachabilityModule> module;
};

TEST_F(ReachabilityModule, AStartWithoutNetworkIsAnnouncedDuringStartUp) {
    // Stored as true first, so the false read back below can only come from the start.
    settings->setIsInternetReachable(true);
    start(ReachabilityStatus::NotReachable);
    EXPECT_FALSE(module->isInternetReachable());
    EXPECT_FALSE(settings->isInternetReachable());
    EXPECT_EQ(log.seen, std::vector<std::string>{kNotifyInternetNotReachable});
}

TEST_F(ReachabilityModule, EveryChangeIsStoredAndAnnounced) {
    start(ReachabilityStatus::ViaWiFi);
    EXPECT_TRUE(module->isInternetReachable());
    // Wi-Fi to the mobile network: reachable again, announced again.
    watcher->setStatus(ReachabilityStatus::ViaWWAN);
    MainLoop::main().runUntilIdle();
    watcher->setStatus(ReachabilityStatus::NotReachable);
    MainLoop::main().runUntilIdle();
    EXPECT_FALSE(settings->isInternetReachable());
    // A status the module does not know changes nothing; another watcher is not listened to.
    watcher->setStatus(ReachabilityStatus::Unknown);
    MainLoop::main().runUntilIdle();
    auto stranger = std::make_shared<ScriptedReachability>(ReachabilityStatus::ViaWiFi);
    stranger->startNotifier();
    stranger->setStatus(ReachabilityStatus::ViaWiFi);
    MainLoop::main().runUntilIdle();
    // Hands the stranger over directly, past the notification. Its status is ViaWiFi, so a module
    // that took it would turn reachable and add a fourth entry.
    module->updateInterfaceWithReachability(*stranger);
    EXPECT_FALSE(module->isInternetReachable());
    // Wi-Fi at the start, the mobile network, then no network give three entries; Unknown and the
    // stranger add none.
    EXPECT_EQ(log.seen, (std::vector<std::string>{kNotifyInternetReachable, kNotifyInternetReachable,
                                                  kNotifyInternetNotReachable}));
}

TEST(ProbeReachabilityTest, AddressesAndAConnectProbe) {
    // The port comes from the URL, or from the scheme where none is given (https gives 443).
    // Brackets around an IPv6 address and a user name before the @ are not part of the host. Host
    // and port of the refused rows are fillers that are not compared.
    struct Case {
        const char* url;
        bool ok;
        const char* host;
        int port;
    } cases[] = {{"https://api.example.org/webapps/services", true, "api.example.org", 443},
                 {"http://127.0.0.1:8080/x", true, "127.0.0.1", 8080},
                 {"http://[::1]:81", true, "::1", 81},
                 {"http://user@host.example:70/", true, "host.example", 70},
                 {"no address", false, "", 0},
                 {"https://:443/", false, "", 0}};
    for (const auto& c : cases) {
        std::string host;
        int port = 0;
        ASSERT_EQ(ProbeReachability::hostAndPortOfUrl(c.url, host, port), c.ok) << c.url;
        if (!c.ok) continue;
        EXPECT_EQ(host, c.host) << c.url;
        EXPECT_EQ(port, c.port) << c.url;
    }

    testsupport::StandInServer listening;
    ASSERT_NE(listening.start(), 0);
    EXPECT_TRUE(ProbeReachability::probe("127.0.0.1", listening.port(), 1.0));
    // Read before stop(), so the second probe goes to the very port that answered a moment ago.
    const int port = listening.port();
    listening.stop();
    EXPECT_FALSE(ProbeReachability::probe("127.0.0.1", port, 1.0));
    // A name the resolver refuses without asking a name server (a label over 63 characters):
    // nothing leaves the machine.
    EXPECT_FALSE(ProbeReachability::probe(std::string(64, 'a') + ".invalid", 443, 1.0));
}

TEST(ProbeReachabilityTest, TheWatcherAnnouncesItsFirstAnswer) {
    auto& loop = MainLoop::main();
    loop.reset();
    loop.adoptCurrentThreadAsMain();
    testsupport::StandInServer listening;
    ASSERT_NE(listening.start(), 0);
    auto watcher = std::make_shared<ProbeReachability>("127.0.0.1", listening.port(), 1.0, 60.0);
    // Nothing has been probed yet. The step from Unknown to the first result is the change counted
    // below.
    EXPECT_EQ(watcher->currentReachabilityStatus(), ReachabilityStatus::Unknown);
    int changes = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(
        NetworkReachability::kChangedNotification, watcher.get(), [&](const Notification&) { ++changes; });
    watcher->startNotifier();
    ASSERT_TRUE(loop.runUntil([&] { return changes == 1; }, 10));
    EXPECT_EQ(watcher->currentReachabilityStatus(), ReachabilityStatus::ViaWiFi);
    watcher->stopNotifier();
    loop.reset();
}

// ---- NetworkManager over D-Bus

using testsupport::PrivateBus;

constexpr const char* kNm = "org.freedesktop.NetworkManager";

// Just enough of NetworkManager: its State and PrimaryConnectionType and their signals. It
// outlives its bus quietly, as the watcher must.
class StandInNetworkManager {
public:
    // Everything is registered before finishRegistration(), which publishes the object. follow()
    // creates the watcher only after this constructor returns, so the watcher finds the properties
    // readable.
    explicit StandInNetworkManager(const std::string& address) {
        bus_ = dbus::BusConnection::open(address);
        bus_->connection().requestName(kNm);
        object_ = sdbus::createObject(bus_->connection(), "/org/freedesktop/NetworkManager");
        object_->registerProperty("State").onInterface(kNm).withGetter([this] { return state_.load(); });
        object_->registerProperty("PrimaryConnectionType").onInterface(kNm).withGetter([this] {
            std::lock_guard l(m_);
            return type_;
        });
        object_->registerSignal("StateChanged").onInterface(kNm).withParameters<uint32_t>();
        object_->finishRegistration();
    }
    // The bus is stopped before the object goes, since the object's getters are called from it and
    // read members of this class.
    ~StandInNetworkManager() {
        bus_->stop();
        object_.reset();
    }
    // The value is stored before the signal goes out, so a receiver that answers the signal by
    // reading State gets the new one.
    void setState(uint32_t state) {
        state_ = state;
        object_->emitSignal("StateChanged").onInterface(kNm).withArguments(state);
    }
    // Announces through PropertiesChanged alone, without StateChanged, so that
    // FollowsNetworkManager exercises both signals.
    void setPrimaryConnection(uint32_t state, const std::string& type) {
        state_ = state;
        {
            // The lock ends with this block, before the signal: sending it can call the getter of
            // PrimaryConnectionType, which takes m_ too, and a std::mutex cannot be locked twice
            // by one thread.
            std::lock_guard l(m_);
            type_ = type;
        }
        object_->emitPropertiesChangedSignal(kNm, std::vector<std::string>{"State", "PrimaryConnectionType"});
    }

private:
    std::shared_ptr<dbus::BusConnection> bus_;
    std::unique_ptr<sdbus::IObject> object_;
    std::atomic<uint32_t> state_{70};
    std::mutex m_;
    std::string type_ = "802-11-wireless";
};

TEST(NetworkManagerReachabilityTest, StatusFromStateAndConnectionType) {
    // The state decides first: of those listed only 70 counts as connected, so 60 gives 0 even
    // with Wi-Fi. The type then picks between 1 (Wi-Fi or cable) and 2 (gsm or cdma).
    struct Case {
        unsigned state;
        const char* type;
        int status;
    } cases[] = {{70, "802-11-wireless", 1}, {70, "802-3-ethernet", 1}, {70, "gsm", 2}, {70, "cdma", 2},
                 {60, "802-11-wireless", 0}, {20, "", 0},                {40, "gsm", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(NetworkManagerReachability::statusFor(c.state, c.type), c.status) << c.state << " " << c.type;
}

// A private bus for each test; follow() brings NetworkManager onto it and a watcher after it.
class NetworkManagerOnABus : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
        loop.reset();
        loop.adoptCurrentThreadAsMain();
    }
    void TearDown() override {
        // The watcher is null when follow() was not reached or failed. It is let go before the
        // loop is reset.
        if (watcher) watcher->stopNotifier();
        watcher.reset();
        loop.reset();
    }
    // create() needs NetworkManager already on the bus, so nm comes first. An ASSERT leaves only
    // this function; callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void follow() {
        nm = std::make_unique<StandInNetworkManager>(bus.address());
        watcher = NetworkManagerReachability::create(bus.address());
        ASSERT_NE(watcher, nullptr);
        EXPECT_EQ(watcher->currentReachabilityStatus(), ReachabilityStatus::ViaWiFi);
        token = NotificationCenter::defaultCenter().addObserver(
            NetworkReachability::kChangedNotification, watcher.get(), [this](const Notification&) { ++changes; });
        ASSERT_TRUE(watcher->startNotifier());
    }

    // Declared first and so destroyed last: the daemon is still there when nm and the watcher go,
    // unless a test killed it.
    PrivateBus bus;
    MainLoop& loop = MainLoop::main();
    std::unique_ptr<StandInNetworkManager> nm;
    std::shared_ptr<NetworkManagerReachability> watcher;
    int changes = 0;
    ObserverToken token;
};

TEST_F(NetworkManagerOnABus, FollowsNetworkManager) {
    // No NetworkManager on the bus: nothing to follow.
    EXPECT_EQ(NetworkManagerReachability::create(bus.address()), nullptr);
    ASSERT_NO_FATAL_FAILURE(follow());

    nm->setState(20);  // disconnected
    ASSERT_TRUE(loop.runUntil([&] { return changes >= 1; }, 10));
    EXPECT_EQ(watcher->currentReachabilityStatus(), ReachabilityStatus::NotReachable);

    nm->setPrimaryConnection(70, "gsm");
    // Waits for the status itself, because changes is already past zero from the step before.
    ASSERT_TRUE(loop.runUntil([&] { return watcher->currentReachabilityStatus() == ReachabilityStatus::ViaWWAN; }, 10));
}

// The system's bus daemon stops or restarts: the watcher can no longer tell, says so, and the
// process goes on.
TEST_F(NetworkManagerOnABus, ABusThatGoesAwayLeavesTheStatusUnknown) {
    ASSERT_NO_FATAL_FAILURE(follow());
    bus.kill();
    ASSERT_TRUE(loop.runUntil([&] { return changes >= 1; }, 10));
    EXPECT_EQ(watcher->currentReachabilityStatus(), ReachabilityStatus::Unknown);
    watcher->stopNotifier();
    EXPECT_FALSE(watcher->startNotifier());  // nothing left to follow
}

}  // namespace
