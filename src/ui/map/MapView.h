#pragma once
// The platform map: a view of the world in map types standard, satellite and hybrid, painted
// from map tiles, with overlays, annotations and their views, the user's position with its
// heading, and a legal mark. The user pans by dragging and zooms in by double-tapping; the map
// tells its delegate when its region starts and ends changing.
//
// Its view tree, from the bottom: a content view whose first subview paints the tiles (views
// added to it lie over the tiles and under the overlays), the overlays, the annotation views;
// then the legal mark (the map's first direct label) and the note shown while a map type has
// no tile source of its own (satellite and hybrid then show the standard tiles).
//
// Overlay views draw on drawing threads of the map's own, in tiles of the world at the zoom
// level nearest the map's scale; the main thread only lays the finished pictures down, and a
// redraw request marks the pictures under its rectangle for drawing again. Without an
// offscreen painter (tests without Qt) overlays are drawn directly while the map paints.
// Everything else runs on the main thread.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/net/TileLoader.h"
#include "ui/Label.h"
#include "ui/View.h"
#include "ui/map/MapAnnotation.h"
#include "ui/map/MapGeometry.h"
#include "ui/map/MapMarkPlacement.h"
#include "ui/map/MapMarkViews.h"
#include "ui/map/MapOverlay.h"
#include "ui/map/MapOverlayView.h"
#include "ui/map/MapTileLayer.h"

namespace ui {

class MapView;
class PanGestureRecognizer;

enum class MapType { Standard = 0, Satellite = 1, Hybrid = 2 };

// What a map asks of its owner; everything has a default (no answer).
class MapViewDelegate {
public:
    virtual ~MapViewDelegate() = default;
    virtual void mapViewRegionWillChangeAnimated(MapView& map, bool animated) { (void)map, (void)animated; }
    virtual void mapViewRegionDidChangeAnimated(MapView& map, bool animated) { (void)map, (void)animated; }
    // The view that draws an overlay; asked once when the overlay is added (null: not drawn).
    virtual std::shared_ptr<MapOverlayView> mapViewViewForOverlay(MapView& map, const std::shared_ptr<MapOverlay>& overlay) {
        (void)map, (void)overlay;
        return nullptr;
    }
    // The view that draws an annotation, centred on its point (null: the standard pin, or the
    // standard mark of the user's position).
    virtual View::Ptr mapViewViewForAnnotation(MapView& map, const std::shared_ptr<MapAnnotation>& annotation) {
        (void)map, (void)annotation;
        return nullptr;
    }
    virtual void mapViewDidSelectAnnotationView(MapView& map, const View::Ptr& view) { (void)map, (void)view; }
    virtual void mapViewDidDeselectAnnotationView(MapView& map, const View::Ptr& view) { (void)map, (void)view; }
};

class MapView : public View, public MapOverlayDisplayTarget {
public:
    // Zoom scales are screen points per map point; zoom level 20 is scale 1.
    static constexpr int kMaxZoomLevel = 21;
    static constexpr double kAnimationDuration = 0.3;  // s, of an animated region change
    // Overlay pictures: their side in points, how many are kept, how many are drawn at once.
    static constexpr double kOverlayTileSize = 256;
    static constexpr std::size_t kMaxOverlayTiles = 32;  // 1 MB each at scale 2
    static constexpr std::size_t kMaxOverlayJobs = 16;
    // The legal mark's standard place: this far from the left and the bottom edge.
    static constexpr float kLegalMarkLeft = 11;
    static constexpr float kLegalMarkBottom = 9;

    explicit MapView(const Rect& frame = {}, platform::TileLoader& loader = platform::TileLoader::shared());
    ~MapView() override;
    std::string className() const override { return "MapView"; }

    // A plain observer: whoever sets it clears it before going away.
    void setDelegate(MapViewDelegate* delegate) { delegate_ = delegate; }
    MapViewDelegate* delegate() const { return delegate_; }

