/*
 * Turns a list of words into rounded labels and flows them over the view's width. frames()
 * computes the places from the labels' measured texts, and both layoutSubviews() and fittedSize()
 * ask it, so the height reported matches the layout for the same width and tags.
 */
#include "app/routes/KVUTagListView.h"

#include <algorithm>

#include "ui/Font.h"

namespace {
const ui::Font tagList_kFont = ui::Font::bold(13);
}

KVUTagListView::KVUTagListView(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::clear());
}

void KVUTagListView::setTags(const std::vector<std::string>& tags) {
    tags_ = tags;
    for (auto& l : labels_) l->removeFromSuperview();
    labels_.clear();
    for (const auto& t : tags_) {
        auto l = std::make_shared<ui::Label>();
        l->setText(t);
        l->setFont(tagList_kFont);
        l->setTextColor(ui::Color::white());
        l->setBackgroundColor(labelColor_);
        l->setTextAlignment(ui::TextAlignment::Center);
        l->setCornerRadius(4);
        l->setClipsToBounds(true);
        labels_.push_back(l);
        addSubview(l);
    }
    setNeedsLayout();
    layoutIfNeeded();
}

void KVUTagListView::setLabelBackgroundColor(const ui::Color& c) {
    labelColor_ = c;
    for (auto& l : labels_) l->setBackgroundColor(c);
}

// Yields one frame a label, in label order, which layoutSubviews() relies on when it indexes the
// result. With width 100 and two texts of 40 by 16, each tag is 54 by 22; the second would reach
// 60 + 54 = 114, so it goes to x 0, y 28.
std::vector<ui::Rect> KVUTagListView::frames(float width) const {
    std::vector<ui::Rect> out;
    float x = 0, y = 0;
    for (const auto& l : labels_) {
        const ui::Size text = l->sizeThatFits({0, 0});
        // A tag wider than the view is cut to its width and so takes a line of its own.
        const float w = std::min(width, text.width + 2 * kHorizontalPadding), h = text.height + 2 * kVerticalPadding;
        if (x > 0 && x + w > width) {
            x = 0;
            y += h + kGap;
        }
        out.push_back({x, y, w, h});
        x += w + kGap;
    }
    return out;
}

ui::Size KVUTagListView::fittedSize() const {
    const auto f = frames(bounds().width());
    if (f.empty()) return {bounds().width(), 0};
    return {bounds().width(), f.back().maxY()};
}

void KVUTagListView::layoutSubviews() {
    const auto f = frames(bounds().width());
    for (std::size_t i = 0; i < labels_.size(); ++i) labels_[i]->setFrame(f[i]);
}
