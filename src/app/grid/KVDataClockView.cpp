#include "app/grid/KVDataClockView.h"

#include <cmath>
#include <cstdio>

#include "app/elements/KVGlossyLabel.h"
#include "app/grid/KVDataTimeView.h"
#include "framework/common/KVLocalization.h"

namespace {

constexpr float kClockLeft = 45, kClockWidth = 100, kClockDrop = 7;  // points
constexpr float kClockIconInset = 3, kClockIconSize = 20;
constexpr float kClockMinimumScale = 0.5f;

}  // namespace

KVDataClockView::KVDataClockView(const ui::Rect& frame, bool glossy) {
    ui::View::setFrame(frame);
    timeLabel_ = glossy ? std::make_shared<KVGlossyLabel>() : std::make_shared<ui::Label>();
    timeLabel_->setTextColor(valueColor());
    timeLabel_->setBackgroundColor(ui::Color::clear());
    timeLabel_->setTextAlignment(ui::TextAlignment::Right);
    timeLabel_->setFont(ui::Font::bold(kTimeFontSize));
    timeLabel_->setAdjustsFontSizeToFitWidth(true);
    timeLabel_->setMinimumScaleFactor(kClockMinimumScale);
    addSubview(timeLabel_);
    const float p = padding();
    iconImageView_ = std::make_shared<ui::ImageView>(
        ui::Rect(p + kClockIconInset, p + kClockIconInset, kClockIconSize, kClockIconSize));
    iconImageView_->setBackgroundColor(ui::Color::clear());
    addSubview(iconImageView_);
    titleLabel().setText(KVLocalizedStringWithComment("Time", "Time"));
    setFrames();
    showCurrentTimeAndStartUpdating();
}

KVDataClockView::KVDataClockView(const platform::Value& properties) : KVDataClockView(ui::Rect(), false) {
    const std::string icon = properties["iconImage"].toString();
    if (!icon.empty()) iconImageView_->setImage(ui::Image::named(icon));
}

KVDataClockView::~KVDataClockView() { stopUpdating(); }

void KVDataClockView::showCurrentTimeAndStartUpdating() {
    updateClockTime();
    if (pendingStart_ || (timer_ && timer_->isValid())) return;
    const double now = platform::MainLoop::main().now();
    const double second = KVDataTimeView::localTimeNow().tm_sec + (now - std::floor(now));
    // One second after the next full minute, so the minute has surely turned.
    pendingStart_ = platform::MainLoop::main().callAfter(kMinute - second + 1, this, [this] {
        pendingStart_ = 0;
        startTimer();
    });
}

void KVDataClockView::startTimer() {
    updateClockTime();
    if (timer_) timer_->invalidate();
    timer_ = platform::Timer::scheduled(kMinute, true, [this] { updateClockTime(); });
}

void KVDataClockView::updateClockTime() {
    const std::tm t = KVDataTimeView::localTimeNow();
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", t.tm_hour, t.tm_min);
    timeLabel_->setText(text);
}

void KVDataClockView::setFrames() {
    KVDataView::setFrames();
    if (!timeLabel_) return;
    const ui::Rect b = bounds();
    timeLabel_->setFrame({b.x() + kClockLeft, b.y() + padding() + kClockDrop, kClockWidth, b.height() / 2});
}

void KVDataClockView::stopUpdating() {
    if (pendingStart_) platform::MainLoop::main().cancel(pendingStart_);
    pendingStart_ = 0;
    if (timer_) timer_->invalidate();
    timer_.reset();
}

void KVDataClockView::setInactive() { stopUpdating(); }

void KVDataClockView::setActive() { showCurrentTimeAndStartUpdating(); }
