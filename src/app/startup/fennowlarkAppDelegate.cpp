/*
 * Runs the application from launch to the first screen and then reacts to app-wide events. Launch
 * only shows the splash; the splash's first notification starts appStartUp(), which brings up the
 * framework and the database and decides between login and main screen, and its second one makes
 * appStartUpDidFinish() show that choice. Later notifications lead to login, reconnect, voice and
 * storage messages. Observers, timers and delayed calls hold the delegate weakly, and flags shared
 * between the methods keep one-time messages from appearing twice.
 */
#include "app/startup/fennowlarkAppDelegate.h"

#include <cstdio>
#include <filesystem>

#include "app/database/DBModule.h"
#include "app/elements/StorageAlerts.h"
#include "app/framework/FrameworkManager.h"
#include "app/framework/PresentAsSoonAsPossible.h"
#include "app/localization/KVLocalizationModule.h"
#include "app/music/MediaPickerController.h"
#include "app/history/HistoryViewSessionController.h"
#include "app/ride/SwitchViewController.h"
#include "app/sensorsettings/SensorSettingsScreens.h"
#include "app/sensorsettings/SensorSettingsViewController.h"
#include "app/placeholders/VoiceFBVoicePickerTableViewController.h"
#include "app/settings/FennowlarkSettings.h"
#include "app/share/ShareSessionViewController.h"
#include "app/social/SocialNetworkSettingsTableViewController.h"
#include "app/stats/AppStatistics.h"
#include "app/startup/DataFolderInUse.h"
#include "app/startup/KVAlertViewPresenter.h"
#include "app/startup/ScreenLinks.h"
#include "app/startup/StartUpLoadingViewController.h"
#include "app/styling/KVUINavigationController.h"
#include "app/stylesheet/FennowlarkStylesheet.h"
#include "app/stylesheet/KVStyleSheet.h"
#include "framework/common/KVHelper.h"
#include "framework/common/KVLocalization.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/core/KVNotifications.h"
#include "framework/session/SessionModule.h"
#include "framework/social/FacebookModule.h"
#include "framework/server/KVServerModule.h"
#include "framework/records/KVLoginUserModel.h"
#include "framework/records/KVUser.h"
#include "platform/ApplicationEvents.h"
#include "platform/Bundle.h"
#include "platform/Config.h"
#include "platform/Locale.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/UserDefaults.h"
#include "platform/analytics/Analytics.h"
#include "platform/net/NetworkActivity.h"
#include "ui/AlertView.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationController.h"
#include "ui/NavigationBar.h"
#include "ui/SegmentedControl.h"
#include "ui/Toolbar.h"

namespace {
// The holder is allocated once and not deleted, so no static destructor releases the delegate
// while the process exits. It is returned by reference because shared() fills it and
// resetForTesting() empties it.
std::shared_ptr<fennowlarkAppDelegate>& instance() {
    static auto* d = new std::shared_ptr<fennowlarkAppDelegate>;  // lives as long as the process
    return *d;
}
}  // namespace

std::shared_ptr<fennowlarkAppDelegate> fennowlarkAppDelegate::shared() {
    auto& d = instance();
    // The delegate has to be owned by a shared_ptr: its methods call weak_from_this() and
    // shared_from_this(), and the latter throws for an object without such an owner.
    if (!d) d = std::make_shared<fennowlarkAppDelegate>();
    return d;
}

void fennowlarkAppDelegate::resetForTesting() {
    // Dropping the delegate is not enough: the presenters, the listener and the tint below are
    // process-wide and would carry over into the next test, so each is put back to empty.
    instance().reset();
    KVAlertView::setPresenter(nullptr);
    KVAutoPauseHandler::setOverlayPresenter(nullptr);
    FrameworkManager::setSensorDialogPresenter({});
    platform::NetworkActivity::setListener({});
    MediaPickerController::navigationBarTintAppearance().reset();
}

void fennowlarkAppDelegate::loadApplicationInfo() {
    const auto& bundle = platform::Bundle::main();
    KVHelper::setBundleInfo(bundle.infoValue("CFBundleIdentifier").toString(),
                            bundle.infoValue("CFBundleShortVersionString").toString());
}

void fennowlarkAppDelegate::installFrameworkPresenters() {
    // Both presenters are installed process-wide rather than per delegate, which is why
    // resetForTesting() has to take them out again.
    KVAlertView::setPresenter(std::make_shared<KVAlertViewPresenter>());
    KVAutoPauseHandler::setOverlayPresenter(std::make_shared<KVAutoPauseOverlayViewPresenter>());
}

