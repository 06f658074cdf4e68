/*
 * Builds one picker cell from three layers laid out once in the constructor: a tile centred at the
 * top with the kind's picture inside it, the title below, and a clear button over the whole view.
 * A tap goes from the button to selectedIcon and on to the delegate. Highlighting swaps the tile's
 * image and leaves the picture and title alone.
 */
#include "app/grid/KVDataViewPickerIcon.h"

#include <cmath>

KVDataViewPickerIcon::KVDataViewPickerIcon(const ui::Rect& frame, const std::string& title,
                                           const ui::Image& iconImage)
    : ui::View(frame) {
    setBackgroundColor(ui::Color::clear());
    setOpaque(false);
    const float w = frame.width();
    const ui::Image tile = ui::Image::named("values_item.png");
    // Rounding keeps the tile on a whole point: a frame 75 wide and a tile 50 wide give round(37.5
    // - 25) = 13.
    backgroundImageView_ = std::make_shared<ui::ImageView>(
        ui::Rect(std::round(w * 0.5f - tile.size().width * 0.5f), 0, tile.size().width, tile.size().height));
    backgroundImageView_->setImage(tile);
    backgroundImageView_->setHighlightedImage(ui::Image::named("values_active.png"));
    backgroundImageView_->setBackgroundColor(ui::Color::clear());
    addSubview(backgroundImageView_);

    // Takes the tile's bounds and becomes its subview, so the picture is centred on the tile and
    // not on the wider frame.
    iconImageView_ = std::make_shared<ui::ImageView>(backgroundImageView_->bounds());
    iconImageView_->setImage(iconImage);
    iconImageView_->setContentMode(ui::ContentMode::Center);
    iconImageView_->setBackgroundColor(ui::Color::clear());
    backgroundImageView_->addSubview(iconImageView_);

    iconLabel_ = std::make_shared<ui::Label>(ui::Rect(0, kTitleTop, w, kTitleHeight));
    iconLabel_->setText(title);
    iconLabel_->setFont(ui::Font::bold(kTitleFontSize));
    iconLabel_->setTextAlignment(ui::TextAlignment::Center);
    iconLabel_->setTextColor(ui::Color::white());
    iconLabel_->setBackgroundColor(ui::Color::clear());
    iconLabel_->setAdjustsFontSizeToFitWidth(true);
    iconLabel_->setMinimumFontSize(7);
    addSubview(iconLabel_);

    // Added last and as large as the view, so it lies over tile and title and a tap on either
    // reaches it.
    button_ = ui::Button::make(ui::Button::Type::Custom, bounds());
    button_->setBackgroundColor(ui::Color::clear());
    button_->addTarget([this](ui::Control&) { selectedIcon(); }, ui::TouchUpInside);
    addSubview(button_);
}

void KVDataViewPickerIcon::selectedIcon() {
    // Without a delegate a tap does nothing.
    if (delegate_) delegate_->dataViewIconWasSelected(*this);
}
