#include <cmath>
#include <ctime>

#include "app/login/KVLoginStartViewController.h"
#include "app/login/KVLoginViewController.h"
#include "app/login/KVRegisterEmailViewController.h"
#include "app/login/KVRegisterHeightViewController.h"
#include "app/login/KVRegisterNameViewController.h"
#include "app/login/KVRegisterUserCalcViewController.h"
#include "app/login/KVRegisterUserInfoViewController.h"
#include "app/login/TermsOfServiceButtonView.h"
#include "app/login/LoginTestSupport.h"
#include "framework/common/KVUnitConverter.h"
#include "ui/Keyboard.h"
#include "ui/Screen.h"
#include "ui/Window.h"

using logintest::turnWheelTo;
using testsupport::FakeWebService;

namespace {

// The steps on their own, with the framework's settings and the server module.
class RegisterSteps : public servertest::ServerTest {
protected:
    template <class T>
    std::shared_ptr<T> load(bool metric = true) {
        model = std::make_shared<KVLoginUserModel>();
        model->setIsMetric(metric);
        return loadWith<T>(model);
    }
    template <class T>
    std::shared_ptr<T> loadWith(const std::shared_ptr<KVLoginUserModel>& m) {
        auto s = std::static_pointer_cast<T>(T::create(m, 0));
        window->addSubview(s->view());  // shown, for the finger
        platform::MainLoop::main().runUntilIdle();
        return s;
    }
    void TearDown() override {
        window.reset();
        ServerTest::TearDown();
    }
    std::shared_ptr<KVLoginUserModel> model;
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
};

struct Forward : KVRegisterViewControllerDelegate, KVLoginViewControllerDelegate {
    int forward = 0;
    void nextStep(ui::ViewController*) override { ++forward; }
    void previousStep(ui::ViewController*) override {}
    int requestLoginModuleType() override { return 0; }
    void loginWithFacebookButtonClicked() override {}
    void forgotPasswordButtonPressed() override {}
};

}  // namespace

TEST_F(RegisterSteps, TheEmailStepsRulesReportTheFirstThatFails) {
    struct Case {
        std::string email, password, repeat;
        std::string message;
    };
    const Case cases[] = {
        {"not an address", "secret1", "other12", "Passwords don't match!"},
        {"ada@example.org", "short", "short", "Please enter a password with at least 6 characters!"},
        {"not an address", "secret1", "secret1", "Please enter a valid email address!"},
    };
    auto s = load<KVRegisterEmailViewController>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        s->emailTextField()->setText(c.email);
        s->passwordTextField()->setText(c.password);
        s->repeatPasswordTextField()->setText(c.repeat);
        EXPECT_FALSE(s->canGoNext());
        EXPECT_EQ(s->errorLabel()->text(), c.message);
    }
}

TEST_F(RegisterSteps, TheEmailStepWaitsForTheAccountCheck) {
    auto s = load<KVRegisterEmailViewController>();
    s->emailTextField()->setText("ada@example.org");
    s->passwordTextField()->setText("secret1");
    s->repeatPasswordTextField()->setText("secret1");
    s->errorLabel()->setText("");
    service.script("POST /auth/checkUserExist", FakeWebService::Scripted::answered(200, R"({"exists": true})"));
    EXPECT_FALSE(s->canGoNext());  // no answer yet: no message, a check runs
    EXPECT_EQ(s->errorLabel()->text(), "");
    EXPECT_NE(s->emailTextField()->rightView(), nullptr);  // the spinner in the field
    ASSERT_TRUE(pumpUntil([&] { return s->checkedEmailAddress(); }));
    EXPECT_TRUE(s->emailExists());
    EXPECT_EQ(s->emailTextField()->rightView(), nullptr);
    EXPECT_EQ(s->errorLabel()->text(), "A user with this email address already exists.");
    EXPECT_FALSE(s->canGoNext());

    // Editing the address again starts a new check.
    service.script("POST /auth/checkUserExist", FakeWebService::Scripted::answered(200, R"({"exists": false})"));
    s->emailTextField()->becomeFirstResponder();
    s->emailTextField()->setText("bo@example.org");
    s->emailTextField()->resignFirstResponder();
    EXPECT_FALSE(s->checkedEmailAddress());
    ASSERT_TRUE(pumpUntil([&] { return s->checkedEmailAddress(); }));
    EXPECT_TRUE(s->canGoNext());
    EXPECT_EQ(model->email(), "bo@example.org");
    EXPECT_EQ(model->password(), "secret1");
    EXPECT_EQ(service.requestsTo("/auth/checkUserExist").size(), 2u);
}

