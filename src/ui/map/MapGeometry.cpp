/*
 * Converts between degrees, Mercator map points and rectangles of map points, and between zoom
 * scales and tile zoom levels. Regions and ground distances are built on the same pair of point
 * conversions, so a region's corners agree with points projected one by one. A rectangle with an
 * infinite origin means nothing, and operations such as union deal with it before any arithmetic.
 * The state kept between calls is small per-thread caches of recent answers, which save work
 * without changing results.
 */
#include "ui/map/MapGeometry.h"

#include <algorithm>
#include <limits>
#include <numbers>

#include "platform/Geo.h"

namespace ui {

namespace {

constexpr double kDegreesToRadians = std::numbers::pi / 180.0;

// Road widths on screen: this many points at zoom level 10, growing by the factor per level,
// within the bounds.
constexpr double kRoadPointsAtLevelTen = 3.0;
constexpr double kRoadGrowthPerLevel = 1.1;
constexpr double kRoadMinPoints = 3.0;
constexpr double kRoadMaxPoints = 12.0;

}  // namespace

MapRect mapRectNull() {
    // isNull() looks at the origin alone, so a rectangle of zero size at a finite origin is not
    // null.
    const double inf = std::numeric_limits<double>::infinity();
    return {inf, inf, 0, 0};
}

MapRect mapRectWorld() { return {0, 0, kMapWorldSize, kMapWorldSize}; }

MapSize mapSizeWorld() { return {kMapWorldSize, kMapWorldSize}; }

MapPoint mapPointForCoordinate(const LocationCoordinate2D& c) {
    // A new position is projected for the rider's dot and again for the map's centre, with the
    // trace's own (float) coordinate between: the last two answers are kept per thread.
    struct Answer {
        double latitude, longitude;
        MapPoint point;
    };
    constexpr double kNone = std::numeric_limits<double>::quiet_NaN();  // equal to nothing
    thread_local Answer recent[2] = {{kNone, kNone, {}}, {kNone, kNone, {}}};
    thread_local unsigned next = 0;
    // The key is the latitude as given, before clamping, and it is compared exactly. The NaN start
    // values match no coordinate, so an unfilled slot never answers.
    for (const Answer& r : recent)
        if (r.latitude == c.latitude && r.longitude == c.longitude) return r.point;
    // Clamped first because the tangent and 1/cos grow without bound towards the poles. Longitude
    // is neither clamped nor wrapped, so 190 degrees lands east of the square. Latitude 0,
    // longitude 0 gives x = y = 134217728, the middle of the world.
    const double lat = std::clamp(c.latitude, -kMapMaxLatitude, kMapMaxLatitude) * kDegreesToRadians;
    const double x = (c.longitude + 180.0) / 360.0 * kMapWorldSize;
    const double y = (1.0 - std::log(std::tan(lat) + 1.0 / std::cos(lat)) / std::numbers::pi) / 2.0 * kMapWorldSize;
    recent[next++ % 2] = Answer{c.latitude, c.longitude, {x, y}};
    return {x, y};
}

LocationCoordinate2D coordinateForMapPoint(const MapPoint& p) {
    // Undoes the projection: y = 0 gives n = pi and a latitude of about 85.05, and the middle of
    // the square gives 0.
    const double n = std::numbers::pi * (1.0 - 2.0 * p.y / kMapWorldSize);
    return {std::atan(std::sinh(n)) / kDegreesToRadians, longitudeForMapX(p.x)};
}

double longitudeForMapX(double x) { return x / kMapWorldSize * 360.0 - 180.0; }

double metersBetweenMapPoints(const MapPoint& a, const MapPoint& b) {
    // Measured between coordinates because a length in map points stands for less ground the
    // farther it lies from the equator.
    const LocationCoordinate2D ca = coordinateForMapPoint(a);
    const LocationCoordinate2D cb = coordinateForMapPoint(b);
    return platform::geo::distanceMeters(ca.latitude, ca.longitude, cb.latitude, cb.longitude);
}

double metersPerMapPointAtLatitude(double latitude) {
    const double circumference = 2.0 * std::numbers::pi * kMercatorEarthRadius;
    // About 0.149 m at the equator, and half that at 60 degrees.
    return circumference * std::cos(latitude * kDegreesToRadians) / kMapWorldSize;
}

MapRect mapRectInset(const MapRect& r, double dx, double dy) {
    // Without this the origin would stay infinite but the size would change, and the result would
    // no longer equal mapRectNull().
    if (r.isNull()) return r;
    return {r.origin.x + dx, r.origin.y + dy, r.size.width - 2 * dx, r.size.height - 2 * dy};
}

bool mapRectIntersectsRect(const MapRect& a, const MapRect& b) {
    // Two null rectangles would otherwise pass, since infinity <= infinity holds.
    if (a.isNull() || b.isNull()) return false;
    return std::max(a.minX(), b.minX()) <= std::min(a.maxX(), b.maxX()) &&
           std::max(a.minY(), b.minY()) <= std::min(a.maxY(), b.maxY());
}

MapRect mapRectIntersection(const MapRect& a, const MapRect& b) {
    // Rectangles that merely touch get past this and give a box of zero width or height, not null.
    if (!mapRectIntersectsRect(a, b)) return mapRectNull();
    const double x0 = std::max(a.minX(), b.minX());
    const double y0 = std::max(a.minY(), b.minY());
    return {x0, y0, std::min(a.maxX(), b.maxX()) - x0, std::min(a.maxY(), b.maxY()) - y0};
}

MapRect mapRectUnion(const MapRect& a, const MapRect& b) {
    // Null is the neutral element, so a union can be gathered starting from mapRectNull(). In the
    // arithmetic below, its infinite far edge would make the size infinite.
    if (a.isNull()) return b;
    if (b.isNull()) return a;
    const double x0 = std::min(a.minX(), b.minX());
    const double y0 = std::min(a.minY(), b.minY());
    return {x0, y0, std::max(a.maxX(), b.maxX()) - x0, std::max(a.maxY(), b.maxY()) - y0};
}

bool mapRectContainsPoint(const MapRect& r, const MapPoint& p) {
    // The far edges are left out, so a point on the border of two adjoining boxes belongs to one
    // of them, and a box of zero width or height contains nothing.
    return !r.isNull() && p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}

MapRect mapRectSpanning(const MapPoint& a, const MapPoint& b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x), std::abs(a.y - b.y)};
}

