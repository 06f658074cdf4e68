#pragma once
// The map engine of the tile map (sources 3 cycle-map tiles, 4 street-map tiles, 5 the
// offline tile database): the view model's traces as path layers of the tile map (plain, or
// coloured point by point over a dark band under a veil that darkens the tiles), their start,
// end and distance markers as markers, the ride's trace extended point by point, the map turned
// for the compass heading, and the user's moves reported to the owner's delegate once per
// move, 0.5 s after its end. Asked for the offline tiles without a downloaded database, it says
// so in an alert (one at a time) and refuses the source.
//
// Tile servers are settings of the configuration: "mapTileUrlCycleMap", "mapTileUrlStreetMap"
// with "mapTileAttribution..." for the text shown with them.
//
// Made through initWithMapSourceTypeAndFrame (std::make_shared). Main thread only; tiles load
// on the tile loader's threads.
#include <map>
#include <memory>
#include <string>

#include "app/map/KVUMapViewStrategy.h"
#include "app/map/tilemap/KVUTileMapPath.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/Observable.h"
#include "ui/AlertView.h"
#include "ui/map/TileMapView.h"

class KVUMapAnnotation;
class KVTileDatabaseSource;

class KVUTileMapViewStrategy : public KVUMapViewStrategy,
                               public ui::TileMapViewDelegate,
                               public ui::AlertViewDelegate,
                               public std::enable_shared_from_this<KVUTileMapViewStrategy> {
public:
    static constexpr const char* kClassName = "KVUTileMapViewStrategy";
    static constexpr double kRegionReportDelay = 0.5;  // s after the end of a move
    // Online tiles: zoom limits of the tile map.
    static constexpr double kOnlineMinZoom = 0;
    static constexpr double kOnlineMaxZoom = 17;
    // The first zoom around a known position (about 10 km across a phone's map).
    static constexpr double kInitialZoom = 12;
    // zoomToLocation zooms in only above this many metres per point, to this many degrees around.
    static constexpr double kZoomInAboveMetersPerPoint = 500;
    static constexpr double kCloseBoxDegrees = 0.005;
    // zoomToRegion zooms in by this about the centre, so that the region fills the map (online).
    static constexpr double kRegionZoomFactor = 1.13;
    // Path layers are this many points wide times the trace's line-width modifier.
    static constexpr float kLineWidth = 4;
    static ui::Color underlayColor() { return ui::Color::white(0.0f, 0.5f); }

    static KVUMapViewStrategyClass strategyClass();
    static bool supportsMapSourceType(int sourceType);
    // Builds the engine and its map in the frame, on the source if it can show it, else on 4.
    static std::shared_ptr<KVUTileMapViewStrategy> initWithMapSourceTypeAndFrame(int sourceType, const ui::Rect& frame);
    // The online tiles of sources 3 and 4, from the configuration.
    static platform::TileSource onlineTileSource(int sourceType);

    KVUTileMapViewStrategy() = default;
    ~KVUTileMapViewStrategy() override;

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
    void selectAnnotation(const std::shared_ptr<KVUMapAnnotation>&) override {}
    void deselectAnnotation(const std::shared_ptr<KVUMapAnnotation>&) override {}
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
    void cleanup() override { removeAllAnnotations(); }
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
    KVUMapRegion visibleRegion() const override { return visibleRegion_; }
    void setVisibleRegion(const KVUMapRegion& region) override { visibleRegion_ = region; }
    float zoomScale() const override { return zoomScale_; }
    void setZoomScale(float scale) override { zoomScale_ = scale; }
    bool mapViewDelegateEnabled() const override { return mapViewDelegateEnabled_; }
    void setMapViewDelegateEnabled(bool on) override;
    int legalHintPosition() const override { return legalHintPosition_; }
    void setLegalHintPosition(int corner) override { legalHintPosition_ = corner; }
    int legalHintXMargin() const override { return legalHintXMargin_; }
    void setLegalHintXMargin(int margin) override { legalHintXMargin_ = margin; }
    int legalHintYMargin() const override { return legalHintYMargin_; }
    void setLegalHintYMargin(int margin) override { legalHintYMargin_ = margin; }

    // ---- the tile map's delegate ----
    void mapViewRegionDidChange(ui::TileMapView& map) override;
    void afterMapTouch(ui::TileMapView& map) override;
    void afterMapZoomByFactorNear(ui::TileMapView& map, double factor, ui::Point center) override;
    void doubleTapOnMapAt(ui::TileMapView& map, ui::Point point) override;
    void tapOnMarkerOnMap(const std::shared_ptr<ui::MapAnnotation>& marker, ui::TileMapView& map) override;
    void animationFinishedWithZoomFactorNear(double factor, ui::Point center);

    // ---- the alert ----
    void alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int index) override;

    // ---- its own ----
    const std::shared_ptr<ui::TileMapView>& tileMapView() const { return tileMap_; }
    const ui::View* legalMark() const override { return tileMap_ ? tileMap_->attributionLabel().get() : nullptr; }
    int currentMapSourceType() const { return currentMapSourceType_; }
    // The database file when it exists, else empty (looked up at every call).
    static std::string offlineMapDBFile();
    bool dialogVisible() const { return dialogVisible_; }
    const std::shared_ptr<ui::AlertView>& offlineAlert() const { return alert_; }
    std::shared_ptr<KVUTileMapPath> tracePathForModelId(const std::string& modelId) const;
    const std::shared_ptr<ui::TileMapFillOverlay>& coloredTraceUnderlay() const { return coloredTraceUnderlay_; }
    bool regionChangeInProgress() const { return regionChangeInProgress_; }
    bool mapDidZoom() const { return mapDidZoom_; }
    bool regionReportPending() const;

    void registerNotifications();
    void applicationWillEnterForeground();
    void applicationDidEnterBackground();
    void removeAllTracePaths();
    void drawTracePathForModel(const std::shared_ptr<KVUMapTraceModel>& model);
    void drawAnnotationsForModelOnPath(const std::shared_ptr<KVUMapTraceModel>& model);
    void updateTracePaths();
    void updateMapAfterZoomForceTracePathUpdate(bool force);
    void updateVisibleRegion();
    void informDelegateOfRegionChange();

private:
    void addPath(const std::shared_ptr<KVUMapTraceModel>& model, unsigned index, bool withUnderlay);
    void showOfflineAlert();
    void updateLegalHintPosition();
    void updateAnnotationPositionsForModel(const KVUMapTraceModel& model);

    std::shared_ptr<ui::TileMapView> tileMap_;
    std::map<std::string, std::shared_ptr<KVUTileMapPath>> tracePaths_;
    std::shared_ptr<ui::TileMapFillOverlay> coloredTraceUnderlay_;
    std::shared_ptr<KVTileDatabaseSource> databaseSource_;
    std::shared_ptr<ui::AlertView> alert_;
    std::weak_ptr<KVUMapView> owner_;
    std::weak_ptr<KVUMapViewModel> model_;
    ui::Rect mapFrame_;
    KVUMapRegion visibleRegion_;
    float zoomScale_ = 0;
    int currentMapSourceType_ = 0;
    bool mapViewDelegateEnabled_ = false;
    bool regionChangeInProgress_ = false;
    bool mapDidZoom_ = false;
    bool dialogVisible_ = false;
    platform::MainLoop::TimerId pendingRegionReport_ = 0;
    int legalHintPosition_ = kLegalHintStandard;
    int legalHintXMargin_ = 0;
    int legalHintYMargin_ = 0;
    platform::ObserverBag observers_;
};
