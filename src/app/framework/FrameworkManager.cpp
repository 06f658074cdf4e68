/*
 * Builds the application's one manager, joins settings, database, configuration and modules into
 * the recording framework, and then answers that framework as its delegate. The first
 * sharedFrameworkManager() stores the object and runs start(), which makes the settings and the
 * database before the framework because it hands both over. From then on control comes in through
 * delegate calls and notifications, and goes out to the screens through presenters kept in a
 * process-wide record. Logout and the credential calls combine the current user, the database and
 * the Facebook module.
 */
#include "app/framework/FrameworkManager.h"

#include <functional>

#include "app/database/DBModule.h"
#include "app/elements/StorageAlerts.h"
#include "app/settings/FennowlarkSettings.h"
#include "app/social/KVPostController.h"
#include "app/stats/LocalNotificationManager.h"
#include "app/stats/UsageEventModule.h"
#include "framework/analysis/KVFGradeModule.h"
#include "framework/analysis/KVFSplitCalculator.h"
#include "framework/common/KVLocalization.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVMessageEditingViewDelegate.h"
#include "framework/core/KVNotifications.h"
#include "framework/distance/KVDistanceModule.h"
#include "framework/elevation/KVElevationModule.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/rate/KVKudomat.h"
#include "framework/gps/GPSModule.h"
#include "framework/device/BatteryModule.h"
#include "framework/social/FacebookModule.h"
#include "framework/device/KVAudioSessionModule.h"
#include "framework/sensors/KVCadenceModule.h"
#include "framework/server/KVFInternetReachabilityModule.h"
#include "framework/modules/KVFRouteModule.h"
#include "framework/sensors/KVHeartrateModule.h"
#include "framework/device/KVMusicPlayerModule.h"
#include "framework/sensors/KVSensorModule.h"
#include "framework/server/KVServerModule.h"
#include "framework/server/KVWeatherModule.h"
#include "framework/server/KViCloudModule.h"
#include "framework/server/LiveTrackingModule.h"
#include "framework/device/RemoteControlModule.h"
#include "framework/social/TwitterModule.h"
#include "framework/voice/VoiceFeedbackModule.h"
#include "framework/records/KVFRoute.h"
#include "framework/records/KVLoginUserModel.h"
#include "framework/records/KVRecordPool.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVUser.h"
#include "framework/session/SessionModule.h"
#include "framework/speed/KVSpeedModule.h"
#include "platform/Crypto.h"
#include "platform/MainLoop.h"
#include "platform/audio/MusicLibrary.h"
#include "platform/social/SocialGraphSession.h"
#include "ui/ActivityOverlayView.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/Window.h"

namespace {

struct Shared {
    // Recursive because start() runs with this lock held and calls sharedFrameworkManager() again
    // on the same thread; a plain mutex would deadlock there.
    std::recursive_mutex mutex;
    std::shared_ptr<FrameworkManager> instance;
    FrameworkManager::SettingsSource settingsSource;
    std::function<void()> sensorDialogPresenter;
    std::function<void(std::shared_ptr<KVLoginUserModel>)> reloginPresenter;
};

Shared& shared() {
    // Made on first use and never deleted, so it can still be reached while other statics are
    // being destroyed at exit.
    static Shared* s = new Shared;  // lives for the process, like the manager
    return *s;
}

// Puts value in place of the first two "%@" marks. A text with one mark or none is fine, since the
// loop stops when it finds no more; a third mark would stay as it is.
std::string fillTwice(std::string format, const std::string& value) {
    for (int i = 0; i < 2; ++i) {
        const auto at = format.find("%@");
        if (at == std::string::npos) break;
        format.replace(at, 2, value);
    }
    return format;
}

}  // namespace

std::shared_ptr<FrameworkManager> FrameworkManager::sharedFrameworkManager() {
    Shared& s = shared();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    if (!s.instance) {
        // Kept before the set-up runs: the framework start asks for the manager again.
        s.instance = std::shared_ptr<FrameworkManager>(new FrameworkManager);
        s.instance->start();
    }
    return s.instance;
}

// Never creates the manager, so callers must be ready for null.
std::shared_ptr<FrameworkManager> FrameworkManager::existingFrameworkManager() {
    Shared& s = shared();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    return s.instance;
}

// The make function is read once, in start(), so it has to be set before the manager exists. The
// save function is looked up at each saveSettings().
void FrameworkManager::setSettingsSource(SettingsSource source) {
    std::lock_guard<std::recursive_mutex> lock(shared().mutex);
    shared().settingsSource = std::move(source);
}