MapRect mapRectForCoordinateRegion(const CoordinateRegion& region) {
    const MapPoint nw = mapPointForCoordinate({region.center.latitude + region.span.latitudeDelta / 2,
                                               region.center.longitude - region.span.longitudeDelta / 2});
    const MapPoint se = mapPointForCoordinate({region.center.latitude - region.span.latitudeDelta / 2,
                                               region.center.longitude + region.span.longitudeDelta / 2});
    return mapRectSpanning(nw, se);
}

CoordinateRegion coordinateRegionForMapRect(const MapRect& rect) {
    const LocationCoordinate2D nw = coordinateForMapPoint(rect.origin);
    const LocationCoordinate2D se = coordinateForMapPoint({rect.maxX(), rect.maxY()});
    // The middle in map points, not the mean of the two latitudes: for the northern half of the
    // world it is about 66.5 degrees, where the mean is about 42.5. Turning the region back into a
    // rectangle therefore need not give the same one.
    const LocationCoordinate2D center = coordinateForMapPoint({rect.midX(), rect.midY()});
    return {center, {nw.latitude - se.latitude, se.longitude - nw.longitude}};
}

CoordinateRegion coordinateRegionMakeWithDistance(const LocationCoordinate2D& center, double latitudinalMeters,
                                                  double longitudinalMeters) {
    const double metersPerDegreeLatitude = platform::geo::kEarthRadiusMeters * kDegreesToRadians;
    // The lower limit keeps the division finite at the poles. At 60 degrees the same metres take
    // twice the degrees of longitude that they take at the equator.
    const double cosLat = std::max(std::cos(center.latitude * kDegreesToRadians), 1e-6);
    return {center, {latitudinalMeters / metersPerDegreeLatitude, longitudinalMeters / (metersPerDegreeLatitude * cosLat)}};
}

// Each doubling of the scale is one level: a scale of 0.25 gives -2 + 20 = 18.
double zoomLevelForZoomScale(double zoomScale) { return std::log2(zoomScale) + kMapZoomLevelAtScaleOne; }

double zoomScaleForZoomLevel(double zoomLevel) { return std::exp2(zoomLevel - kMapZoomLevelAtScaleOne); }

double roadWidthAtZoomScale(double zoomScale) {
    // Written this way round so that NaN also returns 0. A scale that passes is positive and
    // cannot match the cache's starting 0.
    if (!(zoomScale > 0)) return 0;
    // Asked at each position, at a zoom that seldom changes: the last answer is kept per thread.
    thread_local double lastScale = 0, lastWidth = 0;
    if (zoomScale == lastScale) return lastWidth;
    // At scale 0.5 the level is 19: 3 * 1.1^9 is about 7.07 points, which divided by the scale is
    // about 14.1 map points. The lower bound holds up to level 10, the upper one from about level
    // 24.5.
    const double points = std::clamp(kRoadPointsAtLevelTen * std::pow(kRoadGrowthPerLevel, zoomLevelForZoomScale(zoomScale) - 10),
                                     kRoadMinPoints, kRoadMaxPoints);
    lastScale = zoomScale;
    lastWidth = points / zoomScale;
    return lastWidth;
}

}  // namespace ui
