/*
 * Converts between degrees and a square Mercator world, and gives the ground length of one map
 * point at a latitude.
 */
#include "app/map/KVUMapProjection.h"

#include <algorithm>
#include <cmath>
#include <numbers>

KVUMapPoint KVUMapProjection::mapPointForCoordinate(const KVUMapCoordinate& c) {
    // Clamped because the logarithm below grows without bound towards the poles.
    const double lat = std::clamp(c.latitude, -kMaxLatitude, kMaxLatitude) * std::numbers::pi / 180.0;
    const double x = (c.longitude + 180.0) / 360.0 * kWorldSize;
    const double y = (1.0 - std::log(std::tan(lat) + 1.0 / std::cos(lat)) / std::numbers::pi) / 2.0 * kWorldSize;
    return {x, y};
}

KVUMapCoordinate KVUMapProjection::coordinateForMapPoint(const KVUMapPoint& p) {
    // y = 0 gives pi, the northern limit; half the world size gives 0, the equator.
    const double n = std::numbers::pi * (1.0 - 2.0 * p.y / kWorldSize);
    return {std::atan(std::sinh(n)) * 180.0 / std::numbers::pi, p.x / kWorldSize * 360.0 - 180.0};
}

double KVUMapProjection::metersPerMapPointAtLatitude(double latitude) {
    const double circumference = 2.0 * std::numbers::pi * kEarthRadius;
    return circumference * std::cos(latitude * std::numbers::pi / 180.0) / kWorldSize;
}
