#pragma once
// Positions and areas on a map, in degrees (double precision, as the map engines take them).
#include "ui/map/MapGeometry.h"

// The map layer's coordinate, so that engines hand coordinates to their maps unchanged.
using KVUMapCoordinate = ui::LocationCoordinate2D;

// A bounding box, north-east corner first (the layout of the visible region, of zoomToRegion
// and of the offline tile downloader's box).
struct KVUMapRegion {
    KVUMapCoordinate northEast;
    KVUMapCoordinate southWest;
    bool operator==(const KVUMapRegion&) const = default;
};
