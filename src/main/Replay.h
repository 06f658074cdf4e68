#pragma once
// The headless replay: one ride recorded from a track file through the whole recording
// pipeline, summed up as one JSON line.
#include <iosfwd>
#include <string>

namespace fennowlark {

struct ReplayOptions {
    std::string file;
    std::string dataDir;  // empty: the ride is kept in memory only
    double pace = 0;      // 0: as fast as possible on the virtual clock; N: N times real time
    // A ride left open in the data folder by an earlier run: "close", "resume", "add-pause",
    // "delete" (the answers of the recovery question).
    std::string openRide = "close";
};

// Exit codes: 0 done, 2 the file or the options were refused (nothing recorded), 1 the ride
// could not be recorded (storage refused it).
int runReplay(const ReplayOptions& options, std::ostream& out, std::ostream& err);

}  // namespace fennowlark
