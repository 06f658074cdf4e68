#pragma once
// A recorded track as read from a file, and the error a bad file gives. A track is handed over
// whole or not at all: a reader that meets any fault answers the error and no points.
#include <bit>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform {

// An optional number in the space of the number alone, as std::optional<T> is used (and
// converted to and from it): a point's seven optional fields in 16 bytes each would make it
// two thirds larger, and a long ride holds tens of thousands of points. "None" is a bit pattern
// no value takes: a signalling NaN of its own payload for a double (arithmetic and parsing give
// only quiet ones), the lowest int for an int (a rate is never negative).
template <class T>
class CompactOptional {
    static_assert(std::is_same_v<T, double> || std::is_same_v<T, int>);
    using Bits = std::conditional_t<std::is_same_v<T, double>, std::uint64_t, std::uint32_t>;
    static constexpr Bits kNone = std::is_same_v<T, double> ? Bits(0x7FF4'0000'0000'0BADull) : Bits(0x8000'0000u);

public:
    constexpr CompactOptional() noexcept = default;
    constexpr CompactOptional(std::nullopt_t) noexcept {}
    constexpr CompactOptional(T v) noexcept : bits_(std::bit_cast<Bits>(v)) {}
    constexpr CompactOptional(const std::optional<T>& v) noexcept : bits_(v ? std::bit_cast<Bits>(*v) : kNone) {}
    constexpr CompactOptional& operator=(std::nullopt_t) noexcept { return reset(), *this; }
    constexpr CompactOptional& operator=(T v) noexcept { return bits_ = std::bit_cast<Bits>(v), *this; }
    constexpr CompactOptional& operator=(const std::optional<T>& v) noexcept { return *this = CompactOptional(v); }

    constexpr bool has_value() const noexcept { return bits_ != kNone; }
    constexpr explicit operator bool() const noexcept { return has_value(); }
    constexpr T operator*() const noexcept { return std::bit_cast<T>(bits_); }
    T value() const { return has_value() ? **this : throw std::bad_optional_access(); }
    template <class U>
    constexpr T value_or(U&& otherwise) const { return has_value() ? **this : static_cast<T>(std::forward<U>(otherwise)); }
    constexpr void reset() noexcept { bits_ = kNone; }
    constexpr operator std::optional<T>() const noexcept { return has_value() ? std::optional<T>(**this) : std::nullopt; }

    friend constexpr bool operator==(const CompactOptional& a, const CompactOptional& b) noexcept {
        return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
    }
    friend constexpr bool operator==(const CompactOptional& a, std::nullopt_t) noexcept { return !a.has_value(); }
    friend constexpr bool operator==(const CompactOptional& a, const T& v) noexcept { return a.has_value() && *a == v; }
    friend constexpr bool operator==(const CompactOptional& a, const std::optional<T>& b) noexcept {
        return a == CompactOptional(b);
    }
    friend std::ostream& operator<<(std::ostream& os, const CompactOptional& v) {
        return v.has_value() ? os << *v : os << "(none)";
    }

private:
    Bits bits_ = kNone;
};

struct TrackPoint {
    double latitude = 0;   // degrees
    double longitude = 0;  // degrees
    double time = 0;       // seconds since 1970, UTC
    CompactOptional<double> elevation;           // metres
    CompactOptional<double> horizontalAccuracy;  // metres, when the file says
    CompactOptional<double> verticalAccuracy;    // metres, when the file says
    CompactOptional<double> course;              // degrees, when the file says
    CompactOptional<double> speed;               // metres per second, when the file says
    CompactOptional<int> heartRate;              // beats per minute
    CompactOptional<int> cadence;                // revolutions per minute
};
static_assert(sizeof(TrackPoint) == 72);

// A receiver's range error: the file's dilution of precision times this is its accuracy.
inline constexpr double kRangeErrorMeters = 5.0;

// A track's points in small blocks: appended without moving those already held (a long file's
// points are never copied while it is read), and the first ones let go of, block by block,
// while it is played, without moving the rest.
using TrackPoints = std::deque<TrackPoint>;

struct Track {
    std::string name;
    TrackPoints points;  // in time order (never decreasing)
    double duration() const { return points.empty() ? 0 : points.back().time - points.front().time; }
};

// A track played by several players at once (a replay's positions and its sensors), each from
// its own point on, the points read in place: those that every player has passed are let go of,
// so that a long ride's points are not all held to its end. A point let go of is never read again.
class PlayedTrack {
public:
    explicit PlayedTrack(Track track) : track_(std::move(track)) {}
    PlayedTrack(const PlayedTrack&) = delete;
    PlayedTrack& operator=(const PlayedTrack&) = delete;

    std::size_t size() const { return released_ + track_.points.size(); }  // those let go of included
    std::size_t released() const { return released_; }                    // the first ones, let go of
    // Point i of the whole track, one not let go of.
    const TrackPoint& operator[](std::size_t i) const { return track_.points[i - released_]; }
    // The track without the points let go of.
    const Track& track() const { return track_; }

    // A new player, needing the points from `first` on.
    int join(std::size_t first = 0);
    // The player needs the points from `first` on only: what no player needs any more is let go of.
    void passed(int player, std::size_t first);
    // The player needs no more points.
    void leave(int player) { passed(player, static_cast<std::size_t>(-1)); }

private:
    Track track_;
    std::size_t released_ = 0;
    std::vector<std::size_t> needed_;  // per player, the first point it needs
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
