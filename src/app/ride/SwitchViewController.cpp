#include "app/ride/SwitchViewController.h"

#include "app/history/HistoryViewSessionController.h"

#include <cstdio>

#include "app/database/DBModule.h"
#include "app/elements/StorageAlerts.h"
#include "app/framework/FrameworkManager.h"
#include "app/history/HistoryViewSessionController.h"
#include "app/settingskit/VESKAppSettingsViewController.h"
#include "app/settingsscreens/SettingsDelegate.h"
#include "app/ride/MainViewController.h"
#include "app/routes/DownloadOfflineMapsViewController.h"
#include "app/routes/KVURoutesMainViewController.h"
#include "app/routes/RoutesInfoViewController.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/core/KVNotifications.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/records/KVUser.h"
#include "framework/session/SessionModule.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Animation.h"
#include "ui/ControllerRegistry.h"
#include "ui/ImageLibrary.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/TabBarItem.h"
#include "ui/Window.h"
#include "platform/UserDefaults.h"
#include "framework/records/KVSessionPause.h"

namespace {
constexpr int kLoadingIndicatorTag = 1;
std::shared_ptr<KVUser> rootCurrentUser() {
    auto framework = KVFramework::sharedKVFramework();
    auto delegate = framework ? framework->delegate() : nullptr;
    return delegate ? delegate->currentUser() : nullptr;
}
ui::Color rootBarTint() { return ui::Color(65 / 255.0f, 46 / 255.0f, 34 / 255.0f, 1.0f); }
}  // namespace

void SwitchViewController::registerLayout() {
    ui::ControllerRegistry::shared().add("SwitchViewController", [] { return std::make_shared<SwitchViewController>(); });
}

SwitchViewController::SwitchViewController() : ui::ViewController("SwitchViewController") {
    setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
}

SwitchViewController::~SwitchViewController() {
    if (touchView_) touchView_->setDelegate(nullptr);
}

// What the layout resource holds: the tab bar controller with the Session, History, Offline Map
// and Settings tabs, the slide bar and the overlays.
void SwitchViewController::loadView() {
    ui::ViewController::loadView();
    mainTabBarController_ = std::make_shared<ui::TabBarController>();
    mainViewController_ = std::make_shared<MainViewController>();
    mainViewController_->setTabBarItem(std::make_shared<ui::TabBarItem>(
        "Session", ui::ImageLibrary::shared().image("tabbar_session"), 0));
    historyNavigationController_ = std::make_shared<ui::NavigationController>();
    historyNavigationController_->setTabBarItem(std::make_shared<ui::TabBarItem>(
        "History", ui::ImageLibrary::shared().image("tabbar_history"), 1));
    auto offline = DownloadOfflineMapsViewController::make();
    offline->setTabBarItem(std::make_shared<ui::TabBarItem>(
        "Offline Map", ui::ImageLibrary::shared().image("tabbar_offlinemap"), 3));
    auto settings = SettingsDelegate::makeSettingsTab();
    settingsNavigationController_ = std::make_shared<ui::NavigationController>(settings);
    settingsNavigationController_->setNavigationBarHidden(true);
    settingsNavigationController_->setTabBarItem(std::make_shared<ui::TabBarItem>(
        "Settings", ui::ImageLibrary::shared().image("tabbar_settings"), 4));
    mainTabBarController_->setViewControllers({mainViewController_, historyNavigationController_, offline,
                                               settingsNavigationController_});
    mainTabBarController_->setSelectedIndex(0);
    addChildViewController(mainTabBarController_);
    buildSlideBar();
    buildLoadingView();
}

void SwitchViewController::buildSlideBar() {
    lockView_ = std::make_shared<ui::View>(ui::Rect{0, 0, 320, kBarHeight});
    lockView_->setBackgroundColor(ui::Color(0.08f, 0.08f, 0.08f, 1));
    slideLabel_ = std::make_shared<ui::Label>(ui::Rect{60, 0, 200, kBarHeight});
    slideLabel_->setBackgroundColor(std::nullopt);
    slideLabel_->setFont(ui::Font::bold(20));
    slideLabel_->setTextAlignment(ui::TextAlignment::Center);
    lockView_->addSubview(slideLabel_);
    arrowLabel_ = std::make_shared<ui::Label>(ui::Rect{262, 0, 50, kBarHeight});
    arrowLabel_->setBackgroundColor(std::nullopt);
    arrowLabel_->setFont(ui::Font::bold(24));
    arrowLabel_->setText(">>");
    arrowLabel_->setTextAlignment(ui::TextAlignment::Center);
    lockView_->addSubview(arrowLabel_);
    slideImage_ = std::make_shared<ui::ImageView>(ui::Rect{4, 4, 60, kBarHeight - 8});
    slideImage_->setImage(ui::ImageLibrary::shared().image("slider_knob"));
    slideImage_->setUserInteractionEnabled(false);
    lockView_->addSubview(slideImage_);
    touchView_ = std::make_shared<TransparentTouchView>(ui::Rect{0, 0, 320, kBarHeight});
    touchView_->setBackgroundColor(std::nullopt);
    lockView_->addSubview(touchView_);
}

