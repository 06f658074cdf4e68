// The "Social" settings screen and its post-mode chooser: the modes and their order, a choice
// stored as a setting change, the connect button following the social network's connection,
// and the microblogging account stored only when the service accepts it; a check left waiting
// goes with the screen.
#include <optional>

#include "ShareTestSupport.h"
#include "app/framework/FrameworkManager.h"
#include "app/social/KVPostController.h"
#include "app/social/SocialNetworkModeTableViewController.h"
#include "app/social/SocialNetworkSettingsTableViewController.h"
#include "app/tools/Tools.h"
#include "support/WindowTouches.h"
#include "platform/MainLoop.h"
#include "ui/ActivityOverlayView.h"
#include "ui/Button.h"
#include "ui/ControllerRegistry.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"

namespace {

using sharetest::ShareTest;

// Keeps each outcome in order, which tells "never finished" (empty) from "finished without
// success" (a false entry).
struct SocialFinishRecorder : SocialNetworkSettingsDelegate {
    std::vector<bool> finished;
    void socialNetworkSettingsTableViewControllerDidFinishWithSuccess(SocialNetworkSettingsTableViewController&,
                                                                     bool success) override {
        finished.push_back(success);
    }
};

// Both callbacks write into one list, so their order and number can be checked together.
struct EditedPost : KVMessageEditingViewDelegate {
    std::vector<std::string> heard;
    void didEndEditingSuccessfullyWithMessage(const std::string& message) override { heard.push_back("post " + message); }
    void didCancelEditing() override { heard.push_back("cancel"); }
};

class SocialSettings : public ShareTest {
protected:
    void SetUp() override {
        ShareTest::SetUp();
        // The base SetUp may have returned early; starting the modules on a half-built fixture
        // would only hide the first failure behind others.
        if (HasFatalFailure()) return;
        // Comes before showScreen(), which asks the registry for the screen by name.
        SocialNetworkSettingsTableViewController::registerLayout();
        start();
    }
    // The screen as the settings tab builds it: by its class name.
    std::shared_ptr<SocialNetworkSettingsTableViewController> showScreen() {
        auto screen = std::dynamic_pointer_cast<SocialNetworkSettingsTableViewController>(
            ui::ControllerRegistry::shared().make("SocialNetworkSettingsTableViewController"));
        // EXPECT and not ASSERT, because a fatal assertion can only stand in a function returning
        // void. A wrong name or type gives null from the cast and is reported here.
        EXPECT_NE(screen, nullptr);
        nav = show(screen);
        return screen;
    }
    void tap(ui::TableView& table, ui::IndexPath ip) {
        // The clock moves on by 1 after the touch so that a push or pop is over before the caller
        // asks for the top controller.
        touches::tapRow(table, ip);
        platform::MainLoop::main().advance(1);
    }
    std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(SocialSettings, ModesHaveTheirTextsAndNothingElseHasOne) {
    struct Case {
        int mode;
        std::optional<std::string> title;
    };
    // 3 and -1 lie just outside the valid range 0 to 2 and must give no text at all, neither title
    // nor detail, instead of a neighbour's.
    for (const Case& c : {Case{0, "Automatically"}, Case{1, "Manually With Editing"}, Case{2, "Manually"}, Case{3, std::nullopt},
                          Case{-1, std::nullopt}}) {
        EXPECT_EQ(SocialNetworkModeTableViewController::stringForSocialNetworkMode(c.mode), c.title) << c.mode;
        EXPECT_EQ(SocialNetworkModeTableViewController::detailStringForSocialNetworkMode(c.mode).has_value(), c.title.has_value());
    }
    EXPECT_EQ(SocialNetworkModeTableViewController::detailStringForSocialNetworkMode(2),
              "A session will only be posted if you explicitly share it.");
}

TEST_F(SocialSettings, APostModeIsChosenOnThePushedChooserAndStoredEvenWhenUnchanged) {
    // Two different modes, so that a screen mixing up the two networks would show the wrong text
    // in both rows.
    settings->setFacebookPostMode(2);
    settings->setTwitterPostMode(1);
    auto screen = showScreen();
    EXPECT_EQ(screen->title(), "Social");
    EXPECT_EQ(screen->facebookPostModeCell()->detailTextLabel()->text(), "Manually");
    EXPECT_EQ(screen->twitterPostModeCell()->detailTextLabel()->text(), "Manually With Editing");
    // Only the post-mode rows can be chosen.
    EXPECT_FALSE(screen->tableViewWillSelectRowAtIndexPath(*screen->tableView(), {1, 1}));
    EXPECT_FALSE(screen->tableViewWillSelectRowAtIndexPath(*screen->tableView(), {0, 0}));

    // Index paths are section and row: {1, 2} is the mode row for Facebook and {0, 2} the one for
    // Twitter.
    tap(*screen->tableView(), {1, 2});
    // The navigation controller owns the chooser. Choosing a mode pops it, so neither this pointer
    // nor the table reference is used after that tap, and the second chooser is fetched anew.
    auto* chooser = dynamic_cast<SocialNetworkModeTableViewController*>(nav->topViewController());
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->socialNetworkMode(), SocialNetworkModeTableViewController::kFacebook);
    EXPECT_EQ(chooser->title(), "Post mode");
    auto& table = *chooser->tableView();
    std::vector<std::string> titles;
    std::vector<bool> checked;
    for (int row = 0; row < 3; ++row) {
        auto cell = chooser->tableViewCellForRowAtIndexPath(table, {0, row});
        titles.push_back(cell->textLabel().text());
        checked.push_back(cell->accessoryType() == ui::TableViewCellAccessory::Checkmark);
        // Room for the bold title and the detail at 280 points, and 20 more.
        EXPECT_GT(chooser->tableViewHeightForRowAtIndexPath(table, {0, row}), 20 + 18 + 14);
    }
    // The rows do not follow the mode numbers: rows 0, 1, 2 stand for modes 0, 2, 1. The stored
    // mode 2 therefore puts the checkmark on row 1, and a tap on row 1 stores 2.
    EXPECT_EQ(titles, (std::vector<std::string>{"Automatically", "Manually", "Manually With Editing"}));
    EXPECT_EQ(checked, (std::vector<bool>{false, true, false}));

