#pragma once
// Wheels for a date, a time, both, or a count-down duration. The date is seconds since 1970;
// a change by the finger is clamped to the limits and sends ValueChanged.
#include <optional>

#include "ui/Control.h"

namespace ui {

class DatePicker : public Control {
public:
    enum class Mode { Time, Date, DateAndTime, CountDownTimer };
    DatePicker();
    explicit DatePicker(const Rect& frame);  // the height is always 216
    std::string className() const override { return "DatePicker"; }

    Mode datePickerMode() const { return mode_; }
    void setDatePickerMode(Mode m) { mode_ = m; setNeedsDisplay(); }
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

    // What the finger does: turns the wheels to this date, then ValueChanged.
    void userSetDate(double secondsSince1970);
    // The text shown (local time).
    std::string displayText() const;

    void setFrame(const Rect& f) override;
    void draw(GraphicsContext& ctx, const Rect& rect) override;

private:
    double clamp(double d) const;
    Mode mode_ = Mode::DateAndTime;
    double date_ = 0;
    std::optional<double> min_, max_;
    int minuteInterval_ = 1;
    double countDown_ = 0;
};

}  // namespace ui
