/*
 * Turns a recorded ride's file or text into a checked track, and lets a played track shrink as its
 * players move on. The first bytes decide the format: a GPX file is then fed to its reader block
 * by block, while an NMEA log is collected and parsed in one go. Either result passes the span
 * check before it is handed out, and faults travel back as values with a line and a reason.
 */
#include "platform/location/Track.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/location/GpxReader.h"
#include "platform/location/NmeaReader.h"

namespace platform {

int PlayedTrack::join(std::size_t first) {
    // The player's number is its slot in needed_. Slots are not reused, so the other numbers stay
    // valid when a player leaves.
    needed_.push_back(first);
    return static_cast<int>(needed_.size() - 1);
}

void PlayedTrack::passed(int player, std::size_t first) {
    needed_.at(static_cast<std::size_t>(player)) = first;
    // The slowest player decides: with players needing 120 and 95, points 0 to 94 go. One that has
    // left holds the largest size_t and no longer counts.
    std::size_t keep = static_cast<std::size_t>(-1);
    for (const std::size_t n : needed_) keep = std::min(keep, n);
    // Freed a few points at a time (the blocks of the points), never moved.
    for (; released_ < keep && !track_.points.empty(); ++released_) track_.points.pop_front();
}

namespace {

std::string dayOf(double seconds) {
    // A negated range, so that NaN is caught too: casting it or a value beyond time_t would be
    // undefined.
    if (!(seconds > -1e13 && seconds < 1e13)) return "a time beyond any calendar";
    // Rounded down, not towards zero: -0.5 belongs to 1969-12-31, but the cast alone would make it
    // 1970-01-01.
    const std::time_t t = static_cast<std::time_t>(std::floor(seconds));
    std::tm tm{};
    if (!::gmtime_r(&t, &tm)) return "a time beyond any calendar";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}

}  // namespace

std::optional<TrackError> checkTrackSpan(const Track& track) {
    std::size_t n = 0;
    for (const TrackPoint& p : track.points) {
        ++n;
        if (!(p.time >= kEarliestTrackTime && p.time < kLatestTrackTime))
            return TrackError{0, "point " + std::to_string(n) + " is dated " + dayOf(p.time) +
                                     ", outside the years 1980 to 2100"};
    }
    // Relies on the points' time order. An empty track lasts 0 seconds and passes, as does one of
    // exactly 604800.
    if (track.duration() > kLongestTrackSeconds) {
        char days[32];
        std::snprintf(days, sizeof days, "%.1f", track.duration() / 86400.0);
        return TrackError{0, std::string("the track spans ") + days + " days, more than the 7 days of a ride"};
    }
    return std::nullopt;
}

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// What a track file is, from its first character after a byte-order mark and white space: '<'
// GPX, '$' NMEA, anything else neither; 0 while only those were seen.
struct Sniffer {
    // Counted over all blocks, so a byte-order mark or leading white space may be split between
    // two calls.
    std::uint64_t seen = 0;
    std::uint64_t bom = 0;
    char kind = 0;
    char look(std::string_view block) {
        for (std::size_t i = 0; i < block.size() && kind == 0; ++i, ++seen) {
            const char c = block[i];
            // The two counts agree only while every byte so far belonged to the mark, so one after
            // white space is not skipped. EF BB followed by '<' ends here with bom at 2 and
            // becomes '?'.
            if (seen < kUtf8Bom.size() && bom == seen) {
                if (c == kUtf8Bom[seen]) {
                    ++bom;
                    continue;
                }
                if (bom > 0) kind = '?';  // a mark begun, not finished
            }
            if (kind == 0 && !std::isspace(static_cast<unsigned char>(c))) kind = c == '<' || c == '$' ? c : '?';
        }
        return kind;
    }
};

// A reader's own failure passes through unchanged; a span fault replaces the result, dropping its
// points.
TrackReadResult checked(TrackReadResult r) {
    if (r.ok())
        if (auto error = checkTrackSpan(r.track)) return TrackReadResult::failure(error->line, error->reason);
    return r;
}

}  // namespace

TrackReadResult readTrackText(std::string_view text) {
    switch (Sniffer{}.look(text)) {
        case 0: return TrackReadResult::failure(0, "the file is empty");
        case '<': return checked(GpxReader::parse(text));
        case '$': return checked(NmeaReader::parse(text));
        default: return TrackReadResult::failure(0, "neither a GPX file nor an NMEA log");
    }
}

std::optional<TrackError> readTrackFileInBlocks(const std::string& path,
                                                const std::function<bool(std::string_view, std::uint64_t)>& each) {
    std::error_code ec;
    // On Linux fopen can open a folder and only the read fails, so it is asked first for a clearer
    // reason.
    if (std::filesystem::is_directory(path, ec)) return TrackError{0, path + " is a folder, not a file"};
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return TrackError{0, "cannot open " + path + ": " + std::strerror(errno)};
    std::setvbuf(file.get(), nullptr, _IONBF, 0);  // read straight into the block
    const auto size = std::filesystem::file_size(path, ec);
    char block[1 << 16];
    for (;;) {
        const std::size_t n = std::fread(block, 1, sizeof block, file.get());
        // An empty file, or the last read of one whose size is a multiple of 64 KiB, gives 0 bytes
        // and no call.
        if (n > 0 && !each(std::string_view(block, n), ec ? 0 : static_cast<std::uint64_t>(size))) break;
        if (n < sizeof block) {
            if (std::ferror(file.get())) return TrackError{0, "cannot read " + path};
            break;
        }
    }
    return std::nullopt;
}

std::optional<TrackError> readWholeTrackFile(const std::string& path, std::string& text) {
    // Straight into the text, sized once: a large track is held once, not three times.
    text.clear();
    return readTrackFileInBlocks(path, [&](std::string_view block, std::uint64_t size) {
        if (text.empty() && size > 0) text.reserve(static_cast<std::size_t>(size));
        text.append(block);
        return true;
    });
}

TrackReadResult readTrackFile(const std::string& path) {
    Sniffer sniffer;
    std::string head;                // the file until its kind is known; all of an NMEA log
    std::optional<GpxReader> gpx;
    auto error = readTrackFileInBlocks(path, [&](std::string_view block, std::uint64_t size) {
        if (gpx) return gpx->feed(block);
        // Taken before look() runs. A kind known here is '$': '<' would have set gpx, and '?'
        // ended the reading.
        const bool known = sniffer.kind != 0;
        head.append(block);
        if (known) return true;
        switch (sniffer.look(block)) {
            case 0: return true;
            case '<': {
                gpx.emplace();
                const bool more = gpx->feed(head);
                // The swap gives the memory back, which clear() need not do.
                std::string().swap(head);
                return more;
            }
            case '$': head.reserve(static_cast<std::size_t>(size)); return true;
            default: return false;
        }
    });
    if (error) return TrackReadResult::failure(error->line, error->reason);
    if (gpx) return checked(gpx->finish());
    switch (sniffer.kind) {
        case 0: return TrackReadResult::failure(0, "the file is empty");
        case '$': return checked(NmeaReader::parse(head));
        default: return TrackReadResult::failure(0, "neither a GPX file nor an NMEA log");
    }
}

}  // namespace platform
