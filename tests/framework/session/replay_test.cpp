#include "PipelineTestHarness.h"

#include <cmath>
#include <functional>

#include "framework/records/KVCadence.h"
#include "framework/records/KVHeartrate.h"
#include "framework/records/KVSpeed.h"
#include "framework/sensors/KVCadenceModule.h"
#include "framework/sensors/KVHeartrateModule.h"
#include "framework/sensors/KVSensorModule.h"
#include "framework/session/KVHeadlessReplay.h"
#include "platform/WallClockRate.h"
#include "platform/location/ReplayLocationSource.h"
#include "platform/location/Track.h"

using namespace pipeline_test;

namespace {

// Plain haversine on the mean Earth radius, written here so the figure owes nothing to the code
// under test.
double haversine(double lat1, double lon1, double lat2, double lon2) {
    const double r = 6371000.0, k = std::numbers::pi / 180.0;
    const double dLat = (lat2 - lat1) * k, dLon = (lon2 - lon1) * k;
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(lat1 * k) * std::cos(lat2 * k) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * r * std::asin(std::sqrt(a));
}

struct Figure {
    double distance = 0;
    std::size_t accepted = 0;
};

// What a rider's receiver would have made of the file: fixes at least 2 s and 1 m apart from
// the last one taken, whose speed over that stretch rose by at most 1.3 m/s² (the first fix
// seeds the speed with the receiver's own: distance from the file's previous point over time).
Figure independentFigure(const platform::Track& track) {
    Figure f;
    const platform::TrackPoint* last = nullptr;
    float storedSpeed = 0;
    for (std::size_t i = 0; i < track.points.size(); ++i) {
        const auto& p = track.points[i];
        if (last && p.time - last->time < 2.0) continue;
        if (last && haversine(last->latitude, last->longitude, p.latitude, p.longitude) < 1.0) continue;
        if (!last) {
            const auto* prev = i > 0 ? &track.points[i - 1] : nullptr;
            storedSpeed = prev && p.time > prev->time
                              ? static_cast<float>(haversine(prev->latitude, prev->longitude, p.latitude, p.longitude) /
                                                   (p.time - prev->time))
                              : 0.0f;
        } else {
            const float dt = static_cast<float>(p.time - last->time);
            const float v = static_cast<float>(haversine(last->latitude, last->longitude, p.latitude, p.longitude)) / dt;
            if ((v - storedSpeed) / dt > 1.3f) continue;
            storedSpeed = v;
            f.distance += haversine(last->latitude, last->longitude, p.latitude, p.longitude);
        }
        ++f.accepted;
        last = &p;
    }
    return f;
}

class Replay : public PipelineTest {};

TEST_F(Replay, AWholeRideMatchesAnIndependentFigure) {
    for (const char* name : {"ride-10km.gpx", "phone-ride-21km-hr-cadence.gpx", "ride-19km-hr.gpx"}) {
        SCOPED_TRACE(name);
        KVFramework::resetForTesting();
        const auto read = platform::readTrackFile(std::string(FENNOWLARK_SHARED_RIDES) + "/" + name);
        ASSERT_TRUE(read.ok()) << read.error->describe();
        const auto& track = read.track;
        const Figure expected = independentFigure(track);

        KVHeadlessReplay::Options options;
        options.storage = storage;
        options.modules = {KVDistanceModule::moduleClass(), KVSpeedModule::moduleClass(), GPSModule::moduleClass(),
                           SessionModule::moduleClass()};
        // The trace in memory as the ride ends: the stop lets go of it once it is stored.
        std::vector<std::shared_ptr<KVLocation>> trace;
        options.stopRide = [&trace] {
            if (auto ride = SessionModule::activeSession()) trace = ride->locationArray();
            return false;  // the replay stops the ride itself
        };
        const auto r = KVHeadlessReplay::run(track, options);
        ASSERT_TRUE(r.recorded) << r.error;
        const KVSession& ride = *r.ride;
        EXPECT_TRUE(ride.locationArray().empty());

        EXPECT_NEAR(ride.distanceInMeter(), expected.distance, std::max(1.0, expected.distance * 5e-4));
        std::size_t ordinary = 0;
        for (const auto& p : trace) ordinary += p->speedType() == 0;
        EXPECT_EQ(ordinary, expected.accepted);

        const std::int64_t startMs = static_cast<std::int64_t>(std::floor(track.points.front().time)) * 1000;
        const std::int64_t t0Ms = static_cast<std::int64_t>(std::floor(track.points.front().time * 1000.0));
        const double lastSecond = static_cast<double>(t0Ms) / 1000.0 + track.duration();
        const std::int64_t endMs = static_cast<std::int64_t>(std::ceil(lastSecond - 1e-9)) * 1000;
        EXPECT_EQ(ride.startUnixTimeStampInMilliseconds(), startMs);
        EXPECT_EQ(ride.endUnixTimeStampInMilliseconds(), endMs);
        EXPECT_EQ(ride.durationInMilliseconds(), endMs - startMs);  // never paused
        EXPECT_EQ(ride.pauseInMilliseconds(), 0);
        EXPECT_FALSE(ride.active());
        EXPECT_GT(ride.maxSpeedInMeterPerSecond(), ride.avgSpeedInMeterPerSecond());

        // Storage holds the thinned trace and, last, the copy stamped with the end.
        const auto stored = storage->getFullSessionData(ride.lokalSessionID());
        EXPECT_EQ(stored.size(), r.pointsStored);
        ASSERT_GE(stored.size(), 2u);
        EXPECT_LT(stored.size(), trace.size());
        EXPECT_EQ(stored.back()->unixTimeStampInMilliseconds(), endMs);
        EXPECT_EQ(stored.back()->sessionDurationInMilliseconds(), ride.durationInMilliseconds());
        auto row = storage->getSessionInfo(ride.lokalSessionID());
        EXPECT_FLOAT_EQ(row->distanceInMeter(), ride.distanceInMeter());
    }
}

// A replay of `track` into `store` with the recording modules, answering a ride left open.
KVHeadlessReplay::Result replayInto(const platform::Track& track, const std::shared_ptr<KVMemoryStorage>& store,
                                    KVHeadlessReplay::OpenRide answer = KVHeadlessReplay::OpenRide::Close) {
    KVFramework::resetForTesting();
    KVHeadlessReplay::Options options;
    options.storage = store;
    options.openRide = answer;
    options.modules = {KVDistanceModule::moduleClass(), KVSpeedModule::moduleClass(), GPSModule::moduleClass(),
                       SessionModule::moduleClass()};
    return KVHeadlessReplay::run(track, options);
}

// What a kill leaves: the ride recorded up to `points` fixes of the track, still open.
int leaveOpenAfter(const platform::Track& track, std::size_t points, const std::shared_ptr<KVMemoryStorage>& store) {
    platform::Track head = track;
    head.points.resize(points);
    const auto r = replayInto(head, store);
    auto row = store->getSessionInfo(r.ride->lokalSessionID());
    row->setActive(true);
    store->updateSession(row);
    return row->lokalSessionID();
}

TEST_F(Replay, AResumedRideContinuesTheFileWhereItsRecordEnds) {
    const auto read = platform::readTrackFile(std::string(FENNOWLARK_SHARED_RIDES) + "/ride-10km.gpx");
    ASSERT_TRUE(read.ok());
    const auto& track = read.track;
    const auto whole = replayInto(track, std::make_shared<KVMemoryStorage>());
    ASSERT_TRUE(whole.recorded);

    using OpenRide = KVHeadlessReplay::OpenRide;
    for (OpenRide answer : {OpenRide::Resume, OpenRide::AddPause}) {
        SCOPED_TRACE(static_cast<int>(answer));
        auto store = std::make_shared<KVMemoryStorage>();
        const int open = leaveOpenAfter(track, track.points.size() * 2 / 5, store);
        const auto resumed = replayInto(track, store, answer);
        ASSERT_TRUE(resumed.recorded) << resumed.error;
        const KVSession& a = *whole.ride;
        const KVSession& b = *resumed.ride;
        EXPECT_EQ(b.lokalSessionID(), open);
        EXPECT_EQ(b.startUnixTimeStampInMilliseconds(), a.startUnixTimeStampInMilliseconds());
        EXPECT_EQ(b.endUnixTimeStampInMilliseconds(), a.endUnixTimeStampInMilliseconds());
        EXPECT_NEAR(b.distanceInMeter(), a.distanceInMeter(), a.distanceInMeter() * 0.001);
        EXPECT_NEAR(b.durationInMilliseconds(), a.durationInMilliseconds(), 1000);
        EXPECT_GE(b.pauseInMilliseconds(), 0);
        EXPECT_LE(b.pauseInMilliseconds(), 1000);
        // The stored trace runs on in time: nothing of the file is recorded twice.
        const auto points = store->getFullSessionData(open);
        for (std::size_t i = 1; i < points.size(); ++i)
            ASSERT_GE(points[i]->unixTimeStampInMilliseconds(), points[i - 1]->unixTimeStampInMilliseconds()) << i;
    }
}

// Storage that a kill stops: it takes the ride's writes in order up to and including the one
// `lastTaken` picks, and none after it, as the grouped commits leave a killed program's database.
class KilledStorage : public KVMemoryStorage {
public:
    enum Kind { kPoint, kSpeed, kSave, kSensorSample };
    struct Write {
        Kind kind;
        std::int64_t ms;          // the record's moment
        std::int64_t lastSaveMs;  // of the last save taken before it
        std::int64_t lastSpeedMs;
    };
    // A program started on it: none is every write taken.
    void killAfter(std::function<bool(const Write&)> lastTaken) {
        lastTaken_ = std::move(lastTaken);
        killed_ = false;
    }

