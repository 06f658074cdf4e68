/*
 * Lays out the header bar and moves it between its usual indicators and the automatic pause
 * banner, with a weather panel that slides in and out. Forecasts are followed from construction
 * on, but ride pauses only once observeRidePauses() has been called. Starting the banner closes
 * the weather panel, hides the indicators and sets the background pulsing; stopping it ends the
 * pulse and brings back the indicators and the normal picture, but does not reopen the panel.
 */
#include "app/ride/KVHeaderBarView.h"

#include "framework/common/KVLocalization.h"
#include "framework/core/KVNotifications.h"
#include "framework/records/KVSessionPause.h"
#include "ui/Animation.h"

namespace {

std::shared_ptr<ui::Label> bannerLabel(const ui::Rect& frame, const std::string& text, ui::TextAlignment alignment) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setText(text);
    label->setTextAlignment(alignment);
    label->setTextColor(ui::Color::white());
    label->setFont(ui::Font::bold(12));
    label->setBackgroundColor(ui::Color::clear());
    // Banner labels start out hidden; startAutoPauseAnimation() reveals them.
    label->setHidden(true);
    return label;
}

}  // namespace

KVHeaderBarView::KVHeaderBarView(const ui::Rect& frame, const ui::Image& backgroundImage) : ui::View(frame) {
    // Kept apart from the image view, whose picture is replaced during an automatic pause, so that
    // stopAutoPauseAnimation() can put it back.
    normalBackgroundImage_ = backgroundImage;
    backgroundImageView_ = std::make_shared<ui::ImageView>(bounds());
    backgroundImageView_->setImage(backgroundImage);

    weatherOverlayView_ = std::make_shared<KVWeatherOverlayView>(weatherOverlayViewFrameHidden);
    // The panel's parts are hidden as well as the panel itself: opened before the first forecast,
    // it shows none of these four until setWeather() reveals them.
    weatherOverlayView_->setHidden(true);
    weatherOverlayView_->conditionImageView()->setHidden(true);
    weatherOverlayView_->temperatureLabel()->setHidden(true);
    weatherOverlayView_->windDirectionImageView()->setHidden(true);
    weatherOverlayView_->windDirectionLabel()->setHidden(true);

    const float h = frame.height();
    // Compass and weather have fixed places, x 200 to 235 and 240 to 285, while the GPS view is
    // placed from the right edge: 290 to 312 in a bar 320 wide. Below a width of 315 it would run
    // into the weather view.
    compassView_ = std::make_shared<KVHeaderBarCompassView>(ui::Rect(200, 0, 35, h));
    weatherView_ = std::make_shared<KVHeaderBarWeatherView>(ui::Rect(240, 0, 45, h));
    weatherView_->setHidden(true);
    gpsView_ = std::make_shared<GPSSignalView>(ui::Rect(frame.width() - 30, 6, 22, 10));

    autoPauseLabel_ = bannerLabel(
        frame,
        KVLocalizedStringWithComment("Auto Pause Active - Tap to resume",
                                     "Auto Pause Active - Tap to resume (autopause status bar text)"),
        ui::TextAlignment::Center);
    autoPauseIconLabel_ = bannerLabel(ui::Rect(10, 0, 20, 21), "II", ui::TextAlignment::Left);

    // The panel is added before the background, so it lies beneath it and slides out from behind
    // the bar.
    addSubview(weatherOverlayView_);
    addSubview(backgroundImageView_);
    addSubview(compassView_);
    addSubview(weatherView_);
    addSubview(gpsView_);
    addSubview(autoPauseLabel_);
    addSubview(autoPauseIconLabel_);

    platform::NotificationCenter::defaultCenter().observe(
        observers_, kNotifyWeatherDidUpdate, nullptr,
        [this](const platform::Notification& n) { notifyWeatherDidUpdate(n); });
}

KVHeaderBarView::~KVHeaderBarView() {
    // The pulse repeats forever and its block shares ownership of the background view, so it would
    // not end by itself when the bar goes.
    ui::Animation::removeAll(backgroundImageView_.get());
    gpsView_->shutdown();
}

void KVHeaderBarView::notifyWeatherDidUpdate(const platform::Notification& n) {
    // A null forecast is passed on too, and setWeather() then hides the weather parts.
    setWeather(n.userObjectAs<KVWeatherForecast>());
}

void KVHeaderBarView::showWeatherParts(bool show) {
    weatherView_->setHidden(!show);
    weatherOverlayView_->temperatureLabel()->setHidden(!show);
    weatherOverlayView_->conditionImageView()->setHidden(!show);
}

void KVHeaderBarView::setWeather(std::shared_ptr<KVWeatherForecast> forecast) {
    weather_ = std::move(forecast);
    if (weather_) {
        showWeatherParts(true);
        weatherOverlayView_->windDirectionImageView()->setHidden(false);
        weatherOverlayView_->windDirectionLabel()->setHidden(false);
        weatherView_->setWeather(weather_);
        weatherOverlayView_->setWeather(weather_);
    } else {
        showWeatherParts(false);
    }
}