void SwitchViewController::buildLoadingView() {
    loadingView_ = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 460});
    loadingView_->setBackgroundColor(ui::Color(0, 0, 0, 0.7f));
    loadingLabel_ = std::make_shared<ui::Label>(ui::Rect{0, 250, 320, 30});
    loadingLabel_->setBackgroundColor(std::nullopt);
    loadingLabel_->setTextColor(ui::Color::white());
    loadingLabel_->setTextAlignment(ui::TextAlignment::Center);
    loadingView_->addSubview(loadingLabel_);
    auto indicator = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::WhiteLarge);
    indicator->setCenter({160, 220});
    indicator->setTag(kLoadingIndicatorTag);
    loadingView_->addSubview(indicator);
}

void SwitchViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::black());
    touchView_->setDelegate(this);
    registerNotifications();

    mainTabBarController_->view()->setFrame(view()->bounds());
    view()->insertSubview(mainTabBarController_->view(), 0);
    mainTabBarController_->setDelegate(weakAs<ui::TabBarControllerDelegate>());

    history_ = std::make_shared<HistoryViewSessionController>();
    history_->registerNotifications();
    historyNavigationController_->pushViewController(history_, false);

    const ui::Color grey(0.4f, 0.4f, 0.4f, 1.0f);
    slideLabel_->setTextColor(grey);
    arrowLabel_->setTextColor(grey);

    updateTabBarIfNecessary();

    // The ride tab hears the answer to the question about a ride left open.
    mainViewController_->view();
    auto& nc = platform::NotificationCenter::defaultCenter();
    nc.post(kNotifyCheckForOpenSessionNow, this);
    auto manager = FrameworkManager::existingFrameworkManager();
    if (manager && !manager->appStartHadFinished()) {
        manager->setAppStartHadFinished(true);
        nc.post(kNotifyAppStarted, this);
    }

    auto user = rootCurrentUser();
    if (user && !user->isLocal()) {
        auto db = DBModule::globalDBModule();
        const int n = db ? db->numberOfSessionsWithNoGlobalUser() : 0;
        if (n > 0) {
            char title[256];
            const std::string format =
                KVLocalizedString("%d sessions currently not bound to any user. What do you want to do?",
                                  "Sessions without a user");
            std::snprintf(title, sizeof title, format.c_str(), n);
            ownershipAlert_ = ui::AlertView::make(title, "", weakAs<ui::AlertViewDelegate>(),
                                                  KVLocalizedString("Ignore", "Ignore"),
                                                  {KVLocalizedString("Take ownership", "Take ownership")});
            ownershipAlert_->show();
        }
    }
    localizeUI();
}

void SwitchViewController::localizeUI() {
    slideLabel_->setText(KVLocalizedString("Slide to stop", "Slide to stop"));
    auto& tabs = mainTabBarController_->viewControllers();
    const char* titles[] = {"Session", "History", "Routes", "Offline Map", "Settings"};
    for (std::size_t i = 0; i < tabs.size() && i < 5; ++i)
        if (i != 2) tabs[i]->tabBarItem().setTitle(KVLocalizedString(titles[i], titles[i]));
    loadingLabel_->setText(KVLocalizedString("Resuming Competition ...", "Resuming Competition ..."));
}

