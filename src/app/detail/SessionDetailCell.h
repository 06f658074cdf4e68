#pragma once
// A value row of the ride detail table: the measure's icon and title on the left, its value and
// unit on the right, 40 points high.
#include <memory>
#include <string>

#include "app/detail/SessionDetailBaseCell.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

class SessionDetailCell : public SessionDetailBaseCell {
public:
    static constexpr float kHeight = 40;
    SessionDetailCell();
    std::string className() const override { return "SessionDetailCell"; }

    const std::shared_ptr<ui::ImageView>& typeIcon() const { return typeIcon_; }
    const std::shared_ptr<ui::Label>& typeLabel() const { return typeLabel_; }
    const std::shared_ptr<ui::Label>& valueLabel() const { return valueLabel_; }
    const std::shared_ptr<ui::Label>& valueUnitLabel() const { return valueUnitLabel_; }

    // A value wider than its column (a pause of hours, minutes and seconds) takes room from the
    // title's free space, then a smaller font; it is never cut.
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::ImageView> typeIcon_;
    std::shared_ptr<ui::Label> typeLabel_, valueLabel_, valueUnitLabel_;
};
