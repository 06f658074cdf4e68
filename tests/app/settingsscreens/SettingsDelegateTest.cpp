/*
 * Runs the settings tab with its real delegate, from the account header and the shop rows to
 * logout, offline maps, default sport and user data. SetUp builds the tab, takes the delegate from
 * it and shows both in a navigation controller. Tests then either tap a row in the table or call
 * the delegate with a button's key. Effects are observed as logout notifications, posted changes,
 * alerts, opened URLs or presented controllers. A stored Facebook login has to be in the secret
 * store before the modules start, which is why a flag controls it ahead of SetUp.
 */
#include <gtest/gtest.h>

#include "app/settingskit/VESKAppSettingsViewController.h"
#include "app/settingskit/VESKSettingsReader.h"
#include "app/settingskit/VESKSpecifier.h"
#include "app/settingsscreens/SettingsDelegate.h"
#include "app/tools/Tools.h"
#include "framework/records/KVLoginUserModel.h"
#include "framework/records/KVUser.h"
#include "framework/social/FacebookModule.h"
#include "framework/social/TwitterModule.h"
#include "platform/SecretStore.h"
#include "ui/Application.h"
#include "support/WindowTouches.h"
#include "support/settings/SettingsScreenTest.h"

namespace {

class SettingsTabTest : public testsupport::SettingsScreenTest {
protected:
    void beforeFrameworkStarts() override {
        // A stored social-network login, which the social module restores when it starts.
        if (facebookConnected_) {
            // Both the token and its expiry date are written, as a stored login consists of the
            // two.
            auto& secrets = platform::SecretStore::standard();
            secrets.set(FacebookModule::kAccessTokenKey, "token");
            secrets.set(FacebookModule::kExpirationDateKey, "4102444800.000");
        }
    }
    void SetUp() override {
        // The base comes first, as the tab is built on the settings and framework it prepares. The
        // logout observer is registered before the tab exists, so no logout from the tab can be
        // missed.
        SettingsScreenTest::SetUp();
        logouts_ = platform::NotificationCenter::defaultCenter().addObserver(
            kNotifyLogout, nullptr, [this](const platform::Notification&) { ++logouts; });
        tab = SettingsDelegate::makeSettingsTab();
        // Gives null if the tab has a delegate of another type; the first test asserts that it
        // does not.
        delegate = std::dynamic_pointer_cast<SettingsDelegate>(tab->delegate());
        nav = std::make_shared<ui::NavigationController>(tab);
        show(nav);
    }
    void TearDown() override {
        // Ends the observation before the rest is taken down, since the callback writes to this
        // fixture.
        logouts_ = {};
        // The standard store is shared by the whole process, so a token left here could connect
        // Facebook in a later test. Both keys are removed whether or not this test wrote them.
        platform::SecretStore::standard().remove(FacebookModule::kAccessTokenKey);
        platform::SecretStore::standard().remove(FacebookModule::kExpirationDateKey);
        SettingsScreenTest::TearDown();
    }
    std::vector<KVModuleClass> moduleClasses() override {
        return {FacebookModule::moduleClass(), TwitterModule::moduleClass()};
    }
    // Makes a user with an account current. With facebookUser false this is an email user, and
    // empty names are allowed.
    void signIn(bool facebookUser, const std::string& first = "", const std::string& last = "") {
        auto user = std::make_shared<KVUser>();
        user->setIsLocal(false);
        user->setIsFacebookUser(facebookUser);
        user->setFirstname(first);
        user->setLastname(last);
        FrameworkManager::sharedFrameworkManager()->setCurrentUser(user);
    }
    // Calls the delegate directly, so these tests depend on the button's key and not on its place
    // in the table.
    void tapButton(const std::string& key) { delegate->settingsViewControllerButtonTappedForKey(*tab, key); }

