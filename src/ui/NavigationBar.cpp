/*
 * Keeps a stack of navigation items and shows the top one as a title with buttons on both sides.
 * Changes to the stack or to a watched item only ask for layout; layoutSubviews then takes the old
 * side views out and builds new ones. The back button gets its title from the item below the top.
 * The background is painted separately in draw.
 */
#include "ui/NavigationBar.h"

#include <algorithm>
#include <cmath>

#include "ui/GraphicsContext.h"
#include "ui/TextLayout.h"

namespace ui {

namespace {
constexpr float navBar_kBackFontSize = 12;
constexpr float navBar_kBackMinimumFontSize = 9;
constexpr float navBar_kBackMaxWidth = 120;
constexpr float navBar_kBackPadding = 20;  // the arrow on the left and a margin on the right
}  // namespace

NavigationBar::Appearance& NavigationBar::appearance() {
    static Appearance a;
    return a;
}

NavigationBar::NavigationBar() : NavigationBar(Rect{0, 0, 320, kHeight}) {}

NavigationBar::NavigationBar(const Rect& frame) : View(frame) {
    setAutoresizingMask(FlexibleWidth | FlexibleBottomMargin);
}

void NavigationBar::watch(const ItemPtr& item) {
    // Weak, because an item can outlive the bar. The bar must already be owned by a shared_ptr
    // when items are added, or the handler finds nothing to update.
    std::weak_ptr<View> self = weak_from_this();
    item->setChangeHandler([self] {
        if (auto v = self.lock()) v->setNeedsLayout();
    });
}

void NavigationBar::setItems(std::vector<ItemPtr> items, bool) {
    // Dropping null entries lets the rest of the class use items without checking them.
    items.erase(std::remove(items.begin(), items.end(), nullptr), items.end());
    items_ = std::move(items);
    for (auto& i : items_) watch(i);
    setNeedsLayout();
}

void NavigationBar::pushItem(ItemPtr item, bool) {
    if (!item) return;
    watch(item);
    items_.push_back(std::move(item));
    setNeedsLayout();
}

NavigationBar::ItemPtr NavigationBar::popItem(bool) {
    if (items_.empty()) return nullptr;
    ItemPtr top = items_.back();
    items_.pop_back();
    setNeedsLayout();
    return top;
}

void NavigationBar::rebuild() {
    // A view may have been given another parent since the last layout, and removing it then would
    // take it out of that parent.
    for (auto* list : {&leftViews_, &rightViews_})
        for (auto& v : *list)
            if (v->superview() == this) v->removeFromSuperview();
    leftViews_.clear();
    rightViews_.clear();
    if (backButton_) backButton_->removeFromSuperview();
    backButton_.reset();
    if (titleView_ && titleView_->superview() == this) titleView_->removeFromSuperview();
    titleView_.reset();
    // Made once and kept across rebuilds. The background is cleared because a new label is white
    // and would cover the bar.
    if (!titleLabel_) {
        titleLabel_ = std::make_shared<Label>();
        titleLabel_->setBackgroundColor(std::nullopt);
        titleLabel_->setTextAlignment(TextAlignment::Center);
        titleLabel_->setAdjustsFontSizeToFitWidth(true);
        titleLabel_->setMinimumFontSize(14);
        addSubview(titleLabel_);
    }
    ItemPtr top = topItem();
    if (!top) {
        titleLabel_->setText({});
        return;
    }
    float h = bounds().height();
    for (auto& item : top->leftBarButtonItems()) leftViews_.push_back(item->makeView(h));
    for (auto& item : top->rightBarButtonItems()) rightViews_.push_back(item->makeView(h));
    ItemPtr below = backItem();
    // Left items take the back button's place, so it appears only when there are none.
    if (below && leftViews_.empty() && !top->hidesBackButton()) {
        // The lower item's own back button item, if it has one, decides the title in place of the
        // item's title.
        std::string title = below->backBarButtonItem() ? below->backBarButtonItem()->title() : below->title();
        // A long title first takes a smaller size; one that still does not fit would be cut, and
        // reads "Back" instead, as the platform does.
        const Font backFont = Font::bold(navBar_kBackFontSize);
        // 120 less 20 leaves 100 points for the text; a title wider than that even at size 9
        // becomes "Back".
        const float room = navBar_kBackMaxWidth - navBar_kBackPadding;
        if (!title.empty() && TextMeasurer::current().width(title, backFont.withSize(navBar_kBackMinimumFontSize)) > room)
            title.clear();
        if (title.empty()) title = "Back";
        backButton_ = Button::make(Button::Type::Custom);
        backButton_->setTitle(title);
        for (unsigned st : {unsigned(StateNormal), unsigned(StateHighlighted), unsigned(StateSelected), unsigned(StateDisabled)}) {
            Image bg = below->backBarButtonItem() ? below->backBarButtonItem()->backButtonBackgroundImage(st)
                                                  : BarButtonItem::appearance().backButtonBackgroundImage(st);
            if (!bg.isNull()) backButton_->setBackgroundImage(bg, st);
        }
        const float size = fittingFontSize(title, backFont, room, navBar_kBackMinimumFontSize);
        backButton_->titleLabel().setFont(backFont.withSize(size));
        // Rounded up so the text isn't cut: 45.3 points become 46, and the button is 66 wide.
        const float textWidth = std::ceil(TextMeasurer::current().width(title, backFont.withSize(size)));
        float w = std::min(navBar_kBackMaxWidth, textWidth + navBar_kBackPadding);
        backButton_->setFrame({5, std::floor((h - 30) / 2), w, 30});
        // The bar owns the button, so a strong reference in the button's handler would keep the
        // bar alive for good.
        std::weak_ptr<View> self = weak_from_this();
        backButton_->addTarget([self](Control&) {
            auto v = self.lock();
            auto* bar = static_cast<NavigationBar*>(v.get());
            if (!bar) return;
            // With a handler installed the bar does not pop by itself; changing the stack is left
            // to the handler.
            if (bar->onBack_) bar->onBack_();
            else bar->popItem(true);
        }, TouchUpInside);
        addSubview(backButton_);
    }
    float x = 5;
    for (auto& v : leftViews_) {
        Rect f = v->frame();
        v->setFrame({x, std::floor((h - f.height()) / 2), f.width(), f.height()});
        x += f.width() + 5;
        addSubview(v);
    }
    // Placed from the right edge inwards, so the first item is the outermost: on a bar 320 wide, a
    // 50 point view goes at 265 and the next one ends at 260.
    float rx = bounds().width() - 5;
    for (auto& v : rightViews_) {
        Rect f = v->frame();
        rx -= f.width();
        v->setFrame({rx, std::floor((h - f.height()) / 2), f.width(), f.height()});
        rx -= 5;
        addSubview(v);
    }
    // A back button exists only without left views, so one or the other sets the edge; with
    // neither, it is the margin of 5.
    float leftEdge = backButton_ ? backButton_->frame().maxX() + 5 : x;
    // The title stays centred on the bar, as wide as both sides allow.
    float half = std::min(bounds().width() / 2 - leftEdge, rx - bounds().width() / 2);
    // The tighter side sets both halves: on a 320 bar with edges at 85 and 260, half is 75 and the
    // title runs from 85 to 235.
    Rect titleRect{bounds().width() / 2 - std::max(0.0f, half), 0, 2 * std::max(0.0f, half), h};
    // A title that the centred room would cut moves off the centre into the room between the
    // two sides (beside a long back button), as far as it needs.
    if (!top->titleView() && rx > leftEdge) {
        const float need = std::ceil(TextMeasurer::current().width(top->title(), titleFont_));
        if (need > titleRect.width()) {
            // With the same edges, a title needing 170 gets it and moves from 75 to 85. Limiting w
            // to the room keeps the clamp's lower bound from passing its upper one.
            const float w = std::min(need, rx - leftEdge);
            titleRect = {std::clamp(bounds().width() / 2 - w / 2, leftEdge, rx - w), 0, w, h};
        }
    }
    if (top->titleView()) {
        titleView_ = top->titleView();
        Rect f = titleView_->frame();
        // A custom title view keeps its own size, and its own horizontal place too unless centring
        // is on.
        titleView_->setCenter({centersTitleView_ ? bounds().width() / 2 : f.midX(), h / 2});
        (void)f;
        addSubview(titleView_);
        titleLabel_->setHidden(true);
    } else {
        titleLabel_->setHidden(false);
        titleLabel_->setText(top->title());
        titleLabel_->setFont(titleFont_);
        titleLabel_->setTextColor(titleColor_);
        titleLabel_->setTextShadowColor(titleShadow_);
        titleLabel_->setTextShadowOffset(titleShadowOffset_);
        titleLabel_->setFrame(titleRect);
    }
}

// Button views are made anew at each layout, so a pointer to one should not be kept across
// layouts.
void NavigationBar::layoutSubviews() { rebuild(); }

void NavigationBar::draw(GraphicsContext& ctx, const Rect&) {
    Rect b = bounds();
    // A background image replaces the gradient, the tint and the bottom line alike.
    if (!backgroundImage().isNull()) {
        ctx.drawImage(backgroundImage(), b);
        return;
    }
    auto tint = tintColor();
    Color base = tint ? *tint
                       : (style_ == Style::Default ? Color::rgb255(109, 132, 162) : Color::black());
    // Applies to a tint as well as to the style's black.
    if (style_ == Style::BlackTranslucent) base = base.withAlpha(0.7f);
    // Moves each channel the share k of its way to white: 0.4 with k 0.35 becomes 0.61. Alpha is
    // kept.
    auto lighter = [](const Color& c, float k) {
        return Color{c.r + (1 - c.r) * k, c.g + (1 - c.g) * k, c.b + (1 - c.b) * k, c.a};
    };
    ctx.save();
    ctx.clipToRect(b);
    ctx.drawLinearGradient(Gradient({{0, lighter(base, 0.35f)}, {1, base}}), {0, b.y()}, {0, b.maxY()});
    ctx.restore();
    // A null image that has been set hides the bottom line; with none set, the default dark line
    // is drawn.
    if (shadowImage_) {
        if (!shadowImage_->isNull()) ctx.drawImage(*shadowImage_, {b.x(), b.maxY() - 1, b.width(), 1});
        return;
    }
    ctx.setFillColor(Color::white(0, 0.3f));
    ctx.fillRect({b.x(), b.maxY() - 1, b.width(), 1});
}

}  // namespace ui
