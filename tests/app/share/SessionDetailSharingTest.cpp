// The ride detail screen's sharing: the automatic posts of a just-ended ride one after the
// other under the panel, the hint at the share button, the share dialog for a ride uploaded
// automatically, and the direct upload path's panel.
#include "ShareTestSupport.h"
#include "app/detail/SessionDetailViewController.h"
#include "app/share/SessionDetailSharing.h"
#include "app/share/ShareSessionAction.h"
#include "app/share/ShareSessionViewController.h"
#include "app/detail/AdditionalSessionInfoViewController.h"
#include "app/detail/SessionDetailTableModel.h"
#include "framework/server/KVServerOperation.h"
#include "platform/UserDefaults.h"
#include "support/WindowTouches.h"
#include "support/webservice/ServiceFailures.h"

namespace {

using sharetest::ShareTest;
using testsupport::FakeWebService;

// Fixture for the ride detail screen on top of ShareTest. It holds the open screen and clears the
// marks that would carry over from one test to the next.
class DetailSharing : public ShareTest {
protected:
    void SetUp() override {
        ShareTest::SetUp();
        // A fatal assertion in the base SetUp just returns from that function. Without this check
        // the lines below would go on with a half-built fixture.
        if (HasFatalFailure()) return;
        start();
        // This guard and the stored key both outlive a single screen. Left over from an earlier
        // test, the key would suppress the sharing hint.
        SessionDetailViewController::resetSessionSummaryGuardForTesting();
        platform::UserDefaults::standard().remove(SessionDetailSharing::kShareIconAlreadyPressed);
    }
    void TearDown() override {
        // The screen is let go before the base fixture tears down what the screen works with.
        detail.reset();
        ShareTest::TearDown();
    }
    // The screen of a ride that has just ended, once its background load is over.
    SessionDetailSharing& openJustEnded() {
        detail = SessionDetailViewController::initWithSession(ride);
        detail->setFromSessionClosed(true);
        show(detail);
        // EXPECT and not ASSERT, because a fatal assertion can stand only in a function that
        // returns void.
        EXPECT_TRUE(pumpUntil([&] {
            platform::MainLoop::main().runUntilIdle();
            return detail->backgroundLoadFinished();
        }));
        return *detail->sharing();
    }
    // The panel counts as shown while its view hangs in a parent view, so during its slide away it
    // still counts as shown.
    bool panelShown(SessionDetailSharing& s) const { return s.uploadSessionView()->superview() != nullptr; }
    std::string panelText(SessionDetailSharing& s) const { return s.uploadSessionLabel()->text(); }

