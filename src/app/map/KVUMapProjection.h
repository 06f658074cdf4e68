#pragma once
// The spherical Mercator projection the map engines draw in: the world as a square of 2^28
// map points, x growing east from the antimeridian, y growing south from the northern limit.
// The map layer's own projection (ui/map/MapGeometry.h) under the names the map view uses.
#include "app/map/KVUMapRegion.h"
#include "ui/map/MapGeometry.h"

using KVUMapPoint = ui::MapPoint;

class KVUMapProjection {
public:
    static constexpr double kWorldSize = ui::kMapWorldSize;
    static constexpr double kMaxLatitude = ui::kMapMaxLatitude;
    static constexpr double kEarthRadius = ui::kMercatorEarthRadius;

    // Latitudes beyond the limit land on the edge.
    static KVUMapPoint mapPointForCoordinate(const KVUMapCoordinate& coordinate) { return ui::mapPointForCoordinate(coordinate); }
    static KVUMapCoordinate coordinateForMapPoint(const KVUMapPoint& point) { return ui::coordinateForMapPoint(point); }
    // Metres on the ground that one map point spans there.
    static double metersPerMapPointAtLatitude(double latitude) { return ui::metersPerMapPointAtLatitude(latitude); }
};
