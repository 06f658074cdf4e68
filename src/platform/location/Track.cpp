#include "platform/location/Track.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/location/GpxReader.h"
#include "platform/location/NmeaReader.h"

namespace platform {

TrackReadResult readTrackText(std::string_view text) {
    size_t i = 0;
    // A UTF-8 byte-order mark may lead a GPX file.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i == text.size()) return TrackReadResult::failure(0, "the file is empty");
    if (text[i] == '<') return GpxReader::parse(text);
    if (text[i] == '$') return NmeaReader::parse(text);
    return TrackReadResult::failure(0, "neither a GPX file nor an NMEA log");
}

std::optional<TrackError> readWholeTrackFile(const std::string& path, std::string& text) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return TrackError{0, path + " is a folder, not a file"};
    std::ifstream in(path, std::ios::binary);
    if (!in) return TrackError{0, "cannot open " + path + ": " + std::strerror(errno)};
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return TrackError{0, "cannot read " + path};
    text = ss.str();
    return std::nullopt;
}

TrackReadResult readTrackFile(const std::string& path) {
    std::string text;
    if (auto error = readWholeTrackFile(path, text)) return TrackReadResult::failure(error->line, error->reason);
    return readTrackText(text);
}

}  // namespace platform
