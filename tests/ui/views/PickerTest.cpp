#include <gtest/gtest.h>

#include "../UiTestFixture.h"
#include "ui/DatePicker.h"
#include "ui/PickerView.h"
#include "ui/Window.h"

using namespace ui;

namespace {
// Hours, minutes, seconds wheels as a duration picker has them.
struct Duration : PickerViewDataSource, PickerViewDelegate {
    std::vector<std::string> picked;
    int numberOfComponentsInPickerView(PickerView&) override { return 3; }
    int pickerViewNumberOfRowsInComponent(PickerView&, int c) override { return c == 0 ? 24 : 60; }
    float pickerViewWidthForComponent(PickerView&, int) override { return 70; }
    float pickerViewRowHeightForComponent(PickerView&, int) override { return 40; }
    std::string pickerViewTitleForRowForComponent(PickerView&, int row, int) override { return std::to_string(row); }
    void pickerViewDidSelectRowInComponent(PickerView& pv, int row, int c) override {
        picked.push_back(std::to_string(c) + ":" + std::to_string(row) + " total " +
                         std::to_string(3600 * pv.selectedRowInComponent(0) + 60 * pv.selectedRowInComponent(1) +
                                        pv.selectedRowInComponent(2)));
    }
};
}  // namespace

class PickerTest : public UiTest {};

TEST_F(PickerTest, WheelsReportTheFingersChoice) {
    auto model = std::make_shared<Duration>();
    auto picker = std::make_shared<PickerView>(Rect{0, 0, 320, 100});
    EXPECT_EQ(picker->frame().height(), PickerView::kHeight);
    picker->setDataSource(model);
    picker->setDelegate(model);
    picker->setFixedLabel("h", 0, "99");
    EXPECT_EQ(picker->numberOfComponents(), 3);
    EXPECT_EQ(picker->rowSizeForComponent(1), (Size{70, 40}));
    EXPECT_EQ(picker->rectForComponent(0).x(), std::floor((320 - 218) / 2.0f));
    picker->selectRowInComponent(1, 0);  // in code: quiet
    picker->selectRowInComponent(2, 1);
    EXPECT_TRUE(model->picked.empty());
    picker->userSelectRow(3, 2);
    EXPECT_EQ(model->picked, std::vector<std::string>{"2:3 total 3723"});
    picker->selectRowInComponent(99, 0);
    EXPECT_EQ(picker->selectedRowInComponent(0), 23);
    EXPECT_EQ(picker->fixedLabel(0), "h");
}

TEST_F(PickerTest, DraggingAWheelMovesItByRows) {
    auto model = std::make_shared<Duration>();
    auto window = std::make_shared<Window>();
    auto picker = std::make_shared<PickerView>();
    window->addSubview(picker);
    picker->setDataSource(model);
    picker->setDelegate(model);
    Point c = picker->rectForComponent(1).center();
    window->sendTouch(TouchPhase::Began, c);
    window->sendTouch(TouchPhase::Moved, {c.x, c.y - 85});  // about two rows up
    window->sendTouch(TouchPhase::Ended, {c.x, c.y - 85});
    EXPECT_EQ(picker->selectedRowInComponent(1), 2);
    window->tap({c.x, c.y + 40});  // a tap on the row below
    EXPECT_EQ(picker->selectedRowInComponent(1), 3);
    EXPECT_EQ(model->picked.size(), 2u);
}

TEST_F(PickerTest, DatePickerClampsAndReportsOnlyTheFingersChanges) {
    DatePicker dp;
    int changes = 0;
    dp.addTarget([&](Control&) { ++changes; }, ValueChanged);
    dp.setMinimumDate(1000.0);
    dp.setDate(10);
    EXPECT_EQ(dp.date(), 1000);
    EXPECT_EQ(changes, 0);
    dp.setMinuteInterval(15);
    dp.userSetDate(1000000 + 17 * 60);
    EXPECT_EQ(dp.date(), 1000000 - 1000000 % 900 + 900);  // down to the quarter hour
    EXPECT_EQ(changes, 1);
    dp.setMinuteInterval(7);  // not a divisor of 60: ignored
    EXPECT_EQ(dp.minuteInterval(), 15);
}
