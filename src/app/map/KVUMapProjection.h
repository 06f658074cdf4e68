#pragma once
// The spherical Mercator projection the map engines draw in: the world as a square of 2^28
// map points, x growing east from the antimeridian, y growing south from the northern limit.
#include "app/map/KVUMapRegion.h"

struct KVUMapPoint {
    double x = 0;
    double y = 0;
};

class KVUMapProjection {
public:
    static constexpr double kWorldSize = 268435456.0;    // map points along each side (2^28)
    static constexpr double kMaxLatitude = 85.0511287798;  // degrees: the square's edges
    static constexpr double kEarthRadius = 6378137.0;     // m, the projection's sphere

    // Latitudes beyond the limit land on the edge.
    static KVUMapPoint mapPointForCoordinate(const KVUMapCoordinate& coordinate);
    static KVUMapCoordinate coordinateForMapPoint(const KVUMapPoint& point);
    // Metres on the ground that one map point spans there.
    static double metersPerMapPointAtLatitude(double latitude);
};
