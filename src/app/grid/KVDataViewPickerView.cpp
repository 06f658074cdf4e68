/*
 * Lays the given icons out in one row inside a horizontal scroll view, with a thin shade over the
 * bottom edge. Selecting a kind by name moves the highlight and then scrolls by the icon's own
 * index, so that index has to match its position in the list.
 */
#include "app/grid/KVDataViewPickerView.h"

#include <cmath>

#include "app/elements/KVGradientView.h"

KVDataViewPickerView::KVDataViewPickerView(const ui::Rect& frame,
                                           std::vector<std::shared_ptr<KVDataViewPickerIcon>> icons)
    : ui::View(frame), icons_(std::move(icons)) {
    setBackgroundColor(ui::Color::white(0.2f));
    // Used by the scrolling arithmetic alone: the row below is laid out once with kLayoutSpacing,
    // and setting another spacing later does not move the icons.
    iconSpacing_ = kLayoutSpacing;
    const float s = kLayoutSpacing;
    const float h = frame.height();
    // One gap before the first icon and one after each: three icons 60 wide give 10 + 3 * 70 =
    // 220, with the icons at x = 10, 80 and 150.
    float content = s;
    for (const auto& icon : icons_) content += icon->frame().width() + s;
    scrollView_ = std::make_shared<ui::ScrollView>(bounds());
    scrollView_->setContentSize({content, h});
    scrollView_->setBackgroundColor(ui::Color::white(0.15f, 0.5f));
    scrollView_->setShowsHorizontalScrollIndicator(false);
    addSubview(scrollView_);
    float x = s;
    for (const auto& icon : icons_) {
        const ui::Size size = icon->frame().size;
        // Keeps the icon's size and replaces its origin, centred in the strip's height on a whole
        // point.
        icon->setFrame({x, std::round(h * 0.5f - size.height * 0.5f), size.width, size.height});
        scrollView_->addSubview(icon);
        x += size.width + s;
    }
    auto shade = std::make_shared<KVGradientView>(ui::Rect(0, h - kShadeHeight, frame.width(), kShadeHeight));
    shade->addGradientColorWithRedGreenBlueAlphaAtPosition(0.1f, 0.1f, 0.1f, 0, 1);
    shade->addGradientColorWithRedGreenBlueAlphaAtPosition(0.1f, 0.1f, 0.1f, 0.8f, 0);
    // The shade lies over the scroll view, so it must let touches through to the icons beneath.
    shade->setUserInteractionEnabled(false);
    addSubview(shade);
}

// Clears the highlight on every icon on the way, so an unknown name leaves none highlighted and
// the strip where it was.
void KVDataViewPickerView::selectIconWithName(const std::string& name) {
    for (const auto& icon : icons_) {
        icon->setHighlighted(false);
        if (icon->dataViewName() == name) {
            icon->setHighlighted(true);
            scollToItemAtIndex(icon->index(), true);
        }
    }
}

void KVDataViewPickerView::scollToItemAtIndex(int index, bool animated) {
    if (icons_.empty()) return;
    const float s = iconSpacing_;
    const float hs = std::round(s * 0.5f);
    float c = s + icons_.back()->frame().width() * 0.5f;
    // Stops at the last icon, so an index past the end cannot read outside the list; a negative
    // one adds nothing.
    for (int k = 0; k < index && k < int(icons_.size()); ++k) c += icons_[std::size_t(k)]->frame().width() + hs;
    const ui::Size view = scrollView_->bounds().size;
    const float half = view.width * 0.5f;
    const float content = scrollView_->contentSize().width;
    float x;
    // Near the ends the strip stops at its edge. With a view 320 wide and content 710 wide, a
    // centre left of 160 gives x = 0 and one right of 550 gives x = 390.
    if (c < half) x = 0;
    else if (c > content - half) x = content - view.width;
    else x = std::round(c - half) - hs;
    // The rectangle is as large as the visible area, so showing it whole leaves one possible
    // offset, x.
    scrollView_->scrollRectToVisible({x, 0, view.width, view.height}, animated);
}
