/*
 * Follows the link between a rider's account and the partner service through its three states: not
 * logged in, not connected and connected. open() prepares a user, makes it current and shows the
 * screen that the handler supplies. Button touches go in through the screen, while the partner's
 * answers are passed straight to the handler, so no server is needed. The outcome is read from the
 * screen's state, the user's link flag and the recording delegate.
 */
#include <gtest/gtest.h>

#include "app/settingsscreens/KVUMyFitnessPalHandler.h"
#include "app/settingsscreens/KVUMyFitnessPalViewController.h"
#include "framework/records/KVUser.h"
#include "framework/server/operations/KVServerRequestMyFitnessPal.h"
#include "support/settings/SettingsScreenTest.h"

namespace {

// Counts logouts and keeps the users handed over for storing, in order. Nothing clears either, so
// the numbers cover a whole test.
class RecordingDelegate : public KVHeadlessFrameworkDelegate {
public:
    void logout() override { ++logouts; }
    void userUpdatedWithDataFromServer(const std::shared_ptr<KVUser>& user) override { stored.push_back(user); }
    int logouts = 0;
    std::vector<std::shared_ptr<KVUser>> stored;
};

class PartnerAccountTest : public testsupport::SettingsScreenTest {
protected:
    // The recorder is also kept under its own type, because tests read its counters, which the
    // base delegate type does not offer.
    void beforeFrameworkStarts() override {
        recorder = std::make_shared<RecordingDelegate>();
        recorder->echoErrors = false;
        delegate = recorder;
    }
    // Both flags are set before the user becomes current, and the user is current before the
    // screen is requested, so the screen finds its final state when it opens. The cast gives null
    // if the handler returns another kind of controller.
    std::shared_ptr<KVUMyFitnessPalViewController> open(bool local, bool linked) {
        user = std::make_shared<KVUser>();
        user->setIsLocal(local);
        user->setIsConnectedToMyFitnessPal(linked);
        recorder->setCurrentUser(user);
        auto screen = std::dynamic_pointer_cast<KVUMyFitnessPalViewController>(handler->myFitnessPalAccountViewController());
        show(std::make_shared<ui::NavigationController>(screen));
        return screen;
    }
    std::shared_ptr<RecordingDelegate> recorder;
    std::shared_ptr<KVUser> user;
    // Created with the fixture object and therefore before SetUp runs.
    std::shared_ptr<KVUMyFitnessPalHandler> handler = std::make_shared<KVUMyFitnessPalHandler>();
};

TEST_F(PartnerAccountTest, TheOfflineUserIsAskedToLogInAndTheButtonLogsOut) {
    auto screen = open(true, false);
    EXPECT_EQ(screen->state(), KVUMyFitnessPalViewController::kNotLoggedIn);
    EXPECT_EQ(screen->title(), "MyFitnessPal");
    EXPECT_EQ(screen->connectButton()->currentTitle(), "Login");
    // Declared before the token, so it is destroyed after it; the callback writes to it by
    // reference.
    int connects = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        KVUMyFitnessPalViewController::kNotifyConnectToMyFitnessPal, nullptr, [&](const platform::Notification&) { ++connects; });
    screen->connectButton()->sendActionsForControlEvents(ui::TouchUpInside);
    // For an offline user the same button logs out and posts no connect notification.
    EXPECT_EQ(recorder->logouts, 1);
    EXPECT_EQ(connects, 0);
}

TEST_F(PartnerAccountTest, AConnectAnsweredWithSuccessLinksAndStoresTheUser) {
    auto screen = open(false, false);
    EXPECT_EQ(screen->state(), KVUMyFitnessPalViewController::kNotConnected);
    // The button sits 20 points below the description, whatever its length.
    EXPECT_FLOAT_EQ(screen->connectButton()->frame().y(), screen->descriptionLabel()->frame().maxY() + 20);
    int connects = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        KVUMyFitnessPalViewController::kNotifyConnectToMyFitnessPal, nullptr, [&](const platform::Notification&) { ++connects; });
    screen->connectButton()->sendActionsForControlEvents(ui::TouchUpInside);
    EXPECT_EQ(connects, 1);
    // No partner address is configured: the connect fails at once and the screen stops waiting.
    EXPECT_EQ(screen->state(), KVUMyFitnessPalViewController::kNotConnected);
    EXPECT_FALSE(screen->activityIndicator()->isAnimating());
    // Stands in for the server's reply. The screen has already fallen back to not connected, so
    // the change to connected below comes from this answer alone.
    auto answer = std::make_shared<KVServerMyFitnessPalResponse>();
    answer->setConnectSuccess(true);
    handler->mfpConnected(platform::Value::object(answer));
    EXPECT_EQ(screen->state(), KVUMyFitnessPalViewController::kConnected);
    EXPECT_TRUE(user->isConnectedToMyFitnessPal());
    // The recorder is new for each test, so this counts everything stored since open(), not only
    // what the answer caused.
    ASSERT_EQ(recorder->stored.size(), 2u);
    EXPECT_EQ(screen->connectButton()->currentTitle(), "Disconnect MyFitnessPal");
}

TEST_F(PartnerAccountTest, AFailedDisconnectKeepsTheLinkAndSaysSo) {
    auto screen = open(false, true);
    EXPECT_EQ(screen->state(), KVUMyFitnessPalViewController::kConnected);
    screen->connectButton()->sendActionsForControlEvents(ui::TouchUpInside);
    // A false answer is a refusal: the rider is told, and neither the screen nor the user changes.
    // The true answer further down then ends the link.
    handler->mfpDisconnected(platform::Value(false));
    auto alert = ui::AlertView::topAlert();
    ASSERT_NE(alert, nullptr);
    // The apostrophe is the typographic one; a plain ASCII apostrophe would fail the comparison.
    EXPECT_EQ(alert->title(), "Can’t disconnect account from MyFitnessPal. Please try again later.");
    EXPECT_EQ(screen->state(), KVUMyFitnessPalViewController::kConnected);
    EXPECT_TRUE(user->isConnectedToMyFitnessPal());
    handler->mfpDisconnected(platform::Value(true));
    EXPECT_EQ(screen->state(), KVUMyFitnessPalViewController::kNotConnected);
}

TEST_F(PartnerAccountTest, OnlyThePartnersAnswerIsTakenAndOnlyACodeGoesFurther) {
    // A foreign address is left for others and must not raise the display flag, so its later
    // change can only come from the partner's address.
    EXPECT_FALSE(handler->handleOpenURL("fennowlark://localization?version=3"));
    EXPECT_FALSE(handler->shouldDisplayMFPConnectViewController());
    // An answer carrying an error instead of a code still belongs to the partner, so it is claimed
    // and the connect screen is wanted again.
    EXPECT_TRUE(handler->handleOpenURL(handler->client().redirectURL() + "?error=access_denied"));
    EXPECT_TRUE(handler->shouldDisplayMFPConnectViewController());
    EXPECT_EQ(handler->client().redirectURL(), "mfpambrevold://authorize");
}

}  // namespace