    // ---- map types and their tiles ----
    MapType mapType() const { return mapType_; }
    void setMapType(MapType type);
    // The tiles of a map type; a source that is not valid leaves satellite and hybrid on the
    // standard tiles with the note shown (on a map at least 150 points wide).
    void setTileSource(MapType type, const platform::TileSource& source);
    const platform::TileSource& tileSource(MapType type) const { return sources_[index(type)]; }
    // The note's text for a map type without tiles of its own.
    void setMissingSourceNote(MapType type, std::string text);
    // The tiles painted now, and whether the note is up.
    const platform::TileSource& tileSourceInUse() const { return tiles_.source(); }
    bool showsMissingSourceNote() const;
    // The legal mark (a label among the map's direct subviews) and the note.
    const std::shared_ptr<Label>& attributionLabel() const { return attribution_; }
    const View::Ptr& missingSourceNoteView() const { return note_; }
    // A strip of the map (in its coordinates) that the owner lays something over: the note
    // moves past it, away from the legal mark. None: nothing to keep clear of.
    void setMissingSourceNoteKeepClear(std::optional<Rect> strip);
    MapTileLayer& tileLayer() { return tiles_; }

    // ---- what is shown ----
    MapRect visibleMapRect() const;
    void setVisibleMapRect(const MapRect& rect, bool animated);
    CoordinateRegion region() const;
    // Shows at least the region, centred, as large as the map allows.
    void setRegion(const CoordinateRegion& region, bool animated);
    LocationCoordinate2D centerCoordinate() const;
    void setCenterCoordinate(const LocationCoordinate2D& center, bool animated);
    double zoomScale() const;
    // Map coordinates to the map's own points and back.
    Point convertCoordinateToPoint(const LocationCoordinate2D& coordinate) const;
    LocationCoordinate2D convertPointToCoordinate(Point point) const;
    Point pointForMapPoint(const MapPoint& point) const;
    bool isAnimatingRegion() const { return animation_.running; }

    // ---- overlays, bottom first ----
    void addOverlay(const std::shared_ptr<MapOverlay>& overlay);
    void insertOverlayAtIndex(const std::shared_ptr<MapOverlay>& overlay, std::size_t index);
    void removeOverlay(const std::shared_ptr<MapOverlay>& overlay);
    const std::vector<std::shared_ptr<MapOverlay>>& overlays() const { return overlays_; }
    std::shared_ptr<MapOverlayView> viewForOverlay(const std::shared_ptr<MapOverlay>& overlay) const;
    void overlayViewNeedsDisplayInMapRect(MapOverlayView& view, const MapRect& rect) override;

    // ---- annotations ----
    void addAnnotation(const std::shared_ptr<MapAnnotation>& annotation);
    void addAnnotations(const std::vector<std::shared_ptr<MapAnnotation>>& annotations);
    // The user's position stays while it is shown.
    void removeAnnotation(const std::shared_ptr<MapAnnotation>& annotation);
    void removeAnnotations(const std::vector<std::shared_ptr<MapAnnotation>>& annotations);
    // Every annotation on the map in the order added, the user's position last while shown.
    std::vector<std::shared_ptr<MapAnnotation>> annotations() const;
    View::Ptr viewForAnnotation(const std::shared_ptr<MapAnnotation>& annotation) const;
    std::shared_ptr<MapAnnotation> annotationForView(const View* view) const;
    void selectAnnotation(const std::shared_ptr<MapAnnotation>& annotation, bool animated);
    void deselectAnnotation(const std::shared_ptr<MapAnnotation>& annotation, bool animated);
    const std::shared_ptr<MapAnnotation>& selectedAnnotation() const { return selected_; }
    // Places the annotation's view, or every one, at its coordinate again (after they moved).
    // An annotation that has not moved since it was last placed is left as it is: the region
    // changes since then placed it as they did the others.
    void updateAnnotationPosition(const std::shared_ptr<MapAnnotation>& annotation);
    void updateAnnotationPositions();
    // Where the annotation views lie and how much placing was done (tests and benchmarks).
    const MapMarkPlacement& markPlacement() const { return placement_; }

    // ---- the user's position ----
    bool showsUserLocation() const { return user_.isShown(); }
    void setShowsUserLocation(bool show);
    const std::shared_ptr<MapUserLocation>& userLocation() const { return user_.location(); }
    bool isUserLocationVisible() const;

    // ---- work on its way (tests wait for it) ----
    // Asks for the tiles and overlay pictures of the current region, as painting does.
    void prepareContent();
    std::size_t pendingWorkCount() const;

