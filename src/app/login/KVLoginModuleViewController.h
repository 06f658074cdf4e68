#pragma once
// The whole sign-in and sign-up flow in one screen controller: the start screen, the e-mail
// login, the social-network login and registration, the e-mail registration through a row of
// step screens, and the editing of the rider's own data through the same steps. It owns a
// navigation stack of those screens (presented over itself), lays the step progress header and
// the back/forward bar over it, sends the account requests and tells its delegate when the user
// changed and when the flow is over. The delegate removes the module after the finish.
//
// Modes (set before the view loads): 0 start, 1 edit own data, 2 login, 3 re-login after the
// web service refused the stored credentials, 4 custom register steps.
// Stages: 0 start screen, 1 e-mail registration, 2 social registration, 3 login screen,
// 4 editing own data.
//
// Main thread, but for the two sign-in callbacks of the server module, which arrive on its
// request thread: they only fill the user record and pass it on to the delegate's
// userChangedTo on that same thread.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/login/KVLoginStartViewController.h"
#include "app/login/KVLoginViewController.h"
#include "app/login/KVRegisterViewController.h"
#include "app/login/KVStepProgressView.h"
#include "app/login/TermsOfServiceViewController.h"
#include "framework/server/KVServerLoginDelegate.h"
#include "platform/NotificationCenter.h"
#include "platform/social/SocialGraphSession.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/ViewController.h"

class KVLoginUserModel;
class KVLoginModuleViewController;
class KVUINavigationController;

class KVLoginModuleViewControllerDelegate {
public:
    virtual ~KVLoginModuleViewControllerDelegate() = default;
    // Once, right after the module started showing its first screen.
    virtual void loginModuleViewControllerDidShowWithLoginModuleType(KVLoginModuleViewController& vc, int type) {
        (void)vc, (void)type;
    }
    // A login or registration was accepted; the record carries the server's user id. After a
    // login this runs on the server module's request thread. Answers why the account could not be
    // kept on this device (the system's words), empty when it was: the flow then does not finish,
    // and the rider is told.
    virtual std::string userChangedTo(const std::shared_ptr<KVLoginUserModel>& model) = 0;
    // The edit of the rider's own data (mode 1) is to be saved: answers why it could not be (the
    // system's words), empty when it was. The module finishes with the record only once it was
    // saved; otherwise the rider is told and stays on the last step with what was entered.
    virtual std::string loginModuleViewControllerSaveUserModel(KVLoginModuleViewController& vc,
                                                               const std::shared_ptr<KVLoginUserModel>& model) {
        (void)vc, (void)model;
        return {};
    }
    // The flow is over: the record after a login, registration or edit; null after "Remind Me
    // Later" or a cancelled edit.
    virtual void loginModuleViewControllerDidFinishWithUserModel(KVLoginModuleViewController& vc,
                                                                 const std::shared_ptr<KVLoginUserModel>& model) = 0;
    // Back in the re-login mode. Answers whether the delegate logs out (false: nothing happens).
    virtual bool loginModuleViewControllerLogoutUser(KVLoginModuleViewController& vc) {
        (void)vc;
        return false;
    }
};