// Prepares everything the splash and the first screens rely on, then shows the splash and returns.
// The heavy work waits for "kNotifyLoadingViewLoaded", so the splash can be on the screen before
// the database is opened.
bool fennowlarkAppDelegate::applicationDidFinishLaunchingWithOptions(std::shared_ptr<ui::Window> window,
                                                                     platform::Value launchOptions) {
    // Request signatures, map and localization addresses carry the identifier and version.
    loadApplicationInfo();
    platform::NetworkActivity::setListener(
        [](bool visible) { ui::Application::shared().setNetworkActivityIndicatorVisible(visible); });
    window_ = std::move(window);
    launchOptions_ = std::move(launchOptions);
    std::weak_ptr<fennowlarkAppDelegate> weak = weak_from_this();
    // Has to be registered before the splash loads its view further down, since loading is what
    // queues this notification; without the observer appStartUp() would not run.
    observers_.add(platform::NotificationCenter::defaultCenter().addObserver(
        "kNotifyLoadingViewLoaded", nullptr, [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->appStartUp();
        }));
    // Becoming active can happen before appStartUp() has run, so the handler may not count on the
    // framework being up; appStartFinshed_ guards the part that needs it.
    observers_.add(platform::NotificationCenter::defaultCenter().addObserver(
        platform::kApplicationDidBecomeActive, nullptr, [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->applicationDidBecomeActive();
        }));
    mfpHandler_ = std::make_shared<KVUMyFitnessPalHandler>();
    // The registrations and links come before the first view is made, so a screen that is built by
    // its name or opened through a hook finds its entry.
    StartUpLoadingViewController::registerLayout();
    SwitchViewController::registerLayout();
    HistoryViewSessionController::registerLayout();
    KVLoginModuleViewController::registerLayout();
    ShareSessionViewController::registerLayout();
    SocialNetworkSettingsTableViewController::registerLayout();
    registerSensorSettingsScreens();
    linkScreens();
    KVReloginPresenter::install();
    splash_ = std::make_shared<StartUpLoadingViewController>();
    if (window_) {
        window_->setRootViewController(splash_);
        window_->setBackgroundColor(ui::Color::clear());
        window_->makeKeyAndVisible();
    } else {
        // Without a window nobody asks the splash for its view. Asking here loads it, so
        // viewDidLoad() still queues the notification and the start-up runs in a windowless
        // process too.
        splash_->view();
    }
    return true;
}

// Does the start-up work in an order that matters: presenters before the framework, the framework
// before anything that reads the database, the observers before the splash is told that the work
// is done.
void fennowlarkAppDelegate::appStartUp() {
    const platform::Config& config = platform::Config::shared();
    auto& analytics = platform::Analytics::shared();
    // Started ahead of the rest, so that a crash in the later steps of the start-up can be
    // reported too.
    analytics.startCrashReporter(config.value("crashReportAppId"));
    analytics.sendConversionPing(config.value("conversionTrackingAccountId"), config.value("conversionTrackingLabel"));
    // Login is the default. Only chooseFirstScreenForStoredUser() clears the flag, so a missing
    // database, a missing user or an expired login all end at the login screen without further
    // code.
    showLoginView_ = true;
    // Before the framework starts: its first question (a ride left open) must be seen.
    installFrameworkPresenters();
    installSensorDialogPresenter();
    auto manager = FrameworkManager::sharedFrameworkManager();  // settings, database, framework start
    // The console hears of storage trouble at once, while the alerts wait for
    // showStorageFailures(), when a real screen has replaced the splash.
    tellStorageFailuresOnTheConsole();
    watchDatabaseDamage();
    analytics.startSession(config.value("analyticsApiKey"));
    analytics.logEvent("App.Started");

    platform::Locale locale = platform::Locale::current();
    auto languages = platform::Bundle::preferredLanguages();
    std::fprintf(stderr, "Current Locale Identif: %s\n", locale.identifier().c_str());
    std::fprintf(stderr, "Current Region Country: %s\n", locale.countryCode().c_str());
    std::fprintf(stderr, "Current Region Language: %s\n", locale.languageCode().c_str());
    std::fprintf(stderr, "Current Device Language: %s\n", languages.empty() ? "" : languages.front().c_str());

    std::weak_ptr<fennowlarkAppDelegate> weak = weak_from_this();
    // applicationDidBecomeActive() may already have started this repeating timer. Ending that one
    // first leaves a single timer running instead of two.
    if (disableIdleTimer_) disableIdleTimer_->invalidate();
    disableIdleTimer_ = platform::Timer::scheduled(45.0, true, [weak] {
        if (auto self = weak.lock()) self->disableApplicationIdleTimer();
    });

    if (auto localization = KVLocalizationModule::sharedModule()) {
        localization->setAppIdentifier(config.value("localizationAppId"));
        localization->automaticallyDownloadLatestLocalizationAfterUpdateOrNumberOfDays(7);
    }
    FrameworkManager::sharedFrameworkManager();
    // Must come before the splash is told below: if the logo has already arrived,
    // "kNotifyLoadingViewFinished" is posted inside that very call, and an observer added later
    // would miss it.
    registerNotifications();

    std::string sheet = platform::Bundle::main().pathForResource("FennowlarkStylesheet", "yaml");
    // If the bundle has no such file the path is empty, and the global style sheet stays as it
    // was.
    if (!sheet.empty()) KVStyleSheet::setGlobalStyleSheet(std::make_shared<FennowlarkStylesheet>(sheet));

    // The install event is asked for until the web service accepted it (the server module
    // writes the flag then).
    if (platform::UserDefaults::standard().objectForKey("appEventInstallSent").isNull()) {
        if (auto server = KVServerModule::sharedKVServerModule()) server->requestAppEvent("app_install");
    }

    storedUserFound_ = false;
    if (auto db = DBModule::globalDBModule()) {
        // The user becomes the current one only if no login is needed. One whose Facebook login
        // has expired still counts as found, but is not handed to the framework.
        if (auto user = db->getUserData(db->getStdUserId())) {
            storedUserFound_ = true;
            chooseFirstScreenForStoredUser(*db, user);
            if (!showLoginView_) manager->setCurrentUser(user);
        }
    }

    const platform::Value& note = launchOptions_["localNotification"];
    // Covers a launch by tapping the notification; applicationDidReceiveLocalNotification() covers
    // an app that was already running. Type 1 opens the product's homepage, here only if a user
    // was stored.
    if (storedUserFound_ && note["kLocalNotificationType"].toInt() == 1) {
        ui::Application::shared().openURL(config.value("productHomepageUrl"));
    }

    if (splash_) {
        // The flag goes first because appStartUpDidFinish() reads it. With the logo still moving,
        // this call posts nothing and the end of the animation does it later.
        splash_->setAppStartUpFinished(true);
        splash_->appStartUpDidFinish();
    }
    applyAppearanceDefaults();
}