// Looked up each time a dongle is reported, so it may be set after the manager has started. Until
// then no dialog opens.
void FrameworkManager::setSensorDialogPresenter(std::function<void()> present) {
    std::lock_guard<std::recursive_mutex> lock(shared().mutex);
    shared().sensorDialogPresenter = std::move(present);
}

void FrameworkManager::setReloginPresenter(std::function<void(std::shared_ptr<KVLoginUserModel>)> present) {
    std::lock_guard<std::recursive_mutex> lock(shared().mutex);
    shared().reloginPresenter = std::move(present);
}

void FrameworkManager::resetForTesting() {
    // Takes over the instance under the lock and lets go of it when this function returns, so the
    // manager's destructor, if this was the last reference, runs after the framework reset and
    // without the lock held.
    std::shared_ptr<FrameworkManager> old;
    {
        std::lock_guard<std::recursive_mutex> lock(shared().mutex);
        old = std::move(shared().instance);
        shared().instance.reset();
    }
    KVFramework::resetForTesting();
}

std::vector<KVModuleClass> FrameworkManager::applicationModuleClasses() {
    // The list has 23 entries for 22 classes, because KVSpeedModule stands second and again
    // sixteenth. Taking out the repeat would lose the second pass noted beside it.
    return {KVDistanceModule::moduleClass(),
            KVSpeedModule::moduleClass(),
            KVElevationModule::moduleClass(),
            GPSModule::moduleClass(),
            SessionModule::moduleClass(),
            KVAudioSessionModule::moduleClass(),
            VoiceFeedbackModule::moduleClass(),
            RemoteControlModule::moduleClass(),
            TwitterModule::moduleClass(),
            FacebookModule::moduleClass(),
            KVFInternetReachabilityModule::moduleClass(),
            KVServerModule::moduleClass(),
            BatteryModule::moduleClass(),
            KVHeartrateModule::moduleClass(),
            KVCadenceModule::moduleClass(),
            KVSpeedModule::moduleClass(),  // again: delegate and settings once more
            LiveTrackingModule::moduleClass(),
            KVSensorModule::moduleClass(),
            KVWeatherModule::moduleClass(),
            KVMusicPlayerModule::moduleClass(),
            KViCloudModule::moduleClass(),
            KVFRouteModule::moduleClass(),
            KVFGradeModule::moduleClass()};
}

