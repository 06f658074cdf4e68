// A new rider's e-mail sign-up, as the rider goes it: the program started without a user, every
// step reached by touches and keys on the window, the account made by the stand-in web service,
// and the main screen at the end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <unistd.h>

#include "app/database/DBModule.h"
#include "app/framework/FrameworkManager.h"
#include "app/login/KVLoginModuleViewController.h"
#include "app/login/KVLoginStartViewController.h"
#include "app/login/KVRegisterEmailViewController.h"
#include "app/login/KVRegisterNameViewController.h"
#include "app/login/KVRegisterUserInfoViewController.h"
#include "app/ride/SwitchViewController.h"
#include "framework/records/KVUser.h"
#include "app/startup/StartUpLoadingViewController.h"
#include "app/startup/fennowlarkAppDelegate.h"
#include "../startup/StartUpTestState.h"
#include "framework/server/KVServerOperation.h"
#include "platform/Config.h"
#include "platform/MainLoop.h"
#include "platform/net/HttpCookieJar.h"
#include "support/framework/EndFrameworkWork.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "support/framework/FrameworkTestEnvironment.h"
#include "support/webservice/FakeWebService.h"
#include "support/TempFolder.h"
#include "ui/AlertView.h"
#include "ui/Window.h"

namespace {

namespace fs = std::filesystem;

class SignUpRoadTest : public testsupport::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        // The function-local statics run once per process, so tests of this fixture share one
        // database folder. That is why the standard user is reset both here and in TearDown.
        static const bool databaseFolder = [] {
            static const testsupport::TempFolder dir("signup-db");
            DBModule::setDefaultDirectory(dir.path().string());
            return true;
        }();
        (void)databaseFolder;
        platform::HttpCookieJar::shared()->clear();
        // The service has to be running before its baseUrl() is written into the configuration
        // below.
        ASSERT_NE(service.start(), 0);
        // The program's configuration with the stand-in as its web service.
        const char* was = std::getenv("FENNOWLARK_CONFIG");
        // Copied into a string because the setenv below may invalidate the pointer. An empty
        // optional means the variable was not set, which tells TearDown to unset it rather than
        // restore a value.
        oldConfig_ = was ? std::optional<std::string>(was) : std::nullopt;
        std::ifstream in(platform::Config::defaultPath());
        std::stringstream text;
        text << in.rdbuf();
        config_ = configFolder_ / "config.json";
        // Only the quoted value after "serverBaseUrl": is swapped; the other settings, appSecret
        // among them, stay as they were. The pattern wants exactly one space after the colon, and
        // text that does not match is copied unchanged. The temporary stream closes at the end of
        // the statement, so the file is complete before reloadShared() runs.
        std::ofstream(config_) << std::regex_replace(text.str(), std::regex(R"("serverBaseUrl": "[^"]*")"),
                                                     "\"serverBaseUrl\": \"" + service.baseUrl() + "\"");
        setenv("FENNOWLARK_CONFIG", config_.c_str(), 1);
        platform::Config::reloadShared();
        FrameworkManager::setSettingsSource({[this] { return settings; }, [](KVFrameworkSettings&) {}});
        DBModule::globalDBModule()->resetStdUser();
    }
    void TearDown() override {
        for (auto& alert : ui::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
        // Framework work is ended while the window, the database and the service still exist; the
        // service itself is stopped last.
        testsupport::endFrameworkWork();
        resetStartUpState();
        window.reset();
        if (auto db = DBModule::globalDBModule()) db->resetStdUser();
        if (oldConfig_) setenv("FENNOWLARK_CONFIG", oldConfig_->c_str(), 1);
        else unsetenv("FENNOWLARK_CONFIG");
        platform::Config::reloadShared();
        FrameworkTest::TearDown();
        service.stop();
    }
    // Lets pushes, slides and answers of the stand-in (real time) come in.
    void settle() {
        // Runs what is ready, moves the loop on by a second, then runs what that second made
        // ready.
        auto& loop = platform::MainLoop::main();
        loop.runUntilIdle();
        loop.advance(1.0);
        loop.runUntilIdle();
    }
    bool waitFor(const std::function<bool()>& done) {
        // The result is taken before settling, so it tells whether the condition came true within
        // the limit, not whether it still holds afterwards.
        const bool ok = platform::MainLoop::main().runUntil(done, 20);
        settle();
        return ok;
    }
    void tap(const ui::View& v) {
        // Without a fresh layout the centre could come from an old frame and the tap would land
        // elsewhere. The null target gives the point in window coordinates.
        window->layoutIfNeeded();
        window->tap(v.convertPointTo(v.bounds().center(), nullptr));
        settle();
    }
    void type(const std::string& text) {
        // Sends one key event per byte, so the text must be ASCII: a multi-byte UTF-8 character
        // would arrive in pieces. A newline would go in as a character too, hence pressReturn().
        for (char c : text) window->sendKey(ui::Key::Character, std::string(1, c));
    }
    void pressReturn() {
        window->sendKey(ui::Key::Return);
        settle();
    }
    KVLoginModuleViewController* module() const {
        // Null once the root is another controller, as after the registration, when
        // SwitchViewController takes over.
        return dynamic_cast<KVLoginModuleViewController*>(window->rootViewController().get());
    }
    // Null when there is no login module or its top screen is of another type, so comparing the
    // result with an earlier pointer shows whether the rider moved on.
    template <class Step>
    Step* showing() const {
        auto* m = module();
        return m ? dynamic_cast<Step*>(m->navController()->topViewController()) : nullptr;
    }
    // "Next" (or "Register") in the button bar at the bottom.
    void tapNext() { tap(*module()->nextButton()); }

    // It signs as the program does, with the configuration's secret.
    testsupport::FakeWebService service{[] {
        // This initializer runs before SetUp, so the secret comes from the configuration in force
        // before the rewrite; the copy keeps the same one.
        testsupport::FakeWebService::Options o;
        o.appSecret = platform::Config::shared().value("appSecret");
        return o;
    }()};
    std::shared_ptr<testsupport::FakeFrameworkSettings> settings = std::make_shared<testsupport::FakeFrameworkSettings>();
    std::shared_ptr<ui::Window> window;
    testsupport::TempFolder configFolder_{"signup-config"};
    fs::path config_;
    std::optional<std::string> oldConfig_;
};

}  // namespace