    void storeGPSPosition(const std::shared_ptr<KVLocation>& p, std::int32_t id) override {
        if (take({kPoint, p->unixTimeStampInMilliseconds(), lastSaveMs_, lastSpeedMs_})) KVMemoryStorage::storeGPSPosition(p, id);
    }
    bool insertSpeed(const std::shared_ptr<KVSpeed>& s) override {
        const auto ms = static_cast<std::int64_t>(s->timestamp().secondsSince1970 * 1000.0);
        if (!take({kSpeed, ms, lastSaveMs_, lastSpeedMs_})) return true;  // as handed to a queue never committed
        lastSpeedMs_ = ms;
        return KVMemoryStorage::insertSpeed(s);
    }
    bool insertHeartrate(const std::shared_ptr<KVHeartrate>& s) override {
        return !take({kSensorSample, msOf(*s), lastSaveMs_, lastSpeedMs_}) || KVMemoryStorage::insertHeartrate(s);
    }
    bool insertCadence(const std::shared_ptr<KVCadence>& s) override {
        return !take({kSensorSample, msOf(*s), lastSaveMs_, lastSpeedMs_}) || KVMemoryStorage::insertCadence(s);
    }
    void updateSession(const KVSessionRef& ride) override {
        const std::int64_t ms = ride->lastSessionSavedUnixTimeStampInMilliseconds();
        if (!take({kSave, ms, lastSaveMs_, lastSpeedMs_})) return;
        lastSaveMs_ = ms;
        KVMemoryStorage::updateSession(ride);
    }

private:
    static std::int64_t msOf(const auto& sample) {
        return static_cast<std::int64_t>(sample.timestamp().secondsSince1970 * 1000.0);
    }
    bool take(const Write& w) {
        if (killed_) return false;
        if (lastTaken_ && lastTaken_(w)) killed_ = true;
        return true;
    }
    std::function<bool(const Write&)> lastTaken_;
    bool killed_ = false;
    std::int64_t lastSaveMs_ = -1, lastSpeedMs_ = -1;
};

// A ride killed while recording, in each order its newest records can be left in, and then
// replayed on from where it was left: no point is stored twice or out of time, no distance goes
// back, and the ride ends as the uninterrupted one.
TEST_F(Replay, ARideKilledAndResumedStoresNoPointTwiceAndEndsAsAWholeOne) {
    const auto read = platform::readTrackFile(std::string(FENNOWLARK_SHARED_RIDES) + "/ride-10km.gpx");
    ASSERT_TRUE(read.ok());
    // The ride saves on odd seconds and takes every other fix of this track, on even ones; a gap
    // of 3 s moves the fixes taken onto the seconds of the saves.
    platform::Track track = read.track;
    track.points.erase(track.points.begin() + 121, track.points.begin() + 123);
    auto wholeStore = std::make_shared<KVMemoryStorage>();
    const auto whole = replayInto(track, wholeStore);
    ASSERT_TRUE(whole.recorded);
    const std::size_t wholePoints = wholeStore->getFullSessionData(whole.ride->lokalSessionID()).size();

    using W = KilledStorage::Write;
    const std::int64_t from = static_cast<std::int64_t>(track.points.front().time * 1000.0) + 120'000;
    // What the kill left: the ride row's last save, its last point and its last speed sample.
    struct Left {
        std::int64_t saveMs, pointMs, sampleMs;
        float saveDistance, pointDistance, sampleDistance;
    };
    const struct {
        const char* what;
        std::function<bool(const W&)> lastTaken;
        std::function<bool(const Left&)> shows;
    } cases[] = {
        {"a point", [=](const W& w) { return w.kind == KilledStorage::kPoint && w.ms >= from; },
         [](const Left& l) { return l.pointMs >= l.sampleMs && l.pointMs > l.saveMs; }},
        // Measured past the last point: the way to its fix is counted in the sample's distance.
        {"a speed sample newer than the last point",
         [=](const W& w) { return w.kind == KilledStorage::kSpeed && w.ms >= from; },
         [](const Left& l) { return l.sampleMs > l.pointMs && l.sampleDistance > l.pointDistance; }},
        // The save of a tick comes before the fix of the same millisecond: it has the same time
        // as the point and less distance.
        {"a point at the moment of the last save, which has less distance",
         [=](const W& w) { return w.kind == KilledStorage::kPoint && w.ms >= from && w.ms == w.lastSaveMs; },
         [](const Left& l) { return l.saveMs == l.pointMs && l.saveDistance < l.pointDistance; }},
        // The fix of that moment is within 2 s of the last one taken: the ride was measured up to
        // the fix before it.
        {"a save between two fixes taken",
         [=](const W& w) { return w.kind == KilledStorage::kSave && w.ms >= from && w.ms - w.lastSpeedMs < 2000; },
         [](const Left& l) { return l.saveMs > l.sampleMs && l.saveMs > l.pointMs; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto store = std::make_shared<KilledStorage>();
        store->killAfter(c.lastTaken);
        platform::Track head = track;
        head.points.resize(track.points.size() / 5);  // the kill falls in its first fifth
        replayInto(head, store);
        const int open = store->getActiveSessionId();
        ASSERT_GE(open, 0);
        const auto left = store->getFullSessionData(open);
        const auto row = store->getSessionInfo(open);
        const auto leftSamples = store->loadSpeedDataForSession(open);
        ASSERT_GE(left.size(), 2u);
        ASSERT_FALSE(leftSamples.empty());
        const Left l{row->lastSessionSavedUnixTimeStampInMilliseconds(), left.back()->unixTimeStampInMilliseconds(),
                     static_cast<std::int64_t>(leftSamples.back()->timestamp().secondsSince1970 * 1000.0),
                     row->distanceInMeter(), left.back()->distanceInMeter(), leftSamples.back()->distance()};
        ASSERT_TRUE(c.shows(l)) << l.saveMs << " " << l.pointMs << " " << l.sampleMs;
        const float furthest = std::max({l.saveDistance, l.pointDistance, l.sampleDistance});

        store->killAfter(nullptr);
        const auto resumed = replayInto(track, store, KVHeadlessReplay::OpenRide::Resume);
        ASSERT_TRUE(resumed.recorded) << resumed.error;
        EXPECT_EQ(resumed.ride->lokalSessionID(), open);
        const auto points = store->getFullSessionData(open);
        ASSERT_GT(points.size(), left.size());
        for (std::size_t i = 1; i < points.size(); ++i) {
            const KVLocation &a = *points[i - 1], &b = *points[i];
            ASSERT_GE(b.distanceInMeter(), a.distanceInMeter()) << i;
            if (i + 1 == points.size()) break;  // the copy of the last point that closes the ride
            ASSERT_GT(b.unixTimeStampInMilliseconds(), a.unixTimeStampInMilliseconds()) << i;
            if (b.speedType() != KVLocation::kSpeedTypeStopPoint)
                ASSERT_GT(b.gpsUnixTimeStampInMilliseconds(), a.gpsUnixTimeStampInMilliseconds()) << i;
        }
        EXPECT_GE(points[left.size()]->distanceInMeter(), furthest);
        const auto samples = store->loadSpeedDataForSession(open);
        for (std::size_t i = 1; i < samples.size(); ++i) ASSERT_GE(samples[i]->distance(), samples[i - 1]->distance()) << i;
        EXPECT_NEAR(resumed.ride->distanceInMeter(), whole.ride->distanceInMeter(), 0.5);
        EXPECT_EQ(resumed.ride->durationInMilliseconds(), whole.ride->durationInMilliseconds());
        EXPECT_NEAR(static_cast<double>(points.size()), static_cast<double>(wholePoints), 1.0);
    }
}

TEST_F(Replay, ALaterTrackFollowsTheRideLeftOpenAfterItsPause) {
    const auto read = platform::readTrackFile(std::string(FENNOWLARK_SHARED_RIDES) + "/ride-10km.gpx");
    ASSERT_TRUE(read.ok());
    platform::Track first = read.track, later = read.track;
    first.points.resize(200);
    for (auto& p : later.points) p.time += 86400;  // the same way a day later
    using OpenRide = KVHeadlessReplay::OpenRide;
    for (OpenRide answer : {OpenRide::Resume, OpenRide::AddPause}) {
        SCOPED_TRACE(static_cast<int>(answer));
        auto store = std::make_shared<KVMemoryStorage>();
        const int open = leaveOpenAfter(first, first.points.size(), store);
        const auto before = store->getSessionInfo(open);
        const std::int64_t away = static_cast<std::int64_t>(later.points.front().time * 1000.0) -
                                  KVHeadlessReplay::lastKnownMomentOfRide(*store, open);
        const auto r = replayInto(later, store, answer);
        ASSERT_TRUE(r.recorded) << r.error;
        EXPECT_EQ(r.ride->lokalSessionID(), open);
        const std::int64_t expected = before->durationInMilliseconds() +
                                      static_cast<std::int64_t>(later.duration() * 1000.0) +
                                      (answer == OpenRide::AddPause ? away : 0);
        EXPECT_NEAR(r.ride->durationInMilliseconds(), expected, 1000);
        EXPECT_EQ(r.ride->endUnixTimeStampInMilliseconds(),
                  static_cast<std::int64_t>(std::ceil(later.points.back().time)) * 1000);
    }
}

// The 51 km ride killed at several moments and taken up by the same file: the track's sensors go
// on from there as they were (heard at once, at the track's times, sampled when the whole replay
// sampled them), and the modules take their samples on the rhythm of the stored ones. So the ride
// stores the uninterrupted ride's heart-rate and cadence samples, at the same moments with the
// same values, and ends with its averages (within 1: the pedalling time across a kill is an
// estimate, no record keeps it) and maxima. Before, the samples after a take-up fell 1 to 4 s off
// the rhythm, and a peak's 5 s mean was never taken (201 against 203 on the command line), and a
// ride left while pedalling stored a sample of 0 and the cadence again at its first reading.
// What a kill does take: the readings heard in the 5 s of the first heart-rate sample after it,
// which that sample no longer averages (the peak's mean of 204, 202 and 200 is 201 without 204).
TEST_F(Replay, ATakenUpRidesSensorsGoOnAsTheyWere) {
    const auto read = platform::readTrackFile(std::string(FENNOWLARK_SHARED_RIDES) + "/ride-51km-2h25-hr-cadence.gpx");
    ASSERT_TRUE(read.ok());
    const auto& track = read.track;
    const double t0 = track.points.front().time;
    auto replayWithSensors = [](const platform::Track& t, const std::shared_ptr<KVMemoryStorage>& store,
                                KVHeadlessReplay::OpenRide answer) {
        KVFramework::resetForTesting();
        KVHeadlessReplay::Options options;
        options.storage = store;
        options.openRide = answer;
        options.modules = {KVDistanceModule::moduleClass(),  KVSpeedModule::moduleClass(),   GPSModule::moduleClass(),
                           SessionModule::moduleClass(),     KVHeartrateModule::moduleClass(), KVCadenceModule::moduleClass(),
                           KVSensorModule::moduleClass()};
        return KVHeadlessReplay::run(t, options);
    };
    auto wholeStore = std::make_shared<KVMemoryStorage>();
    const auto whole = replayWithSensors(track, wholeStore, KVHeadlessReplay::OpenRide::Close);
    ASSERT_TRUE(whole.recorded) << whole.error;
    const auto wholeHeart = wholeStore->loadHeartrateDataForSession(whole.ride->lokalSessionID());
    const auto wholeCadence = wholeStore->loadCadenceDataForSession(whole.ride->lokalSessionID());
    const auto peak = std::max_element(wholeHeart.begin(), wholeHeart.end(),
                                       [](const auto& a, const auto& b) { return a->heartrate() < b->heartrate(); });
    ASSERT_EQ((*peak)->heartrate(), 202);
    const double peakAt = (*peak)->timestamp().secondsSince1970 - t0;
    ASSERT_NEAR(peakAt, 7622, 0.001);  // readings of 204, 202 and 200 at 7618, 7620 and 7622 s

    const struct {
        const char* what;
        double killedAt;       // seconds into the track: its first write from there on is its last
        std::int32_t maximum;  // -1: the uninterrupted ride's
    } cases[] = {
        {"while pedalling", 1140, -1},
        // The file has no cadence from 5728 s to 5879 s and turns again only at 6239 s.
        {"while its cadence sensor reads cranks at rest", 5700, -1},
        {"as the sample before the peak's is stored", peakAt - 5.5, -1},
        {"past the peak", 7700, -1},
        {"in the peak's 5 s, after its first reading", peakAt - 4, 201},
        {"just before the peak's sample", peakAt - 1.1, 200},
    };
    // Sample by sample: the moment (to the millisecond) and the value. What differs, as seconds
    // into the track and value, and which.
    struct Difference {
        std::size_t index;
        double at;
        std::int32_t value;
    };
    auto differences = [t0](const auto& expected, const auto& got, auto value) {
        std::vector<Difference> out;
        if (expected.size() != got.size()) out.push_back({got.size(), -1, 0});
        for (std::size_t i = 0; i < std::min(expected.size(), got.size()) && out.size() < 5; ++i) {
            const double a = expected[i]->timestamp().secondsSince1970, b = got[i]->timestamp().secondsSince1970;
            if (std::fabs(a - b) > 0.001 || value(*expected[i]) != value(*got[i])) out.push_back({i, b - t0, value(*got[i])});
        }
        return out;
    };
    auto print = [](const std::vector<Difference>& list) {
        std::string text;
        for (const auto& d : list)
            text += (d.at < 0 ? "count " + std::to_string(d.index) : std::to_string(d.at) + " s: " + std::to_string(d.value)) + "; ";
        return text;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto store = std::make_shared<KilledStorage>();
        const double killedAt = t0 + c.killedAt;
        store->killAfter([killedAt](const KilledStorage::Write& w) { return w.ms >= killedAt * 1000.0; });
        platform::Track head = track;
        head.points.resize(platform::ReplayLocationSource::firstPointAfter(track, killedAt + 30));
        ASSERT_TRUE(replayWithSensors(head, store, KVHeadlessReplay::OpenRide::Close).recorded);
        const int id = store->getActiveSessionId();
        ASSERT_GE(id, 0);
        const std::size_t heardBefore = store->loadHeartrateDataForSession(id).size();
        store->killAfter(nullptr);
        const auto resumed = replayWithSensors(track, store, KVHeadlessReplay::OpenRide::Resume);
        ASSERT_TRUE(resumed.recorded) << resumed.error;
        ASSERT_EQ(resumed.ride->lokalSessionID(), id);

        // All at the same moments; only the two first after the take-up may average other
        // readings: the first lacks those of before the kill, and the strap's first reading
        // after it (told as new, however steady the rate) counts in the 5 s that follow it.
        const auto heart = differences(wholeHeart, store->loadHeartrateDataForSession(id),
                                       [](const KVHeartrate& h) { return h.heartrate(); });
        for (const auto& d : heart) {
            EXPECT_GE(d.at, 0) << print(heart);
            EXPECT_TRUE(d.index == heardBefore || d.index == heardBefore + 1) << print(heart);
            EXPECT_NEAR(d.at, wholeHeart[std::min(d.index, wholeHeart.size() - 1)]->timestamp().secondsSince1970 - t0, 0.001);
        }
        if (c.maximum >= 0) EXPECT_NEAR(wholeHeart[heardBefore]->timestamp().secondsSince1970 - t0, peakAt, 0.001);
        const auto cadence = differences(wholeCadence, store->loadCadenceDataForSession(id),
                                         [](const KVCadence& k) { return k.cadence(); });
        EXPECT_TRUE(cadence.empty()) << print(cadence);
        EXPECT_NEAR(resumed.ride->avgCadence(), whole.ride->avgCadence(), 1);
        EXPECT_EQ(resumed.ride->maxCadence(), whole.ride->maxCadence());
        EXPECT_NEAR(resumed.ride->avgHeartRate(), whole.ride->avgHeartRate(), 1);
        EXPECT_EQ(resumed.ride->maxHeartRate(), c.maximum < 0 ? whole.ride->maxHeartRate() : c.maximum);
    }
}

TEST_F(Replay, ARideStorageRefusesRecordsNothing) {
    storage->setFailRideInserts(true);
    platform::Track track;
    for (int i = 0; i < 2; ++i) {
        platform::TrackPoint p;
        p.latitude = 48 + 0.001 * i;
        p.longitude = 11;
        p.time = 1'600'000'000.0 + 10 * i;
        track.points.push_back(p);
    }
    KVHeadlessReplay::Options options;
    options.storage = storage;
    const auto r = KVHeadlessReplay::run(track, options);
    EXPECT_FALSE(r.recorded);
    EXPECT_FALSE(r.error.empty());
    EXPECT_EQ(storage->getActiveSessionId(), -1);
}

}  // namespace

namespace {

// The window plays a track on the wall clock. At N times real time the program's clock runs N
// times as fast, so the ride ends with the figures of the replay on the virtual clock.
TEST_F(Replay, AFastWallClockReplayEndsWithTheFiguresOfTheVirtualOne) {
    const auto read = platform::readTrackFile(std::string(FENNOWLARK_SHARED_RIDES) + "/ride-10km.gpx");
    ASSERT_TRUE(read.ok());
    platform::Track head = read.track;
    head.points.resize(600);  // ten minutes
    const auto virtualRun = replayInto(head, std::make_shared<KVMemoryStorage>());
    ASSERT_TRUE(virtualRun.recorded);
    const KVSession& expected = *virtualRun.ride;

    KVFramework::resetForTesting();
    loop().reset(kStartMs);
    loop().useWallClock();
    platform::setWallClockRate(120);
    auto source = platform::ReplayLocationSource::make(head, 1.0);
    source->installAsFactory();
    // A machine busy elsewhere may deliver a fix late by more than the age limit in the fast
    // clock's seconds; that is the test machine's doing, not the ride's.
    settings->setMaxGpsPositionAge(100000);
    startFramework();
    ASSERT_TRUE(sessions()->startSession());
    const auto ride = sessions()->curSession();
    source->setFinishedHandler([] { platform::MainLoop::main().quit(); });
    source->start();
    loop().run();
    sessions()->stopSession();
    source->stop();
    platform::LocationManager::setFactory({});
    loop().reset(kStartMs);

    auto near = [](double actual, double wanted) { EXPECT_NEAR(actual, wanted, std::fabs(wanted) * 0.01); };
    near(ride->distanceInMeter(), expected.distanceInMeter());
    near(ride->durationInMilliseconds(), expected.durationInMilliseconds());
    near(ride->avgSpeedInMeterPerSecond(), expected.avgSpeedInMeterPerSecond());
    near(ride->maxSpeedInMeterPerSecond(), expected.maxSpeedInMeterPerSecond());
    EXPECT_LE(ride->avgSpeedInMeterPerSecond(), ride->maxSpeedInMeterPerSecond());
}

}  // namespace
