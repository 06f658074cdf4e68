#include "app/elements/KVAlignedContentView.h"

#include <algorithm>
#include <cmath>

#include "ui/TextMeasurer.h"

KVAlignedContentView::KVAlignedContentView(const ui::Rect& frame, const ui::Image& image, const std::string& text,
                                           int alignment)
    : ui::View(frame), alignment_(alignment) {
    setBackgroundColor(ui::Color::clear());
    iconLabelGap_ = 2;
    const float w = bounds().width(), h = bounds().height();
    textLabel_ = std::make_shared<ui::Label>(ui::Rect());
    // The first measure uses the label's font as created, before it turns bold.
    const float textWidth = text.empty() ? 0 : ui::TextMeasurer::current().width(text, textLabel_->font());
    const float imageWidth = image ? image.size().width : 0;
    float iconX = 0;
    if (alignment == 2) iconX = std::round(w - (imageWidth + textWidth));
    else if (alignment == 1) iconX = std::round(w / 2 - (imageWidth + textWidth) / 2);
    iconView_ = std::make_shared<ui::ImageView>(ui::Rect(iconX, 0, imageWidth, h));
    iconView_->setImage(image);
    iconView_->setContentMode(ui::ContentMode::Center);
    textLabel_->setFrame({iconX + imageWidth + static_cast<float>(iconLabelGap_), 0, textWidth + 5, h});
    textLabel_->setText(text);
    textLabel_->setTextColor(ui::Color::white());
    textLabel_->setFont(ui::Font::bold(16));
    textLabel_->setAdjustsFontSizeToFitWidth(true);
    textLabel_->setMinimumScaleFactor(0.1f);
    textLabel_->setBackgroundColor(ui::Color::clear());
    addSubview(iconView_);
    addSubview(textLabel_);
}

void KVAlignedContentView::setFrame(const ui::Rect& frame) {
    ui::View::setFrame(frame);
    realignContent();
}

void KVAlignedContentView::setIconImage(const ui::Image& image) {
    iconView_->setImage(image);
    realignContent();
}

void KVAlignedContentView::setText(const std::string& text) {
    textLabel_->setText(text);
    realignContent();
}

void KVAlignedContentView::setAlignment(int alignment) {
    alignment_ = alignment;
    realignContent();
}

void KVAlignedContentView::realignContent() {
    if (!iconView_ || !textLabel_) return;  // during construction
    const std::string& t = textLabel_->text();
    const float textWidth = t.empty() ? 0 : ui::TextMeasurer::current().width(t, textLabel_->font());
    const ui::Rect b = bounds();
    const float free = std::max(0.0f, b.width() - (iconView_->frame().width() + 4 + textWidth));
    ui::Rect content = b;
    switch (alignment_) {
    case 0: content = {b.x(), b.y(), b.width() - free, b.height()}; break;
    case 2: content = {b.x() + free, b.y(), b.width() - free, b.height()}; break;
    case 1: content = {b.x() + free / 2, b.y(), b.width() - free, b.height()}; break;
    default: break;
    }
    ui::Rect icon, rest;
    content.divide(iconView_->bounds().width(), ui::RectEdge::MinX, &icon, &rest);
    iconView_->setFrame(icon.integral());
    textLabel_->setFrame(rest.offsetBy(4, 0).integral());
}

int KVAlignedContentView::getXOffsetForLabelSize(ui::Size s) const {
    const float w = bounds().width();
    const float imageWidth = iconView_->image() ? iconView_->image().size().width : 0;
    const float block = s.width + imageWidth + static_cast<float>(iconLabelGap_);
    if (alignment_ == 2) return static_cast<int>(std::round(w - block));
    if (alignment_ == 1) return static_cast<int>(std::round(w / 2 - block / 2));
    return 0;
}
