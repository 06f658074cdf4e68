// The share dialog against the stand-ins: a new ride uploaded and posted automatically with
// its progress, the rows for each kind of opening, sending a ride again, a failed upload on
// screen and off screen, the cancel alert, and a run that only its own rows move on.
#include <cmath>

#include "ShareTestSupport.h"
#include "app/share/ShareSessionAction.h"
#include "app/share/ShareSessionActionInfo.h"
#include "app/share/ShareSessionViewController.h"
#include "app/stats/AppStatistics.h"
#include "framework/records/KVUser.h"
#include "framework/server/KVServerOperation.h"
#include "support/ConfigOverride.h"
#include "support/webservice/ServiceFailures.h"
#include "ui/AlertView.h"

namespace {

using sharetest::ShareTest;
using Titles = std::vector<std::string>;

struct DialogFinishRecorder : ShareSessionViewControllerDelegate {
    int finished = 0;
    void shareSessionViewControllerDidFinish(ShareSessionViewController&) override { ++finished; }
};

class ShareDialog : public ShareTest {
protected:
    void SetUp() override {
        ShareTest::SetUp();
        if (HasFatalFailure()) return;
        start();
        opener = std::make_shared<ui::ViewController>();
        show(opener);
    }
    // Opened as the ride detail screen opens it: in a navigation controller, modally.
    std::shared_ptr<ShareSessionViewController> present(bool startUploading) {
        auto dialog = std::make_shared<ShareSessionViewController>();
        dialog->setSession(ride);
        dialog->setStartUploading(startUploading);
        dialog->setFinishDelegate(finish);
        opener->presentViewController(std::make_shared<ui::NavigationController>(dialog), false);
        platform::MainLoop::main().runUntilIdle();
        return dialog;
    }
    static Titles titles(ShareSessionViewController& dialog, int section) {
        Titles t;
        auto& table = *dialog.tableView();
        if (section >= dialog.numberOfSectionsInTableView(table)) return t;
        for (int row = 0; row < dialog.tableViewNumberOfRowsInSection(table, section); ++row)
            t.push_back(dialog.actionAt({section, row})->title());
        return t;
    }
    std::vector<float> progress() const {
        std::vector<float> p;
        for (const auto& n : posted)
            if (n.name == kNotifyUploadProgressWithObject) p.push_back(static_cast<float>(n.userObject().toDouble()));
        return p;
    }
    bool processed(const ShareSessionViewController& dialog) {
        return pumpUntilDone([&] { return dialog.state() == ShareSessionViewController::kStateProcessed; });
    }