// Runs once per instance, under the shared lock, with the instance already stored. The framework
// gets its settings, storage and addresses before its modules are initialized, so a module can use
// them as it starts.
void FrameworkManager::start() {
    // Still false when start() returns; it becomes true only through setAppStartHadFinished().
    appStartHadFinished_ = false;

    // Settings: registered defaults, stored values and upgrades happen in their construction.
    auto source = shared().settingsSource;
    curSettings_ = source.make ? source.make() : std::make_shared<FennowlarkSettings>();

    // The observers are in place before the modules start, so a notification posted during their
    // start already finds the manager.
    registerNotifications();
    database_ = DBModule::globalDBModule();

    const platform::Config& cfg = config();
    auto framework = KVFramework::sharedKVFramework();
    framework->setSessionLinkFormatString(cfg.value("sessionLinkFormatString"));
    framework->setProductHomepageUrl(cfg.value("productHomepageUrl"));
    framework->setProductHomepageText(cfg.value("productHomepageText"));
    framework->setProductAppName(cfg.value("productAppName"));
    framework->setWebPortalBaseUrl(cfg.value("webPortalBaseUrl"));
    framework->setServerBaseUrl(cfg.value("serverBaseUrl"));
    framework->setFacebookAppId(cfg.value("facebookAppId"));
    framework->setTwitterConsumerKey(cfg.value("twitterConsumerKey"));
    framework->setTwitterConsumerSecret(cfg.value("twitterConsumerSecret"));
    framework->setBitlyApiKey(cfg.value("bitlyApiKey"));
    framework->setBitlyApiLogin(cfg.value("bitlyApiLogin"));
    framework->setRouteStaticMapUrlFormat(cfg.value("routeStaticMapUrlFormat"));
    framework->setVfbVoicesDownloadURLExtension(cfg.value("vfbVoicesDownloadURLExtension"));
    framework->setFacebookDialogBaseUrl(cfg.value("facebookDialogBaseUrl"));
    framework->setFacebookGraphBaseUrl(cfg.value("facebookGraphBaseUrl"));
    framework->setFacebookUrlSchemeSuffix(cfg.value("fbLocalAppId"));
    framework->setTwitterApiBaseUrl(cfg.value("twitterApiBaseUrl"));
    framework->setBitlyApiBaseUrl(cfg.value("bitlyApiBaseUrl"));
    framework->setWeatherServiceBaseUrl(cfg.value("weatherServiceBaseUrl"));
    framework->setWeatherServiceApiKey(cfg.value("weatherServiceApiKey"));
    // The social network's login page and the rating prompt's store page open outside the
    // program, as any address does.
    platform::social::SocialGraphSession::setURLOpener(
        [](const std::string& address) { return ui::Application::shared().openURL(address); });
    KVKudomat::setURLOpener([](const std::string& address) { return ui::Application::shared().openURL(address); });
    // What the opener tells the rider about an address no program takes, in the rider's language.
    ui::Application::shared().setTextLookup([](const std::string& key) { return KVLocalizedString(key, key); });

    // The music player module looks up the power song in the library as it starts.
    if (auto* fennowlark = dynamic_cast<FennowlarkSettings*>(curSettings_.get()))
        platform::MusicLibrary::shared().setFolder(fennowlark->musicFolder());

    // The nested sharedFrameworkManager() finds the stored instance and returns it at once instead
    // of starting a second one.
    framework->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
        sharedFrameworkManager(), curSettings_, database_, applicationModuleClasses());

    if (auto server = KVServerModule::sharedKVServerModule()) {
        server->setDetailedKVDisplayLogs(true);
        // The request waits one second, and the module is looked up again when the time comes, so
        // nothing is asked if it has gone by then.
        platform::MainLoop::main().callAfter(1.0, [] {
            if (auto s = KVServerModule::sharedKVServerModule()) s->requestSettings();
        });
    }
    // Each kind of sensor is activated on the listener before listening begins. Without a sensor
    // module the whole block is skipped, as the server and weather blocks are without theirs.
    if (auto sensors = KVSensorModule::sharedKVSensorModule()) {
        auto listener = sensors->wahooListener();
        listener->activateHeartrateSensor();
        listener->activateCadenceSensor();
        listener->activateSpeedSensor();
        sensors->startListening();
    }
    if (auto weather = KVWeatherModule::sharedKVWeatherModule()) {
        weather->setUpdateWeatherWhenAppBecomesActive(true);
        weather->startListeningForWeather();
    }
    usageEventModule_ = std::make_shared<UsageEventModule>();
    localNotificationManager_ = std::make_shared<LocalNotificationManager>();
    // The flag starts out false and is raised at the end of the set-up, so a dongle reported
    // earlier opens no dialog unless the enabling notification came first.
    shouldShowSensorDialog_ = true;
}

void FrameworkManager::registerNotifications() {
    auto& center = platform::NotificationCenter::defaultCenter();
    // The manager lives for the process; its observers go with it.
    observers_.add(center.addObserver(kNotifyDongleConnected, nullptr, [this](const platform::Notification&) {
        dongleConnected();
    }));
    observers_.add(center.addObserver(kNotifyEnableShowSensorDialog, nullptr,
                                      [this](const platform::Notification&) { enableShowSensorDialog(); }));
    observers_.add(center.addObserver(kNotifyDisableShowSensorDialog, nullptr,
                                      [this](const platform::Notification&) { disableShowSensorDialog(); }));
    observers_.add(center.addObserver(kNotifyUserCredentialsWrong, nullptr, [this](const platform::Notification&) {
        notifiedUserCredentialsWrong();
    }));
    // Another music folder: the library is read from there from now on.
    observers_.add(center.addObserver(kNotifySettingsData, nullptr, [](const platform::Notification& n) {
        if (n.userInfo.contains("musicFolder")) platform::MusicLibrary::shared().setFolder(n.userInfo["musicFolder"].toString());
    }));
}

// A save function from the SettingsSource takes precedence over the settings' own saving. With
// neither that function nor FennowlarkSettings, nothing is stored.
void FrameworkManager::saveSettings() {
    if (!curSettings_) return;
    if (auto save = shared().settingsSource.save) {
        save(*curSettings_);
    } else if (auto* fennowlark = dynamic_cast<FennowlarkSettings*>(curSettings_.get())) {
        fennowlark->saveToUserDefaults();
    }
}

void FrameworkManager::showMessageEditingViewForMessageDelegate(const std::string& message,
                                                                std::weak_ptr<KVMessageEditingViewDelegate> delegate) {
    // Without a window (headless) no one can edit: the post is cancelled, so nothing is sent.
    if (KVPostController::showForEditingDelegate(message, delegate)) return;
    // The delegate hears of the cancellation only if it still exists; the message is then dropped.
    if (auto d = delegate.lock()) d->didCancelEditing();
}

