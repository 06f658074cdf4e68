#include "ui/Toolbar.h"

#include <cmath>

#include "ui/GraphicsContext.h"

namespace ui {

Toolbar::Appearance& Toolbar::appearance() {
    static Appearance a;
    return a;
}

Toolbar::Toolbar() : Toolbar(Rect{0, 0, 320, kHeight}) {}

Toolbar::Toolbar(const Rect& frame) : View(frame) { setAutoresizingMask(FlexibleWidth | FlexibleTopMargin); }

void Toolbar::setItems(std::vector<Item> items, bool) {
    items_ = std::move(items);
    dirty_ = true;
    setNeedsLayout();
}

void Toolbar::layoutSubviews() {
    float h = bounds().height();
    if (dirty_) {
        for (auto& v : views_)
            if (v && v->superview() == this) v->removeFromSuperview();
        views_.clear();
        for (auto& item : items_) {
            if (!item || item->isSpace()) {
                views_.push_back(nullptr);
                continue;
            }
            auto v = item->makeView(h);
            views_.push_back(v);
            addSubview(v);
        }
        dirty_ = false;
    }
    const float gap = 10;
    float used = 0;
    int flexible = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        auto& item = items_[i];
        if (!item) continue;
        if (item->systemItem() == BarButtonItem::SystemItem::FlexibleSpace) ++flexible;
        else if (item->systemItem() == BarButtonItem::SystemItem::FixedSpace) used += item->width();
        else if (views_[i]) used += views_[i]->frame().width();
    }
    float free = bounds().width() - 2 * 6 - used - gap * float(items_.size() > 1 ? items_.size() - 1 : 0);
    float flex = flexible ? std::max(0.0f, free / float(flexible)) : 0;
    float x = flexible ? 6 : std::max(6.0f, 6 + free / 2);
    for (std::size_t i = 0; i < items_.size(); ++i) {
        auto& item = items_[i];
        if (!item) continue;
        if (item->systemItem() == BarButtonItem::SystemItem::FlexibleSpace) x += flex;
        else if (item->systemItem() == BarButtonItem::SystemItem::FixedSpace) x += item->width();
        else if (auto& v = views_[i]) {
            Rect f = v->frame();
            v->setFrame({std::floor(x), std::floor((h - f.height()) / 2), f.width(), f.height()});
            x += f.width();
        }
        x += gap;
    }
}

void Toolbar::draw(GraphicsContext& ctx, const Rect&) {
    Rect b = bounds();
    if (!backgroundImage().isNull()) {
        ctx.drawImage(backgroundImage(), b);
        return;
    }
    auto tint = tintColor();
    Color base = tint ? *tint : (style_ == Style::Default ? Color::rgb255(109, 132, 162) : Color::black());
    if (style_ == Style::BlackTranslucent) base = base.withAlpha(0.7f);
    ctx.save();
    ctx.clipToRect(b);
    ctx.drawLinearGradient(Gradient({{0, Color{base.r + (1 - base.r) * 0.35f, base.g + (1 - base.g) * 0.35f,
                                                base.b + (1 - base.b) * 0.35f, base.a}},
                                     {1, base}}),
                           {0, b.y()}, {0, b.maxY()});
    ctx.restore();
}

}  // namespace ui
