/*
 * Turns each drawing call into a DrawOp appended to ops, in drawing order, instead of painting.
 * Every op takes a copy of the graphics state, so later changes of colour or transform do not
 * alter it. Geometry stays in user space, and the queries apply the recorded transform when they
 * need device positions.
 */
#include "ui/RecordingContext.h"

#include <cmath>

namespace ui {

Rect DrawOp::deviceBounds() const {
    switch (kind) {
    case Kind::Fill:
    case Kind::Stroke:
    case Kind::Clip: return state.ctm.apply(path.bounds());
    case Kind::Image:
    case Kind::Text: return state.ctm.apply(rect);
    // A gradient has only its two points and a layer no geometry, so these give a default Rect,
    // not an extent.
    case Kind::Gradient:
    case Kind::BeginLayer:
    case Kind::EndLayer: return {};
    }
    return {};
}

void RecordingContext::fill(const Path& path, FillRule rule) {
    DrawOp op{DrawOp::Kind::Fill, state()};
    op.path = path;
    op.rule = rule;
    op.color = state().fillColor;
    ops.push_back(std::move(op));
}

void RecordingContext::stroke(const Path& path) {
    DrawOp op{DrawOp::Kind::Stroke, state()};
    op.path = path;
    op.color = state().strokeColor;
    ops.push_back(std::move(op));
}

void RecordingContext::clip(const Path& path, FillRule rule) {
    DrawOp op{DrawOp::Kind::Clip, state()};
    op.path = path;
    op.rule = rule;
    ops.push_back(std::move(op));
}

void RecordingContext::drawLinearGradient(const Gradient& g, Point start, Point end, bool, bool) {
    DrawOp op{DrawOp::Kind::Gradient, state()};
    op.gradient = g;
    op.start = start;
    op.end = end;
    ops.push_back(std::move(op));
}

void RecordingContext::drawImage(const Image& image, const Rect& rect) {
    DrawOp op{DrawOp::Kind::Image, state()};
    op.image = image;
    op.rect = rect;
    ops.push_back(std::move(op));
}

void RecordingContext::drawTextLine(const std::string& text, Point origin, const Font& font, const Color& color) {
    const TextMeasurer& m = TextMeasurer::current();
    DrawOp op{DrawOp::Kind::Text, state()};
    op.text = text;
    op.font = font;
    op.color = color;
    // The origin is the top left of the line's box; its size depends on the text measurer current
    // at the time of the call.
    op.rect = {origin.x, origin.y, m.width(text, font), m.lineHeight(font)};
    ops.push_back(std::move(op));
}

std::vector<std::string> RecordingContext::texts() const {
    std::vector<std::string> out;
    for (auto& op : ops)
        if (op.kind == DrawOp::Kind::Text) out.push_back(op.text);
    return out;
}

// Gives the first match in drawing order. The pointer leads into ops, so recording further
// operations may invalidate it.
const DrawOp* RecordingContext::findText(const std::string& text) const {
    for (auto& op : ops)
        if (op.kind == DrawOp::Kind::Text && op.text == text) return &op;
    return nullptr;
}

const DrawOp* RecordingContext::findImage(const std::string& name) const {
    for (auto& op : ops)
        if (op.kind == DrawOp::Kind::Image && op.image.name() == name) return &op;
    return nullptr;
}

std::size_t RecordingContext::count(DrawOp::Kind kind) const {
    std::size_t n = 0;
    for (auto& op : ops) n += op.kind == kind;
    return n;
}

// Goes backwards because later fills cover earlier ones. The transformed path itself is tested,
// not its bounding box: a point in the corner of an ellipse's box is no hit.
const DrawOp* RecordingContext::topFillAt(Point p) const {
    for (auto it = ops.rbegin(); it != ops.rend(); ++it)
        if (it->kind == DrawOp::Kind::Fill && it->path.transformed(it->state.ctm).contains(p)) return &*it;
    return nullptr;
}

}  // namespace ui
