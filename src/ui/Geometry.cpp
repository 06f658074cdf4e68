/*
 * Does the rectangle arithmetic: tests, intersection, union, insets, rounding and cutting. The
 * methods work on minimum and maximum edges or on a standardized copy, so a rectangle with a
 * negative size is treated as the area it covers. They leave the rectangle itself alone and return
 * new values.
 */
#include "ui/Geometry.h"

#include <algorithm>

namespace ui {

// Moves the origin to the smallest corner: x 10 with width -4 becomes x 6 with width 4.
Rect Rect::standardized() const {
    return {minX(), minY(), std::fabs(size.width), std::fabs(size.height)};
}

bool Rect::contains(Point p) const {
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

bool Rect::contains(const Rect& r) const {
    // An empty rectangle counts as contained nowhere, even when its origin lies inside.
    if (r.isEmpty()) return false;
    return r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() && r.maxY() <= maxY();
}

bool Rect::intersects(const Rect& r) const {
    return !intersection(r).isEmpty();
}

Rect Rect::intersection(const Rect& r) const {
    float x0 = std::max(minX(), r.minX()), y0 = std::max(minY(), r.minY());
    float x1 = std::min(maxX(), r.maxX()), y1 = std::min(maxY(), r.maxY());
    // Rectangles that merely share an edge do not meet, which agrees with the half-open point
    // test.
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::united(const Rect& r) const {
    // An empty rectangle adds nothing to the union; its origin is not taken in.
    if (isEmpty()) return r.standardized();
    if (r.isEmpty()) return standardized();
    float x0 = std::min(minX(), r.minX()), y0 = std::min(minY(), r.minY());
    float x1 = std::max(maxX(), r.maxX()), y1 = std::max(maxY(), r.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::insetBy(float dx, float dy) const {
    Rect s = standardized();
    return {s.origin.x + dx, s.origin.y + dy, s.size.width - 2 * dx, s.size.height - 2 * dy};
}

Rect Rect::inset(const EdgeInsets& e) const {
    Rect s = standardized();
    return {s.origin.x + e.left, s.origin.y + e.top, s.size.width - e.left - e.right,
            s.size.height - e.top - e.bottom};
}

Rect Rect::integral() const {
    Rect s = standardized();
    // Rounds the edges outwards, not the size: x 0.5 with width 1 ends at 1.5, so the result runs
    // from 0 to 2.
    float x0 = std::floor(s.minX()), y0 = std::floor(s.minY());
    float x1 = std::ceil(s.maxX()), y1 = std::ceil(s.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

void Rect::divide(float amount, RectEdge edge, Rect* slice, Rect* remainder) const {
    Rect s = standardized();
    bool horizontal = edge == RectEdge::MinX || edge == RectEdge::MaxX;
    float extent = horizontal ? s.size.width : s.size.height;
    // The extent of a standardized rectangle is not negative, as std::clamp needs. An amount
    // beyond it gives the whole rectangle as the slice and an empty remainder.
    amount = std::clamp(amount, 0.0f, extent);
    Rect a = s, b = s;
    switch (edge) {
    case RectEdge::MinX:
        a.size.width = amount;
        b.origin.x += amount;
        b.size.width -= amount;
        break;
    case RectEdge::MaxX:
        // The slice lies at the far edge and the remainder keeps its origin: 30 cut from a width
        // of 100 at x 0 gives a slice at 70 and a remainder 70 wide.
        a.origin.x = s.maxX() - amount;
        a.size.width = amount;
        b.size.width -= amount;
        break;
    case RectEdge::MinY:
        a.size.height = amount;
        b.origin.y += amount;
        b.size.height -= amount;
        break;
    case RectEdge::MaxY:
        a.origin.y = s.maxY() - amount;
        a.size.height = amount;
        b.size.height -= amount;
        break;
    }
    // Either pointer may be null when the caller wants just one part.
    if (slice) *slice = a;
    if (remainder) *remainder = b;
}

}  // namespace ui
