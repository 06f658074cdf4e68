#pragma once
// What a map view draws as an overlay: a shape in map points that the map draws only inside its
// bounding rectangle, through the overlay view its delegate makes for it.
#include "ui/map/MapGeometry.h"

namespace ui {

class MapOverlay {
public:
    virtual ~MapOverlay() = default;
    // A point of the overlay (where the map would centre on it).
    virtual LocationCoordinate2D coordinate() const = 0;
    // The map draws the overlay only inside this rectangle; it must not change.
    virtual MapRect boundingMapRect() const = 0;
};

}  // namespace ui
