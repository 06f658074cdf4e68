// Rides recorded from a real gpsd on loopback, fed by gpsfake with NMEA logs at a receiver's
// pace: a shared ride has the distance of the same log replayed from the file; gpsd going away
// and coming back, and a receiver whose clock jumps or runs fast, lose nothing but the fixes
// they must.
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "framework/core/KVDefaultFrameworkSettings.h"
#include "framework/core/KVFramework.h"
#include "framework/distance/KVDistanceModule.h"
#include "framework/gps/GPSModule.h"
#include "framework/records/KVLocation.h"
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
#include "support/CannotRunHere.h"
#include "support/TempFolder.h"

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
// `cycle`: seconds between sentences; a log of GGA and RMC pairs plays at a receiver's pace of
// one fix a second with kReceiverPace.
constexpr const char* kReceiverPace = "0.5";
pid_t startGpsfake(int port, const fs::path& log, const char* cycle = kReceiverPace) {
    static int started = 0;
    const fs::path tmp = log.parent_path() / ("gpsfake-" + std::to_string(++started));
    fs::remove_all(tmp);
    fs::create_directories(tmp);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        ::setenv("TMPDIR", tmp.c_str(), 1);
        const std::string p = std::to_string(port);
        ::execlp("gpsfake", "gpsfake", "-q", "-1", "-c", cycle, "-P", p.c_str(), log.c_str(), static_cast<char*>(nullptr));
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

// gpsd takes the first sentences of a new device to find out what it speaks (about ten fixes'
// worth), so they never become fixes: each log begins standing this long.
constexpr int kStanding = 16;
constexpr double kStep = 5.0 / 111'195.0;  // degrees of latitude in 5 m

// A ride due north at 5 m/s from 48 N 11 E, one point a second from `from`, after `standing`
// seconds at its first point.
platform::Track northbound(int from, int to, int standing = kStanding, double start = 1'700'000'000) {
    platform::Track t;
    for (int i = -standing; i < to - from; ++i) {
        platform::TrackPoint p;
        const int at = from + std::max(i, 0);
        p.latitude = 48.0 + at * kStep;
        p.longitude = 11.0;
        p.elevation = 500;
        p.time = start + from + i;
        t.points.push_back(p);
    }
    return t;
}

class GpsdReceiver : public ::testing::Test {
protected:
    static platform::MainLoop& loop() { return platform::MainLoop::main(); }

    // The recording modules with the default settings, a ride started, and a gpsd source on
    // `port` started.
    std::shared_ptr<platform::GpsdLocationSource> startRiding(int port) {
        loop().reset();
        loop().adoptCurrentThreadAsMain();
        loop().useWallClock();
        std::string error;
        auto source = platform::GpsdLocationSource::fromAddress("gpsd:127.0.0.1:" + std::to_string(port), &error);
        EXPECT_TRUE(source) << error;
        if (!source) return nullptr;
        source->installAsFactory();
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            std::make_shared<KVHeadlessFrameworkDelegate>(), std::make_shared<KVDefaultFrameworkSettings>(),
            std::make_shared<KVMemoryStorage>(),
            {GPSModule::moduleClass(), KVDistanceModule::moduleClass(), KVSpeedModule::moduleClass(), SessionModule::moduleClass()});
        sessions = SessionModule::sharedSessionModule();
        EXPECT_TRUE(sessions && sessions->startSession());
        source->start();  // gpsfake waits for this client, then plays its log once
        return source;
    }

    bool runUntil(const std::function<bool()>& done, int seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done() && std::chrono::steady_clock::now() < deadline) loop().runOneStep(20);
        return done();
    }

    // Until the fixes of a log have come (none for 3 s after the first) or `seconds` passed;
    // answers how many came.
    std::size_t runUntilQuiet(platform::GpsdLocationSource& source, int seconds) {
        std::size_t seen = source.fixCount();
        auto quietSince = std::chrono::steady_clock::now();
        runUntil([&] {
            if (source.fixCount() != seen) {
                seen = source.fixCount();
                quietSince = std::chrono::steady_clock::now();
            }
            return seen > 0 && std::chrono::steady_clock::now() - quietSince > std::chrono::seconds(3);
        }, seconds);
        loop().runUntilIdle();
        return seen;
    }

    // `track` played by gpsfake at `cycle` into a ride with the default settings, to its end.
    void record(const platform::Track& track, const char* cycle = kReceiverPace) {
        const fs::path log = dir / "ride.nmea";
        std::ofstream(log) << nmeaLog(track);
        const int port = freePort();
        gpsfake = startGpsfake(port, log, cycle);
        ASSERT_GT(gpsfake, 0);
        auto source = startRiding(port);
        ASSERT_TRUE(source);
        const int seconds = 45 + static_cast<int>(track.points.size() * 2 * std::atof(cycle));
        EXPECT_GT(runUntilQuiet(*source, seconds), 0u) << "fixes from gpsd";
        source->stop();
        ASSERT_TRUE(sessions->curSession());
    }

    // How many points of the ride lie between the latitudes of two points of a northbound log.
    std::size_t pointsBetween(double fromLatitude, double toLatitude) const {
        std::size_t n = 0;
        for (const auto& p : sessions->curSession()->locationArray())
            n += p->speedType() == 0 && p->latitude() >= fromLatitude - 1e-6 && p->latitude() <= toLatitude + 1e-6;
        return n;
    }

    void SetUp() override {
        folder.emplace("gpsd-test");
        dir = folder->path();
        platform::Paths::setDataDir(dir.string());
    }
    void TearDown() override {
        // gpsfake and the gpsd it started share its process group.
        killGpsfake(gpsfake);
        sessions.reset();
        KVFramework::resetForTesting();
        platform::LocationManager::setFactory({});
        platform::MainLoop::main().reset();
        platform::Paths::setDataDir("");
        folder.reset();
    }
    std::optional<testsupport::TempFolder> folder;
    fs::path dir;
    pid_t gpsfake = -1;
    std::shared_ptr<SessionModule> sessions;
};

}  // namespace

