#pragma once
// The route search's map: draws the traces of the first eight results with a lettered pin at
// each start, zooms to the searched box, and reports the user's pans and zooms so that the
// search screen searches the visible region. It reads the results through the hooks the search
// screen sets. Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/map/KVUMapRegion.h"
#include "app/map/KVUMapViewDelegate.h"
#include "app/routes/KVURoutesSearchDelegate.h"
#include "framework/records/KVFRouteProtocol.h"
#include "ui/ViewController.h"

class KVDistanceFormatter;
class KVElevationFormatter;
class KVLocation;
class KVURoutesSearchMapAnnotationView;
class KVUMapAnnotation;
class KVUMapTraceModel;
class KVUMapView;
class KVURoutesSettingsProtocol;
namespace ui {
class TapGestureRecognizer;
}

class KVURoutesSearchMapViewController : public ui::ViewController,
                                         public KVUMapViewDelegate,
                                         public KVURoutesSearchDelegate {
public:
    using RouteRef = std::shared_ptr<KVFRouteProtocol>;
    static constexpr std::size_t kMaxRoutesShown = 8;
    static constexpr float kTraceLineWidthFactor = 1.6f;

    KVURoutesSearchMapViewController();
    ~KVURoutesSearchMapViewController() override;
    std::string className() const override { return "KVURoutesSearchMapViewController"; }

    void setRoutesSettings(std::weak_ptr<KVURoutesSettingsProtocol> s) { routesSettings_ = std::move(s); }
    void setGetCurrentRoutesList(std::function<std::vector<RouteRef>(std::size_t)> f) { getCurrentRoutesList_ = std::move(f); }
    void setGetLastUsedSearchRegion(std::function<KVUMapRegion()> f) { getLastUsedSearchRegion_ = std::move(f); }
    void setMapRegionChanged(std::function<void(const KVUMapRegion&)> f) { mapRegionChanged_ = std::move(f); }
    void setIndicatorForRouteAtIndex(std::function<std::string(std::size_t)> f) { indicatorForRouteAtIndex_ = std::move(f); }
    void setRouteSelectionHandler(std::function<void(const RouteRef&)> f) { routeSelectionHandler_ = std::move(f); }

    void loadView() override;
    void viewDidLoad() override;
    void setFrame(const ui::Rect& frame);
    // Releases the map (the search screen calls it when it closes).
    void cleanup();

    // ---- the search's calls ----
    void searchDidStart() override {}
    void searchDidUpdateData() override;
    void searchDidFail() override {}
    void searchClearData() override;

    // ---- the map's ----
    std::vector<int> supportedMapSources() override { return {0}; }
    bool supportsActiveSessionLocationUpdate() override { return false; }
    void resetMap() override;
    void mapViewRegionWillChange(KVUMapView& mapView) override;
    void mapViewRegionDidChange(KVUMapView& mapView, const KVUMapRegion& region) override;
    void didSelectAnnotation(const std::shared_ptr<KVUMapAnnotation>& annotation) override;
    void didDeselectAnnotation(const std::shared_ptr<KVUMapAnnotation>& annotation) override;
    ui::View::Ptr mapViewViewForAnnotation(KVUMapView& mapView, const std::shared_ptr<KVUMapAnnotation>& annotation) override;
    // Switching to the list: a selected route is let go.
    void willMoveToParentViewController(ui::ViewController* parent) override;
    void didReceiveMemoryWarning() override;

    // Looks of pins and dots, by their trace's highlight.
    static constexpr float kPinZPosition = 2;
    static constexpr float kPinLetterFontSize = 12;
    void updateContentOfAnnotation(const std::shared_ptr<KVUMapAnnotation>& annotation,
                                   const std::shared_ptr<KVUMapTraceModel>& trace);
    void addCharacterIndicatorToAnnotation(const std::shared_ptr<KVUMapAnnotation>& annotation,
                                           const std::shared_ptr<KVUMapTraceModel>& trace);

    const std::shared_ptr<KVUMapView>& mapView() const { return mapView_; }
    const std::vector<RouteRef>& routes() const { return routes_; }
    // The route a drawn trace belongs to.
    RouteRef routeForTrace(const KVUMapTraceModel& trace) const;
    const std::shared_ptr<KVUMapAnnotation>& selectedAnnotation() const { return selectedAnnotation_; }
    bool routeSearchInitiatedByMapRegionChange() const { return routeSearchInitiatedByMapRegionChange_; }
    // Opens the selected pin's route: the action of the tap on the route bar.
    void handleSingleTap();
    // The route bar: slides in while a pin is selected.
    static constexpr double kBarMoveDuration = 0.2;  // seconds, also the grace after a deselection
    void showRouteAnnotationView(bool show);
    void hideRouteAnnotationViewAfterDelay();
    const std::shared_ptr<KVURoutesSearchMapAnnotationView>& routeAnnotationView() const { return routeAnnotationView_; }
    bool routeAnnotationViewShown() const { return routeAnnotationViewShown_; }

private:
    // Draws `routes_` after a reset; `selectedTrace` is the selected pin's trace from before it.
    void createTraces(const std::shared_ptr<KVUMapTraceModel>& selectedTrace);
    void updateLooksOfTrace(const std::shared_ptr<KVUMapTraceModel>& trace);
    void setupAndAddTraceModel(const std::shared_ptr<KVUMapTraceModel>& trace,
                               const std::vector<std::shared_ptr<KVLocation>>& points, std::size_t index);
    std::shared_ptr<KVURoutesSearchMapViewController> self();
    // The map's legal mark stays in sight: above the route bar while it is shown.
    void placeLegalHint(bool barShown);

    std::weak_ptr<KVURoutesSettingsProtocol> routesSettings_;
    std::function<std::vector<RouteRef>(std::size_t)> getCurrentRoutesList_;
    std::function<KVUMapRegion()> getLastUsedSearchRegion_;
    std::function<void(const KVUMapRegion&)> mapRegionChanged_;
    std::function<std::string(std::size_t)> indicatorForRouteAtIndex_;
    std::function<void(const RouteRef&)> routeSelectionHandler_;

    std::shared_ptr<KVUMapView> mapView_;
    std::shared_ptr<KVURoutesSearchMapAnnotationView> routeAnnotationView_;
    std::shared_ptr<ui::TapGestureRecognizer> singleFingerTap_;
    bool routeAnnotationViewShown_ = false;
    std::shared_ptr<KVDistanceFormatter> distanceFormatter_;
    std::shared_ptr<KVElevationFormatter> elevationFormatter_;
    std::vector<RouteRef> routes_;
    std::map<std::string, RouteRef> routesForTraces_;
    std::shared_ptr<KVUMapAnnotation> selectedAnnotation_;
    bool routeSearchInitiatedByMapRegionChange_ = false;
    // Bumped with every drawing, so that a trace arriving for an older drawing is dropped.
    std::uint64_t drawing_ = 0;
};
