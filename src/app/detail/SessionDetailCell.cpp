#include "app/detail/SessionDetailCell.h"

#include <algorithm>
#include <cmath>

#include "ui/TextLayout.h"

namespace {
constexpr float valueRow_kValueX = 175, valueRow_kValueRight = 257;  // the value column, points
constexpr float valueRow_kTitleGap = 8;                                // between title text and value
constexpr float valueRow_kValueFont = 18, valueRow_kSmallestValueFont = 12;
std::shared_ptr<ui::Label> valueRow_label(const ui::Rect& frame, const ui::Font& font, const ui::Color& color,
                                 ui::TextAlignment alignment) {
    auto l = std::make_shared<ui::Label>(frame);
    l->setBackgroundColor(std::nullopt);
    l->setFont(font);
    l->setTextColor(color);
    l->setTextAlignment(alignment);
    return l;
}
}  // namespace

SessionDetailCell::SessionDetailCell() : SessionDetailBaseCell(ui::TableViewCellStyle::Default, "SessionDetailCell") {
    setFrame(ui::Rect(0, 0, 320, kHeight));
    setBackgroundColor(std::nullopt);
    typeIcon_ = std::make_shared<ui::ImageView>(ui::Rect(15, 10, 20, 20));
    typeIcon_->setBackgroundColor(std::nullopt);
    // Dark text: the rows are light.
    typeLabel_ = valueRow_label(ui::Rect(45, 10, 130, 20), ui::Font::bold(14), ui::Color::white(0.3f), ui::TextAlignment::Left);
    valueLabel_ = valueRow_label(ui::Rect(valueRow_kValueX, 8, valueRow_kValueRight - valueRow_kValueX, 24),
                                 ui::Font::bold(valueRow_kValueFont), ui::Color::white(0.15f), ui::TextAlignment::Right);
    valueUnitLabel_ = valueRow_label(ui::Rect(262, 12, 55, 18), ui::Font::system(12), ui::Color::white(0.45f), ui::TextAlignment::Left);
    for (const ui::View::Ptr& v : std::initializer_list<ui::View::Ptr>{typeIcon_, typeLabel_, valueLabel_, valueUnitLabel_})
        contentView().addSubview(v);
}

void SessionDetailCell::layoutSubviews() {
    SessionDetailBaseCell::layoutSubviews();
    const ui::TextMeasurer& m = ui::TextMeasurer::current();
    const ui::Font full = valueLabel_->font().withSize(valueRow_kValueFont);
    const float titleEnd = typeLabel_->frame().x() +
                           std::min(typeLabel_->frame().width(), std::ceil(m.width(typeLabel_->text(), typeLabel_->font())));
    const float left = std::min(valueRow_kValueX, std::max(titleEnd + valueRow_kTitleGap,
                                                           valueRow_kValueRight - std::ceil(m.width(valueLabel_->text(), full))));
    const float width = valueRow_kValueRight - left;
    valueLabel_->setFont(full.withSize(ui::fittingFontSize(valueLabel_->text(), full, width, valueRow_kSmallestValueFont)));
    valueLabel_->setFrame(ui::Rect(left, valueLabel_->frame().y(), width, valueLabel_->frame().height()));
}
