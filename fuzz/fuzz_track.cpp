// GPX and NMEA tracks: a file is refused with a reason, or handed over whole and in time order;
// a GPX file is read as expat reads it.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/location/GpxReader.h"
#include "platform/location/NmeaReader.h"
#include "platform/location/Track.h"

#include "ExpatGpxReference.h"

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

// The same text fed in blocks (their size taken from the text) reads as the same track or the same
// fault; malformed XML may be named differently where it is cut, but is refused all the same.
static void checkInBlocks(std::string_view text, const platform::TrackReadResult& whole) {
    const std::size_t block = 1 + (text.empty() ? 0 : static_cast<unsigned char>(text.back()) % 61);
    platform::GpxReader reader;
    for (std::size_t i = 0; i < text.size(); i += block)
        if (!reader.feed(text.substr(i, block))) break;
    const platform::TrackReadResult split = reader.finish();
    if (split.ok() != whole.ok()) std::abort();
    if (whole.ok()) {
        if (split.track.name != whole.track.name || split.track.points.size() != whole.track.points.size()) std::abort();
    } else if (whole.error->reason.rfind("XML error", 0) != 0 || split.error->reason.rfind("XML error", 0) != 0) {
        if (split.error->line != whole.error->line || split.error->reason != whole.error->reason) std::abort();
    }
}

// The same decision as expat's, and where the XML is taken, the same track or the same fault. A
// document type is left out: its declarations are skipped unread (expat reads them).
static void checkAgainstExpat(std::string_view text, const platform::TrackReadResult& ours) {
    if (text.find("<!DOCTYPE") != std::string_view::npos) return;
    const platform::TrackReadResult theirs = expat_reference::parse(text);
    if (ours.ok() != theirs.ok()) std::abort();
    if (ours.ok()) {
        const auto& a = ours.track;
        const auto& b = theirs.track;
        if (a.name != b.name || a.points.size() != b.points.size()) std::abort();
        for (std::size_t i = 0; i < a.points.size(); ++i) {
            const auto& p = a.points[i];
            const auto& q = b.points[i];
            if (std::memcmp(&p.latitude, &q.latitude, sizeof p.latitude) != 0 ||
                std::memcmp(&p.longitude, &q.longitude, sizeof p.longitude) != 0 || std::memcmp(&p.time, &q.time, sizeof p.time) != 0 ||
                p.elevation != q.elevation || p.horizontalAccuracy != q.horizontalAccuracy ||
                p.verticalAccuracy != q.verticalAccuracy || p.course != q.course || p.speed != q.speed ||
                p.heartRate != q.heartRate || p.cadence != q.cadence)
                std::abort();
        }
        return;
    }
    const bool xmlOurs = ours.error->reason.rfind("XML error", 0) == 0, xmlTheirs = theirs.error->reason.rfind("XML error", 0) == 0;
    if (xmlOurs != xmlTheirs) std::abort();
    if (!xmlOurs && (ours.error->line != theirs.error->line || ours.error->reason != theirs.error->reason)) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const platform::TrackReadResult whole = platform::GpxReader::parse(text);
    check(whole);
    checkInBlocks(text, whole);
    checkAgainstExpat(text, whole);
    check(platform::NmeaReader::parse(text));
    check(platform::readTrackText(text));
    return 0;
}
