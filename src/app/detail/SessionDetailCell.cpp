#include "app/detail/SessionDetailCell.h"

namespace {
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
    valueLabel_ = valueRow_label(ui::Rect(175, 8, 82, 24), ui::Font::bold(18), ui::Color::white(0.15f), ui::TextAlignment::Right);
    valueUnitLabel_ = valueRow_label(ui::Rect(262, 12, 55, 18), ui::Font::system(12), ui::Color::white(0.45f), ui::TextAlignment::Left);
    for (const ui::View::Ptr& v : std::initializer_list<ui::View::Ptr>{typeIcon_, typeLabel_, valueLabel_, valueUnitLabel_})
        contentView().addSubview(v);
}
