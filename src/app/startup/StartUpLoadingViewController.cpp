/*
 * Builds the splash screen in code and signals when the start-up work may begin and when the first
 * real screen may follow. loadView() makes the views; viewDidLoad() starts the logo animation and
 * queues the notification that sets the work going. Two flags then meet in appStartUpDidFinish():
 * the start-up work sets one from outside, animationDidFinish() sets the other, and the closing
 * notification needs both. The queued callbacks hold the screen weakly, so they do nothing once it
 * is gone.
 */
#include "app/startup/StartUpLoadingViewController.h"

#include "framework/formatter/KVLocalizedText.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "ui/Animation.h"
#include "ui/ControllerRegistry.h"
#include "ui/Screen.h"

void StartUpLoadingViewController::registerLayout() {
    ui::ControllerRegistry::shared().add("StartUpLoadingViewController", [] { return std::make_shared<StartUpLoadingViewController>(); });
}

StartUpLoadingViewController::StartUpLoadingViewController() : ui::ViewController("StartUpLoadingViewController") {}

void StartUpLoadingViewController::loadView() {
    ui::Rect screen = ui::Screen::main().bounds();
    auto root = std::make_shared<ui::View>(screen);
    root->setBackgroundColor(ui::Color::black());
    root->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    backgroundImageView_ = std::make_shared<ui::ImageView>(screen);
    backgroundImageView_->setImage(ui::Image::named("background_start.png"));
    backgroundImageView_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    root->addSubview(backgroundImageView_);
    logoImageView_ = std::make_shared<ui::ImageView>(ui::Rect{kLogoX, kLogoY, 264, 21});
    logoImageView_->setImage(ui::Image::named("startup_logo.png"));
    logoImageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    root->addSubview(logoImageView_);
    loadingLabel_ = std::make_shared<ui::Label>(ui::Rect{0, 300, screen.width(), 21});
    loadingLabel_->setBackgroundColor(std::nullopt);
    loadingLabel_->setTextColor(ui::Color::white());
    loadingLabel_->setTextAlignment(ui::TextAlignment::Center);
    loadingLabel_->setFont(ui::Font::system(15));
    root->addSubview(loadingLabel_);
    activityIndicator_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::White);
    activityIndicator_->setCenter({screen.midX(), 345});
    activityIndicator_->setAlpha(0);
    root->addSubview(activityIndicator_);
    serverLabel_ = std::make_shared<ui::Label>(ui::Rect{0, screen.height() - 40, screen.width(), 20});
    serverLabel_->setBackgroundColor(std::nullopt);
    serverLabel_->setTextColor(ui::Color::white(0.7f));
    serverLabel_->setTextAlignment(ui::TextAlignment::Center);
    serverLabel_->setFont(ui::Font::system(12));
    root->addSubview(serverLabel_);
    setView(root);
}

void StartUpLoadingViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // Both flags start anew here, so the view has to be loaded before the start-up work reports
    // itself finished; an earlier report would be wiped.
    appStartUpFinished_ = false;
    animationFinished_ = false;
    loadingLabel_->setText(KVLocalizedString("Starting ...", "Starting ..."));
    serverLabel_->setHidden(true);
    activityIndicator_->startAnimating();

    ui::Rect logo = logoImageView_->frame();
    logo.size = {264, 21};
    logoImageView_->setFrame(logo);
    // Only y changes: the logo rises from 229 to 40, which is 189 points in one second, and keeps
    // its x of 28.
    ui::Rect target = logo;
    target.origin.y = 40;

    // Arrives on the next pass of the loop: after the view loaded and the launch returned.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    platform::MainLoop::main().post([weak] {
        if (auto self = std::static_pointer_cast<StartUpLoadingViewController>(weak.lock())) self->notifyStartUp();
    });

    ui::Animation::animate(kLogoDuration, [&] { logoImageView_->setFrame(target); }, [weak](bool) {
        if (auto self = std::static_pointer_cast<StartUpLoadingViewController>(weak.lock())) self->animationDidFinish();
    });

    // The spinner turns from startAnimating() on, but loadView() gave it alpha 0; this fade is
    // what makes it visible.
    ui::AnimationOptions interactive;
    interactive.allowUserInteraction = true;
    ui::Animation::animate(0.2, 0.7, interactive, [&] { activityIndicator_->setAlpha(1.0f); });

    if (ui::Screen::main().isTall() && ui::Screen::main().bounds().height() == 568)
        backgroundImageView_->setImage(ui::Image::named("background_start-568h@2x"));
}

void StartUpLoadingViewController::notifyStartUp() {
    platform::NotificationCenter::defaultCenter().post("kNotifyLoadingViewLoaded", this);
}

void StartUpLoadingViewController::animationDidFinish() {
    // appStartUpDidFinish() takes lock_ again on the same thread, which works only because the
    // mutex is recursive; a plain one would deadlock here.
    std::lock_guard guard(lock_);
    animationFinished_ = true;
    appStartUpDidFinish();
}

void StartUpLoadingViewController::appStartUpDidFinish() {
    std::lock_guard guard(lock_);
    // A call with both flags set posts, so each side reports once. If the work ends before the
    // logo does, its call finds animationFinished_ false and stays silent, and the call from
    // animationDidFinish() posts.
    if (appStartUpFinished_ && animationFinished_)
        platform::NotificationCenter::defaultCenter().post("kNotifyLoadingViewFinished", this);
}
