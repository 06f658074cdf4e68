#include "ui/BarButtonItem.h"

#include <cmath>

#include "ui/Button.h"
#include "ui/TextMeasurer.h"
#include "ui/View.h"

namespace ui {

BarButtonItem::BarButtonItem(std::string title, Style style, Action action)
    : title_(std::move(title)), style_(style), action_(std::move(action)) {}

BarButtonItem::BarButtonItem(Image image, Style style, Action action)
    : image_(std::move(image)), style_(style), action_(std::move(action)) {}

BarButtonItem::BarButtonItem(SystemItem item, Action action)
    : style_(item == SystemItem::Done ? Style::Done : Style::Bordered), system_(item), action_(std::move(action)) {}

BarButtonItem::BarButtonItem(std::shared_ptr<View> customView) : customView_(std::move(customView)) {}

std::shared_ptr<BarButtonItem> BarButtonItem::flexibleSpace() {
    return std::make_shared<BarButtonItem>(SystemItem::FlexibleSpace, Action{});
}

std::shared_ptr<BarButtonItem> BarButtonItem::fixedSpace(float width) {
    auto item = std::make_shared<BarButtonItem>(SystemItem::FixedSpace, Action{});
    item->setWidth(width);
    return item;
}

namespace {
Image lookupState(const std::map<unsigned, Image>& m, unsigned state) {
    auto it = m.find(state);
    return it == m.end() ? Image() : it->second;
}
}  // namespace

BarButtonItem::Appearance& BarButtonItem::appearance() {
    static Appearance a;
    return a;
}

Image BarButtonItem::Appearance::backgroundImage(unsigned state) const { return lookupState(backgrounds, state); }
Image BarButtonItem::Appearance::backButtonBackgroundImage(unsigned state) const {
    return lookupState(backButtonBackgrounds, state);
}

void BarButtonItem::setBackgroundImage(const Image& image, unsigned state) { backgrounds_[state] = image; }

Image BarButtonItem::backgroundImage(unsigned state) const {
    Image own = lookupState(backgrounds_, state);
    return own.isNull() ? appearance().backgroundImage(state) : own;
}

void BarButtonItem::setBackButtonBackgroundImage(const Image& image, unsigned state) {
    backButtonBackgrounds_[state] = image;
}

Image BarButtonItem::backButtonBackgroundImage(unsigned state) const {
    Image own = lookupState(backButtonBackgrounds_, state);
    return own.isNull() ? appearance().backButtonBackgroundImage(state) : own;
}

std::string BarButtonItem::title() const {
    if (!title_.empty() || system_ == SystemItem::None) return title_;
    switch (system_) {
    case SystemItem::Done: return "Done";
    case SystemItem::Cancel: return "Cancel";
    case SystemItem::Edit: return "Edit";
    case SystemItem::Save: return "Save";
    case SystemItem::Undo: return "Undo";
    case SystemItem::Redo: return "Redo";
    default: return {};
    }
}

void BarButtonItem::trigger() {
    if (!enabled_ || !action_) return;
    Action a = action_;  // the action may replace itself
    a(*this);
}

void BarButtonItem::updateView(View& view, float barHeight) const {
    if (customView_) return;
    auto* b = dynamic_cast<Button*>(&view);
    if (!b) return;
    const std::string t = title();
    if (image_.isNull() && !t.empty() && b->titleForState(StateNormal) != t) {
        b->setTitle(t);
        const float w = width_ > 0 ? width_ : std::ceil(TextMeasurer::current().width(t, Font::bold(12))) + 20;
        const float h = std::min(30.0f, barHeight);
        b->setFrame({b->frame().x(), std::floor((barHeight - h) / 2), w, h});
    }
    b->setEnabled(enabled_);
    b->setTag(tag_);
}

std::shared_ptr<View> BarButtonItem::makeView(float barHeight) {
    if (customView_) return customView_;
    auto b = std::make_shared<Button>(Button::Type::Custom);
    std::string t = title();
    float w = width_;
    if (!image_.isNull()) {
        b->setImage(image_);
        if (w <= 0) w = image_.size().width + 16;
    } else if (!t.empty()) {
        b->setTitle(t);
        b->titleLabel().setFont(Font::bold(12));
        // A disabled item reads as one: a tap on it does nothing.
        b->setTitleColor(Color::white(1, 0.45f), StateDisabled);
        if (w <= 0) w = std::ceil(TextMeasurer::current().width(t, Font::bold(12))) + 20;
    }
    if (w <= 0) w = 30;
    for (unsigned st : {unsigned(StateNormal), unsigned(StateHighlighted), unsigned(StateSelected), unsigned(StateDisabled)}) {
        Image bg = backgroundImage(st);
        if (!bg.isNull()) b->setBackgroundImage(bg, st);
    }
    float h = std::min(30.0f, barHeight);
    b->setFrame({0, std::floor((barHeight - h) / 2), w, h});
    b->setEnabled(enabled_);
    b->setTag(tag_);
    std::weak_ptr<BarButtonItem> self = weak_from_this();
    b->addTarget([self](Control&) {
        if (auto item = self.lock()) item->trigger();
    }, TouchUpInside);
    return b;
}

}  // namespace ui
