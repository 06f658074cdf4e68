#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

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

class PickerTest : public UiTest {
protected:
    // The point `rowsBelow` rows below the middle of a wheel, in the window.
    static Point onWheel(const PickerView& p, int component, int rowsBelow) {
        Point c = p.rectForComponent(component).center();
        return p.convertPointTo({c.x, c.y + float(rowsBelow) * p.rowSizeForComponent(component).height}, nullptr);
    }
    static void drag(Window& w, Point from, float dy) {
        w.sendTouch(TouchPhase::Began, from);
        w.sendTouch(TouchPhase::Moved, {from.x, from.y + dy / 2});
        w.sendTouch(TouchPhase::Moved, {from.x, from.y + dy});
        w.sendTouch(TouchPhase::Ended, {from.x, from.y + dy});
    }
};

// The wheels of a date picker show local time: the tests fix it to UTC.
class DatePickerTest : public PickerTest {
protected:
    void SetUp() override {
        PickerTest::SetUp();
        const char* tz = std::getenv("TZ");
        oldTz_ = tz ? std::optional<std::string>(tz) : std::nullopt;
        setenv("TZ", "UTC", 1);
        tzset();
        window->addSubview(picker);
    }
    void TearDown() override {
        if (oldTz_) setenv("TZ", oldTz_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
        PickerTest::TearDown();
    }
    static double utc(int y, int mo, int d, int h = 12, int mi = 0) {
        std::tm tm{};
        tm.tm_year = y - 1900, tm.tm_mon = mo - 1, tm.tm_mday = d, tm.tm_hour = h, tm.tm_min = mi;
        return double(timegm(&tm));
    }
    Point onWheel(int component, int rowsBelow) const { return PickerTest::onWheel(picker->wheels(), component, rowsBelow); }
    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<DatePicker> picker = std::make_shared<DatePicker>(Rect{0, 100, 320, 216});
    std::optional<std::string> oldTz_;
};

TEST_F(PickerTest, WheelsReportTheFingersChoice) {
    auto model = std::make_shared<Duration>();
    auto window = std::make_shared<Window>();
    auto picker = std::make_shared<PickerView>(Rect{0, 0, 320, 100});
    window->addSubview(picker);
    EXPECT_EQ(picker->frame().height(), PickerView::kHeight);
    picker->setDataSource(model);
    picker->setDelegate(model);
    picker->setFixedLabel("h", 0, "99");
    EXPECT_EQ(picker->numberOfComponents(), 3);
    EXPECT_EQ(picker->rowSizeForComponent(1), (Size{70, 40}));
    EXPECT_EQ(picker->rectForComponent(0).x(), std::floor((320 - 218) / 2.0f));
    picker->selectRowInComponent(1, 0);  // in code: quiet
    picker->selectRowInComponent(2, 1);
    picker->selectRowInComponent(2, 2);
    EXPECT_TRUE(model->picked.empty());
    window->tap(onWheel(*picker, 2, 1));  // the row below the middle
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

TEST_F(PickerTest, ATouchedPickerTakesTheKeysAndTheMouseWheelTurnsTheWheelUnderThePointer) {
    auto model = std::make_shared<Duration>();
    auto window = std::make_shared<Window>();
    auto picker = std::make_shared<PickerView>();
    window->addSubview(picker);
    picker->setDataSource(model);
    picker->setDelegate(model);
    picker->selectRowInComponent(5, 0);
    picker->selectRowInComponent(5, 1);
    EXPECT_FALSE(window->sendKey(Key::Down));  // untouched, the picker has no keys

    window->tap(onWheel(*picker, 1, 0));  // the middle row: nothing turns, the keys come here
    EXPECT_TRUE(picker->isFirstResponder());
    EXPECT_EQ(picker->focusedComponent(), 1);
    EXPECT_TRUE(window->sendKey(Key::Down));
    EXPECT_TRUE(window->sendKey(Key::Down));
    EXPECT_TRUE(window->sendKey(Key::Up));
    EXPECT_EQ(picker->selectedRowInComponent(1), 6);
    EXPECT_TRUE(window->sendKey(Key::Left));
    EXPECT_TRUE(window->sendKey(Key::Left));  // stays on the first wheel
    EXPECT_TRUE(window->sendKey(Key::Up));
    EXPECT_EQ(picker->selectedRowInComponent(0), 4);
    EXPECT_FALSE(window->sendKey(Key::Return));

    // Away from the rider brings the earlier rows; half notches add up.
    EXPECT_TRUE(window->sendWheel(onWheel(*picker, 2, 0), 2));
    EXPECT_EQ(picker->selectedRowInComponent(2), 0);  // as far as it goes
    EXPECT_TRUE(window->sendWheel(onWheel(*picker, 1, 0), -0.5f));
    EXPECT_EQ(picker->selectedRowInComponent(1), 6);
    EXPECT_TRUE(window->sendWheel(onWheel(*picker, 1, 0), -0.5f));
    EXPECT_EQ(picker->selectedRowInComponent(1), 7);
    EXPECT_FALSE(window->sendWheel({2, 300}, 1));  // beside the wheels, nothing takes it
    EXPECT_EQ(model->picked.back(), "1:7 total 14820");
}

TEST_F(DatePickerTest, TheFingerTurnsMonthDayAndYearWithinTheLimits) {
    int changes = 0;
    picker->addTarget([&](Control&) { ++changes; }, ValueChanged);
    picker->setDatePickerMode(DatePicker::Mode::Date);
    picker->setMaximumDate(utc(2000, 5, 15));
    picker->setDate(utc(2000, 3, 31));
    ASSERT_EQ(picker->wheelKinds(), (std::vector{DatePicker::Wheel::Month, DatePicker::Wheel::Day, DatePicker::Wheel::Year}));
    EXPECT_EQ(picker->wheels().titleForRow(picker->wheels().selectedRowInComponent(0), 0), "March");
    EXPECT_EQ(changes, 0);

    drag(*window, onWheel(0, 0), -44);  // a month on: April has no 31st
    EXPECT_EQ(picker->date(), utc(2000, 4, 30));
    window->tap(onWheel(2, -1));  // the year above
    EXPECT_EQ(picker->date(), utc(1999, 4, 30));
    window->tap(onWheel(1, 1));  // the day below: there is no 31st, the 30th stays
    EXPECT_EQ(picker->date(), utc(1999, 4, 30));
    EXPECT_EQ(picker->displayText(), "1999-04-30");
    drag(*window, onWheel(2, 0), -44);  // back to 2000
    EXPECT_EQ(picker->date(), utc(2000, 4, 30));
    drag(*window, onWheel(0, 0), -88);  // two months on: beyond the limit, back to it
    EXPECT_EQ(picker->date(), utc(2000, 5, 15));
    EXPECT_EQ(picker->wheels().titleForRow(picker->wheels().selectedRowInComponent(0), 0), "May");
    EXPECT_EQ(picker->wheels().selectedRowInComponent(1), 14);
    EXPECT_EQ(changes, 5);

    // The keys turn the wheel last touched, the mouse wheel the one under the pointer.
    EXPECT_TRUE(window->sendKey(Key::Up));
    EXPECT_EQ(picker->date(), utc(2000, 4, 15));
    EXPECT_TRUE(window->sendKey(Key::Right));
    EXPECT_TRUE(window->sendKey(Key::Up));
    EXPECT_EQ(picker->date(), utc(2000, 4, 14));
    EXPECT_TRUE(window->sendWheel(onWheel(0, 0), 3));
    EXPECT_EQ(picker->date(), utc(2000, 1, 14));
}

TEST_F(DatePickerTest, TimeWheelsKeepTheMinuteIntervalAndTheDayWheelNamesItsDays) {
    picker->setDatePickerMode(DatePicker::Mode::DateAndTime);
    picker->setMinuteInterval(15);
    picker->setMinuteInterval(7);  // not a divisor of 60: ignored
    EXPECT_EQ(picker->minuteInterval(), 15);
    picker->setMinimumDate(utc(2020, 1, 1, 0, 0));
    picker->setDate(utc(2020, 1, 1, 8, 30));
    EXPECT_EQ(picker->wheels().selectedRowInComponent(0), 0);  // the first day there is
    EXPECT_EQ(picker->wheels().titleForRow(1, 0), "Thu Jan 2");
    EXPECT_EQ(picker->wheels().titleForRow(2, 2), "30");
    window->tap(onWheel(1, 1));  // an hour later
    EXPECT_EQ(picker->date(), utc(2020, 1, 1, 9, 30));
    drag(*window, onWheel(2, 0), -44 * 3);  // three quarters on: the wheel ends at 45
    EXPECT_EQ(picker->date(), utc(2020, 1, 1, 9, 45));
    drag(*window, onWheel(0, 0), -44 * 2);
    EXPECT_EQ(picker->date(), utc(2020, 1, 3, 9, 45));
    window->tap(onWheel(0, -1));  // the day before the first: there is none
    window->tap(onWheel(0, -1));
    window->tap(onWheel(0, -1));
    EXPECT_EQ(picker->date(), utc(2020, 1, 1, 9, 45));

    picker->setDatePickerMode(DatePicker::Mode::CountDownTimer);
    picker->setCountDownDuration(3600 + 30 * 60);
    window->tap(onWheel(1, 1));
    EXPECT_EQ(picker->countDownDuration(), 3600 + 45 * 60);
    EXPECT_EQ(picker->displayText(), "1 h 45 min");
}
