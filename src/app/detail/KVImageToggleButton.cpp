#include "app/detail/KVImageToggleButton.h"

#include <cmath>

KVImageToggleButton::KVImageToggleButton(const ui::Rect& frame) : ui::View(frame) {
    button_ = ui::Button::make(ui::Button::Type::Custom, bounds());
    button_->setAdjustsImageWhenHighlighted(false);
    button_->addTarget([this](ui::Control&) { togglePressed(); }, ui::TouchUpInside);
    addSubview(button_);
    labels_.reserve(5);
}

void KVImageToggleButton::setToggleImages(std::vector<ui::Image> images) {
    // Without an image there is no state to show; the old images stay.
    if (images.empty()) return;
    toggleImages_ = std::move(images);
    setSelectedIndex(0);
}

void KVImageToggleButton::setToggleLabelTitles(std::vector<std::string> titles) {
    if (titles == toggleLabelTitles_) return;
    toggleLabelTitles_ = std::move(titles);
    for (auto& l : labels_) l->removeFromSuperview();
    labels_.clear();
    const float n = float(toggleLabelTitles_.size());
    const float width = bounds().width() / n;
    for (std::size_t i = 0; i < toggleLabelTitles_.size(); ++i) {
        auto label = std::make_shared<ui::Label>(ui::Rect(float(i) * width, 0, std::round(width), bounds().height()));
        label->setText(toggleLabelTitles_[i]);
        label->setBackgroundColor(ui::Color::clear());
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setUserInteractionEnabled(false);
        label->setHighlighted(int(i) == selectedIndex_);
        if (auto d = delegate_.lock()) d->toggleButtonStyleLabel(*label);
        addSubview(label);
        labels_.push_back(label);
    }
}

void KVImageToggleButton::setSelectedIndex(int index) {
    if (toggleImages_.empty()) return;
    // The index always names one of the images.
    const int n = int(toggleImages_.size());
    selectedIndex_ = ((index % n) + n) % n;
    updateState();
}

void KVImageToggleButton::updateState() {
    button_->setImage(toggleImages_[std::size_t(selectedIndex_)]);
    if (auto d = delegate_.lock()) d->toggleButtonSelectedIndex(*this, selectedIndex_);
    for (std::size_t i = 0; i < labels_.size(); ++i) labels_[i]->setHighlighted(int(i) == selectedIndex_);
}

void KVImageToggleButton::togglePressed() {
    if (toggleImages_.empty()) return;
    setSelectedIndex((selectedIndex_ + 1) % int(toggleImages_.size()));
}
