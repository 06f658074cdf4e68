/*
 * Runs the countdown overlay as a chain of one-shot timers. start() builds the views and takes the
 * first step; updateCountdownFinished lowers currentTime_, shows and perhaps speaks the number,
 * and updateCountdown animates it and books the next step. The chain ends when the count reaches
 * zero or startNow sets countdownInterrupted_, and both ways call the delegate, post the
 * notifications and stop the position updates. Length and sound come from the application
 * settings, read afresh when needed, with fallbacks when there are none.
 */
#include "app/ride/CountdownView.h"

#include <cstdio>

#include "app/elements/StorageAlerts.h"
#include "app/settings/FennowlarkSettings.h"
#include "app/settingskit/SettingChange.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVNotifications.h"
#include "framework/formatter/KVLocalizedText.h"
#include "ui/Animation.h"
#include "ui/ImageLibrary.h"
#include "ui/Screen.h"

namespace {
// Null when there is no framework or its settings are of another class; callers then use 15
// seconds with the voice on.
FennowlarkSettings* cdAppSettings() {
    auto framework = KVFramework::sharedKVFramework();
    return framework ? dynamic_cast<FennowlarkSettings*>(framework->settings().get()) : nullptr;
}
int cdCountdownDuration() {
    auto* s = cdAppSettings();
    return s ? s->countdownDuration() : 15;
}
bool cdCountdownVFBEnabled() {
    auto* s = cdAppSettings();
    return s ? s->countdownVFBEnabled() : true;
}
const char* cdSoundImage(bool on) { return on ? "button_countdown_soundon" : "button_countdown_soundoff"; }
}  // namespace

CountdownView::CountdownView(const ui::Rect& frame) : ui::View(frame) {}

// The delegate is set before start(), because start() already takes the first step of the count.
std::shared_ptr<CountdownView> CountdownView::make(const ui::Rect& frame, CountdownViewDelegate* delegate) {
    auto view = std::make_shared<CountdownView>(frame);
    view->setDelegate(delegate);
    view->start();
    return view;
}

// The timer's callback holds a bare this, so it must be cancelled before the view is gone.
CountdownView::~CountdownView() {
    if (tick_) tick_->invalidate();
    stopLocationUpdates();
}

void CountdownView::start() {
    const float w = bounds().width();
    const float s = ui::Screen::main().bounds().height();
    musicPlayerWasPausedForVoiceFeedback_ = false;
    countdownInterrupted_ = false;
    setBackgroundColor(ui::Color(0, 0, 0, 0.8f));
    // One more than the length, since each step subtracts before it shows: 15 is stored as 16 and
    // the first number seen is 15.
    currentTime_ = cdCountdownDuration() + 1;

    timeLabel_ = std::make_shared<ui::Label>(ui::Rect{w * 0.5f - 50, 150, 100, 100});
    timeLabel_->setBackgroundColor(std::nullopt);
    timeLabel_->setTextColor(ui::Color::white());
    timeLabel_->setFont(ui::Font::bold(72));
    timeLabel_->setTextAlignment(ui::TextAlignment::Center);
    // Two digits of this font are a little wider than the label: smaller rather than cut.
    timeLabel_->setAdjustsFontSizeToFitWidth(true);
    timeLabel_->setMinimumScaleFactor(0.6f);

    auto bar = std::make_shared<ui::View>(ui::Rect{0, s - 100, 320, 80});
    bar->setBackgroundColor(ui::Color::black());
    addSubview(bar);

    locationManager_ = platform::LocationManager::create();
    locationManager_->startUpdatingLocation();

    // Needs timeLabel_ to exist already, as this step writes the first number into it.
    updateCountdownFinished();

    // The options land at x 10, 70 and 130: each is 47 wide, and addCountdownOptionAtX returns the
    // next place 60 further on.
    float x = 10;
    for (int option : {5, 15, 30}) x = addCountdownOptionAtX(option, x);

    soundButton_ = ui::Button::make(ui::Button::Type::Custom, {260, s - 83, 47, 47});
    soundButton_->setImage(ui::ImageLibrary::shared().image(cdSoundImage(cdCountdownVFBEnabled())));
    soundButton_->addTarget([this](ui::Control& c) { toggleVoiceFeedbackEnabled(static_cast<ui::Button&>(c)); },
                            ui::TouchUpInside);
    addSubview(soundButton_);
    addSubview(timeLabel_);

    // A button without a picture that catches the tap to start. It ends at y 380, so on a screen
    // 480 points high it stops where the bar with the options begins, at 480 - 100. It is added
    // last and lies over the digits and the hint.
    startNowButton_ = ui::Button::make(ui::Button::Type::Custom, {0, 0, 320, 380});
    startNowButton_->addTarget([this](ui::Control&) { startNow(); }, ui::TouchUpInside);

    auto hint = std::make_shared<ui::Label>(ui::Rect{10, s - 120, 300, 20});
    hint->setText(KVLocalizedString("Touch screen to start now", "Touch screen to start session now"));
    hint->setFont(ui::Font::system(12));
    hint->setTextColor(ui::Color::white());
    hint->setBackgroundColor(std::nullopt);
    addSubview(hint);
    addSubview(startNowButton_);
}

float CountdownView::addCountdownOptionAtX(int seconds, float x) {
    const float s = ui::Screen::main().bounds().height();
    auto option = ui::Button::make(ui::Button::Type::Custom, {x, s - 83, 47, 47});
    option->setBackgroundImage(ui::ImageLibrary::shared().image("button_countdown"));
    option->setTitle(std::to_string(seconds));
    option->setTitleColor(ui::Color(0.33f, 0.33f, 0.33f, 1));
    option->titleLabel().setFont(ui::Font::bold(24));
    option->setTag(seconds);
    option->addTarget([this](ui::Control& c) { changeCountdownOption(static_cast<ui::Button&>(c)); }, ui::TouchUpInside);
    addSubview(option);
    return x + 60;
}

