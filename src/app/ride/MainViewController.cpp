#include "app/ride/MainViewController.h"

#include <algorithm>

#include "app/settingskit/VESKAppSettingsViewController.h"
#include "app/settingsscreens/SettingsScreens.h"

#include "app/database/DBModule.h"
#include "app/elements/StorageAlerts.h"
#include "app/framework/FrameworkManager.h"
#include "app/grid/KVDataViewDefaults.h"
#include "app/map/KVUMapTraceModel.h"
#include "app/music/MusicNavigationController.h"
#include "app/ride/GeotaggingController.h"
#include "app/ride/KVHeaderBarView.h"
#include "app/ride/KVRideTabLiveMap.h"
#include "framework/records/KVFRouteProtocol.h"
#include "framework/server/KVWeatherForecast.h"
#include "framework/server/KVWeatherModule.h"
#include "framework/gps/GPSModule.h"
#include "platform/UserDefaults.h"
#include "platform/analytics/Analytics.h"
#include "app/settings/FennowlarkSettings.h"
#include "app/tools/Tools.h"
#include "framework/common/KVSportTypesHelper.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/core/KVNotifications.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVSessionPause.h"
#include "framework/records/KVUser.h"
#include "framework/server/KVNotificationModule.h"
#include "framework/server/LiveTrackingModule.h"
#include "framework/session/SessionModule.h"
#include "framework/social/FacebookModule.h"
#include "platform/location/Location.h"
#include "ui/Animation.h"
#include "ui/ImageLibrary.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/TabBarController.h"
#include "ui/TextLayout.h"
#include "ui/Window.h"

namespace {
std::shared_ptr<KVFrameworkSettings> tabSettings() {
    auto framework = KVFramework::sharedKVFramework();
    return framework ? framework->settings() : nullptr;
}
FennowlarkSettings* tabAppSettings() { return dynamic_cast<FennowlarkSettings*>(tabSettings().get()); }
// Why the database the ride would go into cannot take it; empty when it can.
std::string tabCannotRecordReason() {
    auto framework = KVFramework::sharedKVFramework();
    auto* db = framework ? dynamic_cast<DBModule*>(framework->storage().get()) : nullptr;
    return db ? db->cannotWriteReason() : std::string();
}
bool tabCountdownOnStartEnabled() {
    auto* s = tabAppSettings();
    return s && s->countdownOnStartEnabled();
}
std::shared_ptr<KVUser> tabCurrentUser() {
    auto framework = KVFramework::sharedKVFramework();
    auto delegate = framework ? framework->delegate() : nullptr;
    return delegate ? delegate->currentUser() : nullptr;
}
ui::Color tabBarTint() { return ui::Color(65 / 255.0f, 46 / 255.0f, 34 / 255.0f, 1.0f); }
void tabPost(const char* name, const void* sender) { platform::NotificationCenter::defaultCenter().post(name, sender); }
void tabSay(const void* sender, const char* key) {
    postNotificationNameObjectUserObject(kNotifyVoiceFeedbackTextWithObject, sender, platform::Value(std::string(key)));
}
}  // namespace

MainViewController::MainViewController() : ui::ViewController("MainViewController") {
    setTitle(KVLocalizedString("Session", "Session"));
}

MainViewController::~MainViewController() {
    if (countdownView_) countdownView_->setDelegate(nullptr);
    if (sportTypeChooser_) sportTypeChooser_->setDelegate(nullptr);
    if (listeningToFacebook_)
        if (auto facebook = FacebookModule::sharedFacebookModule()) facebook->removeDelegate(this);
    if (actionButtonView_) actionButtonView_->setDelegate(nullptr);
    if (mapView_) mapView_->resetMap();
}

// What the screen's layout resource holds: the start control, the grid button, the route label
// and the cancel-route button, and the map's place.
void MainViewController::loadView() {
    ui::ViewController::loadView();
    view()->setBackgroundColor(ui::Color(0.1f, 0.1f, 0.1f, 1));
    startButton_ = ui::Button::make(ui::Button::Type::Custom, {70, 300, 180, 54});
    startButton_->setBackgroundImage(ui::ImageLibrary::shared().image("button_start"));
    startButton_->setTitleColor(ui::Color::white());
    startButton_->titleLabel().setFont(ui::Font::bold(24));
    startButton_->addTarget([this](ui::Control&) { startButtonClicked(); }, ui::TouchUpInside);
    toggleDataGridButton_ = ui::Button::make(ui::Button::Type::Custom, {138, 190, 44, 44});
    // A bare tap area: the grid draws the arrows (turned while the map is enlarged) below it.
    // The route's name sits in the lower part of the start control once that is raised, the
    // cancel button below it.
    cancelUsingRouteButton_ = ui::Button::make(ui::Button::Type::Custom, {75, 326, 170, 30});
    cancelUsingRouteButton_->titleLabel().setFont(ui::Font::bold(12));
    routeTitleLabel_ = std::make_shared<ui::Label>(ui::Rect{70, 334, 180, 18});
    routeTitleLabel_->setTextColor(ui::Color::white());
    routeTitleLabel_->setBackgroundColor(std::nullopt);
    routeTitleLabel_->setFont(ui::Font::system(13));
    routeTitleLabel_->setTextAlignment(ui::TextAlignment::Center);
    routeTitleLabel_->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    routeIconImageView_ = std::make_shared<ui::ImageView>(ui::ImageLibrary::shared().image("history_icon_route"));
    routeIconImageView_->setFrame({60, 335, 16, 16});
    routeIconImageView_->setBackgroundColor(std::nullopt);
    routeIconImageView_->setAlpha(0);
    chooseWorkoutButton_ = ui::Button::make(ui::Button::Type::Custom, workoutButtonFrameVisible());
    mapView_ = std::make_shared<KVUMapView>();
    // The layout's views lie under everything viewDidLoad adds: the grid with its value picker
    // opens over the start control, raised or not.
    for (const ui::View::Ptr& v : {ui::View::Ptr(mapView_), ui::View::Ptr(startButton_), ui::View::Ptr(routeTitleLabel_),
                                   ui::View::Ptr(routeIconImageView_), ui::View::Ptr(cancelUsingRouteButton_),
                                   ui::View::Ptr(chooseWorkoutButton_), ui::View::Ptr(toggleDataGridButton_)})
        view()->addSubview(v);
}

void MainViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    sessionTypeChooser_ = std::make_shared<SessionTypeChooser>();
    sessionTypeChooser_->setChoosenNotificationId(kNotifySessionRequestStart);

    // The header bar: the fix state, compass and weather, and the panel below it.
    headerBar_ = std::make_shared<KVHeaderBarView>(ui::Rect{0, 0, 320, kHeaderBarHeight}, ui::Image::named("toolbar_top.png"));
    headerBarView_ = headerBar_;

    setMapViewFrames();
    initializeMapView();
    liveMap_ = std::make_shared<KVRideTabLiveMap>(mapView_, KVRideTabFrames{mapViewFrameLarge_, mapViewFrameSmall_,
                                                                           dataGridContainerFrameVisible(),
                                                                           {0, kHeaderBarHeight + 52 - 178, 320, 72},
                                                                           toggleDataGridButtonFrameVisible(),
                                                                           {120, 50, 80, 80}});
    liveMap_->setButtons(zoomToFitButton_, showOptionsButton_, nullptr);

    actionButtonView_ = std::make_shared<ActionButtonView>();
    actionButtonView_->setDelegate(this);
    dataGridContainer_ = std::make_shared<KVDataGridContainer>(dataGridContainerFrameVisible());

    startButton_->imageView().setHidden(true);
    dataGridContainer_->dataGrid().setSettingsButtonPosition({1, 2});
    KVDataViewDefaults::retrieveDataGridViewSetupFromDocumentsForDataGridView(dataGridContainer_->dataGrid());

    actionButtonView_->setFrame(actionButtonViewFrameVisible());
    dataGridContainer_->addSubview(actionButtonView_);
    dataGridContainer_->sendSubviewToBack(actionButtonView_.get());
    view()->addSubview(dataGridContainer_);
    chooseWorkoutButton_->setFrame(workoutButtonFrameVisible());

    toggleDataGridButton_->setFrame(toggleDataGridButtonFrameVisible());
    view()->bringSubviewToFront(toggleDataGridButton_.get());

    if (auto weather = KVWeatherModule::sharedKVWeatherModule()) headerBar_->setWeather(weather->weatherForecast());
    view()->addSubview(headerBarView_);

    // The live split and elevation views cover the grid and the map when shown.
    splitViewContainer_ = std::make_shared<ui::View>(ui::Rect{0, kHeaderBarHeight, 320, view()->bounds().height() - kHeaderBarHeight});
    splitViewContainer_->setBackgroundColor(std::nullopt);
    splitViewContainer_->setHidden(true);
    view()->addSubview(splitViewContainer_);

    toggleWeatherOverlayButton_ = ui::Button::make(ui::Button::Type::Custom, toggleWeatherOverlayButtonFrameSmall());
    // The first time the tab comes up the weather panel shows itself once, so that the rider
    // learns what the small symbol in the header bar opens.
    auto& defaults = platform::UserDefaults::standard();
    if (!defaults.boolForKey(kWeatherIconAlreadyShownKey)) {
        toggleWeatherOverlayButtonTaped();
        defaults.setBool(kWeatherIconAlreadyShownKey, true);
    }
    toggleWeatherOverlayButton_->addTarget([this](ui::Control&) { toggleWeatherOverlayButtonTaped(); }, ui::TouchDown);
    view()->addSubview(toggleWeatherOverlayButton_);
    liveMap_->setGrid(dataGridContainer_, toggleDataGridButton_);
    toggleDataGridButton_->addTarget([this](ui::Control&) { toggleDataGridButtonClicked(); }, ui::TouchUpInside);
    cancelUsingRouteButton_->addTarget([this](ui::Control&) { cancelUsingRouteButtonClicked(); }, ui::TouchUpInside);

    const ui::Image cancelBackground = ui::ImageLibrary::shared().image("button_cancel_route").stretchable(15, 15);
    cancelUsingRouteButton_->setBackgroundImage(cancelBackground);
    cancelUsingRouteButton_->setBackgroundImage(cancelBackground, ui::StateHighlighted);
    cancelUsingRouteButton_->setTitleColor(ui::Color::white());
    cancelUsingRouteButton_->setTitleShadowColor(ui::Color(0, 0, 0, 0.5f));
    const float routeAlpha = routeUsedForSession_ ? 1 : 0;
    cancelUsingRouteButton_->setAlpha(routeAlpha);
    routeTitleLabel_->setAlpha(routeAlpha);

    if (viewDidUnloadWasCalled_) {
        dataGridContainer_->dataGrid().updateDataViews();
        if (isRunning_) {
            hideStartButtonAnimated(false);
            actionButtonView_->switchToDuringSessionModeAnimated(false);
            createTrace();
            hideWorkoutButtonAnimated(false);
        } else {
            resetSession();
        }
        // The new header bar would show no fix until the next one arrives.
        if (auto gps = GPSModule::sharedGPSModule()) {
            const auto& fix = isRunning_ ? gps->lastUsedLocation() : gps->mostRecentLocation();
            if (fix) headerBar_->restoreGPSSignalViewToFix(fix->horizontalAccuracy, fix->timestamp);
        }
    } else {
        resetSession();
    }
    viewDidUnloadWasCalled_ = false;
    localizeUI();
    registerNotifications();
    KVNotificationModule::sharedKVNotificationModule()->requestMe();
}

void MainViewController::viewDidUnload() {
    observers_.clear();
    if (actionButtonView_) actionButtonView_->setDelegate(nullptr);
    if (mapView_) mapView_->resetMap();
    mapView_.reset();
    startButton_.reset();
    toggleDataGridButton_.reset();
    toggleWeatherOverlayButton_.reset();
    cancelUsingRouteButton_.reset();
    chooseWorkoutButton_.reset();
    routeIconImageView_.reset();
    dataGridContainer_.reset();
    headerBarView_.reset();
    headerBar_.reset();
    liveMap_.reset();
    zoomToFitButton_.reset();
    showOptionsButton_.reset();
    splitViewContainer_.reset();
    sessionTypeChooser_.reset();
    actionButtonView_.reset();
    routeTitleLabel_.reset();
    sessionTrace_.reset();
    setView(nullptr);
    viewDidUnloadWasCalled_ = true;
}

void MainViewController::setMapViewFrames() {
    const float extra = ui::Screen::main().bounds().height() >= 568 ? 88 : 0;
    mapViewFrameLarge_ = {0, 88, 320, 372 + extra};
    mapViewFrameSmall_ = {0, 215, 320, 196 + extra};
}

void MainViewController::initializeMapView() {
    mapView_->setFrame(mapViewFrameSmall_);
    mapView_->setDelegate(weakAs<KVUMapViewDelegate>());
    mapView_->setUpdateTraceWithNewLocations(true);
    mapView_->setShowUserLocation(true);
    auto s = tabSettings();
    mapView_->setUseMetricUnits(!s || s->isMetric());
    mapView_->changeMapSourceType(tabAppSettings() ? tabAppSettings()->mapSourceType() : 0);
    mapView_->setMapZoomState(KVUMapView::kZoomStateFollow);
    mapView_->setClipsToBounds(true);
    zoomToFitButton_ = ui::Button::make(ui::Button::Type::Custom, {0, 0, 38, 38});
    zoomToFitButton_->setCornerRadius(8);
    zoomToFitButton_->setBackgroundColor(ui::Color(0.078f, 0.076f, 0.070f, 0.9f));
    zoomToFitButton_->addTarget([this](ui::Control&) { zoomToFitButtonTouched(); }, ui::TouchUpInside);
    zoomToFitButton_->setHidden(true);
    const ui::Image curl = ui::Image::named("pagecurl.png");
    showOptionsButton_ = ui::Button::make(ui::Button::Type::Custom, ui::Rect{ui::Point{0, 0}, curl.size()});
    showOptionsButton_->setImage(curl);
    showOptionsButton_->addTarget([this](ui::Control&) { showOptionsButtonTouched(); }, ui::TouchUpInside);
    showOptionsButton_->setHidden(true);
    mapView_->addSubview(zoomToFitButton_);
    mapView_->addSubview(showOptionsButton_);
}

void MainViewController::localizeUI() {
    startButton_->setTitle(KVLocalizedString("Start", "Start"));
    if (routeUsedForSession_ && !routeUsedForSession_->name().empty())
        routeTitleLabel_->setText(routeUsedForSession_->name());
    else
        routeTitleLabel_->setText(KVLocalizedString("Untitled Route", "Untitled Route"));
    cancelUsingRouteButton_->setTitle(KVLocalizedString("Cancel Using Route", "Cancel Using Route"));
}

void MainViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (headerBar_ && headerBar_->gpsView()) headerBar_->gpsView()->viewWillAppear();
    if (startButtonFrame_.x() == 0 && startButton_) {
        routeLabelMaxWidth_ = routeTitleLabel_->frame().width();
        routeLabelFrame_ = routeTitleLabel_->frame();
        startButtonFrame_ = startButton_->frame();
    }
}

void MainViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    if (headerBar_ && headerBar_->gpsView()) headerBar_->gpsView()->viewWillDisappear();
    if (dataGridContainer_ && dataGridContainer_->dataGrid().changingViews())
        dataGridContainer_->dataGrid().settingsButtonTaped();
}

void MainViewController::registerNotifications() {
    observers_.clear();
    auto& nc = platform::NotificationCenter::defaultCenter();
    auto on = [&](const char* name, void (MainViewController::*fn)()) {
        nc.observe(observers_, name, nullptr, [this, fn](const platform::Notification&) { (this->*fn)(); });
    };
    auto with = [&](const char* name, void (MainViewController::*fn)(const platform::Notification&)) {
        nc.observe(observers_, name, nullptr, [this, fn](const platform::Notification& n) { (this->*fn)(n); });
    };
    with(kNotifyGpsDataValid, &MainViewController::notifyNewRTLocation);
    with(kNotifyGpsDataInvalid, &MainViewController::notifyInvalidGPSData);
    on(kNotifySessionDidResumeOld, &MainViewController::notifyResumeOldSession);
    on(kNotifySessionResumeOldAddPause, &MainViewController::notifyResumeOldSessionAddPause);
    on(kNotifySessionWillStart, &MainViewController::notifySessionWillStart);
    on(kNotifySessionDidStart, &MainViewController::notifySessionDidStart);
    on(kNotifySessionResumed, &MainViewController::notifyResumeSession);
    on(kNotifySessionDidStop, &MainViewController::notifyStopSession);
    on(kNotifySessionDelete, &MainViewController::notifyStopSession);
    on(kNotifySessionRequestStart, &MainViewController::notifyRequestStartSession);
    on(kNotifySessionReset, &MainViewController::resetSession);
    on(kNotifyRemoteControlEvent, &MainViewController::notifyRemoteControlEvent);
    with(kNotifySessionPaused, &MainViewController::notifiedSessionPaused);
    with(kNotifyWeatherDidUpdate, &MainViewController::notifyWeatherDidUpdate);
    with(kNotifyUseRouteWithObject, &MainViewController::useRouteForSession);
    on(kNotifySessionPausedUI, &MainViewController::notifiedSessionPausedUI);
    with(kNotifyStorageFailedForSession, &MainViewController::notifyStorageFailed);
    // The rider's delete of a ride left open, which storage refused: the ride is still there.
    nc.observe(observers_, kNotifyOpenSessionAnswerNotStored, nullptr, [this](const platform::Notification& n) {
        const platform::Dictionary* info = n.userObject().asDictionary();
        const auto reason = info ? info->find("reason") : platform::Dictionary::const_iterator{};
        openRideNotDeletedAlertView_ = makeOpenRideNotDeletedAlert(info && reason != info->end() ? reason->second.toString() : "");
        openRideNotDeletedAlertView_->show();
    });
}

// ---- the start road ----

void MainViewController::resetSession() {
    isRunning_ = false;
    // Over the enlarged map the control waits for the grid to open again.
    if (!liveMap_ || !liveMap_->isMapEnlarged()) showStartButton();
    if (actionButtonView_) actionButtonView_->switchTONoSessionModeAnimated(true);
    if (mapView_) mapView_->resetMap();
    sessionTrace_.reset();
    sportTypeIfAsk_ = -1;
    liveTrackingModeIfAsk_ = 2;
}

void MainViewController::startButtonClicked() {
    if (isRunning_ || !sessionTypeChooser_) return;
    sessionTypeChooser_->startBySendingNotification();
}

void MainViewController::notifyRequestStartSession() {
    auto s = tabSettings();
    auto sessions = SessionModule::sharedSessionModule();
    if (!s || !sessions) return;

    // A ride that storage cannot take would fall back to the start control after the questions
    // and the countdown: the rider is told why at once instead.
    if (!sessions->sessionValid()) {
        if (const std::string why = tabCannotRecordReason(); !why.empty()) {
            if (cannotRecordAlertView_ && cannotRecordAlertView_->isVisible()) return;
            cannotRecordAlertView_ = makeCannotRecordAlert(why);
            cannotRecordAlertView_->show();
            tabPost(kNotifySessionRequestStartDenied, this);
            return;
        }
    }

    // 1. The sport type, when the rider is asked at every start.
    if (s->lastSportType() == KVSportTypesHelper::kSportTypeAsk && sportTypeIfAsk_ == -1) {
        if (sportTypeChooser_) return;  // already on screen
        sportTypeChooser_ = std::make_shared<SportTypeTableViewController>();
        sportTypeChooser_->setDelegate(this);
        sportTypeChooser_->setType(1);
        sportTypeChooser_->setTitle(KVLocalizedString("Activity", "Activity"));
        sportTypeChooser_->view()->setBackgroundColor(
            ui::Color::withPattern(ui::ImageLibrary::shared().image("background_cadence.png")));
        auto nav = std::make_shared<ui::NavigationController>(sportTypeChooser_);
        nav->navigationBar().setTintColor(tabBarTint());
        presentViewController(nav, true);
        return;
    }

    // 2. Live tracking.
    bool enabled = false;
    auto user = tabCurrentUser();
    // Without a user (not even the offline one could be stored) there is no account to follow.
    const bool offline = !user || user->isLocal() || s->onlineMode() == 1;
    if (!offline) {
        const int mode = s->liveTrackingMode();
        const int answer = liveTrackingModeIfAsk_;
        auto facebook = FacebookModule::sharedFacebookModule();
        const bool mustAskPermission = s->liveTrackingShareToSocialNetworks() && !(facebook && facebook->postPermissionsGranted());
        if (mode == 1) {
            if (answer == 2 && mustAskPermission) {
                showAlert(liveTrackingAlertView_, kLiveTrackingFacebookAlertTag,
                          KVLocalizedString("Permissions Required", "Permissions Required"),
                          KVFillFormat(KVLocalizedString("Please allow %@ to post your live tracking session starts to Facebook.",
                                                         "Permission to post live tracking"),
                                       {std::string("Fennowlark")}),
                          KVLocalizedString("Don't Allow", "Don't Allow"), {KVLocalizedString("Allow", "Allow")});
                return;
            }
            enabled = true;
        } else if (mode == 2) {
            if (answer == 2) {
                const bool withFacebook = mustAskPermission;
                showAlert(liveTrackingAlertView_, withFacebook ? kLiveTrackingFacebookAlertTag : kLiveTrackingAlertTag, "",
                          withFacebook ? KVLocalizedString("Enable live tracking for this session and post to Facebook?",
                                                           "Live tracking question with posting")
                                       : KVLocalizedString("Enable live tracking for this session?", "Live tracking question"),
                          KVLocalizedString("No", "No"), {KVLocalizedString("Enable", "Enable")});
                return;
            }
            enabled = answer == 1;
        }
    }
    if (auto live = LiveTrackingModule::sharedLiveTrackingModule()) live->setLiveTrackingEnabled(enabled);

    // 3. A position, then the start (or the resume of the ride that exists).
    if (isGPSAvailable_) {
        if (!sessions->sessionValid()) startSession();
        else sessions->resumeSessionByTrigger(KVSessionPause::kTriggerUser);
        return;
    }
    if (gpsNotAvailableAlertView_ && gpsNotAvailableAlertView_->isVisible()) return;
    const bool ride = sessions->sessionValid();
    showAlert(gpsNotAvailableAlertView_, kGpsAlertTag, KVLocalizedString("Warning GPS not available", "Warning GPS not available"),
              KVLocalizedString("You can continue without GPS and the tracking will begin as soon as GPS becomes valid.",
                                "GPS not available message"),
              ride ? "" : KVLocalizedString("Cancel", "Cancel"),
              ride ? std::vector<std::string>{KVLocalizedString("Continue", "Continue")}
                   : std::vector<std::string>{KVLocalizedString("Continue", "Continue")});
}