    std::shared_ptr<SessionDetailViewController> detail;
};

TEST_F(DetailSharing, PostsOfAJustEndedRideRunOneAfterTheOtherUnderThePanel) {
    // In the cases below, Twitter mode 2 leaves the post to the rider and mode 0 posts
    // automatically. Facebook is at mode 0 in both, so its post comes first and the number of
    // texts equals the number of posts.
    struct Case {
        int twitterMode;
        std::vector<std::string> panelTexts;
    };
    const Case cases[] = {
        {2, {"Sharing session on Facebook"}},
        {0, {"Sharing session on Facebook", "Sharing session on Twitter"}},
    };
    connectFacebook();
    enableTwitter();
    settings->setFacebookPostMode(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.twitterMode);
        settings->setTwitterPostMode(c.twitterMode);
        // The notifications recorded in the case before are dropped, so the counts below are those
        // of this ride alone.
        posted.clear();
        auto& sharing = openJustEnded();
        // The list is already running when the screen is ready, so it must not be started a second
        // time.
        EXPECT_FALSE(sharing.shouldStartAutoSharingActions());
        ASSERT_EQ(sharing.automaticShareActions().size(), c.panelTexts.size());
        const auto actions = sharing.automaticShareActions();  // the list is dropped at its end
        // The first text is read right after opening, while the Facebook post has its turn; the
        // loop then collects the later ones from index 1. With a single post the loop does not
        // run.
        std::vector<std::string> texts{panelText(sharing)};
        EXPECT_TRUE(panelShown(sharing));
        EXPECT_FALSE(sharing.shareButton()->isEnabled());
        for (std::size_t i = 1; i < c.panelTexts.size(); ++i) {
            ASSERT_TRUE(pumpUntil([&] {
                // Small steps let the test catch the moment when post i has its turn, before the
                // list moves on and the panel's text changes again.
                platform::MainLoop::main().advance(0.05);
                return sharing.currentShareAction() == static_cast<int>(i);
            }));
            texts.push_back(panelText(sharing));
            // The next post starts a second after the one before was done.
            EXPECT_EQ(actions[i - 1]->state(), ShareSessionAction::kStateDone);
        }
        EXPECT_EQ(texts, c.panelTexts);
        ASSERT_TRUE(pumpUntilDone([&] { return !panelShown(sharing); }));
        EXPECT_TRUE(sharing.shareButton()->isEnabled());
        EXPECT_EQ(sharing.uploadSessionProgressView()->progress(), 1.0f);
        // The panel may be gone before the Twitter engine has finished its work, so the engine is
        // waited for before its notifications are counted.
        twitter->twitterEngine()->waitUntilIdle();
        EXPECT_EQ(count(kNotifyFacebookUpdateWithSessionObject), 1u);
        // One text is always Facebook's, so the rest are Twitter's: 1 - 1 = 0 in the first case
        // and 2 - 1 = 1 in the second.
        EXPECT_EQ(count(kNotifySendTwitterStatusUpdateWithSessionObject), c.panelTexts.size() - 1);
        // Nothing shared automatically: no hint either.
        EXPECT_EQ(sharing.hintView(), nullptr);
    }
    // Totals over both cases: Facebook posted in each, which makes two, and Twitter in the second
    // alone, which makes one.
    EXPECT_EQ(network.posts().size(), 2u);
    EXPECT_EQ(microblog.statuses().size(), 1u);
}

// A failed automatic post to the social network does not hold the panel: the screen says why,
// the next post runs, and the panel hides.
TEST_F(DetailSharing, AFailedSocialNetworkPostEndsItsTurnUnderThePanelAndSaysWhy) {
    connectFacebook();
    enableTwitter();
    settings->setFacebookPostMode(0);
    settings->setTwitterPostMode(0);
    // Shortened so that the case in which the network never answers ends soon.
    facebook->facebook()->setTimeoutSeconds(0.5);
    const std::string contentPath = "POST /socialMedia/v2/sportSession/facebook";
    enum class Fault { Graph500, GraphNeverAnswers, ContentFails };
    struct Case {
        Fault fault;
        const char* said;
    };
    const Case cases[] = {
        {Fault::Graph500, "Facebook: Server error 500"},
        {Fault::GraphNeverAnswers, "Facebook: Timed out"},
        {Fault::ContentFails, "Facebook: No Connection"},  // the web service did not prepare the post
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        // Both faults of the network are set anew in each round, with 0 and false where the case
        // does not want them, so one case does not leak into the next.
        network.answerEveryCallWith(c.fault == Fault::Graph500 ? 500 : 0);
        network.neverAnswer(c.fault == Fault::GraphNeverAnswers);
        // Here the network itself works. The post fails one step earlier, when the web service is
        // asked for its content.
        if (c.fault == Fault::ContentFails) service.failPath(contentPath, FakeWebService::PathFailure::ServerError);
        auto& sharing = openJustEnded();
        // A copy is taken because the list is dropped when it ends, while the states of both posts
        // are still checked after that.
        const auto actions = sharing.automaticShareActions();
        ASSERT_EQ(actions.size(), 2u);
        EXPECT_EQ(panelText(sharing), "Sharing session on Facebook");
        ASSERT_TRUE(pumpUntil([&] {
            platform::MainLoop::main().advance(0.05);
            // A failed post goes to the manual state and not to done, so the state tells a failure
            // from a success while the list goes on either way.
            return actions[0]->state() == ShareSessionAction::kStateManual;
        })) << "the post's wait never ended";
        // The error is shown over the navigation controller's view and not inside the panel, so it
        // is looked for there.
        auto said = ui::ActivityOverlayView::overlayIn(*detail->navigationController()->view());
        ASSERT_NE(said, nullptr);
        EXPECT_EQ(said->kind(), ui::ActivityOverlayView::Kind::Error);
        EXPECT_EQ(said->text(), c.said);
        ASSERT_TRUE(pumpUntilDone([&] { return !panelShown(sharing); }));
        // The Twitter post behind the failed one must still have run to its end.
        EXPECT_EQ(actions[1]->state(), ShareSessionAction::kStateDone);
        EXPECT_TRUE(sharing.shareButton()->isEnabled());
        // The faults are taken back before the next screen opens, because its first post starts on
        // opening.
        network.neverAnswer(false);
        service.failPath(contentPath, FakeWebService::PathFailure::None);
    }
    // No case let a Facebook post through, while Twitter got one status per case, three in all.
    EXPECT_TRUE(network.posts().empty());
    twitter->twitterEngine()->waitUntilIdle();
    EXPECT_EQ(microblog.statuses().size(), 3u);
}

