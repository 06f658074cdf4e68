/*
 * Drives the login and registration module through its screens in a 320 by 480 window, with a fake
 * web service answering the requests. A test opens the module in some mode, moves it by taps or by
 * direct calls to its step methods, then reads the stage, the step index, the delegate's ordered
 * list of messages and the requests received. The order matters: a scripted answer is queued
 * before the action that sends its request, screens are settled before their positions are read,
 * and answers are waited for. The two derived fixtures near the end add a desktop without a
 * browser and the road to the terms page.
 */
#include "app/login/KVLoginStartViewController.h"
#include "app/login/KVLoginViewController.h"
#include "app/login/KVRegisterEmailViewController.h"
#include "app/login/KVRegisterHeightViewController.h"
#include "app/login/KVRegisterNameViewController.h"
#include "app/login/KVRegisterUserInfoViewController.h"
#include "app/login/LoginTestSupport.h"
#include "framework/server/KVServerOperation.h"
#include "platform/ApplicationEvents.h"
#include "platform/NotificationCenter.h"
#include "support/ConfigOverride.h"
#include "ui/ActivityOverlayView.h"
#include "ui/Application.h"

using logintest::LoginModuleTest;
using logintest::turnYearsBack;
using testsupport::FakeWebService;

namespace {

std::string title(const std::shared_ptr<ui::BarButtonItem>& item) { return item->title(); }

// Where a view stands on the screen.
float screenY(const std::shared_ptr<ui::View>& v) { return v->convertRectTo(v->bounds(), nullptr).y(); }

// Hands out a borrowed pointer to the step at an index, owned by the module's list. It is null
// when the step there is of another class, and at() throws when there are fewer steps, so the
// callers rely on the step order of the mode they opened.
template <class T>
T* step(KVLoginModuleViewController& m, std::size_t i) {
    return dynamic_cast<T*>(m.registerViewControllers().at(i).get());
}

}  // namespace

TEST_F(LoginModuleTest, RemindMeLaterFinishesAtOnceOnceTheTermsWereAccepted) {
    // The acceptance is stored through a static call and not in the module, so it can be set
    // before the module exists.
    TermsOfServiceViewController::saveUserAcceptedTermsOfSerivce(true);
    open(KVLoginModuleViewController::kModeStart);
    EXPECT_EQ(module->presentedViewController(), static_cast<ui::ViewController*>(module->navController().get()));
    EXPECT_EQ(top(), module->startViewController().get());
    EXPECT_EQ(module->loginModuleStage(), 0);
    // An index of -1 means that no registration step is showing; the first step has index 0.
    EXPECT_EQ(module->currentViewControllerIndex(), -1);
    module->startViewController()->ltButton()->simulateTap();
    // Read before the screens settle: the tap itself starts the spinner, while the finish reaches
    // the delegate only later.
    EXPECT_TRUE(module->startViewController()->activityIndicator()->isAnimating());
    EXPECT_EQ(delegate->heard(), std::vector<std::string>{"shown 0"});  // answered on a later turn
    settleScreens();
    EXPECT_EQ(delegate->heard(), (std::vector<std::string>{"shown 0", "finished without"}));
    EXPECT_EQ(module->presentedViewController(), nullptr);  // the module took its stack away
}

TEST_F(LoginModuleTest, RemindMeLaterAsksForTheTermsFirstAndADeclineKeepsTheStartScreen) {
    open(KVLoginModuleViewController::kModeStart);
    module->laterButtonWasClicked();
    settleScreens();
    // The terms stand in a navigation controller of their own, presented over the module's one.
    // That takes two casts, and each result is checked before it is used.
    auto* nav = dynamic_cast<ui::NavigationController*>(module->navController()->presentedViewController());
    ASSERT_NE(nav, nullptr);
    auto* terms = dynamic_cast<TermsOfServiceViewController*>(nav->topViewController());
    ASSERT_NE(terms, nullptr);
    EXPECT_TRUE(terms->shouldDisplayAcceptButton());
    terms->cancelButtonPressed();
    settleScreens();
    EXPECT_EQ(module->navController()->presentedViewController(), nullptr);
    EXPECT_EQ(top(), module->startViewController().get());
    // A decline adds no message: the delegate has still heard only that the module was shown.
    EXPECT_EQ(delegate->heard(), std::vector<std::string>{"shown 0"});

    // The second round uses the same module, which shows that a decline is not remembered as an
    // answer. The controllers are looked up again because the first terms page has been dismissed.
    module->laterButtonWasClicked();
    settleScreens();
    nav = dynamic_cast<ui::NavigationController*>(module->navController()->presentedViewController());
    ASSERT_NE(nav, nullptr);
    dynamic_cast<TermsOfServiceViewController*>(nav->topViewController())->acceptButtonPressed();
    settleScreens();
    EXPECT_EQ(delegate->heard(), (std::vector<std::string>{"shown 0", "finished without"}));
    EXPECT_TRUE(TermsOfServiceViewController::acceptedTermsOfService());
}

