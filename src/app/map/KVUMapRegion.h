#pragma once
// Positions and areas on a map, in degrees (double precision, as the map engines take them).

struct KVUMapCoordinate {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const KVUMapCoordinate&) const = default;
};

// A bounding box, north-east corner first (the layout of the visible region, of zoomToRegion
// and of the offline tile downloader's box).
struct KVUMapRegion {
    KVUMapCoordinate northEast;
    KVUMapCoordinate southWest;
    bool operator==(const KVUMapRegion&) const = default;
};
