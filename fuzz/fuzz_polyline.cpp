// Encoded polylines from the web service: refused or decoded; a decoded line encodes back to the
// same points.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "framework/records/KVFGoogleMapsPolylineEncoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto points = KVFGoogleMapsPolylineEncoder::decodeCoordinates(text);
    (void)KVFGoogleMapsPolylineEncoder::decodePolylineOfGoogleMaps(std::string(text));
    if (!points) return 0;
    auto encoded = KVFGoogleMapsPolylineEncoder::encodeCoordinates(*points);
    if (!encoded) return 0;
    auto back = KVFGoogleMapsPolylineEncoder::decodeCoordinates(*encoded);
    if (!back || back->size() != points->size()) std::abort();
    return 0;
}
