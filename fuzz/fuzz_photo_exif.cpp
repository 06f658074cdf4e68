// A photo the rider picks is outside bytes: its EXIF GPS tags are read, a position is written
// into it, and the tags read back are that position, in a single EXIF segment that a second
// write replaces. The first 8 bytes choose the position; the rest is the photo.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/photo/GeoJpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    std::uint32_t a, b;
    std::memcpy(&a, data, 4);
    std::memcpy(&b, data + 4, 4);
    platform::Location at;
    at.latitude = std::ldexp(double(a), -32) * 180.0 - 90.0;
    at.longitude = std::ldexp(double(b), -32) * 360.0 - 180.0;
    at.horizontalAccuracy = 5;
    at.timestamp = 1'700'000'000 + (a % 100'000'000);
    if (b & 1) {
        at.altitude = double(std::int32_t(a)) / 1000.0;
        at.verticalAccuracy = 10;
    }
    const std::string photo(reinterpret_cast<const char*>(data + 8), size - 8);

    (void)platform::readGpsTags(photo);
    std::string error;
    auto tagged = platform::jpegWithGpsTags(photo, at, &error);
    if (!tagged) {
        if (error.empty()) std::abort();
        return 0;
    }
    auto tags = platform::readGpsTags(*tagged);
    if (!tags) std::abort();
    // Written to the thousandth of an arc second.
    if (std::fabs(tags->latitude - at.latitude) > 1e-6 || std::fabs(tags->longitude - at.longitude) > 1e-6) std::abort();
    if ((b & 1) != tags->altitude.has_value()) std::abort();

    auto again = platform::jpegWithGpsTags(*tagged, at, &error);
    if (!again || *again != *tagged) std::abort();  // the old segment replaced, not stacked
    return 0;
}
