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

const Label::Layout& Label::layout() const {
    const Size size = bounds().size;
    const std::uint64_t measurer = TextMeasurer::generation();
    if (layout_ && layout_->text == text_ && layout_->font == font_ && layout_->width == size.width &&
        layout_->height == size.height && layout_->lines == lines_ && layout_->lineBreak == lineBreak_ &&
        layout_->adjusts == adjusts_ && layout_->minimumFontSize == minimumFontSize_ &&
        layout_->minimumScale == minimumScale_ && layout_->measurer == measurer)
        return *layout_;
    Layout l{text_, font_, size.width, size.height, lines_, lineBreak_, adjusts_, minimumFontSize_, minimumScale_, measurer, font_, 0, {}};
    // No text has no lines and needs no face measured (an empty text fits at the font's size).
    if (!text_.empty()) {
        const TextMeasurer& m = TextMeasurer::current();
        // Shrinking applies to single lines only, as on the phone.
        if (adjusts_ && lines_ == 1) {
            float minimum = minimumScale_ > 0 ? font_.size() * minimumScale_ : minimumFontSize_;
            if (minimum <= 0) minimum = font_.size();
            l.displayFont = font_.withSize(fittingFontSize(text_, font_, size.width, minimum));
        }
        l.lineHeight = m.lineHeight(l.displayFont);
        const float lh = l.lineHeight;
        int fit = lh > 0 ? std::max(1, int(std::floor(size.height / lh + 1e-3f))) : 1;
        int maxLines = lines_ > 0 ? std::min(lines_, fit) : fit;
        l.shown = layoutLines(text_, l.displayFont, size.width, maxLines, lineBreak_, m);
    }
    layout_ = std::move(l);
    return *layout_;
}

Font Label::displayFont() const { return layout().displayFont; }

std::vector<std::string> Label::displayLines() const { return layout().shown; }

Rect Label::textRect() const {
    const Layout& l = layout();
    float h = l.lineHeight * float(l.shown.size());
    Rect b = bounds();
    return {b.x(), b.y() + std::floor((b.height() - h) / 2), b.width(), h};
}

Size Label::sizeThatFits(Size size) const {
    Size constraint{size.width > 0 && lines_ != 1 ? size.width : 0, 0};
    return measureText(text_, font_, constraint, lineBreak_, lines_);
}

void Label::draw(GraphicsContext& ctx, const Rect&) {
    const Layout& l = layout();
    if (l.shown.empty()) return;
    const Font& f = l.displayFont;
    const TextMeasurer& m = TextMeasurer::current();
    Color color = highlighted_ && highlightedColor_ ? *highlightedColor_ : textColor_;
    if (!enabled_) color = color.withAlpha(color.a * 0.44f);
    Rect r = textRect();
    float lh = l.lineHeight;
    float y = r.y();
    for (const auto& line : l.shown) {
        float w = m.width(line, f);
        float x = r.x();
        if (alignment_ == TextAlignment::Center) x += std::floor((r.width() - w) / 2);
        else if (alignment_ == TextAlignment::Right) x += r.width() - w;
        if (shadowColor_ && !shadowColor_->isClear())
            ctx.drawTextLine(line, {x + shadowOffset_.width, y + shadowOffset_.height}, f, *shadowColor_);
        ctx.drawTextLine(line, {x, y}, f, color);
        y += lh;
    }
}

std::string Label::describeExtra() const { return "\"" + text_ + "\""; }

}  // namespace ui