void MainViewController::showAlert(std::shared_ptr<ui::AlertView>& slot, int tag, const std::string& title,
                                   const std::string& message, const std::string& cancel, std::vector<std::string> others) {
    if (slot && slot->isVisible()) slot->setDelegate({});
    slot = ui::AlertView::make(title, message, weakAs<ui::AlertViewDelegate>(), cancel, std::move(others));
    slot->setTag(tag);
    slot->show();
}

void MainViewController::notifyStorageFailed(const platform::Notification& n) {
    const platform::Dictionary* info = n.userObject().asDictionary();
    if (!info) return;
    auto value = [info](const char* key) {
        const auto it = info->find(key);
        return it != info->end() ? it->second : platform::Value();
    };
    const std::int64_t id = value("sessionId").toInt(-1);
    const std::string reason = value("reason").toString();
    if (value("endNotStored").toBool()) {
        showAlert(storageFailedAlertView_, kStorageFailedAlertTag,
                  KVLocalizedString("The session could not be saved", "Alert title: the end of a stopped session could not be stored"),
                  KVFillFormat(KVLocalizedString("%@. It is saved as soon as the disk takes it again while the app is open.",
                                                 "Alert message: why a stopped session is not stored yet"),
                               {reason}),
                  KVLocalizedString("OK", "OK"), {});
        return;
    }
    // Only the ride being recorded: the screen that stores another one tells its own failure.
    auto sessions = SessionModule::sharedSessionModule();
    auto ride = sessions ? sessions->curSession() : nullptr;
    if (!ride || ride->lokalSessionID() != id) return;
    showAlert(storageFailedAlertView_, kStorageFailedAlertTag,
              KVLocalizedString("The session cannot be saved", "Alert title: storage stopped taking the running session"),
              KVFillFormat(KVLocalizedString("%@. What was saved until now is kept; the rest of this session is not saved.",
                                             "Alert message: why the running session is no longer stored"),
                           {reason}),
              KVLocalizedString("OK", "OK"), {});
}

void MainViewController::alertViewClickedButtonAtIndex(ui::AlertView& alert, int index) {
    auto sessions = SessionModule::sharedSessionModule();
    if (&alert == storageFailedAlertView_.get()) {
        storageFailedAlertView_.reset();
        return;
    }
    if (&alert == gpsNotAvailableAlertView_.get()) {
        auto keep = gpsNotAvailableAlertView_;
        gpsNotAvailableAlertView_.reset();
        const bool ride = sessions && sessions->sessionValid();
        if (!ride && index == 0) {
            tabPost(kNotifySessionRequestStartDenied, this);
            return;
        }
        tabPost(kNotifyUserForceStart, this);
        if (!sessions) return;
        if (ride) sessions->resumeSessionByTrigger(KVSessionPause::kTriggerUser);
        else startSession();
        return;
    }
    if (&alert != liveTrackingAlertView_.get()) return;
    auto keep = liveTrackingAlertView_;
    liveTrackingAlertView_.reset();
    if (alert.tag() == kLiveTrackingAlertTag) {
        liveTrackingModeIfAsk_ = index == 1 ? 1 : 0;
        tabPost(kNotifySessionRequestStart, this);
        return;
    }
    // Tag 2: the social network's permission comes first when the rider allows.
    auto facebook = FacebookModule::sharedFacebookModule();
    if (index == 1 && facebook) {
        if (!listeningToFacebook_) facebook->addDelegate(weakAs<FacebookModuleDelegate>());
        listeningToFacebook_ = true;
        facebook->requestPostPermissions();
        return;
    }
    liveTrackingModeIfAsk_ = index == 1 ? 1 : 0;
    tabPost(kNotifySessionRequestStart, this);
}

bool MainViewController::stopListeningToFacebook() {
    if (!listeningToFacebook_) return false;
    listeningToFacebook_ = false;
    if (auto facebook = FacebookModule::sharedFacebookModule()) facebook->removeDelegate(this);
    return true;
}

void MainViewController::facebookAnswered() {
    if (!stopListeningToFacebook()) return;
    liveTrackingModeIfAsk_ = 1;
    tabPost(kNotifySessionRequestStart, nullptr);
}

void MainViewController::facebookModuleLoginDidSucceed(FacebookModule&) { facebookAnswered(); }
// A login that fails starts nothing: the next press asks the question again. The tab stops
// listening, so that a later login elsewhere does not start a ride.
void MainViewController::facebookModuleLoginFailed(FacebookModule&) { stopListeningToFacebook(); }
void MainViewController::facebookModuleRequestDidFailWithError(FacebookModule&, platform::social::SocialGraphRequest&,
                                                               const platform::social::RequestError&) {
    facebookAnswered();
}

void MainViewController::checkAndCloseGPSNotAvailableAlertView() {
    if (!gpsNotAvailableAlertView_ || !isGPSAvailable_) return;
    auto alert = gpsNotAvailableAlertView_;
    const int cont = alert->cancelButtonIndex() >= 0 ? 1 : 0;
    alert->dismissWithClickedButtonIndex(cont, true);
    alertViewClickedButtonAtIndex(*alert, cont);
    gpsNotAvailableAlertView_.reset();
}

void MainViewController::sportTypeTableViewDidFinishWithSportType(SportTypeTableViewController& chooser, std::int32_t type) {
    sportTypeIfAsk_ = type;
    chooser.setDelegate(nullptr);
    dismissViewController(true);
    sportTypeChooser_.reset();
    tabPost(kNotifySessionRequestStart, this);
}

void MainViewController::sportTypeTableViewCanceled(SportTypeTableViewController& chooser) {
    chooser.setDelegate(nullptr);
    dismissViewController(true);
    sportTypeChooser_.reset();
}

void MainViewController::startSession() {
    auto sessions = SessionModule::sharedSessionModule();
    if (!sessions) return;
    if (!tabCountdownOnStartEnabled()) {
        if (!sessions->startSession()) tellStartRefused();
        return;
    }
    if (countdownView_) return;
    // Over the tab bar too: in the tab bar controller's view.
    ui::View* host = parentViewController() ? parentViewController()->view().get() : view().get();
    countdownView_ = CountdownView::make({0, 0, 320, Tools::screenHeight()}, this);
    host->addSubview(countdownView_);
}

void MainViewController::countdownFinished(CountdownView& view) {
    auto keep = countdownView_;
    view.setDelegate(nullptr);
    view.removeFromSuperview();
    countdownView_.reset();
    if (auto sessions = SessionModule::sharedSessionModule(); sessions && !sessions->startSession()) tellStartRefused();
}