TEST_F(LoginModuleTest, AnEmailRegistrationWalksTheStepsAndEndsWithTheNewAccount) {
    open(KVLoginModuleViewController::kModeStart);
    module->startViewController()->emailButton()->button()->simulateTap();
    settleScreens();
    // Fatal when the count is wrong, since the steps are fetched by index from here on.
    ASSERT_EQ(module->registerViewControllers().size(), 5u);
    EXPECT_EQ(module->loginModuleStage(), 1);
    EXPECT_EQ(screenY(module->registerHeaderView()), 0);
    // The bar is 44 high and rests on the lower edge of the 480 high screen, so its top is at 436.
    EXPECT_EQ(screenY(module->buttonBarView()), 480 - 44);
    // The blanks are part of the titles, before the word on the left button and after it on the
    // right one, and the comparison is exact.
    EXPECT_EQ(title(module->prevBarButton()), "    Back");
    EXPECT_EQ(title(module->nextBarButton()), "Next    ");
    EXPECT_EQ(module->stepProgressView()->numberOfSteps(), 5);
    // Only the last step carries the terms notice.
    EXPECT_FALSE(module->registerViewControllers().front()->showTermsOfServiceInfoView());
    EXPECT_TRUE(module->registerViewControllers().back()->showTermsOfServiceInfoView());

    auto* email = step<KVRegisterEmailViewController>(*module, 0);
    email->emailTextField()->setText("new@example.org");
    email->passwordTextField()->setText("secret1");
    email->repeatPasswordTextField()->setText("secret1");
    // Queued before the step forward, because that call sends the check at once.
    service.script("POST /auth/checkUserExist", FakeWebService::Scripted::answered(200, R"({"exists": false})"));
    module->nextStep(nullptr);  // no answer yet: the check starts, nothing moves
    EXPECT_EQ(module->currentViewControllerIndex(), 0);
    EXPECT_EQ(email->errorLabel()->text(), "");
    // Only an answer that the address is free makes the step count as checked. The first call
    // forward merely asked, so a second one is needed to move on.
    ASSERT_TRUE(waitFor([&] { return email->checkedEmailAddress(); }));
    module->nextStep(nullptr);
    settleScreens();
    EXPECT_EQ(module->currentViewControllerIndex(), 1);
    EXPECT_EQ(module->stepProgressView()->activeStepIndex(), 1);

    auto* name = step<KVRegisterNameViewController>(*module, 1);
    // The blank and the tab around the names are deliberate: the request body further down must
    // carry them trimmed, as "Ada" and "Lovelace".
    name->firstNameTextField()->setText(" Ada\t");
    name->lastNameTextField()->setText("Lovelace ");
    module->nextStep(nullptr);
    settleScreens();
    auto* info = step<KVRegisterUserInfoViewController>(*module, 2);
    turnYearsBack(*window, *info->birthdayPicker(), 17);
    const auto& gender = info->genderSegmentedControl();
    // The point is a quarter of the way in from the left and at mid height, converted to window
    // coordinates because the window takes the tap. It has to hit the "Female" segment for the
    // body to say "F".
    window->tap(gender->convertPointTo({gender->bounds().width() / 4, gender->bounds().midY()}, nullptr));  // "Female"
    module->nextStep(nullptr);
    settleScreens();
    module->nextStep(nullptr);  // the weight step keeps what it shows
    settleScreens();
    EXPECT_EQ(title(module->nextBarButton()), "Register    ");
    module->nextStep(nullptr);
    EXPECT_FALSE(module->nextBarButton()->isEnabled());  // while the request runs
    // Waits for the last message and not for the request, since the service sees the request
    // before the module has dealt with its answer. The list is tested for being empty before
    // back() is called on it.
    ASSERT_TRUE(waitFor([&] { return !delegate->heard().empty() && delegate->heard().back() == "finished"; }));

    const auto registered = service.requestsTo("/auth/register");
    ASSERT_EQ(registered.size(), 1u);
    const auto body = registered.front().json();
    EXPECT_EQ(body["email"].toString(), "new@example.org");
    EXPECT_EQ(body["password"].toString(), "secret1");
    EXPECT_EQ(body["userData"]["firstName"].toString(), "Ada");
    EXPECT_EQ(body["userData"]["lastName"].toString(), "Lovelace");
    EXPECT_EQ(body["userData"]["gender"].toString(), "F");
    // Neither height nor weight was touched, so these are the values the steps start with. The
    // height goes out in metres with two decimals: 180 in the model becomes "1.80".
    EXPECT_EQ(body["userData"]["height"].toString(), "1.80");
    EXPECT_EQ(body["userData"]["weight"].toString(), "75.00");
    // An account made by email has no token of the social network to send.
    EXPECT_FALSE(body.contains("accessToken"));
    const auto heard = delegate->heard();
    ASSERT_EQ(heard.size(), 3u);
    // rfind with position 0 is a test for a prefix: it returns 0 only if the text begins with
    // "changed ". What follows depends on the account and is left open.
    EXPECT_EQ(heard[1].rfind("changed ", 0), 0u);  // the account before the finish
    EXPECT_GT(delegate->finishedWith->globalID(), 0);
    EXPECT_TRUE(TermsOfServiceViewController::acceptedTermsOfService());
}

TEST_F(LoginModuleTest, RaisedForTheKeyboardTheEmailLabelStaysBelowTheStepMarks) {
    open(KVLoginModuleViewController::kModeStart);
    auto tapOn = [&](const ui::View& v) {
        // The layout is brought up to date first; a centre converted from old frames could send
        // the tap beside the view.
        window->layoutIfNeeded();
        window->tap(v.convertPointTo(v.bounds().center(), nullptr));
        settleScreens();
    };
    tapOn(*module->startViewController()->emailButton());
    auto* email = step<KVRegisterEmailViewController>(*module, 0);
    auto rectOf = [](const ui::View& v) { return v.convertRectTo(v.bounds(), nullptr); };
    // Measured once, before the keyboard comes up, and used for both comparisons: the content
    // rises while the marks are taken to stay where they are.
    const ui::Rect marks = rectOf(*module->stepProgressView());
    EXPECT_GE(rectOf(*email->emailLabel()).y(), marks.maxY());
    tapOn(*email->passwordTextField());
    ASSERT_TRUE(email->contentViewIsUp());
    EXPECT_GE(rectOf(*email->emailLabel()).y(), marks.maxY());
    // The content rises by 43 points from its resting place. The label has to clear the marks at
    // that height, not because the rise was made smaller.
    EXPECT_EQ(email->contentView()->frame().y(), KVRegisterEmailViewController::kContentTop - 43);  // the rise stays
}

