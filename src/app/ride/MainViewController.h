#pragma once
// The ride tab (tab 0 of the root tab controller). It never records anything itself: it asks
// the session module to start, pause, resume and stop, and follows the ride notifications.
//
// The start road: every "kNotifySessionRequestStart" runs notifyRequestStartSession, which asks
// what is still unknown (sport type when the setting asks for it, live tracking, a missing
// position fix) and ends there; each answer posts a new request that passes the questions
// already answered, until the countdown (when switched on) and the session module's start.
//
// Pausing: a user pause (slide bar, headset click, low battery) brings the pause sheet over a
// dimming overlay, from which the rider saves, discards (asked again) or resumes; an automatic
// pause lays an invisible resume button over the top of the tab.
//
// Layout, top to bottom: the header bar (21 points), the grid container with the action buttons
// below the grid, the live map, the start control over the map. The header bar and the live
// split view have their own places (headerBarView(), splitViewContainer()).
#include <cstdint>
#include <memory>

#include "app/grid/KVDataGridContainer.h"
#include "app/map/KVUMapView.h"
#include "app/settingskit/VESKSettingsDelegate.h"
#include "app/settingsscreens/SportTypeTableViewController.h"
#include "app/routes/KVUMapOptionsViewController.h"
#include "app/ride/ActionButtonView.h"
#include "app/ride/CountdownView.h"
#include "app/tools/SessionTypeChooser.h"
#include "framework/social/FacebookModuleDelegate.h"
#include "platform/NotificationCenter.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ViewController.h"

#include "app/ride/SessionDataViewController.h"

class GeotaggingController;
class KVFRouteProtocol;
class KVHeaderBarView;
class KVRideTabLiveMap;
class KVSession;
class KVUMapTraceModel;

