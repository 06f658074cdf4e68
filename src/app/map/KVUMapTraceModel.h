#pragma once
// One trace shown on a map (the ride being recorded or shown, or a route): its positions and
// their bounding box, its start, end and distance markers, its colours and line width, and the
// data that colours it by a measure (the ride's splits, merged to suit the map's scale).
//
// The positions are shared, not copied: a live ride's trace reads the ride's own growing list
// (sharedLocationsOf), and the engines call locationAdded when it has grown. The map view tells
// the trace the map's scale (updateWithMetersPerPixel); the engines draw it keyed by modelId and
// observe its four marker and highlight flags. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/map/KVUMapAnnotation.h"
#include "platform/Observable.h"
#include "ui/Color.h"

class KVLocation;
class KVSession;
class KVFSplitCalculatorModel;
class KVFSplitItem;
class KVUMapColoredTraceCalculator;

using KVULocationList = std::vector<std::shared_ptr<KVLocation>>;
using KVULocationListRef = std::shared_ptr<const KVULocationList>;
// One colour per position; null when the trace has no coloured data.
using KVUColorList = std::shared_ptr<const std::vector<ui::Color>>;
using KVUSplitItems = std::vector<std::shared_ptr<KVFSplitItem>>;

class KVUMapTraceModel : public std::enable_shared_from_this<KVUMapTraceModel> {
public:
    // Key paths of the observable flags.
    static constexpr const char* kShowStartMarker = "showStartMarker";
    static constexpr const char* kShowEndMarker = "showEndMarker";
    static constexpr const char* kShowDistanceMarkers = "showDistanceMarkers";
    static constexpr const char* kHighlighted = "highlighted";

    KVUMapTraceModel();
    KVUMapTraceModel(const KVUMapTraceModel&) = delete;
    KVUMapTraceModel& operator=(const KVUMapTraceModel&) = delete;

    // A new UUID text: the identity engines key their drawings by.
    const std::string& modelId() const { return modelId_; }

    // ---- positions ----
    // The ride's own list, shared so that positions the recording engine appends show up here.
    static KVULocationListRef sharedLocationsOf(const std::shared_ptr<KVSession>& session);
    const KVULocationListRef& locationArray() const { return locationArray_; }
    std::size_t locationCount() const { return locationArray_ ? locationArray_->size() : 0; }
    // Stores the list, widens the bounding box with every position and makes the markers anew.
    void setLocationArray(KVULocationListRef locations);
    // The list got a new last position: widens the box and adds the markers it reached.
    void locationAdded();
    // Bounding box of every position seen; preset to an empty box (maxima -90 and -180, minima
    // 90 and 180).
    double maxLat() const { return maxLat_; }
    double maxLon() const { return maxLon_; }
    double minLat() const { return minLat_; }
    double minLon() const { return minLon_; }
    void updateMinMaxValuesForLocation(const KVLocation& location);

    // ---- flags (the first four tell their observers) ----
    bool showStartMarker() const { return showStartMarker_.get(); }
    void setShowStartMarker(bool on) { showStartMarker_.set(on); }
    bool showEndMarker() const { return showEndMarker_.get(); }
    void setShowEndMarker(bool on) { showEndMarker_.set(on); }
    bool showDistanceMarkers() const { return showDistanceMarkers_.get(); }
    void setShowDistanceMarkers(bool on) { showDistanceMarkers_.set(on); }
    bool highlighted() const { return highlighted_.get(); }
    void setHighlighted(bool on) { highlighted_.set(on); }
    // Calls handler with the key path of each change of the four flags above, until the
    // subscription ends.
    [[nodiscard]] platform::Subscription observeFlags(std::function<void(const std::string& keyPath)> handler);
    // Kilometre (YES) or mile markers.
    bool useMetricUnits() const { return useMetricUnits_; }
    void setUseMetricUnits(bool on) { useMetricUnits_ = on; }
    // Drawn coloured by a measure instead of in one colour.
    bool showColoredTrace() const { return showColoredTrace_; }
    void setShowColoredTrace(bool on) { showColoredTrace_ = on; }

    // ---- look ----
    const KVUColorList& coloredTraceColorArray() const { return coloredTraceColorArray_; }
    void setColoredTraceColorArray(KVUColorList colors) { coloredTraceColorArray_ = std::move(colors); }
    const ui::Color& simpleTraceColor() const { return simpleTraceColor_; }
    void setSimpleTraceColor(const ui::Color& c) { simpleTraceColor_ = c; }
    const ui::Color& highlightedTraceColor() const { return highlightedTraceColor_; }
    void setHighlightedTraceColor(const ui::Color& c) { highlightedTraceColor_ = c; }
    // Factor on the drawn line width (the engines apply it while highlighted).
    float lineWidthModifier() const { return lineWidthModifier_; }
    void setLineWidthModifier(float f) { lineWidthModifier_ = f; }