void MainViewController::tellStartRefused() {
    auto sessions = SessionModule::sharedSessionModule();
    if (!sessions || sessions->sessionValid()) return;  // a ride exists: nothing was refused
    auto framework = KVFramework::sharedKVFramework();
    auto storage = framework ? framework->storage() : nullptr;
    const std::string reason = storage ? storage->newSessionFailureReason() : std::string();
    // The alert stays until it is read, with the system's reason in full: the framework's passing
    // error box, too small for it, gives way.
    if (auto delegate = framework ? framework->delegate() : nullptr) delegate->hideActivity();
    const std::string nothing = KVLocalizedString("Nothing of this session is recorded.",
                                                  "Alert message: a session that could not be stored at its start");
    showAlert(storageFailedAlertView_, kStorageFailedAlertTag,
              KVLocalizedString("The session could not be saved", "Alert title: a new session could not be stored"),
              reason.empty() ? nothing : reason + ". " + nothing, KVLocalizedString("OK", "OK"), {});
}

void MainViewController::notifySessionWillStart() {
    auto ride = SessionModule::activeSession();
    auto s = tabSettings();
    if (routeUsedForSession_) hideRouteInfo();
    if (!ride) return;
    if (s && s->lastSportType() == KVSportTypesHelper::kSportTypeAsk) ride->setSportType(sportTypeIfAsk_);
    if (ride->isCompetition()) ride->setSportType(sportTypeIfAsk_);
    if (routeUsedForSession_) ride->setRoute(routeUsedForSession_);
}

void MainViewController::notifySessionDidStart() {
    isRunning_ = true;
    hideStartButtonAnimated(true);
    if (actionButtonView_) actionButtonView_->switchToDuringSessionModeAnimated(true);
    createTrace();
    hideWorkoutButtonAnimated(true);
}

// ---- pause, resume and stop ----

void MainViewController::headerBarAutoPause(bool on) {
    if (!headerBar_ || headerBar_->isShowingAutoPause() == on) return;
    if (on)
        headerBar_->startAutoPauseAnimation();
    else
        headerBar_->stopAutoPauseAnimation();
}

void MainViewController::notifiedSessionPaused(const platform::Notification& n) {
    auto pause = n.userObjectAs<KVSessionPause>();
    if (!pause || pause->pauseTrigger() != KVSessionPause::kTriggerAutomatic || !isViewLoaded()) return;
    headerBarAutoPause(true);
    toggleWeatherOverlayButton_->setHidden(true);
    if (stopAutoPauseButton_) stopAutoPauseButton_->removeFromSuperview();
    stopAutoPauseButton_ = ui::Button::make(ui::Button::Type::Custom, {0, 0, 320, 80});
    stopAutoPauseButton_->addTarget([this](ui::Control&) { stopAutoPauseButtonPressed(); }, ui::TouchUpInside);
    view()->addSubview(stopAutoPauseButton_);
}

void MainViewController::stopAutoPauseButtonPressed() {
    if (auto sessions = SessionModule::sharedSessionModule()) sessions->resumeSessionByTrigger(KVSessionPause::kTriggerUser);
}

void MainViewController::notifiedSessionPausedUI() { showPauseSheet(); }

void MainViewController::showPauseSheet() {
    auto ride = SessionModule::activeSession();
    const bool live = ride && ride->isLiveTracking();
    auto sheet = ui::ActionSheet::make(KVLocalizedString("Session paused", "Session paused"), weakAs<ui::ActionSheetDelegate>(),
                                       "", "");
    sheet->addButtonWithTitle(KVLocalizedString("Stop and save session", "Stop and save session"));
    if (!live) sheet->addButtonWithTitle(KVLocalizedString("Stop and discard session", "Stop and discard session"));
    sheet->addButtonWithTitle(KVLocalizedString("Resume", "Resume"));
    sheet->setCancelButtonIndex(live ? 1 : 2);
    if (!live) sheet->setDestructiveButtonIndex(1);
    sheet->setActionSheetStyle(ui::ActionSheet::Style::BlackOpaque);
    sheet->setTag(kPauseSheetTag);
    currentActionSheet_ = sheet;
    openSheets_.push_back(sheet);
    sheet->showInView(ui::Window::keyWindow());

    ui::Window* window = isViewLoaded() && view()->window() ? view()->window() : ui::Window::keyWindow();
    if (!window) return;
    if (pauseOverlay_) window->removeOverlay(pauseOverlay_.get());
    pauseOverlay_ = std::make_shared<ui::View>(view()->frame());
    pauseOverlay_->setTag(kPauseOverlayTag);
    pauseOverlay_->setBackgroundColor(ui::Color(0.3f, 0.3f, 0.3f, 0.7f));
    pauseOverlay_->setAlpha(0);
    auto label = std::make_shared<ui::Label>(ui::Rect{0, 50, pauseOverlay_->bounds().width(), 80});
    label->setText(KVLocalizedString("Pause", "Pause"));
    label->setTextColor(ui::Color::white());
    label->setBackgroundColor(std::nullopt);
    label->setFont(ui::Font::bold(40));
    label->setTextAlignment(ui::TextAlignment::Center);
    pauseOverlay_->addSubview(label);
    overlaySheet_ = sheet.get();
    // Below the sheet until it has appeared.
    window->removeOverlay(sheet.get());
    window->addOverlay(pauseOverlay_);
    window->addOverlay(sheet);
    ui::AnimationOptions options;
    options.curve = ui::AnimationCurve::EaseOut;
    auto overlay = pauseOverlay_;
    ui::Animation::animate(0.3, 0, options, [overlay] { overlay->setAlpha(1); });
}

void MainViewController::didPresentActionSheet(ui::ActionSheet& sheet) {
    if (!pauseOverlay_ || sheet.tag() != kPauseSheetTag) return;
    ui::Window* window = sheet.window();
    if (!window) return;
    const float panel = sheet.panel() ? sheet.panel()->frame().height() : 0;
    window->removeOverlay(pauseOverlay_.get());
    pauseOverlay_->setFrame({0, 0, view()->bounds().width(), window->bounds().height() - panel});
    window->addOverlay(pauseOverlay_);
}

void MainViewController::actionSheetWillDismissWithButtonIndex(ui::ActionSheet& sheet, int) {
    // Only with its own sheet: "No" to the discard question brings a new sheet and overlay first.
    if (!pauseOverlay_ || &sheet != overlaySheet_) return;
    overlaySheet_ = nullptr;
    if (ui::Window* window = ui::Window::keyWindow()) window->removeOverlay(pauseOverlay_.get());
    if (view() && view()->window()) view()->window()->removeOverlay(pauseOverlay_.get());
    pauseOverlay_.reset();
}

void MainViewController::actionSheetDidDismissWithButtonIndex(ui::ActionSheet& sheet, int) {
    if (currentActionSheet_.get() == &sheet) currentActionSheet_.reset();
    std::erase_if(openSheets_, [&sheet](const std::weak_ptr<ui::ActionSheet>& w) {
        auto s = w.lock();
        return !s || s.get() == &sheet;
    });
}

void MainViewController::actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, int index) {
    if (sheet.tag() == kDiscardSheetTag) {
        if (index == 0) {
            // A headset click may have resumed the ride under the question: a running ride is
            // never discarded.
            auto sessions = SessionModule::sharedSessionModule();
            if (sessions && sessions->sessionValid() && !sessions->sessionPausedByUser()) return;
            tabPost(kNotifySessionDelete, this);
        } else {
            showPauseSheet();
        }
        return;
    }
    auto ride = SessionModule::activeSession();
    if (ride && ride->isLiveTracking() && index == 1) index = 2;
    if (index == 0) saveSession();
    else if (index == 1) discardSession();
    else if (index == 2) resumeSession();
}

