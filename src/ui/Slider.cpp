#include "ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "ui/GraphicsContext.h"

namespace ui {

Slider::Slider() : Slider(Rect{}) {}

Slider::Slider(const Rect& frame) : Control(frame) { setOpaque(false); }

void Slider::setValue(float v, bool) {
    value_ = std::clamp(v, min_, std::max(min_, max_));
    setNeedsDisplay();
}

void Slider::setMinimumValue(float v) {
    min_ = v;
    if (max_ < min_) max_ = min_;
    setValue(value_);
}

void Slider::setMaximumValue(float v) {
    max_ = v;
    if (min_ > max_) min_ = max_;
    setValue(value_);
}

Image Slider::thumbImageForState(unsigned state) const {
    auto it = thumb_.find(state);
    if (it == thumb_.end()) it = thumb_.find(StateNormal);
    return it == thumb_.end() ? Image() : it->second;
}

Size Slider::thumbSize() const {
    Image t = thumbImageForState(state());
    return t.isNull() ? Size{23, 23} : t.size();
}

Rect Slider::trackRect() const {
    Rect b = bounds();
    float left = minImage_.isNull() ? 0 : minImage_.size().width + 5;
    float right = maxImage_.isNull() ? 0 : maxImage_.size().width + 5;
    return {b.x() + left, b.midY() - 4.5f, std::max(0.0f, b.width() - left - right), 9};
}

Rect Slider::thumbRect() const {
    Rect t = trackRect();
    Size s = thumbSize();
    float span = max_ > min_ ? (value_ - min_) / (max_ - min_) : 0;
    float x = t.x() + span * std::max(0.0f, t.width() - s.width);
    return {std::round(x), std::round(bounds().midY() - s.height / 2), s.width, s.height};
}

float Slider::valueForX(float x) const {
    Rect t = trackRect();
    float usable = t.width() - thumbSize().width;
    if (usable <= 0) return min_;
    float f = std::clamp((x - t.x() - thumbSize().width / 2) / usable, 0.0f, 1.0f);
    return min_ + f * (max_ - min_);
}

bool Slider::beginTrackingWithTouch(const Touch& touch) {
    startValue_ = value_;
    Point p = touch.locationIn(this);
    if (!thumbRect().insetBy(-10, -10).contains(p)) {
        setValue(valueForX(p.x));
        if (continuous_) sendActionsForControlEvents(ValueChanged);
    }
    return true;
}

bool Slider::continueTrackingWithTouch(const Touch& touch) {
    float v = valueForX(touch.locationIn(this).x);
    if (v != value_) {
        setValue(v);
        if (continuous_) sendActionsForControlEvents(ValueChanged);
    }
    return true;
}

void Slider::endTrackingWithTouch(const Touch& touch) {
    setValue(valueForX(touch.locationIn(this).x));
    if (!continuous_ && value_ != startValue_) sendActionsForControlEvents(ValueChanged);
}

void Slider::draw(GraphicsContext& ctx, const Rect& b) {
    if (!minImage_.isNull())
        ctx.drawImage(minImage_, {b.x(), b.midY() - minImage_.size().height / 2, minImage_.size().width,
                                  minImage_.size().height});
    if (!maxImage_.isNull())
        ctx.drawImage(maxImage_, {b.maxX() - maxImage_.size().width, b.midY() - maxImage_.size().height / 2,
                                  maxImage_.size().width, maxImage_.size().height});
    Rect t = trackRect();
    Rect thumb = thumbRect();
    Rect left{t.x(), t.y(), thumb.midX() - t.x(), t.height()};
    Rect right{thumb.midX(), t.y(), t.maxX() - thumb.midX(), t.height()};
    auto track = [&](const std::map<unsigned, Image>& imgs, const Rect& r, const Color& fallback) {
        auto it = imgs.find(state());
        if (it == imgs.end()) it = imgs.find(StateNormal);
        if (it != imgs.end()) {
            ctx.drawImage(it->second, r);
            return;
        }
        ctx.setFillColor(fallback);
        ctx.fill(Path::roundedRect(r, r.height() / 2), FillRule::Winding);
    };
    track(minTrack_, left, minTint_.value_or(Color::rgb255(0, 127, 234)));
    track(maxTrack_, right, maxTint_.value_or(Color::white(0.9f)));
    Image ti = thumbImageForState(state());
    if (!ti.isNull()) {
        ctx.drawImage(ti, thumb);
    } else {
        ctx.setFillColor(Color::white());
        ctx.fillEllipse(thumb);
        ctx.setStrokeColor(Color::gray());
        ctx.strokeEllipse(thumb);
    }
}

}  // namespace ui
