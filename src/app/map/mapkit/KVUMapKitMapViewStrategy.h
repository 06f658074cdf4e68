#pragma once
// The map engine of the platform map (sources 0 standard, 1 satellite, 2 hybrid): the view
// model's traces as trace overlays (MapKitTrace, drawn by MapKitTraceView on the map's drawing
// threads), their start, end and distance markers as annotations, the ride's trace extended
// point by point, the map turned for the compass heading with the markers kept upright, the
// legal mark in a corner the screen chooses, and region changes reported to the owner's
// delegate once per series, 0.5 s after its last change.
//
// Tile sources of the map types are settings of the configuration ("mapTileUrlStandard",
// "mapTileUrlSatellite", "mapTileUrlHybrid", each with "mapTileAttribution..." for its legal
// mark); satellite and hybrid without a source show the standard tiles with a note.
//
// Made through initWithMapSourceTypeAndFrame (std::make_shared). Main thread only; the map
// draws the overlays on threads of its own (the overlays' read-write lock guards their points).
#include <map>
#include <memory>
#include <string>

#include "app/map/KVUMapViewStrategy.h"
#include "app/map/mapkit/MapKitTrace.h"
#include "app/map/mapkit/MapKitTraceView.h"
#include "platform/MainLoop.h"
#include "platform/Observable.h"
#include "ui/Label.h"
#include "ui/map/MapView.h"

class KVUMapAnnotation;