void MainViewController::saveSession() {
    if (auto sessions = SessionModule::sharedSessionModule()) sessions->stopSession();
}

void MainViewController::resumeSession() {
    if (auto sessions = SessionModule::sharedSessionModule()) sessions->resumeSessionByTrigger(KVSessionPause::kTriggerUser);
}

void MainViewController::discardSession() {
    auto sheet = ui::ActionSheet::make(KVLocalizedString("Do you want to discard the current session?", "Discard question"),
                                       weakAs<ui::ActionSheetDelegate>(), "", "",
                                       {KVLocalizedString("Yes", "Yes"), KVLocalizedString("No", "No")});
    sheet->setCancelButtonIndex(1);
    sheet->setDestructiveButtonIndex(0);
    sheet->setActionSheetStyle(ui::ActionSheet::Style::BlackTranslucent);
    sheet->setTag(kDiscardSheetTag);
    currentActionSheet_ = sheet;
    openSheets_.push_back(sheet);
    ui::TabBarController* tabs = tabBarController();
    sheet->showFromTabBar(tabs ? static_cast<ui::View*>(&tabs->tabBar()) : (isViewLoaded() ? view().get() : nullptr));
}

void MainViewController::closeOpenSheets() {
    auto sheets = openSheets_;
    for (auto& w : sheets)
        if (auto sheet = w.lock(); sheet && sheet->isVisible())
            sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
    openSheets_.clear();
    currentActionSheet_.reset();
}

void MainViewController::notifyResumeSession() {
    // The ride runs again: no question about ending it stays on screen.
    closeOpenSheets();
    if (stopAutoPauseButton_) {
        stopAutoPauseButton_->removeFromSuperview();
        stopAutoPauseButton_.reset();
    }
    hideStartButtonAnimated(true);
    if (actionButtonView_) actionButtonView_->switchToDuringSessionModeAnimated(true);
    headerBarAutoPause(false);
    if (toggleWeatherOverlayButton_) toggleWeatherOverlayButton_->setHidden(false);
}

void MainViewController::notifyStopSession() {
    resetSession();
    // The ride took the route along; a route chosen during the ride still shows its name.
    if (routeUsedForSession_ && routeTitleLabel_) {
        hideRouteInfo();
        if (liveMap_) liveMap_->useRoute(nullptr);
    } else if (!routeUsedForSession_ && liveMap_) {
        liveMap_->useRoute(nullptr);  // the route of a ride taken up leaves with it
    }
    routeUsedForSession_.reset();
    if (startButton_ && startButtonFrame_.width() > 0) startButton_->setFrame(startButtonFrame_);
    showWorkoutButtonAnimated(true);
    if (stopAutoPauseButton_) {
        stopAutoPauseButton_->removeFromSuperview();
        stopAutoPauseButton_.reset();
    }
    headerBarAutoPause(false);
}

void MainViewController::notifyRemoteControlEvent() {
    auto sessions = SessionModule::sharedSessionModule();
    if (!sessions) return;
    if (sessions->sessionValid() && !sessions->sessionPausedByUser() && !sessions->isSessionAutoPaused()) {
        tabSay(this, "sessionPaused");
        sessions->pauseSessionByTrigger(KVSessionPause::kTriggerUser);
        return;
    }
    if (sessions->sessionValid()) {
        auto sheet = currentActionSheet_;
        if (!sheet || sheet->tag() == kPauseSheetTag) {
            if (sheet) {
                actionSheetClickedButtonAtIndex(*sheet, 2);
                sheet->dismissWithClickedButtonIndex(2, true);
            } else {
                resumeSession();
            }
        } else {
            // The discard question: index 2 of it is nothing; the resume still comes from the
            // pause sheet's answer.
            resumeSession();
        }
        tabSay(this, "sessionResumed");
        return;
    }
    tabPost(kNotifyGoToCurrentSessionTab, this);
    auto* app = tabAppSettings();
    const bool countdown = app && app->countdownOnStartEnabled();
    if (app) app->setCountdownOnStartEnabled(false);
    if (auto s = tabSettings(); s && s->lastSportType() == KVSportTypesHelper::kSportTypeAsk) {
        sportTypeIfAsk_ = kMountainBiking;
        tabSay(this, "defaultSportTypeSelected");
    }
    startButtonClicked();
    if (app) app->setCountdownOnStartEnabled(countdown);
    tabSay(this, "sessionStarted");
}

void MainViewController::notifyResumeOldSession() {
    auto ride = SessionModule::activeSession();
    if (!ride) return;
    sportTypeIfAsk_ = ride->sportType();
    liveTrackingModeIfAsk_ = ride->isLiveTracking() ? 1 : 0;
    if (dataGridContainer_) dataGridContainer_->dataGrid().updateDataViews();
    startButtonClicked();
    hideWorkoutButtonAnimated(true);
    createTrace();
    // The route the ride was following is drawn again; it does not become the route in use.
    if (ride->route() && liveMap_) liveMap_->useRoute(ride->route());
    isRunning_ = true;
}

void MainViewController::notifyResumeOldSessionAddPause() {
    hideWorkoutButtonAnimated(true);
    createTrace();
    isRunning_ = true;
}

// ---- positions and the map ----

void MainViewController::notifyNewRTLocation(const platform::Notification& n) {
    if (!isGPSAvailable_) {
        isGPSAvailable_ = true;
        checkAndCloseGPSNotAvailableAlertView();
    }
    if (isRunning_ && mapView_)
        if (auto point = n.userObjectAs<KVLocation>()) mapView_->locationUpdated(point);
}

void MainViewController::notifyInvalidGPSData(const platform::Notification& n) {
    auto fix = n.userObjectAs<const platform::Location>();
    if (!fix) return;
    auto s = tabSettings();
    isGPSAvailable_ = fix->horizontalAccuracy > 0 && s && fix->horizontalAccuracy <= s->maxValidGPSAccuracy();
    checkAndCloseGPSNotAvailableAlertView();
    if (!isRunning_ && mapView_) mapView_->zoomToFitAnimated(true);
}

void MainViewController::createTrace() {
    auto ride = SessionModule::activeSession();
    if (!mapView_ || !ride || !liveMap_) return;
    liveMap_->createTrace(ride);
    sessionTrace_ = liveMap_->sessionTrace();
}

void MainViewController::showStartButton() {
    if (!startButton_) return;
    startButton_->setHidden(false);
    auto button = startButton_;
    ui::Animation::beginAnimations("showStartButton");
    ui::Animation::setAnimationDuration(kStartButtonFadeSeconds);
    button->setAlpha(1);
    ui::Animation::commitAnimations();
}

void MainViewController::hideStartButtonAnimated(bool animated) {
    if (!startButton_) return;
    auto button = startButton_;
    if (!animated) {
        button->setAlpha(0);
        button->setHidden(true);
        return;
    }
    ui::Animation::beginAnimations("hideStartButton");
    ui::Animation::setAnimationDuration(kStartButtonFadeSeconds);
    ui::Animation::setAnimationDidStop([button](const std::string&, bool finished) {
        if (finished) button->setHidden(true);
    });
    button->setAlpha(0);
    ui::Animation::commitAnimations();
}