class KVLoginModuleViewController : public ui::ViewController,
                                    public KVLoginStartViewControllerDelegate,
                                    public KVLoginViewControllerDelegate,
                                    public KVRegisterViewControllerDelegate,
                                    public KVServerLoginDelegate,
                                    public TermsOfServiceViewControllerDelegate,
                                    public platform::social::SocialGraphRequestDelegate {
public:
    enum Mode { kModeStart = 0, kModeEditUserData = 1, kModeLogin = 2, kModeRelogin = 3, kModeCustomSteps = 4 };
    enum Stage { kStageStart = 0, kStageEmailRegister = 1, kStageFacebookRegister = 2, kStageLogin = 3, kStageEdit = 4 };
    static constexpr float kHeaderHeight = 73;
    static constexpr float kButtonBarHeight = 44;
    static constexpr double kSlideSeconds = 0.4;
    static constexpr int kStatusUserExists = 460;

    KVLoginModuleViewController();
    ~KVLoginModuleViewController() override;
    std::string className() const override { return "KVLoginModuleViewController"; }
    // Makes the interface-file name "KVLoginModuleViewController" build this screen.
    static void registerLayout();

    // ---- set up by the presenter before the view loads ----
    void setLoginDelegate(std::weak_ptr<KVLoginModuleViewControllerDelegate> d) { loginDelegate_ = std::move(d); }
    std::shared_ptr<KVLoginModuleViewControllerDelegate> loginDelegate() const { return loginDelegate_.lock(); }
    const std::shared_ptr<KVLoginUserModel>& userModel() const { return userModel_; }
    void setUserModel(std::shared_ptr<KVLoginUserModel> m) { userModel_ = std::move(m); }
    int loginModuleType() const { return loginModuleType_; }
    void setLoginModuleType(int t) { loginModuleType_ = t; }
    bool showTermsOfServiceAtLastStep() const { return showTermsOfServiceAtLastStep_; }
    void setShowTermsOfServiceAtLastStep(bool on) { showTermsOfServiceAtLastStep_ = on; }
    const std::vector<KVRegisterStepClass>& customRegisterViewControllers() const { return customRegisterViewControllers_; }
    void setCustomRegisterViewControllers(std::vector<KVRegisterStepClass> steps) {
        customRegisterViewControllers_ = std::move(steps);
    }
    bool hideRemindMeLaterButton() const { return hideRemindMeLaterButton_; }
    void setHideRemindMeLaterButton(bool on) { hideRemindMeLaterButton_ = on; }
    bool stepProgressViewHidden() const { return stepProgressViewHidden_; }
    void setStepProgressViewHidden(bool on) { stepProgressViewHidden_ = on; }
    ui::ViewController* presentedOnViewController() const { return presentedOn_.lock().get(); }
    void setPresentedOnViewController(const std::shared_ptr<ui::ViewController>& vc) { presentedOn_ = vc; }

    // ---- appearance, from the style "KVLoginModuleViewController" ----
    ui::Image backgroundImage, headerBarImage, titleImage;
    ui::Image bigButtonBackgroundImageNormal, bigButtonBackgroundImagePressed;
    ui::Image facebookIconImage, emailIconImage, loginIconImage;
    ui::Image buttonBarButtonBackgroundImageNormal, buttonBarButtonBackgroundImagePressed;
    ui::Image stepProgressViewStepImageNormal, stepProgressViewStepImageHighlighted;
    ui::Color stepProgressViewTint = ui::Color(0.43f, 0.12f, 0.51f, 1);
    ui::Color stepLabelsActiveColor = ui::Color::white();
    ui::Color stepLabelsInactiveColor = ui::Color::white(1, 0.5f);
    ui::Color textColor = ui::Color::black();
    ui::Color mainUIColor = ui::Color::rgb255(65, 46, 34);

    void viewDidLoad() override;

    // ---- state, for the delegate and for tests ----
    int loginModuleStage() const { return loginModuleStage_; }
    int currentViewControllerIndex() const { return currentViewControllerIndex_; }
    bool loginWithFacebook() const { return loginWithFacebook_; }
    const std::shared_ptr<KVUINavigationController>& navController() const { return navController_; }
    const std::shared_ptr<KVLoginViewController>& loginViewController() const { return loginViewController_; }
    const std::shared_ptr<KVLoginStartViewController>& startViewController() const { return startViewController_; }
    const std::vector<std::shared_ptr<KVRegisterViewController>>& registerViewControllers() const {
        return registerViewControllers_;
    }
    const std::shared_ptr<KVStepProgressView>& stepProgressView() const { return stepProgressView_; }
    const std::shared_ptr<ui::View>& registerHeaderView() const { return registerHeaderView_; }
    const std::shared_ptr<ui::View>& buttonBarView() const { return buttonBarView_; }
    const std::shared_ptr<ui::Button>& previousButton() const { return previousButton_; }
    const std::shared_ptr<ui::Button>& nextButton() const { return nextButton_; }
    const std::shared_ptr<ui::BarButtonItem>& prevBarButton() const { return prevBarButton_; }
    const std::shared_ptr<ui::BarButtonItem>& nextBarButton() const { return nextBarButton_; }

    // ---- navigation ----
    void nextStep(ui::ViewController* sender) override;
    void previousStep(ui::ViewController* sender) override;
    int requestLoginModuleType() override { return loginModuleType_; }
    void startFacebookRegisterProcess() override;
    void startEmailRegisterProcess() override;
    void startLoginProcess() override;
    void startUserDataProcess();
    void laterButtonWasClicked() override;
    void loginWithFacebookButtonClicked() override;
    void forgotPasswordButtonPressed() override;
    void termsOfServiceViewControllerDidFinishWithAccept(TermsOfServiceViewController& vc, bool accepted) override;
    void didFinishWithUserModel(const std::shared_ptr<KVLoginUserModel>& model);
    // The headless rider goes on without an account, as after "Remind Me Later" with the terms
    // already accepted.
    void continueWithoutAccount() { didFinishWithUserModel(nullptr); }

    // ---- requests and their answers ----
    void loginWithEmail();
    void requestRegister();
    void registerResponse(const platform::Value& answer);
    // The registration request ended without an answer (no connection, none in time, dropped).
    void registerGotNoAnswer(const std::string& reason);
    void responseCheckUserExists(const platform::Value& answer);
    void notifyFacebookConnected();
    // The social login ended without a connection (a page no program could open was already
    // told to the rider by the opener).
    void notifyFacebookConnectDialogCanceled();
    void notifyFacebookConnectedForRegister();
    void userLoggedInUsingFacebookAsGlobalUserWithId(std::uint64_t globalUserId) override;
    void userLoggedInWithEmailAndPasswordAsGlobalUserWithId(const std::string& email, const std::string& password,
                                                            std::uint64_t globalUserId) override;
    void loginFinished(const platform::Value& result) override;
    void requestDidLoad(platform::social::SocialGraphRequest& request, const platform::Value& result) override;
    void requestDidFailWithError(platform::social::SocialGraphRequest& request,
                                 const platform::social::RequestError& error) override;

private:
    void showNavigationController();
    void presentNavigationController(std::function<void()> then = {});
    void buildSteps();
    void setStepClasses(std::vector<KVRegisterStepClass> steps) { customRegisterViewControllers_ = std::move(steps); }
    void updateButtonBarTitles();
    void setForwardEnabled(bool on);
    void showRegisterControls(bool show);
    void showButtonBar(bool show);
    void showHeader(bool show);
    void dropSteps();
    void switchToEmailViewController();
    // The delegate keeps the account of an accepted login or registration; why it could not is
    // kept for the answer that ends the flow.
    void keepAccount();
    void forgetAccountNotKept();
    std::string accountNotKept();
    void showRegisterViewControllersAfterFacebookLogin();
    void observeFacebookConnection(bool forRegister);
    void stopObservingFacebook() { facebookObservers_.clear(); }
    std::shared_ptr<KVLoginModuleViewController> self();

    std::shared_ptr<KVLoginUserModel> userModel_;
    // Why the account of the running login could not be kept (written on the request thread).
    std::mutex accountMutex_;
    std::string accountNotKept_;
    std::weak_ptr<KVLoginModuleViewControllerDelegate> loginDelegate_;
    std::weak_ptr<ui::ViewController> presentedOn_;
    int loginModuleType_ = kModeStart;
    int loginModuleStage_ = kStageStart;
    bool showTermsOfServiceAtLastStep_ = true;
    bool hideRemindMeLaterButton_ = false;
    bool stepProgressViewHidden_ = false;
    bool loginWithFacebook_ = false;
    bool finished_ = false;
    // The screen in front when the last wait began: the wait shows for it and goes with it, and
    // an answer that finds it gone tells nothing.
    std::weak_ptr<ui::ViewController> waitingScreen_;
    bool waited_ = false;
    void showWait(const std::string& text);
    bool waitingScreenShown() const;
    int currentViewControllerIndex_ = -1;
    std::vector<KVRegisterStepClass> customRegisterViewControllers_;
    std::vector<std::shared_ptr<KVRegisterViewController>> registerViewControllers_;

    std::shared_ptr<KVUINavigationController> navController_;
    std::shared_ptr<KVLoginStartViewController> startViewController_;
    std::shared_ptr<KVLoginViewController> loginViewController_;
    std::shared_ptr<ui::ImageView> backgroundImageView_;
    std::shared_ptr<ui::View> registerHeaderView_;
    std::shared_ptr<ui::ImageView> headerBarImageView_;
    std::shared_ptr<KVStepProgressView> stepProgressView_;
    std::shared_ptr<ui::View> buttonBarView_;
    std::shared_ptr<ui::Button> previousButton_, nextButton_;
    std::shared_ptr<ui::BarButtonItem> prevBarButton_, nextBarButton_;
    ui::Rect headerShownFrame_, headerHiddenFrame_, barShownFrame_, barHiddenFrame_;
    platform::ObserverBag observers_;
    platform::ObserverBag facebookObservers_;
};
