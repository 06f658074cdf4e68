/*
 * Runs sign-in, sign-up and profile editing as one state machine over a navigation stack that it
 * presents. The module type picks the entry point; after that the stage and the step index decide
 * what the two bar buttons do. One user model is shared by the start screen, the login screen and
 * the steps, so what one fills in the others read. Answers arrive later through delegates,
 * callbacks and notifications, and are checked against the screen that was waiting before the
 * rider is told anything. The login delegate keeps the account, and a finished flow leaves through
 * didFinishWithUserModel, which acts only once.
 */
#include "app/login/KVLoginModuleViewController.h"

#include <ctime>
#include <mutex>

#include "app/elements/StorageAlerts.h"
#include "app/framework/PresentAsSoonAsPossible.h"
#include "app/login/KVForgotPasswordViewController.h"
#include "app/login/KVLoginOverlay.h"
#include "app/login/KVRegisterEmailViewController.h"
#include "app/login/KVRegisterHeightViewController.h"
#include "app/login/KVRegisterNameViewController.h"
#include "app/login/KVRegisterUserCalcViewController.h"
#include "app/login/KVRegisterUserInfoViewController.h"
#include "app/stylesheet/KVStylePropertyRegistry.h"
#include "app/stylesheet/KVStyleSheet.h"
#include "app/styling/KVUINavigationController.h"
#include "framework/core/KVNotifications.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/records/KVLoginUserModel.h"
#include "framework/server/KVFMonitoringModule.h"
#include "framework/server/KVServerCallback.h"
#include "framework/server/KVServerModule.h"
#include "framework/social/FacebookModule.h"
#include "platform/ApplicationEvents.h"
#include "platform/MainLoop.h"
#include "platform/analytics/Analytics.h"
#include "ui/AlertView.h"
#include "ui/Animation.h"
#include "ui/ControllerRegistry.h"
#include "ui/Screen.h"

namespace {

// The order of the list is the order of the screens. The entries are factories, not controllers,
// so a new run of the flow gets new steps.
const std::vector<KVRegisterStepClass>& registrationSteps() {
    static const std::vector<KVRegisterStepClass> steps{
        &KVRegisterEmailViewController::create, &KVRegisterNameViewController::create,
        &KVRegisterUserInfoViewController::create, &KVRegisterUserCalcViewController::create,
        &KVRegisterHeightViewController::create};
    return steps;
}

// The registration list without its e-mail step, so an edit has four steps where a registration
// has five.
const std::vector<KVRegisterStepClass>& editSteps() {
    static const std::vector<KVRegisterStepClass> steps{
        &KVRegisterNameViewController::create, &KVRegisterUserInfoViewController::create,
        &KVRegisterUserCalcViewController::create, &KVRegisterHeightViewController::create};
    return steps;
}

std::string loggingInText() { return KVLocalizedString("Logging in...", "Logging in..."); }
std::string userExistsText() {
    return KVLocalizedString("A user with this email address already exists.", "Registration error that user already exists");
}

// "MM/dd/yyyy" as that calendar day, midnight UTC, as the birthday step keeps birthdays.
std::optional<platform::Date> profileBirthday(const std::string& text) {
    std::tm tm{};
    int month = 0, day = 0, year = 0;
    char end = 0;
    // The final %c catches trailing text. "04/15/1990" fills three fields and passes;
    // "04/15/1990x" fills four and "04/15" only two, so both give no birthday.
    if (std::sscanf(text.c_str(), "%2d/%2d/%4d%c", &month, &day, &year, &end) != 3) return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > 31 || year < 1900) return std::nullopt;
    // std::tm counts years from 1900 and months from 0, so 04/15/1990 becomes 90, 3 and 15. timegm
    // reads these as UTC, which keeps the device's time zone from moving the day.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    return platform::Date{static_cast<double>(timegm(&tm))};
}

void registerStyleProperties() {
    static std::once_flag once;
    // Each constructor call comes through here, but the registry is shared, so the properties are
    // added only for the first controller.
    std::call_once(once, [] {
        auto& r = KVStylePropertyRegistry::shared();
        using M = KVLoginModuleViewController;
        // Ties a style key to a member of the controller. The inner lambda copies the member
        // pointer because it runs long after this helper has returned. A value of another kind
        // returns false and leaves the field as it was.
        auto image = [&r](const char* key, ui::Image M::*field) {
            r.property<M>(key, [field](M& m, const KVStyleObject& v) {
                if (!v.isImage()) return false;
                m.*field = v.image;
                return true;
            });
        };
        auto color = [&r](const char* key, ui::Color M::*field) {
            r.property<M>(key, [field](M& m, const KVStyleObject& v) {
                if (!v.isColor()) return false;
                m.*field = v.color;
                return true;
            });
        };
        image("backgroundImage", &M::backgroundImage);
        image("headerBarImage", &M::headerBarImage);
        image("titleImage", &M::titleImage);
        image("bigButtonBackgroundImageNormal", &M::bigButtonBackgroundImageNormal);
        image("bigButtonBackgroundImagePressed", &M::bigButtonBackgroundImagePressed);
        image("facebookIconImage", &M::facebookIconImage);
        image("emailIconImage", &M::emailIconImage);
        image("loginIconImage", &M::loginIconImage);
        image("buttonBarButtonBackgroundImageNormal", &M::buttonBarButtonBackgroundImageNormal);
        image("buttonBarButtonBackgroundImagePressed", &M::buttonBarButtonBackgroundImagePressed);
        image("stepProgressViewStepImageNormal", &M::stepProgressViewStepImageNormal);
        image("stepProgressViewStepImageHighlighted", &M::stepProgressViewStepImageHighlighted);
        color("stepProgressViewTint", &M::stepProgressViewTint);
        color("stepLabelsActiveColor", &M::stepLabelsActiveColor);
        color("stepLabelsInactiveColor", &M::stepLabelsInactiveColor);
        color("textColor", &M::textColor);
        color("mainUIColor", &M::mainUIColor);
    });
}

}  // namespace