void MainViewController::actionButtonViewPressedButtonAtIndex(int index) {
    switch (index) {
        case 0:
            presentViewController(std::make_shared<MusicNavigationController>(), true);
            platform::Analytics::shared().logEvent("Main.MusicPlayer.Opened");
            break;
        case 1:
            cameraClicked();
            platform::Analytics::shared().logEvent("Main.GeoTagging.Opened");
            break;
        case 2:
            showPaceTableViewController();
            platform::Analytics::shared().logEvent("Main.SplitTable.Opened");
            break;
        case 3: {
            showVoiceFeedbackSettings();
            auto sessions = SessionModule::sharedSessionModule();
            platform::Analytics::shared().logEvent("Main.VoiceFeedbackSettings.Opened",
                                                   {{"DuringSession", sessions && sessions->sessionValid() ? "YES" : "NO"}});
            break;
        }
        default:
            break;
    }
}

// ---- the live screen ----

void MainViewController::cameraClicked() {
    if (!geotaggingController_) {
        geotaggingController_ = std::make_shared<GeotaggingController>();
        geotaggingController_->setSuperView(shared_from_this());
        // A photo that could not be stored is told, with why; the ride goes on.
        geotaggingController_->setSavedHandler([](std::uint64_t, const std::shared_ptr<KVGeoImage>& image, const std::string& error) {
            if (!image) makePhotoNotSavedAlert(error)->show();
        });
    }
    geotaggingController_->showImagePicker();
}

void MainViewController::showPaceTableViewController() {
    auto screen = std::make_shared<SessionDataViewController>();
    screen->setDelegate(weakAs<SessionDataViewControllerDelegate>());
    screen->setTitle(KVLocalizedString("Session Table", "Session Table"));
    screen->setSession(SessionModule::activeSession());
    auto nav = std::make_shared<ui::NavigationController>(screen);
    nav->setNavigationBarHidden(false);
    nav->navigationBar().setTintColor(SessionDataViewController::kBarTint);
    presentViewController(nav, true);
}

void MainViewController::sessionDataViewControllerDidEnd(SessionDataViewController&) { dismissViewController(true); }

void MainViewController::showVoiceFeedbackSettings() {
    registerSettingsScreens();
    auto screen = std::make_shared<VESKAppSettingsViewController>();
    screen->setDelegate(weakAs<VESKSettingsDelegate>());
    screen->setFile("VoiceFeedback");
    screen->setShowCreditsFooter(false);
    screen->setTitle(KVLocalizedString("Voice Feedback Settings", "Voice Feedback Settings"));
    screen->setShowDoneButton(true);
    auto nav = std::make_shared<ui::NavigationController>(screen);
    nav->setNavigationBarHidden(false);
    nav->navigationBar().setTintColor(SessionDataViewController::kBarTint);
    presentViewController(nav, true);
}

void MainViewController::settingsViewControllerDidEnd(VESKAppSettingsViewController&) { dismissViewController(true); }

void MainViewController::toggleDataGridButtonClicked() {
    if (!liveMap_) return;
    if (toggleDataGridButton_ && liveMap_->isGridOpen()) {
        liveMap_->hideGridViewAnimated(true);
        hideWorkoutButtonAnimated(true);
        liveMap_->enlargeMapAnimated(true);
        hideStartButtonAnimated(true);
        if (routeUsedForSession_) hideRouteInfo();
        hideActionButtonView();
        if (dataGridContainer_->dataGrid().changingViews()) dataGridContainer_->dataGrid().settingsButtonTaped();
    } else {
        liveMap_->showGridViewAnimated(true);
        if (!isRunning_) showWorkoutButtonAnimated(true);
        liveMap_->shrinkMapAnimated(true);
        hideOptionsViewAnimated(true);
        if (!isRunning_) {
            resetLabelFrames();
            showStartButton();
            if (routeUsedForSession_) showRouteInfo();
        }
        showActionButtonView();
    }
}

void MainViewController::showActionButtonView() {
    if (!actionButtonView_) return;
    auto buttons = actionButtonView_;
    ui::Animation::animate(kActionButtonSlideSeconds, [buttons] { buttons->setFrame(actionButtonViewFrameVisible()); });
}

void MainViewController::hideActionButtonView() {
    if (!actionButtonView_) return;
    auto buttons = actionButtonView_;
    ui::Animation::animate(kActionButtonSlideSeconds, [buttons] { buttons->setFrame(actionButtonViewFrameHidden()); });
}

void MainViewController::zoomToFitButtonTouched() {
    if (liveMap_) liveMap_->zoomToFitButtonTouched();
}

void MainViewController::showOptionsButtonTouched() { showOptionsViewAnimated(true); }

void MainViewController::showOptionsViewAnimated(bool animated) {
    auto options = KVUMapOptionsViewController::initWithSupportedMapSourceTypesDisplayElevationGraphOptionDisplayDistanceMarkerOption(
        {0, 1, 2, 3, 4, 5}, false, true);
    options->setDelegate(weakAs<KVUMapOptionsDelegate>());
    options->setRoutesSettings(std::dynamic_pointer_cast<FennowlarkSettings>(tabSettings()));
    presentViewController(options, animated);
    // The weather panel would sit over the options sheet; its button shrinks with it so that a
    // tap on the closed panel's place does not reopen it.
    if (headerBar_) headerBar_->hideWeatherOverlayViewAnimated(true);
    if (toggleWeatherOverlayButton_) toggleWeatherOverlayButton_->setFrame(toggleWeatherOverlayButtonFrameSmall());
}

void MainViewController::hideOptionsViewAnimated(bool animated) {
    if (!mapView_ || !mapView_->isHidden()) return;
    auto map = mapView_;
    if (!animated) return map->setHidden(false);
    ui::AnimationOptions options;
    options.beginFromCurrentState = true;
    options.transition = ui::Transition::CurlDown;
    ui::Animation::animate(1.0, 0, options, [map] { map->setHidden(false); });
}

void MainViewController::mapOptionsChanged() {
    if (liveMap_) liveMap_->mapOptionsChanged();
}

std::optional<bool> MainViewController::changeMapSourceType(std::int32_t sourceType) {
    if (!mapView_) return false;
    return mapView_->changeMapSourceType(sourceType);
}

std::optional<std::int32_t> MainViewController::shownMapSourceType() const {
    if (!mapView_ || !mapView_->currentMapViewStrategy()) return std::nullopt;
    return mapView_->mapSourceType();
}

void MainViewController::mapViewRegionWillChange(KVUMapView& mapView) {
    if (liveMap_) liveMap_->mapViewRegionWillChange(mapView);
}

void MainViewController::toggleWeatherOverlayButtonTaped() {
    if (!headerBar_) return;
    const bool open = headerBar_->weatherOverlayView()->frame().y() < -20 && headerBar_->hasWeather();
    if (open) headerBar_->showWeatherOverlayViewAnimated(true);
    else headerBar_->hideWeatherOverlayViewAnimated(true);
    // The button is the panel's touch area: it takes its new size with the panel's slide, so that a
    // second tap meanwhile is not one that sends the panel back.
    auto button = toggleWeatherOverlayButton_;
    ui::Animation::animate(KVHeaderBarView::kWeatherSlideSeconds, [button, open] {
        button->setFrame(open ? toggleWeatherOverlayButtonFrameLarge() : toggleWeatherOverlayButtonFrameSmall());
    });
    if (open) platform::Analytics::shared().logEvent("Main.Weather.Opened");
}

void MainViewController::notifyWeatherDidUpdate(const platform::Notification& n) {
    // The header bar takes the forecast itself.
    if (n.userObjectAs<KVWeatherForecast>()) platform::Analytics::shared().logEvent("Weather.CurrentConditions.Received");
}

