// A replayed track's heart rate and cadence through the sensor library, the listener and the
// modules: the replay connector's readings, and the shared real rides against figures computed
// here from the files themselves.
#include "SensorTestHarness.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>

#include "framework/core/KVDefaultFrameworkSettings.h"
#include "framework/session/KVHeadlessReplay.h"
#include "platform/location/ReplayLocationSource.h"
#include "platform/location/Track.h"
#include "platform/sensors/ReplaySensorConnector.h"

namespace sensors_test {
namespace {

platform::TrackPoint pointAt(double t, std::optional<int> hr, std::optional<int> cad) {
    platform::TrackPoint p;
    p.latitude = 48.0 + t * 1e-5;
    p.longitude = 11.0;
    p.time = 1'600'000'000.0 + t;
    p.heartRate = hr;
    p.cadence = cad;
    return p;
}

// A heart rate holds until the next point that has one (a logger that writes it on some points
// only); a point without a cadence is a crank at rest; after the last point both are silent.
TEST(ReplaySensorConnector, RecordedRatesHoldUntilTheNextPointThatHasOneAndTheStrapIsSilentAfterTheTrack) {
    platform::MainLoop::main().reset();
    platform::MainLoop::main().adoptCurrentThreadAsMain();
    platform::Track track;
    // 60 bpm for 10 s, 120 bpm for 20 s (a point without a rate between), 60 again; cadence 90,
    // then none, then 0.
    track.points = {pointAt(0, 60, 90), pointAt(10, 120, 90), pointAt(20, std::nullopt, std::nullopt), pointAt(30, 60, 0),
                    pointAt(40, 60, 0)};
    auto connector = ps::ReplaySensorConnector::make(track);
    EXPECT_TRUE(connector->hasHeartrate() && connector->hasCadence());
    auto hr = connector->requestConnection({ps::kCodeHeartrate, true, {}});
    auto cad = connector->requestConnection({ps::kCodeCadence, true, {}});
    EXPECT_EQ(connector->requestConnection({ps::kCodeSpeed, true, {}}), nullptr);
    ASSERT_TRUE(hr && cad);
    connector->start();
    EXPECT_FALSE(hr->hasData());
    struct Case {
        double at;
        std::uint32_t beats;
        double lastBeatAt;  // seconds after the start
        int rate;
        std::uint32_t revolutions;
    };
    const Case cases[] = {
        {0.5, 0, 0, 60, 0},     // the first value arrived; no whole beat yet
        {5, 5, 5, 60, 7},       // 60 bpm: one beat a second; 90 rpm: 1.5 revolutions a second
        {15, 20, 15, 120, 22},  // 10 beats at 60, then 10 at 120
        {25, 40, 25, 120, 30},  // the rate holds across the point without one; the crank rests since 20 s
        {35, 55, 35, 60, 30},
        {45, 60, 40, 0, 30},    // silent since the track's last point at 40 s
    };
    auto& loop = platform::MainLoop::main();
    for (const auto& c : cases) {
        loop.advance(c.at - (loop.now() - 1'600'000'000.0));
        connector->advance();
        ASSERT_TRUE(hr->hasData()) << c.at;
        const auto d = hr->data();
        EXPECT_EQ(d.heartrate->accumBeatCount, c.beats) << c.at;
        EXPECT_EQ(d.heartrate->computedHeartrate, c.rate) << c.at;
        EXPECT_EQ(d.heartrate->beatTime, static_cast<std::uint16_t>(std::llround(c.lastBeatAt * 1024))) << c.at;
        EXPECT_EQ(cad->data().crank->accumCrankRevolutions, c.revolutions) << c.at;
    }
    loop.reset();
}

// On a track shared with the replay's positions, the sensors read the points in place: a point
// goes only once both have passed it, so sensors sampled late still count every beat.
TEST(ReplaySensorConnector, OnATrackSharedWithThePositionsPointsGoOnlyWhenBothPassedThem) {
    auto& loop = platform::MainLoop::main();
    loop.reset();
    loop.adoptCurrentThreadAsMain();
    platform::Track track;
    for (int t = 0; t <= 100; ++t) track.points.push_back(pointAt(t, t < 50 ? 60 : 120, 90));
    auto played = std::make_shared<platform::PlayedTrack>(std::move(track));
    auto positions = platform::ReplayLocationSource::make(played);
    positions->setReleasesPlayedPoints(true);
    auto connector = ps::ReplaySensorConnector::make(played, 20);  // from the 20th second on
    auto hr = connector->requestConnection({ps::kCodeHeartrate, true, {}});
    ASSERT_TRUE(hr);
    positions->startFrom(20);
    connector->start();
    loop.run();
    EXPECT_TRUE(positions->isFinished());
    EXPECT_EQ(played->released(), 20u);  // the sensors were not sampled: they still need them all
    connector->advance();
    EXPECT_EQ(played->released(), 100u);  // the positions keep the last one they played
    // 30 s at 60 bpm and 50 s at 120 bpm.
    EXPECT_EQ(hr->data().heartrate->accumBeatCount, 30u + 100u);
    connector->stop();
    positions.reset();
    connector.reset();
    EXPECT_EQ(played->released(), 101u);  // no player left
    loop.reset();
}

// Figures computed from a file: the time-weighted mean of the recorded heart rate (each value
// holds until the next point that has one; the time before the first counts for nothing) and
// its maximum.
struct FileFigures {
    double averageHeartrate = -1;
    int maxHeartrate = -1;
    double averageCadence = -1;  // revolutions per minute of the time with a cadence above 0
    int maxCadence = -1;
};

FileFigures figuresOf(const platform::Track& t) {
    FileFigures f;
    double weighted = 0, seconds = 0, revolutions = 0, pedalling = 0;
    std::optional<int> heartRate;
    for (std::size_t i = 0; i + 1 < t.points.size(); ++i) {
        const auto& p = t.points[i];
        const double dt = t.points[i + 1].time - p.time;
        if (p.heartRate) heartRate = p.heartRate;
        if (heartRate) {
            weighted += *heartRate * dt;
            seconds += dt;
        }
        if (p.cadence && *p.cadence > 0) {
            revolutions += *p.cadence * dt / 60.0;
            pedalling += dt;
        }
    }
    if (pedalling > 0) f.averageCadence = revolutions / (pedalling / 60.0);
    for (const auto& p : t.points) {
        if (p.heartRate) f.maxHeartrate = std::max(f.maxHeartrate, *p.heartRate);
        if (p.cadence && *p.cadence < KVCadenceModule::kMaxValidCadence) f.maxCadence = std::max(f.maxCadence, *p.cadence);
    }
    if (seconds > 0) f.averageHeartrate = weighted / seconds;
    return f;
}

class SharedRidesReplay : public testsupport::FrameworkTest {};

TEST_F(SharedRidesReplay, HeartRateAndCadenceOfEveryRideMatchTheFile) {
    const std::filesystem::path folder = FENNOWLARK_SHARED_RIDES;
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().extension() == ".gpx") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    int replayed = 0;
    for (const auto& file : files) {
        auto read = platform::readTrackFile(file.string());
        ASSERT_TRUE(read.ok()) << file;
        const auto& track = read.track;
        const bool hasHeartrate = std::any_of(track.points.begin(), track.points.end(), [](const auto& p) { return p.heartRate.has_value(); });
        const bool hasCadence = std::any_of(track.points.begin(), track.points.end(), [](const auto& p) { return p.cadence.has_value(); });
        if (!hasHeartrate && !hasCadence) continue;
        SCOPED_TRACE(file.filename().string());
        KVFramework::resetForTesting();
        const FileFigures expected = figuresOf(track);
        const auto result = KVHeadlessReplay::run(track, {});
        ASSERT_TRUE(result.recorded) << result.error;
        const auto& ride = *result.ride;
        std::printf("%s: file avg %.1f max %d cad %.1f/%d | ride avg %d max %d cad %d/%d, %zu hr samples\n",
                    file.filename().c_str(), expected.averageHeartrate, expected.maxHeartrate, expected.averageCadence, expected.maxCadence,
                    ride.avgHeartRate(), ride.maxHeartRate(), ride.avgCadence(), ride.maxCadence(),
                    result.storage->loadHeartrateDataForSession(ride.lokalSessionID()).size());
        if (hasHeartrate) {
            // The ride's maximum is the highest 5-second mean, so it may lie a little below the file's.
            EXPECT_NEAR(ride.avgHeartRate(), expected.averageHeartrate, 1.5);
            EXPECT_LE(ride.maxHeartRate(), expected.maxHeartrate);
            EXPECT_GE(ride.maxHeartRate(), expected.maxHeartrate - 5);
        } else {
            EXPECT_EQ(ride.avgHeartRate(), -1);
            EXPECT_EQ(ride.maxHeartRate(), -1);
        }
        if (hasCadence) {
            // Pedalling stretches open and close on the 2-second samples, so the pedalling time is
            // the file's within a few seconds per stop.
            EXPECT_NEAR(ride.avgCadence(), expected.averageCadence, expected.averageCadence * 0.1);
            EXPECT_LE(ride.maxCadence(), expected.maxCadence);
            EXPECT_GE(ride.maxCadence(), expected.maxCadence - 5);
        } else {
            EXPECT_EQ(ride.avgCadence(), -1);
        }
        ++replayed;
    }
    EXPECT_GE(replayed, 4);
}

}  // namespace
}  // namespace sensors_test
