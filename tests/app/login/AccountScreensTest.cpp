/*
 * Drives three account screens through their public methods: the terms page, the password reset
 * form and the Facebook reconnect overlay. Small delegate structs record the answers of the terms
 * page and the overlay, so a test can compare a whole sequence of calls at once. Loads, server
 * answers and fades advance as the tests pump the main loop, so checks before and after a pump
 * describe two different moments. Alerts and opened URLs are kept outside the screens and would
 * outlive them, which is why TearDown and resetForTests clear them.
 */
#include <gtest/gtest.h>

#include "app/login/KVForgotPasswordViewController.h"
#include "app/login/ReconnectToFBViewController.h"
#include "app/login/TermsOfServiceButtonView.h"
#include "app/login/TermsOfServiceViewController.h"
#include "framework/server/ServerTestSupport.h"
#include "platform/MainLoop.h"
#include "platform/UserDefaults.h"
#include "support/WindowTouches.h"
#include "ui/ActivityOverlayView.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"
#include "ui/WebView.h"
#include "ui/Window.h"

namespace {

struct TermsAnswers : TermsOfServiceViewControllerDelegate {
    // Kept in call order, so a missing, repeated or swapped answer makes the comparison fail.
    std::vector<bool> answers;
    void termsOfServiceViewControllerDidFinishWithAccept(TermsOfServiceViewController&, bool accepted) override {
        answers.push_back(accepted);
    }
};

class TermsOfService : public testsupport::FrameworkTest {};

// The button flag and the delegate are set before view() is called, so whatever the page sets up
// in that call already sees both.
std::shared_ptr<TermsOfServiceViewController> termsPage(bool accepting, const std::shared_ptr<TermsAnswers>& d) {
    auto page = std::make_shared<TermsOfServiceViewController>();
    page->setShouldDisplayAcceptButton(accepting);
    page->setDelegate(d);
    page->view();
    return page;
}

}  // namespace

TEST(TermsOfServiceAddress, DotsOfTheBundleIdentifierBecomeUnderscores) {
    // The three dots of the identifier change while those in the host stay. The base brings its
    // own trailing slash, and the result has just one slash before "in-app".
    EXPECT_EQ(TermsOfServiceViewController::termsOfServiceURL("http://www.example.org/", "com.maker.app.pro"),
              "http://www.example.org/in-app/iphone/com_maker_app_pro/terms");
}

// The three pages share one stored value, so their order matters. The reading page is closed while
// the value is true; starting from false, a page that wrongly stored false would go unnoticed.
TEST_F(TermsOfService, OnlyTheAcceptingPageChangesTheStoredAcceptance) {
    auto answers = std::make_shared<TermsAnswers>();
    EXPECT_FALSE(TermsOfServiceViewController::acceptedTermsOfService());  // absent reads as false

    auto accepting = termsPage(true, answers);
    EXPECT_FALSE(accepting->acceptButton()->isHidden());
    EXPECT_EQ(accepting->acceptButton()->titleForState(ui::StateNormal), "Accept Terms of Service");
    EXPECT_EQ(accepting->leftBarButtonItem()->systemItem(), ui::BarButtonItem::SystemItem::Cancel);
    accepting->acceptButtonPressed();
    EXPECT_TRUE(TermsOfServiceViewController::acceptedTermsOfService());

    auto reading = termsPage(false, answers);
    EXPECT_TRUE(reading->acceptButton()->isHidden());
    EXPECT_EQ(reading->leftBarButtonItem()->systemItem(), ui::BarButtonItem::SystemItem::Done);
    // Done reports false to the delegate although the stored acceptance stays true, so a false
    // answer alone does not mean that the terms were refused.
    reading->leftBarButtonItem()->trigger();
    EXPECT_TRUE(TermsOfServiceViewController::acceptedTermsOfService());  // reading stores nothing

    // The temporary pointer keeps the page alive until the end of this statement, long enough for
    // the button to act.
    termsPage(true, answers)->leftBarButtonItem()->trigger();  // cancelling takes a former yes back
    EXPECT_FALSE(TermsOfServiceViewController::acceptedTermsOfService());
    EXPECT_EQ(answers->answers, (std::vector<bool>{true, false, false}));
}

TEST_F(TermsOfService, WithoutANetworkTheStoredPageIsShown) {
    auto page = termsPage(false, std::make_shared<TermsAnswers>());
    // Checked before the loop runs: view() has already started the load, but its end has not been
    // delivered yet.
    EXPECT_TRUE(page->activityIndicator()->isAnimating());
    platform::MainLoop::main().runUntilIdle();
    EXPECT_NE(page->webview()->pageText().find("Terms of Service"), std::string::npos);
    EXPECT_FALSE(page->activityIndicator()->isAnimating());  // the load finished
}

