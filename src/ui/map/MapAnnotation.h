#pragma once
// What a map view places as an annotation: a point with an optional title and subtitle. The
// map asks its delegate for the view that draws it (or shows a standard pin).
#include <memory>
#include <string>

#include "ui/map/MapGeometry.h"

namespace ui {

class MapAnnotation {
public:
    virtual ~MapAnnotation() = default;
    virtual LocationCoordinate2D coordinate() const = 0;
    virtual std::string title() const { return {}; }
    virtual std::string subtitle() const { return {}; }
};

// The rider's own position, which the map adds while it shows the user's location. It
// follows the map's location manager; its heading is negative while none is known.
class MapUserLocation : public MapAnnotation {
public:
    LocationCoordinate2D coordinate() const override { return coordinate_; }
    std::string title() const override { return title_; }
    void setTitle(std::string t) { title_ = std::move(t); }
    void setCoordinate(const LocationCoordinate2D& c) { coordinate_ = c; }
    // Degrees clockwise from north.
    double heading() const { return heading_; }
    void setHeading(double degrees) { heading_ = degrees; }
    bool isUpdating() const { return updating_; }
    void setUpdating(bool on) { updating_ = on; }

private:
    LocationCoordinate2D coordinate_;
    std::string title_ = "Current Location";
    double heading_ = -1;
    bool updating_ = false;
};

}  // namespace ui
