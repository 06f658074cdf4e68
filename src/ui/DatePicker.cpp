/*
 * Turns a date or a duration into rows of a PickerView, and turned rows back into a value. date_
 * and countDown_ hold the value and the wheels mirror it. Setters that can change a range call
 * rebuildWheels before showDate, because the year and day rows are counted from the first year and
 * day that rebuildWheels sets. A turned wheel comes in through Source to wheelMoved, which works
 * out a new value; userSetDate then rounds, clamps, shows and announces it.
 */
#include "ui/DatePicker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/MainLoop.h"
#include "ui/GraphicsContext.h"

namespace ui {

namespace {

constexpr int kDayWheelSpan = 3650;  // days each side of the date when no limit is set
constexpr float kYearWidth = 80, kDayWidth = 56, kTimeWidth = 64;

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian calendar).
long daysFromCivil(int y, int m, int d) {
    // Counts years from March, so that a leap day is the last day of its year and does not shift
    // the months before it.
    y -= m <= 2;
    // An era is 400 years, or 146097 days. Subtracting 399 first makes the division round down for
    // negative years.
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    // Day of the March-based year: 1 March gives 0, 29 February gives 365, and 1 January gives
    // 306.
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the count from 1 March of year 0 to 1970-01-01, so that date comes out as day 0.
    return era * 146097 + doe - 719468;
}

void civilFromDays(long z, int& y, int& m, int& d) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    // Takes the leap days out of the day count before dividing by 365. For 1970-01-01 doe is
    // 135080, and (135080 - 92 + 3) / 365 gives year 369 of the era.
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the previous March-based year, so one year is added back: 369
    // + 1600 + 1 is 1970.
    y = int(yoe + era * 400 + (m <= 2));
}

// The month counts from 0, as in std::tm, unlike the civil functions above, where it counts from
// 1.
int daysInMonth(int year, int month0) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month0 == 1 && leap ? 29 : kDays[month0];
}

std::tm localTm(double t) {
    // Rounds down and not towards zero, so half a second before 1970 falls in the second before
    // it.
    std::time_t s = std::time_t(std::floor(t));
    std::tm tm{};
    localtime_r(&s, &tm);
    return tm;
}

