#pragma once
// The one map component every map screen embeds (the live ride screen, the offline-map tab,
// the ride detail header, the route screens). It keeps a view model (the ride's trace, further
// traces, free annotations) and shows it through one of two interchangeable engines
// (KVUMapViewStrategy), chosen by map source and kept in a cache. It extends the live trace
// with new positions, follows the rider's position and compass heading, colours the ride's
// trace by a measure, and shows a hint while the internet is not reachable.
//
// Made with std::make_shared (engines hold it weakly). An owner sets delegate, useMetricUnits,
// showUserLocation and, on a live map, updateTraceWithNewLocations, then calls
// changeMapSourceType with the source from its settings; until that succeeds there is no
// engine and every call that needs one does nothing. Live positions go to locationUpdated.
// Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/map/KVUMapRegion.h"
#include "app/map/KVUMapViewDelegate.h"
#include "app/map/KVUMapViewModel.h"
#include "app/map/KVUMapViewStrategy.h"
#include "platform/NotificationCenter.h"
#include "platform/location/LocationManager.h"
#include "ui/Label.h"
#include "ui/View.h"

class KVLocation;

class KVUMapView : public ui::View, public platform::LocationManagerDelegate {
public:
    // Map sources (the setting and the source notification carry the same numbers).
    static constexpr int kMapSourceStandard = 0;
    static constexpr int kMapSourceSatellite = 1;
    static constexpr int kMapSourceHybrid = 2;
    static constexpr int kMapSourceCycleMap = 3;
    static constexpr int kMapSourceStreetMap = 4;
    static constexpr int kMapSourceOffline = 5;
    // Follow modes: every value but 0 follows the position; 2 also turns the map with the
    // compass. The live ride screen cycles 0, 1, 2.
    static constexpr int kZoomStateInitial = -1;
    static constexpr int kZoomStateFree = 0;
    static constexpr int kZoomStateFollow = 1;
    static constexpr int kZoomStateFollowWithHeading = 2;
    // Narrower maps never show the offline hint.
    static constexpr float kHintMinimumWidth = 150;

    explicit KVUMapView(const ui::Rect& frame = {});
    ~KVUMapView() override;
    std::string className() const override { return "KVUMapView"; }

    // ---- owner and settings ----
    std::shared_ptr<KVUMapViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KVUMapViewDelegate> d) { delegate_ = std::move(d); }
    const std::shared_ptr<KVUMapViewModel>& model() const { return model_; }
    bool showUserLocation() const { return showUserLocation_; }
    void setShowUserLocation(bool show);
    // On a live map locationUpdated extends the ride's trace.
    bool updateTraceWithNewLocations() const { return updateTraceWithNewLocations_; }
    void setUpdateTraceWithNewLocations(bool on) { updateTraceWithNewLocations_ = on; }
    // Copied into each trace when it is set or added (kilometre or mile markers).
    bool useMetricUnits() const { return useMetricUnits_; }
    void setUseMetricUnits(bool metric) { useMetricUnits_ = metric; }

    // ---- engines ----
    // The source shown; changed only by changeMapSourceType.
    int mapSourceType() const { return mapSourceType_; }
    // Shows the source: within the current engine when it can, else through the first engine
    // class that can (built or taken from the cache), which takes over the model's content.
    // False (and nothing changed) without delegate, for the source already shown, a source the
    // delegate does not list, or one no engine shows.
    bool changeMapSourceType(int sourceType);
    const std::shared_ptr<KVUMapViewStrategy>& currentMapViewStrategy() const { return current_; }
    // The engine classes tried in order: the program's own unless an owner (or a test) gives its.
    std::vector<KVUMapViewStrategyClass> availableMapViewStrategies() const;
    void setAvailableMapViewStrategies(std::vector<KVUMapViewStrategyClass> classes) { classes_ = std::move(classes); }
    // Drops the cached engines; the current one stays in use.
    void cleanupStrategyCache();
    std::shared_ptr<KVUMapViewStrategy> cachedStrategy(const std::string& className) const;

    // ---- traces and annotations ----
    // The ride's trace: the old one's drawing goes, the new one is coloured for the current
    // measure when it shows colours, takes the unit system and is drawn on top.
    void setSessionTrace(const std::shared_ptr<KVUMapTraceModel>& trace);
    // A further trace, drawn below the others.
    void addTrace(const std::shared_ptr<KVUMapTraceModel>& trace);
    void removeTrace(const std::shared_ptr<KVUMapTraceModel>& trace);
    void removeAllTraces();
    // Free annotations reach an engine when the model's content is next handed to one.
    void addAnnotation(const std::shared_ptr<KVUMapAnnotation>& annotation);
    void selectAnnotation(const std::shared_ptr<KVUMapAnnotation>& annotation);
    void deselectAnnotation(const std::shared_ptr<KVUMapAnnotation>& annotation);
    void removeAnnotation(const std::shared_ptr<KVUMapAnnotation>& annotation);
    void removeAllAnnotations();
    // Removes every annotation and trace from the engine and the model; free annotations stay
    // in the model.
    void resetMap();

    // ---- colours and markers ----
    void setShowDistanceMarkers(bool show);
    void setShowColoredTraces(bool show);
    // The measure that colours the ride's trace (0 none, 1 speed ... 6 cadence).
    std::int32_t coloredTraceType() const { return coloredTraceType_; }
    void setColoredTraceType(std::int32_t type);
    // Number of coloured items of the ride's trace when it was last recoloured.
    std::size_t nrOfCurrentlyShownSplits() const { return nrOfCurrentlyShownSplits_; }
    void renewTrace(const std::shared_ptr<KVUMapTraceModel>& trace);
    // The engines call this after a zoom, a region change or a marker-flag change: markers
    // thinned and coloured data merged for the new scale, the ride's trace recoloured and
    // redrawn only when its number of coloured items changed.
    void updateTracesAndAnnotations();
    // Dresses a distance marker's view: the marker image with the marker's number over it.
    ui::View::Ptr createDefaultDistanceMarkerForAnnotation(const std::shared_ptr<KVUMapAnnotation>& annotation);

    // ---- position and heading ----
    // A new ride position: extends the live trace (updateTraceWithNewLocations) and, unless
    // the map is free, centres on the platform's last known position.
    void locationUpdated(const std::shared_ptr<KVLocation>& location);
    int mapZoomState() const { return mapZoomState_; }
    void setMapZoomState(int state);
    void locationManagerDidUpdateHeading(platform::LocationManager& manager, const platform::HeadingRef& heading) override;
    // The manager made for heading updates (none until mode 2 was first entered).
    const std::shared_ptr<platform::LocationManager>& locationManager() const { return locationManager_; }

    // ---- zooming (none of these reaches the delegate as a region change) ----
    void zoomToFitAnimated(bool animated);
    void zoomToRegion(const KVUMapRegion& region);
    void zoomToFitLastPosition();
    void zoomToFitTraceAnimated(const std::shared_ptr<KVUMapTraceModel>& trace, bool animated);
    // The current engine's; 0 and an all-zero region without one.
    float metersPerPixel() const;
    KVUMapRegion visibleRegion() const;
    void positionLegalHintAt(int corner);
    void positionLegalHintAtXMarginYMargin(int corner, int xMargin, int yMargin);
    // Where the current engine's legal mark stands, in this view; none while no mark is shown.
    std::optional<ui::Rect> legalMarkFrame() const;
    // Rectangles of this view that the owner lays its controls over (an enlarge icon, a bar):
    // the legal mark keeps its corner but moves along the map's side past them, and the built-in
    // offline hint moves down below them, so that no control covers either. Each engine gets
    // them when it becomes current.
    void setLegalMarkKeepClear(std::vector<ui::Rect> rects);
    // A strip of this view that the owner lays a bar over (the ride detail's legend): the
    // platform map's note moves past it, as past the offline hint. None: nothing there.
    void setNoteKeepClearStrip(std::optional<ui::Rect> strip);

    // ---- the offline hint ----
    void notifiedInternetReachableChanged();
    void updateInternetNotReachableStatus();
    // The hint on screen (the delegate's view or the built-in label), or null.
    const ui::View::Ptr& internetNotReachableView() const { return internetNotReachableView_; }
    const std::shared_ptr<ui::Label>& mapOfflineLabel() const { return mapOfflineLabel_; }

    // The engine's map is laid out in the state frame: in heading mode a square over the
    // rectangle's diagonal, so that the turned map covers the view.
    void setFrame(const ui::Rect& frame) override;
    ui::Rect stateFrame(const ui::Rect& rect) const;