void KVHeaderBarView::showWeatherOverlayViewAnimated(bool animated) {
    weatherOverlayView_->setHidden(false);
    weatherOverlayView_->rotateWindIndicator();  // to the heading of now: closed, it did not follow
    // The panel is unhidden and its wind indicator turned before the animation begins, so that
    // only the change of frame belongs to the slide.
    if (animated) {
        ui::Animation::beginAnimations("showWeather");
        ui::Animation::setAnimationDuration(kWeatherSlideSeconds);
    }
    weatherOverlayView_->setFrame(weatherOverlayViewFrameVisible);
    if (animated) ui::Animation::commitAnimations();
}

void KVHeaderBarView::hideWeatherOverlayViewAnimated(bool animated) {
    if (animated) {
        ui::Animation::beginAnimations("hideWeather");
        ui::Animation::setAnimationDuration(kWeatherSlideSeconds);
    }
    weatherOverlayView_->setFrame(weatherOverlayViewFrameHidden);
    // Closed, the panel lies above the screen, where nothing here covers it as the phone's
    // status bar does: it is hidden once it is up there.
    if (animated) {
        // The stop handler shares ownership of the panel instead of using the bar, which may be
        // gone by the time the slide ends.
        auto panel = weatherOverlayView_;
        // If the panel was opened again during the slide, its frame is no longer the hidden one,
        // and the late handler leaves it visible.
        ui::Animation::setAnimationDidStop([panel](const std::string&, bool) {
            if (panel->frame() == weatherOverlayViewFrameHidden) panel->setHidden(true);
        });
        ui::Animation::commitAnimations();
    } else {
        weatherOverlayView_->setHidden(true);
    }
}

void KVHeaderBarView::restoreGPSSignalViewToAccuracy(double accuracy) {
    if (gpsView_) gpsView_->updateToAccuracy(accuracy);
}

void KVHeaderBarView::restoreGPSSignalViewToFix(double accuracy, double timestamp) {
    if (gpsView_) gpsView_->restoreToFix(accuracy, timestamp);
}

void KVHeaderBarView::startAutoPauseAnimation() {
    hideWeatherOverlayViewAnimated(true);
    gpsView_->setHidden(true);
    compassView_->setHidden(true);
    weatherView_->setHidden(true);
    autoPauseLabel_->setHidden(false);
    autoPauseIconLabel_->setHidden(false);
    setBackgroundImage(ui::Image::named("autopause_bg_light"));
    ui::AnimationOptions pulse;
    pulse.repeatCount = ui::AnimationOptions::kRepeatForever;
    pulse.autoreverse = true;
    // The block holds the view itself and not the bar, so the endless pulse never reaches through
    // this.
    auto background = backgroundImageView_;
    ui::Animation::animate(kPulseSeconds, 0, pulse, [background] { background->setAlpha(kPulseAlpha); });
}

void KVHeaderBarView::stopAutoPauseAnimation() {
    // Removing the pulse does not undo the alpha its block has set, so the background is set back
    // to 1 below; otherwise it would stay at kPulseAlpha.
    ui::Animation::removeAll(backgroundImageView_.get());
    gpsView_->setHidden(false);
    compassView_->setHidden(false);
    weatherView_->setHidden(false);
    autoPauseLabel_->setHidden(true);
    autoPauseIconLabel_->setHidden(true);
    setBackgroundImage(normalBackgroundImage_);
    backgroundImageView_->setAlpha(1);
}

void KVHeaderBarView::observeRidePauses() {
    auto& center = platform::NotificationCenter::defaultCenter();
    center.observe(pauseObservers_, kNotifySessionPaused, nullptr, [this](const platform::Notification& n) {
        // A notification without a pause record is ignored, since the trigger decides whether the
        // banner appears.
        if (auto pause = n.userObjectAs<KVSessionPause>()) sessionPausedWithTrigger(pause->pauseTrigger());
    });
    // A ride can be stopped or reset while it is paused, so these end the banner just as resuming
    // does.
    for (const char* name : {kNotifySessionResumed, kNotifySessionDidStop, kNotifySessionReset})
        center.observe(pauseObservers_, name, nullptr, [this](const platform::Notification&) {
            // Without this check, the end of a ride with no banner would still run the restoring
            // steps and unhide the indicators.
            if (isShowingAutoPause()) stopAutoPauseAnimation();
        });
}

void KVHeaderBarView::sessionPausedWithTrigger(int trigger) {
    // Pauses with another trigger leave the bar as it is, and a further automatic pause does not
    // start a second pulse over the running one.
    if (trigger == KVSessionPause::kTriggerAutomatic && !isShowingAutoPause()) startAutoPauseAnimation();
}
