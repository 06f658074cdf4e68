#include "app/elements/KVGlossyLabel.h"

#include <cmath>

#include "ui/GraphicsContext.h"
#include "ui/TextMeasurer.h"

void KVGlossyLabel::setColorWithRedGreenBlueAlpha(float red, float green, float blue, float alpha) {
    red_ = red;
    green_ = green;
    blue_ = blue;
    alpha_ = alpha;
    setNeedsDisplay();
}

std::array<ui::Color, 3> KVGlossyLabel::glossyColors(float r, float g, float b, float a) {
    const ui::Color base(r, g, b, a);
    // The brightness test weighs alpha, not blue, as the live grid always has.
    if ((r + g + a) * 0.333f > 0.5f) return {base, ui::Color(r - 0.08f, g - 0.08f, b - 0.12f, a), base};
    const ui::Color light(r + 0.28f, g + 0.28f, b + 0.23f, a);
    return {light, base, light};
}

ui::Color KVGlossyLabel::glossyColorAt(float t) const {
    const auto colors = glossyColors(red_, green_, blue_, alpha_);
    const auto& loc = kGlossyLocations;
    if (t <= loc[0]) return colors[0];
    if (t >= loc[2]) return colors[2];
    const int i = t < loc[1] ? 0 : 1;
    const float f = (t - loc[i]) / (loc[i + 1] - loc[i]);
    const ui::Color &a = colors[i], &b = colors[i + 1];
    return ui::Color(a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, a.a + (b.a - a.a) * f);
}

ui::Rect KVGlossyLabel::glossyTextRect(ui::Font* shownFont) const {
    const auto& m = ui::TextMeasurer::current();
    const float w = bounds().width(), h = bounds().height();
    ui::Font f = font();
    float textWidth = m.width(text(), f);
    if (textWidth > w && textWidth > 0) {
        // Shrink to fit the width, down to 5 points; beyond that the text is clipped.
        float size = std::max(5.0f, f.size() * w / textWidth);
        f = f.withSize(size);
        textWidth = std::min(m.width(text(), f), w);
    }
    const float textHeight = m.lineHeight(f);
    const float y = std::round(h / 2 - textHeight / 2);
    float x = 0;
    if (textAlignment() == ui::TextAlignment::Center) x = w / 2 - textWidth / 2;
    else if (textAlignment() == ui::TextAlignment::Right) x = w - textWidth;
    if (shownFont) *shownFont = f;
    return {x, y, textWidth, textHeight};
}

void KVGlossyLabel::draw(ui::GraphicsContext& ctx, const ui::Rect&) {
    if (text().empty()) return;
    ui::Font f = font();
    const ui::Rect r = glossyTextRect(&f);
    const float w = bounds().width(), h = bounds().height();
    if (h <= 0) return;
    // The text filled with a pattern whose one cell is the bounds: painted in horizontal
    // strips of one point, each clipped and in the gradient's colour at its height.
    for (float y = 0; y < h; y += 1) {
        const float stripHeight = std::min(1.0f, h - y);
        ctx.save();
        ctx.clipToRect({0, y, w, stripHeight});
        ctx.clipToRect(bounds());
        ctx.drawText(text(), {r.x(), r.y()}, f, glossyColorAt((y + stripHeight / 2) / h));
        ctx.restore();
    }
}