TEST_F(RegisterSteps, TheEmailStepsReturnKeysCheckAsTheUserGoes) {
    auto s = load<KVRegisterEmailViewController>();
    auto forward = std::make_shared<Forward>();
    s->setRegisterDelegate(forward);
    auto& email = *s->emailTextField();
    auto& password = *s->passwordTextField();
    auto& repeat = *s->repeatPasswordTextField();
    email.becomeFirstResponder();
    email.typeText("nobody\n");
    EXPECT_EQ(s->errorLabel()->text(), "Please enter a valid email address!");
    EXPECT_TRUE(password.isFirstResponder());
    EXPECT_TRUE(s->contentViewIsUp());
    password.typeText("secret1\n");  // repeat still empty: the line stays as it was
    EXPECT_EQ(s->errorLabel()->text(), "Please enter a valid email address!");
    EXPECT_TRUE(repeat.isFirstResponder());
    repeat.typeText("secret2\n");
    EXPECT_EQ(s->errorLabel()->text(), "Passwords don't match!");
    EXPECT_FALSE(s->contentViewIsUp());
    EXPECT_EQ(forward->forward, 1);  // the module decides with its own checks
}

// Typed in the window: "Passwords don't match!" goes as soon as the two agree, whichever field
// is mended, and a press on forward that only waits for the account check leaves nothing stale.
TEST_F(RegisterSteps, TheMismatchComplaintGoesOnceThePasswordsAgree) {
    auto s = load<KVRegisterEmailViewController>();
    auto forward = std::make_shared<Forward>();
    s->setRegisterDelegate(forward);
    // A finger taps a field once the form stands still (Return slides it back down).
    auto tapOn = [&](const std::shared_ptr<ui::TextField>& f) {
        platform::MainLoop::main().advance(1);
        touches::tapView(*window, *f);
        platform::MainLoop::main().advance(1);
    };
    auto type = [&](const std::string& text) {
        for (char c : text) window->sendKey(ui::Key::Character, std::string(1, c));
    };
    const std::string mismatch = "Passwords don't match!";
    tapOn(s->passwordTextField());
    type("secret1");
    tapOn(s->repeatPasswordTextField());
    type("secret2");
    window->sendKey(ui::Key::Return);
    ASSERT_EQ(s->errorLabel()->text(), mismatch);
    tapOn(s->repeatPasswordTextField());
    window->sendKey(ui::Key::Backspace);
    EXPECT_EQ(s->errorLabel()->text(), mismatch);  // "secret" still differs
    type("1");
    EXPECT_EQ(s->errorLabel()->text(), "");

    // Mended in the first field this time; forward waits for the check without a word.
    type("3");
    EXPECT_FALSE(s->canGoNext());
    ASSERT_EQ(s->errorLabel()->text(), mismatch);
    tapOn(s->passwordTextField());
    type("3");
    EXPECT_EQ(s->errorLabel()->text(), "");
    s->emailTextField()->setText("ada@example.org");
    EXPECT_FALSE(s->canGoNext());
    EXPECT_EQ(s->errorLabel()->text(), "");
}

