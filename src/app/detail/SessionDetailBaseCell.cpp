#include "app/detail/SessionDetailBaseCell.h"

void SessionDetailBaseCell::setHeight(float height) {
    height_ = height;
    if (separator_) return;
    separator_ = std::make_shared<ui::View>(ui::Rect(kSeparatorX, 0, kSeparatorWidth, kSeparatorHeight));
    separator_->setBackgroundColor(ui::Color::white(0.75f, 1.0f));
    addSubview(separator_);
}
