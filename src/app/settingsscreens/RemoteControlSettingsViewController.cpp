/*
 * Lets the user switch headphone control on or off and shows, in an endless little animation, how
 * to click the remote. The animation drives itself: animationDidStopFinished starts one step, and
 * the end of that step calls it again for the next. Every four steps, two clicks, it shows a text
 * that alternates between session started and paused. The flag runAnimation_ ends the chain; it is
 * looked at between steps, so a step already under way still finishes.
 */
#include "app/settingsscreens/RemoteControlSettingsViewController.h"

#include "app/settings/FennowlarkSettings.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/formatter/KVLocalizedText.h"
#include "ui/Animation.h"
#include "ui/TabBarController.h"

void RemoteControlSettingsViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 416});
    root->setBackgroundColor(ui::Color::rgb255(65, 46, 34));
    auto panel = std::make_shared<ui::View>(ui::Rect{10, 12, 300, 110});
    panel->setBackgroundColor(ui::Color::white());
    panel->setCornerRadius(5);
    root->addSubview(panel);
    switchLabel_ = std::make_shared<ui::Label>(ui::Rect{10, 10, 190, 27});
    switchLabel_->setFont(ui::Font::bold(16));
    switchLabel_->setBackgroundColor(std::nullopt);
    panel->addSubview(switchLabel_);
    switch_ = std::make_shared<ui::Switch>(ui::Rect{211, 10, 79, 27});
    switch_->addTarget([this](ui::Control&) { remoteEventsSwitchChangedValue(); }, ui::ValueChanged);
    panel->addSubview(switch_);
    infoTextView_ = std::make_shared<ui::TextView>(ui::Rect{4, 42, 292, 62});
    infoTextView_->setEditable(false);
    infoTextView_->setBackgroundColor(std::nullopt);
    panel->addSubview(infoTextView_);

    headphonesView_ = std::make_shared<ui::ImageView>(ui::Rect{100, 140, 120, 120});
    headphonesView_->setImage(ui::Image::named("remote_headphones.png"));
    root->addSubview(headphonesView_);
    // The click lights up over the remote's button, at the picture's lower right.
    clickEffectView_ = std::make_shared<ui::ImageView>(ui::Rect{170, 205, 40, 40});
    clickEffectView_->setImage(ui::Image::named("remote_click.png"));
    // Invisible until the first step fades it in; effectLabel_ below starts the same way.
    clickEffectView_->setAlpha(0);
    root->addSubview(clickEffectView_);
    infoLabel_ = std::make_shared<ui::Label>(ui::Rect{10, 272, 300, 24});
    effectLabel_ = std::make_shared<ui::Label>(ui::Rect{10, 304, 300, 34});
    for (auto& [label, font] : {std::pair{infoLabel_, ui::Font::system(16)}, std::pair{effectLabel_, ui::Font::bold(24)}}) {
        label->setFont(font);
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setTextColor(ui::Color::white());
        label->setBackgroundColor(std::nullopt);
        root->addSubview(label);
    }
    effectLabel_->setAlpha(0);
    setView(root);
}

void RemoteControlSettingsViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto framework = KVFramework::sharedKVFramework();
    if (auto settings = framework ? framework->settings() : nullptr) switch_->setOn(settings->remoteControlEventsEnabled());
    // Delay in seconds and target opacity: wait 3, light up, go dark, wait 0.75, light up, go
    // dark. The delays add up to 3.95 seconds a round, to which four times kClickDuration is
    // added.
    steps_ = {{3.0, 1.0f}, {0.1, 0.0f}, {0.75, 1.0f}, {0.1, 0.0f}};
    currentAnimationIndex_ = 0;
    runAnimation_ = true;
    effectSessionRunning_ = true;
    if (auto* nav = navigationController())
        nav->setDelegate(std::shared_ptr<ui::NavigationControllerDelegate>(ui::ViewController::shared_from_this(), this));
    // Starts the chain by acting as if a step had just ended. The steps, the index and
    // runAnimation_ must be set by now, since the call reads them at once.
    animationDidStopFinished("", true);
    localizeUI();
}