// Clears showLoginView_ for a user who can go straight on: one without Facebook, or a connected
// one with no renewed login pending. In the other cases the flag stays true, and the standard user
// is reset so that the next start does not pick the same account again.
void fennowlarkAppDelegate::chooseFirstScreenForStoredUser(DBModule& db, const std::shared_ptr<KVUser>& user) {
    if (!user->isFacebookUser()) {
        showLoginView_ = false;
        return;
    }
    auto facebook = FacebookModule::sharedFacebookModule();
    if (!facebook || !facebook->isConnected()) {
        db.resetStdUser();  // the social-network login expired: a new one is needed
        return;
    }
    auto manager = FrameworkManager::sharedFrameworkManager();
    auto* settings = manager ? dynamic_cast<FennowlarkSettings*>(manager->curSettings().get()) : nullptr;
    // Settings that are missing or of another type give a null pointer here, which is treated like
    // "no renewed login asked for": the rider goes on to the main screen.
    if (!settings || !settings->facebookWasUpdatedRequestLogin()) {
        showLoginView_ = false;
        return;
    }
    ui::AlertView::make(
        KVLocalizedString("Facebook Connect Updated", "Facebook Connect Updated (Shown as alert title)"),
        KVLocalizedString("We made some under the hood changes to support your Facebook needs better. Unfortunately "
                          "this means you have to log in with Facebook again.",
                          "We made some under the hood changes to support your Facebook needs better. Unfortunately "
                          "this means you have to log in with Facebook again. (Alert body)"),
        {}, KVLocalizedString("OK", "OK"))
        ->show();
    // The old token goes together with the stored user, so the next login starts afresh. The
    // request is then cleared and saved; without the save the next start would show this alert and
    // ask for a login again.
    facebook->clearLocalAccessToken();
    db.resetStdUser();
    settings->setFacebookWasUpdatedRequestLogin(false);
    settings->saveToUserDefaults();
}

// Gives the framework a way to open the sensor settings without knowing the window. The window and
// its root are looked up when the dialog is asked for, not now, so the dialog appears over the
// screen shown at that moment.
void fennowlarkAppDelegate::installSensorDialogPresenter() {
    std::weak_ptr<fennowlarkAppDelegate> weak = weak_from_this();
    FrameworkManager::setSensorDialogPresenter([weak] {
        auto self = weak.lock();
        // With no delegate, window or root controller there is nothing to present on, and the
        // request is dropped, not kept for later.
        if (!self || !self->window_ || !self->window_->rootViewController()) return;
        auto dialog = std::make_shared<SensorSettingsViewController>(SensorSettingsViewController::kTypeAntPlus);
        dialog->setShouldBePresentedModal(true);
        self->window_->rootViewController()->presentViewController(std::make_shared<ui::NavigationController>(dialog),
                                                                   true);
    });
}

