#pragma once
// Geometry of the map: coordinates in degrees, regions as a centre and a span, and map points
// of the spherical Mercator projection, the world as a square of 2^28 map points (x east from
// the antimeridian, y south from the northern limit). Map rectangles are half-open boxes in map
// points; the null rectangle stands for "nothing" (its origin is infinite).
#include <cmath>
#include <limits>

namespace ui {

struct LocationCoordinate2D {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const LocationCoordinate2D&) const = default;
};

struct CoordinateSpan {
    double latitudeDelta = 0;
    double longitudeDelta = 0;
    bool operator==(const CoordinateSpan&) const = default;
};

struct CoordinateRegion {
    LocationCoordinate2D center;
    CoordinateSpan span;
    bool operator==(const CoordinateRegion&) const = default;
};

struct MapPoint {
    double x = 0;
    double y = 0;
    bool operator==(const MapPoint&) const = default;
};

struct MapSize {
    double width = 0;
    double height = 0;
    bool operator==(const MapSize&) const = default;
};

struct MapRect {
    MapPoint origin;
    MapSize size;
    MapRect() = default;
    MapRect(MapPoint o, MapSize s) : origin(o), size(s) {}
    MapRect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
    bool operator==(const MapRect&) const = default;
    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    bool isNull() const { return std::isinf(origin.x) || std::isinf(origin.y); }
};

// The projection's constants.
inline constexpr double kMapWorldSize = 268435456.0;        // map points along each side (2^28)
inline constexpr double kMapMaxLatitude = 85.0511287798;    // degrees: the square's edges
inline constexpr double kMercatorEarthRadius = 6378137.0;   // m, the projection's sphere
// A zoom scale of 1 (one screen point per map point) is tile zoom level 20.
inline constexpr int kMapZoomLevelAtScaleOne = 20;
inline constexpr double kMapTileSize = 256;                  // points per map tile side

MapRect mapRectNull();
MapRect mapRectWorld();
MapSize mapSizeWorld();

// Latitudes beyond the projection's limit land on its edge.
MapPoint mapPointForCoordinate(const LocationCoordinate2D& coordinate);
LocationCoordinate2D coordinateForMapPoint(const MapPoint& point);
// The longitude of a map point depends on its x alone.
double longitudeForMapX(double x);
// Distance on the ground between the coordinates of two map points (the program's one
// geodesic distance).
double metersBetweenMapPoints(const MapPoint& a, const MapPoint& b);
// Metres on the ground that one map point spans at a latitude.
double metersPerMapPointAtLatitude(double latitude);

// Grows (negative d) or shrinks the rectangle by d on each side; null stays null.
MapRect mapRectInset(const MapRect& rect, double dx, double dy);
// Whether the boxes share a point; edges count, so a box of zero height (a level segment)
// meets what it touches. Null meets nothing.
bool mapRectIntersectsRect(const MapRect& a, const MapRect& b);
// The common part, or null.
MapRect mapRectIntersection(const MapRect& a, const MapRect& b);
MapRect mapRectUnion(const MapRect& a, const MapRect& b);
bool mapRectContainsPoint(const MapRect& rect, const MapPoint& point);
// The box spanned by two points.
MapRect mapRectSpanning(const MapPoint& a, const MapPoint& b);

// The map rectangle a region covers, and the region of a map rectangle.
MapRect mapRectForCoordinateRegion(const CoordinateRegion& region);
CoordinateRegion coordinateRegionForMapRect(const MapRect& rect);
// A region of the given extent on the ground around a centre.
CoordinateRegion coordinateRegionMakeWithDistance(const LocationCoordinate2D& center, double latitudinalMeters,
                                                  double longitudinalMeters);

// The width of a main road, in map points, drawn at a zoom scale (screen points per map point):
// a few points wide when zoomed out, growing slowly towards the street level.
double roadWidthAtZoomScale(double zoomScale);
// The (fractional) tile zoom level of a zoom scale, and back.
double zoomLevelForZoomScale(double zoomScale);
double zoomScaleForZoomLevel(double zoomLevel);

}  // namespace ui
