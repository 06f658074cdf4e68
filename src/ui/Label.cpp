/*
 * Lays out and draws a label's text. The font size is settled first, then the lines are wrapped
 * and cut with that font, then the block is centred vertically. The public getters and draw share
 * the same helpers, so what is reported matches what is drawn.
 */
#include "ui/Label.h"

#include <algorithm>
#include <cmath>

#include "ui/GraphicsContext.h"
#include "ui/TextLayout.h"

namespace ui {

Label::Label() : Label(Rect{}) {}

Label::Label(const Rect& frame) : View(frame) {
    setUserInteractionEnabled(false);
    setBackgroundColor(Color::white());
}

void Label::setText(const std::string& t) {
    if (t == text_) return;
    text_ = t;
    setNeedsDisplay();
}

void Label::setFont(const Font& f) {
    font_ = f;
    setNeedsDisplay();
}

void Label::setTextColor(const Color& c) {
    textColor_ = c;
    setNeedsDisplay();
}

Font Label::displayFont() const {
    // Shrinking applies to single lines only, as on the phone.
    if (!adjusts_ || lines_ != 1) return font_;
    // A scale factor wins over the minimum size: 20 points at 0.5 may shrink to 10. With neither
    // set, the minimum is the font's own size.
    float minimum = minimumScale_ > 0 ? font_.size() * minimumScale_ : minimumFontSize_;
    if (minimum <= 0) minimum = font_.size();
    return font_.withSize(fittingFontSize(text_, font_, bounds().width(), minimum));
}

std::vector<std::string> Label::linesIn(const Font& f) const {
    if (text_.empty()) return {};
    const TextMeasurer& m = TextMeasurer::current();
    float lh = m.lineHeight(f);
    // The small addition absorbs rounding, so a height of three lines that divides to 2.9999 still
    // gives 3. Bounds lower than one line still get one.
    int fit = lh > 0 ? std::max(1, int(std::floor(bounds().height() / lh + 1e-3f))) : 1;
    int maxLines = lines_ > 0 ? std::min(lines_, fit) : fit;
    return layoutLines(text_, f, bounds().width(), maxLines, lineBreak_, m);
}

Rect Label::textRect() const { return textRectFor(displayLines().size(), displayFont()); }

Rect Label::textRectFor(std::size_t lines, const Font& f) const {
    float h = TextMeasurer::current().lineHeight(f) * float(lines);
    Rect b = bounds();
    // Text taller than the bounds sticks out on both sides: 30 in a height of 20 starts at -5.
    return {b.x(), b.y() + std::floor((b.height() - h) / 2), b.width(), h};
}

Size Label::sizeThatFits(Size size) const {
    // The offered width counts only for labels that may wrap, and the offered height is ignored.
    // The unshrunk font is measured.
    Size constraint{size.width > 0 && lines_ != 1 ? size.width : 0, 0};
    return measureText(text_, font_, constraint, lineBreak_, lines_);
}

std::vector<std::string> Label::displayLines() const { return linesIn(displayFont()); }

void Label::draw(GraphicsContext& ctx, const Rect&) {
    // Laid out once a frame: the font shrunk, the lines, then where they go.
    const Font f = displayFont();
    const auto lines = linesIn(f);
    if (lines.empty()) return;
    const TextMeasurer& m = TextMeasurer::current();
    Color color = highlighted_ && highlightedColor_ ? *highlightedColor_ : textColor_;
    if (!enabled_) color = color.withAlpha(color.a * 0.44f);
    Rect r = textRectFor(lines.size(), f);
    float lh = m.lineHeight(f);
    float y = r.y();
    for (const auto& line : lines) {
        float w = m.width(line, f);
        float x = r.x();
        if (alignment_ == TextAlignment::Center) x += std::floor((r.width() - w) / 2);
        else if (alignment_ == TextAlignment::Right) x += r.width() - w;
        // Drawn before the text so that the text lies on top.
        if (shadowColor_ && !shadowColor_->isClear())
            ctx.drawTextLine(line, {x + shadowOffset_.width, y + shadowOffset_.height}, f, *shadowColor_);
        ctx.drawTextLine(line, {x, y}, f, color);
        y += lh;
    }
}

std::string Label::describeExtra() const { return "\"" + text_ + "\""; }

}  // namespace ui
