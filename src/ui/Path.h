#pragma once
// A path of straight lines, arcs and cubic curves, in the coordinates of whoever builds it.
#include <vector>

#include "ui/AffineTransform.h"
#include "ui/Geometry.h"

namespace ui {

class Path {
public:
    enum class Op { Move, Line, Curve, Close };
    struct Element {
        Op op;
        Point p[3];  // Move/Line: p[0]; Curve: control 1, control 2, end
    };

    void moveTo(Point p);
    void lineTo(Point p);
    void curveTo(Point c1, Point c2, Point end);
    void quadCurveTo(Point c, Point end);
    // Arc around `center` from `startAngle` to `endAngle` (radians, 0 = +x, growing towards +y
    // on screen). `clockwise` as seen on screen. A line joins the current point to its start.
    void addArc(Point center, float radius, float startAngle, float endAngle, bool clockwise);
    // A corner rounded with `radius`: the arc tangent to the lines current point - p1 and
    // p1 - p2 (a line leads to its start); a straight line to p1 when there is no such arc.
    void addArcToPoint(Point p1, Point p2, float radius);
    void closeSubpath();
    void addRect(const Rect& r);
    void addRoundedRect(const Rect& r, float radius);
    void addEllipse(const Rect& r);
    void addPath(const Path& other);

    static Path rect(const Rect& r);
    static Path roundedRect(const Rect& r, float radius);
    static Path ellipse(const Rect& r);

    bool isEmpty() const { return elements_.empty(); }
    const std::vector<Element>& elements() const { return elements_; }
    bool hasCurrentPoint() const { return hasCurrent_; }
    Point currentPoint() const { return current_; }
    // Control-point bounding box.
    Rect bounds() const;
    Path transformed(const AffineTransform& t) const;
    // Even-odd off: non-zero winding, by flattening the curves.
    bool contains(Point p) const;
    // The path with curves replaced by short lines (tolerance in points).
    Path flattened(float tolerance = 0.25f) const;
    void clear();
    // The single rectangle this path is, if it is one (lets painters take fast paths).
    bool isRect(Rect* r) const;

private:
    std::vector<Element> elements_;
    Point current_, start_;
    bool hasCurrent_ = false;
};

}  // namespace ui
