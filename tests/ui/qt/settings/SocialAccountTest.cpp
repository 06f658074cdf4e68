// The microblogging account on the Social screen, worked as a rider works it, through touches
// and keys on the window, against the stand-in service: every check's "Loading ..." ends with
// the reason (the service refusing, failing, never answering, gone), and a logout with "Yes"
// leaves nothing of the account in any file of the data folder, also after a restart; "No"
// keeps it. A check still under way at a logout is dropped when its answer comes.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/settings/FennowlarkSettings.h"
#include "app/settingskit/VESKAppSettingsViewController.h"
#include "app/settingskit/VESKSettingsReader.h"
#include "app/settingskit/VESKSpecifier.h"
#include "app/settingsscreens/SettingsDelegate.h"
#include "app/social/SocialNetworkSettingsTableViewController.h"
#include "app/stylesheet/KVStyleSheet.h"
#include "app/tools/Tools.h"
#include "framework/records/KVUser.h"
#include "framework/social/FacebookModule.h"
#include "framework/social/TwitterModule.h"
#include "platform/Config.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "support/ConfigOverride.h"
#include "support/PixelChecks.h"
#include "support/WindowTouches.h"
#include "support/framework/EndFrameworkWork.h"
#include "support/settings/SettingsScreenTest.h"
#include "support/social/FakeMicroblogService.h"
#include "ui/ActivityOverlayView.h"
#include "ui/NavigationBar.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtRenderer.h"
#include "ui/qt/QtTextMeasurer.h"

