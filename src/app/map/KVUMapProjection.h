#pragma once
// The spherical Mercator projection the map engines draw in: the world as a square of 2^28
// map points, x growing east from the antimeridian, y growing south from the northern limit.
// The map layer's own projection (ui/map/MapGeometry.h) under the names the map view uses.
#include <algorithm>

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

    // The region a map of `size` points shows when the box fills the rectangle `within` of it
    // (as far as the box's proportions let it) and is centred there. A box narrower than
    // `minimumSpan` map points each way is taken as that wide.
    static KVUMapRegion regionShowingBoxWithin(const KVUMapRegion& box, ui::Size size, const ui::Rect& within,
                                               double minimumSpan) {
        const KVUMapPoint ne = mapPointForCoordinate(box.northEast);
        const KVUMapPoint sw = mapPointForCoordinate(box.southWest);
        const double w = std::max(ne.x - sw.x, minimumSpan), h = std::max(sw.y - ne.y, minimumSpan);
        const double scale = std::min(std::max(within.width(), 1.0f) / w, std::max(within.height(), 1.0f) / h);
        const double left = (ne.x + sw.x) / 2 - within.midX() / scale;
        const double top = (ne.y + sw.y) / 2 - within.midY() / scale;
        return {coordinateForMapPoint({left + size.width / scale, top}), coordinateForMapPoint({left, top + size.height / scale})};
    }
};
