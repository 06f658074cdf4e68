#pragma once
// Records one ride from a track through the whole framework without the application: the
// framework is started with the application's module list (classes not linked in are left
// out), a ride is started through SessionModule, the track is played through the location
// manager on the main loop and the ride is stopped after its last point.
//
// A ride left open by an earlier run is answered as Options::openRide says; resumed, the track
// continues it. Elevation tiles are never downloaded: the ride's altitude comes from the track.
//
// Pace 0 runs on the virtual clock as fast as possible, set to the track's own start, so the
// ride carries the track's times; pace N drives the virtual clock at N times the wall clock.
// The framework is started here (the location manager must see the track from its first
// creation), so this runs once per process, or once per test after KVFramework::resetForTesting.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/KVModule.h"
#include "platform/location/Track.h"

class KVSession;
class KVStorageDelegate;
class KVFrameworkSettings;
class KVHeadlessFrameworkDelegate;

class KVHeadlessReplay {
public:
    // What to answer when storage holds a ride left open by an earlier run that ended without
    // stopping it (the recovery question, asked before the new ride starts).
    enum class OpenRide { Close, Resume, AddPause, Delete };

    struct Options {
        double pace = 0;
        OpenRide openRide = OpenRide::Close;
        std::shared_ptr<KVStorageDelegate> storage;     // null: in memory
        std::shared_ptr<KVFrameworkSettings> settings;  // null: the registered defaults
        std::vector<KVModuleClass> modules;             // empty: applicationModuleList()
        // Runs on the main loop once the ride has started, before the first point.
        std::function<void()> onRideStarted;
        // Told the id of a ride left open and what was done with it.
        std::function<void(int rideId, OpenRide answer)> onOpenRide;
    };
    struct Result {
        bool recorded = false;
        std::string error;                      // why nothing was recorded
        std::shared_ptr<KVSession> ride;        // closed
        std::shared_ptr<KVStorageDelegate> storage;
        std::shared_ptr<KVHeadlessFrameworkDelegate> delegate;
        std::size_t pointsStored = 0;           // trace points in storage, the final copy included
        int openRideId = -1;                    // a ride left open that was found, or -1
    };

    // The application's module list by name; classes not in this program are left out.
    static std::vector<KVModuleClass> applicationModuleList();

    static Result run(const platform::Track& track, Options options);
};