// The header carries the strip and the step marks, nothing else; the marks follow the rider
// forward and back.
TEST_F(LoginModuleTest, TheHeaderCarriesTheStepMarksThatFollowTheRider) {
    open(KVLoginModuleViewController::kModeStart);
    tapOn(*module->startViewController()->emailButton());
    const auto& header = module->registerHeaderView()->subviews();
    ASSERT_EQ(header.size(), 2u);
    EXPECT_NE(dynamic_cast<ui::ImageView*>(header[0].get()), nullptr);  // the strip
    EXPECT_EQ(header[1], module->stepProgressView());

    auto* email = step<KVRegisterEmailViewController>(*module, 0);
    tapOn(*email->emailTextField());
    type("ada@example.org\n");  // on to the password; the address is checked
    // The line break acts as the return key and moves on to the next field, so this one text fills
    // both the password and its repetition.
    type("secret1\nsecret1");
    ASSERT_TRUE(waitFor([&] { return email->checkedEmailAddress(); }));
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // Fatal, so that a step which refused to let the rider on ends the test here and the later
        // input does not go to the wrong screen.
        ASSERT_EQ(module->currentViewControllerIndex(), i);
        EXPECT_EQ(module->stepProgressView()->activeStepIndex(), i);
        if (i == 1) {
            tapOn(*step<KVRegisterNameViewController>(*module, 1)->firstNameTextField());
            type("Ada\nLovelace");
        }
        // Steps 3 and 4 get no input, because they can be left with the values they show.
        if (i == 2) turnYearsBack(*window, *step<KVRegisterUserInfoViewController>(*module, 2)->birthdayPicker(), 17);
        // No tap on the last step, where forward would send the registration instead of moving on.
        if (i < 4) tapOn(*module->nextButton());
    }
    // The loop ends on step 4, so one step back has to leave mark 3 active.
    tapOn(*module->previousButton());
    EXPECT_EQ(module->stepProgressView()->activeStepIndex(), 3);
    EXPECT_EQ(module->registerHeaderView()->subviews().size(), 2u);
}

// The three large tiles of the start screen, the social one too, wear the module's two
// large-button pictures: the pressed one while a finger is on the tile.
TEST_F(LoginModuleTest, TheStartTilesWearTheModulesLargeButtonPictures) {
    open(KVLoginModuleViewController::kModeStart, nullptr, [](KVLoginModuleViewController& m) {
        m.bigButtonBackgroundImageNormal = ui::Image::named("button_big.png");
        m.bigButtonBackgroundImagePressed = ui::Image::named("button_big_pressed.png");
    });
    // Guards for the comparisons below: with two pictures that failed to load, or two equal ones,
    // a tile that never changed its picture would pass as well.
    ASSERT_FALSE(module->bigButtonBackgroundImageNormal.name().empty());
    ASSERT_NE(module->bigButtonBackgroundImageNormal, module->bigButtonBackgroundImagePressed);
    const auto* start = module->startViewController().get();
    for (const auto& tile : {start->fbButton(), start->emailButton(), start->lgButton()}) {
        SCOPED_TRACE(tile->titleLabel()->text());
        EXPECT_EQ(tile->backgroundImage(), module->bigButtonBackgroundImageNormal);
        EXPECT_EQ(tile->backgroundImagePressed(), module->bigButtonBackgroundImagePressed);
        window->layoutIfNeeded();
        const ui::Point on = tile->convertPointTo(tile->bounds().center(), nullptr);
        // The touch is begun and not yet ended, which holds the tile in its pressed state while
        // the picture is read.
        window->sendTouch(ui::TouchPhase::Began, on);
        EXPECT_EQ(tile->backgroundImageView()->image(), module->bigButtonBackgroundImagePressed);
        // The finger slides off the tile: nothing starts, the tile is at rest again.
        window->sendTouch(ui::TouchPhase::Moved, {on.x, on.y + 200});
        window->sendTouch(ui::TouchPhase::Ended, {on.x, on.y + 200});
        EXPECT_EQ(tile->backgroundImageView()->image(), module->bigButtonBackgroundImageNormal);
    }
    settleScreens();
    // After a press on each of the three tiles the module is still at the start: a touch that ends
    // outside a tile does not count as a tap.
    EXPECT_EQ(module->loginModuleStage(), 0);
    EXPECT_EQ(top(), module->startViewController().get());
}

// The login ground lies behind the stack of screens, in the stack's own view, and nowhere else.
TEST_F(LoginModuleTest, TheGroundLiesBehindTheStackOfScreensOnly) {
    open(KVLoginModuleViewController::kModeStart, nullptr,
         [](KVLoginModuleViewController& m) { m.backgroundImage = ui::Image::named("login_background.png"); });
    // The ground is recognised by comparing images, so a picture without a name could match other
    // image views and spoil the count.
    ASSERT_FALSE(module->backgroundImage.name().empty());
    // Counts only the direct children of a view that show the ground picture, not those further
    // down.
    auto grounds = [&](const ui::View& v) {
        int n = 0;
        for (const auto& sub : v.subviews())
            if (auto* image = dynamic_cast<ui::ImageView*>(sub.get()); image && image->image() == module->backgroundImage) ++n;
        return n;
    };
    const ui::View& stack = *module->navController()->view();
    ASSERT_FALSE(stack.subviews().empty());
    // The first child is the one that lies behind its later siblings, so the ground has to be at
    // the front of the list.
    const auto* back = dynamic_cast<ui::ImageView*>(stack.subviews().front().get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->image(), module->backgroundImage);
    EXPECT_EQ(back->convertRectTo(back->bounds(), nullptr), ui::Rect(0, 0, 320, 480));
    // Exactly one in the stack's view and none in the module's own view: a second copy there would
    // lie beneath the first and not be noticed on the screen.
    EXPECT_EQ(grounds(stack), 1);
    EXPECT_EQ(grounds(*module->view()), 0);
}

