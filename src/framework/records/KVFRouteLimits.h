#pragma once
// What a route can measure at all. A figure beyond these, or one that is not a number, is
// damage (a broken or forged answer), not a route: the readers of the web service's answers
// take it as missing, the way the position readers treat a value no receiver gives
// (platform/location/ReceiverLimits.h).
#include <cmath>

#include "framework/records/KVFGoogleMapsPolylineEncoder.h"

struct KVFRouteLimits {
    // metres: once round the equator; no route to ride is longer
    static constexpr double kLongestRouteMeters = 40075000;
    // metres: a route climbs (or drops) less than its length
    static constexpr double kLargestRouteClimbMeters = kLongestRouteMeters;

    static bool isRouteLength(double metres) {
        return std::isfinite(metres) && metres >= 0 && metres <= kLongestRouteMeters;
    }
    static bool isRouteClimb(double metres) {
        return std::isfinite(metres) && metres >= 0 && metres <= kLargestRouteClimbMeters;
    }
    // A place on the earth, as a route's points and ends must be (the polyline's rule).
    static bool isEarthCoordinate(double latitude, double longitude) {
        return KVFGoogleMapsPolylineEncoder::isValidCoordinate(latitude, longitude);
    }
};