TEST_F(DetailSharing, WithoutAutomaticPostsAHintPointsAtTheShareButtonUntilTappedAway) {
    auto& sharing = openJustEnded();
    // This test switches on no account and no posting mode, so there is nothing to post and the
    // hint takes the place of the panel.
    EXPECT_TRUE(sharing.automaticShareActions().empty());
    ASSERT_NE(sharing.hintView(), nullptr);
    EXPECT_EQ(sharing.hintView()->message(), "Share this session with your friends!");
    EXPECT_FALSE(panelShown(sharing));
    platform::MainLoop::main().advance(SessionDetailSharing::kHintShownSeconds);
    EXPECT_EQ(sharing.hintView(), nullptr);  // gone by itself, the key still unset
    EXPECT_FALSE(platform::UserDefaults::standard().boolForKey(SessionDetailSharing::kShareIconAlreadyPressed));

    // The hint can come back because its timeout left the key unset. Only the rider's own
    // dismissal, next, records that the hint has done its work.
    sharing.displaySharingHint();
    sharing.hintView()->dismissByUser();
    EXPECT_EQ(sharing.hintView(), nullptr);
    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(SessionDetailSharing::kShareIconAlreadyPressed));
    // A second screen reads the stored key, which shows that the dismissal holds beyond the screen
    // where it happened.
    auto& again = openJustEnded();
    EXPECT_EQ(again.hintView(), nullptr);

    // A done report while no list runs only fills the bar.
    postNotificationNameObjectUserObject(kNotifyShareSessionActionDone, nullptr);
    EXPECT_EQ(again.uploadSessionProgressView()->progress(), 1.0f);
    EXPECT_FALSE(panelShown(again));
}

TEST_F(DetailSharing, ALiveTrackedRideIsUploadedThroughTheShareDialog) {
    // Set before the screen opens, because opening is what decides between the upload through the
    // dialog and the automatic posts.
    ride->setIsLiveTracking(true);
    auto& sharing = openJustEnded();
    auto* nav = dynamic_cast<ui::NavigationController*>(detail->presentedViewController());
    ASSERT_NE(nav, nullptr);
    auto* dialog = dynamic_cast<ShareSessionViewController*>(nav->topViewController());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->startUploading());
    // Opening the dialog for the rider also sets the key, so the hint at the share button will not
    // come afterwards.
    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(SessionDetailSharing::kShareIconAlreadyPressed));
    ASSERT_TRUE(pumpUntilDone([&] { return dialog->state() == ShareSessionViewController::kStateProcessed; }));
    EXPECT_TRUE(ride->isTransferCompleted());
    int finished = 0;
    sharing.setOnShareDialogFinished([&] { ++finished; });
    dialog->dismissButton()->trigger();
    // Lets the dismissal run to its end; after that the dialog must be gone and its callback must
    // have come exactly once.
    platform::MainLoop::main().advance(1);
    EXPECT_EQ(detail->presentedViewController(), nullptr);
    EXPECT_EQ(finished, 1);

    // Opened again from the share button: the ride is on the service, nothing is sent.
    sharing.shareButton()->trigger();
    platform::MainLoop::main().advance(1);
    nav = dynamic_cast<ui::NavigationController*>(detail->presentedViewController());
    ASSERT_NE(nav, nullptr);
    // The dialog decides by the ride's state: the same ride that made it upload at first is now
    // transferred, so it opens without sending.
    EXPECT_FALSE(dynamic_cast<ShareSessionViewController*>(nav->topViewController())->startUploading());
}