    // ---- annotations ----
    // Start, end and distance markers and owners' own annotations, in the order added.
    const std::vector<std::shared_ptr<KVUMapAnnotation>>& annotations() const { return annotations_; }
    // Makes this trace the annotation's owner and appends it.
    void addAnnotation(const std::shared_ptr<KVUMapAnnotation>& annotation);
    const std::shared_ptr<KVUMapAnnotation>& startMarker() const { return startMarker_; }
    const std::shared_ptr<KVUMapAnnotation>& endMarker() const { return endMarker_; }
    // Empties the annotations and makes the markers from the first position on.
    void recreateAnnotations();
    // Adds the distance markers of the positions not scanned yet (and start and end markers
    // when missing).
    void createTraceAnnotations();
    // createTraceAnnotations, then start and end markers to the first and last positions.
    void updateAnnotationsWithMostRecentLocation();
    // Whole kilometres (metric) or miles in the position's ride distance.
    std::int32_t distanceMarkForPoint(const KVLocation& location) const;
    // Grows whenever the annotations are made anew or one of them is hidden or shown: engines
    // that showed them at one version need look only at those added since.
    std::uint64_t annotationsVersion() const { return annotationsVersion_; }
    void annotationVisibilityChanged() { ++annotationsVersion_; }

    // ---- coloured data ----
    const std::shared_ptr<KVFSplitCalculatorModel>& splitCalculatorModel() const { return splitCalculatorModel_; }
    // The coloured data becomes the model's splits (the group size stays as it was).
    void setSplitCalculatorModel(std::shared_ptr<KVFSplitCalculatorModel> model);
    // The splits, or groups of them merged for the map's current scale.
    const KVUSplitItems& coloredTraceSplitItems() const { return coloredTraceSplitItems_; }
    const std::shared_ptr<KVUMapColoredTraceCalculator>& coloredTraceCalculator() const { return coloredTraceCalculator_; }
    void setColoredTraceCalculator(std::shared_ptr<KVUMapColoredTraceCalculator> c) { coloredTraceCalculator_ = std::move(c); }
    // Recolours for a measure (0 none ... 6 cadence) through the calculator.
    void updateColoredTraceForColoredTraceType(std::int32_t type);
    // 1: the splits themselves; 2 to 6: groups of that many.
    std::int32_t coloredTraceGroupSize() const { return groupSize_; }

    // ---- map scale ----
    // Thins the distance markers and merges the coloured data for m metres per screen point.
    // Nothing happens while the trace has no positions. At the same thinning, flags and
    // markers as the last time, only markers added since are looked at.
    void updateWithMetersPerPixel(float metersPerPixel);
    void updateAnnotationsWithMetersPerPixel(float metersPerPixel);
    void updateColoredTraceWithMetersPerPixel(float metersPerPixel);

    // ---- merging steps ----
    static std::shared_ptr<KVFSplitItem> newSplitItemFromSplitItem(const KVFSplitItem& item);
    static void addValuesFromSplitItemToSplitItem(const KVFSplitItem& from, KVFSplitItem& to);
    static void calculateAverageSplitItemValuesForSplitItemUsingDividor(KVFSplitItem& item, std::int32_t divisor);

    // One mile is 5280 feet, one metre 3.2808399 feet (computed in double).
    static float meterToMiles(float meters);
    static float milesToMeter(float miles);

private:
    void addDistanceMarker(std::int32_t mark, const KVLocation* previous, const KVLocation& current);
    KVUSplitItems mergedSplitItems(std::int32_t groupSize) const;
    void takeSplitsAsColoredData();

    std::string modelId_;
    KVULocationListRef locationArray_;
    platform::Observable<bool> showStartMarker_{true};
    platform::Observable<bool> showEndMarker_{false};
    platform::Observable<bool> showDistanceMarkers_{false};
    platform::Observable<bool> highlighted_{false};
    bool useMetricUnits_ = false;
    bool showColoredTrace_ = false;
    KVUColorList coloredTraceColorArray_;
    ui::Color simpleTraceColor_ = ui::Color::gray();
    ui::Color highlightedTraceColor_{0.07f, 0.579f, 0.936f, 0.9f};
    float lineWidthModifier_ = 1.0f;
    std::vector<std::shared_ptr<KVUMapAnnotation>> annotations_;
    std::shared_ptr<KVFSplitCalculatorModel> splitCalculatorModel_;
    KVUSplitItems coloredTraceSplitItems_;
    std::shared_ptr<KVUMapColoredTraceCalculator> coloredTraceCalculator_;
    std::shared_ptr<KVUMapAnnotation> startMarker_;
    std::shared_ptr<KVUMapAnnotation> endMarker_;
    double maxLat_ = -90;
    double maxLon_ = -180;
    double minLat_ = 90;
    double minLon_ = 180;
    std::size_t nextLocationToScan_ = 0;
    std::int32_t highestMark_ = 0;  // the last whole unit that got a marker
    std::int32_t groupSize_ = 1;
    std::uint64_t annotationsVersion_ = 0;
    // What the last thinning saw: its step, the three marker flags, the annotations' version
    // after it, how many annotations it went through and the distance markers among them.
    struct Thinned {
        std::int32_t step = 0;  // 0: never thinned
        bool start = false, end = false, distance = false;
        std::uint64_t version = 0;
        std::size_t count = 0;
        std::int32_t distanceMarkers = 0;
    } thinned_;
};