    tap(table, {0, 1});  // the mode already set
    // Exactly one entry: choosing the mode already set still posts a change, and the direct
    // setters at the top of the test added none.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], platform::Value(platform::Dictionary{{"facebookPostMode", 2}}));
    EXPECT_EQ(nav->topViewController(), screen.get());

    tap(*screen->tableView(), {0, 2});
    chooser = dynamic_cast<SocialNetworkModeTableViewController*>(nav->topViewController());
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->socialNetworkMode(), SocialNetworkModeTableViewController::kTwitter);
    tap(*chooser->tableView(), {0, 0});
    // The posted change reaches the settings through the fixture's observer while it is being
    // posted, so the row on the screen beneath can already show the new text.
    EXPECT_EQ(settings->twitterPostMode(), 0);
    EXPECT_EQ(screen->twitterPostModeCell()->detailTextLabel()->text(), "Automatically");
    EXPECT_EQ(nav->topViewController(), screen.get());
}

TEST_F(SocialSettings, TheFacebookButtonFollowsTheConnection) {
    // A rider signed in through the social network sees no button until the connection changes.
    delegate->user->setIsFacebookUser(true);
    auto first = showScreen();
    EXPECT_TRUE(first->facebookButton()->isHidden());
    // The rider is still marked as a Facebook user here, so it is the notification that brings the
    // button out, not a change of the user.
    postNotificationNameObjectUserObject(kNotifyFacebookDisconnected, nullptr);
    EXPECT_FALSE(first->facebookButton()->isHidden());
    EXPECT_EQ(first->facebookButton()->tag(), SocialNetworkSettingsTableViewController::kFacebookButtonConnect);

    // Any other rider connects and logs out with it.
    delegate->user->setIsFacebookUser(false);
    // The first screen is still held by the test and may hear the same notifications; only the
    // second one is checked from here on.
    auto screen = showScreen();
    auto& button = *screen->facebookButton();
    EXPECT_FALSE(button.isHidden());
    EXPECT_EQ(button.titleForState(ui::StateNormal), "Connect to Facebook");
    button.sendActionsForControlEvents(ui::TouchUpInside);
    // One touch opens one login page. The scope is compared as a whole string, so the order of the
    // permissions counts too.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(testsupport::FakeSocialNetwork::loginParameter(opened[0], "scope"), "email,publish_actions,user_birthday");
    // The same answer as in connectFacebook(), spelled out because here the button, not the
    // helper, opened the login page.
    postNotificationNameObjectUserObject(
        kNotifyFacebookWithNewCredentialsWithUrl, nullptr,
        platform::Value(network.approve(opened[0], {"email", "user_birthday", "publish_actions"})));
    // The same button object changes its tag and title in place, so the reference taken above
    // stays good.
    EXPECT_EQ(button.tag(), SocialNetworkSettingsTableViewController::kFacebookButtonLogout);
    EXPECT_EQ(button.titleForState(ui::StateNormal), "Logout from Facebook");

    // Nothing is pumped after this touch: logging out and turning the button back to "connect"
    // must both be done when the touch returns.
    button.sendActionsForControlEvents(ui::TouchUpInside);
    EXPECT_FALSE(facebook->isConnected());
    EXPECT_EQ(button.tag(), SocialNetworkSettingsTableViewController::kFacebookButtonConnect);
}