    // Read in beforeFrameworkStarts, so it has no effect once SetUp has run.
    bool facebookConnected_ = false;
    std::shared_ptr<VESKAppSettingsViewController> tab;
    std::shared_ptr<SettingsDelegate> delegate;
    std::shared_ptr<ui::NavigationController> nav;
    int logouts = 0;

private:
    platform::ObserverToken logouts_;
};

// Same tab, but with a Facebook login already stored. The flag is raised before the inherited
// SetUp, because that is when the modules start and restore the login.
class SettingsTabWithFacebookTest : public SettingsTabTest {
protected:
    void SetUp() override {
        facebookConnected_ = true;
        SettingsTabTest::SetUp();
    }
};

TEST_F(SettingsTabTest, TheTabShowsRootWithItsDelegateAndTheAccountHeader) {
    ASSERT_NE(delegate, nullptr);
    EXPECT_EQ(tab->file(), "Root");
    EXPECT_FALSE(tab->showCreditsFooter());
    EXPECT_EQ(tab->title(), "Settings");
    EXPECT_EQ(delegate->viewController(), tab);
    auto& table = *tab->tableView();
    EXPECT_EQ(tab->settingsReader()->keyForSection(0), "userName");
    EXPECT_EQ(tab->tableViewHeightForHeaderInSection(table, 0), SettingsDelegate::kHeaderHeight);

    // The header is first name, space, last name. With only "Ada" the space remains, giving "Ada
    // ", and with both names empty the text for a missing login appears even though a user is set.
    struct Case { const char* first; const char* last; const char* header; };
    for (const Case& c : {Case{"", "", "You are currently not logged in"}, Case{"Ada", "", "Ada "},
                          Case{"Ada", "Byron", "Ada Byron"}}) {
        signIn(false, c.first, c.last);
        auto header = delegate->tableViewViewForHeaderForKey(table, "userName");
        ASSERT_NE(header, nullptr);
        // The label is expected as the header's first subview; a view placed ahead of it would
        // make the cast null.
        auto* label = dynamic_cast<ui::Label*>(header->subviews().front().get());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), c.header);
    }
    // An unknown key gets neither a view nor any height.
    EXPECT_EQ(delegate->tableViewViewForHeaderForKey(table, "other"), nullptr);
    EXPECT_EQ(delegate->tableViewHeightForHeaderForKey(table, "other"), 0.0f);
}

TEST_F(SettingsTabTest, TheShopRowIsTallerThanTheCrossPromotionRow) {
    auto& table = *tab->tableView();
    auto shop = tab->settingsReader()->specifierForKey("SensorShop");
    auto promo = tab->settingsReader()->specifierForKey("CrossPromo");
    ASSERT_TRUE(shop && promo);
    EXPECT_EQ(delegate->tableViewHeightForSpecifier(table, *shop), 150.0f);
    EXPECT_EQ(delegate->tableViewHeightForSpecifier(table, *promo), 61.0f);
    // The shop row has its own cell type, whose button opens the shop itself, without the row
    // being selected.
    auto cell = std::dynamic_pointer_cast<SensorShopCell>(delegate->tableViewCellForSpecifier(table, *shop));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->sensorShopCellButton->currentTitle(), "Ambrevold Shop");
    cell->sensorShopCellButton->sendActionsForControlEvents(ui::TouchUpInside);
    ASSERT_FALSE(ui::Application::shared().openedURLs().empty());
    EXPECT_NE(ui::Application::shared().openedURLs().back().find("settings_sensor"), std::string::npos);
}

// "Rate this App" hands the rating page outside; where no program takes it, the rider is told.
TEST_F(SettingsTabTest, RateThisAppTellsWhenNoProgramOpensTheRatingPage) {
    // The destructor also runs when an ASSERT leaves the test early, so the handler that refuses
    // every URL does not reach the tests that follow.
    struct Reset {
        ~Reset() { ui::Application::shared().resetForTests(); }
    } reset;
    // The list of opened URLs is compared as a whole below, so addresses opened earlier must not
    // remain in it.
    ui::Application::shared().resetForTests();
    ui::Application::shared().setOpenURLHandler([](const std::string&) { return false; });
    auto& reader = *tab->settingsReader();
    // Finds the row by its key, so the test survives rows being moved. The outer loop ends after
    // the section in which the key was found.
    std::optional<ui::IndexPath> rate;
    for (int s = 0; s < reader.numberOfSections() && !rate; ++s)
        for (int r = 0; r < reader.numberOfRowsForSection(s); ++r)
            if (auto specifier = reader.specifierForIndexPath({s, r}); specifier && specifier->key() == "RateUsButton") rate = ui::IndexPath{s, r};
    ASSERT_TRUE(rate);
    touches::tapRow(*tab->tableView(), *rate);
    settle();
    const auto urls = ui::Application::shared().openedURLs();
    // The attempt is recorded even though the handler refused it.
    ASSERT_EQ(urls, std::vector<std::string>{Tools::rateAppURLString()});
    const auto alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    // The message shows the address only up to its query. Without a question mark find gives npos,
    // and substr then keeps the whole address.
    EXPECT_EQ(alerts[0]->message(), "No web browser found to open " + urls[0].substr(0, urls[0].find('?')));
}

TEST_F(SettingsTabTest, AFacebookUserWithoutTwitterLogsOutAtOnce) {
    // No Twitter name or password is stored here, so there is nothing to ask about and the logout
    // follows directly.
    signIn(true);
    tapButton("LogoutButton");
    EXPECT_EQ(logouts, 1);
    EXPECT_EQ(ui::AlertView::topAlert(), nullptr);
}

