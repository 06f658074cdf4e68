#pragma once
// 2-D affine transform in the phone's convention: a point (x, y) maps to
// (a x + c y + tx, b x + d y + ty). Angles are radians, positive turns clockwise on screen.
#include "ui/Geometry.h"

namespace ui {

struct AffineTransform {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    bool operator==(const AffineTransform&) const = default;

    static AffineTransform identity() { return {}; }
    static AffineTransform translation(float dx, float dy) { return {1, 0, 0, 1, dx, dy}; }
    static AffineTransform scale(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
    static AffineTransform rotation(float radians);

    bool isIdentity() const { return *this == AffineTransform{}; }
    // `this` first, then `then`.
    AffineTransform concat(const AffineTransform& then) const;
    // The transform that applies t first, then this one (the context's way: translate, then draw).
    AffineTransform translated(float dx, float dy) const { return translation(dx, dy).concat(*this); }
    AffineTransform scaled(float sx, float sy) const { return scale(sx, sy).concat(*this); }
    AffineTransform rotated(float radians) const { return rotation(radians).concat(*this); }
    // Identity when not invertible.
    AffineTransform inverted() const;
    bool isInvertible() const { return a * d - b * c != 0; }

    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Size applyToSize(Size s) const { return {a * s.width + c * s.height, b * s.width + d * s.height}; }
    // Bounding box of the transformed corners.
    Rect apply(const Rect& r) const;
};

}  // namespace ui