// The calendar day in local time as a day number, so two moments on the same local date compare
// equal whatever their hour.
long localDay(double t) {
    const std::tm tm = localTm(t);
    return daysFromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

double fromTm(std::tm tm) {
    // Lets mktime work out daylight saving for the new date; the flag copied from the old date may
    // belong to another season.
    tm.tm_isdst = -1;
    return double(std::mktime(&tm));
}

std::string format(const char* fmt, int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

}  // namespace

// The wheels' data source and delegate.
struct DatePicker::Source : PickerViewDataSource, PickerViewDelegate {
    // Holds a plain reference, which is why the control's destructor detaches this object from the
    // wheels.
    explicit Source(DatePicker& p) : picker(p) {}
    int numberOfComponentsInPickerView(PickerView&) override { return int(picker.kinds_.size()); }
    int pickerViewNumberOfRowsInComponent(PickerView&, int c) override { return picker.rowCount(c); }
    float pickerViewWidthForComponent(PickerView&, int c) override {
        switch (picker.kinds_[std::size_t(c)]) {
        case Wheel::Month:
        case Wheel::DayOfRange: return -1;  // what is left
        case Wheel::Day: return kDayWidth;
        case Wheel::Year: return kYearWidth;
        default: return kTimeWidth;
        }
    }
    std::string pickerViewTitleForRowForComponent(PickerView&, int row, int c) override { return picker.title(row, c); }
    void pickerViewDidSelectRowInComponent(PickerView&, int row, int c) override { picker.wheelMoved(row, c); }
    DatePicker& picker;
};

DatePicker::DatePicker() : DatePicker(Rect{0, 0, 320, 216}) {}

// The height passed in is ignored, here and in setFrame.
DatePicker::DatePicker(const Rect& frame) : Control(Rect{frame.x(), frame.y(), frame.width(), 216}) {
    setBackgroundColor(Color::white(0.2f));
    date_ = platform::MainLoop::main().now();
    source_ = std::make_shared<Source>(*this);
    wheels_ = std::make_shared<PickerView>(bounds());
    wheels_->setShowsSelectionIndicator(true);
    wheels_->setBackgroundColor(std::nullopt);
    addSubview(wheels_);
    // Fills kinds_ before the source is attached, so that a query from the wheels finds a kind for
    // each component.
    rebuildWheels();
    wheels_->setDataSource(source_);
    wheels_->setDelegate(source_);
    showDate();
}

DatePicker::~DatePicker() {
    // The wheels may outlive the control in a view tree being torn down.
    wheels_->setDataSource({});
    wheels_->setDelegate({});
}

void DatePicker::setFrame(const Rect& f) { Control::setFrame({f.x(), f.y(), f.width(), 216}); }

void DatePicker::layoutSubviews() { wheels_->setFrame(bounds()); }

void DatePicker::setEnabled(bool on) {
    Control::setEnabled(on);
    wheels_->setUserInteractionEnabled(on);
}

// The maximum is applied last, so it wins if the two limits cross.
double DatePicker::clamp(double d) const {
    if (min_ && d < *min_) d = *min_;
    if (max_ && d > *max_) d = *max_;
    return d;
}

void DatePicker::setDatePickerMode(Mode m) {
    mode_ = m;
    rebuildWheels();
    showDate();
}

void DatePicker::setDate(double d, bool) {
    date_ = clamp(d);
    rebuildWheels();  // the day wheel's range follows the date when no limit is set
    showDate();
}

void DatePicker::setMinimumDate(std::optional<double> d) {
    min_ = d;
    date_ = clamp(date_);
    rebuildWheels();
    showDate();
}

void DatePicker::setMaximumDate(std::optional<double> d) {
    max_ = d;
    date_ = clamp(date_);
    rebuildWheels();
    showDate();
}

void DatePicker::setMinuteInterval(int m) {
    // Other values are ignored and the old interval stays. A divisor of 60 makes the rows fill the
    // hour evenly: 15 gives 00, 15, 30 and 45.
    if (m < 1 || m > 30 || 60 % m != 0) return;
    minuteInterval_ = m;
    rebuildWheels();
    showDate();
}

void DatePicker::setCountDownDuration(double s) {
    // The top is one second short of 24 hours, which keeps the hour row at 23 or below.
    countDown_ = std::clamp(s, 0.0, 86399.0);
    showDate();
}

// Works from mode_, date_ and the limits, so these must be set first. It does not choose rows;
// callers follow it with showDate.
void DatePicker::rebuildWheels() {
    switch (mode_) {
    case Mode::Date: kinds_ = {Wheel::Month, Wheel::Day, Wheel::Year}; break;
    case Mode::Time: kinds_ = {Wheel::Hour, Wheel::Minute}; break;
    case Mode::DateAndTime: kinds_ = {Wheel::DayOfRange, Wheel::Hour, Wheel::Minute}; break;
    case Mode::CountDownTimer: kinds_ = {Wheel::CountHours, Wheel::CountMinutes}; break;
    }
    const int year = localTm(date_).tm_year + 1900;
    // Without limits the years run from 1900 to 2100, stretched when the date lies outside, so the
    // date's own year has a row.
    firstYear_ = min_ ? localTm(*min_).tm_year + 1900 : std::min(1900, year);
    lastYear_ = max_ ? localTm(*max_).tm_year + 1900 : std::max(2100, year);
    const long day = localDay(date_);
    // With no limits the date sits in the middle, at row 3650 of 7301.
    firstDay_ = min_ ? localDay(*min_) : day - kDayWheelSpan;
    lastDay_ = max_ ? localDay(*max_) : day + kDayWheelSpan;
    if (!wheels_) return;
    wheels_->reloadAllComponents();
    if (mode_ == Mode::CountDownTimer) {
        wheels_->setFixedLabel("hours", 0, "00");
        wheels_->setFixedLabel("min", 1, "00");
    } else {
        // The same PickerView serves each mode, so the count-down labels have to be cleared on
        // leaving that mode.
        wheels_->setFixedLabel("", 0, "");
        wheels_->setFixedLabel("", 1, "");
    }
}

int DatePicker::rowCount(int c) const {
    switch (kinds_[std::size_t(c)]) {
    case Wheel::Month: return 12;
    case Wheel::Day: return 31;
    case Wheel::Year: return std::max(1, lastYear_ - firstYear_ + 1);
    // Crossed limits would give a count of zero or less; one row is kept.
    case Wheel::DayOfRange: return int(std::max(1L, lastDay_ - firstDay_ + 1));
    case Wheel::Hour:
    case Wheel::CountHours: return 24;
    case Wheel::Minute:
    case Wheel::CountMinutes: return 60 / minuteInterval_;
    }
    return 0;
}

std::string DatePicker::title(int row, int c) const {
    static constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                              "July",    "August",   "September", "October", "November", "December"};
    // Day 0, 1970-01-01, was a Thursday.
    static constexpr const char* kWeekdays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
    switch (kinds_[std::size_t(c)]) {
    case Wheel::Month: return kMonths[std::clamp(row, 0, 11)];
    case Wheel::Day: return format("%d", row + 1);
    case Wheel::Year: return format("%d", firstYear_ + row);
    case Wheel::DayOfRange: {
        const long day = firstDay_ + row;
        // Compares local days at the moment the title is asked for.
        if (day == localDay(platform::MainLoop::main().now())) return "Today";
        int y, m, d;
        civilFromDays(day, y, m, d);
        // The second remainder brings days before 1970 into range: day -1 gives 6, a Wednesday.
        const long wd = ((day % 7) + 7) % 7;
        return std::string(kWeekdays[wd]) + " " + std::string(kMonths[m - 1]).substr(0, 3) + " " + format("%d", d);
    }
    case Wheel::Hour:
    case Wheel::CountHours: return format("%d", row);
    case Wheel::Minute:
    case Wheel::CountMinutes: return format("%02d", row * minuteInterval_);
    }
    return {};
}