// Finds an option by the seconds kept in its tag. The sound and start buttons are subviews of the
// same type, so they are excluded by address in case their tag matches. Null when there is no such
// option.
ui::Button* CountdownView::optionButton(int seconds) const {
    for (auto& sub : subviews())
        if (auto* b = dynamic_cast<ui::Button*>(sub.get()); b && b->tag() == seconds && b != soundButton_.get() &&
                                                            b != startNowButton_.get())
            return b;
    return nullptr;
}

void CountdownView::updateCountdownFinished() {
    // Ends the chain after startNow: a step still pending neither counts nor books another.
    if (countdownInterrupted_) return;
    const int c = --currentTime_;
    if (c > 0) {
        if (c == 5) postNotificationNameObjectUserObject(kNotifyDisableMusic, this);
        // The last animation left the label transparent and three times its size, so both are put
        // back for the new number.
        timeLabel_->setText(std::to_string(c));
        timeLabel_->setAlpha(1);
        timeLabel_->setTransform(ui::AffineTransform::identity());
        // Speaks the tens and the last five: from 30 that is 30, 20, 10, 5, 4, 3, 2, 1. A count
        // from 15 is silent until 10.
        if (c % 10 == 0 || c <= 5) sayCountdownVoiceFeedback("#" + std::to_string(c));
        updateCountdown();
        return;
    }
    // The delegate lets the view go: it lives to the end of this tick.
    auto self = sharedFromThis();
    sayCountdownVoiceFeedback("sessionStarted");
    postNotificationNameObjectUserObject(kNotifyGpsEnable, this);
    stopLocationUpdates();
    if (delegate_) delegate_->countdownFinished(*this);
    postNotificationNameObjectUserObject(kNotifyEnableMusic, this);
}

void CountdownView::updateCountdown() {
    ui::AnimationOptions options;
    options.curve = ui::AnimationCurve::EaseIn;
    // Takes 0.9 s of the 1 s step, so a number has faded out before the next one is set.
    ui::Animation::animate(kNumberAnimation, 0, options, [this] {
        timeLabel_->setTransform(ui::AffineTransform::scale(3, 3));
        timeLabel_->setAlpha(0);
    });
    // Cancels a step still booked, so that at most one is pending and the count cannot run at
    // double speed.
    if (tick_) tick_->invalidate();
    // The view may go before its tick: the timer dies with it.
    tick_ = platform::Timer::scheduled(kTickInterval, false, [this] { updateCountdownFinished(); });
}

void CountdownView::sayCountdownVoiceFeedback(const std::string& text) {
    if (cdCountdownVFBEnabled()) postNotificationNameObjectUserObject(kNotifyVoiceFeedbackTextWithObject, this, platform::Value(text));
}

void CountdownView::changeCountdownOption(ui::Button& option) {
    const int before = currentTime_;
    const int n = option.tag();
    if (auto* s = cdAppSettings()) {
        // The old value has to be read before the setter runs, as keepSavedSettings is handed it
        // to deal with a failed save.
        const platform::Dictionary kept = currentSettingValues({{"countdownDuration", {}}});
        s->setCountdownDuration(n);
        s->saveToUserDefaults();
        // A length the disk did not take is not counted: the count goes on as it was.
        if (const std::string why = keepSavedSettings(this, kept); !why.empty()) {
            makeSettingNotSavedAlert(why)->show();
            return;
        }
    }
    // The running timer is left alone and its next step subtracts first: after a tap on 30 the
    // next number is 29.
    currentTime_ = n;
    if (n <= 5) {
        // With 5 chosen the next step shows 4 and never meets the test for 5 that pauses the
        // music, so it is done here. If the count was already at 5 or below, that notification has
        // gone out.
        if (before > 5) postNotificationNameObjectUserObject(kNotifyDisableMusic, this);
    } else {
        postNotificationNameObjectUserObject(kNotifyEnableMusic, this);
    }
}

void CountdownView::toggleVoiceFeedbackEnabled(ui::Button& sound) {
    bool on = !cdCountdownVFBEnabled();
    if (auto* s = cdAppSettings()) {
        const platform::Dictionary kept = currentSettingValues({{"countdownVFBEnabled", {}}});
        s->setCountdownVFBEnabled(on);
        s->saveToUserDefaults();
        if (const std::string why = keepSavedSettings(this, kept); !why.empty()) {
            makeSettingNotSavedAlert(why)->show();
            return;  // the button still shows the sound kept
        }
        // Read back from the settings so that the picture shows the value they hold.
        on = s->countdownVFBEnabled();
    }
    sound.setImage(ui::ImageLibrary::shared().image(cdSoundImage(on)));
}

void CountdownView::startNow() {
    if (countdownInterrupted_) return;
    countdownInterrupted_ = true;
    // The delegate may drop its reference to the view during the call, and the lines after it
    // still use members.
    auto self = sharedFromThis();
    // From 5 down the count has paused the music; above that there is nothing to undo.
    if (currentTime_ >= 1 && currentTime_ <= 5) postNotificationNameObjectUserObject(kNotifyEnableMusic, this);
    if (delegate_) delegate_->countdownFinished(*this);
    postNotificationNameObjectUserObject(kNotifyGpsEnable, this);
    stopLocationUpdates();
}

// Dropping the manager makes a second call harmless: the destructor calls this again after a
// finished count.
void CountdownView::stopLocationUpdates() {
    if (!locationManager_) return;
    locationManager_->stopUpdatingLocation();
    locationManager_.reset();
}