class MainViewController : public ui::ViewController,
                           public CountdownViewDelegate,
                           public SportTypeTableViewDelegate,
                           public ui::ActionSheetDelegate,
                           public ui::AlertViewDelegate,
                           public ActionButtonViewDelegate,
                           public KVUMapViewDelegate,
                           public FacebookModuleDelegate,
                           public SessionDataViewControllerDelegate,
                           public KVUMapOptionsDelegate,
                           public VESKSettingsDelegate {
public:
    static constexpr float kHeaderBarHeight = 21;
    static constexpr int kPauseOverlayTag = 3789;
    static constexpr int kPauseSheetTag = 0;
    static constexpr int kDiscardSheetTag = 1;
    static constexpr int kGpsAlertTag = 0;
    static constexpr int kLiveTrackingAlertTag = 1;
    static constexpr int kLiveTrackingFacebookAlertTag = 2;  // also "Permissions Required"
    static constexpr int kStorageFailedAlertTag = 3;
    static constexpr std::int32_t kMountainBiking = 4;
    static constexpr const char* kWeatherIconAlreadyShownKey = "kWeatherIconAlreadyShown";

    static ui::Rect dataGridContainerFrameVisible() { return {0, kHeaderBarHeight, 320, 240}; }
    static ui::Rect actionButtonViewFrameVisible() { return {0, 195, 320, 45}; }
    // Tucked under the grid's last row while the grid is collapsed.
    static ui::Rect actionButtonViewFrameHidden() { return {0, 150, 320, 45}; }
    static constexpr double kActionButtonSlideSeconds = 0.4;
    static ui::Rect toggleDataGridButtonFrameVisible() { return {138, 190, 44, 44}; }
    static ui::Rect toggleWeatherOverlayButtonFrameSmall() { return {230, 0, 70, 35}; }
    // Above the view's top edge in both places: the layout keeps the button out of sight.
    static ui::Rect workoutButtonFrameVisible() { return {50, -44, 220, 44}; }
    static ui::Rect workoutButtonFrameHidden() { return {50, -88, 220, 44}; }
    static constexpr double kWorkoutButtonSlideSeconds = 0.3;
    static constexpr double kStartButtonFadeSeconds = 0.4;
    static constexpr double kRouteInfoSeconds = 0.5;
    // How far the route's name lifts the start control's title.
    static constexpr float kRouteTitleInsetTop = -17;
    static constexpr float kRouteLabelGap = 5;  // points between the icon, the name and its box
    ui::Rect mapViewFrameSmall() const { return mapViewFrameSmall_; }
    ui::Rect mapViewFrameLarge() const { return mapViewFrameLarge_; }

    MainViewController();
    ~MainViewController() override;
    std::string className() const override { return "MainViewController"; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // The platform dropped the view: the next view() rebuilds it.
    void viewDidUnload();
    void setMapViewFrames();
    void localizeUI();
    void initializeMapView();
    void registerNotifications();

    // ---- the start road ----
    void startButtonClicked();
    void notifyRequestStartSession();
    void startSession();
    void resetSession();
    // The session module refused the start (storage could not create the ride): tells why.
    void tellStartRefused();
    void countdownFinished(CountdownView& view) override;
    void alertViewClickedButtonAtIndex(ui::AlertView& alert, int index) override;
    void checkAndCloseGPSNotAvailableAlertView();
    void sportTypeTableViewDidFinishWithSportType(SportTypeTableViewController& chooser, std::int32_t type) override;
    void sportTypeTableViewCanceled(SportTypeTableViewController& chooser) override;
    void facebookModuleLoginDidSucceed(FacebookModule& module) override;
    void facebookModuleLoginFailed(FacebookModule& module) override;
    void facebookModuleRequestDidFailWithError(FacebookModule& module, platform::social::SocialGraphRequest& request,
                                               const platform::social::RequestError& error) override;
    void notifySessionWillStart();
    void notifySessionDidStart();

    // ---- pause, resume and stop ----
    void notifiedSessionPaused(const platform::Notification& n);
    void notifiedSessionPausedUI();
    void stopAutoPauseButtonPressed();
    void notifyResumeSession();
    void notifyStopSession();
    void notifyRemoteControlEvent();
    void notifyResumeOldSession();
    void notifyResumeOldSessionAddPause();
    // Storage stopped taking the ride being recorded, or the end of a stopped one: the rider
    // is told at once.
    void notifyStorageFailed(const platform::Notification& n);
    const std::shared_ptr<ui::AlertView>& storageFailedAlertView() const { return storageFailedAlertView_; }
    void resumeSession();
    void discardSession();
    void saveSession();
    void didPresentActionSheet(ui::ActionSheet& sheet) override;
    void actionSheetWillDismissWithButtonIndex(ui::ActionSheet& sheet, int index) override;
    void actionSheetDidDismissWithButtonIndex(ui::ActionSheet& sheet, int index) override;
    void actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, int index) override;

    // ---- live positions and the map ----
    void notifyNewRTLocation(const platform::Notification& n);
    void notifyInvalidGPSData(const platform::Notification& n);
    void createTrace();
    void showStartButton();
    void hideStartButtonAnimated(bool animated);
    ui::View::Ptr mapViewViewForAnnotation(KVUMapView& mapView, const std::shared_ptr<KVUMapAnnotation>& annotation) override;

    // ---- the route in use: its name and icon under the raised start control ----
    void showRouteInfo();
    void updateRouteInfo();
    void hideRouteInfo();
    void resetLabelFrames();
    void showWorkoutButtonAnimated(bool animated);
    void hideWorkoutButtonAnimated(bool animated);
    void animationWorkoutMarkDidStop(const std::shared_ptr<ui::View>& context);

    // ---- action buttons and the map's owner ----
    void actionButtonViewPressedButtonAtIndex(int index) override;
    std::vector<int> supportedMapSources() override { return {0, 1, 2, 3, 4, 5}; }
    bool supportsActiveSessionLocationUpdate() override { return true; }
    void resetMap() override;

    // ---- the live screen: header bar and weather, map and grid sizes, route, photos, splits ----
    void toggleDataGridButtonClicked();
    void showActionButtonView();
    void hideActionButtonView();
    void toggleWeatherOverlayButtonTaped();
    void zoomToFitButtonTouched();
    void showOptionsButtonTouched();
    void showOptionsViewAnimated(bool animated);
    // Brings back a hidden map; the options screen is modal, so the map is normally never hidden.
    void hideOptionsViewAnimated(bool animated);
    void mapOptionsChanged() override;
    std::optional<bool> changeMapSourceType(std::int32_t sourceType) override;
    std::optional<std::int32_t> shownMapSourceType() const override;
    void mapViewRegionWillChange(KVUMapView& mapView) override;
    void notifyWeatherDidUpdate(const platform::Notification& n);
    void useRouteForSession(const platform::Notification& n);
    void cancelUsingRouteButtonClicked();
    void showPaceTableViewController();
    void cameraClicked();
    void sessionDataViewControllerDidEnd(SessionDataViewController& screen) override;
    // The voice-coaching settings (the file "VoiceFeedback"), presented with a Done button.
    void showVoiceFeedbackSettings();
    void settingsViewControllerDidEnd(VESKAppSettingsViewController& screen) override;
    static ui::Rect toggleWeatherOverlayButtonFrameLarge() { return {150, 0, 170, 159}; }
    const std::shared_ptr<KVHeaderBarView>& headerBar() const { return headerBar_; }
    const std::shared_ptr<KVRideTabLiveMap>& liveMap() const { return liveMap_; }
    const std::shared_ptr<GeotaggingController>& geotaggingController() const { return geotaggingController_; }
    const std::shared_ptr<ui::Button>& zoomToFitButton() const { return zoomToFitButton_; }
    const std::shared_ptr<ui::Button>& showOptionsButton() const { return showOptionsButton_; }
    const std::shared_ptr<KVFRouteProtocol>& routeUsedForSession() const { return routeUsedForSession_; }
    ui::Label& routeTitleLabel() { return *routeTitleLabel_; }
    ui::ImageView& routeIconImageView() { return *routeIconImageView_; }
    ui::Button& cancelUsingRouteButton() { return *cancelUsingRouteButton_; }
    ui::Button& chooseWorkoutButton() { return *chooseWorkoutButton_; }
    ui::Rect routeLabelFrame() const { return routeLabelFrame_; }
    ui::Rect routeIconImageViewFrame() const { return routeIconImageViewFrame_; }
    ui::Rect startButtonFrame() const { return startButtonFrame_; }

    // ---- state, for the root controller, the headless rider and tests ----
    bool isRunning() const { return isRunning_; }
    bool isGPSAvailable() const { return isGPSAvailable_; }
    void setIsGPSAvailable(bool on) { isGPSAvailable_ = on; }
    std::int32_t sportTypeIfAsk() const { return sportTypeIfAsk_; }
    std::int32_t liveTrackingModeIfAsk() const { return liveTrackingModeIfAsk_; }
    ui::Button& startButton() { return *startButton_; }
    const std::shared_ptr<CountdownView>& countdownView() const { return countdownView_; }
    const std::shared_ptr<ui::AlertView>& gpsNotAvailableAlertView() const { return gpsNotAvailableAlertView_; }
    // The open live-tracking or permission question, or null.
    const std::shared_ptr<ui::AlertView>& liveTrackingAlertView() const { return liveTrackingAlertView_; }
    // Shown instead of the start road when storage cannot take a ride.
    const std::shared_ptr<ui::AlertView>& cannotRecordAlertView() const { return cannotRecordAlertView_; }
    const std::shared_ptr<ui::ActionSheet>& currentActionSheet() const { return currentActionSheet_; }
    const std::shared_ptr<ui::Button>& stopAutoPauseButton() const { return stopAutoPauseButton_; }
    ui::Button& toggleWeatherOverlayButton() { return *toggleWeatherOverlayButton_; }
    ui::Button& toggleDataGridButton() { return *toggleDataGridButton_; }
    ActionButtonView& actionButtonView() { return *actionButtonView_; }
    KVDataGridContainer& dataGridContainer() { return *dataGridContainer_; }
    const std::shared_ptr<KVUMapView>& mapView() const { return mapView_; }
    // The place of the header bar (0, 0, 320, 21).
    const std::shared_ptr<ui::View>& headerBarView() const { return headerBarView_; }
    // Where the live split and elevation views go: the area of the grid and the map.
    const std::shared_ptr<ui::View>& splitViewContainer() const { return splitViewContainer_; }
    const std::shared_ptr<SportTypeTableViewController>& sportTypeChooser() const { return sportTypeChooser_; }

private:
    template <class T> std::weak_ptr<T> weakAs() {
        return std::shared_ptr<T>(shared_from_this(), static_cast<T*>(this));
    }
    void showPauseSheet();
    void closeOpenSheets();
    void showAlert(std::shared_ptr<ui::AlertView>& slot, int tag, const std::string& title, const std::string& message,
                   const std::string& cancel, std::vector<std::string> others);
    void facebookAnswered();
    bool stopListeningToFacebook();  // whether the tab was listening
    void headerBarAutoPause(bool on);

    std::shared_ptr<SessionTypeChooser> sessionTypeChooser_;
    std::shared_ptr<KVHeaderBarView> headerBar_;
    std::shared_ptr<KVRideTabLiveMap> liveMap_;
    std::shared_ptr<GeotaggingController> geotaggingController_;
    std::shared_ptr<ui::Button> zoomToFitButton_, showOptionsButton_;
    std::shared_ptr<KVFRouteProtocol> routeUsedForSession_;
    std::shared_ptr<ui::View> headerBarView_;
    std::shared_ptr<ui::View> splitViewContainer_;
    std::shared_ptr<KVDataGridContainer> dataGridContainer_;
    std::shared_ptr<ActionButtonView> actionButtonView_;
    std::shared_ptr<KVUMapView> mapView_;
    std::shared_ptr<KVUMapTraceModel> sessionTrace_;
    std::shared_ptr<ui::Button> startButton_, toggleDataGridButton_, toggleWeatherOverlayButton_, stopAutoPauseButton_;
    std::shared_ptr<ui::Button> cancelUsingRouteButton_, chooseWorkoutButton_;
    std::shared_ptr<ui::Label> routeTitleLabel_;
    std::shared_ptr<ui::ImageView> routeIconImageView_;
    std::shared_ptr<CountdownView> countdownView_;
    std::shared_ptr<SportTypeTableViewController> sportTypeChooser_;
    std::shared_ptr<ui::AlertView> gpsNotAvailableAlertView_, liveTrackingAlertView_, cannotRecordAlertView_,
        storageFailedAlertView_, openRideNotDeletedAlertView_;
    std::shared_ptr<ui::ActionSheet> currentActionSheet_;
    // Every sheet of this tab on screen (the field above forgets a sheet when it finishes
    // dismissing, before the next one's answer).
    std::vector<std::weak_ptr<ui::ActionSheet>> openSheets_;
    std::shared_ptr<ui::View> pauseOverlay_;
    const ui::ActionSheet* overlaySheet_ = nullptr;  // the pause sheet the overlay belongs to
    ui::Rect mapViewFrameSmall_, mapViewFrameLarge_, startButtonFrame_;
    ui::Rect routeLabelFrame_, routeIconImageViewFrame_;
    float routeLabelMaxWidth_ = 0;
    bool isGPSAvailable_ = false;
    bool isRunning_ = false;
    bool viewDidUnloadWasCalled_ = false;
    bool listeningToFacebook_ = false;
    std::int32_t sportTypeIfAsk_ = -1;
    std::int32_t liveTrackingModeIfAsk_ = 2;
    platform::ObserverBag observers_;
};