class KVUMapKitMapViewStrategy : public KVUMapViewStrategy,
                                 public ui::MapViewDelegate,
                                 public std::enable_shared_from_this<KVUMapKitMapViewStrategy> {
public:
    static constexpr const char* kClassName = "KVUMapKitMapViewStrategy";
    // A region change is reported this long after the last change of a series.
    static constexpr double kRegionReportDelay = 0.5;  // s
    // The map's first region around the last known position: this many metres each way.
    static constexpr double kInitialRegionMeters = 300;
    // zoomToLocation zooms in only from a latitude span above this (degrees), to this span.
    static constexpr double kZoomInAboveSpan = 1.5;
    static constexpr double kCloseSpan = 0.005;
    // zoomToFitTrace: the trace's extent times this, at least the close span.
    static constexpr double kTraceMargin = 1.3;
    static constexpr double kHeadingAnimation = 0.1;  // s
    // The veil that darkens the map under a coloured trace.
    static ui::Color underlayColor() { return ui::Color::white(0.0f, 0.5f); }

    // The engine as the map view's list knows it.
    static KVUMapViewStrategyClass strategyClass();
    static bool supportsMapSourceType(int sourceType);
    // Builds the engine and its map in the frame, on the source if it can show it, else on 0.
    static std::shared_ptr<KVUMapKitMapViewStrategy> initWithMapSourceTypeAndFrame(int sourceType, const ui::Rect& frame);
    static ui::MapType mapKitMapTypeForMapSourceType(int sourceType);
    // The map's legal mark: its first direct subview that is a label; null without one.
    static std::shared_ptr<ui::Label> attributionView(const ui::MapView& map);

    KVUMapKitMapViewStrategy() = default;
    ~KVUMapKitMapViewStrategy() override;

    // ---- KVUMapViewStrategy ----
    ui::View::Ptr mapView() override;
    bool changeMapSourceType(int sourceType) override;
    float metersPerPixel() override;
    void showUserLocation(bool show) override;
    void addTracePath(const std::shared_ptr<KVUMapTraceModel>& trace) override;
    void addTracePathAtIndex(const std::shared_ptr<KVUMapTraceModel>& trace, unsigned index) override;
    void removeTracePath(const std::shared_ptr<KVUMapTraceModel>& trace) override;
    void updateTracePathForModel(const std::shared_ptr<KVUMapTraceModel>& trace) override;
    void updateTracePathForModelWithLocation(const std::shared_ptr<KVUMapTraceModel>& trace,
                                             const std::shared_ptr<KVLocation>& location) override;
    void addAnnotation(const std::shared_ptr<KVUMapAnnotation>& annotation) override;
    void selectAnnotation(const std::shared_ptr<KVUMapAnnotation>& annotation) override;
    void deselectAnnotation(const std::shared_ptr<KVUMapAnnotation>& annotation) override;
    void removeAnnotation(const std::shared_ptr<KVUMapAnnotation>& annotation) override;
    void removeAllAnnotations() override;
    void hideAnnotation(const std::shared_ptr<KVUMapAnnotation>& annotation) override;
    void unhideAnnotation(const std::shared_ptr<KVUMapAnnotation>& annotation) override;
    void zoomToLocation(const platform::LocationRef& location) override;
    void zoomToFitTraceAnimated(const std::shared_ptr<KVUMapTraceModel>& trace, bool animated) override;
    void zoomToRegion(const KVUMapRegion& region) override;
    void updateOverlayViews() override {}
    void updateHeading(float degrees) override;
    void resetHeading() override;
    void cleanup() override;
    void willChangeToNewStrategyFromOld(KVUMapViewStrategy* old) override;
    void didChangeToNewStrategy() override;
    void removeMapContent() override;
    void observeValueForKeyPath(const std::string& keyPath, const std::shared_ptr<KVUMapTraceModel>& trace) override;
    void positionLegalHintAtXMarginYMargin(int corner, int xMargin, int yMargin) override;

    std::shared_ptr<KVUMapView> strategyOwner() const override { return owner_.lock(); }
    void setStrategyOwner(std::weak_ptr<KVUMapView> owner) override { owner_ = std::move(owner); }
    std::shared_ptr<KVUMapViewModel> mapViewModel() const override { return model_.lock(); }
    void setMapViewModel(std::weak_ptr<KVUMapViewModel> model) override { model_ = std::move(model); }
    ui::Rect mapFrame() const override { return mapFrame_; }
    void setMapFrame(const ui::Rect& frame) override;
    // Always the map's: north-east and south-west corners of what it shows.
    KVUMapRegion visibleRegion() const override;
    void setVisibleRegion(const KVUMapRegion& region) override { storedRegion_ = region; }
    float zoomScale() const override { return zoomScale_; }
    void setZoomScale(float scale) override { zoomScale_ = scale; }
    bool mapViewDelegateEnabled() const override { return mapViewDelegateEnabled_; }
    void setMapViewDelegateEnabled(bool on) override { mapViewDelegateEnabled_ = on; }
    int legalHintPosition() const override { return legalHintPosition_; }
    void setLegalHintPosition(int corner) override { legalHintPosition_ = corner; }
    int legalHintXMargin() const override { return legalHintXMargin_; }
    void setLegalHintXMargin(int margin) override { legalHintXMargin_ = margin; }
    int legalHintYMargin() const override { return legalHintYMargin_; }
    void setLegalHintYMargin(int margin) override { legalHintYMargin_ = margin; }

    // ---- the map's delegate ----
    void mapViewRegionWillChangeAnimated(ui::MapView& map, bool animated) override;
    void mapViewRegionDidChangeAnimated(ui::MapView& map, bool animated) override;
    std::shared_ptr<ui::MapOverlayView> mapViewViewForOverlay(ui::MapView& map, const std::shared_ptr<ui::MapOverlay>& overlay) override;
    ui::View::Ptr mapViewViewForAnnotation(ui::MapView& map, const std::shared_ptr<ui::MapAnnotation>& annotation) override;
    void mapViewDidSelectAnnotationView(ui::MapView& map, const ui::View::Ptr& view) override;
    void mapViewDidDeselectAnnotationView(ui::MapView& map, const ui::View::Ptr& view) override;

    // ---- its own ----
    const std::shared_ptr<ui::MapView>& mapKitMapView() const { return map_; }
    const ui::View* legalMark() const override { return map_ ? attributionView(*map_).get() : nullptr; }
    std::shared_ptr<MapKitTrace> traceForModelId(const std::string& modelId) const;
    std::shared_ptr<MapKitTraceView> traceViewForModelId(const std::string& modelId) const;
    const ui::View::Ptr& coloredTraceUnderlayView() const { return coloredTraceUnderlayView_; }
    bool regionReportPending() const;

    void createTraceForModelAtIndex(const std::shared_ptr<KVUMapTraceModel>& model, unsigned index);
    void drawTracePathForModelAtIndex(const std::shared_ptr<KVUMapTraceModel>& model, unsigned index);
    void drawAnnotationsForModelOnPath(const std::shared_ptr<KVUMapTraceModel>& model);
    void updateLegalHintPosition();
    void informDelegateOfRegionChange();

private:
    void ensureMap();
    void drawTracePath(const std::shared_ptr<KVUMapTraceModel>& model, unsigned index);
    void applyLook(MapKitTrace& trace, const KVUMapTraceModel& model) const;
    void makeUnderlay();
    // The trace that grows with the ride, kept at hand for its positions: its model's id is
    // looked up again only when another model grows or its trace or view is made anew.
    struct LiveTrace {
        std::weak_ptr<KVUMapTraceModel> model;
        const KVUMapTraceModel* modelAt = nullptr;
        MapKitTrace* trace = nullptr;        // held by traces_
        MapKitTraceView* view = nullptr;     // held by traceViews_
    };
    bool isLiveTrace(const std::shared_ptr<KVUMapTraceModel>& model) const {
        return live_.trace && live_.modelAt == model.get() && !live_.model.expired();
    }
    void rememberLiveTrace(const std::shared_ptr<KVUMapTraceModel>& model);

    std::shared_ptr<ui::MapView> map_;
    std::map<std::string, std::shared_ptr<MapKitTrace>> traces_;
    std::map<std::string, std::shared_ptr<MapKitTraceView>> traceViews_;
    LiveTrace live_;
    ui::View::Ptr coloredTraceUnderlayView_;
    std::weak_ptr<KVUMapView> owner_;
    std::weak_ptr<KVUMapViewModel> model_;
    ui::Rect mapFrame_;
    KVUMapRegion storedRegion_;  // written by setVisibleRegion, never read back
    float zoomScale_ = 0;
    bool mapViewDelegateEnabled_ = false;
    bool regionChangeByZoomAnimation_ = false;
    platform::MainLoop::TimerId pendingRegionReport_ = 0;
    int legalHintPosition_ = kLegalHintStandard;
    int legalHintXMargin_ = 0;
    int legalHintYMargin_ = 0;
};