TEST_F(SocialSettings, TheTwitterAccountIsStoredOnlyWhenTheServiceAcceptsIt) {
    auto finish = std::make_shared<SocialFinishRecorder>();
    auto screen = showScreen();
    screen->setFinishDelegate(finish);
    struct Case {
        const char *user, *password;
        const char* overlay;  // "": no check
        bool stored;
    };
    // The cases share one screen and run in this order. Over all three a single finish with
    // success is expected, so a refused account reports no finish at all, not a false one.
    const Case cases[] = {
        {"ada", "", "", true},  // not complete: stored without a check
        {"ada", "wrong", "Credentials Wrong", false},
        {"ada", "pw", "Credentials Ok", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        // Each case counts its own changes.
        changes.clear();
        screen->twitterUsername()->setText(c.user);
        screen->twitterPassword()->setText(c.password);
        // The field's callbacks are called directly, without a keyboard. Editing hides the back
        // button; return shows it again and submits, before the service has answered.
        screen->textFieldDidBeginEditing(*screen->twitterPassword());
        EXPECT_TRUE(screen->navigationItem().hidesBackButton());
        screen->textFieldShouldReturn(*screen->twitterPassword());
        EXPECT_FALSE(screen->navigationItem().hidesBackButton());
        if (*c.overlay) {
            EXPECT_TRUE(Tools::isShowingLoading());
            // The overlay with the verdict appears only once the service has answered, and by then
            // the loading view has to be gone.
            ASSERT_TRUE(pumpUntil([&] { return ui::ActivityOverlayView::overlayIn(*nav->view()) != nullptr; }));
            EXPECT_EQ(ui::ActivityOverlayView::overlayIn(*nav->view())->text(), c.overlay);
            EXPECT_FALSE(Tools::isShowingLoading());
            // An overlay left standing would satisfy the next case's wait at once, with the old
            // text in it.
            ui::ActivityOverlayView::hide(*nav->view());
        }
        // In the case without a check nothing has been pumped, so that change must have been
        // posted during the return key itself.
        EXPECT_EQ(changes.size(), c.stored ? 1u : 0u);
        if (c.stored)
            EXPECT_EQ(changes[0], platform::Value(platform::Dictionary{{"twitterUsername", c.user}, {"twitterPassword", c.password}}));
    }
    EXPECT_EQ(finish->finished, (std::vector<bool>{true}));
    EXPECT_TRUE(twitter->isTwitterAvailable());
}

// Back while the account check waits: "Loading ..." goes with the screen at once, the screen
// beneath answers the next tap (once the move is over), and the check's answer, when the service
// lets it go, is kept but shows nothing and finishes nothing.
TEST_F(SocialSettings, BackWhileTheAccountCheckWaitsTakesItsWaitAlongAndItsAnswerShowsNothing) {
    auto finish = std::make_shared<SocialFinishRecorder>();
    auto beneath = std::make_shared<ui::ViewController>();
    int beneathTapped = 0;
    auto button = ui::Button::make(ui::Button::Type::RoundedRect, {20, 200, 280, 44});
    button->addTarget([&](ui::Control&) { ++beneathTapped; }, ui::TouchUpInside);
    beneath->view()->addSubview(button);
    // Built by hand instead of through showScreen(), since this test needs a screen beneath to go
    // back to.
    nav = show(beneath);
    auto screen = std::dynamic_pointer_cast<SocialNetworkSettingsTableViewController>(
        ui::ControllerRegistry::shared().make("SocialNetworkSettingsTableViewController"));
    ASSERT_NE(screen, nullptr);
    screen->setFinishDelegate(finish);
    nav->pushViewController(screen, false);
    auto& loop = platform::MainLoop::main();
    loop.runUntilIdle();
    // The touches below are aimed at where the views lie in the window, so the layout has to be up
    // to date first.
    window->layoutIfNeeded();

    changes.clear();
    // Set before anything is typed; otherwise the answer could arrive before the back button is
    // tapped.
    microblog.holdAnswers(true);
    touches::tapView(*window, *screen->twitterUsername());
    touches::typeKeys(*window, microblog.account().username);
    touches::tapView(*window, *screen->twitterPassword());
    // The line break is the return key, which sends the check.
    touches::typeKeys(*window, microblog.account().password + "\n");
    // A held call shows that the request has reached the service, so the loading view belongs to a
    // check under way.
    ASSERT_TRUE(pumpUntil([&] { return microblog.callsHeld() > 0; })) << "no check sent";
    EXPECT_TRUE(Tools::isShowingLoading());

    loop.advance(1);  // the back button's fade
    window->layoutIfNeeded();
    ASSERT_NE(nav->navigationBar().backButton(), nullptr);
    touches::tapView(*window, *nav->navigationBar().backButton());
    // Looked at before the clock moves: the wait must end with the tap, not with the end of the
    // pop animation.
    EXPECT_FALSE(Tools::isShowingLoading()) << "the wait outlived its screen";
    loop.advance(1);
    loop.runUntilIdle();
    ASSERT_EQ(nav->topViewController(), beneath.get());
    // Sent through the window, so a leftover cover over the screen would catch the touch and the
    // count would stay 0.
    touches::tapView(*window, *button);
    EXPECT_EQ(beneathTapped, 1) << "the screen beneath did not answer";

    // The test still holds the popped screen, so its silence cannot come from having been
    // destroyed: a live controller gets the answer and must show nothing.
    microblog.holdAnswers(false);
    // The accepted account is stored even though its screen has gone; that change marks the end of
    // the check.
    ASSERT_TRUE(pumpUntilDone([&] { return !changes.empty(); })) << "the check did not end";
    loop.runUntilIdle();
    EXPECT_FALSE(Tools::isShowingLoading());
    // Both the window and the navigation view are searched, as an overlay could sit in either.
    EXPECT_EQ(ui::ActivityOverlayView::overlayIn(*window), nullptr);
    EXPECT_EQ(ui::ActivityOverlayView::overlayIn(*nav->view()), nullptr);
    EXPECT_TRUE(finish->finished.empty());
}

TEST_F(SocialSettings, ThePostEditorHandsTheEditedTextOrTheCancelToTheModuleThatAsked) {
    // Only puts a window up; the settings screen itself plays no part in this test.
    showScreen();
    auto module = std::make_shared<EditedPost>();
    auto manager = FrameworkManager::sharedFrameworkManager();
    manager->showMessageEditingViewForMessageDelegate("Rode 42 km", module);
    auto editor = KVPostController::shown();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "Rode 42 km");
    editor->textView().setText("Rode 42 km in the rain");
    editor->postButton().sendActionsForControlEvents(ui::TouchUpInside);
    // The editor must be gone as soon as the touch returns, which leaves room for the second one.
    EXPECT_EQ(KVPostController::shown(), nullptr);

    manager->showMessageEditingViewForMessageDelegate("Rode 10 km", module);
    KVPostController::shown()->cancelButton().sendActionsForControlEvents(ui::TouchUpInside);
    // One module heard both outcomes in order: the text as edited, not as first handed over, and a
    // cancel that carries no text.
    EXPECT_EQ(module->heard, (std::vector<std::string>{"post Rode 42 km in the rain", "cancel"}));
    EXPECT_EQ(KVPostController::shown(), nullptr);
}

}  // namespace