TEST_F(SignUpRoadTest, ANewRiderSignsUpByEmailWithTouchesAndKeysAndLandsOnTheMainScreen) {
    auto app = fennowlarkAppDelegate::shared();
    window = std::make_shared<ui::Window>();
    ASSERT_TRUE(app->applicationDidFinishLaunchingWithOptions(window));
    platform::MainLoop::main().runUntilIdle();
    // Moves the loop past the time the logo is shown, after which the login screen is expected as
    // root.
    platform::MainLoop::main().advance(StartUpLoadingViewController::kLogoDuration);
    settle();
    ASSERT_NE(module(), nullptr) << "no login screen for a new rider";

    tap(*module()->startViewController()->emailButton());
    auto* email = showing<KVRegisterEmailViewController>();
    ASSERT_NE(email, nullptr);
    tap(*email->emailTextField());
    type("new.rider@example.org");
    pressReturn();  // on to the password; the address is checked with the service
    type("secret1");
    pressReturn();
    type("secret1");
    // The address check is answered by the service in its own time, so the last Return is held
    // back until the answer is in.
    ASSERT_TRUE(waitFor([&] { return email->checkedEmailAddress(); }));
    pressReturn();  // the last field's return goes forward
    auto* name = showing<KVRegisterNameViewController>();
    ASSERT_NE(name, nullptr) << email->errorLabel()->text();

    tap(*name->firstNameTextField());
    type("Ada");
    pressReturn();
    type("Lovelace");
    pressReturn();
    auto* info = showing<KVRegisterUserInfoViewController>();
    ASSERT_NE(info, nullptr) << name->errorLabel()->text();

    // Ten days short of 13 years: forward is refused until the finger turns the year wheel.
    tapNext();
    ASSERT_EQ(showing<KVRegisterUserInfoViewController>(), info);
    EXPECT_EQ(info->errorMsgLabel()->text(), "You must be older than 13.");
    // Component 2 is the year wheel. Dragging down pulls earlier rows to the centre, one year per
    // row: a finger that ends 4 rows lower turns 2013 into 2009, for example.
    const ui::PickerView& wheels = info->birthdayPicker()->wheels();
    const float row = wheels.rowSizeForComponent(2).height;
    const ui::Point year = wheels.convertPointTo(wheels.rectForComponent(2).center(), nullptr);
    window->sendTouch(ui::TouchPhase::Began, year);
    window->sendTouch(ui::TouchPhase::Moved, {year.x, year.y + 2 * row});
    window->sendTouch(ui::TouchPhase::Moved, {year.x, year.y + 4 * row});  // four years back
    window->sendTouch(ui::TouchPhase::Ended, {year.x, year.y + 4 * row});
    settle();
    tapNext();
    EXPECT_EQ(info->errorMsgLabel()->text(), "");
    // A null result passes as well, since the next step is a screen of another type.
    ASSERT_NE(showing<KVRegisterUserInfoViewController>(), info) << "the birthday step did not let the rider on";

    tapNext();  // the weight as shown
    tapNext();  // the height as shown: "Register"
    ASSERT_TRUE(waitFor([&] { return dynamic_cast<SwitchViewController*>(window->rootViewController().get()); }))
        << "no main screen after the registration";

    // Exactly one request is expected, so a registration sent twice would fail here.
    const auto registered = service.requestsTo("/auth/register");
    ASSERT_EQ(registered.size(), 1u);
    const auto body = registered.front().json();
    EXPECT_EQ(body["email"].toString(), "new.rider@example.org");
    EXPECT_EQ(body["userData"]["firstName"].toString(), "Ada");
    EXPECT_EQ(body["userData"]["lastName"].toString(), "Lovelace");
    // About 17 years before now: 13 years less 10 days, then four years back.
    const double age = (platform::MainLoop::main().now() * 1000.0 - double(body["userData"]["birthday"].toInt())) /
                       (365.25 * 86400e3);
    // The birthday is in milliseconds, hence the factor 1000 on the loop's seconds. 13 years less
    // 10 days is about 12.97, and four more give 16.97. The tolerance of 0.1 year, some 36 days,
    // covers those 10 days but not a wheel that stopped one row off.
    EXPECT_NEAR(age, 17, 0.1);
    auto user = FrameworkManager::sharedFrameworkManager()->currentUser();
    ASSERT_NE(user, nullptr);
    // A real id shows that the account from the service became the current user, not just a local
    // record with the typed address.
    EXPECT_NE(user->globalId(), KVUser::kNoGlobalId);
    EXPECT_EQ(user->email(), "new.rider@example.org");
}
