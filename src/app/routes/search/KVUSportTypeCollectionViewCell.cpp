#include "app/routes/search/KVUSportTypeCollectionViewCell.h"

#include <algorithm>
#include <cmath>

#include "app/elements/KVFilledImageView.h"
#include "ui/Color.h"
#include "ui/Font.h"
#include "ui/Label.h"

namespace {
const ui::Color sportCell_kChosen = ui::Color::white(1, 1);
const ui::Color sportCell_kOther = ui::Color::white(0.8f, 1);
constexpr float kLabelInset = 2;  // points either side of the name
}  // namespace

KVUSportTypeCollectionViewCell::KVUSportTypeCollectionViewCell(const ui::Rect& frame) : ui::CollectionViewCell(frame) {
    setBackgroundColor(ui::Color(0, 0, 0, 0));
    contentView().setBackgroundColor(std::nullopt);
    imageView_ = std::make_shared<KVFilledImageView>(ui::Rect{22, 10, 35, 35});
    imageView_->setBackgroundColor(std::nullopt);
    imageView_->setFillColor(sportCell_kOther);
    contentView().addSubview(imageView_);
    label_ = std::make_shared<ui::Label>(ui::Rect{kLabelInset, 50, 75, 26});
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
    if (!selectedBackgroundView_) return;
    selectedBackgroundView_->setFrame(bounds());
    selectedBackgroundView_->setHidden(!isSelected());
    insertSubview(selectedBackgroundView_, 0);
}

void KVUSportTypeCollectionViewCell::setSelected(bool on) {
    ui::CollectionViewCell::setSelected(on);
    if (selectedBackgroundView_) selectedBackgroundView_->setHidden(!on);
    imageView_->setFillColor(on ? sportCell_kChosen : sportCell_kOther);
    imageView_->setNeedsDisplay();
    label_->setTextColor(on ? sportCell_kChosen : sportCell_kOther);
}

void KVUSportTypeCollectionViewCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    if (selectedBackgroundView_) selectedBackgroundView_->setFrame(bounds());
    // Picture and name stay centred in a cell that fills a short last row.
    const float w = bounds().width();
    ui::Rect image = imageView_->frame();
    imageView_->setFrame({std::floor((w - image.width()) / 2), image.y(), image.width(), image.height()});
    const ui::Rect label = label_->frame();
    label_->setFrame({kLabelInset, label.y(), std::max(0.0f, w - 2 * kLabelInset), label.height()});
}