// In the desktop window no keyboard covers the screen and the e-mail step's form stays put: a
// click on Repeat Password a moment after one on Password lands in it, and every letter typed
// right after that click is kept.
TEST_F(RegisterSteps, TypingRightAfterAClickOnRepeatPasswordKeepsEveryLetter) {
    auto s = load<KVRegisterEmailViewController>();
    auto centre = [](const std::shared_ptr<ui::TextField>& f) {
        const ui::Rect r = f->convertRectTo(f->bounds(), nullptr);
        return ui::Point{r.midX(), r.midY()};
    };
    auto type = [&](const std::string& text) {
        for (char c : text) window->sendKey(ui::Key::Character, std::string(1, c));
    };
    const ui::Point password = centre(s->passwordTextField());
    const ui::Point repeat = centre(s->repeatPasswordTextField());
    ui::Keyboard::setCoversScreen(false);
    window->tap(password);
    type("secret1");
    platform::MainLoop::main().advance(KVRegisterEmailViewController::kRaiseSeconds);  // the pointer on its way
    window->tap(repeat);
    type("secret1");
    platform::MainLoop::main().advance(1);
    const bool raised = s->contentViewIsUp();
    ui::Keyboard::setCoversScreen(true);
    EXPECT_FALSE(raised);
    EXPECT_TRUE(s->repeatPasswordTextField()->isFirstResponder());
    EXPECT_EQ(s->repeatPasswordTextField()->text(), "secret1");
    EXPECT_EQ(s->passwordTextField()->text(), "secret1");
}

TEST_F(RegisterSteps, TheSocialProfilesAddressFillsTheEmailStep) {
    auto m = std::make_shared<KVLoginUserModel>();
    m->setEmail("ada@example.org");
    m->setIsFacebookUser(true);
    auto s = loadWith<KVRegisterEmailViewController>(m);
    EXPECT_EQ(s->emailTextField()->text(), "ada@example.org");
    s->passwordTextField()->setText("abc");
    s->repeatPasswordTextField()->setText("abc");
    EXPECT_FALSE(s->canGoNext());  // the password rules still apply
    EXPECT_EQ(s->errorLabel()->text(), "Please enter a password with at least 6 characters!");
}

TEST_F(RegisterSteps, TheNameStepWantsBothNamesTrimmed) {
    struct Case {
        std::string first, last, message;
    };
    const Case cases[] = {
        {"", "   ", "Please enter your last name!"},  // the last name is checked first
        {" \t", "Lovelace", "Please enter your first name!"},
        {"  Ada", "Lovelace\t", ""},
    };
    auto s = load<KVRegisterNameViewController>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first + "|" + c.last);
        s->firstNameTextField()->setText(c.first);
        s->lastNameTextField()->setText(c.last);
        EXPECT_EQ(s->canGoNext(), c.message.empty());
        EXPECT_EQ(s->errorLabel()->text(), c.message);
    }
    EXPECT_EQ(model->firstName(), "Ada");
    EXPECT_EQ(model->lastName(), "Lovelace");
    auto again = loadWith<KVRegisterNameViewController>(model);  // editing starts with the stored names
    EXPECT_EQ(again->firstNameTextField()->text(), "Ada");
    EXPECT_EQ(again->lastNameTextField()->text(), "Lovelace");
}