// The service does not answer the account check (the connection drops, or it refuses with a
// failure status): the spinner goes, the rider reads "No Connection", and forward asks again.
TEST_F(LoginModuleTest, AnAccountCheckWithoutAnswerSaysSoAndForwardAsksAgain) {
    struct Case {
        const char* name;
        FakeWebService::Scripted failure;
    };
    for (const Case& c : {Case{"connection dropped", FakeWebService::Scripted::dropped()},
                          Case{"failure status", FakeWebService::Scripted::answered(500)}}) {
        SCOPED_TRACE(c.name);
        open(KVLoginModuleViewController::kModeStart);
        // The server operation tries again by itself, so the failure is queued once for each
        // attempt. With fewer, a later attempt would reach the service's normal answer and the
        // message would never appear.
        for (int i = 0; i < KVServerOperation::kMaxRetryCount; ++i) service.script("POST /auth/checkUserExist", c.failure);
        tapOn(*module->startViewController()->emailButton());
        auto* email = step<KVRegisterEmailViewController>(*module, 0);
        tapOn(*email->emailTextField());
        type("ada@example.org\n");  // the check starts as the rider leaves the address
        // The right view of the address field is the spinner: present while the check runs, null
        // again once it has ended, whether well or badly.
        EXPECT_NE(email->emailTextField()->rightView(), nullptr);
        type("secret1\nsecret1");
        ASSERT_TRUE(waitFor([&] { return email->errorLabel()->text() == "No Connection"; }));
        EXPECT_EQ(email->emailTextField()->rightView(), nullptr);  // no spinner left turning
        EXPECT_FALSE(email->checkedEmailAddress());

        // Failures left in the queue would spoil the next check as well. Without a script the
        // service answers by itself, and this address has no account there.
        service.clearScripts();
        // The failed attempts are counted first, so that one more afterwards proves that the tap
        // sent a single new request.
        const std::size_t asked = service.requestsTo("/auth/checkUserExist").size();
        tapOn(*module->nextButton());  // asks again, and stays
        EXPECT_EQ(module->currentViewControllerIndex(), 0);
        ASSERT_TRUE(waitFor([&] { return email->checkedEmailAddress(); }));
        EXPECT_EQ(service.requestsTo("/auth/checkUserExist").size(), asked + 1);
        EXPECT_EQ(email->errorLabel()->text(), "");
        EXPECT_EQ(email->emailTextField()->rightView(), nullptr);
        // The first tap only repeated the check; with the address now known to be free, this one
        // moves to the next step.
        tapOn(*module->nextButton());
        EXPECT_EQ(module->currentViewControllerIndex(), 1);
        // Alerts belong to the application and not to the module, so they are closed before the
        // next case opens its own.
        for (auto& alert : ui::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
    }
}

TEST_F(LoginModuleTest, BackOnTheFirstStepReturnsToTheStartAndAFreshStartBuildsFreshSteps) {
    open(KVLoginModuleViewController::kModeStart);
    module->startEmailRegisterProcess();
    settleScreens();
    // These copies keep the old steps and the old progress view alive. New objects therefore
    // cannot be given the same addresses, and the comparisons for difference below are reliable.
    auto firstSteps = module->registerViewControllers();
    auto firstProgress = module->stepProgressView();
    module->previousStep(nullptr);
    settleScreens();
    EXPECT_EQ(module->loginModuleStage(), 0);
    EXPECT_EQ(module->currentViewControllerIndex(), -1);
    // Going back past the first step drops the steps altogether instead of hiding them, so entries
    // from an abandoned registration are not met again.
    EXPECT_TRUE(module->registerViewControllers().empty());
    // At rest the header waits above the upper edge of the screen, at -73, and the button bar just
    // below the lower one, at 480.
    EXPECT_EQ(screenY(module->registerHeaderView()), -73);
    EXPECT_EQ(screenY(module->buttonBarView()), 480);
    EXPECT_EQ(top(), module->startViewController().get());

    module->startEmailRegisterProcess();
    settleScreens();
    ASSERT_EQ(module->registerViewControllers().size(), 5u);
    EXPECT_NE(module->registerViewControllers().front(), firstSteps.front());
    EXPECT_NE(module->stepProgressView(), firstProgress);
    EXPECT_EQ(module->stepProgressView()->activeStepIndex(), 0);
}

namespace {

// The module on its last registration step with a complete record.
void walkToLastStep(ui::Window& window, KVLoginModuleViewController& m, const std::function<void()>& settle) {
    m.userModel()->setEmail("new@example.org");
    auto* email = step<KVRegisterEmailViewController>(m, 0);
    email->emailTextField()->setText("new@example.org");
    email->passwordTextField()->setText("secret1");
    email->repeatPasswordTextField()->setText("secret1");
    // The answer is handed to the step directly, so the address counts as checked without a
    // request, and the service's scripts and counts stay untouched.
    email->checkEmailResponse(platform::Dictionary{{"exists", false}});
    // The steps all exist from the start of the registration, so this one can be fetched before it
    // is on the screen.
    auto* name = step<KVRegisterNameViewController>(m, 1);
    m.nextStep(nullptr);
    settle();
    name->firstNameTextField()->setText("Ada");
    name->lastNameTextField()->setText("Lovelace");
    m.nextStep(nullptr);
    settle();
    turnYearsBack(window, *step<KVRegisterUserInfoViewController>(m, 2)->birthdayPicker(), 20);
    // The picker stands on step 2; two moves, without any input, lead over step 3 to step 4, the
    // last.
    for (int i = 0; i < 2; ++i) {
        m.nextStep(nullptr);
        settle();
    }
}

}  // namespace

TEST_F(LoginModuleTest, ARegistrationRefusedForAKnownAddressGoesBackToTheEmailStep) {
    struct Case {
        int status;
        std::string message;
        int index;  // the step showing afterwards
    };
    // Status 460 stands for a known address: it has a message and leads back to step 0, where the
    // address can be changed. A plain 500 has no message and leaves the rider on step 4 to try
    // again.
    for (const Case& c : {Case{460, "A user with this email address already exists.", 0}, Case{500, "", 4}}) {
        SCOPED_TRACE(c.status);
        open(KVLoginModuleViewController::kModeStart);
        module->startEmailRegisterProcess();
        settleScreens();
        walkToLastStep(*window, *module, [this] { settleScreens(); });
        ASSERT_EQ(module->currentViewControllerIndex(), 4);
        // Queued only after the walk, right before the call that sends the registration. One
        // failure must be enough to raise the alert.
        service.script("POST /auth/register", FakeWebService::Scripted::answered(c.status));
        module->nextStep(nullptr);
        ASSERT_TRUE(waitFor([] { return ui::AlertView::topAlert() != nullptr; }));
        auto alert = ui::AlertView::topAlert();
        EXPECT_EQ(alert->title(), "Register User failed");
        EXPECT_EQ(alert->message(), c.message);
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
        // Closed before the next case, whose wait for any alert on top would otherwise be met by
        // this one.
        alert->dismissWithClickedButtonIndex(0, false);
        EXPECT_EQ(module->currentViewControllerIndex(), c.index);
        EXPECT_EQ(top(), module->registerViewControllers()[std::size_t(c.index)].get());
        EXPECT_EQ(module->stepProgressView()->activeStepIndex(), c.index);
        // After a failure the forward button works again and the overlay is gone; without both,
        // the rider could not try once more.
        EXPECT_TRUE(module->nextBarButton()->isEnabled());
        EXPECT_FALSE(ui::ActivityOverlayView::overlayIn(*window));
        EXPECT_EQ(module->userModel()->firstName(), "Ada");  // the entries stay
        const auto heard = delegate->heard();
        // Searches the whole list, so that a finish is noticed wherever it stands among the
        // messages.
        EXPECT_EQ(std::find(heard.begin(), heard.end(), "finished"), heard.end());
    }
}

TEST_F(LoginModuleTest, EditingOwnDataOnlyGathersTheRecord) {
    auto model = std::make_shared<KVLoginUserModel>();
    model->setFirstName("Ada");
    model->setLastName("Lovelace");
    model->setWeight(61.5f);
    model->setHeight(168);
    module = std::make_shared<KVLoginModuleViewController>();
    window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
    module->setLoginDelegate(delegate);
    module->setUserModel(model);
    // The mode, the record and the terms setting are given before the window takes the module as
    // its root and shows it, because the steps are built from them.
    module->setLoginModuleType(KVLoginModuleViewController::kModeEditUserData);
    module->setShowTermsOfServiceAtLastStep(false);
    window->setRootViewController(module);
    window->makeKeyAndVisible();
    settleScreens();
    // One step fewer than in a registration: there is no email step, and the name step moves up to
    // index 0.
    ASSERT_EQ(module->registerViewControllers().size(), 4u);
    EXPECT_EQ(module->loginModuleStage(), 4);
    auto* name = step<KVRegisterNameViewController>(*module, 0);
    EXPECT_EQ(top(), name);
    EXPECT_EQ(name->firstNameTextField()->text(), "Ada");  // starts with the stored names
    for (const auto& s : module->registerViewControllers()) EXPECT_FALSE(s->showTermsOfServiceInfoView());

    module->previousStep(nullptr);  // back on the first step cancels
    // The number after "shown" is not the stage: the stage here is 4, while the delegate heard
    // "shown 1". The cancel is told at once, so nothing has to settle first.
    EXPECT_EQ(delegate->heard(), (std::vector<std::string>{"shown 1", "finished without"}));
}

TEST_F(LoginModuleTest, SavingOwnDataFinishesWithTheRecordAndSendsNothing) {
    auto model = std::make_shared<KVLoginUserModel>();
    model->setFirstName("Ada");
    model->setLastName("Lovelace");
    // With both names and a birthday in the record, the steps can be walked through without any
    // input.
    model->setBirthday(platform::Date{1e9});
    open(KVLoginModuleViewController::kModeEditUserData, model);
    // Four steps, so three moves lead from the first to the last.
    for (int i = 0; i < 3; ++i) {
        module->nextStep(nullptr);
        settleScreens();
    }
    EXPECT_EQ(title(module->nextBarButton()), "Save    ");
    module->nextStep(nullptr);
    // Read straight after the call: no request has to be answered, so the finish is told within
    // nextStep itself.
    EXPECT_EQ(delegate->heard(), (std::vector<std::string>{"shown 1", "finished"}));
    // Compares pointers: the delegate gets the very record that was passed in, changed in place,
    // and not a copy.
    EXPECT_EQ(delegate->finishedWith, model);
    // The record came without a height; walking past that step has stored the 180 it shows.
    EXPECT_EQ(model->height(), 180);
    // Lets pending work run out first, so that a request sent late would still be counted by the
    // next check.
    EXPECT_TRUE(settle());
    EXPECT_TRUE(service.requestsTo("/auth/register").empty());
}

TEST_F(LoginModuleTest, ALoginTellsTheNewUserBeforeTheFinish) {
    // The stored user is that account's (a login for another one is refused by the server module).
    delegate_fw()->user->setGlobalId(service.addUser(FakeWebService::User::withLogin("ada@example.org", "secret1")));
    open(KVLoginModuleViewController::kModeStart);
    module->startViewController()->lgButton()->button()->simulateTap();
    settleScreens();
    ASSERT_NE(module->loginViewController(), nullptr);
    EXPECT_EQ(module->loginModuleStage(), 3);
    EXPECT_EQ(title(module->nextBarButton()), "Login    ");
    EXPECT_EQ(screenY(module->buttonBarView()), 480 - 44);
    EXPECT_EQ(screenY(module->registerHeaderView()), -73);  // the header stays hidden

    auto login = module->loginViewController();
    login->emailTextField()->setText("ada@example.org");
    // A refused attempt comes first. It must leave a message and a usable forward button, and must
    // not reach the delegate, which is why only three messages are expected at the end.
    login->passwordTextField()->setText("wrong12");
    module->nextStep(nullptr);
    EXPECT_FALSE(module->nextBarButton()->isEnabled());
    // The button is locked while the request runs, so its release marks the arrival of the answer.
    ASSERT_TRUE(waitFor([&] { return module->nextBarButton()->isEnabled(); }));
    EXPECT_EQ(login->errorLabel()->text(), "Incorrect email or password.");
    EXPECT_FALSE(ui::ActivityOverlayView::overlayIn(*window));

    login->passwordTextField()->setText("secret1");
    module->nextStep(nullptr);
    ASSERT_TRUE(waitFor([&] { return delegate->finishedWith != nullptr; }));
    const auto heard = delegate->heard();
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[1].rfind("changed ", 0), 0u);
    EXPECT_EQ(heard[2], "finished");
    EXPECT_EQ(delegate->finishedWith->email(), "ada@example.org");
    EXPECT_EQ(delegate->finishedWith->password(), "secret1");
    EXPECT_GT(delegate->finishedWith->globalID(), 0);
    EXPECT_FALSE(delegate->finishedWith->isFacebookUser());
}