TEST_F(SettingsTabTest, AStoredTwitterAccountIsOfferedForLogoutAndYesForgetsIt) {
    signIn(true);
    settings->setTwitterUsername("rider");
    settings->setTwitterPassword("secret");
    tapButton("LogoutButton");
    auto alert = ui::AlertView::topAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Logout?");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "Yes");
    // Cancel stops the logout and keeps the stored account, which is why the second tap asks
    // again.
    alert->pressButton(0);  // Cancel
    EXPECT_EQ(logouts, 0);
    tapButton("LogoutButton");
    // Yes both logs out and empties the stored name and password.
    ui::AlertView::topAlert()->pressButton(1);
    EXPECT_EQ(logouts, 1);
    EXPECT_TRUE(settings->twitterUsername().empty());
    EXPECT_TRUE(settings->twitterPassword().empty());
}

TEST_F(SettingsTabWithFacebookTest, AnEmailUserWithFacebookConnectedIsAskedAndNoKeepsTheToken) {
    // Confirms that the stored login was restored; without it the question below would have no
    // reason to appear.
    ASSERT_TRUE(FacebookModule::sharedFacebookModule()->isConnected());
    signIn(false);
    tapButton("LogoutButton");
    auto alert = ui::AlertView::topAlert();
    ASSERT_NE(alert, nullptr);
    // No still logs the user out; it only leaves the Facebook connection in place.
    alert->pressButton(2);  // No
    EXPECT_EQ(logouts, 1);
    EXPECT_TRUE(FacebookModule::sharedFacebookModule()->isConnected());
}

TEST_F(SettingsTabTest, DeletingOfflineMapsThatAreNotThereSaysSo) {
    tapButton("DeleteOfflineMaps");
    auto alert = ui::AlertView::topAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Delete all offline map data?");
    // Button 1 confirms. With no map data present the deletion fails, and the next alert on top is
    // the one reporting that.
    alert->pressButton(1);
    auto failed = ui::AlertView::topAlert();
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->title(),
              "Cannot delete offline map data, because downloading is in progress or data already deleted.");
}

TEST_F(SettingsTabTest, TheDefaultSportTypeIsPostedAndTheChooserStaysOpen) {
    touches::tapRow(*tab->tableView(), {1, 2});  // "Default Activity"
    settle();
    auto* chooser = dynamic_cast<SportTypeTableViewController*>(nav->topViewController());
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->type(), 0);
    touches::tapRow(*chooser->tableView(), {0, 3});  // "Ask"
    ASSERT_EQ(changes.size(), 1u);
    // "Ask" is stored as the type 1234, like an ordinary sport type.
    EXPECT_EQ(changes[0], platform::Value(platform::Dictionary{{"lastSportType", 1234}}));
    // The change is posted by the delegate and not by the chooser, which only reports the choice.
    EXPECT_EQ(senders[0], delegate.get());
    EXPECT_EQ(settings->lastSportType(), 1234);
    EXPECT_EQ(nav->topViewController(), chooser);
    nav->popViewController(false);
    settle();
    // Layout is forced so that the row has a cell again after returning from the chooser.
    tab->tableView()->layoutIfNeeded();
    auto* row = tab->tableView()->cellForRowAtIndexPath({1, 2});
    ASSERT_NE(row, nullptr);
}

TEST_F(SettingsTabTest, TheOfflineUsersEditedDataIsKeptLocally) {
    auto user = std::make_shared<KVUser>();
    user->setIsLocal(true);
    FrameworkManager::sharedFrameworkManager()->setCurrentUser(user);
    tapButton("UserDataButton");
    // A raw pointer to a controller owned by its presentation, so it is not used after the
    // dismissal below.
    auto* login = dynamic_cast<KVLoginModuleViewController*>(tab->presentedViewController());
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->loginModuleType(), 1);
    EXPECT_FALSE(login->hideRemindMeLaterButton());
    auto model = std::make_shared<KVLoginUserModel>();
    model->setFirstName("Eddy");
    // Gender 0 is stored as male, as the check on the user shows.
    model->setGender(0);
    model->setWeight(72);
    // Saved when the module asks, before it finishes.
    EXPECT_EQ(delegate->loginModuleViewControllerSaveUserModel(*login, model), "");
    delegate->loginModuleViewControllerDidFinishWithUserModel(*login, model);
    EXPECT_EQ(user->firstname(), "Eddy");
    EXPECT_TRUE(user->genderIsMale());
    EXPECT_FLOAT_EQ(user->weightInKg(), 72);
    // The dismissal needs time to finish before the tab counts as presenting nothing.
    settle();
    EXPECT_EQ(tab->presentedViewController(), nullptr);
}

}  // namespace