    // ---- user interaction ----
    // A drag moves the map; a double tap zooms in by two about the tapped point; a tap selects
    // the annotation under it, or deselects.
    void panBy(Point translation);  // in the map's points; one region change
    void zoomInAt(Point point, bool animated);
    void tapAt(Point point);

    void setBounds(const Rect& b) override;
    void layoutSubviews() override;

private:
    class ContentView;
    class TileView;
    class OverlayLayerView;
    struct OverlayPictures;
    struct AnnotationRecord {
        View::Ptr view;
        Point centerOffset;
        LocationCoordinate2D coordinate;  // where it was last projected
    };
    // An animated region change moves in steps, one a frame from its start; a step is applied
    // when something looks (a paint, a read of the region), not at every frame whether shown or
    // not. The last step ends it, on a timer.
    struct RegionAnimation {
        bool running = false;
        MapPoint fromCenter, toCenter;
        double fromLevel = 0, toLevel = 0;
        double start = 0;
        std::int64_t startUs = 0;
        std::int64_t lastStep = 0;     // the step that ends it
        std::int64_t appliedStep = 0;  // the step the region shows
        platform::MainLoop::TimerId timer = 0;  // ends it
        platform::MainLoop::TimerId frame = 0;  // asks for the next frame while it is painted
    };

    static std::size_t index(MapType t) { return static_cast<std::size_t>(t); }
    void applyTileSource();
    // The note shown or hidden for the map type and the map's width, then placed.
    void updateMissingSourceNote();
    // The note beside the legal mark, sized to the map.
    void placeMissingSourceNote();
    void changeRegion(MapPoint center, double zoomScale, bool animated);
    void applyRegion(MapPoint center, double zoomScale);
    // Applies the step of the running animation that is due now (main thread).
    void syncAnimation() const;
    void applyAnimationStep(std::int64_t step);
    double animationProgress(std::int64_t step) const;
    void finishAnimation();
    MapPoint clampedCenter(MapPoint center, double zoomScale) const;
    double clampedZoomScale(double zoomScale) const;
    // The zoom scale at which a box of that size just fits the map.
    double zoomScaleShowing(const MapSize& size) const;
    MapMarkPlacement::Viewport viewport() const;
    // Each annotation's point is projected when it is added or moved; a region change places
    // only the views on screen before or after it.
    void placeAnnotationView(const MapAnnotation& annotation, AnnotationRecord& record);
    void placeAnnotationViews();
    void placeCallout();
    View::Ptr makeViewForAnnotation(const std::shared_ptr<MapAnnotation>& annotation, Point* centerOffset);
    void showCallout();
    void hideCallout();
    void panGesture(PanGestureRecognizer& pan);
    void showUserLocationView();
    void userLocationChanged(MapUserLocationTracker::Change change);

    MapViewDelegate* delegate_ = nullptr;
    MapType mapType_ = MapType::Standard;
    platform::TileSource sources_[3];
    std::string notes_[3];
    MapTileLayer tiles_;

    MapPoint center_;
    double zoomScale_ = 0;
    RegionAnimation animation_;
    MapPoint panStartCenter_;
    bool panning_ = false;

    std::vector<std::shared_ptr<MapOverlay>> overlays_;
    std::map<const MapOverlay*, std::shared_ptr<MapOverlayView>> overlayViews_;
    std::shared_ptr<OverlayPictures> pictures_;

    std::vector<std::shared_ptr<MapAnnotation>> annotations_;
    std::map<const MapAnnotation*, AnnotationRecord> annotationViews_;
    MapMarkPlacement placement_;
    std::shared_ptr<MapAnnotation> selected_;
    View::Ptr callout_;

    MapUserLocationTracker user_{[this](MapUserLocationTracker::Change change) { userLocationChanged(change); }};

    std::shared_ptr<ContentView> content_;
    std::shared_ptr<TileView> tileView_;
    std::shared_ptr<OverlayLayerView> overlayLayer_;
    View::Ptr annotationContainer_;
    std::shared_ptr<Label> attribution_;
    View::Ptr note_;
    std::optional<Rect> noteKeepClear_;
    std::shared_ptr<Label> noteLabel_;
};

}  // namespace ui
