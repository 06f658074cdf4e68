#pragma once
// The row of the ride detail tables (and of the map options screen): a table cell that carries
// its own height and, when tappable, the action to run, with a thin separator line along its
// top that the table shows or hides.
#include <functional>
#include <memory>
#include <string>

#include "ui/TableViewCell.h"

class SessionDetailBaseCell : public ui::TableViewCell {
public:
    static constexpr float kSeparatorX = 10;
    static constexpr float kSeparatorWidth = 300;
    static constexpr float kSeparatorHeight = 1;

    explicit SessionDetailBaseCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default, std::string reuseIdentifier = {})
        : ui::TableViewCell(style, std::move(reuseIdentifier)) {}
    std::string className() const override { return "SessionDetailBaseCell"; }

    float height() const { return height_; }
    // Stores the height; the first call makes the separator.
    void setHeight(float height);
    // What a tap on the row runs (the table runs it); none for a row that is not tapped.
    const std::function<void()>& action() const { return action_; }
    void setAction(std::function<void()> action) { action_ = std::move(action); }
    const std::shared_ptr<ui::View>& separator() const { return separator_; }

private:
    float height_ = 0;
    std::function<void()> action_;
    std::shared_ptr<ui::View> separator_;
};
