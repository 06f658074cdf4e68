#pragma once
// One row of the split table (30 points): distance mark, speed, climb, cadence and heart rate
// in five columns, each value in the user's units.
#include <memory>

#include "app/detail/PaceTableViewObject.h"
#include "ui/Label.h"
#include "ui/TableViewCell.h"

class PaceTableCell : public ui::TableViewCell {
public:
    static constexpr float kHeight = 30;
    static constexpr const char* kReuseIdentifier = "SplitTableCell";
    // Left edges and widths of the five columns; the column header uses them too.
    static constexpr float kColumnX[5] = {0, 56, 128, 192, 256};
    static constexpr float kColumnWidth[5] = {50, 68, 60, 60, 60};

    PaceTableCell();
    std::string className() const override { return "PaceTableCell"; }

    // `precise` shows the distance with one decimal (the ride's last, partial split).
    void setObject(const PaceTableViewObject& row, bool metric, bool precise);

    const std::shared_ptr<ui::Label>& distanceLabel() const { return labels_[0]; }
    const std::shared_ptr<ui::Label>& speedLabel() const { return labels_[1]; }
    const std::shared_ptr<ui::Label>& climbLabel() const { return labels_[2]; }
    const std::shared_ptr<ui::Label>& cadenceLabel() const { return labels_[3]; }
    const std::shared_ptr<ui::Label>& heartrateLabel() const { return labels_[4]; }

private:
    std::shared_ptr<ui::Label> labels_[5];
};
