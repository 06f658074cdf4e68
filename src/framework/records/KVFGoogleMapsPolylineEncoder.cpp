/*
 * Converts lists of coordinates to and from compact text. The real work is done on plain
 * latitude/longitude pairs, and the KVLocation functions only wrap it. Encoding writes each point
 * as its difference from the one before, and decoding adds the differences up again, so the points
 * depend on all earlier ones. For that reason a single bad value rejects the whole text and no
 * partial trace is returned.
 */
#include "framework/records/KVFGoogleMapsPolylineEncoder.h"

#include <cmath>
#include <cstdint>

#include "framework/records/KVLocation.h"

namespace {

// One signed value; false when the text is malformed. A 32-bit value needs at most seven
// 5-bit chunks, so a longer run is rejected instead of shifting past the integer's width.
bool readValue(std::string_view text, std::size_t& pos, std::int32_t& out) {
    std::uint32_t bits = 0;
    int shift = 0;
    while (true) {
        if (pos >= text.size()) return false;  // value cut off
        int c = static_cast<unsigned char>(text[pos]) - 63;
        if (c < 0 || c > 63) return false;
        ++pos;
        if (shift > 30) return false;
        bits |= static_cast<std::uint32_t>(c & 31) << shift;
        shift += 5;
        // A chunk of 31 or less lacks the continuation bit 32 and so ends the value.
        if (c <= 31) break;
    }
    // The lowest bit carries the sign and the rest the magnitude: 200 gives 100, and 1 gives ~0,
    // which is -1.
    std::int32_t half = static_cast<std::int32_t>(bits >> 1);
    out = (bits & 1) ? ~half : half;
    return true;
}

void appendValue(std::string& text, std::int32_t d) {
    // Folds the sign into the lowest bit so that small negative numbers stay short too: 1 becomes
    // 2 and -1 becomes 1. The shift is done unsigned to avoid signed overflow.
    std::uint32_t v = (static_cast<std::uint32_t>(d) << 1) ^ static_cast<std::uint32_t>(d >> 31);
    while (v >= 32) {
        // Lowest five bits go first, marked with 32 as "more follows". For a difference of 100, v
        // is 200: the chunk 8 is written as 40 + 63 = 'g', then the remaining 6 as 'E'.
        text.push_back(static_cast<char>(((v & 31) | 32) + 63));
        v >>= 5;
    }
    text.push_back(static_cast<char>(v + 63));
}

}  // namespace

bool KVFGoogleMapsPolylineEncoder::isValidCoordinate(double latitude, double longitude) {
    // The 180th meridian is accepted only as +180, so it has one form. NaN fails the comparisons
    // and is invalid.
    return latitude >= -90.0 && latitude <= 90.0 && longitude > -180.0 && longitude <= 180.0;
}

std::optional<std::vector<KVFGoogleMapsPolylineEncoder::Coordinate>>
KVFGoogleMapsPolylineEncoder::decodeCoordinates(std::string_view text) {
    std::vector<Coordinate> points;
    float latSum = 0, lonSum = 0;  // single-precision sums, as the service's clients keep them
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::int32_t dLat = 0, dLon = 0;
        if (!readValue(text, pos, dLat)) return std::nullopt;
        if (!readValue(text, pos, dLon)) return std::nullopt;  // pair cut in half
        latSum += static_cast<float>(dLat);
        lonSum += static_cast<float>(dLon);
        Coordinate c;
        c.latitude = static_cast<float>(static_cast<double>(latSum) * 0.00001);
        c.longitude = static_cast<float>(static_cast<double>(lonSum) * 0.00001);
        // The check applies to the summed position, as a difference alone says nothing about the
        // range.
        if (!isValidCoordinate(c.latitude, c.longitude)) return std::nullopt;
        points.push_back(c);
    }
    if (points.empty()) return std::nullopt;
    return points;
}

std::optional<std::string> KVFGoogleMapsPolylineEncoder::encodeCoordinates(
    const std::vector<Coordinate>& points) {
    if (points.empty()) return std::nullopt;
    // Each coordinate is rounded to whole 1e-5 degrees before the differences are taken, so the
    // rounding errors never add up along the trace.
    std::string text;
    // Starting from zero makes the first pair an absolute position: latitudes 52.0 and 52.5 are
    // written as 5200000 and then 50000.
    std::int64_t prevLat = 0, prevLon = 0;
    for (const auto& p : points) {
        std::int64_t lat = std::llround(static_cast<double>(p.latitude) * 100000.0);
        std::int64_t lon = std::llround(static_cast<double>(p.longitude) * 100000.0);
        // Between valid points a difference is at most 36000000 units, which fits in 32 bits.
        appendValue(text, static_cast<std::int32_t>(lat - prevLat));
        appendValue(text, static_cast<std::int32_t>(lon - prevLon));
        prevLat = lat;
        prevLon = lon;
    }
    return text;
}

bool KVFGoogleMapsPolylineEncoder::isValidLocation(const KVLocation& point) {
    return isValidCoordinate(point.latitude(), point.longitude());
}

std::shared_ptr<std::vector<std::shared_ptr<KVLocation>>> KVFGoogleMapsPolylineEncoder::decodePolylineOfGoogleMaps(
    std::string_view text) {
    auto coordinates = decodeCoordinates(text);
    if (!coordinates) return nullptr;
    auto points = std::make_shared<std::vector<std::shared_ptr<KVLocation>>>();
    points->reserve(coordinates->size());
    for (const auto& c : *coordinates) {
        // Only the position is known from the text; the other fields keep what a new KVLocation
        // starts with.
        auto p = std::make_shared<KVLocation>();
        p->setLatitude(c.latitude);
        p->setLongitude(c.longitude);
        points->push_back(p);
    }
    return points;
}

std::optional<std::string> KVFGoogleMapsPolylineEncoder::encodePolylineForGoogleMaps(
    const std::vector<std::shared_ptr<KVLocation>>& points) {
    std::vector<Coordinate> coordinates;
    coordinates.reserve(points.size());
    // Null entries are left out, and the next point is then measured from the last one kept. A
    // list of nothing but nulls ends as nullopt, like an empty one.
    for (const auto& p : points)
        if (p) coordinates.push_back({p->latitude(), p->longitude()});
    return encodeCoordinates(coordinates);
}