void FrameworkManager::logout() {
    // The device forgets the account before the rider is shown logged out: a mark left in the
    // database logs them in again at the next start, so a mark that cannot be cleared keeps them
    // logged in, told why. A rider without a marked account has nothing to forget.
    if (database_ && database_->getStdUserId() != -1 && database_->resetStdUser() < 0) {
        makeLogoutNotSavedAlert(database_->lastWriteFailureReason())->show();
        return;
    }
    // Posted while currentUser_ is still set, so a handler that runs during the post can still ask
    // who is leaving.
    postNotificationNameObjectUserObject(kNotifyLogout, this);
    // The kind of account is read from currentUser_, so this has to come before the reset below.
    // Other accounts leave the Facebook token untouched.
    if (currentUser_ && currentUser_->isFacebookUser())
        if (auto facebook = FacebookModule::sharedFacebookModule()) facebook->clearLocalAccessToken();
    currentUser_.reset();
}

std::string FrameworkManager::getAppAuthTokenDateString(const std::string& appKey, const std::string& dateString) {
    // With key "k", secret "s" and date "d" the hashed text is "--k--s--d--". The digest depends
    // on every dash and on the order of the parts, so both ends must build the same text.
    return platform::crypto::sha1Hex("--" + appKey + "--" + getAppSecret() + "--" + dateString + "--");
}

namespace {
// The framework's messages go over the key window; views are touched on the main loop only.
void onKeyWindow(std::function<void(ui::Window&)> show) {
    // The key window is looked up when this runs, not when it is queued. Without one the message
    // is not drawn.
    auto run = [show = std::move(show)] {
        if (ui::Window* window = ui::Window::keyWindow()) show(*window);
    };
    // On the main thread the overlay changes before the call returns; from another thread it
    // changes later, when the loop gets to it.
    if (platform::MainLoop::main().isMainThread()) run();
    else platform::MainLoop::main().post(std::move(run));
}
}  // namespace

void FrameworkManager::displayActivityWithText(const std::string& text) {
    // The text and the error flag are set at once by the caller, so activityText() answers
    // correctly even when no window shows the overlay. The lambda keeps its own copy of the text
    // because it may run after this call has ended.
    activityText_ = text;
    activityIsError_ = false;
    onKeyWindow([text](ui::Window& window) { window.addOverlay(ui::ActivityOverlayView::showActivity(window, text)); });
}

void FrameworkManager::displayErrorWithText(const std::string& text) {
    activityText_ = text;
    activityIsError_ = true;
    // An error fades by itself: nothing in the framework hides it afterwards.
    onKeyWindow([text](ui::Window& window) { window.addOverlay(ui::ActivityOverlayView::showError(window, text)); });
}

void FrameworkManager::hideActivity() {
    // An empty text is what marks the overlay as hidden for activityText().
    activityText_.clear();
    activityIsError_ = false;
    onKeyWindow([](ui::Window& window) { ui::ActivityOverlayView::hide(window); });
}

std::shared_ptr<KVSession> FrameworkManager::newSession() { return std::make_shared<KVSession>(); }
// A ride makes one of each per second or so, for hours: records come in chunks.
std::shared_ptr<KVLocation> FrameworkManager::newLocation() { return KVRecordPool<KVLocation>::makeOnThisThread(); }
// Taken from the pool of the calling thread, like the other sample records here, whereas sessions
// and routes are allocated singly.
std::shared_ptr<KVHeartrate> FrameworkManager::newHeartrate() { return KVRecordPool<KVHeartrate>::makeOnThisThread(); }
std::shared_ptr<KVCadence> FrameworkManager::newCadence() { return KVRecordPool<KVCadence>::makeOnThisThread(); }
std::shared_ptr<KVSpeed> FrameworkManager::newSpeed() { return KVRecordPool<KVSpeed>::makeOnThisThread(); }
std::shared_ptr<KVElevation> FrameworkManager::newElevation() { return KVRecordPool<KVElevation>::makeOnThisThread(); }
std::shared_ptr<KVFRouteProtocol> FrameworkManager::newRoute() { return std::make_shared<KVFRoute>(); }
std::shared_ptr<KVFSplitCalculator> FrameworkManager::newSplitCalculator() {
    // Each call makes a new calculator with all split calculations already added, so two callers
    // share no running totals.
    auto calculator = std::make_shared<KVFSplitCalculator>(100.0f);
    calculator->addCalculations(KVFSplitCalculator::allSplitCalculations());
    return calculator;
}