TEST_F(LoginModuleTest, BackFromTheLoginScreenSlidesTheBarAway) {
    open(KVLoginModuleViewController::kModeStart);
    module->startLoginProcess();
    settleScreens();
    module->previousStep(nullptr);
    settleScreens();
    EXPECT_EQ(module->loginModuleStage(), 0);
    EXPECT_EQ(top(), module->startViewController().get());
    // The bar is back at 480, just below the screen, where it waits while the start screen shows.
    EXPECT_EQ(screenY(module->buttonBarView()), 480);
}

TEST_F(LoginModuleTest, TheReloginModeOffersALogoutInsteadOfBack) {
    auto model = std::make_shared<KVLoginUserModel>();
    model->setEmail("ada@example.org");
    open(KVLoginModuleViewController::kModeRelogin, model);
    ASSERT_NE(module->loginViewController(), nullptr);
    EXPECT_TRUE(module->loginViewController()->isRelogin());
    EXPECT_EQ(module->loginViewController()->emailTextField()->text(), "ada@example.org");
    // In this mode the left button still calls previousStep, but there it asks the delegate for a
    // logout instead of going back a screen.
    EXPECT_EQ(title(module->prevBarButton()), "    Logout");
    EXPECT_EQ(title(module->nextBarButton()), "Login    ");
    module->nextStep(nullptr);  // no password typed: the screen's own message, no request
    EXPECT_EQ(module->loginViewController()->errorLabel()->text(), "Password must be at least 6 letters!");
    module->previousStep(nullptr);
    EXPECT_EQ(delegate->heard(), (std::vector<std::string>{"shown 3", "logout"}));
    // The delegate now declines to log out. The module has to keep the login screen up, since
    // there is no start screen to return to in this mode.
    delegate->logsOut = false;  // a delegate without logout: nothing happens
    module->previousStep(nullptr);
    EXPECT_EQ(top(), module->loginViewController().get());
    // Pending work is finished before counting, so the empty list covers the attempt without a
    // password too.
    EXPECT_TRUE(settle());
    EXPECT_TRUE(service.requestsTo("/auth/login").empty());
}