namespace {

namespace fs = std::filesystem;

constexpr char kName[] = "rider_ada_7731";
constexpr char kPassword[] = "pw-9917-secret";
// What the stand-in hands out for the first accepted check.
constexpr char kTokenKey[] = "token-key-1";
constexpr char kTokenSecret[] = "token-secret-1";

// The stand-in knows the application's own consumer and link-shortener keys.
testsupport::FakeMicroblogService::Account account() {
    const platform::Config& config = platform::Config::shared();
    testsupport::FakeMicroblogService::Account a;
    a.consumerKey = config.value("twitterConsumerKey");
    a.consumerSecret = config.value("twitterConsumerSecret");
    a.bitlyLogin = config.value("bitlyApiLogin");
    a.bitlyApiKey = config.value("bitlyApiKey");
    a.username = kName;
    a.password = kPassword;
    return a;
}

// The application started as the program starts it, on a fresh data folder, its microblogging
// service the stand-in (and a service that never answers given up after a second, not twenty).
class SocialAccount : public testsupport::SettingsScreenTest {
protected:
    void beforeFrameworkStarts() override {
        ASSERT_NE(microblog.start(), 0);
        config_ = std::make_unique<testsupport::ConfigOverride>(
            std::map<std::string, std::string>{{"twitterApiBaseUrl", microblog.baseUrl()},
                                               {"bitlyApiBaseUrl", microblog.baseUrl()},
                                               {TwitterModule::kTimeoutConfigKey, microblogTimeout}},
            "social-account");
    }
    void SetUp() override {
        ui::qt::ensureApplication();
        SettingsScreenTest::SetUp();
        if (HasFatalFailure()) return;
        ui::TextMeasurer::install(std::make_shared<ui::qt::QtTextMeasurer>());
        KVStyleSheet::setGlobalStyleSheet(KVStyleSheet::styleSheetWithContentsOfFile("FennowlarkStylesheet.yaml"));
        SocialNetworkSettingsTableViewController::registerLayout();
        startApplication();
    }
    void TearDown() override {
        microblog.stop();  // lets go of calls it holds, so the client's queue can end
        Tools::hideActivityIndicator();
        KVStyleSheet::setGlobalStyleSheet(nullptr);
        SettingsScreenTest::TearDown();
        config_.reset();
    }
    // The application's framework, its modules and settings as the program has them, a rider
    // signed in, and the settings tab shown.
    void startApplication() {
        auto manager = FrameworkManager::sharedFrameworkManager();
        auto rider = std::make_shared<KVUser>();
        rider->setIsLocal(false);
        rider->setFirstname("Ada");
        manager->setCurrentUser(rider);
        ASSERT_NE(TwitterModule::sharedTwitterModule(), nullptr);
        showSettingsTab();
    }
    void showSettingsTab() {
        tab = SettingsDelegate::makeSettingsTab();
        nav = std::make_shared<ui::NavigationController>(tab);
        show(nav);
    }
    // A row of the settings tab, by its title, tapped.
    void tapSettingsRow(const std::string& title) {
        auto reader = tab->settingsReader();
        for (int s = 0; s < reader->numberOfSections(); ++s)
            for (int r = 0; r < reader->numberOfRowsForSection(s); ++r)
                if (auto specifier = reader->specifierForIndexPath({s, r}); specifier && specifier->title() == title) {
                    touches::tapRow(*tab->tableView(), {s, r});
                    settle();
                    return;
                }
        FAIL() << "no row " << title;
    }
    // Settings -> "Facebook & Twitter".
    SocialNetworkSettingsTableViewController* openSocial() {
        tapSettingsRow("Facebook & Twitter");
        auto* social = dynamic_cast<SocialNetworkSettingsTableViewController*>(nav->topViewController());
        EXPECT_NE(social, nullptr) << "the Social screen is not shown";
        return social;
    }
    // A tap on a field, then keys.
    void type(ui::TextField& field, const std::string& keys) {
        window->layoutIfNeeded();  // where the field is now, not before the screen was laid out
        touches::tapView(*window, field);
        settle();
        ASSERT_TRUE(field.isFirstResponder());
        touches::typeKeys(*window, keys);
    }
    // The message over the screen once the check has ended, or null when it never did.
    std::shared_ptr<ui::ActivityOverlayView> checkEnded() {
        const bool ended = platform::MainLoop::main().runUntil(
            [&] {
                auto shown = ui::ActivityOverlayView::overlayIn(*nav->view());
                return shown && shown->kind() != ui::ActivityOverlayView::Kind::Activity;
            },
            30);
        return ended ? ui::ActivityOverlayView::overlayIn(*nav->view()) : nullptr;
    }
    QImage paint(const std::string& name) {
        window->layoutIfNeeded();
        const std::string path = pixels::picturePath("settings-" + name);
        EXPECT_TRUE(ui::qt::renderToPng(*window, path, 2)) << path;
        return QImage(QString::fromStdString(path));
    }
    // Logs in on the Social screen and goes back to the settings tab.
    void logIn() {
        auto* social = openSocial();
        ASSERT_NE(social, nullptr);
        type(*social->twitterUsername(), kName);
        type(*social->twitterPassword(), std::string(kPassword) + "\n");
        auto said = checkEnded();
        ASSERT_NE(said, nullptr);
        ASSERT_EQ(said->text(), "Credentials Ok");
        settle(3);
        goBack();
    }
    // The navigation bar's Back, to the settings tab.
    void goBack() {
        window->layoutIfNeeded();
        auto* back = nav->navigationBar().backButton();
        ASSERT_NE(back, nullptr) << "no way back";
        touches::tapView(*window, *back);
        settle();
        ASSERT_EQ(nav->topViewController(), tab.get());
    }
    // Settings -> Logout -> the answer to "Also logout social community accounts?".
    void logOut(const std::string& answer) {
        tapSettingsRow("Logout");
        auto question = ui::AlertView::topAlert();
        ASSERT_NE(question, nullptr);
        ASSERT_EQ(question->message(), "Also logout social community accounts?");
        touches::tapAlertButton(*question, answer);
        settle();
    }
    // The program started again on the same data folder: the settings and the modules made anew
    // from what the files hold.
    void restart() {
        window.reset();
        tab.reset();
        nav.reset();
        testsupport::endFrameworkWork();
        FrameworkManager::resetForTesting();
        platform::UserDefaults::standard().reload();
        settings = std::make_shared<FennowlarkSettings>();
        startApplication();
    }
    // Every file under the data folder that holds `text`.
    std::vector<std::string> filesHolding(const std::string& text) {
        platform::UserDefaults::standard().synchronize();
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(dataDir()))
            if (entry.is_regular_file()) {
                std::ifstream in(entry.path(), std::ios::binary);
                const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
                if (content.find(text) != std::string::npos) found.push_back(fs::relative(entry.path(), dataDir()).string());
            }
        return found;
    }
    static std::vector<std::string> credentials() { return {kName, kPassword, kTokenKey, kTokenSecret}; }

    testsupport::FakeMicroblogService microblog{account()};
    std::string microblogTimeout = "1";  // seconds
    std::shared_ptr<VESKAppSettingsViewController> tab;
    std::shared_ptr<ui::NavigationController> nav;

private:
    std::unique_ptr<testsupport::ConfigOverride> config_;
};

