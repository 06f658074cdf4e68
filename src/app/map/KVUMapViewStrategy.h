#pragma once
// The engine interface: what a map view (KVUMapView) expects of a map engine. Two engines
// implement it, the platform map (standard, satellite and hybrid: sources 0-2) and the tile map
// (cycle-map and street-map tiles and the offline tile database: sources 3-5). The map view
// picks an engine by source, keeps engines it built in a cache, hands traces, annotations,
// frame, region and zoom from one engine to the next, and tells the current one of new
// positions and headings. Engines draw the view model's traces (keyed by the trace's modelId)
// and annotations, observe each drawn trace's four flags, and call back into their owner.
// Everything runs on the main thread.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/map/KVUMapRegion.h"
#include "platform/Observable.h"
#include "platform/location/Location.h"
#include "ui/Geometry.h"
#include "ui/Label.h"
#include "ui/View.h"

class KVLocation;
class KVUMapAnnotation;
class KVUMapTraceModel;
class KVUMapView;
class KVUMapViewModel;

class KVUMapViewStrategy {
public:
    // Corner codes of the map's legal and attribution mark (0 and any unknown code: the standard
    // place at the bottom left).
    static constexpr int kLegalHintStandard = 0;
    static constexpr int kLegalHintTopLeft = 1;
    static constexpr int kLegalHintTopRight = 2;
    static constexpr int kLegalHintBottomLeft = 3;
    static constexpr int kLegalHintBottomRight = 4;
    // addTracePathAtIndex with this index draws on top, as addTracePath does.
    static constexpr unsigned kOnTop = ~0u;

    virtual ~KVUMapViewStrategy() = default;

    // The engine's own map view, made on first use. The owner inserts it as its bottom-most
    // subview while the engine is current and removes it when another engine takes over.
    virtual ui::View::Ptr mapView() = 0;
    // Shows that source; false leaves the engine as it was.
    virtual bool changeMapSourceType(int sourceType) = 0;
    // Metres on the ground per screen point at the current zoom.
    virtual float metersPerPixel() = 0;
    virtual void showUserLocation(bool show) = 0;

    // ---- traces ----
    // Draws the trace and its annotations above the other traces (once per modelId) and
    // observes its flags (observeValueForKeyPath).
    virtual void addTracePath(const std::shared_ptr<KVUMapTraceModel>& trace) = 0;
    // The same at that place of the drawing order (the map view passes 0: below the others).
    virtual void addTracePathAtIndex(const std::shared_ptr<KVUMapTraceModel>& trace, unsigned index) = 0;
    // Removes the drawing and annotations of the trace and stops observing it.
    virtual void removeTracePath(const std::shared_ptr<KVUMapTraceModel>& trace) = 0;
    // Redraws the trace from its state (colour mode, colours, coloured data).
    virtual void updateTracePathForModel(const std::shared_ptr<KVUMapTraceModel>& trace) = 0;
    // Extends the drawn live trace by one position; the owner extended the positions already,
    // the engine calls the trace's locationAdded and shows markers it makes.
    virtual void updateTracePathForModelWithLocation(const std::shared_ptr<KVUMapTraceModel>& trace,
                                                     const std::shared_ptr<KVLocation>& location) = 0;

    // ---- annotations ----
    virtual void addAnnotation(const std::shared_ptr<KVUMapAnnotation>& annotation) = 0;
    // Select with call-out / deselect (the tile map does nothing).
    virtual void selectAnnotation(const std::shared_ptr<KVUMapAnnotation>& annotation) = 0;
    virtual void deselectAnnotation(const std::shared_ptr<KVUMapAnnotation>& annotation) = 0;
    virtual void removeAnnotation(const std::shared_ptr<KVUMapAnnotation>& annotation) = 0;
    virtual void removeAllAnnotations() = 0;
    // Takes it off the display and shows it again (engines use these themselves).
    virtual void hideAnnotation(const std::shared_ptr<KVUMapAnnotation>& annotation) = 0;
    virtual void unhideAnnotation(const std::shared_ptr<KVUMapAnnotation>& annotation) = 0;

    // ---- what is shown ----
    virtual void zoomToLocation(const platform::LocationRef& location) = 0;
    // Shows the trace's bounding box.
    virtual void zoomToFitTraceAnimated(const std::shared_ptr<KVUMapTraceModel>& trace, bool animated) = 0;
    virtual void zoomToRegion(const KVUMapRegion& region) = 0;
    // After the map frame or follow mode changed.
    virtual void updateOverlayViews() = 0;
    // Turns the map for a compass heading (degrees), or back to north up.
    virtual void updateHeading(float degrees) = 0;
    virtual void resetHeading() = 0;

    // ---- hand-over between engines ----
    // Removes every annotation from the map; the engine stays usable.
    virtual void cleanup() = 0;
    // On the incoming engine before it becomes current: takes over owner, model, legal-mark
    // place and margins, map frame, visible region and zoom scale of the old one (null: none).
    virtual void willChangeToNewStrategyFromOld(KVUMapViewStrategy* old) = 0;
    // On the new current engine after the model's content was added to it.
    virtual void didChangeToNewStrategy() = 0;
    // On the outgoing engine: removes every drawn trace, then cleanup.
    virtual void removeMapContent() = 0;
    // A drawn trace's "showStartMarker", "showEndMarker", "showDistanceMarkers" or
    // "highlighted" changed: update the drawing, then the owner's updateTracesAndAnnotations.
    virtual void observeValueForKeyPath(const std::string& keyPath, const std::shared_ptr<KVUMapTraceModel>& trace) = 0;
    virtual void positionLegalHintAtXMarginYMargin(int corner, int xMargin, int yMargin) = 0;