TEST_F(DetailSharing, TheDirectUploadShowsItsProgressAndAFailureStaysUntilClosed) {
    // Neither live tracking nor the just-ended mark is set, so opening the screen starts no upload
    // and the test can start it by hand.
    ride->setIsLiveTracking(false);
    detail = SessionDetailViewController::initWithSession(ride);
    show(detail);
    auto& sharing = *detail->sharing();
    // Set before the upload starts, so that the 500 from the service is what fails it and not a
    // missing connection.
    KVFInternetReachabilityModule::sharedKVFInternetReachabilityModule()->setIsInternetReachable(true);

    // The scripted answer serves one request. The second upload below therefore succeeds without
    // anything being reset.
    service.script("POST /runsessions/v2/upload", testsupport::FakeWebService::Scripted::answered(500));
    sharing.uploadSession();
    EXPECT_EQ(panelText(sharing), "Uploading session");
    ASSERT_TRUE(pumpUntilDone([&] { return !sharing.uploader()->isUploading(); }));
    EXPECT_EQ(panelText(sharing), "An error occured - please try again later");
    EXPECT_TRUE(sharing.uploadSessionProgressView()->isHidden());
    // The one button has two roles: "Cancel" while an upload runs, and "Close" once it has failed
    // and the text is waiting to be read.
    EXPECT_EQ(sharing.cancelButton()->titleForState(ui::StateNormal), "Close");
    sharing.cancelButton()->sendActionsForControlEvents(ui::TouchUpInside);
    platform::MainLoop::main().advance(1);
    EXPECT_FALSE(panelShown(sharing));

    // The retry uses the same sharing object, so it must bring back the panel and turn the button
    // from "Close" to "Cancel" again.
    sharing.uploadSession();
    EXPECT_EQ(sharing.cancelButton()->titleForState(ui::StateNormal), "Cancel");
    ASSERT_TRUE(pumpUntilDone([&] { return !sharing.uploader()->isUploading(); }));
    EXPECT_TRUE(ride->isTransferCompleted());
    // The panel waits half a second, then slides away.
    ASSERT_TRUE(pumpUntilDone([&] { return !panelShown(sharing); }));
    const auto used = usageEvents();
    // Two uploads were tried and one succeeded, so a count of 1 shows that the failed try was not
    // reported as uploaded.
    EXPECT_EQ(std::count(used.begin(), used.end(), "SportSession.Uploaded"), 1);

    // On the service already: nothing to upload.
    sharing.uploadSession();
    EXPECT_FALSE(sharing.uploader()->isUploading());
}

