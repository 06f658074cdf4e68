// A ride recorded from a real gpsd on loopback, fed by gpsfake with an NMEA log of a shared ride:
// the distance matches the same log replayed from the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "framework/core/KVDefaultFrameworkSettings.h"
#include "framework/core/KVFramework.h"
#include "framework/distance/KVDistanceModule.h"
#include "framework/gps/GPSModule.h"
#include "framework/records/KVSession.h"
#include "framework/session/KVHeadlessReplay.h"
#include "framework/session/SessionModule.h"
#include "framework/speed/KVSpeedModule.h"
#include "framework/storage/KVHeadlessFrameworkDelegate.h"
#include "framework/storage/KVMemoryStorage.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/location/GpsdLocationSource.h"
#include "platform/location/Track.h"

namespace {

namespace fs = std::filesystem;

std::string nmeaSentence(const std::string& body) {
    unsigned char sum = 0;
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", sum);
    return "$" + body + tail + "\r\n";
}

std::string degrees(double v, bool lat) {
    const double a = std::fabs(v);
    const int d = static_cast<int>(a);
    char buf[40];
    std::snprintf(buf, sizeof buf, lat ? "%02d%07.4f,%c" : "%03d%07.4f,%c", d, (a - d) * 60.0,
                  lat ? (v < 0 ? 'S' : 'N') : (v < 0 ? 'W' : 'E'));
    return buf;
}

// GGA and RMC of every point, as a receiver reports once a second.
std::string nmeaLog(const platform::Track& track) {
    std::string out;
    for (const auto& p : track.points) {
        const std::time_t t = static_cast<std::time_t>(p.time);
        std::tm tm{};
        gmtime_r(&t, &tm);
        char hms[16], dmy[16];
        std::snprintf(hms, sizeof hms, "%02d%02d%02d.00", tm.tm_hour, tm.tm_min, tm.tm_sec);
        std::snprintf(dmy, sizeof dmy, "%02d%02d%02d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year % 100);
        char alt[32];
        std::snprintf(alt, sizeof alt, "%.1f", p.elevation.value_or(0));
        out += nmeaSentence(std::string("GPGGA,") + hms + "," + degrees(p.latitude, true) + "," + degrees(p.longitude, false) +
                            ",1,08,1.0," + alt + ",M,0.0,M,,");
        out += nmeaSentence(std::string("GPRMC,") + hms + ",A," + degrees(p.latitude, true) + "," + degrees(p.longitude, false) +
                            ",,," + dmy + ",,,A");
    }
    return out;
}

// A free port below the kernel's ephemeral range: no connection another test opens meanwhile
// can take it while gpsd is away, so gpsd can come back on it.
int freePort() {
    int low = 32768, high = 60999;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low >> high;
    const int first = 10000, count = std::max(1, low - first);
    const int start = static_cast<int>(::getpid() % count);
    for (int i = 0; i < count; ++i) {
        const int port = first + (start + i * 7919) % count;
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        const bool free = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(s);
        if (free) return port;
    }
    return 0;
}

bool have(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// gpsfake playing `log` once on `port`, in a process group of its own with the gpsd it starts.
// gpsfake hands gpsd its device through a control socket named after its own process id in
// TMPDIR, and takes a socket already there for gpsd's: a gpsd killed earlier (here, or by any
// other run on the machine) leaves its socket behind, and once process ids come round again
// gpsfake may add the device before its gpsd listens, silently, so gpsd never reads a
// sentence. Each gpsfake gets a folder of its own, empty, in the test's folder.
pid_t startGpsfake(int port, const fs::path& log) {
    static int started = 0;
    const fs::path tmp = log.parent_path() / ("gpsfake-" + std::to_string(++started));
    fs::remove_all(tmp);
    fs::create_directories(tmp);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        ::setenv("TMPDIR", tmp.c_str(), 1);
        const std::string p = std::to_string(port);
        ::execlp("gpsfake", "gpsfake", "-q", "-1", "-c", "0.01", "-P", p.c_str(), log.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

void killGpsfake(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

// A ride due north at 5 m/s from 48 N 11 E, one point a second from `from`, after `standing`
// seconds at its first point (gpsd takes the first sentences of a new device to find out what
// it speaks, so they never become fixes).
platform::Track northbound(int from, int to, int standing) {
    platform::Track t;
    const double start = 1'700'000'000;
    const double step = 5.0 / 111'195.0;  // degrees of latitude in 5 m
    for (int i = -standing; i < to - from; ++i) {
        platform::TrackPoint p;
        const int at = from + std::max(i, 0);
        p.latitude = 48.0 + at * step;
        p.longitude = 11.0;
        p.elevation = 500;
        p.time = start + from + i;
        t.points.push_back(p);
    }
    return t;
}

class GpsdReceiver : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("gpsd-test-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        platform::Paths::setDataDir(dir.string());
    }
    void TearDown() override {
        // gpsfake and the gpsd it started share its process group.
        killGpsfake(gpsfake);
        KVFramework::resetForTesting();
        platform::LocationManager::setFactory({});
        platform::MainLoop::main().reset();
        platform::Paths::setDataDir("");
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
    pid_t gpsfake = -1;
};

}  // namespace

TEST_F(GpsdReceiver, ARideFromGpsdFedByGpsfakeHasTheDistanceOfItsLog) {
    if (!have("gpsfake") || !have("gpsd")) GTEST_SKIP() << "gpsd and gpsfake are not installed";
    platform::TrackReadResult read = platform::readTrackFile(std::string(FENNOWLARK_SHARED_RIDES) + "/ride-10km.gpx");
    ASSERT_TRUE(read.ok());
    // Five minutes standing at the start (gpsd takes the first sentences of a new device to
    // find out what it speaks, so they never become fixes), then two minutes of the ride.
    platform::Track track;
    for (int i = 300; i > 0; --i) {
        platform::TrackPoint p = read.track.points.front();
        p.time -= i;
        track.points.push_back(p);
    }
    track.points.insert(track.points.end(), read.track.points.begin(), read.track.points.begin() + 120);
    const fs::path log = dir / "ride.nmea";
    std::ofstream(log) << nmeaLog(track);

    // What the same log gives when replayed from the file.
    const KVHeadlessReplay::Result fromFile = KVHeadlessReplay::run(track, {});
    ASSERT_TRUE(fromFile.recorded) << fromFile.error;
    const double expected = fromFile.ride->distanceInMeter();
    ASSERT_GT(expected, 400);
    KVFramework::resetForTesting();
    platform::LocationManager::setFactory({});

    const int port = freePort();
    gpsfake = startGpsfake(port, log);
    ASSERT_GT(gpsfake, 0);

    auto& loop = platform::MainLoop::main();
    loop.reset();
    loop.adoptCurrentThreadAsMain();
    loop.useWallClock();
    std::string error;
    auto source = platform::GpsdLocationSource::fromAddress("gpsd:127.0.0.1:" + std::to_string(port), &error);
    ASSERT_TRUE(source) << error;
    source->installAsFactory();

    auto settings = std::make_shared<KVDefaultFrameworkSettings>();
    settings->setMaxGpsPositionAge(100000);  // the log plays about fifty times faster than it was recorded
    auto delegate = std::make_shared<KVHeadlessFrameworkDelegate>();
    KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
        delegate, settings, std::make_shared<KVMemoryStorage>(),
        {GPSModule::moduleClass(), KVDistanceModule::moduleClass(), KVSpeedModule::moduleClass(), SessionModule::moduleClass()});
    auto sessions = SessionModule::sharedSessionModule();
    ASSERT_TRUE(sessions && sessions->startSession());
    source->start();  // gpsfake waits for this client, then plays the log once

    // Until the log has played: no new fix for two seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(45);
    std::size_t seen = 0;
    auto quietSince = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < deadline) {
        loop.runOneStep(20);
        if (source->fixCount() != seen) {
            seen = source->fixCount();
            quietSince = std::chrono::steady_clock::now();
        } else if (seen > 0 && std::chrono::steady_clock::now() - quietSince > std::chrono::seconds(2)) {
            break;
        }
    }
    loop.runUntilIdle();
    source->stop();
    EXPECT_GT(seen, 120u) << "fixes from gpsd";
    auto ride = sessions->curSession();
    ASSERT_TRUE(ride);
    ASSERT_FALSE(ride->locationArray().empty());
    // The whole ride came through: its last point is where the log ends (within the last fixes).
    EXPECT_NEAR(ride->locationArray().back()->latitude(), track.points.back().latitude, 3e-4);
    EXPECT_NEAR(ride->locationArray().back()->longitude(), track.points.back().longitude, 3e-4);
    EXPECT_NEAR(ride->distanceInMeter(), expected, expected * 0.01);
    sessions->stopSession();
}

// gpsd killed in the middle of a ride (a receiver unplugged, gpsd restarted) and started again
// a few seconds later: the program lives, the source connects again, and the ride goes on with
// the new fixes.
TEST_F(GpsdReceiver, TheRideGoesOnWhenGpsdGoesAwayAndComesBack) {
    if (!have("gpsfake") || !have("gpsd")) GTEST_SKIP() << "gpsd and gpsfake are not installed";
    const fs::path first = dir / "first.nmea", second = dir / "second.nmea";
    std::ofstream(first) << nmeaLog(northbound(0, 200, 300));
    const platform::Track rest = northbound(200, 320, 300);
    std::ofstream(second) << nmeaLog(rest);

    const int port = freePort();
    gpsfake = startGpsfake(port, first);
    ASSERT_GT(gpsfake, 0);
    auto& loop = platform::MainLoop::main();
    loop.reset();
    loop.adoptCurrentThreadAsMain();
    loop.useWallClock();
    std::string error;
    auto source = platform::GpsdLocationSource::fromAddress("gpsd:127.0.0.1:" + std::to_string(port), &error);
    ASSERT_TRUE(source) << error;
    source->installAsFactory();
    auto settings = std::make_shared<KVDefaultFrameworkSettings>();
    settings->setMaxGpsPositionAge(100000);
    KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
        std::make_shared<KVHeadlessFrameworkDelegate>(), settings, std::make_shared<KVMemoryStorage>(),
        {GPSModule::moduleClass(), KVDistanceModule::moduleClass(), KVSpeedModule::moduleClass(), SessionModule::moduleClass()});
    auto sessions = SessionModule::sharedSessionModule();
    ASSERT_TRUE(sessions && sessions->startSession());
    source->start();
    auto runUntil = [&](const std::function<bool()>& done, int seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done() && std::chrono::steady_clock::now() < deadline) loop.runOneStep(20);
        return done();
    };

    // Killed while the ride moves.
    ASSERT_TRUE(runUntil([&] { return sessions->curSession()->distanceInMeter() > 150; }, 45));
    killGpsfake(gpsfake);
    ASSERT_TRUE(runUntil([&] { return !source->connected(); }, 10)) << "the source noticed that gpsd is gone";
    const double before = sessions->curSession()->distanceInMeter();
    const std::size_t fixesBefore = source->fixCount();
    runUntil([] { return false; }, 3);  // a few retries against nobody
    EXPECT_EQ(source->fixCount(), fixesBefore);

    // gpsd back on the same port: the ride goes on to the end of the new log.
    gpsfake = startGpsfake(port, second);
    ASSERT_GT(gpsfake, 0);
    // Until the log's end has come through (within its last fixes: gpsfake may end before gpsd
    // has passed on the very last one) and the ride has been quiet for 2 s.
    const double end = rest.points.back().latitude;
    std::size_t seen = source->fixCount();
    auto quietSince = std::chrono::steady_clock::now();
    const bool reachedEnd = runUntil([&] {
        if (source->fixCount() != seen) {
            seen = source->fixCount();
            quietSince = std::chrono::steady_clock::now();
            return false;
        }
        auto ride = sessions->curSession();
        return !ride->locationArray().empty() && std::fabs(ride->locationArray().back()->latitude() - end) < 3e-4 &&
               std::chrono::steady_clock::now() - quietSince > std::chrono::seconds(2);
    }, 90);
    ASSERT_TRUE(reachedEnd) << "fixes after gpsd came back: " << source->fixCount() - fixesBefore
                            << (source->connected() ? " (connected to gpsd)" : " (not connected to gpsd)") << ", the ride's last "
                            << (sessions->curSession()->locationArray().empty()
                                    ? 0.0
                                    : sessions->curSession()->locationArray().back()->latitude())
                            << " where the log ends at " << end;
    loop.runUntilIdle();
    source->stop();
    EXPECT_TRUE(sessions->sessionValid());
    // The second log moves the ride on by its 120 points of 5 m.
    EXPECT_GT(sessions->curSession()->distanceInMeter(), before + 500);
    sessions->stopSession();
}

// A report without a position on the globe gives no fix; any other value no receiver gives
// leaves its field unknown (as gpsd's NaN does) and the fix stands.
TEST(GpsdReport, PositionsOffTheGlobeAreRefusedAndValuesNoReceiverGivesAreUnknown) {
    platform::GpsdReport good;
    good.mode = 3;
    good.latitude = 48.1;
    good.longitude = 11.5;
    good.eph = 4;
    good.epv = 6;
    good.altMSL = 520;
    good.speed = 5.5;
    good.track = 90;

    struct Expected {
        double horizontal = 4, altitude = 520, vertical = 6, speed = 5.5, course = 90;
    };
    constexpr double kUnknown = -1;  // speed, course, vertical accuracy
    struct Case {
        const char* name;
        std::function<void(platform::GpsdReport&)> change;
        bool accepted;
        Expected fix{};
    };
    const Case cases[] = {
        {"as reported", [](auto&) {}, true},
        {"pole", [](auto& r) { r.latitude = -90; r.longitude = 180; }, true},
        {"standing", [](auto& r) { r.speed = 0; }, true, {.speed = 0}},
        {"unknown speed and accuracy", [](auto& r) { r.speed = NAN; r.eph = NAN; r.epv = NAN; }, true,
         {.horizontal = 5, .vertical = 10, .speed = kUnknown}},
        {"no fix", [](auto& r) { r.mode = 1; }, false},
        {"latitude 1e10", [](auto& r) { r.latitude = 1e10; }, false},
        {"latitude 90.0001", [](auto& r) { r.latitude = 90.0001; }, false},
        {"longitude -180.5", [](auto& r) { r.longitude = -180.5; }, false},
        {"infinite longitude", [](auto& r) { r.longitude = INFINITY; }, false},
        {"NaN latitude", [](auto& r) { r.latitude = NAN; }, false},
        {"speed 1e300", [](auto& r) { r.speed = 1e300; }, true, {.speed = kUnknown}},
        {"speed 670 m/s", [](auto& r) { r.speed = 670; }, true, {.speed = kUnknown}},
        {"negative speed", [](auto& r) { r.speed = -1; }, true, {.speed = kUnknown}},
        {"course -1e300", [](auto& r) { r.track = -1e300; }, true, {.course = kUnknown}},
        {"course 361", [](auto& r) { r.track = 361; }, true, {.course = kUnknown}},
        {"altitude 1e300, above the ellipsoid known", [](auto& r) { r.altMSL = 1e300; r.altHAE = 567; }, true,
         {.altitude = 567}},
        {"altitude -1e300", [](auto& r) { r.altMSL = -1e300; }, true, {.altitude = 0, .vertical = kUnknown}},
        {"altitude infinite", [](auto& r) { r.altMSL = INFINITY; }, true, {.altitude = 0, .vertical = kUnknown}},
        {"horizontal accuracy 1e300, dilution known", [](auto& r) { r.eph = 1e300; r.hdop = 2; }, true, {.horizontal = 10}},
        {"negative horizontal accuracy", [](auto& r) { r.eph = -3; }, true, {.horizontal = 5}},
        {"negative dilution", [](auto& r) { r.eph = NAN; r.hdop = -1; }, true, {.horizontal = 5}},
        {"vertical accuracy 1e300", [](auto& r) { r.epv = 1e300; }, true, {.vertical = 10}},
        {"negative vertical accuracy", [](auto& r) { r.epv = -0.5; }, true, {.vertical = 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::GpsdReport r = good;
        c.change(r);
        const auto fix = platform::locationFromGpsdReport(r);
        ASSERT_EQ(fix.has_value(), c.accepted);
        if (!fix) continue;
        EXPECT_DOUBLE_EQ(fix->latitude, r.latitude);
        EXPECT_DOUBLE_EQ(fix->horizontalAccuracy, c.fix.horizontal);
        EXPECT_DOUBLE_EQ(fix->altitude, c.fix.altitude);
        EXPECT_DOUBLE_EQ(fix->verticalAccuracy, c.fix.vertical);
        EXPECT_DOUBLE_EQ(fix->speed, c.fix.speed);
        EXPECT_DOUBLE_EQ(fix->course, c.fix.course);
    }
}

TEST(GpsdAddress, HostAndPortAreReadAndBadOnesRefused) {
    std::string error;
    auto plain = platform::GpsdLocationSource::fromAddress("gpsd", &error);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->host(), "localhost");
    EXPECT_EQ(plain->port(), "2947");
    auto v6 = platform::GpsdLocationSource::fromAddress("gpsd:[::1]:3000", &error);
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->host(), "::1");
    EXPECT_EQ(v6->port(), "3000");
    for (const char* bad : {"gps", "gpsd:", "gpsd:host", "gpsd::2947", "gpsd:host:0", "gpsd:host:70000", "gpsd:host:12a"}) {
        error.clear();
        EXPECT_FALSE(platform::GpsdLocationSource::fromAddress(bad, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}