TEST_F(SocialAccount, EveryCheckEndsItsLoadingWithTheReason) {
    auto* social = openSocial();
    ASSERT_NE(social, nullptr);
    type(*social->twitterUsername(), kName);
    type(*social->twitterPassword(), "typo");
    enum class Service { Refuses401, Refuses403, Fails500, NeverAnswers, Gone };
    struct Case {
        Service service;
        const char* said;
    };
    const Case cases[] = {
        {Service::Refuses401, "Credentials Wrong"}, {Service::Refuses403, "Credentials Wrong"},
        {Service::Fails500, "Server error 500"},    {Service::NeverAnswers, "Timed out"},
        {Service::Gone, "No Connection"},  // last: the service is stopped for good
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        switch (c.service) {
            case Service::Refuses401: microblog.answerEveryCallWith(401); break;
            case Service::Refuses403: microblog.answerEveryCallWith(403); break;
            case Service::Fails500: microblog.answerEveryCallWith(500); break;
            case Service::NeverAnswers: microblog.answerEveryCallWith(0); microblog.neverAnswer(true); break;
            case Service::Gone: microblog.stop(); break;
        }
        // Return on the password: the check starts, "Loading ..." over everything.
        type(*social->twitterPassword(), "\n");
        EXPECT_TRUE(Tools::isShowingLoading());
        if (c.service == Service::NeverAnswers) {
            ASSERT_TRUE(platform::MainLoop::main().runUntil([&] { return microblog.callsHeld() == 1; }, 30));
            paint("social-checking");
        }
        auto said = checkEnded();
        ASSERT_NE(said, nullptr) << "the check never ended";
        EXPECT_EQ(said->kind(), ui::ActivityOverlayView::Kind::Error);
        EXPECT_EQ(said->text(), c.said);
        EXPECT_FALSE(Tools::isShowingLoading());
        if (c.service == Service::NeverAnswers) paint("social-timed-out");
        if (c.service == Service::Fails500) paint("social-server-error");
        settle(3);  // the message fades
        EXPECT_EQ(ui::ActivityOverlayView::overlayIn(*nav->view()), nullptr);
        // Nothing stored; what the rider typed stays for another try.
        EXPECT_EQ(settings->twitterPassword(), "");
        EXPECT_EQ(social->twitterPassword()->text(), "typo");
    }
    EXPECT_FALSE(TwitterModule::sharedTwitterModule()->twitterEngine()->hasAccessToken());
}

TEST_F(SocialAccount, LogoutWithYesLeavesNothingOfTheAccountInTheDataFolder) {
    logIn();
    EXPECT_TRUE(TwitterModule::sharedTwitterModule()->isTwitterAvailable());
    // The files hold the account now: the name among the defaults, the rest in the secret store.
    EXPECT_EQ(filesHolding(kName), (std::vector<std::string>{"Library/Preferences/UserDefaults.json"}));
    for (const char* secret : {kPassword, kTokenKey, kTokenSecret})
        EXPECT_EQ(filesHolding(secret), (std::vector<std::string>{"Library/secrets.json"})) << secret;

    logOut("Yes");
    for (const auto& text : credentials()) EXPECT_TRUE(filesHolding(text).empty()) << text;
    auto twitter = TwitterModule::sharedTwitterModule();
    EXPECT_FALSE(twitter->isTwitterAvailable());
    EXPECT_FALSE(twitter->twitterEngine()->hasAccessToken());

    restart();
    twitter = TwitterModule::sharedTwitterModule();
    EXPECT_FALSE(twitter->isTwitterAvailable());
    EXPECT_FALSE(twitter->twitterEngine()->hasAccessToken());
    auto* social = openSocial();
    ASSERT_NE(social, nullptr);
    EXPECT_EQ(social->twitterUsername()->text(), "");
    EXPECT_EQ(social->twitterPassword()->text(), "");
    for (const auto& text : credentials()) EXPECT_TRUE(filesHolding(text).empty()) << text;
}

TEST_F(SocialAccount, LogoutWithNoKeepsTheAccount) {
    logIn();
    logOut("No");
    restart();
    auto twitter = TwitterModule::sharedTwitterModule();
    EXPECT_TRUE(twitter->isTwitterAvailable());
    EXPECT_TRUE(twitter->twitterEngine()->hasAccessToken());
    auto* social = openSocial();
    ASSERT_NE(social, nullptr);
    EXPECT_EQ(social->twitterUsername()->text(), kName);
    for (const auto& text : credentials()) EXPECT_FALSE(filesHolding(text).empty()) << text;
}

