// Every wait of the account screens ends, however the web service fails, and says why: the
// sign-in (its own request, and the profile request that answers in its stead), the password
// reset and the registration, each gone through with touches and keys on the window, against
// no network (a closed port, a name that cannot be looked up), a service that accepts and never
// answers, and one that answers 500. A try's time limit is shortened, so a service that never
// answers ends the wait after three short tries.
// The social network's sign-up and sign-in from the start screen end the same way when the
// network's profile request or the service's sign-in fails. A wait the rider leaves goes with its
// screen, and its late answer shows nothing.
#include <functional>
#include <string>
#include <vector>

#include "app/login/KVForgotPasswordViewController.h"
#include "app/login/KVLoginStartViewController.h"
#include "app/login/KVLoginViewController.h"
#include "app/login/KVRegisterEmailViewController.h"
#include "app/login/KVRegisterNameViewController.h"
#include "app/login/KVRegisterUserInfoViewController.h"
#include "app/login/LoginTestSupport.h"
#include "framework/server/KVServerOperation.h"
#include "framework/social/FacebookModule.h"
#include "support/ConfigOverride.h"
#include "support/social/FakeSocialNetwork.h"
#include "support/webservice/ServiceFailures.h"
#include "ui/ActivityOverlayView.h"
#include "ui/AlertView.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"

using logintest::LoginModuleTest;
using testsupport::FakeWebService;
using testsupport::ServiceFailure;

namespace {

// What a road shows when its wait ends: the overlay gone, and the reason on the screen.
struct Told {
    std::string errorLabel;    // the login screen's message, if the road has one
    std::string alertTitle;    // an alert, if the road shows one
    std::string alertMessage;
};

class ServiceWaitsEnd : public LoginModuleTest {
protected:
    static constexpr double kShortTry = 1.0;  // seconds a try may take while the wait is watched

