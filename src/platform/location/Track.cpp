#include "platform/location/Track.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/location/GpxReader.h"
#include "platform/location/NmeaReader.h"

namespace platform {

namespace {

std::string dayOf(double seconds) {
    if (!(seconds > -1e13 && seconds < 1e13)) return "a time beyond any calendar";
    const std::time_t t = static_cast<std::time_t>(std::floor(seconds));
    std::tm tm{};
    if (!::gmtime_r(&t, &tm)) return "a time beyond any calendar";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}

}  // namespace

std::optional<TrackError> checkTrackSpan(const Track& track) {
    for (std::size_t i = 0; i < track.points.size(); ++i) {
        const double t = track.points[i].time;
        if (!(t >= kEarliestTrackTime && t < kLatestTrackTime))
            return TrackError{0, "point " + std::to_string(i + 1) + " is dated " + dayOf(t) +
                                     ", outside the years 1980 to 2100"};
    }
    if (track.duration() > kLongestTrackSeconds) {
        char days[32];
        std::snprintf(days, sizeof days, "%.1f", track.duration() / 86400.0);
        return TrackError{0, std::string("the track spans ") + days + " days, more than the 7 days of a ride"};
    }
    return std::nullopt;
}

namespace {

TrackReadResult readOwnedText(std::string& text) {
    size_t i = 0;
    // A UTF-8 byte-order mark may lead a GPX file.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i == text.size()) return TrackReadResult::failure(0, "the file is empty");
    TrackReadResult r;
    if (text[i] == '<')
        r = GpxReader::parseInPlace(text);
    else if (text[i] == '$')
        r = NmeaReader::parse(text);
    else
        return TrackReadResult::failure(0, "neither a GPX file nor an NMEA log");
    if (r.ok())
        if (auto error = checkTrackSpan(r.track)) return TrackReadResult::failure(error->line, error->reason);
    return r;
}

}  // namespace

TrackReadResult readTrackText(std::string_view text) {
    std::string copy(text);
    return readOwnedText(copy);
}

std::optional<TrackError> readWholeTrackFile(const std::string& path, std::string& text) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return TrackError{0, path + " is a folder, not a file"};
    std::ifstream in(path, std::ios::binary);
    if (!in) return TrackError{0, "cannot open " + path + ": " + std::strerror(errno)};
    // Straight into the text, in blocks: a large track is held once, not three times.
    text.clear();
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec) text.reserve(static_cast<std::size_t>(size));
    char block[1 << 16];
    while (in.read(block, sizeof block) || in.gcount() > 0) text.append(block, static_cast<std::size_t>(in.gcount()));
    if (in.bad()) return TrackError{0, "cannot read " + path};
    return std::nullopt;
}

TrackReadResult readTrackFile(const std::string& path) {
    std::string text;
    if (auto error = readWholeTrackFile(path, text)) return TrackReadResult::failure(error->line, error->reason);
    return readOwnedText(text);
}

}  // namespace platform