// Sets process-wide looks for bars and segmented controls. Button and segment pictures get caps
// that keep their size while the middle stretches, so one small picture serves any width.
void fennowlarkAppDelegate::applyAppearanceDefaults() {
    using ui::Image;
    auto& items = ui::BarButtonItem::appearance();
    items.backButtonBackgrounds[ui::StateNormal] = Image::named("navbar_back").resizable({5, 15, 5, 5});
    items.backgrounds[ui::StateNormal] = Image::named("navbar_btn").resizable({5, 5, 5, 5});
    items.backButtonBackgrounds[ui::StateHighlighted] = Image::named("navbar_back_selected").resizable({5, 15, 5, 5});
    items.backgrounds[ui::StateHighlighted] = Image::named("navbar_btn_selected").resizable({5, 5, 5, 5});
    ui::NavigationBar::appearance().backgroundImage = Image::named("navbar_tile.png").stretchable(0, 0);
    // The components are fractions of 1: 0.318, 0.231 and 0.18 are about 81, 59 and 46 out of 255.
    // The value lives in a process-wide optional that resetForTesting() empties.
    MediaPickerController::navigationBarTintAppearance() = ui::Color(0.318f, 0.231f, 0.18f, 1.0f);
    ui::Toolbar::appearance().backgroundImage = Image::named("navbar_tile.png").stretchable(0, 0);
    auto& seg = ui::SegmentedControl::appearance();
    // A divider is chosen by the states of the two segments it separates, so the three pictures
    // cover neither side selected, the first selected and the second selected.
    seg.dividers[{ui::StateNormal, ui::StateNormal}] = Image::named("segcontrol_uns-uns");
    seg.dividers[{ui::StateSelected, ui::StateNormal}] = Image::named("segcontrol_sel-uns");
    seg.dividers[{ui::StateNormal, ui::StateSelected}] = Image::named("segcontrol_uns-sel");
    seg.backgrounds[ui::StateNormal] = Image::named("segcontrol_uns").resizable({10, 10, 10, 10});
    seg.backgrounds[ui::StateSelected] = Image::named("segcontrol_sel").resizable({10, 10, 10, 10});
}

// Adds the observers that need a running framework. Each call adds a further set to observers_, so
// it belongs in the start-up once; a second call would make one logout build two login screens.
void fennowlarkAppDelegate::registerNotifications() {
    std::weak_ptr<fennowlarkAppDelegate> weak = weak_from_this();
    auto& nc = platform::NotificationCenter::defaultCenter();
    observers_.add(nc.addObserver("kNotifyLoadingViewFinished", nullptr, [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->appStartUpDidFinish();
    }));
    observers_.add(nc.addObserver("kNotifyAppStarted", nullptr, [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->appStarted();
    }));
    observers_.add(nc.addObserver("kNotifyLogout", nullptr, [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->displayLoginView();
    }));
    observers_.add(nc.addObserver("kNotifyUserCredentialsWrong", nullptr, [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->notifyUserCredentialsWrong();
    }));
    observers_.add(nc.addObserver("kNotifyUpdateVoicesWithObject", nullptr, [weak](const platform::Notification& n) {
        if (auto self = weak.lock()) self->notifyUpdateVoices(n.userObject());
    }));
    observers_.add(nc.addObserver("kNotifyFacebookSessionInvalidated", nullptr, [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->notifiedFBSessionInvalidated();
    }));
}

// Runs when the splash reports that both the work and the logo are done. The first real screen is
// put in place before the storage alerts, so they appear over it and not over a splash about to be
// replaced.
void fennowlarkAppDelegate::appStartUpDidFinish() {
    if (showLoginView_) displayLoginView();
    else displaySwitchView();
    showStorageFailures();
    showDataFolderUnlocked();
}

void fennowlarkAppDelegate::showDataFolderUnlocked() {
    const std::string why = platform::Paths::dataDirLockFailure();
    // An empty reason means there is no lock failure to tell. The flag is set only when the alert
    // is really shown, so a failure that turns up later can still be told, once.
    if (why.empty() || dataFolderUnlockedShown_) return;
    dataFolderUnlockedShown_ = true;
    makeDataFolderUnlockedAlert(platform::Paths::dataDir(), platform::Paths::dataDirLockFailureCause())->show();
}

// Writes the two start-up findings to stderr, so they can be seen without a window as well. They
// are independent: a damaged file that was set aside and a database that cannot be written can
// both be reported in one start.
void fennowlarkAppDelegate::tellStorageFailuresOnTheConsole() {
    auto db = DBModule::globalDBModule();
    if (!db) return;
    if (!db->damagedFileKeptAs().empty())
        std::fprintf(stderr,
                     "fennowlark: the ride database \"%s\" was damaged and could not be opened; it is kept as \"%s\" "
                     "and a new, empty one was started\n",
                     platform::printableText(db->getDatabaseFilePath()).c_str(),
                     platform::printableText(db->damagedFileKeptAs()).c_str());
    if (!db->cannotWriteReason().empty())
        std::fprintf(stderr, "fennowlark: no ride can be recorded: %s\n",
                     platform::printableText(db->cannotWriteReason()).c_str());
}