    // ---- properties ----
    // The owning map view, for callbacks (showUserLocation, useMetricUnits, delegate,
    // updateTracesAndAnnotations).
    virtual std::shared_ptr<KVUMapView> strategyOwner() const = 0;
    virtual void setStrategyOwner(std::weak_ptr<KVUMapView> owner) = 0;
    virtual std::shared_ptr<KVUMapViewModel> mapViewModel() const = 0;
    virtual void setMapViewModel(std::weak_ptr<KVUMapViewModel> model) = 0;
    // The frame of the engine's map view inside the map view.
    virtual ui::Rect mapFrame() const = 0;
    virtual void setMapFrame(const ui::Rect& frame) = 0;
    virtual KVUMapRegion visibleRegion() const = 0;
    virtual void setVisibleRegion(const KVUMapRegion& region) = 0;
    // Carried from engine to engine.
    virtual float zoomScale() const = 0;
    virtual void setZoomScale(float scale) = 0;
    // While off the engine passes no region changes to the delegate.
    virtual bool mapViewDelegateEnabled() const = 0;
    virtual void setMapViewDelegateEnabled(bool on) = 0;
    virtual int legalHintPosition() const = 0;
    virtual void setLegalHintPosition(int corner) = 0;
    virtual int legalHintXMargin() const = 0;
    virtual void setLegalHintXMargin(int margin) = 0;
    virtual int legalHintYMargin() const = 0;
    virtual void setLegalHintYMargin(int margin) = 0;

    // Whether the engine observes the flags of that trace.
    bool observes(const std::string& modelId) const { return observations_.count(modelId) > 0; }

    // Rectangles of the engine's map (its own coordinates) that the owner lays its controls
    // over. The legal mark keeps its corner and margins but moves along the map's side, away
    // from the corner, until none of them covers it; read at the next placing of the mark.
    void setLegalMarkKeepClear(std::vector<ui::Rect> rects) { legalMarkKeepClear_ = std::move(rects); }
    const std::vector<ui::Rect>& legalMarkKeepClear() const { return legalMarkKeepClear_; }
    // The map's legal mark, a view of the engine's map; null where there is none.
    virtual const ui::View* legalMark() const { return nullptr; }

protected:
    // Both engines place their map's legal mark alike: in the corner the owner chose, at its
    // margins (corner 0: the map's standard place, `standardLeft` and `standardBottom`), fitted
    // first to the width the margins leave (one line where it can be read so), so that the
    // whole mark shows in a narrow map, then moved past the owner's controls.
    void placeLegalMark(ui::Label& mark, ui::Size map, int corner, int xMargin, int yMargin, float standardLeft,
                        float standardBottom) const;

    // What both engines do alike with a drawn trace's flags and markers.
    // Its four flags reach observeValueForKeyPath until stopped (or the engine goes).
    void startKVOObservationForModel(const std::shared_ptr<KVUMapTraceModel>& model);
    void stopKVOObservationForModel(const std::shared_ptr<KVUMapTraceModel>& model);
    void stopAllKVOObservations() { observations_.clear(); }
    // A change of "showStartMarker", "showEndMarker" or "showDistanceMarkers": the markers of
    // that type take the flag (hidden or shown on the map). False for any other key.
    bool followMarkerFlagForModel(const std::string& keyPath, const std::shared_ptr<KVUMapTraceModel>& model);
    void hideAnnotationsOfTypeForModelHide(int type, const std::shared_ptr<KVUMapTraceModel>& model, bool hide);
    // Each marker of the trace hidden or shown on the map as its hidden flag says. Only the
    // markers added since the last time, unless a marker's flag changed or the engine's
    // annotations were changed from outside since (a live map calls this at every position).
    void updateAnnotationVisiblityForModel(const std::shared_ptr<KVUMapTraceModel>& model);
    // The markers on the map may no longer follow their flags: the next update looks at all.
    void forgetAnnotationVisibilityForModel(const KVUMapTraceModel& model);
    void forgetAnnotationVisibility() { visibilityShown_.clear(); }

private:
    // What the last update of a trace's markers saw: the trace's version of their flags and how
    // many there were.
    struct VisibilityShown {
        std::uint64_t version = 0;
        std::size_t count = 0;
    };
    std::map<std::string, platform::Subscription> observations_;
    std::map<std::string, VisibilityShown> visibilityShown_;
    std::vector<ui::Rect> legalMarkKeepClear_;
};

// An engine class as a value: its name (the engine cache's key), which sources it can show, and
// how to build one for a source in a frame.
struct KVUMapViewStrategyClass {
    std::string name;
    std::function<bool(int sourceType)> supportsMapSourceType;
    std::function<std::shared_ptr<KVUMapViewStrategy>(int sourceType, const ui::Rect& frame)> initWithMapSourceTypeAndFrame;

    // The engines of this program in the order a map view tries them: the platform map, then
    // the tile map. Each engine adds itself here when it is built.
    static std::vector<KVUMapViewStrategyClass> availableMapViewStrategies();
};
