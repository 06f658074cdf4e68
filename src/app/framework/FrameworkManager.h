#pragma once
// The application's counterpart of the recording framework: owns the settings object and the
// current user, configures and starts the framework with the application's module list and
// storage, and answers the framework's delegate calls. One instance for the process, created
// by the first sharedFrameworkManager() during start-up.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/shell/SunStatistic.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/core/KVModule.h"
#include "platform/Config.h"
#include "platform/NotificationCenter.h"

class DBModule;
class LocalNotificationManager;
class UsageEventModule;
class KVFrameworkSettings;
class KVLoginUserModel;

class FrameworkManager : public KVFrameworkDelegate, public std::enable_shared_from_this<FrameworkManager> {
public:
    // The one instance. A call made while it is being set up (the framework start asks for it)
    // answers the object under construction.
    static std::shared_ptr<FrameworkManager> sharedFrameworkManager();
    // The manager when the application has made it, else null (screens built without the
    // application's start-up, as in tests, must not start a framework of their own).
    static std::shared_ptr<FrameworkManager> existingFrameworkManager();

    // Where the settings object comes from and how it is saved; set before the first call
    // (tests). Unset: the application's FennowlarkSettings.
    struct SettingsSource {
        std::function<std::shared_ptr<KVFrameworkSettings>()> make;
        std::function<void(KVFrameworkSettings&)> save;
    };
    static void setSettingsSource(SettingsSource source);
    // Shows the sensor pairing screen, and the login screen after refused credentials; set by
    // the start-up once those screens exist.
    static void setSensorDialogPresenter(std::function<void()> present);
    static void setReloginPresenter(std::function<void(std::shared_ptr<KVLoginUserModel>)> present);
    // Tests only: forgets the instance (and resets the framework).
    static void resetForTesting();

    // The application's module list, in start order.
    static std::vector<KVModuleClass> applicationModuleClasses();

    FrameworkManager(const FrameworkManager&) = delete;
    FrameworkManager& operator=(const FrameworkManager&) = delete;
    ~FrameworkManager() override = default;

    const std::shared_ptr<KVFrameworkSettings>& curSettings() const { return curSettings_; }
    void setCurSettings(std::shared_ptr<KVFrameworkSettings> s) { curSettings_ = std::move(s); }
    void setCurrentUser(std::shared_ptr<KVUser> user) { currentUser_ = std::move(user); }
    bool appStartHadFinished() const { return appStartHadFinished_; }
    void setAppStartHadFinished(bool v) { appStartHadFinished_ = v; }
    bool shouldShowSensorDialog() const { return shouldShowSensorDialog_; }
    const platform::Config& config() const { return platform::Config::shared(); }
    // Text of the activity overlay and whether it shows an error; empty when hidden.
    const std::string& activityText() const { return activityText_; }
    bool activityIsError() const { return activityIsError_; }

    // KVFrameworkDelegate.
    std::shared_ptr<KVUser> currentUser() override { return currentUser_; }
    void saveSettings() override;
    void showMessageEditingViewForMessageDelegate(const std::string& message,
                                                  std::weak_ptr<KVMessageEditingViewDelegate> delegate) override;
    std::string getAppSecret() override { return config().value("appSecret"); }
    void logout() override;
    std::string getAppAuthTokenDateString(const std::string& appKey, const std::string& dateString) override;
    void displayActivityWithText(const std::string& text) override;
    void displayErrorWithText(const std::string& text) override;
    void hideActivity() override;
    std::shared_ptr<KVSession> newSession() override;
    std::shared_ptr<KVLocation> newLocation() override;
    std::shared_ptr<KVHeartrate> newHeartrate() override;
    std::shared_ptr<KVCadence> newCadence() override;
    std::shared_ptr<KVStep> newStep() override { return nullptr; }  // no step samples here
    std::shared_ptr<KVSpeed> newSpeed() override;
    std::shared_ptr<KVElevation> newElevation() override;
    std::shared_ptr<KVFRouteProtocol> newRoute() override;
    std::shared_ptr<KVFSplitCalculator> newSplitCalculator() override;
    void userUpdatedWithDataFromServer(const std::shared_ptr<KVUser>& user) override;
    void userDeniedAccessToGPSLocation() override;

    // Sensor dialog and credentials.
    void enableShowSensorDialog() { shouldShowSensorDialog_ = true; }
    void disableShowSensorDialog() { shouldShowSensorDialog_ = false; }
    void dongleConnected();
    void notifiedUserCredentialsWrong();
    // Login screen callbacks.
    // Answers why the account's new credentials could not be kept (the system's words); empty
    // when they were.
    std::string userChangedTo(const std::shared_ptr<KVLoginUserModel>& model);
    void loginModuleViewControllerLogoutUser() { logout(); }

    // Sunrise and sunset for today here, recomputed after 12 hours.
    std::shared_ptr<SunStatistic> sunStatistic();

private:
    FrameworkManager() = default;
    void start();
    void registerNotifications();

    std::shared_ptr<KVFrameworkSettings> curSettings_;
    std::shared_ptr<KVUser> currentUser_;
    bool appStartHadFinished_ = false;
    bool shouldShowSensorDialog_ = false;
    std::shared_ptr<SunStatistic> sunStatistic_;
    std::shared_ptr<DBModule> database_;
    std::shared_ptr<UsageEventModule> usageEventModule_;
    std::shared_ptr<LocalNotificationManager> localNotificationManager_;
    std::string activityText_;
    bool activityIsError_ = false;
    platform::ObserverBag observers_;
};
