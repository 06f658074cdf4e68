#pragma once
// The application delegate: shows the splash screen at launch, runs the start-up work once the
// splash has loaded, then shows the first screen (the login screen, or the main tab screen for
// a stored user).
#include <memory>
#include <string>
#include <vector>

#include "app/login/KVLoginModuleViewController.h"
#include "app/login/KVReloginPresenter.h"
#include "app/placeholders/KVUMyFitnessPalHandler.h"
#include "app/login/ReconnectToFBViewController.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/Value.h"
#include "ui/MailComposeViewController.h"
#include "ui/Window.h"

class DBModule;
class KVUser;
class StartUpLoadingViewController;

class fennowlarkAppDelegate : public ui::MailComposeDelegate,
                              public KVLoginModuleViewControllerDelegate,
                              public ReconnectToFBViewControllerDelegate,
                              public std::enable_shared_from_this<fennowlarkAppDelegate> {
public:
    static std::shared_ptr<fennowlarkAppDelegate> shared();
    static void resetForTesting();
    // The identifier and version from the application's information file, for the layers
    // below that cannot read it themselves.
    static void loadApplicationInfo();

    // Launch: the splash as the window's root, the window key and visible. The start-up work
    // follows on the loop once the splash has loaded; "kNotifyLoadingViewFinished" marks its end
    // and the first screen replaces the splash.
    bool applicationDidFinishLaunchingWithOptions(std::shared_ptr<ui::Window> window,
                                                  platform::Value launchOptions = {});
    void applicationDidBecomeActive();
    // Always true: the social-network module hears the address, then the localization module.
    bool applicationHandleOpenURL(const std::string& url);
    // The first-ride reminder, while in the background: the portal's home page for a stored
    // user, else the login screen.
    void applicationDidReceiveLocalNotification(const platform::Value& userInfo);
    void notifyUserCredentialsWrong();
    // Voices to update: the voice chooser in a navigation controller, presented over the top.
    void notifyUpdateVoices(const platform::Value& voices);
    // The social-network login expired: the re-login screen over the key window.
    void notifiedFBSessionInvalidated();
    const std::shared_ptr<ReconnectToFBViewController>& reconnectToFBViewController() const { return reconnect_; }
    void reconnectToFBViewControllerDidFinishWithResult(ReconnectToFBViewController& vc, int result) override;

    const std::shared_ptr<ui::Window>& window() const { return window_; }
    const std::shared_ptr<StartUpLoadingViewController>& startUpLoadingViewController() const { return splash_; }
    bool showLoginView() const { return showLoginView_; }
    bool appStartFinshed() const { return appStartFinshed_; }
    // The steps of the start-up work in the order they ran (tests, logs).

    ui::ViewController* topMostViewController() const;
    void appStartUp();
    // The framework has no screens: its alerts and the automatic-pause overlay are shown by ours.
    static void installFrameworkPresenters();
    void appStartUpDidFinish();
    void displayLoginView();
    void displaySwitchView();
    void switchToViewController(std::shared_ptr<ui::ViewController> vc);
    void disableApplicationIdleTimer();
    void registerNotifications();
    void appStarted();
    // Two seconds after the start: the what's-new alert when the version changed beyond its
    // third component, then the partner's connect screen when it is due.
    void appStartedAfterWait();
    // The partner-service handler, made at launch.
    const std::shared_ptr<KVUMyFitnessPalHandler>& mfpHandler() const { return mfpHandler_; }
    // The partner's account screen in a navigation controller with a Done button, presented
    // over the top screen as soon as it is free.
    void showMFPConnectScreen();
    void onMPConnectCancelButtonPressed(ui::ViewController& screen);

    // Login screen.
    std::string userChangedTo(const std::shared_ptr<KVLoginUserModel>& model) override;
    void loginModuleViewControllerDidFinishWithUserModel(KVLoginModuleViewController& vc,
                                                         const std::shared_ptr<KVLoginUserModel>& model) override;
    // Mail sheet.
    void mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& mc, ui::MailComposeResult result,
                                                  const std::string& error) override;

private:
    // The stored user decides the first screen: a social-network user only without a valid
    // social login, or when that login has to be renewed after an update, goes to the login.
    void chooseFirstScreenForStoredUser(DBModule& db, const std::shared_ptr<KVUser>& user);
    // A plugged-in sensor receiver opens the sensor settings over the window's root.
    void installSensorDialogPresenter();
    void applyAppearanceDefaults();
    // A damaged database set aside, or one that cannot take a ride: a console line each as soon
    // as the database is open, and an alert each over the first screen.
    void tellStorageFailuresOnTheConsole();
    void showStorageFailures();
    // A data folder no lock could be taken on: an alert over the first screen, once.
    void showDataFolderUnlocked();
    // Damage inside the database that an operation met later (nothing is set aside for it): told
    // once a run, a console line at once and an alert over the first screen.
    void watchDatabaseDamage();
    void tellDatabaseDamage();
    // Tables a full disk kept from being made at the start are made: the rider's user is read again.
    void storageTablesMade();
    void showWhatsNewIfTheVersionChanged();
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<StartUpLoadingViewController> splash_;
    std::shared_ptr<KVUMyFitnessPalHandler> mfpHandler_;
    platform::Value launchOptions_;
    bool showLoginView_ = true;
    bool appStartFinshed_ = false;
    bool storedUserFound_ = false;
    bool storageFailuresShown_ = false;
    bool dataFolderUnlockedShown_ = false;
    bool databaseDamageTold_ = false;
    std::shared_ptr<platform::Timer> disableIdleTimer_;
    std::shared_ptr<ReconnectToFBViewController> reconnect_;
    platform::ObserverBag observers_;
};
