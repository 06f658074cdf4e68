#pragma once
// Records one ride from a track through the whole framework without the application: the
// framework is started with the application's module list (classes not linked in are left
// out), a ride is started through SessionModule, the track is played through the location
// manager on the main loop and the ride is stopped after its last point.
//
// A ride left open by an earlier run is answered as Options::openRide says. Resumed (with or
// without the time away), the track continues it: when the track covers the ride's last known
// moment (an earlier run of the same file, ended by a kill), the ride is reopened at that moment
// and the track goes on from its last fix before it (positions and sensors alike), so the ride
// ends as an uninterrupted run would; a track that begins later follows the ride after a pause.
// The reopened ride then runs (its duration counted, saved every 5 s) as the rider's tap on
// resume would make it. The track's heart rate and cadence come in through the sensor library
// (the replay's own connector is installed in place of the system's), so the ride carries their
// samples, averages and maxima. Elevation tiles are never downloaded: the ride's altitude comes
// from the track.
//
// Pace 0 runs on the virtual clock as fast as possible, set to the track's own start, so the
// ride carries the track's times; pace N drives the virtual clock at N times the wall clock.
//
// Two ways to run it, once per process (or per test after KVFramework::resetForTesting):
//  - run(): starts the framework itself with a headless delegate (tests, benchmarks);
//  - prepare() before someone else starts the framework (the application's start-up), then
//    record() on it. The location manager must see the track from its first creation, so the
//    track's source is installed in prepare().
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/KVModule.h"
#include "framework/core/KVStorageDelegate.h"
#include "platform/location/Track.h"

class KVSession;
class KVFrameworkSettings;
class KVHeadlessFrameworkDelegate;
class KVUser;
namespace platform {
class TrackReplay;
}  // namespace platform

class KVHeadlessReplay {
public:
    // What to answer when storage holds a ride left open by an earlier run that ended without
    // stopping it (the recovery question, asked before the new ride starts).
    enum class OpenRide { Close, Resume, AddPause, Delete };

    struct Options {
        double pace = 0;
        OpenRide openRide = OpenRide::Close;
        // run(): null means in memory. prepare(): where a ride left open is looked for before
        // the framework starts (the storage the framework will be given).
        std::shared_ptr<KVStorageDelegate> storage;
        std::shared_ptr<KVFrameworkSettings> settings;  // null: the registered defaults
        std::vector<KVModuleClass> modules;             // empty: applicationModuleList()
        // Runs on the main loop once the ride has started, before the first point.
        std::function<void()> onRideStarted;
        // The application's own way to start the ride (its start control and the rider's
        // answers), run at the ride's start; it answers whether the ride records. Empty: the
        // session module is asked directly. The same for the end of the ride, after its last
        // point (a ride still open afterwards is stopped directly).
        std::function<bool()> startRide;
        std::function<bool()> stopRide;
        // Told the id of a ride left open and what was done with it.
        std::function<void(int rideId, OpenRide answer)> onOpenRide;
    };
    struct Result {
        bool recorded = false;
        std::string error;                      // why nothing was recorded
        std::shared_ptr<KVSession> ride;        // closed: its figures (its records are in storage)
        std::shared_ptr<KVStorageDelegate> storage;
        std::shared_ptr<KVHeadlessFrameworkDelegate> delegate;  // run() only
        std::shared_ptr<KVUser> rider;          // the framework delegate's user at the end
        std::size_t pointsStored = 0;           // trace points in storage, the final copy included
        int openRideId = -1;                    // a ride left open that was found, or -1
        // Why the answer to that ride (its close or delete) was not stored: the ride stays open
        // as stored and the replay ends before its own ride starts. Empty when it was stored.
        std::string openRideNotStored;
        // Why storage stopped taking the ride (a full disk, a write error). The replay ends at
        // once and leaves the ride open, stored up to that moment, as a killed run would;
        // endNotStored: it stopped the ride, but the ride's end could not be written.
        std::optional<KVStorageWriteFailure> storageFailure;
    };

    // The application's module list by name; classes not in this program are left out.
    static std::vector<KVModuleClass> applicationModuleList();

    // How a replay of a track continues a ride left open whose last known moment (its last
    // save, last point, or start plus duration, whichever is latest) is `rideLastMs`. The ride
    // is reopened at that moment with the track's last fix before it, where the rider was then,
    // so that the way on to the next fix counts; a track that begins later starts at its own time.
    struct Continuation {
        std::size_t firstPoint = 0;   // the first fix played
        std::int64_t reopenAtMs = 0;  // when the ride is reopened (the question answered) and the track goes on
    };
    static Continuation continuationOf(const platform::Track& track, std::int64_t rideLastMs);
    // The last moment a stored ride is known to have been recorded; -1 without such a ride.
    static std::int64_t lastKnownMomentOfRide(KVStorageDelegate& storage, int rideId);

    static Result run(const platform::Track& track, Options options);

    // Sets the virtual clock `leadSeconds` before the ride's start (the caller's start-up runs
    // in that time), installs the track's location source as the location-manager factory and
    // the answers to the recovery question (which the start-up may already ask). Null for a
    // track without points.
    static std::shared_ptr<KVHeadlessReplay> prepare(platform::Track track, Options options, double leadSeconds = 0);
    // On the started framework (SessionModule::sharedSessionModule() and its storage): answers a
    // ride left open unless the start-up did, records the ride and stops it. Once.
    Result record();

    ~KVHeadlessReplay();
    KVHeadlessReplay(const KVHeadlessReplay&) = delete;
    KVHeadlessReplay& operator=(const KVHeadlessReplay&) = delete;

private:
    class Answering;
    KVHeadlessReplay() = default;
    void restore();

    Options options_;
    std::int64_t rideStartMs_ = 0;  // the track is played from here (a new ride starts)
    std::size_t firstPoint_ = 0;
    int openRideId_ = -1;
    std::shared_ptr<platform::TrackReplay> replay_;
    std::shared_ptr<Answering> answering_;
    bool installed_ = false;
    bool recorded_ = false;
};
