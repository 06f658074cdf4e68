// GPX and NMEA tracks: a file is refused with a reason, or handed over whole and in time order.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/location/GpxReader.h"
#include "platform/location/NmeaReader.h"
#include "platform/location/Track.h"

static void check(const platform::TrackReadResult& r) {
    if (!r.ok()) {
        if (!r.track.points.empty() || r.error->reason.empty()) std::abort();
        return;
    }
    if (r.track.points.empty()) std::abort();
    double last = -INFINITY;
    for (const auto& p : r.track.points) {
        if (!(std::fabs(p.latitude) <= 90) || !(std::fabs(p.longitude) <= 180)) std::abort();
        if (!(p.time >= last)) std::abort();
        last = p.time;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check(platform::GpxReader::parse(text));
    check(platform::NmeaReader::parse(text));
    check(platform::readTrackText(text));
    return 0;
}