TEST_F(RegisterSteps, TheBirthdayMustBeThirteenYearsAgo) {
    auto s = load<KVRegisterUserInfoViewController>();
    EXPECT_EQ(s->genderSegmentedControl()->selectedSegmentIndex(), 1);  // male
    EXPECT_FALSE(s->canGoNext());  // the start value is 10 days short
    EXPECT_EQ(s->errorMsgLabel()->text(), "You must be older than 13.");

    const std::time_t now = static_cast<std::time_t>(platform::MainLoop::main().now());
    std::tm tm{};
    localtime_r(&now, &tm);
    tm.tm_year -= 13;
    tm.tm_isdst = -1;
    // Exactly 13 calendar years, wheel by wheel.
    const ui::PickerView& wheels = s->birthdayPicker()->wheels();
    const int yearShown = std::stoi(wheels.titleForRow(wheels.selectedRowInComponent(2), 2));
    turnWheelTo(*window, wheels, 2, wheels.selectedRowInComponent(2) + tm.tm_year + 1900 - yearShown);
    turnWheelTo(*window, wheels, 0, tm.tm_mon);
    turnWheelTo(*window, wheels, 1, tm.tm_mday - 1);
    EXPECT_TRUE(s->canGoNext());
    EXPECT_EQ(s->errorMsgLabel()->text(), "");
    // Kept as that calendar day in UTC.
    const std::time_t kept = static_cast<std::time_t>(model->birthday()->secondsSince1970);
    std::tm utc{};
    gmtime_r(&kept, &utc);
    EXPECT_EQ(utc.tm_year, tm.tm_year);
    EXPECT_EQ(utc.tm_mday, tm.tm_mday);
    const auto& gender = s->genderSegmentedControl();
    window->tap(gender->convertPointTo({gender->bounds().width() / 4, gender->bounds().midY()}, nullptr));  // "Female"
    EXPECT_EQ(model->gender(), 1);
}

TEST_F(RegisterSteps, TheWeightStepStoresWhatItShowsInKilograms) {
    struct Case {
        bool metric;
        float stored;      // the record's weight before (-1: none)
        int whole, tenth;  // rows shown
        float kg;          // the record afterwards
    };
    const Case cases[] = {
        {true, -1, 45, 0, 75.0f},
        {false, -1, 98, 0, KVUnitConverter::lbToKg(165.0f)},
        {true, 61.46f, 31, 5, 61.5f},
        {true, 61.96f, 32, 0, 62.0f},  // a tenth that rounds up to the next kilogram
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        auto m = std::make_shared<KVLoginUserModel>();
        m->setIsMetric(c.metric);
        m->setWeight(c.stored);
        auto s = loadWith<KVRegisterUserCalcViewController>(m);
        auto& picker = *s->weightPicker();
        EXPECT_EQ(picker.numberOfRowsInComponent(0), c.metric ? 320 : 705);
        EXPECT_EQ(picker.selectedRowInComponent(0), c.whole);
        EXPECT_EQ(picker.selectedRowInComponent(1), c.tenth);
        EXPECT_EQ(picker.selectedRowInComponent(2), c.metric ? 0 : 1);
        EXPECT_NEAR(m->weight(), c.kg, 1e-4);
    }
}

TEST_F(RegisterSteps, SwitchingTheWeightUnitKeepsTheKilogramsAndSwitchesTheApplication) {
    auto s = load<KVRegisterUserCalcViewController>();
    auto& picker = *s->weightPicker();
    turnWheelTo(*window, picker, 0, 50);  // 80.0 kg
    EXPECT_FLOAT_EQ(model->weight(), 80.0f);
    turnWheelTo(*window, picker, 2, 1);
    EXPECT_FALSE(settings->isMetric());
    EXPECT_EQ(picker.titleForRow(picker.selectedRowInComponent(0), 0), "176");  // 176.4 lb
    EXPECT_EQ(picker.selectedRowInComponent(1), 4);
    EXPECT_FLOAT_EQ(model->weight(), 80.0f);
    turnWheelTo(*window, picker, 2, 0);
    EXPECT_TRUE(settings->isMetric());
    EXPECT_EQ(picker.selectedRowInComponent(0), 50);
    EXPECT_FLOAT_EQ(model->weight(), 80.0f);
}

TEST_F(RegisterSteps, TheHeightStepDefaultsTo180AndConvertsFeetAndInches) {
    auto s = load<KVRegisterHeightViewController>();
    auto& picker = *s->heightPicker();
    EXPECT_EQ(picker.numberOfComponents(), 2);
    EXPECT_EQ(picker.selectedRowInComponent(0), 60);  // 180 cm shown
    EXPECT_TRUE(s->canGoNext());
    EXPECT_FLOAT_EQ(model->height(), 180.0f);  // never touched

    turnWheelTo(*window, picker, 1, 1);  // to feet and inches
    ASSERT_EQ(picker.numberOfComponents(), 3);
    EXPECT_EQ(picker.titleForRow(picker.selectedRowInComponent(0), 0), "5'");
    EXPECT_EQ(picker.titleForRow(picker.selectedRowInComponent(1), 1), "10\"");
    EXPECT_TRUE(settings->isMetric());  // this unit wheel leaves the application's units alone
    s->canGoNext();
    EXPECT_NEAR(model->height(), 177.8f, 1e-3);
}