// Has to run before the registry is asked for this name. It adds a factory, so each call of it
// makes a separate controller.
void KVLoginModuleViewController::registerLayout() {
    ui::ControllerRegistry::shared().add("KVLoginModuleViewController",
                                         [] { return std::make_shared<KVLoginModuleViewController>(); });
}

// The user model is made here, before any screen, and is never null for the screens that receive
// it in viewDidLoad and buildSteps.
KVLoginModuleViewController::KVLoginModuleViewController()
    : ui::ViewController("KVLoginModuleViewController"), userModel_(std::make_shared<KVLoginUserModel>()) {
    registerStyleProperties();
}

KVLoginModuleViewController::~KVLoginModuleViewController() = default;

// Needs a controller owned by a shared pointer, otherwise shared_from_this throws; so it cannot be
// used in the constructor. The cast only undoes the base class's return type.
std::shared_ptr<KVLoginModuleViewController> KVLoginModuleViewController::self() {
    return std::static_pointer_cast<KVLoginModuleViewController>(shared_from_this());
}

// ---------------------------------------------------------------- loading

void KVLoginModuleViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // Styling comes first because the images and colours it sets are copied below into the start
    // screen, the background and the bar buttons. Styled later, those would keep the unstyled
    // values.
    KVStyleSheet::globalStyleSheet()->styleElementWithStyles(*this, "KVLoginModuleViewController");
    const ui::Rect screen = ui::Screen::main().bounds();
    const float w = screen.width(), h = screen.height();

    std::shared_ptr<ui::ViewController> root;
    // The test relies on the order of the mode constants: whatever lies between these two gets an
    // empty, clear root instead of the start screen. A new mode has to be placed in the
    // enumeration with this in mind.
    if (loginModuleType_ >= kModeEditUserData && loginModuleType_ <= kModeCustomSteps) {
        currentViewControllerIndex_ = 0;
        root = std::make_shared<ui::ViewController>();
        root->view()->setBackgroundColor(ui::Color::clear());
    } else {
        // -1 stands for the start screen, with no step showing. The first step has index 0, and
        // going back from it returns to -1.
        currentViewControllerIndex_ = -1;
        startViewController_ = std::make_shared<KVLoginStartViewController>(userModel_, "KVLoginStartViewController");
        startViewController_->setRegisterDelegate(std::shared_ptr<KVLoginStartViewControllerDelegate>(self(), this));
        startViewController_->titleImage = titleImage;
        startViewController_->bigButtonBackgroundImageNormal = bigButtonBackgroundImageNormal;
        startViewController_->bigButtonBackgroundImagePressed = bigButtonBackgroundImagePressed;
        startViewController_->facebookIconImage = facebookIconImage;
        startViewController_->emailIconImage = emailIconImage;
        startViewController_->loginIconImage = loginIconImage;
        startViewController_->hideRemindMeLaterButton = hideRemindMeLaterButton_;
        root = startViewController_;
        loginModuleStage_ = kStageStart;
    }
    loginWithFacebook_ = false;
    navController_ = std::make_shared<KVUINavigationController>(root);
    navController_->view()->setBackgroundColor(ui::Color::clear());
    navController_->setNavigationBarHidden(true);
    // The frames are the screen's; the stack's view may start below the status bar.
    const float top = navController_->view()->frame().y();
    // Subtracting top turns screen coordinates into those of the stack's view. With h = 568 and
    // top = 20 the hidden bar starts at y = 548 in that view, which is 568 on the screen, just
    // below its lower edge. The hidden header lies a full header height above the upper edge, so
    // sliding means moving between two frames.
    headerShownFrame_ = {0, -top, w, kHeaderHeight};
    headerHiddenFrame_ = {0, -kHeaderHeight - top, w, kHeaderHeight};
    barShownFrame_ = {0, h - kButtonBarHeight - top, w, kButtonBarHeight};
    barHiddenFrame_ = {0, h - top, w, kButtonBarHeight};

    backgroundImageView_ = std::make_shared<ui::ImageView>(ui::Rect{0, -top, w, h});
    backgroundImageView_->setImage(backgroundImage);
    // Animations are off while the background is put in and sent to the back, so it appears in
    // place at once. The switch is global: without turning it on again the later slides would
    // jump.
    ui::Animation::setAnimationsEnabled(false);
    navController_->view()->addSubview(backgroundImageView_);
    navController_->view()->sendSubviewToBack(backgroundImageView_.get());
    ui::Animation::setAnimationsEnabled(true);

    registerHeaderView_ = std::make_shared<ui::View>(headerHiddenFrame_);
    registerHeaderView_->setBackgroundColor(std::nullopt);
    headerBarImageView_ = std::make_shared<ui::ImageView>(ui::Rect{0, 20, w, 21});
    headerBarImageView_->setImage(headerBarImage);
    registerHeaderView_->addSubview(headerBarImageView_);

    // Starts both outside the screen and hidden; showButtonBar undoes both.
    buttonBarView_ = std::make_shared<ui::View>(barHiddenFrame_);
    buttonBarView_->setBackgroundColor(ui::Color::black().withAlpha(0.35f));
    buttonBarView_->setHidden(true);
    // The buttons belong to this controller and keep their handlers, so the handlers reach it
    // through a weak pointer. A strong one would form a cycle.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto me = [weak] { return std::static_pointer_cast<KVLoginModuleViewController>(weak.lock()); };
    previousButton_ = ui::Button::make(ui::Button::Type::Custom, {6, 5, 110, 34});
    nextButton_ = ui::Button::make(ui::Button::Type::Custom, {w - 116, 5, 110, 34});
    previousButton_->addTarget([me](ui::Control&) { if (auto m = me()) m->previousStep(nullptr); }, ui::TouchUpInside);
    nextButton_->addTarget([me](ui::Control&) { if (auto m = me()) m->nextStep(nullptr); }, ui::TouchUpInside);
    // Each bar item wraps the button above, and titles and enabled state are later set on both so
    // that they agree.
    prevBarButton_ = std::make_shared<ui::BarButtonItem>(previousButton_);
    nextBarButton_ = std::make_shared<ui::BarButtonItem>(nextButton_);
    for (const auto& b : {previousButton_, nextButton_}) {
        b->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Center);
        b->titleLabel().setTextAlignment(ui::TextAlignment::Center);
        b->titleLabel().setFont(ui::Font::bold(14));
        b->setTitleColor(ui::Color::white());
        b->setTitleColor(ui::Color::white(1, 0.4f), ui::StateDisabled);
        b->setBackgroundImage(buttonBarButtonBackgroundImageNormal, ui::StateNormal);
        b->setBackgroundImage(buttonBarButtonBackgroundImagePressed, ui::StateHighlighted);
        b->setBackgroundImage(buttonBarButtonBackgroundImagePressed, ui::StateSelected);
        buttonBarView_->addSubview(b);
    }
    navController_->view()->addSubview(registerHeaderView_);
    navController_->view()->addSubview(buttonBarView_);

    // The flow starts on a later turn of the main loop, when this method has finished and the
    // buttons and frames it uses exist. The weak pointer covers a controller released before that
    // turn.
    platform::MainLoop::main().post([weak] {
        if (auto m = std::static_pointer_cast<KVLoginModuleViewController>(weak.lock())) m->showNavigationController();
    });
    observers_.add(platform::NotificationCenter::defaultCenter().addObserver(
        platform::kApplicationWillEnterForeground, nullptr, [weak](const platform::Notification&) {
            // A request left without answer (no connection) must not block forward for good.
            if (auto m = std::static_pointer_cast<KVLoginModuleViewController>(weak.lock())) m->setForwardEnabled(true);
        }));
    updateButtonBarTitles();
}