// Shows the alerts for what went wrong before the first screen existed. At most three can come up:
// the file set aside, no recording possible, and damage met while reading.
void fennowlarkAppDelegate::showStorageFailures() {
    auto db = DBModule::globalDBModule();
    if (!db || storageFailuresShown_) return;
    // Set even if there is nothing to show, because it also tells tellDatabaseDamage() that alerts
    // may now appear directly. Damage met earlier is shown below through databaseDamageTold_,
    // damage met later by that method, so the rider sees one alert either way.
    storageFailuresShown_ = true;
    if (!db->damagedFileKeptAs().empty()) makeDamagedDatabaseAlert(db->damagedFileKeptAs())->show();
    if (!db->cannotWriteReason().empty()) makeCannotRecordAlert(db->cannotWriteReason())->show();
    if (databaseDamageTold_) makeDamageMetAlert(db->getDatabaseFilePath())->show();
}

// Subscribes first and checks afterwards, so damage that comes up in between is not lost. If both
// the notification and the check see it, databaseDamageTold_ lets only the first one speak.
void fennowlarkAppDelegate::watchDatabaseDamage() {
    std::weak_ptr<fennowlarkAppDelegate> weak = weak_from_this();
    observers_.add(platform::NotificationCenter::defaultCenter().addObserver(
        DBModule::kNotifyDatabaseDamaged, nullptr, [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->tellDatabaseDamage();
        }));
    observers_.add(platform::NotificationCenter::defaultCenter().addObserver(
        kNotifyStorageTablesMade, nullptr, [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->storageTablesMade();
        }));
    tellDatabaseDamage();  // met before anyone listened (the start-up's own reads)
}

void fennowlarkAppDelegate::storageTablesMade() {
    // The start found no user in tables a full disk kept from being made, and a rider who went on
    // without an account got none. Now there is one, as after a start with room: for the ride
    // starting with the tables too. On the login screen the rider's choice decides.
    auto manager = FrameworkManager::sharedFrameworkManager();
    auto db = DBModule::globalDBModule();
    // Someone who already has a current user keeps it; the local user only fills a gap.
    if (!manager || !db || manager->currentUser()) return;
    if (window_ && dynamic_cast<KVLoginModuleViewController*>(window_->rootViewController().get())) return;
    auto user = db->getLocalUser();
    if (!user) return;
    manager->setCurrentUser(user);
    // A ride already under way was started without a user, so it is assigned to the new one. A
    // ride whose lokalSessionID() is -1 is left out.
    if (auto ride = SessionModule::activeSession(); ride && ride->lokalSessionID() != -1) db->updateUserForSession(user, ride);
}

void fennowlarkAppDelegate::tellDatabaseDamage() {
    auto db = DBModule::globalDBModule();
    // Tells the damage once per delegate, however often the notification comes. With a count of 0
    // the flag stays false, so the first real damage is still reported.
    if (!db || db->damageMet() == 0 || databaseDamageTold_) return;
    databaseDamageTold_ = true;
    std::fprintf(stderr,
                 "fennowlark: the ride database \"%s\" is damaged: what lies in the damaged part cannot be read or "
                 "changed; its rides stay where they are, nothing was set aside or deleted\n",
                 platform::printableText(db->getDatabaseFilePath()).c_str());
    if (storageFailuresShown_) makeDamageMetAlert(db->getDatabaseFilePath())->show();
}

// Replaces the whole screen by the login. The delegate passes itself on to hear the result, and
// the button for going on without an account stays visible; that way out ends in the finish method
// below with a null model.
void fennowlarkAppDelegate::displayLoginView() {
    auto login = std::make_shared<KVLoginModuleViewController>();
    login->setLoginDelegate(std::static_pointer_cast<KVLoginModuleViewControllerDelegate>(shared_from_this()));
    login->setCustomRegisterViewControllers({});
    login->setHideRemindMeLaterButton(false);
    switchToViewController(login);
}

void fennowlarkAppDelegate::displaySwitchView() { switchToViewController(std::make_shared<SwitchViewController>()); }