private:
    std::shared_ptr<KVUMapView> sharedMapView();
    void addModelContentToCurrentStrategy();
    void showInternetNotReachableHint();
    void updateInternetNotReachableHint();
    // The platform map's note moves past the hint strip and the owner's strip rather than under them.
    void keepNoteClearOfHint();
    void removeInternetNotReachableHint();
    // The built-in hint's frame for its width: at its place, or below the owner's controls there.
    ui::Rect offlineHintFrame(float width) const;
    bool readInternetReachable() const;
    // Runs fn on the current engine with its region reports off.
    template <class Fn>
    void withoutRegionReports(Fn&& fn);

    std::weak_ptr<KVUMapViewDelegate> delegate_;
    std::shared_ptr<KVUMapViewModel> model_ = std::make_shared<KVUMapViewModel>();
    std::shared_ptr<KVUMapViewStrategy> current_;
    std::optional<KVUMapViewStrategyClass> currentClass_;
    std::map<std::string, std::shared_ptr<KVUMapViewStrategy>> strategyCache_;
    std::optional<std::vector<KVUMapViewStrategyClass>> classes_;
    int mapSourceType_ = kMapSourceStandard;
    bool showUserLocation_ = true;
    bool updateTraceWithNewLocations_ = false;
    bool useMetricUnits_ = false;
    int mapZoomState_ = kZoomStateInitial;
    std::int32_t coloredTraceType_ = 0;
    std::size_t nrOfCurrentlyShownSplits_ = 0;
    bool internetReachable_ = true;
    std::shared_ptr<ui::Label> mapOfflineLabel_;
    ui::View::Ptr internetNotReachableView_;
    // What the note's keep-clear strip was last worked out from (the hint, its frame, the map's
    // frame): region changes ask for it at every animation frame, and it moves only with these.
    struct NoteClearSource {
        const ui::View* hint;
        ui::Rect hintFrame;
        const ui::View* map;
        ui::Rect mapFrame;
        std::optional<ui::Rect> ownerStrip;
        bool operator==(const NoteClearSource&) const = default;
    };
    std::optional<NoteClearSource> noteClearSource_;
    std::optional<ui::Rect> noteKeepClearStrip_;
    std::vector<ui::Rect> legalMarkKeepClear_;
    std::shared_ptr<platform::LocationManager> locationManager_;
    platform::ObserverBag observers_;
};