void KVLoginModuleViewController::showNavigationController() {
    switch (loginModuleType_) {
        case kModeStart: platform::Analytics::shared().logEvent("Login.NormalLogin"); break;
        case kModeEditUserData: startUserDataProcess(); break;
        case kModeLogin:
        case kModeRelogin: startLoginProcess(); break;
        case kModeCustomSteps: buildSteps(); break;
        default: break;
    }
    // Editing is left out because startUserDataProcess presents the stack itself and builds its
    // steps once it is up. The other modes have pushed their first screen by now, so the stack
    // appears with that screen on it.
    if (loginModuleType_ != kModeEditUserData) presentNavigationController();
    if (auto d = loginDelegate_.lock()) d->loginModuleViewControllerDidShowWithLoginModuleType(*this, loginModuleType_);
}

void KVLoginModuleViewController::presentNavigationController(std::function<void()> then) {
    presentViewControllerAsSoonAsPossible(shared_from_this(), navController_);
    if (!then) return;
    // Presentation may wait for the screen to be free: go on once the stack is up.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // The function holds a shared pointer to itself, so it survives between timer calls after this
    // method has returned. That is a deliberate cycle, and each exit has to break it.
    auto wait = std::make_shared<std::function<void()>>();
    *wait = [weak, then, wait] {
        auto m = std::static_pointer_cast<KVLoginModuleViewController>(weak.lock());
        if (!m) {
            *wait = nullptr;
            return;
        }
        // The first look is made at once, so with the stack already up the continuation runs
        // before this method returns.
        if (m->presentedViewController() == m->navController_.get()) {
            then();
            *wait = nullptr;  // ends the self-reference
            return;
        }
        // Looks again every 0.1 seconds with no upper limit; only the stack coming up or the
        // controller going away ends it.
        platform::MainLoop::main().callAfter(0.1, [wait] { if (*wait) (*wait)(); });
    };
    (*wait)();
}

// ---------------------------------------------------------------- the bar and the header

void KVLoginModuleViewController::updateButtonBarTitles() {
    std::string back = "Back", forward = "Next";
    const int steps = int(registerViewControllers_.size());
    // Tested first because a relogin is in the login stage too, and only there does the back
    // button mean logging out.
    if (loginModuleType_ == kModeRelogin) {
        back = "Logout";
        forward = "Login";
    } else if (loginModuleStage_ == kStageLogin) {
        forward = "Login";
    } else if (steps > 0 && currentViewControllerIndex_ + 1 == steps) {
        // Reached on the last step: with five steps, index 4 gives 4 + 1 == 5 and the title
        // changes, while index 3 keeps "Next".
        forward = loginModuleType_ == kModeEditUserData ? "Save" : "Register";
    }
    // The padding is added after the lookup, so the bare word stays the key of the translation.
    const std::string backTitle = "    " + KVLocalizedString(back, back);
    const std::string forwardTitle = KVLocalizedString(forward, forward) + "    ";
    prevBarButton_->setTitle(backTitle);
    nextBarButton_->setTitle(forwardTitle);
    previousButton_->setTitle(backTitle);
    nextButton_->setTitle(forwardTitle);
}

void KVLoginModuleViewController::setForwardEnabled(bool on) {
    // The buttons exist only once viewDidLoad has run; before that the call does nothing. Whoever
    // disables forward for a request has to enable it when the answer fails, or the rider is stuck
    // on that step.
    if (!nextBarButton_) return;
    nextBarButton_->setEnabled(on);
    nextButton_->setEnabled(on);
}

void KVLoginModuleViewController::showButtonBar(bool show) {
    auto bar = buttonBarView_;
    // Shown before it slides in, or the slide would not be seen. After sliding out it is not
    // hidden again; its frame alone keeps it off the screen. The animation holds its own shared
    // pointer to the bar.
    if (show) bar->setHidden(false);
    const ui::Rect to = show ? barShownFrame_ : barHiddenFrame_;
    ui::Animation::animate(kSlideSeconds, [bar, to] { bar->setFrame(to); });
}