// Swaps the root controller, so the previous screen is released unless something else holds it.
// Without a window the call does nothing, which lets the callers run in a windowless process.
void fennowlarkAppDelegate::switchToViewController(std::shared_ptr<ui::ViewController> vc) {
    if (!window_ || !vc) return;
    if (dynamic_cast<KVLoginModuleViewController*>(vc.get())) {
        // The login fades in over half a second. The lambda takes its own shared pointers to the
        // window and the controller, so both live until the swap has been made.
        auto window = window_;
        ui::Animation::transition(window.get(), 0.5, ui::Transition::CrossDissolve,
                                  [window, vc] { window->setRootViewController(vc); });
    } else {
        window_->setRootViewController(vc);
    }
    window_->makeKeyAndVisible();
}

// Looks one level deep: the controller presented by the root, or the root itself. A screen
// presented by that one is not found. The raw pointer gives no ownership, so use it at once or
// turn it into a shared pointer, and expect null without a window or root.
ui::ViewController* fennowlarkAppDelegate::topMostViewController() const {
    if (!window_ || !window_->rootViewController()) return nullptr;
    auto* root = window_->rootViewController().get();
    return root->presentedViewController() ? root->presentedViewController() : root;
}

void fennowlarkAppDelegate::disableApplicationIdleTimer() {
    // The timer repeats this every 45 seconds. Switching to false first makes the following true a
    // real change each time, where true on its own would only repeat the present value.
    ui::Application::shared().setIdleTimerDisabled(false);
    ui::Application::shared().setIdleTimerDisabled(true);
}

void fennowlarkAppDelegate::applicationDidBecomeActive() {
    AppStatistics::incrementAppStartCounter();
    std::weak_ptr<fennowlarkAppDelegate> weak = weak_from_this();
    // The timer is started anew, so the 45 seconds count from this activation and the one from the
    // start-up or an earlier activation does not run beside it.
    if (disableIdleTimer_ && disableIdleTimer_->isValid()) disableIdleTimer_->invalidate();
    disableIdleTimer_ = platform::Timer::scheduled(45.0, true, [weak] {
        if (auto self = weak.lock()) self->disableApplicationIdleTimer();
    });
    // Before the app has started, the request is left standing for appStartedAfterWait(). The mark
    // is cleared before the screen is shown, so whichever of the two comes first shows it and the
    // other finds nothing to do.
    if (appStartFinshed_ && mfpHandler_ && mfpHandler_->shouldDisplayMFPConnectViewController()) {
        mfpHandler_->setShouldDisplayMFPConnectViewController(false);
        showMFPConnectScreen();
    }
}

void fennowlarkAppDelegate::showMFPConnectScreen() {
    if (!mfpHandler_) return;
    auto nav = std::make_shared<KVUINavigationController>(mfpHandler_->myFitnessPalAccountViewController());
    nav->navigationBar().setTintColor(ui::Color::rgb255(65, 46, 34));
    std::weak_ptr<fennowlarkAppDelegate> weak = weak_from_this();
    // The button belongs to a controller inside nav. Holding nav strongly in its handler would
    // close a circle of owners, and the screen would stay in memory after it was dismissed.
    std::weak_ptr<ui::ViewController> shown = nav;
    nav->topViewController()->navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(
        ui::BarButtonItem::SystemItem::Done, [weak, shown](ui::BarButtonItem&) {
            auto self = weak.lock();
            if (auto screen = shown.lock(); self && screen) self->onMPConnectCancelButtonPressed(*screen);
        }));
    // Another screen may still be coming or going at this moment, so the presentation goes through
    // the helper that waits for its chance. With no top controller the connect screen is not
    // shown.
    if (auto* top = topMostViewController()) presentModalViewControllerAnimatedAsSoonAsPossible(top->shared_from_this(), nav);
}

void fennowlarkAppDelegate::onMPConnectCancelButtonPressed(ui::ViewController& screen) {
    // The connect screen itself, not whatever is on top by then: Done tapped twice leaves the
    // screen under it.
    screen.dismissViewController(true);
}

// Offers the address to each possible taker in turn. The Facebook side hears of every address
// through the notification; the localization module gets it only if there is no MyFitnessPal
// handler or that handler declined. The answer is true in each case, also when nobody wanted the
// address.
bool fennowlarkAppDelegate::applicationHandleOpenURL(const std::string& url) {
    platform::NotificationCenter::defaultCenter().postWithUserObject("kNotifyFacebookWithNewCredentialsWithUrl", this,
                                                                     platform::Value(url));
    if (!mfpHandler_ || !mfpHandler_->handleOpenURL(url)) KVLocalizationModule::handleOpenURL(url);
    return true;
}

