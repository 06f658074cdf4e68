/*
 * Keeps one time text up to date from either of two sources. A clock cell runs a repeating timer
 * that writes the text at once; otherwise a ride duration waits in pendingSeconds_ until a layout
 * pass or a request for the label formats it. The catalogue constructor chooses the mode, which
 * decides whether a timer or an observer is started.
 */
#include "app/grid/KVDataTimeView.h"

#include <cmath>
#include <cstdio>

#include "app/elements/KVGlossyLabel.h"
#include "app/tools/Tools.h"
#include "framework/common/KVLocalization.h"
#include "framework/core/KVNotifications.h"
#include "framework/records/KVSession.h"
#include "framework/session/SessionModule.h"

namespace {

constexpr float kCaptionWidth = 40, kCaptionHeight = 20, kCaptionTop = 39;  // points
constexpr float kCaptionFontSize = 12;
constexpr float kTimeRaise = 7;  // the time sits this far above the padding
// Wider faces than the phone's need the digits to shrink to fit the cell.
constexpr float kTimeMinimumScale = 0.5f;

}  // namespace

KVDataTimeView::KVDataTimeView(const ui::Rect& frame, bool glossy) {
    ui::View::setFrame(frame);
    timeLabel_ = glossy ? std::make_shared<KVGlossyLabel>() : std::make_shared<ui::Label>();
    timeLabel_->setTextColor(valueColor());
    timeLabel_->setBackgroundColor(ui::Color::clear());
    timeLabel_->setTextAlignment(ui::TextAlignment::Center);
    timeLabel_->setFont(ui::Font::bold(kTimeFontSize));
    timeLabel_->setAdjustsFontSizeToFitWidth(true);
    timeLabel_->setMinimumScaleFactor(kTimeMinimumScale);
    timeLabel_->setText("00:00:00");
    addSubview(timeLabel_);
    setFrames();
}

// The delegated constructor has already made the time label, which startClock writes to at once.
// An unknown mode text keeps kModeNone: no timer and no observer, though update() still shows the
// ride's duration.
KVDataTimeView::KVDataTimeView(const platform::Value& properties) : KVDataTimeView(ui::Rect(), false) {
    const std::string mode = properties["timeMode"].toString();
    if (mode == "clock") {
        mode_ = kModeClock;
        startClock();
        titleLabel().setText(KVLocalizedStringWithComment("Time", "Time"));
    } else if (mode == "duration") {
        mode_ = kModeDuration;
        hrsLabel_ = caption(7, KVLocalizedStringWithComment("hrs", "hrs unit"));
        minLabel_ = caption(56, KVLocalizedStringWithComment("min", "min unit"));
        secLabel_ = caption(104, KVLocalizedStringWithComment("sec", "sec unit"));
    }
    registerNotifications();
}

KVDataTimeView::~KVDataTimeView() {
    // The timer's callback holds a bare this, so it must not fire once the cell is gone.
    if (timer_) timer_->invalidate();
}

std::shared_ptr<ui::Label> KVDataTimeView::caption(float x, const std::string& text) {
    auto label = std::make_shared<ui::Label>(ui::Rect(x, kCaptionTop, kCaptionWidth, kCaptionHeight));
    label->setText(text);
    label->setFont(ui::Font::system(kCaptionFontSize));
    label->setTextColor(textColor());
    label->setBackgroundColor(ui::Color::clear());
    label->setTextAlignment(ui::TextAlignment::Center);
    addSubview(label);
    // The caption was just added above the button, which has to be on top again.
    bringSubviewToFront(&overlayButton());
    return label;
}

std::tm KVDataTimeView::localTimeNow() {
    const double now = platform::MainLoop::main().now();
    // The floor matters for times before the epoch: -0.5 becomes -1, where the cast alone would
    // give 0.
    const std::time_t whole = static_cast<std::time_t>(std::floor(now));
    std::tm local{};
    localtime_r(&whole, &local);
    return local;
}

void KVDataTimeView::registerNotifications() {
    // Only a duration cell observes, and an active token makes a repeated call do nothing.
    if (mode_ != kModeDuration || durationObserver_.active()) return;
    durationObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        kNotifySessionDurationUpdate, nullptr, [this](const platform::Notification&) { notifyDurationUpdated(); });
}

void KVDataTimeView::update() {
    // The clock's text comes from its timer, and a duration must not overwrite it.
    if (mode_ == kModeClock) return;
    const auto* sessions = KVModuleClass::instancePointer<SessionModule>();
    const KVSession* ride = sessions ? sessions->curSession().get() : nullptr;
    // Milliseconds become seconds, so 83000 gives 83; without a module or a ride the time is 0.
    setTimeValueWithSeconds(ride ? static_cast<float>(ride->durationInMilliseconds()) * 0.001f : 0.0f);
}

void KVDataTimeView::setTimeValueWithSeconds(float seconds) {
    // A waiting value has already asked for a layout pass. Later values only replace it, so ten
    // updates between two passes format one text.
    if (!pendingSeconds_) setNeedsLayout();
    pendingSeconds_ = seconds;
}

void KVDataTimeView::layoutSubviews() {
    KVDataView::layoutSubviews();
    applyPendingSeconds();
}

void KVDataTimeView::applyPendingSeconds() {
    if (!pendingSeconds_) return;
    const float seconds = *pendingSeconds_;
    pendingSeconds_.reset();
    timeLabel_->setText(Tools::fullDigitalStringForTimeInSeconds(seconds));
}

void KVDataTimeView::updateClockTime() {
    // Whole seconds, cut rather than rounded: 10:15:59.6 is still 10:15:59, never 10:15:60.
    const std::tm t = localTimeNow();
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
    pendingSeconds_.reset();  // the clock's own text is the latest
    timeLabel_->setText(text);
}

void KVDataTimeView::startClock() {
    // Written before the timer check, so a cell that becomes active again shows the right time
    // without waiting for the first tick.
    updateClockTime();
    // A second call must not leave two timers running.
    if (timer_ && timer_->isValid()) return;
    timer_ = platform::Timer::scheduled(kClockInterval, true, [this] { updateClockTime(); });
}

// Stops only the timer; the duration observer stays, so a duration cell goes on taking new values.
void KVDataTimeView::setInactive() {
    if (timer_) timer_->invalidate();
    timer_.reset();
}

void KVDataTimeView::setActive() {
    if (mode_ == kModeClock) startClock();
}

void KVDataTimeView::setFrames() {
    KVDataView::setFrames();
    if (!timeLabel_) return;
    const ui::Size size = bounds().size;
    const float p = padding();
    // Only the top is raised, the height stays. With a padding of 10, a cell of 160 by 60 gives
    // the label x 10, y 3, width 140 and height 40.
    timeLabel_->setFrame({p, p - kTimeRaise, size.width - 2 * p, size.height - 2 * p});
}
