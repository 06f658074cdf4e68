/*
 * Fills a reflecting view with one centred bold label and keeps the label at the view's size.
 */
#include "app/elements/KVReflectedGlossyLabelView.h"

#include "app/elements/KVGlossyLabel.h"

KVReflectedGlossyLabelView::KVReflectedGlossyLabelView(const ui::Rect& frame, bool isGlossy)
    : ui::ReflectionView(frame) {
    label_ = isGlossy ? std::make_shared<KVGlossyLabel>(bounds()) : std::make_shared<ui::Label>(bounds());
    label_->setTextAlignment(ui::TextAlignment::Center);
    label_->setBackgroundColor(ui::Color::clear());
    label_->setFont(ui::Font::bold(45));
    addSubview(label_);
    setReflectionAlpha(0.5f);
    setReflectionScale(0.5f);
    setReflectionGap(0);
    setDynamic(true);
}

void KVReflectedGlossyLabelView::setFrame(const ui::Rect& frame) {
    // The base must take the new frame first, because bounds() is read next to size the label.
    ui::ReflectionView::setFrame(frame);
    if (label_) label_->setFrame(bounds());
}
