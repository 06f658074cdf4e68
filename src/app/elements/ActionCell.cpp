/*
 * Builds the whole cell in its constructor: a square icon, inset equally from left and top, and a
 * centred white caption below it.
 */
#include "app/elements/ActionCell.h"

ActionCell::ActionCell(const ui::Rect& frame, bool tablet) : ui::Control(frame) {
    const ui::Size cell = cellSize(tablet);
    const float imageSize = tablet ? 72 : 57;
    // The inset rounded toward zero: (70 - 57) / 2 gives 6.
    const float inset = static_cast<float>(static_cast<int>((cell.width - imageSize) / 2));
    image_ = std::make_shared<ui::ImageView>(ui::Rect(inset, inset, imageSize, imageSize));
    // The caption ends at the cell's lower edge: 66 + 18 = 84 on a phone, 78 + 18 = 96 on a
    // tablet.
    label_ = std::make_shared<ui::Label>(ui::Rect(0, tablet ? 78 : 66, cell.width, 18));
    label_->setTextColor(ui::Color::white());
    label_->setBackgroundColor(ui::Color::clear());
    label_->setTextAlignment(ui::TextAlignment::Center);
    label_->setFont(ui::Font::bold(13));
    addSubview(image_);
    addSubview(label_);
}