namespace {
// A maker of steps in the form the module takes for custom ones: it receives the shared record and
// the mode and returns a step. The plain base class asks for no input, so forward always goes on
// from it.
std::shared_ptr<KVRegisterViewController> plainStep(std::shared_ptr<KVLoginUserModel> model, int mode) {
    return std::make_shared<KVRegisterViewController>(std::move(model), "PlainStep", mode);
}
}  // namespace

TEST_F(LoginModuleTest, CustomStepsEndInTheRegistration) {
    window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
    module = std::make_shared<KVLoginModuleViewController>();
    module->setLoginDelegate(delegate);
    module->setLoginModuleType(KVLoginModuleViewController::kModeCustomSteps);
    // Functions are passed, not finished steps; the module calls each to build a step, so the same
    // one given three times makes three separate steps.
    module->setCustomRegisterViewControllers({&plainStep, &plainStep, &plainStep});
    window->setRootViewController(module);
    window->makeKeyAndVisible();
    settleScreens();
    EXPECT_EQ(module->stepProgressView()->stepImageViews().size(), 3u);
    // Two moves in a row without settling between them: the index must advance with each call and
    // not wait for the screen to finish sliding.
    module->nextStep(nullptr);
    module->nextStep(nullptr);
    settleScreens();
    // Forward on the third and last step sends the registration, just as the built-in steps do.
    module->nextStep(nullptr);
    ASSERT_TRUE(waitFor([&] { return !service.requestsTo("/auth/register").empty(); }));
    EXPECT_FALSE(module->nextBarButton()->isEnabled());
    // A request left without answer frees the forward control when the application comes back.
    platform::NotificationCenter::defaultCenter().post(platform::kApplicationWillEnterForeground);
    EXPECT_TRUE(module->nextBarButton()->isEnabled());
}

TEST_F(LoginModuleTest, BackOnTheFirstCustomStepCancels) {
    window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
    module = std::make_shared<KVLoginModuleViewController>();
    module->setLoginDelegate(delegate);
    module->setLoginModuleType(KVLoginModuleViewController::kModeCustomSteps);
    module->setCustomRegisterViewControllers({&plainStep, &plainStep, &plainStep});
    window->setRootViewController(module);
    window->makeKeyAndVisible();
    settleScreens();
    // There is no start screen before custom steps, so back on the first of them ends the module
    // without an account.
    module->previousStep(nullptr);
    EXPECT_EQ(delegate->heard(), (std::vector<std::string>{"shown 4", "finished without"}));
}

