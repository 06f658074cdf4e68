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
        if (w <= 0) w = std::ceil(TextMeasurer::current().width(t, Font::bold(12))) + 20;
    }
    if (w <= 0) w = 30;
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