void RemoteControlSettingsViewController::localizeUI() {
    infoTextView_->setText(KVLocalizedString("If enabled you can start and pause sessions with your headphones",
                                             "Info text for switch that enables headphone controls"));
    infoLabel_->setText(KVLocalizedString("Click two times slowly",
                                          "Click two times slowly. Info to click headphone remote two times."));
    switchLabel_->setText(KVLocalizedString("Headphone Remote", "Headphone Remote"));
    setTitle(KVLocalizedString("Headphones", "Headphones"));
}

// Just clears the flag; the next completion finds it and hides the effects.
void RemoteControlSettingsViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    runAnimation_ = false;
}

// Called when the navigation controller is about to show a screen. For this one it sets the flag
// but starts no step itself; for another it clears the flag and gives up the delegate role, so
// later changes are no longer reported here.
void RemoteControlSettingsViewController::willShowViewController(ui::NavigationController& nav, ui::ViewController& vc, bool) {
    if (&vc == this) {
        runAnimation_ = true;
        return;
    }
    runAnimation_ = false;
    nav.setDelegate({});
}

// The name tells which animation ended: "fadeIn" belongs to the text, and other names move the
// clicks on. Whether it ran to its end is ignored.
void RemoteControlSettingsViewController::animationDidStopFinished(const std::string& name, bool) {
    // Completions hold the controller weakly. As each step schedules the next, a strong pointer
    // could keep a closed screen alive for as long as the chain runs.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto report = [weak](const std::string& n) {
        return [weak, n](bool finished) {
            if (auto self = weak.lock())
                static_cast<RemoteControlSettingsViewController&>(*self).animationDidStopFinished(n, finished);
        };
    };
    auto* tabs = tabBarController();
    // Without a tab bar the screen counts as shown; with one, this screen's navigation stack must
    // be the selected tab.
    const bool shown = !tabs || tabs->selectedViewController() == navigationController();
    if (!runAnimation_ || !shown || !isViewLoaded()) {
        // The views may not exist yet if the view is not loaded, hence the checks.
        if (effectLabel_) effectLabel_->setAlpha(0);
        if (clickEffectView_) clickEffectView_->setAlpha(0);
        return;
    }
    auto label = effectLabel_;
    // The text fades out with no completion, and the return keeps this branch from starting a
    // click step. Otherwise each round would add a second chain beside the first.
    if (name == "fadeIn") {
        ui::Animation::animate(kFadeOutDuration, kFadeOutDelay, {}, [label] { label->setAlpha(0); });
        return;
    }
    const Step step = steps_[currentAnimationIndex_];
    // True on the fourth step: the index goes from 3 to 4 and wraps to 0, and the text fades in
    // while the second click goes dark. Its copy in step was taken before the wrap.
    if (++currentAnimationIndex_ == steps_.size()) {
        currentAnimationIndex_ = 0;
        effectLabel_->setText(effectSessionRunning_
                                  ? KVLocalizedString("Session started!", "Short info text that session has been started")
                                  : KVLocalizedString("Session paused!", "Short info text that session has been paused"));
        // Flipped after use, so the first round says "Session started!", the second "Session
        // paused!", and so on.
        effectSessionRunning_ = !effectSessionRunning_;
        ui::Animation::animate(kFadeInDuration, kFadeInDelay, {}, [label] { label->setAlpha(1); }, report("fadeIn"));
    }
    // Captured as its own shared pointer, so the animation can still set the view's opacity if the
    // controller is gone.
    auto click = clickEffectView_;
    ui::Animation::animate(kClickDuration, step.delay, {}, [click, step] { click->setAlpha(step.alpha); },
                           report("clickEffect"));
}

// Sends just this one setting under its key; storing it is left to the observers of the
// notification.
void RemoteControlSettingsViewController::remoteEventsSwitchChangedValue() {
    platform::NotificationCenter::defaultCenter().post(FennowlarkSettings::kAppSettingChanged, this,
                                                       platform::Dictionary{{"remoteControlEventsEnabled", switch_->isOn()}});
}