TEST_F(LoginModuleTest, ASocialProfileFillsTheRecordAndAKnownOneLogsIn) {
    open(KVLoginModuleViewController::kModeStart);
    // One answer for each of the three profiles below, as loading a profile sends an account
    // check.
    for (int i = 0; i < 3; ++i)
        service.script("POST /auth/checkUserExist", FakeWebService::Scripted::answered(200, R"({"exists": true})"));
    platform::social::SocialGraphRequest request("me", {}, "GET", {});
    struct Case {
        platform::Dictionary profile;
        int gender;
        bool birthday;
    };
    // "male" is kept as 0 and "female" as 1. The last profile has only an id and an address: it
    // must be accepted with the other fields absent, leaving the birthday empty.
    const Case cases[] = {
        {{{"id", "42"}, {"email", "ada@example.org"}, {"first_name", "Ada"}, {"last_name", "L"}, {"gender", "male"},
          {"birthday", "12/10/1985"}},
         0, true},
        {{{"id", "43"}, {"email", "bo@example.org"}, {"first_name", "Bo"}, {"last_name", "M"}, {"gender", "female"}}, 1, false},
        {{{"id", "44"}, {"email", "cy@example.org"}}, 1, false},
    };
    for (const auto& c : cases) {
        // The same record takes all three profiles, so the birthday is cleared before each;
        // otherwise the one from the first profile could show up under the next.
        module->userModel()->setBirthday(std::nullopt);
        module->requestDidLoad(request, c.profile);
        EXPECT_EQ(module->userModel()->email(), c.profile.at("email").toString());
        EXPECT_EQ(module->userModel()->gender(), c.gender);
        EXPECT_EQ(module->userModel()->birthday().has_value(), c.birthday);
    }
    EXPECT_EQ(module->userModel()->birthday(), std::nullopt);
    // Each profile has an account: the answers start the social-network login instead.
    ASSERT_TRUE(waitFor([&] { return service.requestsTo("/auth/checkUserExist").size() == 3 && settle(); }));
    EXPECT_TRUE(module->loginWithFacebook());
    EXPECT_EQ(module->loginModuleStage(), 0);
    EXPECT_TRUE(module->registerViewControllers().empty());

    // Handed in directly, the opposite answer takes the other branch: a registration at stage 2,
    // where one begun by email has stage 1.
    module->responseCheckUserExists(platform::Dictionary{{"exists", false}});  // none: register
    settleScreens();
    EXPECT_EQ(module->loginModuleStage(), 2);
    EXPECT_TRUE(module->userModel()->isFacebookUser());
    ASSERT_EQ(module->registerViewControllers().size(), 5u);
    auto* email = step<KVRegisterEmailViewController>(*module, 0);
    // The address comes from the profile loaded last, so the rider need not type it.
    EXPECT_EQ(email->emailTextField()->text(), "cy@example.org");
}

namespace {

// The social network's login page opens outside the program, as in the program; the desktop
// has no browser to open it.
class NoBrowserLoginTest : public LoginModuleTest {
protected:
    // Takes the place of the base set-up instead of calling it, because the dialog address has to
    // be set after the service has started and before the framework does.
    void SetUp() override {
        startService();
        // A fatal failure in a helper returns only from that helper, so the set-up has to stop
        // here itself.
        if (HasFatalFailure()) return;
        KVFramework::sharedKVFramework()->setFacebookDialogBaseUrl("http://127.0.0.1:9/dialog/oauth");
        startFramework();
        platform::social::SocialGraphSession::setURLOpener(
            [](const std::string& address) { return ui::Application::shared().openURL(address); });
        // Returning false reports that the page could not be opened. The session's opener above
        // goes through the application, so this answer travels back to the login.
        ui::Application::shared().setOpenURLHandler([](const std::string&) { return false; });
    }
    void TearDown() override {
        // The opener and the handler are shared by the whole process and would otherwise reach
        // into later tests.
        platform::social::SocialGraphSession::setURLOpener(nullptr);
        ui::Application::shared().resetForTests();
        LoginModuleTest::TearDown();
    }
    // The spinner gone and the rider told, once.
    void expectToldAndNotWaiting(const std::string& road) {
        EXPECT_FALSE(ui::ActivityOverlayView::overlayIn(*window)) << road;
        const auto alerts = ui::AlertView::visibleAlerts();
        // Exactly one alert: the failure must not be told both by the module and by the social
        // login. The count is fatal because the first alert is used next.
        ASSERT_EQ(alerts.size(), 1u) << road;
        EXPECT_EQ(alerts[0]->message(), "No web browser found to open http://127.0.0.1:9/dialog/oauth") << road;
        EXPECT_FALSE(FacebookModule::sharedFacebookModule()->authorizationInProgress()) << road;
        // Closed here so that the next call, for the other button, again finds a single alert.
        alerts[0]->dismissWithClickedButtonIndex(0, false);
    }
};

}  // namespace

TEST_F(NoBrowserLoginTest, TheFacebookButtonsEndTheirWaitAndSayThatNoBrowserOpenedThePage) {
    open(KVLoginModuleViewController::kModeStart);
    touches::tapView(*window, *module->startViewController()->fbButton()->button());
    // Read before the screens settle, while the overlay is still up; the refusal is dealt with on
    // a later turn and takes it away.
    EXPECT_EQ(ui::ActivityOverlayView::overlayIn(*window)->text(), "Connecting to Facebook");
    EXPECT_EQ(ui::Application::shared().openedURLs().size(), 1u);  // the opener was asked
    settleScreens();
    expectToldAndNotWaiting("Sign up with Facebook");
    EXPECT_EQ(top(), module->startViewController().get());
    EXPECT_EQ(module->loginModuleStage(), 0);

    touches::tapView(*window, *module->startViewController()->lgButton()->button());
    settleScreens();
    ASSERT_NE(module->loginViewController(), nullptr);
    touches::tapView(*window, *module->loginViewController()->facebookButton());
    EXPECT_EQ(ui::ActivityOverlayView::overlayIn(*window)->text(), "Logging in...");
    settleScreens();
    expectToldAndNotWaiting("Login with Facebook");
    EXPECT_EQ(top(), module->loginViewController().get());
    // Without the page there is no token, so the login must end before anything is sent to the
    // service.
    EXPECT_TRUE(service.requestsTo("/auth/loginFb").empty());
}