TEST_F(TermsOfService, TheRiderScrollsToALinkAndATapFollowsIt) {
    // The shared application keeps the list of opened URLs. Clearing it first lets the check below
    // compare the full list with this one tap, even if an earlier test stopped before its own
    // cleanup.
    ui::Application::shared().resetForTests();
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
    auto nav = std::make_shared<ui::NavigationController>(termsPage(false, std::make_shared<TermsAnswers>()));
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    platform::MainLoop::main().runUntilIdle();
    auto* page = dynamic_cast<TermsOfServiceViewController*>(nav->topViewController());
    ASSERT_NE(page, nullptr);
    ui::WebView& web = *page->webview();
    const std::string site = "http://www.fennowlark.com/terms";
    // Without a laid-out link, an empty rectangle could satisfy the loop condition at once and the
    // tap would hit nothing useful.
    ASSERT_GT(web.rectForLink(site).width(), 0);
    // Dragged up until the link shows.
    for (int i = 0; i < 10 && web.rectForLink(site).maxY() > web.bounds().height(); ++i) {
        // The link's rectangle is read again on every turn because scrolling moves it. The limit
        // of ten drags keeps a page that does not scroll from hanging the test.
        touches::dragUp(*window, web, 200);
        // One second for the scrolling to come to rest before the position is read again.
        platform::MainLoop::main().advance(1);
    }
    // The loop may also have ended by running out of drags, so the position is confirmed before
    // tapping.
    ASSERT_LE(web.rectForLink(site).maxY(), web.bounds().height());
    // The link's centre is in the web view's coordinates, while the tap is given in the window's;
    // nullptr as the target selects the window.
    window->tap(web.convertPointTo(web.rectForLink(site).center(), nullptr));
    EXPECT_EQ(ui::Application::shared().openedURLs(), std::vector<std::string>{site});
    EXPECT_NE(web.pageText().find("Terms of Service"), std::string::npos);  // the terms stay
    ui::Application::shared().resetForTests();
}

