#include "ui/DatePicker.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "platform/MainLoop.h"
#include "ui/GraphicsContext.h"

namespace ui {

DatePicker::DatePicker() : DatePicker(Rect{0, 0, 320, 216}) {}

DatePicker::DatePicker(const Rect& frame) : Control(Rect{frame.x(), frame.y(), frame.width(), 216}) {
    setBackgroundColor(Color::white(0.2f));
    date_ = platform::MainLoop::main().now();
}

void DatePicker::setFrame(const Rect& f) { Control::setFrame({f.x(), f.y(), f.width(), 216}); }

double DatePicker::clamp(double d) const {
    if (min_ && d < *min_) d = *min_;
    if (max_ && d > *max_) d = *max_;
    return d;
}

void DatePicker::setDate(double d, bool) {
    date_ = clamp(d);
    setNeedsDisplay();
}

void DatePicker::setMinimumDate(std::optional<double> d) {
    min_ = d;
    date_ = clamp(date_);
    setNeedsDisplay();
}

void DatePicker::setMaximumDate(std::optional<double> d) {
    max_ = d;
    date_ = clamp(date_);
    setNeedsDisplay();
}

void DatePicker::setMinuteInterval(int m) {
    if (m >= 1 && m <= 30 && 60 % m == 0) minuteInterval_ = m;
}

void DatePicker::setCountDownDuration(double s) {
    countDown_ = std::clamp(s, 0.0, 86399.0);
    setNeedsDisplay();
}

void DatePicker::userSetDate(double d) {
    if (mode_ == Mode::CountDownTimer) {
        setCountDownDuration(d);
    } else {
        // The minute wheel only offers multiples of the interval.
        double step = 60.0 * minuteInterval_;
        d = std::floor(d / step) * step;
        date_ = clamp(d);
    }
    setNeedsDisplay();
    sendActionsForControlEvents(ValueChanged);
}

std::string DatePicker::displayText() const {
    char buf[64];
    if (mode_ == Mode::CountDownTimer) {
        int s = int(countDown_);
        std::snprintf(buf, sizeof buf, "%d h %02d min", s / 3600, (s / 60) % 60);
        return buf;
    }
    std::time_t t = std::time_t(std::floor(date_));
    std::tm tm{};
    localtime_r(&t, &tm);
    const char* fmt = mode_ == Mode::Time ? "%H:%M" : mode_ == Mode::Date ? "%Y-%m-%d" : "%Y-%m-%d %H:%M";
    std::strftime(buf, sizeof buf, fmt, &tm);
    return buf;
}

void DatePicker::draw(GraphicsContext& ctx, const Rect& b) {
    ctx.setFillColor(Color::white());
    ctx.fillRect(b.insetBy(9, 10));
    Font f = Font::bold(20);
    float lh = TextMeasurer::current().lineHeight(f);
    ctx.drawText(displayText(), Rect{b.x(), b.midY() - lh / 2, b.width(), lh}, f, Color::black(),
                 TextAlignment::Center, LineBreakMode::Clip, 1);
    ctx.setFillColor(Color::rgb255(120, 130, 200, 0.35f));
    ctx.fillRect({b.x(), b.midY() - 22, b.width(), 44});
}

}  // namespace ui
