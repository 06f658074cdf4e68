#pragma once
// The headless replay: one ride recorded from a track file through the whole recording
// pipeline, summed up as one JSON line.
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace fennowlark {

struct ReplayOptions {
    std::string file;
    double pace = 0;      // 0: as fast as possible on the virtual clock; N: N times real time
    // A ride left open in the data folder by an earlier run: "close", "resume", "add-pause",
    // "delete" (the answers of the recovery question).
    std::string openRide = "close";
    // A recording of the headset-jack heart-rate receiver's signal, heard from the ride's start
    // with the receiver switched on for the ride; the strap it listens to (-1 uncoded), when not
    // the one paired in the settings.
    std::string heartAudio;
    std::optional<int> heartStrap;
    // Photos taken during the ride: at the ride's second `second` the camera opens over the ride
    // tab (pausing the ride when the setting says so), after 5 s the picture file is taken, after
    // 5 s more it is posted without a caption and the camera closes. The camera is free again 5 s
    // later; a photo due while it is busy is taken then. Each photo is reported, stored or not.
    struct Photo {
        std::string file;
        double second = 0;
    };
    std::vector<Photo> photos;
    // The application's screens that start the ride and end it (see KVHeadlessReplay::Options);
    // empty: the session module directly.
    std::function<bool()> startRide;
    std::function<bool()> stopRide;
};

// The seconds from the camera opening to the picture, and from the picture to the posting.
constexpr double kHeadlessPhotoStepSeconds = 5.0;

// Virtual seconds the headless start-up is given (splash animation and start-up work); a
// replayed ride's first point comes after them.
constexpr double kHeadlessStartUpSeconds = 5.0;

// Checks the file and the options, then runs `startApplication` (the application's start-up,
// which starts the framework with its settings and database) and records the ride on the
// framework it started, in the application's database in the data folder (set before).
// Exit codes: 0 done, 2 the file or the options were refused (nothing recorded, nothing
// started), 1 the ride could not be recorded (storage refused it), 3 storage stopped taking
// the ride part-way (a full disk, a write error): it ends there, left open as stored (or, when
// only its end failed, stopped with the end still to be written); no figures are printed.
int runReplay(const ReplayOptions& options, std::ostream& out, std::ostream& err,
              const std::function<void()>& startApplication);

}  // namespace fennowlark
