#pragma once
// The marks both maps draw themselves: the standard pin of an annotation without a view of its
// own, and the user's position (a blue dot in a white ring, a light cone towards the heading).
#include <memory>

#include "ui/View.h"
#include "ui/map/MapAnnotation.h"

namespace ui {

class MapPinView : public View {
public:
    static constexpr float kWidth = 20;
    static constexpr float kHeight = 30;  // the needle's tip marks the point: centre it kHeight / 2 above

    MapPinView();
    std::string className() const override { return "MapPinView"; }
    void draw(GraphicsContext& ctx, const Rect& rect) override;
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

}  // namespace ui
