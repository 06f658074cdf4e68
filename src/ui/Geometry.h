#pragma once
// Points, sizes, rectangles and insets in points; y grows downwards as on the phone.
#include <cmath>

namespace ui {

struct Point {
    float x = 0, y = 0;
    bool operator==(const Point&) const = default;
    Point operator+(Point o) const { return {x + o.x, y + o.y}; }
    Point operator-(Point o) const { return {x - o.x, y - o.y}; }
};

struct Size {
    float width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

struct EdgeInsets {
    float top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const EdgeInsets&) const = default;
};

enum class RectEdge { MinX, MinY, MaxX, MaxY };

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(Point o, Size s) : origin(o), size(s) {}
    Rect(float x, float y, float w, float h) : origin{x, y}, size{w, h} {}
    bool operator==(const Rect&) const = default;

    float x() const { return origin.x; }
    float y() const { return origin.y; }
    float width() const { return size.width; }
    float height() const { return size.height; }
    // Min/max/mid follow the standardized rectangle (negative sizes flipped).
    float minX() const { return std::fmin(origin.x, origin.x + size.width); }
    float minY() const { return std::fmin(origin.y, origin.y + size.height); }
    float maxX() const { return std::fmax(origin.x, origin.x + size.width); }
    float maxY() const { return std::fmax(origin.y, origin.y + size.height); }
    float midX() const { return origin.x + size.width / 2; }
    float midY() const { return origin.y + size.height / 2; }
    Point center() const { return {midX(), midY()}; }

    bool isEmpty() const { return size.width == 0 || size.height == 0; }
    Rect standardized() const;
    // Half-open, as on the phone: the max edges are outside.
    bool contains(Point p) const;
    bool contains(const Rect& r) const;
    bool intersects(const Rect& r) const;
    Rect intersection(const Rect& r) const;  // empty (0,0,0,0) when they do not meet
    Rect united(const Rect& r) const;
    Rect offsetBy(float dx, float dy) const { return {origin.x + dx, origin.y + dy, size.width, size.height}; }
    Rect insetBy(float dx, float dy) const;
    Rect inset(const EdgeInsets& e) const;
    // Smallest rectangle with whole-number origin and size that contains this one.
    Rect integral() const;
    // Cuts `amount` from the given edge: the slice is returned first, the remainder second.
    void divide(float amount, RectEdge edge, Rect* slice, Rect* remainder) const;
};

}  // namespace ui