void KVLoginModuleViewController::showHeader(bool show) {
    auto header = registerHeaderView_;
    const ui::Rect to = show ? headerShownFrame_ : headerHiddenFrame_;
    ui::Animation::animate(kSlideSeconds, [header, to] { header->setFrame(to); });
}

void KVLoginModuleViewController::showRegisterControls(bool show) {
    showHeader(show);
    showButtonBar(show);
}

// ---------------------------------------------------------------- steps

void KVLoginModuleViewController::buildSteps() {
    // Steps are rebuilt from their factories each time, so a second attempt starts with new
    // screens but with the same user model and its entries.
    registerViewControllers_.clear();
    auto asDelegate = std::shared_ptr<KVRegisterViewControllerDelegate>(self(), this);
    for (KVRegisterStepClass make : customRegisterViewControllers_) {
        // A null factory is skipped, so the number of steps can be smaller than the list. The
        // count is therefore taken from the built steps below.
        if (!make) continue;
        auto step = make(userModel_, loginModuleType_);
        step->setTextColor(textColor);
        step->setRegisterDelegate(asDelegate);
        step->setMainUIColor(mainUIColor);
        registerViewControllers_.push_back(step);
    }
    // With no steps the index, the header and the stack stay untouched; front() and back() below
    // need at least one.
    if (registerViewControllers_.empty()) return;
    if (showTermsOfServiceAtLastStep_) registerViewControllers_.back()->setShowTermsOfServiceInfoView(true);
    currentViewControllerIndex_ = 0;
    updateButtonBarTitles();

    // The progress view is made for a fixed number of steps, so a new build replaces it. Left in
    // place, the old one would lie under the new one in the same header.
    if (stepProgressView_) stepProgressView_->removeFromSuperview();
    const float w = ui::Screen::main().bounds().width();
    stepProgressView_ = std::make_shared<KVStepProgressView>(ui::Rect{20, 48, w - 40, 25},
                                                             int(registerViewControllers_.size()),
                                                             stepProgressViewStepImageNormal,
                                                             stepProgressViewStepImageHighlighted);
    stepProgressView_->progressView()->setProgressTintColor(stepProgressViewTint);
    stepProgressView_->setStepLabelsActiveColor(stepLabelsActiveColor);
    stepProgressView_->setStepLabelsInactiveColor(stepLabelsInactiveColor);
    stepProgressView_->setActiveStepIndex(0);
    stepProgressView_->setHidden(stepProgressViewHidden_);
    registerHeaderView_->addSubview(stepProgressView_);
    showRegisterControls(true);
    // Only the first step goes on the stack; nextStep pushes the others one at a time.
    navController_->pushViewController(registerViewControllers_.front(), true);
}

// Drops the built screens but not the list of factories, so the registration can be built again
// from the start screen.
void KVLoginModuleViewController::dropSteps() {
    registerViewControllers_.clear();
    if (stepProgressView_) stepProgressView_->setActiveStepIndex(-1);
}

void KVLoginModuleViewController::nextStep(ui::ViewController*) {
    // Comes before the index checks because the login screen is not one of the steps. Input that
    // fails validation stops here and no request is sent.
    if (loginModuleStage_ == kStageLogin) {
        if (loginViewController_ && loginViewController_->validateInput()) loginWithEmail();
        return;
    }
    const int steps = int(registerViewControllers_.size());
    // Covers the start screen (-1) and an empty list, either of which would index outside the
    // vector.
    if (currentViewControllerIndex_ < 0 || currentViewControllerIndex_ >= steps) return;
    if (!registerViewControllers_[std::size_t(currentViewControllerIndex_)]->canGoNext()) return;
    // With five steps, index 3 gives 4 < 5, so it becomes 4 and the last step is pushed. At index
    // 4 the test fails and the flow goes on to registering or saving.
    if (currentViewControllerIndex_ + 1 < steps) {
        ++currentViewControllerIndex_;
        navController_->pushViewController(registerViewControllers_[std::size_t(currentViewControllerIndex_)], true);
        stepProgressView_->setActiveStepIndex(currentViewControllerIndex_);
        updateButtonBarTitles();
        return;
    }
    if (loginModuleType_ != kModeEditUserData) {
        requestRegister();
        return;
    }
    // The edit ends only once it is saved; else the entries stay for another try.
    const auto d = loginDelegate_.lock();
    // An empty text means no objection and ends the flow, as does a delegate that is gone. Any
    // other text is the reason shown to the rider, who stays on the last step.
    const std::string why = d ? d->loginModuleViewControllerSaveUserModel(*this, userModel_) : std::string();
    if (why.empty()) didFinishWithUserModel(userModel_);
    else makeUserDataNotSavedAlert(why)->show();
}

void KVLoginModuleViewController::previousStep(ui::ViewController*) {
    // Here the back button is the logout button: the delegate is asked and the stack stays as it
    // is.
    if (loginModuleType_ == kModeRelogin) {
        if (auto d = loginDelegate_.lock()) d->loginModuleViewControllerLogoutUser(*this);
        return;
    }
    // Undoes startLoginProcess. Clearing the login controller matters beyond memory, because
    // loginFinished shows its message there if the pointer is set and in an alert otherwise. The
    // stage has to change before the titles are updated.
    if (loginModuleStage_ == kStageLogin) {
        navController_->popViewController(true);
        showButtonBar(false);
        loginModuleStage_ = kStageStart;
        loginViewController_.reset();
        updateButtonBarTitles();
        return;
    }
    // Below the first step of these modes lies only the empty root, so going back ends the flow.
    // The null model tells the delegate that there is no result.
    if (currentViewControllerIndex_ == 0 &&
        (loginModuleType_ == kModeEditUserData || loginModuleType_ == kModeCustomSteps)) {
        didFinishWithUserModel(nullptr);
        return;
    }
    if (currentViewControllerIndex_ < 0) return;
    navController_->popViewController(true);
    // Tests the index before it is lowered. From index 0 of a registration the steps are dropped,
    // header and bar slide out, the stage returns to the start and the index becomes -1. From
    // index 2 only the pop happens and the index becomes 1.
    if (currentViewControllerIndex_ == 0 &&
        (loginModuleStage_ == kStageEmailRegister || loginModuleStage_ == kStageFacebookRegister)) {
        dropSteps();
        showRegisterControls(false);
        loginModuleStage_ = kStageStart;
    }
    --currentViewControllerIndex_;
    if (stepProgressView_) stepProgressView_->setActiveStepIndex(currentViewControllerIndex_);
    updateButtonBarTitles();
}

