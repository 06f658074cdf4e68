/*
 * Draws the two states of a grid cell separately: being selected recolours the picture and the
 * name, while being selected or highlighted uncovers the background view. The constructor lays out
 * the picture and the name; the background view comes later through setSelectedBackgroundView and
 * is kept at the size of the cell. Both state setters call the base class first and then work out
 * the background from the new value and the other flag.
 */
#include "app/routes/search/KVUSportTypeCollectionViewCell.h"

#include "app/elements/KVFilledImageView.h"
#include "ui/Color.h"
#include "ui/Font.h"
#include "ui/Label.h"

namespace {
const ui::Color sportCell_kChosen = ui::Color::white(1, 1);
const ui::Color sportCell_kOther = ui::Color::white(0.8f, 1);
}  // namespace

KVUSportTypeCollectionViewCell::KVUSportTypeCollectionViewCell(const ui::Rect& frame) : ui::CollectionViewCell(frame) {
    setBackgroundColor(ui::Color(0, 0, 0, 0));
    contentView().setBackgroundColor(std::nullopt);
    // Centred for a cell 79 wide: (79 - 35) / 2 = 22 on either side. The label below spans 2 + 75
    // + 2 = 79.
    imageView_ = std::make_shared<KVFilledImageView>(ui::Rect{22, 10, 35, 35});
    imageView_->setBackgroundColor(std::nullopt);
    imageView_->setFillColor(sportCell_kOther);
    contentView().addSubview(imageView_);
    label_ = std::make_shared<ui::Label>(ui::Rect{2, 50, 75, 26});
    label_->setFont(ui::Font::system(10));
    label_->setTextAlignment(ui::TextAlignment::Center);
    label_->setNumberOfLines(2);
    label_->setAdjustsFontSizeToFitWidth(true);
    label_->setMinimumFontSize(8);
    label_->setBackgroundColor(ui::Color(0, 0, 0, 0));
    label_->setTextColor(sportCell_kOther);
    contentView().addSubview(label_);
}

void KVUSportTypeCollectionViewCell::setSelectedBackgroundView(std::shared_ptr<ui::View> v) {
    if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(v);
    // Null leaves the cell without a background view, which the other methods allow for.
    if (!selectedBackgroundView_) return;
    selectedBackgroundView_->setFrame(bounds());
    selectedBackgroundView_->setHidden(!isSelected() && !isHighlighted());
    // Index 0 puts it at the back, so it does not cover the picture or the name.
    insertSubview(selectedBackgroundView_, 0);
}

void KVUSportTypeCollectionViewCell::setSelected(bool on) {
    ui::CollectionViewCell::setSelected(on);
    if (selectedBackgroundView_) selectedBackgroundView_->setHidden(!on && !isHighlighted());
    imageView_->setFillColor(on ? sportCell_kChosen : sportCell_kOther);
    imageView_->setNeedsDisplay();
    label_->setTextColor(on ? sportCell_kChosen : sportCell_kOther);
}

// As on the phone, a cell under the finger shows its selected background too.
void KVUSportTypeCollectionViewCell::setHighlighted(bool on) {
    ui::CollectionViewCell::setHighlighted(on);
    if (selectedBackgroundView_) selectedBackgroundView_->setHidden(!on && !isSelected());
}

void KVUSportTypeCollectionViewCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    if (selectedBackgroundView_) selectedBackgroundView_->setFrame(bounds());
}
