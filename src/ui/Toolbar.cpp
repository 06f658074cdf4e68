#include "ui/Toolbar.h"

#include <cmath>
#include <map>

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
        // An item shown before keeps its view: new items again (a state or title refreshed)
        // must not take away the button under a finger that is still down.
        std::map<const BarButtonItem*, std::shared_ptr<View>> before;
        for (std::size_t i = 0; i < shownItems_.size() && i < views_.size(); ++i)
            if (shownItems_[i] && views_[i]) before.emplace(shownItems_[i].get(), views_[i]);
        std::vector<std::shared_ptr<View>> views;
        for (auto& item : items_) {
            if (!item || item->isSpace()) {
                views.push_back(nullptr);
                continue;
            }
            std::shared_ptr<View> v;
            if (auto it = before.find(item.get()); it != before.end()) {
                v = it->second;
                before.erase(it);
                item->updateView(*v, h);
            } else {
                v = item->makeView(h);
            }
            views.push_back(v);
            if (v->superview() != this) addSubview(v);
        }
        for (auto& [item, v] : before)
            if (v && v->superview() == this) v->removeFromSuperview();
        views_ = std::move(views);
        shownItems_ = items_;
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