void SwitchViewController::registerNotifications() {
    auto& nc = platform::NotificationCenter::defaultCenter();
    auto on = [&](const char* name, void (SwitchViewController::*fn)()) {
        nc.observe(observers_, name, nullptr, [this, fn](const platform::Notification&) { (this->*fn)(); });
    };
    on(kNotifySessionWillStart, &SwitchViewController::showPauseSlider);
    on(kNotifySessionResumedUI, &SwitchViewController::showPauseSlider);
    on(kNotifySessionPausedUI, &SwitchViewController::removePauseSlider);
    on(kNotifySessionWillStop, &SwitchViewController::removePauseSlider);
    // A start that storage refused ends in a reset without a stop: the bar goes with the ride.
    on(kNotifySessionReset, &SwitchViewController::removePauseSlider);
    on(kNotifyGoToActivityTab, &SwitchViewController::switchToActivityTab);
    on(kNotifyGoToCurrentSessionTab, &SwitchViewController::switchToCurrentSessionTab);
    on(kNotifyGoToSettingsTab, &SwitchViewController::switchToSettingsTab);
    on(kNotifyCompetitionLoadingDataAfterResume, &SwitchViewController::startLoading);
    on(kNotifyCompetitionLoadingDataAfterResumeDone, &SwitchViewController::stopLoading);
    on(kNotifyUpdateCompleted, &SwitchViewController::updateCompleted);
    on(kNotifyHideTabBar, &SwitchViewController::hideTabBar);
    on(kNotifyShowTabBar, &SwitchViewController::showTabBar);
}

void SwitchViewController::updateTabBarIfNecessary() {
    if (routesTabAdded_) return;
    auto user = rootCurrentUser();
    // The offline rider gets the page that explains routes; a signed-in rider the route list.
    std::shared_ptr<ui::ViewController> routes;
    if (!user || user->isLocal()) {
        routes = std::make_shared<RoutesInfoViewController>();
    } else {
        auto main = std::make_shared<KVURoutesMainViewController>();
        auto fw = KVFramework::sharedKVFramework();
        main->setRoutesSettings(std::dynamic_pointer_cast<KVURoutesSettingsProtocol>(fw ? fw->settings() : nullptr));
        routes = std::make_shared<ui::NavigationController>(main);
    }
    routes->setTabBarItem(std::make_shared<ui::TabBarItem>(KVLocalizedString("Routes", "Routes"),
                                                           ui::ImageLibrary::shared().image("tabbar_routes"), 0));
    mainTabBarController_->insertViewController(routes, 2);
    routesTabAdded_ = true;
}

void SwitchViewController::switchToActivityTab() { mainTabBarController_->setSelectedIndex(1); }

void SwitchViewController::switchToCurrentSessionTab() {
    mainTabBarController_->setSelectedIndex(0);
    platform::NotificationCenter::defaultCenter().post(kNotifyGpsEnable, this);
}

void SwitchViewController::switchToSettingsTab() {
    loadSettingsViewControllerDelegateIfNeeded();
    mainTabBarController_->setSelectedIndex(4);
}

bool SwitchViewController::shouldSelectViewController(ui::TabBarController& tabs, ui::ViewController&) {
    if (auto* current = tabs.selectedViewController()) current->viewWillDisappear(true);
    return true;
}

void SwitchViewController::didSelectViewController(ui::TabBarController& tabs, ui::ViewController& vc) {
    vc.viewWillAppear(true);
    int index = -1;
    for (std::size_t i = 0; i < tabs.viewControllers().size(); ++i)
        if (tabs.viewControllers()[i].get() == &vc) index = int(i);
    auto& nc = platform::NotificationCenter::defaultCenter();
    // The route list measures every route from the rider: a position taken before the tab was
    // left would read "0 ft away" a mile on, so positions keep coming while it shows.
    const bool routeList = index == 2 && dynamic_cast<ui::NavigationController*>(&vc);
    if (index == 0 || routeList) {
        nc.post(kNotifyGpsEnable, this);
    } else if (index >= 1 && index <= 3) {
        nc.post(kNotifyGpsDisable, this);
    } else if (index == 4) {
        nc.post(kNotifyGpsDisable, this);
        loadSettingsViewControllerDelegateIfNeeded();
    }
}

void SwitchViewController::showPauseSlider() {
    if (!isViewLoaded()) return;
    auto& bar = mainTabBarController_->tabBar();
    lockView_->setFrame({0, 0, bar.bounds().width(), kBarHeight});
    bar.addSubview(lockView_);
}

void SwitchViewController::removePauseSlider() {
    if (lockView_) lockView_->removeFromSuperview();
}

void SwitchViewController::touchesBegan(const ui::Touches& touches) {
    if (touches.empty() || !lockView_->superview()) return;
    const ui::Point p = touches.front().locationIn(touchView_.get());
    const ui::Rect knob = slideImage_->frame();
    if (p.x > 0 && p.x < knob.x() + knob.width() && p.y > 0) slideAnimation_ = true;
}

