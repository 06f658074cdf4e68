/*
 * Splits the bar into equally wide items, draws them and turns a lifted touch into an item index.
 * A tap goes to the tap handler if one is set, and otherwise selects the item directly. Changes
 * made to an item later come back through the handler that setItems installs, which asks for a
 * redraw.
 */
#include "ui/TabBar.h"

#include <cmath>

#include "ui/GraphicsContext.h"
#include "ui/TextLayout.h"

namespace ui {

namespace {
constexpr float tabBar_kTitleMargin = 1;
constexpr float tabBar_kMinimumTitleFontSize = 7;
}  // namespace

TabBar::TabBar() : TabBar(Rect{0, 0, 320, kHeight}) {}

TabBar::TabBar(const Rect& frame) : View(frame) { setAutoresizingMask(FlexibleWidth | FlexibleTopMargin); }

void TabBar::setItems(std::vector<Item> items) {
    items_ = std::move(items);
    // Items may outlive the bar, so their handlers hold it weakly and do nothing once it is gone.
    // The bar must already be owned by a shared_ptr here, or the weak pointer is empty.
    std::weak_ptr<View> self = weak_from_this();
    for (auto& i : items_)
        if (i) i->setChangeHandler([self] {
            if (auto v = self.lock()) v->setNeedsDisplay();
        });
    // A selection past the end of a shorter list is dropped; one still in range keeps its index,
    // even if another item now sits there.
    if (selected_ >= int(items_.size())) selected_ = -1;
    setNeedsDisplay();
}

void TabBar::setSelectedIndex(int i) {
    selected_ = i >= 0 && i < int(items_.size()) ? i : -1;
    setNeedsDisplay();
}

Rect TabBar::itemRect(int index) const {
    if (items_.empty()) return {};
    float w = bounds().width() / float(items_.size());
    // Rounding keeps edges on whole points: 320 wide with three items gives lefts 0, 106 and 213,
    // each 106 wide.
    return {std::floor(w * float(index)), 0, std::floor(w), bounds().height()};
}

Point TabBar::itemCenterInWindow(int index) const {
    Rect r = itemRect(index);
    return convertPointTo(r.center(), nullptr);
}

void TabBar::touchesEnded(const Touches& t) {
    if (t.empty() || items_.empty()) return;
    Point p = t.front().locationIn(this);
    if (!bounds().contains(p)) return;
    // Uses the unrounded width, so the slivers that itemRect leaves between items still belong to
    // one.
    int i = int(p.x / (bounds().width() / float(items_.size())));
    if (i < 0 || i >= int(items_.size()) || !items_[std::size_t(i)] || !items_[std::size_t(i)]->isEnabled()) return;
    // With a handler set the bar changes nothing itself; the handler has to set the selection if
    // it accepts the tap.
    if (onTap_) onTap_(i);
    else setSelectedIndex(i);
}

void TabBar::draw(GraphicsContext& ctx, const Rect&) {
    Rect b = bounds();
    if (!background_.isNull()) {
        ctx.drawImage(background_, b);
    } else {
        ctx.save();
        ctx.clipToRect(b);
        ctx.drawLinearGradient(Gradient::twoColors(Color::white(0.25f), Color::black()), {0, b.y()}, {0, b.maxY()});
        ctx.restore();
    }
    Font font = Font::bold(10);
    for (int i = 0; i < int(items_.size()); ++i) {
        auto& item = items_[std::size_t(i)];
        if (!item) continue;
        Rect r = itemRect(i);
        bool sel = i == selected_;
        if (sel) {
            if (!indicator_.isNull()) ctx.drawImage(indicator_, r.insetBy(2, 2));
            else {
                ctx.setFillColor(Color::white(1, 0.15f));
                ctx.fill(Path::roundedRect(r.insetBy(2, 2), 3), FillRule::Winding);
            }
        }
        const Image& im = sel ? item->selectedImage() : item->image();
        if (!im.isNull())
            ctx.drawImage(im, {r.midX() - im.size().width / 2, r.y() + 4, im.size().width, im.size().height});
        Color c = sel ? tint_.value_or(Color::white()) : Color::gray();
        // A long title gets a smaller size before it is cut: "Offline Map" fits a fifth of the bar.
        const Font titleFont =
            font.withSize(fittingFontSize(item->title(), font, r.width() - 2 * tabBar_kTitleMargin - 1, tabBar_kMinimumTitleFontSize));
        // In a 64-point item the title is fitted to 61 points and drawn in 62; if even the minimum
        // size is too wide, the tail is cut.
        ctx.drawText(item->title(), Rect{r.x() + tabBar_kTitleMargin, r.maxY() - 14, r.width() - 2 * tabBar_kTitleMargin, 12}, titleFont, c,
                     TextAlignment::Center, LineBreakMode::TruncateTail, 1);
        if (!item->badgeValue().empty()) {
            // The minimum width equals the height, so a short badge is a circle; text 12 points
            // wide gives a 22-point pill.
            float bw = std::max(18.0f, TextMeasurer::current().width(item->badgeValue(), font) + 10);
            Rect badge{r.midX() + 6, r.y() + 2, bw, 18};
            ctx.setFillColor(Color::red());
            ctx.fill(Path::roundedRect(badge, 9), FillRule::Winding);
            ctx.drawText(item->badgeValue(), Rect{badge.x(), badge.y() + 3, badge.width(), 12}, font, Color::white(),
                         TextAlignment::Center, LineBreakMode::Clip, 1);
        }
    }
}

}  // namespace ui
