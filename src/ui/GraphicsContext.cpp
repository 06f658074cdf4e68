/*
 * Keeps the drawing state and the current path for painters, and turns compound operations into
 * the painter's primitives. Saved states sit on one stack. A transparency layer takes one entry of
 * it and records the depth, so that saves and layers unwind together. Path operations hand the
 * current path to a primitive and then empty it. Text is laid out into lines here, and the painter
 * receives it one line at a time.
 */
#include "ui/GraphicsContext.h"

#include <algorithm>
#include <cmath>

#include "ui/TextLayout.h"

namespace ui {

Gradient::Gradient(std::vector<GradientStop> s) : stops(std::move(s)) {
    // Stable, so two stops at the same location keep the order given and a hard colour edge stays
    // the right way round.
    std::stable_sort(stops.begin(), stops.end(),
                     [](const GradientStop& a, const GradientStop& b) { return a.location < b.location; });
}

void GraphicsContext::save() {
    stack_.push_back(state_);
    didSave();
}

void GraphicsContext::restore() {
    if (stack_.empty()) return;
    // With a layer begun at depth 3, a restore at depth 3 is refused; only ending the layer may
    // pop that entry.
    if (!layerStack_.empty() && stack_.size() <= layerStack_.back()) return;  // a layer's own save
    state_ = std::move(stack_.back());
    stack_.pop_back();
    didRestore();
}

void GraphicsContext::beginTransparencyLayer() {
    GraphicsState outer = state_;
    save();
    layerStack_.push_back(stack_.size());
    // Called while state_ still holds the outer values; the resets below then keep alpha, blend
    // mode and shadow from applying twice, once per shape and once to the layer.
    didBeginTransparencyLayer(outer);
    state_.alpha = 1;
    state_.blendMode = BlendMode::Normal;
    state_.shadow = {};
}

void GraphicsContext::endTransparencyLayer() {
    if (layerStack_.empty()) return;
    std::size_t depth = layerStack_.back();
    // Popped before the restores below, since restore() would otherwise refuse to take the layer's
    // own save.
    layerStack_.pop_back();
    while (stack_.size() > depth) restore();  // saves left open inside the layer
    // The top entry is now the state saved at begin, which is what the layer is composited with.
    didEndTransparencyLayer(stack_.back());
    restore();
}

void GraphicsContext::setLineDash(float phase, std::vector<float> lengths) {
    // All-zero or negative patterns are meaningless: draw solid.
    bool valid = !lengths.empty() && std::all_of(lengths.begin(), lengths.end(), [](float l) { return l >= 0; }) &&
                 std::any_of(lengths.begin(), lengths.end(), [](float l) { return l > 0; });
    // {0, 4} is kept, while {0, 0} and {-1, 3} become solid with phase 0.
    state_.dashLengths = valid ? std::move(lengths) : std::vector<float>{};
    state_.dashPhase = valid ? phase : 0;
}

void GraphicsContext::fillPath(FillRule rule) {
    if (!path_.isEmpty()) fill(path_, rule);
    path_.clear();
}

void GraphicsContext::strokePath() {
    if (!path_.isEmpty()) stroke(path_);
    path_.clear();
}

void GraphicsContext::fillAndStrokePath() {
    if (!path_.isEmpty()) {
        fill(path_, FillRule::Winding);
        stroke(path_);
    }
    path_.clear();
}

void GraphicsContext::clipToPath(FillRule rule) {
    // Unlike filling and stroking, an empty path is passed on too.
    clip(path_, rule);
    path_.clear();
}

void GraphicsContext::replacePathWithStrokedPath() { path_ = strokedOutline(path_); }

void GraphicsContext::strokeLine(Point a, Point b) {
    Path p;
    p.moveTo(a);
    p.lineTo(b);
    stroke(p);
}

Path GraphicsContext::strokedOutline(const Path& path) const {
    // Each straight segment of the flattened path becomes a quadrilateral of the line width.
    Path flat = path.flattened();
    Path out;
    float hw = state_.lineWidth / 2;
    Point cur, start;
    auto segment = [&](Point a, Point b) {
        float dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
        // Also avoids dividing by zero below.
        if (len == 0) return;
        // Half the width along the normal: width 4 from (0,0) to (10,0) gives corners at y 2 and
        // -2.
        float nx = -dy / len * hw, ny = dx / len * hw;
        out.moveTo({a.x + nx, a.y + ny});
        out.lineTo({b.x + nx, b.y + ny});
        out.lineTo({b.x - nx, b.y - ny});
        out.lineTo({a.x - nx, a.y - ny});
        out.closeSubpath();
    };
    for (const auto& e : flat.elements()) {
        switch (e.op) {
        case Path::Op::Move: cur = start = e.p[0]; break;
        case Path::Op::Line: segment(cur, e.p[0]); cur = e.p[0]; break;
        case Path::Op::Close: segment(cur, start); cur = start; break;
        case Path::Op::Curve: break;  // flattened away
        }
    }
    return out;
}

Size GraphicsContext::drawText(const std::string& text, const Rect& rect, const Font& font, const Color& color,
                               TextAlignment alignment, LineBreakMode mode, int numberOfLines) {
    const TextMeasurer& m = TextMeasurer::current();
    float lh = m.lineHeight(font);
    // The small addition keeps rounding from losing a line that fits exactly. Height 50 with line
    // height 20 gives 2 lines, height 10 still gives 1.
    int fit = lh > 0 ? std::max(1, int(std::floor(rect.height() / lh + 1e-3f))) : 1;
    int maxLines = numberOfLines > 0 ? std::min(numberOfLines, fit) : fit;
    if (rect.height() <= 0) maxLines = numberOfLines > 0 ? numberOfLines : 0;  // unbounded height
    std::vector<std::string> lines = layoutLines(text, font, rect.width(), maxLines, mode, m);
    float usedWidth = 0;
    float y = rect.y();
    for (const auto& line : lines) {
        float w = m.width(line, font);
        usedWidth = std::max(usedWidth, w);
        float x = rect.x();
        if (alignment == TextAlignment::Center) x += (rect.width() - w) / 2;
        else if (alignment == TextAlignment::Right) x += rect.width() - w;
        drawTextLine(line, {x, y}, font, color);
        y += lh;
    }
    return {std::min(usedWidth, rect.width() > 0 ? rect.width() : usedWidth), lh * float(lines.size())};
}

Size GraphicsContext::drawText(const std::string& text, Point at, const Font& font, const Color& color) {
    const TextMeasurer& m = TextMeasurer::current();
    drawTextLine(text, at, font, color);
    return {m.width(text, font), m.lineHeight(font)};
}

}  // namespace ui
