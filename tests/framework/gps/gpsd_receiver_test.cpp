// A ride recorded from a real gpsd on loopback, fed by gpsfake with an NMEA log of a shared ride:
// the distance matches the same log replayed from the file.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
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

int freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

bool have(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

class GpsdReceiver : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("gpsd-test-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        platform::Paths::setDataDir(dir.string());
    }
    void TearDown() override {
        if (gpsfake > 0) {
            // gpsfake and the gpsd it started share its process group.
            ::kill(-gpsfake, SIGKILL);
            ::waitpid(gpsfake, nullptr, 0);
        }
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
    gpsfake = ::fork();
    if (gpsfake == 0) {
        ::setpgid(0, 0);
        const std::string p = std::to_string(port);
        ::execlp("gpsfake", "gpsfake", "-q", "-1", "-c", "0.01", "-P", p.c_str(), log.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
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