// A check still under way when the rider logs out: Return on a password starts it, the service
// holds its answer, the rider goes Back and logs out, and only then does the token come. It is
// dropped: no file of the data folder holds the name, a password or a token, and the program
// started again shows no account; whether the logout asked about the social accounts ("Yes" to
// an account saved earlier) or had nothing to ask (an account never saved).
struct LateAnswerCase {
    const char* name;
    bool accountSaved;
};
void PrintTo(const LateAnswerCase& c, std::ostream* os) { *os << c.name; }

class SocialAccountLateAnswer : public SocialAccount, public ::testing::WithParamInterface<LateAnswerCase> {
protected:
    // The held answer must come back to the program, not end in the client's time limit.
    SocialAccountLateAnswer() { microblogTimeout = "60"; }
};

TEST_P(SocialAccountLateAnswer, ATokenThatComesAfterTheLogoutIsDropped) {
    const LateAnswerCase& c = GetParam();
    auto& loop = platform::MainLoop::main();
    std::vector<std::string> passwords{kPassword};
    if (c.accountSaved) {
        logIn();
        ASSERT_FALSE(HasFatalFailure());
        // The rider changed the password on the service, and adds its new end here.
        passwords.push_back(std::string(kPassword) + "-new");
        microblog.changePassword(passwords.back());
    }
    const int tokensBefore = microblog.tokensIssued();
    microblog.holdAnswers(true);
    auto* social = openSocial();
    ASSERT_NE(social, nullptr);
    if (!c.accountSaved) type(*social->twitterUsername(), kName);
    type(*social->twitterPassword(), std::string(c.accountSaved ? "-new" : kPassword) + "\n");
    ASSERT_TRUE(loop.runUntil([&] { return microblog.callsHeld() == 1; }, 30));
    EXPECT_TRUE(Tools::isShowingLoading());

    goBack();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(Tools::isShowingLoading()) << "the check's wait outlives its screen";
    if (c.accountSaved) {
        logOut("Yes");
    } else {
        tapSettingsRow("Logout");
        EXPECT_EQ(ui::AlertView::topAlert(), nullptr) << "a question without a social account";
    }
    ASSERT_EQ(FrameworkManager::sharedFrameworkManager()->currentUser(), nullptr) << "not logged out";
    const std::size_t changesAtLogout = changes.size();

    // The service answers now, with a token.
    microblog.holdAnswers(false);
    ASSERT_TRUE(loop.runUntil([&] { return microblog.tokensIssued() == tokensBefore + 1; }, 30));
    auto twitter = TwitterModule::sharedTwitterModule();
    twitter->twitterEngine()->waitUntilIdle();
    loop.runUntilIdle();
    auto said = ui::ActivityOverlayView::overlayIn(*nav->view());
    EXPECT_TRUE(!said || said->text() != "Credentials Ok") << "shown logged in after the logout";
    settle(3);
    EXPECT_EQ(changes.size(), changesAtLogout) << "a setting changed by the late answer";
    EXPECT_FALSE(twitter->isTwitterAvailable());
    EXPECT_FALSE(twitter->twitterEngine()->hasAccessToken());

    std::vector<std::string> forgotten{kName};
    for (const auto& p : passwords) forgotten.push_back(p);
    for (int n = 1; n <= microblog.tokensIssued(); ++n) {
        forgotten.push_back("token-key-" + std::to_string(n));
        forgotten.push_back("token-secret-" + std::to_string(n));
    }
    for (const auto& text : forgotten) EXPECT_EQ(filesHolding(text), std::vector<std::string>{}) << text;

    restart();
    twitter = TwitterModule::sharedTwitterModule();
    EXPECT_FALSE(twitter->isTwitterAvailable());
    EXPECT_FALSE(twitter->twitterEngine()->hasAccessToken());
    social = openSocial();
    ASSERT_NE(social, nullptr);
    EXPECT_EQ(social->twitterUsername()->text(), "");
    EXPECT_EQ(social->twitterPassword()->text(), "");
    for (const auto& text : forgotten) EXPECT_EQ(filesHolding(text), std::vector<std::string>{}) << text;
}

INSTANTIATE_TEST_SUITE_P(Logout, SocialAccountLateAnswer,
                         ::testing::Values(LateAnswerCase{"AccountSavedAndYes", true},
                                           LateAnswerCase{"AccountNeverSavedNoQuestion", false}),
                         [](const ::testing::TestParamInfo<LateAnswerCase>& info) { return std::string(info.param.name); });

}  // namespace