TEST_F(RegisterSteps, TheHeightStepStartsAtTheStoredHeight) {
    struct Case {
        bool metric;
        float cm;
        int row0, row1;
    };
    for (const Case& c : {Case{true, 172.4f, 52, 0}, Case{false, 172.7f, 1, 8}, Case{false, 182.6f, 2, 0}}) {
        SCOPED_TRACE(c.cm);
        auto m = std::make_shared<KVLoginUserModel>();
        m->setIsMetric(c.metric);
        m->setHeight(c.cm);
        auto s = loadWith<KVRegisterHeightViewController>(m);
        EXPECT_EQ(s->heightPicker()->selectedRowInComponent(0), c.row0);
        if (!c.metric) EXPECT_EQ(s->heightPicker()->selectedRowInComponent(1), c.row1);
        platform::MainLoop::main().runUntilIdle();
        EXPECT_EQ(s->heightPicker()->selectedRowInComponent(c.metric ? 1 : 2), c.metric ? 0 : 1);  // the unit wheel
    }
}

TEST_F(RegisterSteps, TheLastStepCarriesTheTermsNoticeAboveTheButtonBar) {
    auto m = std::make_shared<KVLoginUserModel>();
    auto s = std::static_pointer_cast<KVRegisterHeightViewController>(KVRegisterHeightViewController::create(m, 0));
    s->setShowTermsOfServiceInfoView(true);
    s->view();
    auto notice = s->termsOfServiceButtonView();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->button()->titleForState(ui::StateNormal), "By pressing register you agree to our terms of service.");
    const ui::Rect f = notice->frame();
    EXPECT_FLOAT_EQ(f.maxY(), ui::Screen::main().bounds().height() - 20 - 44);
    EXPECT_FLOAT_EQ(s->heightPicker()->frame().y(), 122 - f.height());  // moved up by the notice
}

// ---- the start and login screens ----

TEST_F(RegisterSteps, TheLoginScreenShowsOneReasonAtATime) {
    struct Case {
        std::string email, password, message;
        bool valid;
    };
    const Case cases[] = {
        {"ada@example.org", "12345", "Password must be at least 6 letters!", false},
        {"no address", "12345", "Password must be at least 6 letters!", false},  // only the password message
        {"no address", "123456", "Please enter a valid email address!", false},
        {"ada@example.org", "123456", "", true},
    };
    auto screen = std::make_shared<KVLoginViewController>(std::make_shared<KVLoginUserModel>(), "KVLoginViewController");
    auto forward = std::make_shared<Forward>();
    screen->setDelegate(forward);
    screen->view();
    EXPECT_TRUE(screen->errorLabel()->isHidden());
    EXPECT_TRUE(screen->reloginBackgroundView()->isHidden());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.email + " " + c.password);
        screen->emailTextField()->setText(c.email);
        screen->passwordTextField()->setText(c.password);
        screen->passwordTextField()->becomeFirstResponder();
        screen->passwordTextField()->typeText("\n");  // return in the password field
        EXPECT_EQ(screen->errorLabel()->text(), c.message);
        EXPECT_EQ(screen->errorLabel()->isHidden(), c.message.empty());
    }
    EXPECT_EQ(forward->forward, 1);  // only the valid input goes on
    EXPECT_EQ(screen->borderLabel()->text(), "________________  OR  ________________");
}

