#include "platform/Geo.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform::geo {
namespace {
constexpr double kRad = std::numbers::pi / 180.0;

// Sine and cosine of a latitude: every position is measured against a few others, so the last
// latitudes' values are kept per thread (the same values, computed once).
struct LatitudeTrig {
    double sin, cos;
};
LatitudeTrig trigOf(double lat) {
    struct Entry {
        double lat;
        LatitudeTrig trig;
    };
    thread_local Entry recent[8] = {{0, {0, 1}}, {0, {0, 1}}, {0, {0, 1}}, {0, {0, 1}},
                                    {0, {0, 1}}, {0, {0, 1}}, {0, {0, 1}}, {0, {0, 1}}};
    thread_local unsigned next = 0;
    for (const Entry& e : recent)
        if (e.lat == lat) return e.trig;
    const double p = lat * kRad;
    const LatitudeTrig t{std::sin(p), std::cos(p)};
    recent[next++ % 8] = Entry{lat, t};
    return t;
}

double haversine(double lat1, double lon1, double lat2, double lon2) {
    const double p1 = lat1 * kRad, p2 = lat2 * kRad;
    const double sdp = std::sin((p2 - p1) / 2.0);
    const double sdl = std::sin((lon2 - lon1) * kRad / 2.0);
    double a = sdp * sdp + trigOf(lat1).cos * trigOf(lat2).cos * sdl * sdl;
    a = std::clamp(a, 0.0, 1.0);  // rounding can push antipodal points just past 1
    return 2.0 * kEarthRadiusMeters * std::asin(std::sqrt(a));
}
}  // namespace

double distanceMeters(double lat1, double lon1, double lat2, double lon2) {
    // Each new position is measured against the same previous one by several checks (minimum
    // step, plausibility, speed, distance): the last few answers are kept per thread.
    struct Answer {
        double lat1, lon1, lat2, lon2, meters;
    };
    thread_local Answer recent[4] = {};
    thread_local unsigned next = 0;
    for (const Answer& r : recent)
        if ((r.lat1 == lat1 && r.lon1 == lon1 && r.lat2 == lat2 && r.lon2 == lon2) ||
            (r.lat1 == lat2 && r.lon1 == lon2 && r.lat2 == lat1 && r.lon2 == lon1))  // the same either way
            return r.meters;
    const double meters = haversine(lat1, lon1, lat2, lon2);
    recent[next++ % 4] = Answer{lat1, lon1, lat2, lon2, meters};
    return meters;
}

double bearingDegrees(double lat1, double lon1, double lat2, double lon2) {
    if (lat1 == lat2 && lon1 == lon2) return -1;
    const LatitudeTrig t1 = trigOf(lat1), t2 = trigOf(lat2);
    const double dl = (lon2 - lon1) * kRad;
    const double y = std::sin(dl) * t2.cos;
    const double x = t1.cos * t2.sin - t1.sin * t2.cos * std::cos(dl);
    double b = std::atan2(y, x) / kRad;
    if (b < 0) b += 360.0;
    if (b >= 360.0) b -= 360.0;
    return b;
}

double clampedLatitude(double latitude) { return std::isnan(latitude) ? 0.0 : std::clamp(latitude, -90.0, 90.0); }

double clampedLongitude(double longitude) { return std::isnan(longitude) ? 0.0 : std::clamp(longitude, -180.0, 180.0); }

}  // namespace platform::geo