namespace {

class PasswordReset : public servertest::ServerTest {
protected:
    std::shared_ptr<KVForgotPasswordViewController> openScreen() {
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
        window->makeKeyAndVisible();
        auto screen = std::make_shared<KVForgotPasswordViewController>();
        window->setRootViewController(std::make_shared<ui::NavigationController>(screen));
        platform::MainLoop::main().runUntilIdle();
        return screen;
    }
    void TearDown() override {
        // Dismissed without animation, so no alert is left for the next test to find as its top
        // alert.
        for (auto& alert : ui::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
        window.reset();
        ServerTest::TearDown();
    }
    // Held by the fixture so that the screen stays in a window for the whole test, then released
    // before the base class tears down.
    std::shared_ptr<ui::Window> window;
};

}  // namespace

TEST_F(PasswordReset, TheButtonFollowsTheAddressAsItIsTyped) {
    auto screen = openScreen();
    auto& field = *screen->emailTextField();
    EXPECT_TRUE(field.isFirstResponder());  // the keyboard opens with the screen
    EXPECT_FALSE(screen->resetPasswordButton()->isEnabled());
    field.typeText("rider@example.o");
    EXPECT_FALSE(screen->resetPasswordButton()->isEnabled());
    field.typeText("rg");
    EXPECT_TRUE(screen->resetPasswordButton()->isEnabled());
    field.typeText("@");
    EXPECT_FALSE(screen->resetPasswordButton()->isEnabled());  // invalid again at once
    field.typeText("\n");  // return with an invalid address sends nothing
    // Gives a request sent by mistake time to reach the service before the list is checked.
    EXPECT_TRUE(settle());
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(PasswordReset, TheAnswerIsShownInAnAlertAndTheScreenStays) {
    service.addUser(testsupport::FakeWebService::User::withLogin("known@example.org", "secret1"));
    auto screen = openScreen();
    struct Case {
        std::string email;
        // Without a value, nothing is scripted and the fake service answers by itself, here for
        // the user added above.
        std::optional<int> scriptedStatus;
        std::string message;
    };
    const Case cases[] = {
        {"known@example.org", std::nullopt, "You will receive an email with instructions on how to reset your password shortly."},
        {"lost@example.org", 402, "The entered email was not found. Please enter your email again."},
        {"known@example.org", 500, "An error occurred while resetting your password. (500)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        if (c.scriptedStatus) service.script("POST /auth/resetPassword", testsupport::FakeWebService::Scripted::answered(*c.scriptedStatus));
        screen->emailTextField()->setText(c.email);
        screen->resetPasswordButtonPressed();
        // The overlay must be up straight after the press, before the loop is pumped, and gone by
        // the time the alert shows.
        EXPECT_TRUE(ui::ActivityOverlayView::overlayIn(*window));
        EXPECT_TRUE(pumpUntil([] { return ui::AlertView::topAlert() != nullptr; }));
        auto alert = ui::AlertView::topAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), "");
        EXPECT_EQ(alert->message(), c.message);
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
        EXPECT_FALSE(ui::ActivityOverlayView::overlayIn(*window));
        // Needed before the next case: pumpUntil would otherwise stop at once on this old alert
        // and its message would be compared.
        alert->dismissWithClickedButtonIndex(0, false);
        EXPECT_EQ(window->rootViewController()->presentedViewController(), nullptr);
    }
    // The front request belongs to the first case, so this checks the address sent in the body
    // under "email".
    EXPECT_EQ(service.requestsTo("/auth/resetPassword").front().json()["email"].toString(), "known@example.org");
}

namespace {

struct ReconnectAnswers : ReconnectToFBViewControllerDelegate {
    std::vector<int> results;
    void reconnectToFBViewControllerDidFinishWithResult(ReconnectToFBViewController&, int result) override {
        results.push_back(result);
    }
};

class ReconnectOverlay : public testsupport::FrameworkTest {
protected:
    std::shared_ptr<ReconnectToFBViewController> overlay(int type) {
        auto vc = std::make_shared<ReconnectToFBViewController>(type);
        vc->setDelegate(answers);
        vc->view();
        return vc;
    }
    // Goes a tenth of a second past the fade, so its completion has run and not just its last
    // step.
    void fade() { platform::MainLoop::main().advance(ReconnectToFBViewController::kFadeSeconds + 0.1); }
    void TearDown() override {
        for (auto& alert : ui::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
        FrameworkTest::TearDown();
    }
    // A fresh recorder for each test, but shared by all overlays within one, hence the clear() in
    // the loop below.
    std::shared_ptr<ReconnectAnswers> answers = std::make_shared<ReconnectAnswers>();
};

}  // namespace

TEST_F(ReconnectOverlay, LeavingAsksFirstAndAnswersAfterTheFade) {
    struct Case {
        int type;
        std::string bottomTitle;
        int result;
    };
    // Type 0 offers "Logout" and answers 1; type 1 offers "Cancel" and answers 2. Result 0 is left
    // for logging in again.
    for (const Case& c : {Case{0, "Logout", 1}, Case{1, "Cancel", 2}}) {
        SCOPED_TRACE(c.bottomTitle);
        answers->results.clear();
        auto vc = overlay(c.type);
        fade();
        EXPECT_FLOAT_EQ(vc->view()->alpha(), 1);  // faded in
        EXPECT_EQ(vc->bottomButton()->titleForState(ui::StateNormal), c.bottomTitle);
        vc->bottomButton()->simulateTap();
        auto alert = ui::AlertView::topAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), "Continue?");
        alert->pressButton(0);  // "Cancel" keeps the overlay
        // Waits a full fade after the refusal, so that an answer wrongly sent with a delay would
        // be caught too.
        fade();
        EXPECT_TRUE(answers->results.empty());
        vc->bottomButton()->simulateTap();
        ui::AlertView::topAlert()->pressButton(1);  // "Continue"
        EXPECT_TRUE(answers->results.empty());  // not before the fade
        fade();
        EXPECT_EQ(answers->results, std::vector<int>{c.result});
    }
}

TEST_F(ReconnectOverlay, TheLogoutQuestionNamesTheApplicationAndReloginNeedsNoConfirmation) {
    auto vc = overlay(0);
    vc->logout();
    ASSERT_NE(ui::AlertView::topAlert(), nullptr);
    const std::string message = ui::AlertView::topAlert()->message();
    EXPECT_EQ(message.find("%@"), std::string::npos);
    // Searching backwards from position 0 can match only at the very start, so 0 means the message
    // begins with this text.
    EXPECT_EQ(message.rfind("You will be logged out of Facebook and ", 0), 0u);
    ui::AlertView::topAlert()->pressButton(0);
    vc->loginToFBButton()->simulateTap();
    vc->loginToFBButton()->simulateTap();  // a second tap during the fade answers nothing more
    EXPECT_EQ(ui::AlertView::topAlert(), nullptr);
    fade();
    // A single 0 for two taps: the second neither repeats the answer nor replaces it.
    EXPECT_EQ(answers->results, std::vector<int>{0});
}