// The feeling changed later for a ride on the service goes up under the panel as the rider leaves the
// editor; however the service fails (no network, a service that accepts and never answers, a
// 500), the panel's wait ends with its error text and a Close button that takes it away.
TEST_F(DetailSharing, TheAdditionalInformationPanelsWaitEndsHoweverTheServiceFails) {
    ride->setTransferState(0);
    // The id makes the ride one the service knows, and it is the number in the path that is made
    // to fail.
    ride->setGlobalSessionID(4711);
    const std::string path = "POST /runsessions/4711/additionalInfo";
    KVFInternetReachabilityModule::sharedKVFInternetReachabilityModule()->setIsInternetReachable(true);
    for (testsupport::ServiceFailure failure : testsupport::everyServiceFailure()) {
        SCOPED_TRACE(testsupport::nameOf(failure));
        detail = SessionDetailViewController::initWithSession(ride);
        auto nav = show(detail);
        ASSERT_TRUE(pumpUntil([&] {
            platform::MainLoop::main().runUntilIdle();
            return detail->backgroundLoadFinished();
        }));
        // The row of the additional information, by touch; a note typed; back.
        auto& table = *detail->tableView();
        // The row is found by trial and not by a fixed index: rows are tapped in turn until one
        // opens the editor. The search stops at the first hit, and an empty result afterwards
        // fails the test with its own message.
        std::optional<ui::IndexPath> infoRow;
        for (int section = 0; section < table.numberOfSections() && !infoRow; ++section)
            for (int row = 0; row < table.numberOfRowsInSection(section) && !infoRow; ++row) {
                // The model's sections and cells are read with the table's own indices. Rows
                // without an action open nothing and are skipped.
                if (!detail->tableModel()->sections()[section].tableCells()[row]->action()) continue;
                touches::tapRow(table, {section, row});
                platform::MainLoop::main().advance(1);
                // A row that leads to some other screen is undone by popping it, and the loop gets
                // time to finish before the next row is tried.
                if (dynamic_cast<AdditionalSessionInfoViewController*>(nav->topViewController())) infoRow = ui::IndexPath{section, row};
                else nav->popViewController(false), platform::MainLoop::main().advance(1);
            }
        ASSERT_TRUE(infoRow) << "no row opens the additional information";
        auto* editor = dynamic_cast<AdditionalSessionInfoViewController*>(nav->topViewController());
        // Remembered before the touch, to show later that the change was kept and to put the old
        // value back for the next round.
        const int feeling = ride->feeling();
        touches::tapView(*window, *editor->feelingOptions());
        // The service is made to fail after the editor is open and before the rider goes back,
        // since going back is what sends the change.
        testsupport::failService(failure, service, path);
        // A service that accepts and stays silent ends by this limit alone, so it is cut to 1
        // second for the failing request.
        KVServerOperation::setTimeoutForTesting(1.0);
        // The back button is laid out first, so that it exists and has a place the touch can hit.
        nav->navigationBar().layoutIfNeeded();
        ASSERT_TRUE(nav->navigationBar().backButton());
        touches::tapView(*window, *nav->navigationBar().backButton());
        platform::MainLoop::main().advance(1);
        auto& sharing = *detail->sharing();
        ASSERT_TRUE(panelShown(sharing)) << "no wait shown";  // "Uploading additional info", unless ended already
        // Waits for the text to change and not for the panel to go, because after a failure the
        // panel stays until it is closed. A failure that came at once passes here too.
        ASSERT_TRUE(pumpUntilDone([&] { return panelText(sharing) != "Uploading additional info"; }))
            << "the panel's wait did not end";
        EXPECT_EQ(panelText(sharing), "An error occured - please try again later");
        EXPECT_TRUE(sharing.uploadSessionProgressView()->isHidden());
        EXPECT_EQ(sharing.cancelButton()->titleForState(ui::StateNormal), "Close");
        touches::tapView(*window, *sharing.cancelButton());
        platform::MainLoop::main().advance(1);
        EXPECT_FALSE(panelShown(sharing));
        EXPECT_NE(ride->feeling(), feeling);  // kept on the phone
        // The limit is static and is raised again before the service is mended, so that later
        // requests are not cut off after 1 second.
        KVServerOperation::setTimeoutForTesting(5.0);
        testsupport::mendService(service, path);
        ASSERT_TRUE(settle());
        // Back to the old feeling, so that the next failure again starts with a real change to
        // send.
        ride->setFeeling(feeling);
    }
}

}  // namespace