// ---------------------------------------------------------------- flows

void KVLoginModuleViewController::startEmailRegisterProcess() {
    setForwardEnabled(true);
    platform::Analytics::shared().logEvent("Register.Email");
    KVFMonitoringModule::reportEvent("Register.Email");
    loginModuleStage_ = kStageEmailRegister;
    // Fills in the standard steps only if none were set, so a caller's own list is respected here.
    if (customRegisterViewControllers_.empty()) setStepClasses(registrationSteps());
    buildSteps();
}

void KVLoginModuleViewController::startLoginProcess() {
    setForwardEnabled(true);
    // The stage comes before the title update below, which reads it to show "Login" instead of
    // "Next".
    loginModuleStage_ = kStageLogin;
    loginViewController_ = std::make_shared<KVLoginViewController>(userModel_, "KVLoginViewController");
    loginViewController_->setDelegate(std::shared_ptr<KVLoginViewControllerDelegate>(self(), this));
    loginViewController_->textColor = textColor;
    // Set before the push, which may load the screen at once.
    loginViewController_->setIsRelogin(loginModuleType_ == kModeRelogin);
    navController_->pushViewController(loginViewController_, true);
    updateButtonBarTitles();
    showButtonBar(true);
}

void KVLoginModuleViewController::startUserDataProcess() {
    setForwardEnabled(true);
    loginModuleStage_ = kStageEdit;
    // Replaces any list set earlier, unlike the e-mail registration, which keeps one.
    setStepClasses(editSteps());
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // The steps are built only when the stack is on screen, so the first push and the slides of
    // header and bar happen on a visible stack. The continuation is weak because the wait may
    // outlast the controller.
    presentNavigationController([weak] {
        if (auto m = std::static_pointer_cast<KVLoginModuleViewController>(weak.lock())) m->buildSteps();
    });
}

void KVLoginModuleViewController::laterButtonWasClicked() {
    platform::Analytics::shared().logEvent("Login.RemindMeLater");
    KVFMonitoringModule::reportEvent("App.Login.Skip");
    loginWithFacebook_ = false;
    // Skipping the login still needs accepted terms. If they were accepted before, the flow ends
    // with no user; otherwise it ends only after the accept button in the screen presented below.
    if (TermsOfServiceViewController::acceptedTermsOfService()) {
        didFinishWithUserModel(nullptr);
        return;
    }
    auto terms = std::make_shared<TermsOfServiceViewController>();
    terms->setShouldDisplayAcceptButton(true);
    terms->setDelegate(std::shared_ptr<TermsOfServiceViewControllerDelegate>(self(), this));
    terms->setMainUIColor(mainUIColor);
    navController_->presentViewController(std::make_shared<KVUINavigationController>(terms), true);
}

void KVLoginModuleViewController::termsOfServiceViewControllerDidFinishWithAccept(TermsOfServiceViewController& terms,
                                                                                bool accepted) {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // The flow goes on in the completion, so the terms screen is gone before
    // didFinishWithUserModel dismisses the stack beneath it. A refusal just closes the terms and
    // leaves the rider on the start screen.
    terms.dismissViewController(true, [weak, accepted] {
        auto m = std::static_pointer_cast<KVLoginModuleViewController>(weak.lock());
        if (m && accepted) m->didFinishWithUserModel(nullptr);
    });
}

// The screen gets a navigation controller of its own, which gives it a bar for its Cancel button;
// the module's own bar is hidden.
void KVLoginModuleViewController::forgotPasswordButtonPressed() {
    navController_->presentViewController(
        std::make_shared<KVUINavigationController>(std::make_shared<KVForgotPasswordViewController>()), true);
}

void KVLoginModuleViewController::didFinishWithUserModel(const std::shared_ptr<KVLoginUserModel>& model) {
    // Several late answers can lead here, for example a login accepted after the rider chose to
    // skip. The flag is set before the delegate is called, so a call back from there is stopped
    // too.
    if (finished_) return;  // the flow ends once
    finished_ = true;
    stopObservingFacebook();
    // The delegate may let go of the last reference to this controller during the call; this one
    // keeps it alive until the method returns.
    auto keep = self();
    if (navController_ && presentedViewController() == navController_.get()) dismissViewController(false);
    if (auto d = loginDelegate_.lock()) d->loginModuleViewControllerDidFinishWithUserModel(*this, model);
}

// ---------------------------------------------------------------- sign-in

void KVLoginModuleViewController::showWait(const std::string& text) {
    ui::ViewController* screen = navController_ ? navController_->topViewController() : nullptr;
    if (!screen) screen = this;
    // Remembers the screen that shows the overlay, so that waitingScreenShown can compare it with
    // the top of the stack when the answer comes. It is weak, so a popped screen can be freed.
    waitingScreen_ = screen->weak_from_this();
    waited_ = true;
    kvlogin::showActivity(*screen, text);
}

bool KVLoginModuleViewController::waitingScreenShown() const {
    if (finished_) return false;
    if (!waited_) return true;  // no wait was shown: the answer goes to the screen in front
    auto screen = waitingScreen_.lock();
    // Example: the rider sends a login and goes back. The top is now the start screen, not the
    // login screen remembered by showWait, so the result is false and a refusal is not shown.
    return screen && navController_ && navController_->topViewController() == screen.get();
}