    std::shared_ptr<ui::ViewController> opener;
    std::shared_ptr<DialogFinishRecorder> finish = std::make_shared<DialogFinishRecorder>();
};

TEST_F(ShareDialog, ANewRideIsUploadedThenPostedAutomaticallyWithItsProgress) {
    connectFacebook();
    enableTwitter();
    settings->setFacebookPostMode(0);
    settings->setTwitterPostMode(0);
    rides->addPhoto(ride->lokalSessionID(), "a.jpg", "jpeg-a");
    const auto uploadsBefore = AppStatistics::uploadCount();

    auto dialog = present(true);
    EXPECT_EQ(dialog->title(), "Share your session");
    EXPECT_FALSE(dialog->dismissButton()->isEnabled());
    EXPECT_EQ(titles(*dialog, 0), (Titles{"Session", "Images", ""}));
    EXPECT_EQ(titles(*dialog, 1), (Titles{"Facebook", "Twitter"}));  // mail only after the run
    ASSERT_TRUE(processed(*dialog));
    twitter->twitterEngine()->waitUntilIdle();

    // Upload, photos, bar, then the two posts, each after the one before it was done.
    Titles order;
    for (const auto& n : posted)
        if (n.name == kNotifySessionTransfered || n.name == kNotifyFacebookUpdateWithSessionObject ||
            n.name == kNotifySendTwitterStatusUpdateWithSessionObject || n.name == kNotifyShareSessionActionDone)
            order.push_back(n.name);
    EXPECT_EQ(order, (Titles{kNotifySessionTransfered, kNotifyShareSessionActionDone, kNotifyShareSessionActionDone,
                             kNotifyShareSessionActionDone, kNotifyFacebookUpdateWithSessionObject,
                             kNotifyShareSessionActionDone, kNotifySendTwitterStatusUpdateWithSessionObject,
                             kNotifyShareSessionActionDone}));
    // 0.1, then 0.1 + 0.9 x i / 3; the share rows run past a full bar.
    const std::vector<float> expected{0.1f, 0.4f, 0.7f, 1.0f, 1.3f, 1.6f};
    ASSERT_EQ(progress().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(progress()[i], expected[i], 1e-6) << i;

    EXPECT_EQ(network.posts().size(), 1u);
    EXPECT_EQ(microblog.statuses(), (Titles{"Rode 4 km"}));
    EXPECT_TRUE(rides->photos()[0]->isUploaded());
    EXPECT_EQ(rides->row(ride->lokalSessionID()).transferState, 0);
    EXPECT_GT(rides->row(ride->lokalSessionID()).globalId, 0);
    EXPECT_EQ(titles(*dialog, 1), (Titles{"Facebook", "Twitter", "Mail"}));
    EXPECT_TRUE(dialog->dismissButton()->isEnabled());
    auto overlay = ui::ActivityOverlayView::overlayIn(*dialog->navigationController()->view());
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->text(), "Upload Done");
    EXPECT_EQ(AppStatistics::uploadCount(), uploadsBefore + 1);
    const auto used = usageEvents();
    for (const char* event : {"SportSession.Uploaded", "Share.Facebook", "Share.Twitter"})
        EXPECT_EQ(std::count(used.begin(), used.end(), event), 1) << event;

    // Only the rows the rider taps can be chosen; "Done" tells the opener.
    auto& table = *dialog->tableView();
    EXPECT_FALSE(dialog->tableViewWillSelectRowAtIndexPath(table, {0, 0}));
    EXPECT_FALSE(dialog->tableViewWillSelectRowAtIndexPath(table, {1, 1}));
    EXPECT_TRUE(dialog->tableViewWillSelectRowAtIndexPath(table, {1, 2}));
    dialog->dismissButton()->trigger();
    EXPECT_EQ(finish->finished, 1);
}

TEST_F(ShareDialog, TheRowsFollowHowTheDialogWasOpened) {
    struct Case {
        const char* what;
        bool local, transferred, startUploading;
        Titles uploadRows;
        std::size_t uploads;     // rides sent
        std::size_t progresses;  // progress posts
    };
    const Case cases[] = {
        {"signed in, automatic posting off", false, false, true, {"Session", ""}, 1, 3},
        {"already transferred", false, true, false, {"Retransmit Session"}, 0, 0},
        {"rider without an account", true, false, true, {"Upload to Server"}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        posted.clear();
        service.clearRequests();
        delegate->user->setIsLocal(c.local);
        ride->setTransferState(c.transferred ? 0 : 1);
        auto dialog = present(c.startUploading);
        ASSERT_TRUE(processed(*dialog));
        EXPECT_EQ(titles(*dialog, 0), c.uploadRows);
        EXPECT_EQ(titles(*dialog, 1), (Titles{"Facebook", "Twitter", "Mail"}));
        for (int row = 0; row < 3; ++row) EXPECT_TRUE(dialog->actionAt({1, row})->isManual());
        EXPECT_EQ(service.requestsTo("/runsessions/v2/upload").size(), c.uploads);
        EXPECT_EQ(progress().size(), c.progresses);
        EXPECT_TRUE(dialog->dismissButton()->isEnabled());
        opener->dismissViewController(false);
        platform::MainLoop::main().runUntilIdle();
    }
}

TEST_F(ShareDialog, ATransferredRideIsSentAgainFromItsRow) {
    ride->setTransferState(0);
    auto dialog = present(false);
    auto retransmit = std::dynamic_pointer_cast<ShareSessionActionInfo>(dialog->actionAt({0, 0}));
    ASSERT_NE(retransmit, nullptr);
    EXPECT_EQ(retransmit->detailText(), "Touch to send it to www.example.com again.");
    ASSERT_TRUE(dialog->tableViewWillSelectRowAtIndexPath(*dialog->tableView(), {0, 0}));
    dialog->tableViewDidSelectRowAtIndexPath(*dialog->tableView(), {0, 0});
    EXPECT_EQ(titles(*dialog, 0), (Titles{"Session", ""}));
    ASSERT_TRUE(processed(*dialog));
    EXPECT_EQ(service.requestsTo("/runsessions/v2/upload").size(), 1u);
    const std::vector<float> expected{0.1f, 0.55f, 1.0f};
    ASSERT_EQ(progress().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(progress()[i], expected[i], 1e-6) << i;

    // Coming back from a pushed screen does not build the rows again.
    dialog->viewDidAppear(false);
    EXPECT_EQ(titles(*dialog, 0), (Titles{"Session", ""}));
}

TEST_F(ShareDialog, AFailedUploadOnScreenOffersToTryAgain) {
    service.script("POST /runsessions/v2/upload", testsupport::FakeWebService::Scripted::answered(500));
    auto dialog = present(true);
    ASSERT_TRUE(processed(*dialog));
    EXPECT_EQ(titles(*dialog, 0), (Titles{"Upload to Server failed"}));
    EXPECT_EQ(std::dynamic_pointer_cast<ShareSessionActionInfo>(dialog->actionAt({0, 0}))->detailText(), "Touch to try again");
    EXPECT_TRUE(dialog->dismissButton()->isEnabled());
    EXPECT_EQ(ride->isTransferCompleted(), false);

    // Tapped: sent again, and this time the service takes it.
    dialog->tableViewDidSelectRowAtIndexPath(*dialog->tableView(), {0, 0});
    ASSERT_TRUE(processed(*dialog));
    EXPECT_EQ(titles(*dialog, 0), (Titles{"Session", ""}));
    EXPECT_TRUE(ride->isTransferCompleted());

    // A dialog no longer on screen ignores failures.
    opener->dismissViewController(false);
    platform::MainLoop::main().runUntilIdle();
    postNotificationNameObjectUserObject(kNotifyRESTRequestFailedWithObject, nullptr, platform::Value("No Connection"));
    EXPECT_EQ(titles(*dialog, 0), (Titles{"Session", ""}));
}

// The upload row's wait ends however the service fails (no network, a service that accepts and
// never answers, a 500): the row offers to try again and "Done" works; a try's time limit is
// shortened, so a service that never answers ends it after three short tries.
TEST_F(ShareDialog, TheUploadWaitEndsHoweverTheServiceFails) {
    const std::string upload = "POST /runsessions/v2/upload";
    for (testsupport::ServiceFailure failure : testsupport::everyServiceFailure()) {
        SCOPED_TRACE(testsupport::nameOf(failure));
        testsupport::failService(failure, service, upload);
        KVServerOperation::setTimeoutForTesting(1.0);
        auto dialog = present(true);
        ASSERT_FALSE(progress().empty());  // the run started: its bar shows
        ASSERT_TRUE(processed(*dialog)) << "the upload's wait did not end";
        EXPECT_EQ(titles(*dialog, 0), (Titles{"Upload to Server failed"}));
        EXPECT_EQ(std::dynamic_pointer_cast<ShareSessionActionInfo>(dialog->actionAt({0, 0}))->detailText(), "Touch to try again");
        EXPECT_TRUE(dialog->dismissButton()->isEnabled());
        EXPECT_FALSE(ride->isTransferCompleted());
        KVServerOperation::setTimeoutForTesting(5.0);
        testsupport::mendService(service, upload);
        opener->dismissViewController(false);
        platform::MainLoop::main().runUntilIdle();
        posted.clear();
    }
}

// A request that ends without a word and without a broadcast (a 401 without a challenge ends
// the run silently) is a failed upload too, told with "No Connection".
TEST_F(ShareDialog, AnUploadEndedWithoutAWordIsAFailureToo) {
    service.script("POST /runsessions/v2/upload", testsupport::FakeWebService::Scripted::answered(401));
    servertest::NotificationLog failures{{kNotifyRESTRequestFailedWithObject}};
    auto dialog = present(true);
    ASSERT_TRUE(processed(*dialog)) << "the upload's wait did not end";
    EXPECT_EQ(titles(*dialog, 0), (Titles{"Upload to Server failed"}));
    ASSERT_EQ(failures.count(kNotifyRESTRequestFailedWithObject), 1u);
    EXPECT_EQ(failures.all().front().userObject().toString(), "No Connection");
}

TEST_F(ShareDialog, AnUploadAnsweredWithoutARideIdIsAFailureNotASuccess) {
    service.script("POST /runsessions/v2/upload", testsupport::FakeWebService::Scripted::answered(200, "{}"));
    auto dialog = present(true);
    ASSERT_TRUE(processed(*dialog));
    EXPECT_EQ(titles(*dialog, 0), (Titles{"Upload to Server failed"}));
    EXPECT_FALSE(ride->isTransferCompleted());
    EXPECT_EQ(rides->row(ride->lokalSessionID()).transferState, 1);
    EXPECT_EQ(count(kNotifySessionTransfered), 0u);
}

TEST_F(ShareDialog, AnUploadThisDeviceCannotStoreIsAFailureNotASuccess) {
    // The service takes the ride but the device cannot store that it did.
    rides->fillUp();
    auto dialog = present(true);
    ASSERT_TRUE(processed(*dialog));
    EXPECT_EQ(titles(*dialog, 0), (Titles{"Upload to Server failed"}));
    EXPECT_EQ(service.requestsTo("/runsessions/v2/upload").size(), 1u);
    EXPECT_FALSE(ride->isTransferCompleted());
    EXPECT_EQ(rides->row(ride->lokalSessionID()).globalId, -1);
    EXPECT_EQ(count(kNotifySessionTransfered), 0u);
}

TEST_F(ShareDialog, ARideWhoseEndWasNotStoredIsUploadedAndOtherRequestsGoOn) {
    // The ride in hand is whole: it goes like any other, and nothing drops the request another
    // screen has on its way meanwhile.
    rides->loseEnd();
    service.script("GET /settings/apps", testsupport::FakeWebService::Scripted::delayed(0.3));
    auto other = std::make_shared<servertest::Receiver>();
    server->requestSettingsWithTargetAndSelector(KVServerCallback::make(other, &servertest::Receiver::received));
    auto dialog = present(true);
    ASSERT_TRUE(processed(*dialog));
    EXPECT_EQ(titles(*dialog, 0), (Titles{"Session", ""}));
    EXPECT_EQ(service.requestsTo("/runsessions/v2/upload").size(), 1u);
    EXPECT_TRUE(ride->isTransferCompleted());
    EXPECT_GT(rides->row(ride->lokalSessionID()).globalId, 0);
    EXPECT_EQ(count(kNotifySessionTransfered), 1u);
    EXPECT_EQ(other->results.size(), 1u);
}

TEST_F(ShareDialog, OnlyTheRunningRowMovesTheRunOnAndCancellingStopsIt) {
    service.script("POST /runsessions/v2/upload", testsupport::FakeWebService::Scripted::delayed(2));
    auto dialog = present(true);
    ASSERT_EQ(dialog->currentAction(), 0);
    // Another screen's automatic post finishing meanwhile.
    auto foreign = std::make_shared<ShareSessionActionInfo>();
    foreign->runAction();
    EXPECT_EQ(dialog->currentAction(), 0);
    EXPECT_EQ(progress().size(), 1u);

    // The run's "Cancel" asks first.
    ASSERT_NE(dialog->navigationItem().leftBarButtonItem(), nullptr);
    dialog->navigationItem().leftBarButtonItem()->trigger();
    auto alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "Cancel upload of session?");
    alerts[0]->pressButton(0);  // "No"
    EXPECT_EQ(dialog->currentAction(), 0);
    dialog->onClickCancelButton();
    ui::AlertView::visibleAlerts().at(0)->pressButton(1);  // "Yes, Cancel"
    EXPECT_EQ(titles(*dialog, 0), (Titles{"Upload to Server failed"}));
    EXPECT_EQ(dialog->state(), ShareSessionViewController::kStateProcessed);
    EXPECT_EQ(dialog->navigationItem().leftBarButtonItem(), nullptr);
    ASSERT_TRUE(settle());
    EXPECT_FALSE(ride->isTransferCompleted());
}

TEST_F(ShareDialog, ARiderWithoutAnAccountIsSentToTheLogin) {
    delegate->user->setIsLocal(true);
    auto dialog = present(true);
    EXPECT_EQ(std::dynamic_pointer_cast<ShareSessionActionInfo>(dialog->actionAt({0, 0}))->detailText(),
              "Unavailable, please touch to log in.");
    dialog->tableViewDidSelectRowAtIndexPath(*dialog->tableView(), {0, 0});
    EXPECT_EQ(delegate->logoutCalls, 1);
    EXPECT_EQ(opener->presentedViewController(), nullptr);
    EXPECT_TRUE(service.requestsTo("/runsessions/v2/upload").empty());
}

// A service that never answers is given up after half a second, not twenty.
class ShareDialogWithQuickLimit : public ShareDialog {
protected:
    testsupport::ConfigOverride limit{
        {{TwitterModule::kTimeoutConfigKey, "0.5"}, {FacebookModule::kTimeoutConfigKey, "0.5"}}, "share-dialog-limit"};
};

// The automatic post to the microblogging service failing, whichever way: its row's spinner
// ends, the dialog says why, and the run ends ("Done" on, the rows to tap shown).
TEST_F(ShareDialogWithQuickLimit, AFailedMicroblogPostEndsItsRowAndTheRun) {
    enableTwitter();
    settings->setTwitterPostMode(0);
    std::vector<std::string> cancelled;
    bag.add(platform::NotificationCenter::defaultCenter().addObserver(
        kNotifyTwitterUpdateCanceled, nullptr,
        [&](const platform::Notification& n) { cancelled.push_back(n.userObject().toString()); }));
    struct Case {
        bool answers;
        const char* said;
    };
    int next = 100;
    for (const Case& c : {Case{true, "Twitter: Server error 500"}, Case{false, "Twitter: Timed out"}}) {
        SCOPED_TRACE(c.said);
        // A new ride each time: one already uploaded is not posted automatically.
        ride = ridetest::makeRide(30);
        ride->setLokalSessionID(next++);
        rides->addRide(ride->lokalSessionID());
        microblog.answerEveryCallWith(c.answers ? 500 : 0);
        microblog.neverAnswer(!c.answers);
        cancelled.clear();
        auto dialog = present(true);
        ASSERT_EQ(dialog->automaticShareActions().size(), 1u);
        auto post = dialog->automaticShareActions()[0];
        ASSERT_TRUE(processed(*dialog)) << "the run never ended";
        EXPECT_EQ(cancelled.size(), 1u);
        EXPECT_EQ(post->state(), ShareSessionAction::kStateManual);
        EXPECT_EQ(post->tableViewCell()->accessoryView(), nullptr);  // no spinner left
        EXPECT_TRUE(dialog->dismissButton()->isEnabled());
        auto said = ui::ActivityOverlayView::overlayIn(*dialog->navigationController()->view());
        ASSERT_NE(said, nullptr);
        EXPECT_EQ(said->kind(), ui::ActivityOverlayView::Kind::Error);
        EXPECT_EQ(said->text(), c.said);
        EXPECT_EQ(titles(*dialog, 1), (Titles{"Twitter", "Facebook", "Mail"}));
        opener->dismissViewController(false);
        platform::MainLoop::main().runUntilIdle();
    }
    EXPECT_TRUE(microblog.statuses().empty());
}

// The automatic post to the social network failing, whichever way: its row's spinner ends, the
// dialog says why, and the run ends ("Done" on, the rows to tap shown). A refused post asks for
// the post permissions first; the rider refusing them on the login page ends it too.
TEST_F(ShareDialogWithQuickLimit, AFailedSocialNetworkPostEndsItsRowAndTheRun) {
    connectFacebook();
    settings->setFacebookPostMode(0);
    struct Case {
        int status;  // every graph call answered with it; 0: accepted and never answered
        const char* said;
    };
    int next = 200;
    for (const Case& c : {Case{500, "Facebook: Server error 500"}, Case{0, "Facebook: Timed out"},
                          Case{403, "Facebook: Not connected"}}) {
        SCOPED_TRACE(c.said);
        ride = ridetest::makeRide(30);
        ride->setLokalSessionID(next++);
        rides->addRide(ride->lokalSessionID());
        network.answerEveryCallWith(c.status);
        network.neverAnswer(c.status == 0);
        const std::size_t loginsBefore = opened.size();
        auto dialog = present(true);
        ASSERT_EQ(dialog->automaticShareActions().size(), 1u);
        auto post = dialog->automaticShareActions()[0];
        if (c.status == 403) {
            // The permission login's page opens; the rider refuses there.
            ASSERT_TRUE(pumpUntil([&] {
                platform::MainLoop::main().advance(0.05);
                return opened.size() == loginsBefore + 1;
            }));
            EXPECT_EQ(post->state(), ShareSessionAction::kStateWorking);
            postNotificationNameObjectUserObject(kNotifyFacebookWithNewCredentialsWithUrl, nullptr,
                                                 platform::Value(network.deny(opened.back())));
        }
        ASSERT_TRUE(processed(*dialog)) << "the run never ended";
        EXPECT_EQ(post->state(), ShareSessionAction::kStateManual);
        EXPECT_EQ(post->tableViewCell()->accessoryView(), nullptr);  // no spinner left
        EXPECT_TRUE(dialog->dismissButton()->isEnabled());
        auto said = ui::ActivityOverlayView::overlayIn(*dialog->navigationController()->view());
        ASSERT_NE(said, nullptr);
        EXPECT_EQ(said->kind(), ui::ActivityOverlayView::Kind::Error);
        EXPECT_EQ(said->text(), c.said);
        EXPECT_EQ(titles(*dialog, 1), (Titles{"Facebook", "Twitter", "Mail"}));
        opener->dismissViewController(false);
        platform::MainLoop::main().runUntilIdle();
        network.neverAnswer(false);
    }
    EXPECT_TRUE(network.posts().empty());
}

}  // namespace
