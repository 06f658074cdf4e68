#pragma once
// A recorded track as read from a file, and the error a bad file gives. A track is handed over
// whole or not at all: a reader that meets any fault answers the error and no points.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct TrackPoint {
    double latitude = 0;   // degrees
    double longitude = 0;  // degrees
    double time = 0;       // seconds since 1970, UTC
    std::optional<double> elevation;           // metres
    std::optional<double> horizontalAccuracy;  // metres, when the file says
    std::optional<double> verticalAccuracy;    // metres, when the file says
    std::optional<double> course;              // degrees, when the file says
    std::optional<double> speed;               // metres per second, when the file says
    std::optional<int> heartRate;              // beats per minute
    std::optional<int> cadence;                // revolutions per minute
};

// A receiver's range error: the file's dilution of precision times this is its accuracy.
inline constexpr double kRangeErrorMeters = 5.0;

struct Track {
    std::string name;
    std::vector<TrackPoint> points;  // in time order (never decreasing)
    double duration() const { return points.empty() ? 0 : points.back().time - points.front().time; }
};

struct TrackError {
    int line = 0;        // 1-based line of the fault; 0 when it concerns the whole file
    std::string reason;
    std::string describe() const {  // "line 12: bad latitude "abc"" or the reason alone
        return line > 0 ? "line " + std::to_string(line) + ": " + reason : reason;
    }
};

struct TrackReadResult {
    Track track;                      // empty unless ok()
    std::optional<TrackError> error;  // set exactly when the file was refused
    bool ok() const { return !error.has_value(); }

    static TrackReadResult failure(int line, std::string reason) {
        TrackReadResult r;
        r.error = TrackError{line, std::move(reason)};
        return r;
    }
};

// What a track may span to be a ride: times from 1980 up to 2100 (seconds since 1970), and at
// most 7 days from its first point to its last. Anything else is a damaged or hostile file (a
// replay of it would tick through years).
inline constexpr double kEarliestTrackTime = 315532800.0;   // 1980-01-01T00:00:00Z
inline constexpr double kLatestTrackTime = 4102444800.0;    // 2100-01-01T00:00:00Z
inline constexpr double kLongestTrackSeconds = 7 * 86400.0;
// The reason a parsed track cannot be a ride, or nothing.
std::optional<TrackError> checkTrackSpan(const Track& track);

// Reads a GPX 1.0/1.1 or an NMEA file, told apart by its first non-blank character ('<' or
// '$'), and checks its span. A missing, unreadable or empty file, or one of neither kind, is an
// error. A GPX file is read as a stream, never held whole.
TrackReadResult readTrackFile(const std::string& path);
// The whole file as text; an error (missing, a folder, unreadable) instead.
std::optional<TrackError> readWholeTrackFile(const std::string& path, std::string& text);
// The file in blocks of 64 KiB, each handed to `each` with the file's size (0 when not known)
// until it answers false; an error (missing, a folder, unreadable) instead.
std::optional<TrackError> readTrackFileInBlocks(const std::string& path,
                                                const std::function<bool(std::string_view block, std::uint64_t size)>& each);
TrackReadResult readTrackText(std::string_view text);

}  // namespace platform
