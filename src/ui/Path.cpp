#include "ui/Path.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
constexpr float kPi = 3.14159265358979f;
}

void Path::moveTo(Point p) {
    elements_.push_back({Op::Move, {p, {}, {}}});
    current_ = start_ = p;
    hasCurrent_ = true;
}

void Path::lineTo(Point p) {
    if (!hasCurrent_) {
        moveTo(p);
        return;
    }
    elements_.push_back({Op::Line, {p, {}, {}}});
    current_ = p;
}

void Path::curveTo(Point c1, Point c2, Point end) {
    if (!hasCurrent_) moveTo(c1);
    elements_.push_back({Op::Curve, {c1, c2, end}});
    current_ = end;
}

void Path::quadCurveTo(Point c, Point end) {
    if (!hasCurrent_) moveTo(c);
    Point p0 = current_;
    Point c1{p0.x + 2.0f / 3 * (c.x - p0.x), p0.y + 2.0f / 3 * (c.y - p0.y)};
    Point c2{end.x + 2.0f / 3 * (c.x - end.x), end.y + 2.0f / 3 * (c.y - end.y)};
    curveTo(c1, c2, end);
}

void Path::addArc(Point center, float radius, float startAngle, float endAngle, bool clockwise) {
    // Screen clockwise is the direction of growing angles (y points down).
    float sweep = endAngle - startAngle;
    if (clockwise) {
        while (sweep < 0) sweep += 2 * kPi;
        if (sweep > 2 * kPi) sweep = std::fmod(sweep, 2 * kPi);
    } else {
        while (sweep > 0) sweep -= 2 * kPi;
        if (sweep < -2 * kPi) sweep = -std::fmod(-sweep, 2 * kPi);
    }
    Point start{center.x + radius * std::cos(startAngle), center.y + radius * std::sin(startAngle)};
    if (hasCurrent_) lineTo(start);
    else moveTo(start);
    if (sweep == 0 || radius <= 0) return;
    int segments = std::max(1, int(std::ceil(std::fabs(sweep) / (kPi / 2) - 1e-4f)));
    float step = sweep / segments;
    float k = 4.0f / 3.0f * std::tan(step / 4);
    float a0 = startAngle;
    for (int i = 0; i < segments; ++i) {
        float a1 = a0 + step;
        float c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
        Point p1{center.x + radius * (c0 - k * s0), center.y + radius * (s0 + k * c0)};
        Point p2{center.x + radius * (c1 + k * s1), center.y + radius * (s1 - k * c1)};
        Point p3{center.x + radius * c1, center.y + radius * s1};
        curveTo(p1, p2, p3);
        a0 = a1;
    }
}

void Path::addArcToPoint(Point p1, Point p2, float radius) {
    if (!hasCurrent_) moveTo(p1);
    Point p0 = current_;
    float ax = p0.x - p1.x, ay = p0.y - p1.y, bx = p2.x - p1.x, by = p2.y - p1.y;
    float la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    float cross = (p1.x - p0.x) * (p2.y - p1.y) - (p1.y - p0.y) * (p2.x - p1.x);
    if (radius <= 0 || la == 0 || lb == 0 || std::fabs(cross) < 1e-6f * la * lb) {
        lineTo(p1);
        return;
    }
    ax /= la, ay /= la, bx /= lb, by /= lb;
    float cosT = std::clamp(ax * bx + ay * by, -1.0f, 1.0f);
    float theta = std::acos(cosT);
    float d = radius / std::tan(theta / 2);
    Point t1{p1.x + ax * d, p1.y + ay * d};
    Point t2{p1.x + bx * d, p1.y + by * d};
    float mx = ax + bx, my = ay + by, lm = std::hypot(mx, my);
    float h = radius / std::sin(theta / 2);
    Point c{p1.x + mx / lm * h, p1.y + my / lm * h};
    float a0 = std::atan2(t1.y - c.y, t1.x - c.x), a1 = std::atan2(t2.y - c.y, t2.x - c.x);
    lineTo(t1);
    addArc(c, radius, a0, a1, cross > 0);
}

void Path::closeSubpath() {
    if (!hasCurrent_) return;
    elements_.push_back({Op::Close, {}});
    current_ = start_;
}

void Path::addRect(const Rect& r) {
    Rect s = r.standardized();
    moveTo({s.minX(), s.minY()});
    lineTo({s.maxX(), s.minY()});
    lineTo({s.maxX(), s.maxY()});
    lineTo({s.minX(), s.maxY()});
    closeSubpath();
}

void Path::addRoundedRect(const Rect& r, float radius) {
    Rect s = r.standardized();
    radius = std::clamp(radius, 0.0f, std::min(s.width(), s.height()) / 2);
    if (radius <= 0) {
        addRect(s);
        return;
    }
    moveTo({s.minX() + radius, s.minY()});
    addArc({s.maxX() - radius, s.minY() + radius}, radius, -kPi / 2, 0, true);
    addArc({s.maxX() - radius, s.maxY() - radius}, radius, 0, kPi / 2, true);
    addArc({s.minX() + radius, s.maxY() - radius}, radius, kPi / 2, kPi, true);
    addArc({s.minX() + radius, s.minY() + radius}, radius, kPi, 3 * kPi / 2, true);
    closeSubpath();
}