void fennowlarkAppDelegate::applicationDidReceiveLocalNotification(const platform::Value& userInfo) {
    if (userInfo["kLocalNotificationType"].toInt() != 1) return;
    // Only a notification that meets the app in the background leads anywhere. In the foreground
    // the rider is not thrown out of the current screen, which could be a ride.
    if (ui::Application::shared().applicationState() != ui::Application::State::Background) return;
    auto db = DBModule::globalDBModule();
    // The database is asked again instead of using storedUserFound_, because a login or logout
    // since the start may have changed the answer. Without a stored user the login screen comes up
    // in place of the homepage.
    if (db && db->getUserData(db->getStdUserId())) ui::Application::shared().openURL(platform::Config::shared().value("productHomepageUrl"));
    else displayLoginView();
}

void fennowlarkAppDelegate::notifyUserCredentialsWrong() {
    // May come from the request queue: the work moves to the main loop, and after 2 s the
    // modal login (which has nothing to do here) would follow.
    platform::MainLoop::main().post([] { platform::MainLoop::main().callAfter(2.0, [] {}); });
}

// Shows the voice picker for the voices carried by the notification. It gets its own navigation
// controller, since it is presented over whatever is on top, and with no window or root it is
// dropped.
void fennowlarkAppDelegate::notifyUpdateVoices(const platform::Value& voices) {
    auto picker = std::make_shared<VoiceFBVoicePickerTableViewController>();
    picker->setVoicesToUpdate(voices);
    picker->setDidShownFromUpdateVoices(true);
    auto nav = std::make_shared<ui::NavigationController>(picker);
    nav->navigationBar().setTintColor(ui::Color::rgb255(65, 46, 34));
    if (auto* top = topMostViewController()) top->presentViewController(nav, true);
}

void fennowlarkAppDelegate::notifiedFBSessionInvalidated() {
    // The notification may be posted from another thread, while the code below changes views. Off
    // the main thread the method only queues itself there and returns; the second run passes this
    // check.
    if (!platform::MainLoop::main().isMainThread()) {
        std::weak_ptr<fennowlarkAppDelegate> weak = weak_from_this();
        platform::MainLoop::main().post([weak] {
            if (auto self = weak.lock()) self->notifiedFBSessionInvalidated();
        });
        return;
    }
    auto framework = KVFramework::sharedKVFramework();
    // Each link may be missing, and then the user counts as not social. The panel is opened with 0
    // for a signed-in Facebook user and with 1 for a local user, another account or none.
    auto delegate = framework ? framework->delegate() : nullptr;
    auto user = delegate ? delegate->currentUser() : nullptr;
    bool socialUser = user && !user->isLocal() && user->isFacebookUser();
    // A panel still on the screen is taken away first, so a second invalidation replaces it and
    // does not stack another one on top.
    if (reconnect_ && reconnect_->isViewLoaded()) reconnect_->view()->removeFromSuperview();
    reconnect_ = std::make_shared<ReconnectToFBViewController>(socialUser ? 0 : 1);
    reconnect_->setDelegate(std::static_pointer_cast<ReconnectToFBViewControllerDelegate>(shared_from_this()));
    // The panel is laid over the key window as a plain subview, not presented. The window thus
    // holds only the view, and reconnect_ has to keep the controller alive until it reports its
    // result.
    if (ui::Window* key = ui::Window::keyWindow()) key->addSubview(reconnect_->view());
}

// Acts on the rider's choice: 1 logs out, 0 asks Facebook for the login permissions again, and
// another value just closes the panel.
void fennowlarkAppDelegate::reconnectToFBViewControllerDidFinishWithResult(ReconnectToFBViewController& vc, int result) {
    if (result == 1) {
        if (auto manager = FrameworkManager::sharedFrameworkManager()) manager->logout();
    } else if (result == 0) {
        if (auto facebook = FacebookModule::sharedFacebookModule()) facebook->requestLoginPermissionsIfNeeded();
    }
    if (vc.isViewLoaded()) vc.view()->removeFromSuperview();
    // Comes last because reconnect_ may be the last owner of vc; after this line the reference
    // must not be used.
    reconnect_.reset();
}

void fennowlarkAppDelegate::appStarted() {
    // Set at once, not after the two seconds, so an activation during the wait may already show a
    // pending connect screen.
    appStartFinshed_ = true;
    std::weak_ptr<fennowlarkAppDelegate> weak = weak_from_this();
    platform::MainLoop::main().callAfter(2.0, [weak] {
        if (auto self = weak.lock()) self->appStartedAfterWait();
    });
}

namespace {
// Cuts a version into its parts: "3.2.1" gives "3", "2" and "1", and "3." gives "3" and an empty
// part. The list starts with one empty part, so even an empty text yields one entry and back() is
// valid.
std::vector<std::string> splitAtDots(const std::string& v) {
    std::vector<std::string> parts(1);
    for (char c : v) {
        if (c == '.') parts.emplace_back();
        else parts.back() += c;
    }
    return parts;
}

// The text with its first "%@" replaced (downloaded texts never reach printf).
std::string fillPlaceholder(std::string text, const std::string& value) {
    // "%@" is two characters long, hence the 2. "Whats new in %@" with "3.2" becomes "Whats new in
    // 3.2"; a text without the placeholder comes back unchanged.
    auto at = text.find("%@");
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
}
}  // namespace

