#pragma once
// The tile map: square map tiles of one tile source (a tile server, or a tile database on this
// machine) at a zoom level between the source's limits, with overlays drawn over the tiles
// (path layers, veils), markers over those, and the user's position. The map turns as a whole
// for a compass heading while its markers stay upright. The user drags it and double-taps to
// zoom in; a delegate hears moves, the end of a touch, zooms, double taps and taps on markers.
//
// Zoom levels are those of the tiles: level z shows the world 256 x 2^z points wide (scale
// 2^(z - 20) screen points per map point of MapGeometry.h); between whole levels the nearest
// level's tiles are drawn scaled. Tiles load on the tile loader's threads; the main thread only
// paints what has arrived (lower levels stand in meanwhile). Overlays draw on the main thread
// while the map paints. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/net/TileLoader.h"
#include "ui/Label.h"
#include "ui/View.h"
#include "ui/map/MapAnnotation.h"
#include "ui/map/MapMarkPlacement.h"
#include "ui/map/MapGeometry.h"
#include "ui/map/MapMarkViews.h"
#include "ui/map/MapTileLayer.h"

namespace ui {

class TileMapView;
class PanGestureRecognizer;

// What the tile map tells its delegate; everything has a default (nothing).
class TileMapViewDelegate {
public:
    virtual ~TileMapViewDelegate() = default;
    // The region moved under the user's finger (called for every step of a drag).
    virtual void mapViewRegionDidChange(TileMapView& map) { (void)map; }
    // A touch on the map ended.
    virtual void afterMapTouch(TileMapView& map) { (void)map; }
    // The map zoomed by a factor (above 1: closer) about a point of the map.
    virtual void afterMapZoomByFactorNear(TileMapView& map, double factor, Point center) { (void)map, (void)factor, (void)center; }
    // A double tap; without a delegate the map zooms in itself.
    virtual void doubleTapOnMapAt(TileMapView& map, Point point) { (void)map, (void)point; }
    virtual void tapOnMarkerOnMap(const std::shared_ptr<MapAnnotation>& marker, TileMapView& map) { (void)marker, (void)map; }
};

// Drawn over the tiles and under the markers, in the overlay layer's order (bottom first).
class TileMapOverlay {
public:
    virtual ~TileMapOverlay() = default;
    // ctx's user space is the map's own points, north up, (0, 0) at its top left.
    virtual void drawInMap(GraphicsContext& ctx, const TileMapView& map) = 0;
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }

private:
    bool hidden_ = false;
};

// A veil of one colour over the whole map.
class TileMapFillOverlay : public TileMapOverlay {
public:
    explicit TileMapFillOverlay(const Color& color) : color_(color) {}
    void drawInMap(GraphicsContext& ctx, const TileMapView& map) override;
    const Color& color() const { return color_; }

private:
    Color color_;
};

class TileMapView : public View {
public:
    static constexpr double kAnimationDuration = 0.3;  // s, of an animated zoom
    static constexpr double kMaxZoomLimit = 21;        // no source goes deeper
    // A box is fitted this many times smaller than the map, leaving room around it.
    static constexpr double kFitRoom = 1.13;
    // The attribution of the tiles: this far from the left and the bottom edge.
    static constexpr float kAttributionLeft = 6;
    static constexpr float kAttributionBottom = 4;

    // North-east and south-west corners of what the map shows.
    struct BoundingBox {
        LocationCoordinate2D northEast;
        LocationCoordinate2D southWest;
    };
    using ZoomAnimationDone = std::function<void(double factor, Point center)>;

    explicit TileMapView(const Rect& frame = {}, platform::TileLoader& loader = platform::TileLoader::shared());
    ~TileMapView() override;
    std::string className() const override { return "TileMapView"; }

    // A plain observer: whoever sets it clears it before going away. Null: no events.
    void setDelegate(TileMapViewDelegate* delegate) { delegate_ = delegate; }
    TileMapViewDelegate* delegate() const { return delegate_; }

    // ---- tiles and zoom ----
    // The source's attribution shows in the map's bottom left corner.
    void setTileSource(const platform::TileSource& source);
    const platform::TileSource& tileSource() const { return tiles_.source(); }
    // Forgets the tiles in memory, so that none of a former source is ever shown.
    void removeAllCachedImages();
    MapTileLayer& tileLayer() { return tiles_; }
    const std::shared_ptr<Label>& attributionLabel() const { return attribution_; }
    double minZoom() const { return minZoom_; }
    double maxZoom() const { return maxZoom_; }
    // The limits keep the zoom between them (a reversed pair is taken in order).
    void setMinZoom(double zoom);
    void setMaxZoom(double zoom);
    double zoom() const { return zoom_; }
    void setZoom(double zoom);
    // Screen points per map point.
    double zoomScale() const;
    double metersPerPixel() const;
    // The factor to the next whole zoom level, 0 at the deepest level allowed.
    double nextNativeZoomFactor() const;
    // Zooms by the factor about a point of the map; the point stays where it is. An animated
    // zoom calls done when it has ended. The delegate hears afterMapZoomByFactorNear.
    void zoomByFactorNear(double factor, Point center, bool animated, ZoomAnimationDone done = {});

