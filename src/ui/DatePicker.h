#pragma once
// Wheels for a date, a time, both, or a count-down duration. The date is seconds since 1970;
// the wheels show it in local time. The wheels are a PickerView inside the control, so the
// finger, the keys and the mouse wheel turn them as they turn any picker; a turn is clamped to
// the limits (the wheels bounce back to the date kept) and sends ValueChanged.
#include <memory>
#include <optional>
#include <vector>

#include "ui/Control.h"
#include "ui/PickerView.h"

namespace ui {

class DatePicker : public Control {
public:
    enum class Mode { Time, Date, DateAndTime, CountDownTimer };
    // What a wheel shows.
    enum class Wheel { Month, Day, Year, DayOfRange, Hour, Minute, CountHours, CountMinutes };

    DatePicker();
    explicit DatePicker(const Rect& frame);  // the height is always 216
    ~DatePicker() override;
    std::string className() const override { return "DatePicker"; }

    Mode datePickerMode() const { return mode_; }
    void setDatePickerMode(Mode m);
    double date() const { return date_; }
    void setDate(double secondsSince1970, bool animated = false);  // in code: no event
    std::optional<double> minimumDate() const { return min_; }
    void setMinimumDate(std::optional<double> d);
    std::optional<double> maximumDate() const { return max_; }
    void setMaximumDate(std::optional<double> d);
    int minuteInterval() const { return minuteInterval_; }
    void setMinuteInterval(int m);  // a divisor of 60 from 1 to 30
    double countDownDuration() const { return countDown_; }
    void setCountDownDuration(double s);

    // The text shown (local time).
    std::string displayText() const;
    // The wheels, left to right, and where they stand (for reading, not for turning).
    const std::vector<Wheel>& wheelKinds() const { return kinds_; }
    const PickerView& wheels() const { return *wheels_; }

    void setFrame(const Rect& f) override;
    void setEnabled(bool on) override;
    void layoutSubviews() override;

private:
    // What the wheels do when turned: the date they show, then ValueChanged. Reached by
    // the wheels' touches, keys and mouse wheel.
    void userSetDate(double secondsSince1970);

    struct Source;
    friend struct Source;
    double clamp(double d) const;
    void rebuildWheels();  // the kinds and the ranges, then the rows
    void showDate();       // the rows of the date kept, without events
    void wheelMoved(int row, int component);
    int rowCount(int component) const;
    std::string title(int row, int component) const;

    Mode mode_ = Mode::DateAndTime;
    double date_ = 0;
    std::optional<double> min_, max_;
    int minuteInterval_ = 1;
    double countDown_ = 0;
    std::vector<Wheel> kinds_;
    int firstYear_ = 1900, lastYear_ = 2100;
    long firstDay_ = 0, lastDay_ = 0;  // days since 1970-01-01 (local calendar) of the day wheel
    std::shared_ptr<Source> source_;
    std::shared_ptr<PickerView> wheels_;
};

}  // namespace ui