void DatePicker::showDate() {
    if (!wheels_) return;
    const std::tm tm = localTm(date_);
    for (int c = 0; c < int(kinds_.size()); ++c) {
        int row = 0;
        switch (kinds_[std::size_t(c)]) {
        case Wheel::Month: row = tm.tm_mon; break;
        case Wheel::Day: row = tm.tm_mday - 1; break;
        case Wheel::Year: row = tm.tm_year + 1900 - firstYear_; break;
        case Wheel::DayOfRange: row = int(localDay(date_) - firstDay_); break;
        case Wheel::Hour: row = tm.tm_hour; break;
        // Rounds down to a row that exists: 37 minutes at an interval of 15 selects row 2, shown
        // as 30, while date_ keeps its 37.
        case Wheel::Minute: row = tm.tm_min / minuteInterval_; break;
        case Wheel::CountHours: row = int(countDown_) / 3600; break;
        case Wheel::CountMinutes: row = (int(countDown_) / 60 % 60) / minuteInterval_; break;
        }
        wheels_->selectRowInComponent(row, c);
    }
    setNeedsDisplay();
}

void DatePicker::wheelMoved(int row, int c) {
    // A duration is read afresh from both wheels: rows 1 and 2 at an interval of 15 make 3600 +
    // 1800 = 5400 seconds.
    if (mode_ == Mode::CountDownTimer) {
        const int hours = wheels_->selectedRowInComponent(0);
        const int minutes = wheels_->selectedRowInComponent(1) * minuteInterval_;
        userSetDate(hours * 3600.0 + minutes * 60.0);
        return;
    }
    std::tm tm = localTm(date_);
    // Without this, turning 31 January to February would make mktime carry the extra days into
    // March.
    auto clampDay = [&tm] { tm.tm_mday = std::min(tm.tm_mday, daysInMonth(tm.tm_year + 1900, tm.tm_mon)); };
    switch (kinds_[std::size_t(c)]) {
    case Wheel::Month: tm.tm_mon = row; clampDay(); break;
    // The wheel has 31 rows in every month, so row 30 in April is taken as the 30th, and showDate
    // turns the wheel back to it.
    case Wheel::Day: tm.tm_mday = std::min(row + 1, daysInMonth(tm.tm_year + 1900, tm.tm_mon)); break;
    case Wheel::Year: tm.tm_year = firstYear_ + row - 1900; clampDay(); break;
    case Wheel::DayOfRange: {
        int y, m, d;
        civilFromDays(firstDay_ + row, y, m, d);
        tm.tm_year = y - 1900, tm.tm_mon = m - 1, tm.tm_mday = d;
        break;
    }
    case Wheel::Hour: tm.tm_hour = row; break;
    case Wheel::Minute: tm.tm_min = row * minuteInterval_; break;
    default: break;
    }
    userSetDate(fromTm(tm));
}

// The argument is a duration in count-down mode and seconds since 1970 otherwise.
void DatePicker::userSetDate(double d) {
    if (mode_ == Mode::CountDownTimer) {
        countDown_ = std::clamp(d, 0.0, 86399.0);
    } else {
        // The minute wheel only offers multiples of the interval.
        double step = 60.0 * minuteInterval_;
        d = std::floor(d / step) * step;
        // Clamped after the rounding, since rounding down can fall below the minimum.
        date_ = clamp(d);
    }
    showDate();  // a date beyond a limit turns the wheels back to the limit
    // Sent last, so an action that reads the date gets the final value. It is sent even when
    // clamping left the value as it was.
    sendActionsForControlEvents(ValueChanged);
}

std::string DatePicker::displayText() const {
    char buf[64];
    if (mode_ == Mode::CountDownTimer) {
        int s = int(countDown_);
        // 5400 seconds reads "1 h 30 min"; left-over seconds are dropped.
        std::snprintf(buf, sizeof buf, "%d h %02d min", s / 3600, (s / 60) % 60);
        return buf;
    }
    std::tm tm = localTm(date_);
    const char* fmt = mode_ == Mode::Time ? "%H:%M" : mode_ == Mode::Date ? "%Y-%m-%d" : "%Y-%m-%d %H:%M";
    std::strftime(buf, sizeof buf, fmt, &tm);
    return buf;
}

}  // namespace ui
