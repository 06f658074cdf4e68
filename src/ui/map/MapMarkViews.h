#pragma once
// What both maps share about their marks: the standard pin of an annotation without a view of
// its own, the user's position (a blue dot in a white ring, a light cone towards the heading),
// the tracking of that position, and the legal mark of the tiles.
#include <functional>
#include <memory>

#include "platform/location/LocationManager.h"
#include "ui/Label.h"
#include "ui/View.h"
#include "ui/map/MapAnnotation.h"

namespace ui {

// The legal mark of the tiles shown: small dark text on a light ground. The tile servers want
// it read whole: in a map too narrow for its line at the full size it shrinks, still on one
// line; only where even the smallest one-line size is too wide does it wrap at its words.
class MapLegalMark {
public:
    static constexpr float kFontSize = 10;
    static constexpr float kMinimumOneLineFontSize = 5;  // 10 pixels in the window
    static constexpr float kMinimumFontSize = 7;         // of a wrapped mark
    static constexpr int kMaxLines = 3;
    static constexpr float kPadding = 2;  // left and right of the text

    static std::shared_ptr<Label> make();
    // Sizes the mark to its text within `width` points (0 or less: one line); its origin stays.
    static void fit(Label& mark, float width);
};

class MapPinView : public View {
public:
    static constexpr float kWidth = 20;
    static constexpr float kHeight = 30;  // the needle's tip marks the point: centre it kHeight / 2 above

    MapPinView();
    std::string className() const override { return "MapPinView"; }
    void draw(GraphicsContext& ctx, const Rect& rect) override;
};

// An owner's view for an annotation: its centre lies centerOffset from the annotation's point,
// and it shows no call-out unless asked to.
class MapAnnotationView : public View {
public:
    explicit MapAnnotationView(const Rect& frame = {}) : View(frame) {}
    std::string className() const override { return "MapAnnotationView"; }
    Point centerOffset() const { return centerOffset_; }
    void setCenterOffset(Point p) { centerOffset_ = p; }
    bool canShowCallout() const { return canShowCallout_; }
    void setCanShowCallout(bool on) { canShowCallout_ = on; }

private:
    Point centerOffset_;
    bool canShowCallout_ = false;
};

class MapUserLocationView : public View {
public:
    static constexpr float kSide = 44;

    explicit MapUserLocationView(std::shared_ptr<MapUserLocation> location);
    std::string className() const override { return "MapUserLocationView"; }
    void draw(GraphicsContext& ctx, const Rect& rect) override;

private:
    std::shared_ptr<MapUserLocation> location_;
};

// The user's position of a map: while it is shown, a location manager of the map's own feeds it
// positions and compass headings, and the map hears of each change to place or redraw its mark
// (a position already known when showing starts is reported at once).
class MapUserLocationTracker : private platform::LocationManagerDelegate {
public:
    enum class Change { Position, Heading };
    explicit MapUserLocationTracker(std::function<void(Change)> changed) : changed_(std::move(changed)) {}
    ~MapUserLocationTracker() override;
    MapUserLocationTracker(const MapUserLocationTracker&) = delete;
    MapUserLocationTracker& operator=(const MapUserLocationTracker&) = delete;

    bool isShown() const { return shown_; }
    // False when it was so already.
    bool setShown(bool show);
    // A position has come since the map was made.
    bool isKnown() const { return known_; }
    const std::shared_ptr<MapUserLocation>& location() const { return location_; }

private:
    void locationManagerDidUpdateToLocationFromLocation(platform::LocationManager&, const platform::LocationRef& newLocation,
                                                        const platform::LocationRef& oldLocation) override;
    void locationManagerDidUpdateHeading(platform::LocationManager&, const platform::HeadingRef& heading) override;

    std::function<void(Change)> changed_;
    std::shared_ptr<MapUserLocation> location_ = std::make_shared<MapUserLocation>();
    std::shared_ptr<platform::LocationManager> manager_;
    bool shown_ = false;
    bool known_ = false;
};

}  // namespace ui