void fennowlarkAppDelegate::appStartedAfterWait() {
    // The version message is put up first, and then the connect screen if one is still waiting.
    showWhatsNewIfTheVersionChanged();
    if (mfpHandler_ && mfpHandler_->shouldDisplayMFPConnectViewController()) {
        mfpHandler_->setShouldDisplayMFPConnectViewController(false);
        showMFPConnectScreen();
    }
}

// Compares the running version with the one last told and shows the news if the first or second
// part differs. It tests for difference, not for newer, so going back to an older version shows
// the message as well.
void fennowlarkAppDelegate::showWhatsNewIfTheVersionChanged() {
    auto manager = FrameworkManager::sharedFrameworkManager();
    auto* settings = manager ? dynamic_cast<FennowlarkSettings*>(manager->curSettings().get()) : nullptr;
    if (!settings) return;
    std::string current = platform::Bundle::main().infoValue("CFBundleShortVersionString").toString();
    std::string last = settings->lastShownWhatsNewPopup();
    // "0" stands for nothing told yet. The version is noted without a message, so the first start
    // stays quiet and later ones have something to compare with.
    if (last == "0") {
        settings->setLastShownWhatsNewPopup(current);
        settings->saveToUserDefaults();
        return;
    }
    if (current == last) return;
    auto a = splitAtDots(current), b = splitAtDots(last);
    // From "3.1.4" to "3.1.5" nothing is shown and the stored value stays "3.1.4", which still
    // matches on its first two parts; "3.2.0" then brings the message. A version without a dot,
    // such as "3", skips this test, so any change from it is announced.
    if (a.size() > 1 && b.size() > 1 && a[0] == b[0] && a[1] == b[1]) return;  // only a fix release
    // Through the text lookup, so a downloaded localization can word it too.
    auto& texts = *KVLocalization::sharedLocalization();
    std::string title = fillPlaceholder(
        texts.localizedStringWithKeyTableComment("Whats new in %@", "whatsNew",
                                                 "Whats new popup title. %@ here will be replaced with app version."),
        current);
    std::string message =
        texts.localizedStringWithKeyTableComment("Whats new text", "whatsNew", "Whats new in this Version text");
    ui::AlertView::make(title, message, {}, KVLocalizedString("OK", "OK"))->show();
    // Saved as soon as the alert is up, without waiting for OK, so the same version is not
    // announced again at the next start.
    settings->setLastShownWhatsNewPopup(current);
    settings->saveToUserDefaults();
}

// Makes the account that logged in the current user and returns an empty text, or else the reason
// why it could not be kept. An empty text also comes back when there is no database or no model,
// so it does not prove that the user changed.
std::string fennowlarkAppDelegate::userChangedTo(const std::shared_ptr<KVLoginUserModel>& model) {
    auto db = DBModule::globalDBModule();
    if (!db || !model) return {};
    // An account this device could not keep changes nothing here: the rider is told why.
    std::string why;
    const std::int32_t id = db->retrieveOrCreateLocalUserAccountForUserModel(model, &why);
    // A negative id means that no account was stored, so nothing is read back. If the id is valid
    // but the read finds no user, why may be empty, and the fixed sentence takes its place.
    auto user = id < 0 ? nullptr : db->getUserData(id);
    if (!user) return why.empty() ? "the account could not be read back from the ride database" : why;
    auto manager = FrameworkManager::sharedFrameworkManager();
    manager->setCurrentUser(user);
    // The account's unit system becomes the rider's.
    if (auto settings = manager->curSettings()) settings->setIsMetric(model->isMetric());
    platform::Analytics::shared().logEvent("App.Login",
                                           {{"LoginType", model->isFacebookUser() ? "Facebook" : "Normal"}});
    return {};
}

void fennowlarkAppDelegate::loginModuleViewControllerDidFinishWithUserModel(KVLoginModuleViewController&,
                                                                           const std::shared_ptr<KVLoginUserModel>& model) {
    // A null model means the login ended without an account: the device's local user becomes
    // current, so the main screen has someone to work for. With a model nothing is set here;
    // making that account current is the work of userChangedTo().
    if (!model)
        if (auto db = DBModule::globalDBModule()) FrameworkManager::sharedFrameworkManager()->setCurrentUser(db->getLocalUser());
    displaySwitchView();
}

// The composer is closed whatever came of the mail; neither the result nor the error text is
// looked at.
void fennowlarkAppDelegate::mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& mc,
                                                                     ui::MailComposeResult, const std::string&) {
    mc.dismissViewController(true);
}