void MainViewController::useRouteForSession(const platform::Notification& n) {
    auto route = n.userObjectAs<KVFRouteProtocol>();
    const bool wasInUse = routeUsedForSession_ != nullptr;
    routeUsedForSession_ = route;
    if (!route) {
        if (wasInUse) {
            hideRouteInfo();
            if (liveMap_) liveMap_->hideRouteTrace();
        }
        if (liveMap_) liveMap_->useRoute(nullptr);
        return;
    }
    if (!routeTitleLabel_) return;  // no view: viewDidLoad shows it
    if (wasInUse) updateRouteInfo();
    else showRouteInfo();
    if (liveMap_) liveMap_->useRoute(route);
}

void MainViewController::resetLabelFrames() {
    if (!routeTitleLabel_ || !startButton_) return;
    if (routeLabelFrame_.width() > 0) routeTitleLabel_->setFrame(routeLabelFrame_);
    if (startButtonFrame_.width() > 0) startButton_->setFrame(startButtonFrame_);
}

void MainViewController::updateRouteInfo() {
    if (!routeTitleLabel_ || !startButton_ || !routeIconImageView_) return;
    const std::string name = routeUsedForSession_ && !routeUsedForSession_->name().empty()
                                 ? routeUsedForSession_->name()
                                 : KVLocalizedString("Untitled Route", "Untitled Route");
    routeTitleLabel_->setText(name);
    const float maxWidth = routeLabelMaxWidth_ > 0 ? routeLabelMaxWidth_ : routeTitleLabel_->frame().width();
    const ui::Size text = ui::measureText(name, ui::Font::system(routeTitleLabel_->font().size()), {maxWidth, 0},
                                          ui::LineBreakMode::WordWrap);
    const float w = std::min(text.width, maxWidth);
    const ui::Rect start = startButton_->frame();
    const float c = start.x() + start.width() / 2;
    const ui::Rect icon = routeIconImageView_->frame();
    const float i = icon.width();
    const ui::Rect label = routeTitleLabel_->frame();
    routeTitleLabel_->setFrame({c - (w + kRouteLabelGap) / 2 + i / 2, label.y(), w + kRouteLabelGap, label.height()});
    const float beside = routeTitleLabel_->frame().x() - (i + kRouteLabelGap);
    const float iconX = beside > start.x() + kRouteLabelGap ? beside : start.x() + kRouteLabelGap;
    routeIconImageView_->setFrame({iconX, icon.y(), icon.width(), icon.height()});
}

void MainViewController::showRouteInfo() {
    if (!routeTitleLabel_ || !startButton_ || !routeIconImageView_) return;
    if (liveMap_ && liveMap_->isMapEnlarged()) return;
    resetLabelFrames();
    const ui::Rect start = startButton_->frame();
    const float lift = start.height() / 1.5f;
    const float startY = start.y() - lift;
    updateRouteInfo();
    routeLabelFrame_ = routeTitleLabel_->frame();
    routeIconImageViewFrame_ = routeIconImageView_->frame();
    const float rowY = routeTitleLabel_->frame().y() - lift;
    view()->setNeedsDisplay();
    auto button = startButton_;
    auto label = routeTitleLabel_;
    auto icon = routeIconImageView_;
    auto cancel = cancelUsingRouteButton_;
    ui::Animation::animate(
        0, [button] { button->setTitleEdgeInsets({kRouteTitleInsetTop, 0, 0, 0}); },
        [button, label, icon, cancel, startY, rowY](bool) {
            ui::Animation::animate(kRouteInfoSeconds, [button, label, icon, cancel, startY, rowY] {
                cancel->setAlpha(1);
                const ui::Rect b = button->frame();
                button->setFrame({b.x(), startY, b.width(), b.height()});
                const ui::Rect l = label->frame();
                label->setFrame({l.x(), rowY, l.width(), l.height()});
                label->setAlpha(1);
                const ui::Rect i = icon->frame();
                icon->setFrame({i.x(), rowY, i.width(), i.height()});
                icon->setAlpha(1);
            });
        });
}

void MainViewController::hideRouteInfo() {
    if (!routeTitleLabel_ || !startButton_ || !routeIconImageView_) return;
    if (routeLabelFrame_.width() > 0) routeTitleLabel_->setFrame(routeLabelFrame_);
    routeTitleLabel_->setAlpha(0);
    if (routeIconImageViewFrame_.width() > 0) routeIconImageView_->setFrame(routeIconImageViewFrame_);
    routeIconImageView_->setAlpha(0);
    auto button = startButton_;
    auto cancel = cancelUsingRouteButton_;
    const ui::Rect home = startButtonFrame_.width() > 0 ? startButtonFrame_ : button->frame();
    ui::Animation::animate(kRouteInfoSeconds, [button, cancel, home] {
        button->setImage(ui::Image());
        button->setTitleEdgeInsets({0, 0, 0, 0});
        cancel->setAlpha(0);
        button->setFrame(home);
    });
}

void MainViewController::showWorkoutButtonAnimated(bool animated) {
    if (!chooseWorkoutButton_) return;
    auto button = chooseWorkoutButton_;
    if (!animated) return button->setFrame(workoutButtonFrameVisible());
    ui::Animation::animate(kWorkoutButtonSlideSeconds, [button] { button->setFrame(workoutButtonFrameVisible()); });
}

void MainViewController::hideWorkoutButtonAnimated(bool animated) {
    if (!chooseWorkoutButton_) return;
    auto button = chooseWorkoutButton_;
    if (!animated) return button->setFrame(workoutButtonFrameHidden());
    ui::Animation::animate(kWorkoutButtonSlideSeconds, [button] { button->setFrame(workoutButtonFrameHidden()); });
}

void MainViewController::animationWorkoutMarkDidStop(const std::shared_ptr<ui::View>& context) {
    if (context) context->removeFromSuperview();
}

void MainViewController::cancelUsingRouteButtonClicked() {
    platform::NotificationCenter::defaultCenter().post(kNotifyUseRouteWithObject, this);
}

// Start and finish as their flags, a distance marker as the map view draws it; drawn over
// the trace without clipping, anchored at its top-left corner.
ui::View::Ptr MainViewController::mapViewViewForAnnotation(KVUMapView& mapView,
                                                           const std::shared_ptr<KVUMapAnnotation>& annotation) {
    if (!annotation) return nullptr;
    auto view = std::make_shared<ui::View>();
    view->setBackgroundColor(std::nullopt);
    annotation->setAnnotationView(view);
    annotation->setAnchorPoint({0, 0});
    view->setClipsToBounds(false);
    if (annotation->type() == KVUMapAnnotation::kTypeStart || annotation->type() == KVUMapAnnotation::kTypeEnd) {
        const char* name = annotation->type() == KVUMapAnnotation::kTypeStart ? "map_start.png" : "map_finish.png";
        auto image = std::make_shared<ui::ImageView>(ui::ImageLibrary::shared().image(name));
        image->setBackgroundColor(std::nullopt);
        view->setFrame(ui::Rect(ui::Point{0, 0}, image->frame().size));
        view->addSubview(image);
    } else if (annotation->type() == KVUMapAnnotation::kTypeDistance) {
        mapView.createDefaultDistanceMarkerForAnnotation(annotation);
    }
    annotation->setBounds(annotation->annotationView()->bounds());
    return annotation->annotationView();
}

void MainViewController::resetMap() {
    if (mapView_) mapView_->resetMap();
}