// Driven by touches and keys in a window: where no keyboard covers the screen the form stays
// where the rider clicks, and a password complaint goes as soon as the password is long enough.
TEST_F(RegisterSteps, TheLoginFormStaysUnderTheClicksAndDropsAMendedComplaint) {
    auto screen = std::make_shared<KVLoginViewController>(std::make_shared<KVLoginUserModel>(), "KVLoginViewController");
    auto forward = std::make_shared<Forward>();
    screen->setDelegate(forward);
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    auto centre = [](const std::shared_ptr<ui::TextField>& f) {
        const ui::Rect r = f->convertRectTo(f->bounds(), nullptr);
        return ui::Point{r.midX(), r.midY()};
    };
    const ui::Rect passwordDown = screen->passwordTextField()->frame();

    ui::Keyboard::setCoversScreen(false);  // the desktop window
    window->tap(centre(screen->emailTextField()));
    ASSERT_TRUE(screen->emailTextField()->isFirstResponder());
    platform::MainLoop::main().advance(1);
    EXPECT_EQ(screen->passwordTextField()->frame(), passwordDown);
    for (const char* c : {"a", "d", "a", "@", "e", "x", ".", "o", "r", "g"}) window->sendKey(ui::Key::Character, c);
    window->tap(centre(screen->passwordTextField()));
    ASSERT_TRUE(screen->passwordTextField()->isFirstResponder());
    for (const char* c : {"1", "2", "3", "4", "5"}) window->sendKey(ui::Key::Character, c);
    window->sendKey(ui::Key::Return);
    EXPECT_EQ(screen->errorLabel()->text(), "Password must be at least 6 letters!");
    EXPECT_EQ(forward->forward, 0);
    window->tap(centre(screen->passwordTextField()));
    window->sendKey(ui::Key::Character, "6");
    EXPECT_TRUE(screen->errorLabel()->isHidden());
    EXPECT_EQ(screen->errorLabel()->text(), "");

    ui::Keyboard::setCoversScreen(true);  // the phone: the fields rise over its keyboard
    window->sendKey(ui::Key::Return);
    EXPECT_EQ(forward->forward, 1);
    platform::MainLoop::main().advance(1);
    window->tap(centre(screen->emailTextField()));
    platform::MainLoop::main().advance(1);
    EXPECT_EQ(screen->passwordTextField()->frame().y(), passwordDown.y() - KVLoginViewController::kFieldsRaise);
    screen->emailTextField()->resignFirstResponder();
    window->setRootViewController(nullptr);
}

TEST_F(RegisterSteps, TheReloginNoticeNamesTheKindOfAccount) {
    for (bool social : {false, true}) {
        auto m = std::make_shared<KVLoginUserModel>();
        m->setEmail("ada@example.org");
        m->setIsFacebookUser(social);
        auto screen = std::make_shared<KVLoginViewController>(m, "KVLoginViewController");
        screen->setIsRelogin(true);
        screen->view();
        EXPECT_FALSE(screen->reloginBackgroundView()->isHidden());
        EXPECT_EQ(screen->emailTextField()->text(), "ada@example.org");
        EXPECT_EQ(screen->reloginInfoLabel()->text(),
                  std::string(social ? "Facebook authentication invalid. Please try to login again."
                                     : "It seems that your password/email has changed. Please login again.") +
                      "\nOr logout to use a different account");
    }
}

TEST_F(RegisterSteps, TheStartScreenHidesWhatItIsToldTo) {
    for (bool hideLater : {false, true}) {
        auto screen = std::make_shared<KVLoginStartViewController>(std::make_shared<KVLoginUserModel>(),
                                                                   "KVLoginStartViewController");
        screen->hideRemindMeLaterButton = hideLater;
        screen->view();
        EXPECT_EQ(screen->ltButton()->isHidden(), hideLater);
        EXPECT_TRUE(screen->separator1()->isHidden());
        EXPECT_TRUE(screen->separator2()->isHidden());
        EXPECT_EQ(screen->fbButton()->titleLabel()->text(), "Sign up with Facebook");
        EXPECT_EQ(screen->ltButton()->titleForState(ui::StateNormal), "Remind Me Later");
    }
}