void KVLoginModuleViewController::loginWithEmail() {
    KVFMonitoringModule::reportEvent("App.Login.Email");
    // Stops a second request while this one runs; loginFinished enables forward again when the
    // login fails.
    setForwardEnabled(false);
    showWait(loggingInText());
    loginWithFacebook_ = false;
    // Without this a reason left from an earlier attempt would be read by loginFinished as the
    // outcome of this one.
    forgetAccountNotKept();
    if (auto server = KVServerModule::sharedKVServerModule())
        server->requestLoginWithEmailAndPasswordDelegate(loginViewController_->emailTextField()->text(),
                                                         loginViewController_->passwordTextField()->text(),
                                                         std::shared_ptr<KVServerLoginDelegate>(self(), this));
}

void KVLoginModuleViewController::observeFacebookConnection(bool forRegister) {
    // Removes observers of an earlier attempt first, so one connection cannot set off both a login
    // and a registration. The flag chooses which of the two the connection continues.
    stopObservingFacebook();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto& center = platform::NotificationCenter::defaultCenter();
    center.observe(facebookObservers_, kNotifyFacebookConnected, nullptr, [weak, forRegister](const platform::Notification&) {
        auto m = std::static_pointer_cast<KVLoginModuleViewController>(weak.lock());
        if (!m) return;
        if (forRegister) m->notifyFacebookConnectedForRegister();
        else m->notifyFacebookConnected();
    });
    center.observe(facebookObservers_, kNotifyFacebookConnectDialogCanceled, nullptr, [weak](const platform::Notification&) {
        if (auto m = std::static_pointer_cast<KVLoginModuleViewController>(weak.lock())) m->notifyFacebookConnectDialogCanceled();
    });
}

void KVLoginModuleViewController::loginWithFacebookButtonClicked() {
    KVFMonitoringModule::enterAction("App.Login.Facebook");
    showWait(loggingInText());
    loginWithFacebook_ = true;
    forgetAccountNotKept();
    auto facebook = FacebookModule::sharedFacebookModule();
    // With permissions granted and a session still valid there is nothing to ask the rider, so the
    // login continues as if the connection had just been made.
    if (facebook && facebook->loginPermissionsGranted() && facebook->isSessionValid()) {
        notifyFacebookConnected();
        return;
    }
    // No module is handled like a cancelled dialog, which takes down the overlay and closes the
    // monitoring action entered above.
    if (!facebook) {
        notifyFacebookConnectDialogCanceled();
        return;
    }
    // Observing starts before the request, so a notification posted during the request itself is
    // not missed.
    observeFacebookConnection(false);
    facebook->requestLoginPermissionsIfNeeded();
}

void KVLoginModuleViewController::notifyFacebookConnected() {
    // Later connection notifications must not send this login again. The answer comes through the
    // same delegate interface as the e-mail login.
    stopObservingFacebook();
    KVFMonitoringModule::reportValueValue("Success", 1);
    KVFMonitoringModule::leaveAction("App.Login.Facebook");
    auto facebook = FacebookModule::sharedFacebookModule();
    if (auto server = KVServerModule::sharedKVServerModule())
        server->requestLoginWithFacebookAccessTokenDelegate(facebook ? facebook->accessToken() : std::string(),
                                                            std::shared_ptr<KVServerLoginDelegate>(self(), this));
}

void KVLoginModuleViewController::notifyFacebookConnectDialogCanceled() {
    kvlogin::hideActivity(view().get());
    KVFMonitoringModule::reportValueValue("Success", 0);
    KVFMonitoringModule::leaveAction("App.Login.Facebook");
    stopObservingFacebook();
}

// The first link of a chain: permissions, then the profile, then a check whether the user exists,
// and from there either a login or the registration steps filled in from the profile.
void KVLoginModuleViewController::startFacebookRegisterProcess() {
    KVFMonitoringModule::reportEvent("Register.Facebook");
    setForwardEnabled(true);
    showWait(KVLocalizedString("Connecting to Facebook", "Connecting to Facebook"));
    auto facebook = FacebookModule::sharedFacebookModule();
    if (!facebook) {
        kvlogin::hideActivity(view().get());
        return;
    }
    if (facebook->loginPermissionsGranted()) {
        notifyFacebookConnectedForRegister();
        return;
    }
    observeFacebookConnection(true);
    facebook->requestLoginPermissionsIfNeeded();
}

void KVLoginModuleViewController::notifyFacebookConnectedForRegister() {
    // One profile request per connection: a later login's connection must not start another.
    stopObservingFacebook();
    auto facebook = FacebookModule::sharedFacebookModule();
    // Without a session object no profile can be asked for, so the overlay from
    // startFacebookRegisterProcess is removed and the rider stays on the start screen.
    if (!facebook || !facebook->facebook()) {
        kvlogin::hideActivity(view().get());
        return;
    }
    facebook->facebook()->requestWithGraphPath("me", {}, "GET",
                                               std::shared_ptr<platform::social::SocialGraphRequestDelegate>(self(), this));
}

void KVLoginModuleViewController::requestDidLoad(platform::social::SocialGraphRequest&, const platform::Value& profile) {
    userModel_->setEmail(profile["email"].toString());
    userModel_->setFirstName(profile["first_name"].toString());
    userModel_->setLastName(profile["last_name"].toString());
    // Only the exact text "male" gives 0; another value or a missing one gives 1. requestRegister
    // later sends gender() == 0 as the "is male" argument.
    userModel_->setGender(profile["gender"].toString() == "male" ? 0 : 1);
    // A birthday that is missing or not a full date, such as "04/15", leaves the model's value
    // alone, and the rider can set it in the steps.
    if (profile.contains("birthday"))
        if (auto birthday = profileBirthday(profile["birthday"].toString())) userModel_->setBirthday(birthday);
    auto server = KVServerModule::sharedKVServerModule();
    if (!server) {
        kvlogin::hideActivity(view().get());
        return;
    }
    auto callback = KVServerCallback::make(self(), &KVLoginModuleViewController::responseCheckUserExists);
    callback.failed = [weak = std::weak_ptr<ui::ViewController>(weak_from_this())](const std::string& reason) {
        auto m = std::static_pointer_cast<KVLoginModuleViewController>(weak.lock());
        if (!m) return;
        // Without the service's word the registration cannot go on: the rider is told why.
        kvlogin::hideActivity(m->view().get());
        if (!m->waitingScreenShown()) return;
        ui::AlertView::make("", reason, {}, KVLocalizedString("OK", "OK"))->show();
    };
    // The e-mail argument is left empty, so the check goes by the profile's id.
    server->requestCheckUserExistWithTargetSelectorEmailOrFacebookUserId(callback, "", profile["id"].toString());
}