void FrameworkManager::userUpdatedWithDataFromServer(const std::shared_ptr<KVUser>& user) {
    // Without a database or a user the update is ignored silently.
    if (database_ && user) database_->updateUserData(user);
}

void FrameworkManager::userDeniedAccessToGPSLocation() {
    auto& l = *KVLocalization::sharedLocalization();
    const std::string appName = KVFramework::sharedKVFramework()->productAppName();
    // The sentence names the app twice, and both marks get the same name. The marks are filled
    // after the translation is looked up, because the key must match the text with "%@" still in
    // it.
    const std::string message = fillTwice(
        l.localizedStringWithKeyComment(
            "If you want to record your sport activities you have to allow %@ to use your current location! You can "
            "allow %@ to use your location by going to Settings->Privacy->Location Services.",
            "Alert to tell user that location services are disabled for ambrevold and he has to allow it in the settings"),
        appName);
    auto alert = ui::AlertView::make(l.localizedStringWithKeyComment("Denied using your location!", ""), message, {},
                                     l.localizedStringWithKeyComment("OK", "OK"));
    alert->show();
}

void FrameworkManager::dongleConnected() {
    if (auto sensors = KVSensorModule::sharedKVSensorModule()) {
        // One paired sensor among these four type codes is enough to keep the dialog away. Without
        // a sensor module this test is skipped and the flag below decides alone.
        for (int code : {32, 2, 4, 8})
            if (sensors->wahooListener()->isSensorPairedOfType(code)) return;
    }
    if (!shouldShowSensorDialog_) return;
    if (auto present = shared().sensorDialogPresenter) present();
}

void FrameworkManager::notifiedUserCredentialsWrong() {
    auto& loop = platform::MainLoop::main();
    if (!loop.isMainThread()) {
        // The call is repeated on the main loop, because what follows may open a screen. The weak
        // pointer lets a queued call lapse if the manager has gone in the meantime.
        std::weak_ptr<FrameworkManager> weak = weak_from_this();
        loop.post([weak] {
            if (auto self = weak.lock()) self->notifiedUserCredentialsWrong();
        });
        return;
    }
    // The user is asked of the server module's delegate, and stays null when there is no module or
    // no delegate; the code then goes on to the ordinary login.
    std::shared_ptr<KVUser> user;
    if (auto server = KVServerModule::sharedKVServerModule())
        if (auto delegate = server->delegate()) user = delegate->currentUser();
    if (user && user->isFacebookUser()) {
        if (auto facebook = FacebookModule::sharedFacebookModule()) facebook->clearLocalAccessToken();
        // A Facebook account ends here: its token is cleared and the notification sent, and the
        // login screen is not presented.
        postNotificationNameObjectUserObject(kNotifyFacebookSessionInvalidated, this);
        return;
    }
    // The model is null without a database, and the presenter is called with it all the same, so
    // it has to accept null.
    auto model = database_ ? database_->userModelFromCurrentUser() : nullptr;
    // The unit choice comes from the current settings and overrides what the model was made with.
    if (model && curSettings_) model->setIsMetric(curSettings_->isMetric());
    if (auto present = shared().reloginPresenter) present(model);
}

std::string FrameworkManager::userChangedTo(const std::shared_ptr<KVLoginUserModel>& model) {
    // An empty answer also comes back when the database, the model or the current user is missing,
    // and nothing is written then.
    if (!database_ || !model || !currentUser_) return {};
    std::string why;
    // The record is found by the current user's id, while email, password and account kind come
    // from the model, so a changed email still updates the same account.
    database_->updateUserWithEmailAndPasswordIsFacebookUser(currentUser_->userId(), model->email(), model->password(),
                                                            model->isFacebookUser(), &why);
    return why;
}

std::shared_ptr<SunStatistic> FrameworkManager::sunStatistic() {
    const double now = platform::MainLoop::main().now();
    // 43200 seconds are 12 hours: a statistic made at second 100000 is given out up to second
    // 143200, and the first call after that makes a new one.
    if (sunStatistic_ && sunStatistic_->basedOnDate().secondsSince1970 >= now - 43200.0) return sunStatistic_;
    // The place is fixed together with the time. Without a GPS module or a location the statistic
    // is made with no coordinate.
    std::optional<SunCoordinate> here;
    if (auto gps = GPSModule::sharedGPSModule())
        if (auto location = gps->mostRecentLocation()) here = SunCoordinate{location->latitude, location->longitude};
    sunStatistic_ = std::make_shared<SunStatistic>(platform::Date{now}, here);
    return sunStatistic_;
}