    void SetUp() override {
        LoginModuleTest::SetUp();
        if (HasFatalFailure()) return;
        // The stored user is the account the road signs in with.
        riderId = service.addUser(FakeWebService::User::withLogin("ada@example.org", "secret1"));
        delegate_fw()->user->setGlobalId(riderId);
    }
    void TearDown() override {
        service.failPath("*", FakeWebService::PathFailure::None);
        LoginModuleTest::TearDown();
    }
    ui::ActivityOverlayView* overlay() const { return ui::ActivityOverlayView::overlayIn(*window).get(); }
    // The failure is set, the rider's last touch starts the request, and the wait shows; then it
    // ends, within the tries' time limits.
    void failAndWatch(ServiceFailure failure, const std::string& path, const std::function<void()>& lastTouch) {
        testsupport::failService(failure, service, path);
        KVServerOperation::setTimeoutForTesting(kShortTry);
        lastTouch();
        ASSERT_NE(overlay(), nullptr) << "no wait shown";
        EXPECT_EQ(overlay()->kind(), ui::ActivityOverlayView::Kind::Activity);
        ASSERT_TRUE(waitFor([&] {
            return !overlay() && (!ui::AlertView::visibleAlerts().empty() || !loginErrorText().empty());
        })) << "the wait did not end";
        KVServerOperation::setTimeoutForTesting(5.0);
    }
    // A finger on a view, the screens not yet settled: the wait is on the screen before any
    // answer can come in.
    void touch(const ui::View& v) {
        window->layoutIfNeeded();
        touches::tapView(*window, v);
    }
    std::string loginErrorText() const {
        auto login = module ? module->loginViewController() : nullptr;
        return login ? login->errorLabel()->text() : std::string();
    }
    Told told() const {
        Told t{loginErrorText(), "", ""};
        if (auto alerts = ui::AlertView::visibleAlerts(); !alerts.empty()) {
            t.alertTitle = alerts.back()->title();
            t.alertMessage = alerts.back()->message();
        }
        return t;
    }
    void endCase(const std::string& path) {
        for (auto& alert : ui::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
        testsupport::mendService(service, path);
        EXPECT_TRUE(settle());
        platform::HttpCookieJar::shared()->clear();
    }
    // The start screen's "Login", then address and password; Return on the password signs in.
    void signIn() {
        open(KVLoginModuleViewController::kModeStart);
        tapOn(*module->startViewController()->lgButton());
        ASSERT_NE(module->loginViewController(), nullptr);
        tapOn(*module->loginViewController()->emailTextField());
        type("ada@example.org\nsecret1");
    }

    std::uint64_t riderId = 0;
};

const std::string kNoConnection = "No Connection";

}  // namespace

// The sign-in from the start screen, and the re-login the program asks for when the service
// refused the stored password.
TEST_F(ServiceWaitsEnd, SignInSaysWhyOnTheLoginScreen) {
    for (ServiceFailure failure : testsupport::everyServiceFailure()) {
        for (bool relogin : {false, true}) {
            SCOPED_TRACE(std::string(testsupport::nameOf(failure)) + (relogin ? ", re-login" : ""));
            if (relogin) {
                auto model = std::make_shared<KVLoginUserModel>();
                model->setEmail("ada@example.org");
                open(KVLoginModuleViewController::kModeRelogin, model);
                tapOn(*module->loginViewController()->passwordTextField());
                type("secret1");
            } else {
                signIn();
            }
            if (HasFatalFailure()) return;
            failAndWatch(failure, "POST /auth/login", [&] { type("\n"); });
            if (HasFatalFailure()) return;
            // A failed service is not a wrong password.
            EXPECT_EQ(loginErrorText(), kNoConnection);
            EXPECT_TRUE(module->nextBarButton()->isEnabled());
            EXPECT_EQ(delegate->finishedWith, nullptr);
            endCase("POST /auth/login");
        }
    }
}

// The service took the login; the profile request that brings the final answer fails.
TEST_F(ServiceWaitsEnd, ASignInWhoseProfileRequestFailsSaysWhy) {
    const std::string profile = "GET /users/" + std::to_string(riderId);
    for (ServiceFailure failure : {ServiceFailure::NeverAnswers, ServiceFailure::ServerError}) {
        SCOPED_TRACE(testsupport::nameOf(failure));
        signIn();
        if (HasFatalFailure()) return;
        failAndWatch(failure, profile, [&] { type("\n"); });
        if (HasFatalFailure()) return;
        EXPECT_EQ(service.requestsTo("/auth/login").back().status, 200);
        EXPECT_EQ(loginErrorText(), kNoConnection);
        EXPECT_TRUE(module->nextBarButton()->isEnabled());
        EXPECT_EQ(delegate->finishedWith, nullptr);
        endCase(profile);
        service.clearRequests();
    }
}

TEST_F(ServiceWaitsEnd, PasswordResetSaysWhyInAnAlert) {
    for (ServiceFailure failure : testsupport::everyServiceFailure()) {
        SCOPED_TRACE(testsupport::nameOf(failure));
        open(KVLoginModuleViewController::kModeStart);
        tapOn(*module->startViewController()->lgButton());
        tapOn(*module->loginViewController()->forgotPasswordButton());
        auto* nav = dynamic_cast<ui::NavigationController*>(module->navController()->presentedViewController());
        ASSERT_NE(nav, nullptr);
        auto* reset = dynamic_cast<KVForgotPasswordViewController*>(nav->topViewController());
        ASSERT_NE(reset, nullptr);
        tapOn(*reset->emailTextField());
        type("ada@example.org");
        failAndWatch(failure, "POST /auth/resetPassword", [&] { touch(*reset->resetPasswordButton()); });
        if (HasFatalFailure()) return;
        const Told t = told();
        EXPECT_EQ(t.alertMessage, failure == ServiceFailure::ServerError
                                      ? "An error occurred while resetting your password. (500)"
                                      : kNoConnection);
        endCase("POST /auth/resetPassword");
    }
}

TEST_F(ServiceWaitsEnd, RegistrationSaysWhyInAnAlertAndForwardWorksAgain) {
    for (ServiceFailure failure : testsupport::everyServiceFailure()) {
        SCOPED_TRACE(testsupport::nameOf(failure));
        open(KVLoginModuleViewController::kModeStart);
        tapOn(*module->startViewController()->emailButton());
        auto* email = dynamic_cast<KVRegisterEmailViewController*>(module->registerViewControllers().at(0).get());
        ASSERT_NE(email, nullptr);
        tapOn(*email->emailTextField());
        type("new.rider@example.org\nsecret1\nsecret1");
        ASSERT_TRUE(waitFor([&] { return email->checkedEmailAddress(); }));
        for (int i = 0; i < 4; ++i) {
            if (i == 1) {
                tapOn(*dynamic_cast<KVRegisterNameViewController&>(*module->registerViewControllers().at(1)).firstNameTextField());
                type("Ada\nLovelace");
            }
            if (i == 2)
                logintest::turnYearsBack(
                    *window, *dynamic_cast<KVRegisterUserInfoViewController&>(*module->registerViewControllers().at(2)).birthdayPicker(),
                    20);
            tapOn(*module->nextButton());
        }
        ASSERT_EQ(module->currentViewControllerIndex(), 4);
        failAndWatch(failure, "POST /auth/register", [&] { touch(*module->nextButton()); });  // "Register"
        if (HasFatalFailure()) return;
        const Told t = told();
        EXPECT_EQ(t.alertTitle, "Register User failed");
        // A status the service answered has no message of its own; no answer says why.
        EXPECT_EQ(t.alertMessage, failure == ServiceFailure::ServerError ? "" : kNoConnection);
        EXPECT_TRUE(module->nextBarButton()->isEnabled());
        EXPECT_EQ(delegate->finishedWith, nullptr);
        endCase("POST /auth/register");
    }
}

// A wait the rider leaves goes with its screen at once: Cancel on the password reset, Back on the
// login screen and on the registration's last step, each while its request is held by a service
// that took it and does not answer. The screen beneath answers the next tap (made once the move
// is over, as a rider's would be), and the answer, when it comes later, shows nothing: no
// overlay, no alert, no text on the screen the rider went on to. It comes late as a failure (every
// try runs out) or as a refusal (the service answers 500 once it lets the request go).
TEST_F(ServiceWaitsEnd, AWaitGoesWithTheScreenLeftAndItsLateAnswerShowsNothing) {
    KVForgotPasswordViewController* reset = nullptr;
    auto presentedReset = [&]() -> KVForgotPasswordViewController* {
        auto* nav = dynamic_cast<ui::NavigationController*>(module->navController()->presentedViewController());
        return nav ? dynamic_cast<KVForgotPasswordViewController*>(nav->topViewController()) : nullptr;
    };
    auto tapCancelOfReset = [&] {
        window->layoutIfNeeded();
        for (const auto& v : reset->navigationController()->navigationBar().leftViews())
            if (auto* b = dynamic_cast<ui::Button*>(v.get()); b && b->currentTitle() == "Cancel") return touch(*b);
        FAIL() << "no Cancel on the reset's bar";
    };
    auto toRegistersLastStep = [&] {
        open(KVLoginModuleViewController::kModeStart);
        tapOn(*module->startViewController()->emailButton());
        auto* email = dynamic_cast<KVRegisterEmailViewController*>(module->registerViewControllers().at(0).get());
        ASSERT_NE(email, nullptr);
        tapOn(*email->emailTextField());
        type("new.rider@example.org\nsecret1\nsecret1");
        ASSERT_TRUE(waitFor([&] { return email->checkedEmailAddress(); }));
        tapOn(*module->nextButton());
        tapOn(*dynamic_cast<KVRegisterNameViewController&>(*module->registerViewControllers().at(1)).firstNameTextField());
        type("Ada\nLovelace");
        tapOn(*module->nextButton());
        logintest::turnYearsBack(
            *window, *dynamic_cast<KVRegisterUserInfoViewController&>(*module->registerViewControllers().at(2)).birthdayPicker(),
            20);
        tapOn(*module->nextButton());
        tapOn(*module->nextButton());
        ASSERT_EQ(module->currentViewControllerIndex(), 4);
    };
    struct Road {
        const char* name;
        std::string path;
        std::function<void()> reach;        // up to the touch that sends the request
        std::function<void()> send;
        std::function<void()> leave;
        std::function<bool()> nextTapAnswered;  // a tap on the screen beneath, and what it did
    };
    const std::vector<Road> roads{
        {"password reset, Cancel", "POST /auth/resetPassword",
         [&] {
             open(KVLoginModuleViewController::kModeStart);
             tapOn(*module->startViewController()->lgButton());
             tapOn(*module->loginViewController()->forgotPasswordButton());
             reset = presentedReset();
             ASSERT_NE(reset, nullptr);
             tapOn(*reset->emailTextField());
             type("ada@example.org");
         },
         [&] { touch(*reset->resetPasswordButton()); }, tapCancelOfReset,
         [&] {
             // "Forgot your password?" opens a new reset screen, its field empty.
             reset = nullptr;
             tapOn(*module->loginViewController()->forgotPasswordButton());
             return presentedReset() != nullptr && presentedReset()->emailTextField()->text().empty();
         }},
        {"login, Back", "POST /auth/login", [&] { signIn(); }, [&] { type("\n"); },
         [&] { touch(*module->previousButton()); },
         [&] {
             // The start screen's "Login" opens the login screen again.
             tapOn(*module->startViewController()->lgButton());
             return module->loginViewController() && top() == module->loginViewController().get();
         }},
        {"registration, Back", "POST /auth/register", toRegistersLastStep, [&] { touch(*module->nextButton()); },
         [&] { touch(*module->previousButton()); },
         [&] {
             tapOn(*module->previousButton());
             return module->currentViewControllerIndex() == 2;
         }},
    };
    for (const Road& road : roads) {
        for (bool refused : {false, true}) {
            SCOPED_TRACE(std::string(road.name) + (refused ? ", refused late" : ", no answer"));
            road.reach();
            if (HasFatalFailure()) return;
            service.failPath(road.path, FakeWebService::PathFailure::NeverAnswers);
            KVServerOperation::setTimeoutForTesting(0.5);
            road.send();
            ASSERT_NE(overlay(), nullptr) << "no wait shown";
            ASSERT_TRUE(pumpUntil([&] { return service.heldRequests() > 0; })) << "the request did not reach the service";
            road.leave();
            EXPECT_EQ(overlay(), nullptr) << "the wait outlived its screen";
            settleScreens();
            EXPECT_EQ(overlay(), nullptr);
            EXPECT_TRUE(road.nextTapAnswered()) << "the screen beneath did not answer";
            if (refused) service.failPath(road.path, FakeWebService::PathFailure::ServerError);
            ASSERT_TRUE(settle()) << "the request did not end";
            settleScreens();
            EXPECT_FALSE(service.requestsTo(road.path.substr(road.path.find(' ') + 1)).empty());
            EXPECT_EQ(overlay(), nullptr);
            EXPECT_TRUE(ui::AlertView::visibleAlerts().empty()) << ui::AlertView::visibleAlerts().back()->message();
            EXPECT_EQ(loginErrorText(), "");
            EXPECT_EQ(delegate->finishedWith, nullptr);
            EXPECT_TRUE(module->nextButton()->isEnabled());
            KVServerOperation::setTimeoutForTesting(5.0);
            endCase(road.path);
            service.clearRequests();
        }
    }
}

namespace {

// The social network's roads of the start screen, against its stand-in: the rider's approval on
// the login page is played by the test, as the program's open-URL entry would hand it in. Graph
// requests are given up after half a second.
class SocialWaitsEnd : public LoginModuleTest {
protected:
    void SetUp() override {
        startService();
        if (HasFatalFailure()) return;
        ASSERT_NE(network.start(), 0);
        auto f = KVFramework::sharedKVFramework();
        f->setFacebookAppId("4711");
        f->setFacebookUrlSchemeSuffix("fennowlark");
        f->setFacebookDialogBaseUrl(network.dialogUrl());
        f->setFacebookGraphBaseUrl(network.baseUrl());
        platform::social::SocialGraphSession::setURLOpener([this](const std::string& a) {
            opened.push_back(a);
            return true;
        });
        startFramework();
    }
    void TearDown() override {
        platform::social::SocialGraphSession::setURLOpener(nullptr);
        service.failPath("*", FakeWebService::PathFailure::None);
        LoginModuleTest::TearDown();
        network.stop();
    }
    // "Sign up with Facebook" on the start screen, and the rider approving the login page.
    void signUpWithFacebook() {
        open(KVLoginModuleViewController::kModeStart);
        const std::size_t before = opened.size();
        tapOn(*module->startViewController()->fbButton()->button());
        ASSERT_NE(ui::ActivityOverlayView::overlayIn(*window), nullptr);
        EXPECT_EQ(ui::ActivityOverlayView::overlayIn(*window)->text(), "Connecting to Facebook");
        ASSERT_EQ(opened.size(), before + 1);
        postNotificationNameObjectUserObject(kNotifyFacebookWithNewCredentialsWithUrl, nullptr,
                                             platform::Value(network.approve(opened.back(), {"email", "user_birthday"})));
    }
    // The overlay gone, and an alert saying why.
    ui::AlertView* toldInAnAlert() {
        if (!waitFor([&] { return !ui::ActivityOverlayView::overlayIn(*window) && !ui::AlertView::visibleAlerts().empty(); }))
            return nullptr;
        return ui::AlertView::visibleAlerts().back().get();
    }
    void endCase() {
        for (auto& alert : ui::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
        FacebookModule::sharedFacebookModule()->clearLocalAccessToken();
        EXPECT_TRUE(settle());
    }

    testsupport::ConfigOverride limit{{{FacebookModule::kTimeoutConfigKey, "0.5"}}, "social-login-limit"};
    testsupport::FakeSocialNetwork network;
    std::vector<std::string> opened;
};

}  // namespace

// The rider's profile, which the sign-up asks the social network for, does not come: the wait
// ends and says why, and the rider stays on the start screen.
TEST_F(SocialWaitsEnd, SignUpWhoseProfileRequestFailsSaysWhy) {
    struct Case {
        int status;  // every graph call answered with it; 0: accepted and never answered
        const char* said;
    };
    for (const Case& c : {Case{500, "Server error 500"}, Case{0, "Timed out"}, Case{401, "Credentials Wrong"}}) {
        SCOPED_TRACE(c.said);
        network.answerEveryCallWith(c.status);
        network.neverAnswer(c.status == 0);
        signUpWithFacebook();
        if (HasFatalFailure()) return;
        auto* alert = toldInAnAlert();
        ASSERT_NE(alert, nullptr) << "the wait did not end";
        EXPECT_EQ(alert->message(), c.said);
        EXPECT_EQ(top(), module->startViewController().get());
        EXPECT_EQ(module->loginModuleStage(), 0);
        EXPECT_TRUE(service.requestsTo("/auth/checkUserExist").empty());
        network.neverAnswer(false);
        endCase();
    }
}

// The profile names an account the service knows, so the sign-up signs in through the social
// network instead, from the start screen, which has no line for an error: a sign-in the service
// fails is told in an alert.
TEST_F(SocialWaitsEnd, ASignInStartedFromTheStartScreenSaysWhyInAnAlert) {
    const std::string loginFb = "POST /auth/loginFb";
    // The profile comes here: its request keeps the default limit, however busy the machine.
    FacebookModule::sharedFacebookModule()->facebook()->setTimeoutSeconds(platform::social::SocialGraphSession::kTimeoutSeconds);
    for (ServiceFailure failure : {ServiceFailure::NeverAnswers, ServiceFailure::ServerError}) {
        SCOPED_TRACE(testsupport::nameOf(failure));
        service.script("POST /auth/checkUserExist", FakeWebService::Scripted::answered(200, R"({"exists": true})"));
        testsupport::failService(failure, service, loginFb);
        KVServerOperation::setTimeoutForTesting(1.0);
        signUpWithFacebook();
        if (HasFatalFailure()) return;
        auto* alert = toldInAnAlert();
        ASSERT_NE(alert, nullptr) << "the wait did not end";
        EXPECT_FALSE(service.requestsTo("/auth/loginFb").empty());
        EXPECT_EQ(alert->title(), "Login failed");
        EXPECT_EQ(alert->message(), kNoConnection);
        EXPECT_EQ(delegate->finishedWith, nullptr);
        EXPECT_EQ(top(), module->startViewController().get());
        KVServerOperation::setTimeoutForTesting(5.0);
        testsupport::mendService(service, loginFb);
        endCase();
        service.clearRequests();
    }
}