void KVLoginModuleViewController::requestDidFailWithError(platform::social::SocialGraphRequest&,
                                                          const platform::social::RequestError& error) {
    // Without the profile the registration cannot go on: the rider is told why.
    kvlogin::hideActivity(view().get());
    if (!waitingScreenShown()) return;
    ui::AlertView::make("", FacebookModule::failureReason(error), {}, KVLocalizedString("OK", "OK"))->show();
}

void KVLoginModuleViewController::responseCheckUserExists(const platform::Value& answer) {
    kvlogin::hideActivity(view().get());
    // The rider left the start screen meanwhile: the sign-up does not go on behind his back.
    if (!waitingScreenShown()) return;
    // A known user is logged in instead of registered again. That path puts up its own overlay,
    // which is why this one was removed first.
    if (answer["exists"].toBool()) loginWithFacebookButtonClicked();
    else showRegisterViewControllersAfterFacebookLogin();
}

void KVLoginModuleViewController::showRegisterViewControllersAfterFacebookLogin() {
    platform::Analytics::shared().logEvent("Register.Facebook");
    // requestRegister fetches an access token only in this stage, and previousStep uses it to find
    // the way back to the start screen.
    loginModuleStage_ = kStageFacebookRegister;
    userModel_->setIsFacebookUser(true);
    // Sets the standard list even if another was given, unlike the e-mail registration.
    setStepClasses(registrationSteps());
    buildSteps();
}

void KVLoginModuleViewController::userLoggedInWithEmailAndPasswordAsGlobalUserWithId(const std::string& email,
                                                                                     const std::string& password,
                                                                                     std::uint64_t globalUserId) {
    // Comes before loginFinished, which reads the outcome that keepAccount stores.
    userModel_->setGlobalID(static_cast<std::int64_t>(globalUserId));
    userModel_->setEmail(email);
    userModel_->setPassword(password);
    // The model is shared by all attempts, so a flag left from a social login is cleared here.
    userModel_->setIsFacebookUser(false);
    keepAccount();
}

void KVLoginModuleViewController::userLoggedInUsingFacebookAsGlobalUserWithId(std::uint64_t globalUserId) {
    userModel_->setGlobalID(static_cast<std::int64_t>(globalUserId));
    userModel_->setIsFacebookUser(true);
    keepAccount();
}

void KVLoginModuleViewController::keepAccount() {
    const auto d = loginDelegate_.lock();
    // The delegate is called before the lock is taken. The mutex is not recursive, so a delegate
    // that came back to accountNotKept while it was held would hang. An empty text means the
    // account was kept, or that there is no delegate.
    const std::string why = d ? d->userChangedTo(userModel_) : std::string();
    std::lock_guard lock(accountMutex_);
    accountNotKept_ = why;
}

void KVLoginModuleViewController::forgetAccountNotKept() {
    std::lock_guard lock(accountMutex_);
    accountNotKept_.clear();
}

// Returns a copy made under the lock; a reference would be read after the lock is gone.
std::string KVLoginModuleViewController::accountNotKept() {
    std::lock_guard lock(accountMutex_);
    return accountNotKept_;
}

void KVLoginModuleViewController::loginFinished(const platform::Value& result) {
    kvlogin::hideActivity(view().get());
    // Left before the answer came (Back on the login screen): a refusal has no screen to be told
    // on. An accepted login was kept on this device already, so it still finishes the flow.
    const bool told = waitingScreenShown();
    // The service took the login, but this device could not keep the account: that is told, not
    // wrong credentials, and the rider stays where the login started.
    if (const std::string why = accountNotKept(); !why.empty()) {
        setForwardEnabled(true);
        if (!told) return;
        // Clears a message of an earlier try, such as a wrong password, which would contradict the
        // alert.
        if (loginViewController_) loginViewController_->showErrorMessage("");
        makeAccountNotKeptAlert(why)->show();
        return;
    }
    // Logging in counts as accepting the terms, so this is stored before the flow ends. A failure
    // to store it does not stop the login.
    if (result["success"].toBool()) {
        const std::string termsNotKept = TermsOfServiceViewController::saveUserAcceptedTermsOfSerivce(true);
        didFinishWithUserModel(userModel_);
        // The account is kept, so the rider is logged in; only the acceptance is not.
        if (!termsNotKept.empty()) makeTermsNotSavedAtLoginAlert(termsNotKept)->show();
        return;
    }
    setForwardEnabled(true);
    // A refused social login drops its local token whether or not the rider is still waiting: here
    // for one who has left, and at the end of the method for one who was told.
    if (loginWithFacebook_ && !told)
        if (auto facebook = FacebookModule::sharedFacebookModule()) facebook->clearLocalAccessToken();
    if (!told) return;
    // The service's own message goes first; the general text serves only when none was sent.
    const std::string message = result.contains("message")
                                    ? result["message"].toString()
                                    : KVLocalizedString("Incorrect email or password.",
                                                        "Message when login with email and password failed.");
    if (loginViewController_)
        loginViewController_->showErrorMessage(message);
    else if (result["reason"].toString() != "notSameUser")  // that one was told in an alert already
        // The social-network login started from the start screen: no login screen to say it on.
        ui::AlertView::make(KVLocalizedString("Login failed", "Login failed alert title"), message, {},
                            KVLocalizedString("OK", "OK"))
            ->show();
    if (loginWithFacebook_)
        if (auto facebook = FacebookModule::sharedFacebookModule()) facebook->clearLocalAccessToken();
}