// Three quarters of a minute of a shared ride, at a receiver's pace and with the default age
// limit: the ride has the distance of the same log replayed from the file, on either half of
// its fixes.
TEST_F(GpsdReceiver, ARideFromGpsdFedByGpsfakeHasTheDistanceOfItsLog) {
    if (!have("gpsfake") || !have("gpsd")) CANNOT_RUN_HERE() << "gpsd and gpsfake are not installed";
    platform::TrackReadResult read = platform::readTrackFile(std::string(FENNOWLARK_SHARED_RIDES) + "/ride-10km.gpx");
    ASSERT_TRUE(read.ok());
    // Standing where the piece begins, then the piece (the ride's first minute hardly moves).
    const auto first = read.track.points.begin() + 60, last = first + 45;
    platform::Track track;
    for (int i = kStanding; i > 0; --i) {
        platform::TrackPoint p = *first;
        p.time -= i;
        track.points.push_back(p);
    }
    track.points.insert(track.points.end(), first, last);

    // What the same log gives when replayed from the file. The position module takes a fix
    // at least 2 s after the one it took before: every other fix of this log, and which half
    // hangs on the fixes' times. gpsd's fixes come stamped on the receiver's times unless a
    // delay on their way (a loaded machine) moves the line they are stamped on, which may
    // shift the ride onto the other half: the log replayed with one fix left out at its start.
    std::vector<double> expected;
    for (int leftOut : {0, 1}) {
        platform::Track played = track;
        played.points.erase(played.points.begin() + kStanding + 1, played.points.begin() + kStanding + 1 + leftOut);
        const KVHeadlessReplay::Result fromFile = KVHeadlessReplay::run(played, {});
        ASSERT_TRUE(fromFile.recorded) << fromFile.error;
        expected.push_back(fromFile.ride->distanceInMeter());
        KVFramework::resetForTesting();
        platform::LocationManager::setFactory({});
    }
    const auto [fewest, most] = std::minmax_element(expected.begin(), expected.end());
    ASSERT_GT(*fewest, 250);

    record(track);
    auto ride = sessions->curSession();
    ASSERT_FALSE(ride->locationArray().empty());
    // The whole ride came through: its last point is where the log ends (within the last fixes).
    EXPECT_NEAR(ride->locationArray().back()->latitude(), track.points.back().latitude, 3e-4);
    EXPECT_NEAR(ride->locationArray().back()->longitude(), track.points.back().longitude, 3e-4);
    EXPECT_GE(ride->distanceInMeter(), *fewest * 0.99);
    EXPECT_LE(ride->distanceInMeter(), *most * 1.01);
    sessions->stopSession();
}

