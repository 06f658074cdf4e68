#pragma once
// A position written into a JPEG as its EXIF GPS tags (latitude, longitude, altitude where known,
// and the fix's UTC date and time), as the phone's camera roll stores a photo's place, and read
// back. Pure functions over bytes; any thread.
#include <optional>
#include <string>

#include "platform/location/Location.h"

namespace platform {

struct GpsTags {
    double latitude = 0;               // degrees, south negative
    double longitude = 0;              // degrees, west negative
    std::optional<double> altitude;    // metres above sea level
    std::string dateStamp;             // "YYYY:MM:DD" (UTC)
    std::string timeStamp;             // "HH:MM:SS" (UTC)
};

// The JPEG with an EXIF segment holding the position's GPS tags right after its start marker
// (an EXIF segment it had is replaced). Null with *error set when `jpeg` is no JPEG or the
// position is no valid coordinate.
std::optional<std::string> jpegWithGpsTags(const std::string& jpeg, const Location& position, std::string* error);

// The GPS tags of a JPEG's EXIF segment; null when it has none.
std::optional<GpsTags> readGpsTags(const std::string& jpeg);

}  // namespace platform