// ---------------------------------------------------------------- registration

void KVLoginModuleViewController::requestRegister() {
    setForwardEnabled(false);
    const bool social = userModel_->isFacebookUser();
    platform::Analytics::shared().logEvent("Register.Step.Done", {{"RegisterType", social ? "Facebook" : "Normal"}});
    KVFMonitoringModule::reportEvent("Register.Step.Done");
    showWait(loggingInText());
    std::string token;
    // Outside this stage the token stays empty even if the module still has one from an earlier
    // connection, and the choice of request below depends on that.
    if (loginModuleStage_ == kStageFacebookRegister)
        if (auto facebook = FacebookModule::sharedFacebookModule()) token = facebook->accessToken();
    // Entered before the first exit, because registerGotNoAnswer and registerResponse both leave
    // this action.
    KVFMonitoringModule::enterAction("App.Register");
    auto server = KVServerModule::sharedKVServerModule();
    if (!server) {
        // Handled as an unanswered request, so the overlay, the forward button and the monitoring
        // action are all reset in one place.
        registerGotNoAnswer(KVLocalizedString("No Connection", "No Connection"));
        return;
    }
    auto callback = KVServerCallback::make(self(), &KVLoginModuleViewController::registerResponse);
    callback.failed = [weak = std::weak_ptr<ui::ViewController>(weak_from_this())](const std::string& reason) {
        if (auto m = std::static_pointer_cast<KVLoginModuleViewController>(weak.lock())) m->registerGotNoAnswer(reason);
    };
    const auto& m = *userModel_;
    // An empty token sends the plain registration, any other the one that carries the token. Both
    // divide the height by 100 to get metres: 180 is sent as 1.8.
    if (token.empty())
        server->requestRegisterUserWithTargetSelectorEmailPasswordFirstNameLastNameHeightInMWeightInKgGenderIsMaleBirthday(
            callback, m.email(), m.password(), m.firstName(), m.lastName(), m.height() / 100.f, m.weight(),
            m.gender() == 0, m.birthday());
    else
        server
            ->requestRegisterUserWithTargetSelectorEmailPasswordFirstNameLastNameHeightInMWeightInKgGenderIsMaleBirthdayAccessToken(
                callback, m.email(), m.password(), m.firstName(), m.lastName(), m.height() / 100.f, m.weight(),
                m.gender() == 0, m.birthday(), token);
}

void KVLoginModuleViewController::registerGotNoAnswer(const std::string& reason) {
    // As a refused registration, with the reason: the entries stay and forward asks again.
    kvlogin::hideActivity(view().get());
    if (waitingScreenShown())
        ui::AlertView::make(KVLocalizedString("Register User failed", "Register view failed to register user"), reason,
                            {}, KVLocalizedString("OK", "OK"))
            ->show();
    // Done even if the rider has moved on, because the same button serves the other screens.
    setForwardEnabled(true);
    KVFMonitoringModule::reportValueValue("Success", 0);
    KVFMonitoringModule::leaveAction("App.Register");
}

void KVLoginModuleViewController::registerResponse(const platform::Value& answer) {
    kvlogin::hideActivity(view().get());
    // A registration the service made still finishes the flow; anything else is told only on
    // the step the rider is still waiting on.
    const bool told = waitingScreenShown();
    // The presence of the id alone marks success; other answers count as a refusal.
    if (answer.contains("userId")) {
        userModel_->setGlobalID(answer["userId"].toInt());
        keepAccount();
        // keepAccount has just overwritten the stored reason, so a text left from an earlier login
        // cannot be mistaken for this result.
        if (const std::string why = accountNotKept(); !why.empty()) {
            // Made at the service but not kept here: the rider logs in with it once this is
            // mended; the entries stay.
            if (told) makeAccountNotKeptAlert(why)->show();
            setForwardEnabled(true);
            KVFMonitoringModule::reportValueValue("Success", 0);
            KVFMonitoringModule::leaveAction("App.Register");
            return;
        }
        const std::string termsNotKept = TermsOfServiceViewController::saveUserAcceptedTermsOfSerivce(true);
        // The flow ends before the alert is shown, so the alert comes up after the stack has been
        // dismissed.
        didFinishWithUserModel(userModel_);
        if (!termsNotKept.empty()) makeTermsNotSavedAtLoginAlert(termsNotKept)->show();
        KVFMonitoringModule::reportValueValue("Success", 1);
    } else if (told) {
        std::string message;
        // For this status the rider is taken back to the first step, which in the standard
        // registration is where the e-mail address can be changed.
        if (answer["response"]["status"].toInt() == kStatusUserExists) {
            message = userExistsText();
            switchToEmailViewController();
        }
        ui::AlertView::make(KVLocalizedString("Register User failed", "Register view failed to register user"), message,
                            {}, KVLocalizedString("OK", "OK"))
            ->show();
        setForwardEnabled(true);
        KVFMonitoringModule::reportValueValue("Success", 0);
    } else {
        setForwardEnabled(true);
        KVFMonitoringModule::reportValueValue("Success", 0);
    }
    // Closes the action for the branches that fall through; the account that could not be kept
    // returns early and closes it itself.
    KVFMonitoringModule::leaveAction("App.Register");
}

void KVLoginModuleViewController::switchToEmailViewController() {
    // Only the last pop is animated. From index 4 the steps at 4, 3 and 2 vanish at once and the
    // one at 1 slides away, so the rider sees a single move back. At index 0 nothing is popped.
    for (int i = currentViewControllerIndex_; i > 0; --i) navController_->popViewController(i == 1);
    currentViewControllerIndex_ = 0;
    updateButtonBarTitles();
    if (stepProgressView_) stepProgressView_->setActiveStepIndex(0);
}