void Path::addEllipse(const Rect& r) {
    Rect s = r.standardized();
    float rx = s.width() / 2, ry = s.height() / 2, cx = s.midX(), cy = s.midY();
    const float k = 0.5522847f;
    moveTo({cx + rx, cy});
    curveTo({cx + rx, cy + k * ry}, {cx + k * rx, cy + ry}, {cx, cy + ry});
    curveTo({cx - k * rx, cy + ry}, {cx - rx, cy + k * ry}, {cx - rx, cy});
    curveTo({cx - rx, cy - k * ry}, {cx - k * rx, cy - ry}, {cx, cy - ry});
    curveTo({cx + k * rx, cy - ry}, {cx + rx, cy - k * ry}, {cx + rx, cy});
    closeSubpath();
}

void Path::addPath(const Path& other) {
    for (const auto& e : other.elements_) elements_.push_back(e);
    if (other.hasCurrent_) {
        hasCurrent_ = true;
        current_ = other.current_;
        start_ = other.start_;
    }
}

Path Path::rect(const Rect& r) {
    Path p;
    p.addRect(r);
    return p;
}

Path Path::roundedRect(const Rect& r, float radius) {
    Path p;
    p.addRoundedRect(r, radius);
    return p;
}

Path Path::ellipse(const Rect& r) {
    Path p;
    p.addEllipse(r);
    return p;
}

Rect Path::bounds() const {
    bool any = false;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (const auto& e : elements_) {
        int n = e.op == Op::Curve ? 3 : (e.op == Op::Close ? 0 : 1);
        for (int i = 0; i < n; ++i) {
            const Point& p = e.p[i];
            if (!any) {
                x0 = x1 = p.x;
                y0 = y1 = p.y;
                any = true;
            }
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

Path Path::transformed(const AffineTransform& t) const {
    Path out = *this;
    for (auto& e : out.elements_)
        for (auto& p : e.p) p = t.apply(p);
    out.current_ = t.apply(current_);
    out.start_ = t.apply(start_);
    return out;
}

Path Path::flattened(float tolerance) const {
    Path out;
    Point cur;
    for (const auto& e : elements_) {
        switch (e.op) {
        case Op::Move: out.moveTo(e.p[0]); cur = e.p[0]; break;
        case Op::Line: out.lineTo(e.p[0]); cur = e.p[0]; break;
        case Op::Close: out.closeSubpath(); cur = out.current_; break;
        case Op::Curve: {
            float len = std::hypot(e.p[0].x - cur.x, e.p[0].y - cur.y) +
                        std::hypot(e.p[1].x - e.p[0].x, e.p[1].y - e.p[0].y) +
                        std::hypot(e.p[2].x - e.p[1].x, e.p[2].y - e.p[1].y);
            int n = std::clamp(int(std::sqrt(len / std::max(tolerance, 0.01f))), 2, 64);
            for (int i = 1; i <= n; ++i) {
                float t = float(i) / n, u = 1 - t;
                float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
                out.lineTo({a * cur.x + b * e.p[0].x + c * e.p[1].x + d * e.p[2].x,
                            a * cur.y + b * e.p[0].y + c * e.p[1].y + d * e.p[2].y});
            }
            cur = e.p[2];
            break;
        }
        }
    }
    return out;
}

bool Path::contains(Point p) const {
    Path flat = flattened();
    int winding = 0;
    Point start, cur;
    auto edge = [&](Point a, Point b) {
        if (a.y <= p.y) {
            if (b.y > p.y && (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y) > 0) ++winding;
        } else if (b.y <= p.y && (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y) < 0) {
            --winding;
        }
    };
    bool open = false;
    for (const auto& e : flat.elements_) {
        if (e.op == Op::Move) {
            if (open) edge(cur, start);
            start = cur = e.p[0];
            open = true;
        } else if (e.op == Op::Line) {
            edge(cur, e.p[0]);
            cur = e.p[0];
        } else if (e.op == Op::Close) {
            edge(cur, start);
            cur = start;
            open = false;
        }
    }
    if (open) edge(cur, start);
    return winding != 0;
}

void Path::clear() {
    elements_.clear();
    hasCurrent_ = false;
    current_ = start_ = {};
}

bool Path::isRect(Rect* r) const {
    if (elements_.size() != 5 || elements_[0].op != Op::Move || elements_[4].op != Op::Close) return false;
    Point a = elements_[0].p[0], b = elements_[1].p[0], c = elements_[2].p[0], d = elements_[3].p[0];
    for (int i = 1; i < 4; ++i)
        if (elements_[i].op != Op::Line) return false;
    bool axis = (a.y == b.y && b.x == c.x && c.y == d.y && d.x == a.x) ||
                (a.x == b.x && b.y == c.y && c.x == d.x && d.y == a.y);
    if (!axis) return false;
    if (r) *r = Rect(a.x, a.y, c.x - a.x, c.y - a.y).standardized();
    return true;
}

}  // namespace ui