    // ---- where it looks ----
    LocationCoordinate2D centerCoordinate() const { return coordinateForMapPoint(center_); }
    // Moves to the coordinate, keeping the zoom.
    void moveToCoordinate(const LocationCoordinate2D& coordinate);
    // Shows the box between the corners with room around it (kFitRoom), as close as the zoom
    // limits allow.
    void zoomWithBoundsNorthEastSouthWest(const LocationCoordinate2D& northEast, const LocationCoordinate2D& southWest);
    BoundingBox screenBoundingBox() const;
    MapRect visibleMapRect() const;
    // Map points (MapGeometry's projection) and the map's own points.
    static MapPoint projectedPointForCoordinate(const LocationCoordinate2D& coordinate) { return mapPointForCoordinate(coordinate); }
    Point pointForProjectedPoint(const MapPoint& point) const;
    Point pointForCoordinate(const LocationCoordinate2D& coordinate) const;
    LocationCoordinate2D coordinateForPoint(Point point) const;

    // ---- rotation (radians, the map turns about its centre) ----
    float rotation() const { return rotation_; }
    void setRotation(float radians);

    // ---- the overlay layer, bottom first ----
    void addOverlay(const std::shared_ptr<TileMapOverlay>& overlay);
    void insertOverlayAtIndex(const std::shared_ptr<TileMapOverlay>& overlay, std::size_t index);
    void removeOverlay(const std::shared_ptr<TileMapOverlay>& overlay);
    const std::vector<std::shared_ptr<TileMapOverlay>>& overlays() const { return overlays_; }
    // After overlays changed what they draw, or the map moved.
    void correctPositionOfAllSublayers();

    // ---- markers, each drawn by its view (null: the standard pin) centred on its point ----
    void addMarker(const std::shared_ptr<MapAnnotation>& marker, View::Ptr view = nullptr);
    void removeMarker(const std::shared_ptr<MapAnnotation>& marker);
    void removeMarkers(const std::vector<std::shared_ptr<MapAnnotation>>& markers);
    void removeAllMarkers();
    // A hidden marker stays on the map, undrawn.
    void hideMarker(const std::shared_ptr<MapAnnotation>& marker);
    void unhideMarker(const std::shared_ptr<MapAnnotation>& marker);
    bool isMarkerHidden(const std::shared_ptr<MapAnnotation>& marker) const;
    const std::vector<std::shared_ptr<MapAnnotation>>& markers() const { return markers_; }
    View::Ptr viewForMarker(const std::shared_ptr<MapAnnotation>& marker) const;
    // Places a marker at its coordinate again (after it moved).
    void updateMarkerPosition(const std::shared_ptr<MapAnnotation>& marker);

    // ---- the user's position ----
    bool showsUserLocation() const { return user_.isShown(); }
    void setShowsUserLocation(bool show);
    const std::shared_ptr<MapUserLocation>& userLocation() const { return user_.location(); }
    bool isUserLocationShown() const;

    // ---- user interaction ----
    // A drag by the translation: one move, then the end of the touch.
    void panBy(Point translation);
    void doubleTapAt(Point point);
    void tapAt(Point point);

    // ---- work on its way (tests wait for it) ----
    void prepareContent();
    std::size_t pendingWorkCount() const { return tiles_.pendingCount(); }
    bool isZoomAnimating() const { return animation_.running; }

    void setBounds(const Rect& b) override;
    void layoutSubviews() override;

private:
    class ContentView;
    struct MarkerRecord {
        View::Ptr view;
        Point centerOffset;
        bool hidden = false;
    };
    struct ZoomAnimation {
        bool running = false;
        double fromZoom = 0, toZoom = 0;
        MapPoint fromCenter, toCenter;
        double start = 0;
        double factor = 1;
        Point near;
        ZoomAnimationDone done;
        platform::MainLoop::TimerId timer = 0;
    };

    double clampedZoom(double zoom) const;
    MapPoint clampedCenter(MapPoint center, double zoom) const;
    void applyView(MapPoint center, double zoom);
    void stepAnimation();
    void finishAnimation();
    MapMarkPlacement::Viewport viewport() const;
    // Each marker's point is projected when it is added or moved; a move of the map places
    // only the views on screen before or after it.
    void placeMarker(const MapAnnotation& marker);
    void placeMarkers();
    void placeUserLocationView();
    void uprightTransform(View& view) const;
    void userLocationChanged(MapUserLocationTracker::Change change);
    void panGesture(PanGestureRecognizer& pan);

    TileMapViewDelegate* delegate_ = nullptr;
    MapTileLayer tiles_;
    double minZoom_ = 0;
    double maxZoom_ = 18;
    double zoom_ = 0;
    MapPoint center_{kMapWorldSize / 2, kMapWorldSize / 2};
    float rotation_ = 0;
    ZoomAnimation animation_;
    MapPoint panStartCenter_;
    bool panning_ = false;

    std::vector<std::shared_ptr<TileMapOverlay>> overlays_;
    std::vector<std::shared_ptr<MapAnnotation>> markers_;
    std::map<const MapAnnotation*, MarkerRecord> markerRecords_;
    MapMarkPlacement placement_;

    MapUserLocationTracker user_{[this](MapUserLocationTracker::Change change) { userLocationChanged(change); }};
    View::Ptr userLocationView_;
    MapPoint userPoint_;

    std::shared_ptr<ContentView> content_;
    View::Ptr markerContainer_;
    std::shared_ptr<Label> attribution_;
};

}  // namespace ui
