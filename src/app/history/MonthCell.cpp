#include "app/history/MonthCell.h"

#include "ui/ImageLibrary.h"

namespace {
const ui::Color month_kText = ui::Color::rgb255(60, 60, 60);
constexpr float month_kArrowSize = 16;
}  // namespace

MonthCell::MonthCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, kIdentifier) {
    setFrame(ui::Rect(0, 0, 320, kHeight));
    setBackgroundColor(ui::Color::white());
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    monthLabel_ = std::make_shared<ui::Label>(ui::Rect(15, 5, 170, 20));
    monthLabel_->setFont(ui::Font::bold(14));
    monthLabel_->setTextColor(month_kText);
    monthLabel_->setBackgroundColor(std::nullopt);
    contentView().addSubview(monthLabel_);
    // Right-aligned, no icon.
    overallDistanceView_ = std::make_shared<KVAlignedContentView>(ui::Rect(185, 5, 100, 20), ui::Image(), "", 2);
    overallDistanceView_->setIconLabelGap(5);
    overallDistanceView_->textLabel()->setFont(ui::Font::system(14));
    overallDistanceView_->textLabel()->setTextColor(month_kText);
    contentView().addSubview(overallDistanceView_);
    expandImageView_ = std::make_shared<ui::ImageView>(ui::ImageLibrary::shared().image("history_expand_down.png"));
    expandImageView_->setFrame(ui::Rect(320 - 10 - month_kArrowSize, (kHeight - month_kArrowSize) / 2, month_kArrowSize, month_kArrowSize));
    expandImageView_->setBackgroundColor(std::nullopt);
    contentView().addSubview(expandImageView_);
}