void SwitchViewController::touchesMoved(const ui::Touches& touches) {
    if (touches.empty() || !lockView_->superview() || !slideAnimation_) return;
    const float x = touches.front().locationIn(touchView_.get()).x;
    const float w = slideImage_->frame().width();
    float tx = 0;
    if (x > kSlideEnd) tx = kSlideEnd - w;
    else if (x >= w) tx = x - w;
    ui::AnimationOptions options;
    options.curve = ui::AnimationCurve::Linear;
    ui::Animation::animate(0.2, 0, options, [this, tx] { slideImage_->setTransform(ui::AffineTransform::translation(tx, 0)); });
}

void SwitchViewController::touchesEnded(const ui::Touches& touches) {
    if (touches.empty() || !lockView_->superview()) {
        slideAnimation_ = false;
        return;
    }
    const float x = touches.front().locationIn(touchView_.get()).x;
    if (slideAnimation_ && x > kSlideEnd) {
        if (auto sessions = SessionModule::sharedSessionModule()) sessions->pauseSessionByTrigger(KVSessionPause::kTriggerUser);
        ui::Animation::removeAll(slideImage_.get());
        slideImage_->setTransform(ui::AffineTransform::identity());
    } else if (slideAnimation_) {
        ui::AnimationOptions options;
        options.curve = ui::AnimationCurve::Linear;
        ui::Animation::animate(0.4, 0, options, [this] { slideImage_->setTransform(ui::AffineTransform::identity()); });
    }
    slideAnimation_ = false;
}

void SwitchViewController::hideTabBar() {
    const float h = ui::Screen::main().bounds().height();
    const float s = h - ui::Screen::main().applicationFrame().height();
    auto* tabs = mainTabBarController_.get();
    ui::Animation::animate(
        0.4,
        [tabs, h, s] {
            auto& bar = tabs->tabBar();
            for (auto& sub : tabs->view()->subviews()) {
                ui::Rect f = sub->frame();
                if (sub.get() == &bar) f.origin.y = h - s;
                else f.size.height = h - s;
                sub->setFrame(f);
            }
        },
        // A show that cut the slide short keeps the bar: hidden, nothing would bring it back.
        [tabs](bool finished) {
            if (finished) tabs->tabBar().setHidden(true);
        });
}

void SwitchViewController::showTabBar() {
    const float h = ui::Screen::main().bounds().height();
    const float s = h - ui::Screen::main().applicationFrame().height();
    auto* tabs = mainTabBarController_.get();
    tabs->tabBar().setHidden(false);
    ui::Animation::animate(0.4, [tabs, h, s] {
        auto& bar = tabs->tabBar();
        for (auto& sub : tabs->view()->subviews()) {
            ui::Rect f = sub->frame();
            if (sub.get() == &bar) f.origin.y = h - s - ui::TabBar::kHeight;
            else f.size.height = h - s - ui::TabBar::kHeight;
            sub->setFrame(f);
        }
    });
}

void SwitchViewController::startLoading() {
    view()->addSubview(loadingView_);
    if (auto* indicator = loadingView_->viewWithTagAs<ui::ActivityIndicatorView>(kLoadingIndicatorTag))
        indicator->startAnimating();
}

void SwitchViewController::stopLoading() {
    loadingView_->removeFromSuperview();
    if (auto* indicator = loadingView_->viewWithTagAs<ui::ActivityIndicatorView>(kLoadingIndicatorTag))
        indicator->stopAnimating();
}

void SwitchViewController::updateCompleted() {
    auto& defaults = platform::UserDefaults::standard();
    defaults.setBool("updateVersion7to8", false);
    defaults.synchronize();
}

void SwitchViewController::loadSettingsViewControllerDelegateIfNeeded() {
    if (settingsDelegateLoaded_) return;
    settingsDelegateLoaded_ = true;
    settingsNavigationController_->setNavigationBarHidden(false);
    settingsNavigationController_->navigationBar().setTintColor(rootBarTint());
}

void SwitchViewController::alertViewClickedButtonAtIndex(ui::AlertView& alert, int index) {
    if (&alert == ownershipAlert_.get()) {
        if (index == 1) {
            auto user = rootCurrentUser();
            auto db = DBModule::globalDBModule();
            if (db && user && !db->updateSessionsMissingAUserSetUser(user->userId()))
                makeOwnershipNotSavedAlert(db->lastWriteFailureReason())->show();
        }
        ownershipAlert_.reset();
    }
}