// gpsd killed in the middle of a ride (a receiver unplugged, gpsd restarted) and started again
// a few seconds later: the program lives, the source connects again, and the ride goes on with
// the new fixes.
TEST_F(GpsdReceiver, TheRideGoesOnWhenGpsdGoesAwayAndComesBack) {
    if (!have("gpsfake") || !have("gpsd")) CANNOT_RUN_HERE() << "gpsd and gpsfake are not installed";
    const fs::path first = dir / "first.nmea", second = dir / "second.nmea";
    std::ofstream(first) << nmeaLog(northbound(0, 40));
    const platform::Track rest = northbound(40, 60);
    std::ofstream(second) << nmeaLog(rest);

    const int port = freePort();
    gpsfake = startGpsfake(port, first);
    ASSERT_GT(gpsfake, 0);
    auto source = startRiding(port);
    ASSERT_TRUE(source);

    // Killed while the ride moves.
    ASSERT_TRUE(runUntil([&] { return sessions->curSession()->distanceInMeter() > 60; }, 60));
    killGpsfake(gpsfake);
    ASSERT_TRUE(runUntil([&] { return !source->connected(); }, 10)) << "the source noticed that gpsd is gone";
    const double before = sessions->curSession()->distanceInMeter();
    const std::size_t fixesBefore = source->fixCount();
    runUntil([] { return false; }, 3);  // a few retries against nobody
    EXPECT_EQ(source->fixCount(), fixesBefore);

    // gpsd back on the same port: the ride goes on to the end of the new log (within its last
    // fixes: gpsfake may end before gpsd has passed on the very last one).
    gpsfake = startGpsfake(port, second);
    ASSERT_GT(gpsfake, 0);
    runUntil([&] { return source->fixCount() > fixesBefore; }, 60);
    runUntilQuiet(*source, 90);
    source->stop();
    const auto& trace = sessions->curSession()->locationArray();
    ASSERT_FALSE(trace.empty());
    EXPECT_NEAR(trace.back()->latitude(), rest.points.back().latitude, 6 * kStep)
        << "fixes after gpsd came back: " << source->fixCount() - fixesBefore
        << (source->connected() ? " (connected to gpsd)" : " (not connected to gpsd)");
    EXPECT_TRUE(sessions->sessionValid());
    // The second log moves the ride on by its 20 points of 5 m.
    EXPECT_GT(sessions->curSession()->distanceInMeter(), before + 90);
    sessions->stopSession();
}

// The receiver's first fixes carry a date 1024 weeks old (across a week-number rollover; gpsd
// makes 2000-09-15 2020-05-01), the rest the right one: the ride has every moving fix the 2 s
// interval takes, to the end of the log, and its distance.
TEST_F(GpsdReceiver, ARolloverDateBeforeTheRightOnesLosesNothing) {
    if (!have("gpsfake") || !have("gpsd")) CANNOT_RUN_HERE() << "gpsd and gpsfake are not installed";
    constexpr int kOldDated = kStanding + 4;  // some of them become fixes
    platform::Track track = northbound(0, 40, kOldDated, static_cast<double>(std::time(nullptr)));
    const double rollover = 968'976'000;  // 2000-09-15T00:00:00Z
    for (int i = 0; i < kOldDated; ++i) track.points[i].time = rollover + i;
    record(track);

    const auto& trace = sessions->curSession()->locationArray();
    ASSERT_FALSE(trace.empty());
    EXPECT_NEAR(trace.back()->latitude(), track.points.back().latitude, 2 * kStep);
    EXPECT_GE(pointsBetween(48.0 + kStep, track.points.back().latitude), 16u);  // about every other fix
    EXPECT_NEAR(sessions->curSession()->distanceInMeter(), 39 * 5.0, 2 * 5.0);
    sessions->stopSession();
}

