#pragma once
// The row of one month in the history list: "Mon YYYY (n)", the month's distance at the right
// and an arrow that points down while the month's rides are shown.
#include <memory>
#include <string>

#include "app/elements/KVAlignedContentView.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/TableViewCell.h"

class MonthCell : public ui::TableViewCell {
public:
    static constexpr const char* kIdentifier = "MonthCell";
    static constexpr float kHeight = 30;
    // The arrow's turn while the month is open, in radians.
    static constexpr float kOpenArrowAngle = -3.15f;

    MonthCell();
    std::string className() const override { return "MonthCell"; }
    const std::shared_ptr<ui::Label>& monthLabel() const { return monthLabel_; }
    const std::shared_ptr<KVAlignedContentView>& overallDistanceView() const { return overallDistanceView_; }
    const std::shared_ptr<ui::ImageView>& expandImageView() const { return expandImageView_; }

private:
    std::shared_ptr<ui::Label> monthLabel_;
    std::shared_ptr<KVAlignedContentView> overallDistanceView_;
    std::shared_ptr<ui::ImageView> expandImageView_;
};
