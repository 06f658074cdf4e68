/*
 * Plays tracks through a location manager on the main loop's virtual clock and checks what its
 * delegate receives. A replay source takes a track built in memory or read from a GPX file and
 * feeds the managers it makes, directly or as the installed factory. Delegate and updates are set
 * up before the source starts, since points that pass a stopped manager are lost to it. Pauses,
 * errors and headings are handed to the manager directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/Geo.h"
#include "platform/MainLoop.h"
#include "platform/location/GpxReader.h"
#include "platform/location/LocationManager.h"
#include "platform/location/ReplayLocationSource.h"

using namespace platform;

namespace {

// Milliseconds, while the loop's now() is in seconds, hence the division by 1000.0 in the tests.
// It lies well after the tracks' own times, near 1'500'000'000 s, so a timestamp copied from the
// file would fail the checks.
constexpr std::int64_t kStartMs = 1'700'000'000'000;

// The references are kept as they were handed over, so a test can check that the previous fix is
// the same object as the one delivered before it.
struct Received {
    double loopTime;
    LocationRef location;
    LocationRef previous;
};

class Recorder : public LocationManagerDelegate {
public:
    std::vector<Received> got;
    int pauses = 0, resumes = 0, deniedErrors = 0;
    std::vector<double> headings;
    void locationManagerDidUpdateHeading(LocationManager&, const HeadingRef& h) override {
        headings.push_back(h->magneticHeading);
    }
    std::function<void(LocationManager&)> onLocation;
    void locationManagerDidUpdateToLocationFromLocation(LocationManager& m, const LocationRef& n,
                                                        const LocationRef& o) override {
        got.push_back({MainLoop::main().now(), n, o});
        // Called after the fix is stored, so the fix counts even when the hook releases the
        // manager; m is not touched again afterwards.
        if (onLocation) onLocation(m);
    }
    void locationManagerDidFailWithError(LocationManager&, const LocationError& e) override {
        if (e.code == LocationError::Denied) ++deniedErrors;
    }
    void locationManagerDidPauseLocationUpdates(LocationManager&) override { ++pauses; }
    void locationManagerDidResumeLocationUpdates(LocationManager&) override { ++resumes; }
};

// Builds a straight ride due north. The elevation doubles as the point's number: altitude 205
// means point 5.
Track line(int n, double spacingSeconds, double metresPerStep = 5.0) {
    Track t;
    const double dLat = metresPerStep / 111194.93;  // northward
    for (int i = 0; i < n; ++i) {
        TrackPoint p;
        p.latitude = 48.0 + i * dLat;
        p.longitude = 16.0;
        p.time = 1'500'000'000 + i * spacingSeconds;
        p.elevation = 200 + i;
        t.points.push_back(p);
    }
    return t;
}

class Replay : public testing::Test {
protected:
    void SetUp() override {
        // A fixed start lets expected times be written as offsets from kStartMs, and clearing the
        // last known location keeps one test's position out of the next one's managers.
        MainLoop::main().reset(kStartMs);
        MainLoop::main().adoptCurrentThreadAsMain();
        LocationManager::setLastKnownLocation(nullptr);
    }
    void TearDown() override {
        // A source installed by one test would otherwise go on supplying the managers of the next;
        // the test of the default factory depends on this.
        LocationManager::setFactory({});
        LocationManager::setLastKnownLocation(nullptr);
        MainLoop::main().reset();
    }
};

}  // namespace

TEST_F(Replay, DeliversEveryPointAtItsRecordedOffsetWithThePreviousOne) {
    Track t = line(5, 1.0);
    t.points[3].time += 0.5;  // uneven spacing is kept
    t.points[4].time += 0.5;
    auto source = ReplayLocationSource::make(t);
    source->installAsFactory();
    auto manager = LocationManager::create();  // as the GPS module gets its manager
    ASSERT_EQ(manager->source(), source);
    Recorder rec;
    manager->setDelegate(&rec);
    manager->startUpdatingLocation();
    source->start();
    MainLoop::main().run();

    ASSERT_EQ(rec.got.size(), 5u);
    EXPECT_TRUE(source->isFinished());
    const double offsets[] = {0, 1, 2, 3.5, 4.5};
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(rec.got[i].loopTime, kStartMs / 1000.0 + offsets[i]);
        EXPECT_DOUBLE_EQ(rec.got[i].location->timestamp, kStartMs / 1000.0 + offsets[i]);
        EXPECT_EQ(rec.got[i].previous, i ? rec.got[i - 1].location : nullptr);
    }
    EXPECT_EQ(manager->location(), rec.got.back().location);
    // The platform's last known position: what a manager made now answers first.
    EXPECT_EQ(LocationManager::lastKnownLocation(), rec.got.back().location);
    EXPECT_EQ(std::make_shared<LocationManager>()->location(), rec.got.back().location);
}

TEST_F(Replay, ConvertsPointsWithDocumentedDefaultsAndDerivedMotion) {
    Track t = line(3, 2.0, 10.0);
    t.points[0].elevation.reset();
    t.points[2].horizontalAccuracy = 3.0;
    t.points[2].verticalAccuracy = 4.0;
    t.points[2].speed = 7.5;

    Location first = ReplayLocationSource::locationFor(t, 0, 100);
    EXPECT_EQ(first.horizontalAccuracy, 5.0);
    EXPECT_EQ(first.verticalAccuracy, -1);  // no elevation: altitude unknown
    // Nothing precedes point 0 to derive motion from, and the track gives none, so speed and
    // course both stay at -1, unknown.
    EXPECT_EQ(first.speed, -1);
    EXPECT_EQ(first.course, -1);
    EXPECT_EQ(first.timestamp, 100);

    Location second = ReplayLocationSource::locationFor(t, 1, 102);
    EXPECT_EQ(second.verticalAccuracy, 10.0);
    EXPECT_EQ(second.altitude, 201);
    EXPECT_NEAR(second.speed, 5.0, 1e-3);  // 10 m in 2 s
    EXPECT_NEAR(second.course, 0.0, 1e-6);  // due north

    Location third = ReplayLocationSource::locationFor(t, 2, 104);
    EXPECT_EQ(third.horizontalAccuracy, 3.0);
    EXPECT_EQ(third.verticalAccuracy, 4.0);
    EXPECT_EQ(third.speed, 7.5);  // the file's own speed wins

    // Two points in one place: the speed is known to be 0, but no direction can be derived, so the
    // course stays unknown.
    Track still = line(2, 1.0, 0.0);
    EXPECT_EQ(ReplayLocationSource::locationFor(still, 1, 0).speed, 0);
    EXPECT_EQ(ReplayLocationSource::locationFor(still, 1, 0).course, -1);
}

// A replay that lets its played points go delivers the same fixes, the motion of each still
// derived from the point before it, and holds only the last one played and those to come.
TEST_F(Replay, LettingPlayedPointsGoChangesNoFix) {
    Track t = line(5000, 1.0, 4.0);
    // Every seventh point lacks an elevation, so that the unknown altitude is compared between the
    // two runs as well.
    for (std::size_t i = 0; i < t.points.size(); i += 7) t.points[i].elevation.reset();
    std::vector<std::vector<Received>> runs;
    for (const bool releases : {false, true}) {
        MainLoop::main().reset(kStartMs);
        MainLoop::main().adoptCurrentThreadAsMain();
        auto played = std::make_shared<PlayedTrack>(t);
        auto source = ReplayLocationSource::make(played);
        source->setReleasesPlayedPoints(releases);
        source->installAsFactory();
        auto manager = LocationManager::create();
        Recorder rec;
        std::size_t mostHeld = 0;
        rec.onLocation = [&](LocationManager&) { mostHeld = std::max(mostHeld, played->track().points.size()); };
        manager->setDelegate(&rec);
        manager->startUpdatingLocation();
        source->startFrom(1000);
        MainLoop::main().run();
        // Playing starts at point 1000, which needs point 999 for its motion, so points 999 to
        // 4999 are held at the first fix: 4001. At the end only the last point played remains, so
        // 4999 have been released.
        EXPECT_EQ(played->released(), releases ? 4999u : 0u);
        EXPECT_EQ(mostHeld, releases ? 4001u : 5000u);
        runs.push_back(std::move(rec.got));
    }
    ASSERT_EQ(runs[0].size(), 4000u);
    ASSERT_EQ(runs[1].size(), runs[0].size());
    for (std::size_t i = 0; i < runs[0].size(); ++i) {
        const Location &a = *runs[0][i].location, &b = *runs[1][i].location;
        ASSERT_TRUE(a.latitude == b.latitude && a.altitude == b.altitude && a.verticalAccuracy == b.verticalAccuracy &&
                    a.course == b.course && a.speed == b.speed && a.timestamp == b.timestamp)
            << i;
    }
    EXPECT_GT(runs[1].front().location->speed, 0);  // the first one played moved from the point before
}

TEST_F(Replay, TenHourRideOnTheVirtualClockTakesOnlyMoments) {
    auto source = ReplayLocationSource::make(line(36000, 1.0));
    auto manager = source->makeManager();
    Recorder rec;
    manager->setDelegate(&rec);
    manager->startUpdatingLocation();
    bool finished = false;
    source->setFinishedHandler([&] { finished = true; });
    source->start();
    auto wall = std::chrono::steady_clock::now();
    MainLoop::main().run();
    // A real-time limit on virtual waits: 36000 points one second apart span 35999 s of loop time,
    // which run() has to skip rather than sleep through.
    EXPECT_LT(std::chrono::steady_clock::now() - wall, std::chrono::seconds(20));
    EXPECT_TRUE(finished);
    ASSERT_EQ(rec.got.size(), 36000u);
    EXPECT_DOUBLE_EQ(MainLoop::main().now() - kStartMs / 1000.0, 35999.0);
}

TEST_F(Replay, PaceTwoPlaysAtTwiceRealTime) {
    // Three points 10 s apart span 20 s of recording, which pace 2 shortens to 10 s on the loop.
    auto source = ReplayLocationSource::make(line(3, 10.0), 2.0);
    auto manager = source->makeManager();
    Recorder rec;
    manager->setDelegate(&rec);
    manager->startUpdatingLocation();
    source->start();
    MainLoop::main().run();
    ASSERT_EQ(rec.got.size(), 3u);
    EXPECT_DOUBLE_EQ(rec.got[2].loopTime - rec.got[0].loopTime, 10.0);
}

TEST_F(Replay, AStoppedOrReleasedManagerMissesThatStretch) {
    auto source = ReplayLocationSource::make(line(10, 1.0));
    source->installAsFactory();
    Recorder rec;
    auto manager = LocationManager::create();
    manager->setDelegate(&rec);
    manager->startUpdatingLocation();
    source->start();
    // The end of the stretch is included: point 2 is due exactly at 2 s and is delivered.
    MainLoop::main().advance(2.0);  // points 0, 1, 2
    ASSERT_EQ(rec.got.size(), 3u);
    manager->stopUpdatingLocation();
    MainLoop::main().advance(2.0);  // 3, 4 pass unheard
    EXPECT_EQ(rec.got.size(), 3u);
    manager->startUpdatingLocation();
    MainLoop::main().advance(1.0);  // 5
    ASSERT_EQ(rec.got.size(), 4u);
    // 200 + 5: the ride went on while the manager was stopped, and the missed points 3 and 4 are
    // not delivered late.
    EXPECT_EQ(rec.got[3].location->altitude, 205);
    // The delegate releases the manager from inside a callback, as the GPS module may.
    rec.onLocation = [&](LocationManager&) { manager.reset(); };
    MainLoop::main().advance(1.0);
    EXPECT_EQ(manager, nullptr);
    // Points 7 to 9 have no listener left, yet the source must still play to its end. The fifth
    // fix is point 6, recorded before the hook released the manager.
    MainLoop::main().run();
    EXPECT_EQ(rec.got.size(), 5u);
    EXPECT_TRUE(source->isFinished());
}

TEST_F(Replay, DistanceFilterAutomaticPauseAndErrorsReachTheDelegate) {
    auto source = ReplayLocationSource::make(line(6, 1.0, 4.0));
    auto manager = source->makeManager();
    Recorder rec;
    manager->setDelegate(&rec);
    // Distance counts from the last fix passed on: of the points at 0, 4, 8, 12, 16 and 20 m,
    // those at 0, 8 and 16 pass. Counted from the point just before, none after the first would.
    manager->setDistanceFilter(7.0);  // every other 4 m step gets through
    manager->startUpdatingLocation();
    source->start();
    MainLoop::main().run();
    EXPECT_EQ(rec.got.size(), 3u);

    manager->setPausesLocationUpdatesAutomatically(true);
    manager->deliverPause();
    EXPECT_EQ(rec.pauses, 1);
    EXPECT_TRUE(manager->isPaused());
    manager->deliverLocation(std::make_shared<Location>());
    EXPECT_EQ(rec.got.size(), 3u);  // nothing while paused
    manager->deliverResume();
    EXPECT_EQ(rec.resumes, 1);
    manager->setPausesLocationUpdatesAutomatically(false);
    manager->deliverPause();
    EXPECT_EQ(rec.pauses, 1);  // switched off: no pause

    manager->deliverError({LocationError::Denied});
    EXPECT_EQ(rec.deniedErrors, 1);
    EXPECT_TRUE(manager->headingAvailable());  // the course stands in for a compass
}

TEST_F(Replay, DefaultFactoryGivesAManagerWithoutPositions) {
    auto manager = LocationManager::create();
    Recorder rec;
    manager->setDelegate(&rec);
    manager->startUpdatingLocation();
    MainLoop::main().advance(60);
    EXPECT_TRUE(rec.got.empty());
    // A new manager would otherwise answer with the last known location, so this also needs SetUp
    // to have cleared it.
    EXPECT_EQ(manager->location(), nullptr);
}

TEST_F(Replay, SharedRideDistanceMatchesTheSumOfItsSteps) {
    TrackReadResult r = GpxReader::readFile(std::string(FENNOWLARK_SHARED_RIDES) + "/ride-10km.gpx");
    ASSERT_TRUE(r.ok());
    auto source = ReplayLocationSource::make(r.track);
    auto manager = source->makeManager();
    Recorder rec;
    manager->setDelegate(&rec);
    manager->startUpdatingLocation();
    source->start();
    MainLoop::main().run();
    ASSERT_EQ(rec.got.size(), 1812u);
    double sum = 0;
    for (size_t i = 1; i < rec.got.size(); ++i) sum += rec.got[i].location->distanceFrom(*rec.got[i - 1].location);
    // The summed steps need only come within a tenth of 10 km, while the time from first to last
    // fix must equal the track's duration.
    EXPECT_GT(sum, 9000);
    EXPECT_LT(sum, 11000);
    EXPECT_DOUBLE_EQ(rec.got.back().loopTime - rec.got.front().loopTime, r.track.duration());
}

TEST_F(Replay, HeadingsPassOnlyWhileOnAndWhenTheyTurnByTheFilter) {
    LocationManager manager;
    Recorder rec;
    manager.setDelegate(&rec);
    auto heading = [](double deg) {
        auto h = std::make_shared<Heading>();
        h->magneticHeading = deg;
        return h;
    };
    manager.deliverHeading(heading(10));  // heading updates are off
    manager.setHeadingFilter(1.0);
    manager.startUpdatingHeading();
    // The first heading passes because there is none to compare it with; 200 is 162 from 2 the
    // short way round and passes too.
    for (double deg : {359.5, 0.2, 0.6, 1.0, 2.0, 200.0}) manager.deliverHeading(heading(deg));
    // Turns are measured across north from the last heading passed on: 0.2 is 0.7 from 359.5
    // (held back), 0.6 is 1.1 (passes), 1.0 is 0.4 from 0.6 (held back), 2.0 is 1.4 (passes).
    EXPECT_EQ(rec.headings, (std::vector<double>{359.5, 0.6, 2.0, 200.0}));
    manager.stopUpdatingHeading();
    // This is 100 degrees from the last heading passed on, far beyond the filter, so only the stop
    // can hold it back.
    manager.deliverHeading(heading(100));
    EXPECT_EQ(rec.headings.size(), 4u);
}
