#include "ui/SegmentedControl.h"

#include <algorithm>
#include <cmath>

#include "ui/GraphicsContext.h"

namespace ui {

SegmentedControl::Appearance& SegmentedControl::appearance() {
    static Appearance a;
    return a;
}

Image SegmentedControl::backgroundImage(unsigned state) const {
    auto it = backgrounds_.find(state);
    if (it != backgrounds_.end()) return it->second;
    auto& a = appearance().backgrounds;
    auto jt = a.find(state);
    return jt == a.end() ? Image() : jt->second;
}

Image SegmentedControl::dividerImage(unsigned left, unsigned right) const {
    auto it = dividers_.find({left, right});
    if (it != dividers_.end()) return it->second;
    auto& a = appearance().dividers;
    auto jt = a.find({left, right});
    return jt == a.end() ? Image() : jt->second;
}

SegmentedControl::SegmentedControl() : Control(Rect{0, 0, 200, 44}) {}

SegmentedControl::SegmentedControl(std::vector<std::string> titles) : SegmentedControl() {
    for (auto& t : titles) segments_.push_back({t, {}, true, 0});
    setFrame({0, 0, std::max(1.0f, float(segments_.size())) * 60, 44});
}

void SegmentedControl::setSelectedSegmentIndex(int i) {
    selected_ = i >= 0 && i < int(segments_.size()) ? i : kNoSegment;
    setNeedsDisplay();
}

void SegmentedControl::insertSegmentWithTitle(const std::string& title, int index, bool) {
    index = std::clamp(index, 0, int(segments_.size()));
    segments_.insert(segments_.begin() + index, Segment{title, {}, true, 0});
    if (selected_ >= index) ++selected_;
    setNeedsDisplay();
}

void SegmentedControl::insertSegmentWithImage(const Image& image, int index, bool) {
    index = std::clamp(index, 0, int(segments_.size()));
    segments_.insert(segments_.begin() + index, Segment{{}, image, true, 0});
    if (selected_ >= index) ++selected_;
    setNeedsDisplay();
}

void SegmentedControl::removeSegmentAtIndex(int index, bool) {
    if (index < 0 || index >= int(segments_.size())) return;
    segments_.erase(segments_.begin() + index);
    if (selected_ == index) selected_ = kNoSegment;
    else if (selected_ > index) --selected_;
    setNeedsDisplay();
}

void SegmentedControl::removeAllSegments() {
    segments_.clear();
    selected_ = kNoSegment;
    setNeedsDisplay();
}

std::string SegmentedControl::titleForSegmentAtIndex(int i) const {
    return i >= 0 && i < int(segments_.size()) ? segments_[std::size_t(i)].title : std::string();
}

void SegmentedControl::setTitleForSegmentAtIndex(const std::string& title, int i) {
    if (i < 0 || i >= int(segments_.size())) return;
    segments_[std::size_t(i)].title = title;
    segments_[std::size_t(i)].image = {};
    setNeedsDisplay();
}

Image SegmentedControl::imageForSegmentAtIndex(int i) const {
    return i >= 0 && i < int(segments_.size()) ? segments_[std::size_t(i)].image : Image();
}

void SegmentedControl::setImageForSegmentAtIndex(const Image& image, int i) {
    if (i < 0 || i >= int(segments_.size())) return;
    segments_[std::size_t(i)].image = image;
    segments_[std::size_t(i)].title.clear();
    setNeedsDisplay();
}

bool SegmentedControl::isEnabledForSegmentAtIndex(int i) const {
    return i >= 0 && i < int(segments_.size()) && segments_[std::size_t(i)].enabled;
}

void SegmentedControl::setEnabledForSegmentAtIndex(bool on, int i) {
    if (i < 0 || i >= int(segments_.size())) return;
    segments_[std::size_t(i)].enabled = on;
    setNeedsDisplay();
}

float SegmentedControl::widthForSegmentAtIndex(int i) const {
    return i >= 0 && i < int(segments_.size()) ? segments_[std::size_t(i)].width : 0;
}

void SegmentedControl::setWidthForSegmentAtIndex(float w, int i) {
    if (i < 0 || i >= int(segments_.size())) return;
    segments_[std::size_t(i)].width = std::max(0.0f, w);
    setNeedsDisplay();
}

Rect SegmentedControl::rectForSegmentAtIndex(int i) const {
    if (i < 0 || i >= int(segments_.size())) return {};
    float fixed = 0;
    int flexible = 0;
    for (auto& s : segments_) {
        if (s.width > 0) fixed += s.width;
        else ++flexible;
    }
    float share = flexible ? std::max(0.0f, (bounds().width() - fixed) / float(flexible)) : 0;
    float x = 0;
    for (int k = 0; k < i; ++k) x += segments_[std::size_t(k)].width > 0 ? segments_[std::size_t(k)].width : share;
    float w = segments_[std::size_t(i)].width > 0 ? segments_[std::size_t(i)].width : share;
    return {std::round(x), 0, std::round(w), bounds().height()};
}

void SegmentedControl::endTrackingWithTouch(const Touch& touch) {
    Point p = touch.locationIn(this);
    if (!bounds().contains(p)) return;
    for (int i = 0; i < int(segments_.size()); ++i) {
        if (!rectForSegmentAtIndex(i).contains(p)) continue;
        if (!segments_[std::size_t(i)].enabled) return;
        bool changed = i != selected_;
        selected_ = momentary_ ? kNoSegment : i;
        setNeedsDisplay();
        if (changed || momentary_) sendActionsForControlEvents(ValueChanged);
        return;
    }
}

void SegmentedControl::draw(GraphicsContext& ctx, const Rect& b) {
    Color tint = tint_.value_or(Color::rgb255(0, 127, 234));
    ctx.setFillColor(Color::white());
    ctx.fill(Path::roundedRect(b.insetBy(0.5f, 0.5f), 5), FillRule::Winding);
    for (int i = 0; i < int(segments_.size()); ++i) {
        Rect r = rectForSegmentAtIndex(i);
        bool sel = i == selected_;
        if (sel) {
            ctx.setFillColor(tint);
            ctx.fillRect(r);
        }
        Image bg = backgroundImage(sel ? StateSelected : StateNormal);
        if (!bg.isNull()) ctx.drawImage(bg, r);
        auto& s = segments_[std::size_t(i)];
        Color text = sel ? Color::white() : (s.enabled ? tint : Color::lightGray());
        if (!s.image.isNull()) {
            Size is = s.image.size();
            ctx.drawImage(s.image, {r.midX() - is.width / 2, r.midY() - is.height / 2, is.width, is.height});
        } else {
            float lh = TextMeasurer::current().lineHeight(Font::bold(13));
            ctx.drawText(s.title, Rect{r.x() + 4, r.midY() - lh / 2, r.width() - 8, lh}, Font::bold(13), text,
                         TextAlignment::Center, LineBreakMode::TruncateTail, 1);
        }
        if (i > 0) {
            unsigned left = i - 1 == selected_ ? StateSelected : StateNormal;
            Image div = dividerImage(left, sel ? StateSelected : StateNormal);
            if (!div.isNull()) {
                ctx.drawImage(div, {r.x() - div.size().width / 2, r.y(), div.size().width, r.height()});
            } else {
                ctx.setFillColor(tint);
                ctx.fillRect({r.x(), r.y(), 1, r.height()});
            }
        }
    }
    ctx.setStrokeColor(tint);
    ctx.stroke(Path::roundedRect(b.insetBy(0.5f, 0.5f), 5));
}

}  // namespace ui