// The receiver's clock steps 18 s back (a leap-second correction after a cold start), then 36 s
// ahead: the ride follows each step after at most one fix. Then the log starts over from where
// the ride began (gpsfake without -1), 220 m behind and a minute earlier: the ride follows it
// too, to the end of the log, without the jump back.
TEST_F(GpsdReceiver, StepsOfTheReceiversClockAreFollowed) {
    if (!have("gpsfake") || !have("gpsd")) CANNOT_RUN_HERE() << "gpsd and gpsfake are not installed";
    platform::Track track = northbound(0, 45);
    for (int i = kStanding + 15; i < kStanding + 30; ++i) track.points[i].time -= 18;
    for (int i = kStanding + 30; i < kStanding + 45; ++i) track.points[i].time += 18;
    const std::vector<platform::TrackPoint> again(track.points.begin() + kStanding - 4, track.points.begin() + kStanding + 8);
    track.points.insert(track.points.end(), again.begin(), again.end());
    record(track);

    const auto& trace = sessions->curSession()->locationArray();
    ASSERT_FALSE(trace.empty());
    auto latitudeOf = [&](int i) { return track.points[kStanding + i].latitude; };
    EXPECT_GE(pointsBetween(latitudeOf(1), latitudeOf(14)), 5u);
    EXPECT_GE(pointsBetween(latitudeOf(15), latitudeOf(29)), 5u) << "after the step back";
    EXPECT_GE(pointsBetween(latitudeOf(30), latitudeOf(44)), 5u) << "after the step ahead";
    EXPECT_NEAR(trace.back()->latitude(), latitudeOf(7), 2 * kStep) << "after the log started over";
    EXPECT_NEAR(sessions->curSession()->distanceInMeter(), (44 + 7) * 5.0, 2 * 5.0);
    sessions->stopSession();
}

// The receiver's clock stops 10 s into the ride while its fixes keep coming once a second: the
// ride follows them to the end of the log, with its distance.
TEST_F(GpsdReceiver, AReceiverClockThatStopsIsFollowed) {
    if (!have("gpsfake") || !have("gpsd")) CANNOT_RUN_HERE() << "gpsd and gpsfake are not installed";
    platform::Track track = northbound(0, 60);
    const double stoppedAt = track.points[kStanding + 10].time;
    for (std::size_t i = kStanding + 10; i < track.points.size(); ++i) track.points[i].time = stoppedAt;
    record(track);

    const auto& trace = sessions->curSession()->locationArray();
    ASSERT_FALSE(trace.empty());
    auto latitudeOf = [&](int i) { return track.points[kStanding + i].latitude; };
    EXPECT_GE(pointsBetween(latitudeOf(12), latitudeOf(59)), 15u) << "after the clock stopped";
    EXPECT_NEAR(trace.back()->latitude(), latitudeOf(59), 2 * kStep);
    EXPECT_NEAR(sessions->curSession()->distanceInMeter(), 59 * 5.0, 2 * 5.0);
    sessions->stopSession();
}

// gpsfake playing a 1 Hz log at about three fixes a second: the receiver's clock runs ahead of
// the program's. The ride takes a fix every 2 s of its own clock, to the end of the log, with
// the distance between them.
TEST_F(GpsdReceiver, AReceiverClockRunningAheadIsFollowed) {
    if (!have("gpsfake") || !have("gpsd")) CANNOT_RUN_HERE() << "gpsd and gpsfake are not installed";
    const platform::Track track = northbound(0, 120, 2 * kStanding);
    record(track, "0.15");

    const auto& trace = sessions->curSession()->locationArray();
    ASSERT_FALSE(trace.empty());
    std::vector<std::shared_ptr<KVLocation>> fixes;
    for (const auto& p : trace)
        if (p->speedType() == 0) fixes.push_back(p);
    ASSERT_GE(fixes.size(), 12u);  // about 36 s of log
    // Within the fixes of the last 2 s of the log's end.
    EXPECT_NEAR(fixes.back()->latitude(), track.points.back().latitude, 8 * kStep);
    // On a straight road the distance is the way from the first fix taken to the last.
    const double way = (fixes.back()->latitude() - fixes.front()->latitude()) / kStep * 5.0;
    EXPECT_GT(way, 450);
    EXPECT_NEAR(sessions->curSession()->distanceInMeter(), way, 2.0);
    for (std::size_t i = 1; i < fixes.size(); ++i)
        EXPECT_GE(fixes[i]->gpsUnixTimeStampInMilliseconds() - fixes[i - 1]->gpsUnixTimeStampInMilliseconds(), 2000);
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