namespace {

// Both conditions for a loaded page are awaited, the web view's own state and the spinner. When
// the terms do not appear the helper returns null, which the tests check before using it.
class TermsRoadTest : public LoginModuleTest {
protected:
    // "Remind Me Later" on the start screen, and the terms page it asks to accept once its
    // load has ended.
    TermsOfServiceViewController* remindMeLater() {
        open(KVLoginModuleViewController::kModeStart);
        touches::tapView(*window, *module->startViewController()->ltButton());
        settleScreens();
        auto* nav = dynamic_cast<ui::NavigationController*>(module->navController()->presentedViewController());
        auto* terms = nav ? dynamic_cast<TermsOfServiceViewController*>(nav->topViewController()) : nullptr;
        if (terms) waitFor([terms] { return !terms->webview()->isLoading() && !terms->activityIndicator()->isAnimating(); });
        return terms;
    }
};

}  // namespace

TEST_F(TermsRoadTest, TheTermsComeFromTheWebSiteWhenItCanBeReachedElseTheStoredOnesShow) {
    // The override lasts as long as this object, that is to the end of the test, and makes the
    // fake service the web site the terms are fetched from.
    testsupport::ConfigOverride site({{"productHomepageUrl", service.siteUrl()}});
    ui::Application::shared().resetForTests();
    const std::string page = "/in-app/iphone/com_fennowlark_cycling/terms";
    auto reachability = KVFInternetReachabilityModule::sharedKVFInternetReachabilityModule();
    struct Case {
        const char* road;
        bool reachable, siteFails;
        const char* shows;
        std::size_t asked;
    };
    // The last column counts the requests for the page: a failing site is asked once before the
    // stored terms step in, while offline it is not asked at all.
    const Case cases[] = {
        {"online", true, false, "The terms as the web site has them today", 1},
        {"the site fails", true, true, "These terms apply to the ride recorder", 1},
        {"offline", false, false, "These terms apply to the ride recorder", 0},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so that the count of page requests starts from zero.
        service.clearRequests();
        // Set before the module opens, because it decides which terms the page loads.
        reachability->setIsInternetReachable(c.reachable);
        if (c.siteFails) service.script("GET " + page, FakeWebService::Scripted::answered(500));
        auto* terms = remindMeLater();
        ASSERT_NE(terms, nullptr) << c.road;
        EXPECT_NE(terms->webview()->pageText().find(c.shows), std::string::npos) << c.road << ": " << terms->webview()->pageText();
        EXPECT_EQ(service.requestsTo(page).size(), c.asked) << c.road;
        EXPECT_FALSE(terms->acceptButton()->isHidden()) << c.road;  // read here, accepted here
        EXPECT_TRUE(ui::Application::shared().openedURLs().empty()) << c.road;
    }
}

TEST_F(TermsRoadTest, ALinkTheDesktopCannotOpenIsToldAndTheTermsStay) {
    ui::Application::shared().resetForTests();
    ui::Application::shared().setOpenURLHandler([](const std::string&) { return false; });
    KVFInternetReachabilityModule::sharedKVFInternetReachabilityModule()->setIsInternetReachable(false);
    auto* terms = remindMeLater();  // offline: the stored terms
    ASSERT_NE(terms, nullptr);
    ui::WebView& web = *terms->webview();
    const std::string site = "http://www.fennowlark.com/terms";
    // The link's place is measured in the visible box, so its lower edge comes up as the page
    // scrolls. Ten drags are the limit, which ends the loop even if the page does not move.
    for (int i = 0; i < 10 && web.rectForLink(site).maxY() > web.bounds().height(); ++i) {
        touches::dragUp(*window, web, 200);
        settleScreens();
    }
    touches::tapLink(web, site);
    const auto alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->message(), "No web browser found to open " + site);
    // The address is recorded although the handler refused it, which shows that the link was
    // passed on once and unchanged.
    EXPECT_EQ(ui::Application::shared().openedURLs(), std::vector<std::string>{site});
    EXPECT_NE(web.pageText().find("These terms apply to the ride recorder"), std::string::npos);
    EXPECT_FALSE(terms->acceptButton()->isHidden());
    // Takes away the refusing handler, which belongs to the shared application and not to this
    // test.
    ui::Application::shared().resetForTests();
}

TEST_F(TermsRoadTest, TheTermsToAcceptAreReadToTheirEndByDraggingThem) {
    KVFInternetReachabilityModule::sharedKVFInternetReachabilityModule()->setIsInternetReachable(false);
    auto* terms = remindMeLater();
    ASSERT_NE(terms, nullptr);
    ui::WebView& web = *terms->webview();
    // The boxes compared below come from the views' frames, which have to be current before they
    // are converted.
    window->layoutIfNeeded();
    // The box of the terms lies whole on the screen, above the accept button.
    const ui::Rect box = web.convertRectTo(web.bounds(), nullptr);
    const ui::Rect accept = terms->acceptButton()->convertRectTo(terms->acceptButton()->bounds(), nullptr);
    EXPECT_GE(box.y(), 0);
    EXPECT_LE(box.maxY(), accept.y());
    const std::string lastLine = "http://www.fennowlark.com/terms";  // the link on the terms' last line
    EXPECT_GT(web.rectForLink(lastLine).maxY(), web.bounds().height());  // out of sight at first
    ui::ScrollView& page = web.scrollView();
    // Drags until the page reaches its largest offset, at most ten times, so a page that refuses
    // to scroll fails the next check instead of looping for ever.
    for (int i = 0; i < 10 && page.contentOffset().y < page.maximumContentOffset().y; ++i) {
        touches::dragUp(*window, web, 150);
        settleScreens();
    }
    EXPECT_EQ(page.contentOffset().y, page.maximumContentOffset().y);
    const ui::Rect link = web.rectForLink(lastLine);
    // With the page at its end, the link on the last line must lie whole inside the box, neither
    // cut off below nor pushed out above.
    EXPECT_GE(link.y(), 0);
    EXPECT_LE(link.maxY(), web.bounds().height());
}
