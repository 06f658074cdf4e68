// The share actions on their own: the photo upload one at a time, the mail's text, the
// competition answer, the social-network post refused for want of permission, the
// microblogging action without an account, and the information row without a target.
#include "ShareTestSupport.h"
#include "app/share/ShareSessionActionCompetition.h"
#include "app/share/ShareSessionActionCreateCompetition.h"
#include "app/share/ShareSessionActionHeartrate.h"
#include "app/share/ShareSessionActionFacebook.h"
#include "app/share/ShareSessionActionGeoImages.h"
#include "app/share/ShareSessionActionInfo.h"
#include "app/share/ShareSessionActionMail.h"
#include "app/share/ShareSessionActionTwitter.h"
#include "app/share/ShareSessionActionUpload.h"
#include "app/social/SocialNetworkSettingsTableViewController.h"
#include "framework/records/KVUser.h"
#include "framework/server/KVServerSocialPostContent.h"
#include "platform/Json.h"

namespace {

using sharetest::ShareTest;

// Exercises each share action directly, without the dialog that normally runs it. A test builds
// one action around the fixture's ride, starts it with runAction or feeds a result straight into
// its callback, and then checks the state, the title and what was sent. Actions that talk to a
// service stay in the working state until the main loop delivers the answer, so those tests pump
// before checking. Counts of notifications add up over a whole test, which is why later checks
// expect the earlier ones to be included.
class ShareActions : public ShareTest {
protected:
    void SetUp() override {
        ShareTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check start() would run on a half-built fixture.
        if (HasFatalFailure()) return;
        start();
    }
};

TEST_F(ShareActions, PhotosGoOneAtATimeAndThoseOnTheServiceAreSkipped) {
    // The last argument marks this photo as already on the service, so the action has three photos
    // but only two to send.
    rides->addPhoto(ride->lokalSessionID(), "a.jpg", "jpeg-a", true);
    rides->addPhoto(ride->lokalSessionID(), "b.jpg", "jpeg-b");
    rides->addPhoto(ride->lokalSessionID(), "c.jpg", "jpeg-c");
    auto action = std::make_shared<ShareSessionActionGeoImages>(ride, rides->photos());
    std::vector<std::string> titles;
    platform::ObserverBag reloads;
    // The title changes while the run goes on, so it is recorded at each table reload; reading it
    // after the run would show only the last value.
    platform::NotificationCenter::defaultCenter().observe(reloads, kNotifyReloadShareSessionTable, nullptr,
                                                          [&](const platform::Notification&) { titles.push_back(action->title()); });
    EXPECT_EQ(action->title(), "Images");
    action->runAction();
    EXPECT_EQ(action->state(), ShareSessionAction::kStateWorking);
    ASSERT_TRUE(pumpUntilDone([&] { return action->state() == ShareSessionAction::kStateDone; }));
    // The number is the photo's place in the whole list, not among those sent: a.jpg is skipped
    // without a reload, so the titles start at 2/3 and never show 1/3.
    EXPECT_EQ(titles, (std::vector<std::string>{"Image 2/3", "Image 3/3"}));
    EXPECT_EQ(service.requestsTo("/assets/upload").size(), 2u);
    for (const auto& photo : rides->photos()) EXPECT_TRUE(photo->isUploaded()) << photo->fileName();
    // One stored update for each photo newly sent; the skipped one is not written again.
    EXPECT_EQ(rides->photoUpdates(), 2);
    EXPECT_EQ(count(kNotifyShareSessionActionDone), 1u);

    // Nothing to send: done at once.
    auto none = std::make_shared<ShareSessionActionGeoImages>(ride, std::vector<std::shared_ptr<KVGeoImage>>{});
    // With an empty list the action finishes inside runAction, so the state is checked without
    // pumping. The done count is 2 because the first action's notification is still in it.
    none->runAction();
    EXPECT_EQ(none->state(), ShareSessionAction::kStateDone);
    EXPECT_EQ(count(kNotifyShareSessionActionDone), 2u);
}

TEST_F(ShareActions, TheMailNamesTheRideInTheRidersUnitsAndLinksOnlyWhatHasAnId) {
    // 1609.344 m is exactly one mile, so the same ride must read 1.00 mi or, rounded, 1.61 km.
    ride->setDistanceInMeter(1609.344f);
    ride->setDurationInMilliseconds(3'723'900);
    struct Case {
        bool metric;
        std::int64_t rideId;
        std::uint64_t userId;
        const char* distance;
        bool rideLink, profileLink;
    };
    // Both -1 and 0 stand for "no id", for the ride and for the rider. The user id is unsigned, so
    // -1 becomes the largest 64-bit value and a plain "greater than zero" test would wrongly give
    // it a profile link.
    const Case cases[] = {
        {true, -1, 0, "Distance: 1.61 km<br />", false, false},
        {false, 0, static_cast<std::uint64_t>(-1), "Distance: 1.00 mi<br />", false, false},
        {true, 4711, 42, "Distance: 1.61 km<br />", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        settings->setIsMetric(c.metric);
        ride->setGlobalSessionID(c.rideId);
        delegate->user->setGlobalId(c.userId);
        ShareSessionActionMail mail(ride);
        const std::string body = mail.mailBody();
        EXPECT_EQ(mail.mailSubject(), "You have been challenged ...");
        EXPECT_NE(body.find(c.distance), std::string::npos) << body;
        EXPECT_NE(body.find("Duration: "), std::string::npos);
        // Six line breaks in a row appear only when both links are left out and nothing stands
        // between the surrounding breaks; either link would split the run.
        EXPECT_EQ(body.find("<br /><br /><br /><br /><br /><br />") != std::string::npos, !c.rideLink && !c.profileLink) << body;
        // Comparing "found" with the expected flag checks both directions: the link must be there
        // for ride 4711 and must be absent for the other two cases.
        EXPECT_EQ(body.find("View my session at <a href='http://www.example.com/sport-sessions/4711'>"
                            "http://www.example.com/sport-sessions/4711</a>.") != std::string::npos,
                  c.rideLink);
        EXPECT_EQ(body.find("<a href='http://www.example.com/users/42'>") != std::string::npos, c.profileLink);
        EXPECT_NE(body.find("for free <a href='http://www.example.com'>http://www.example.com</a>."), std::string::npos);
    }
}

TEST_F(ShareActions, ACompetitionAnswerShowsTheRankOnlyWhenTheServiceRankedTheRide) {
    struct Case {
        platform::Value answer;
        const char* title;
        int rank;
    };
    // The first answer carries a rank of 5 but a status code other than 0, so the rank must be
    // ignored. The null answer shows that a reply without any content still ends the action with
    // rank 0.
    const Case cases[] = {
        {platform::Dictionary{{"statusCode", 3}, {"rank", 5}}, "Competition", 0},
        {platform::Dictionary{{"statusCode", 0}, {"rank", 5}}, "You have ranked", 5},
        {platform::Value(), "Competition", 0},
    };
    for (const Case& c : cases) {
        auto action = std::make_shared<ShareSessionActionCompetition>(ride);
        // The callback is called without runAction, so only the reading of the answer is tested
        // and no request is needed.
        action->uploadCompetitonSuccessDone(c.answer);
        EXPECT_EQ(action->title(), c.title);
        EXPECT_EQ(action->rank(), c.rank);
        EXPECT_EQ(action->state(), ShareSessionAction::kStateDone);
        if (c.rank) EXPECT_EQ(action->tableViewCell()->detailTextLabel()->text(), "5");
    }
}

TEST_F(ShareActions, ACompetitionRideAttendsItsCompetitionAndShowsTheServicesRank) {
    // The competition already has one ranked ride, so the ride that joins is expected in second
    // place; a rank of 1 would mean the existing entry was not counted.
    service.withStore([](testsupport::FakeWebService::Store& s) {
        s.competitions = platform::json::parse(R"([{"id": 31, "statusId": 2,
            "ranking": [{"id": 301, "rank": 1, "runSessionId": 5001}]}])").value();
        return 0;
    });
    // Both ids are needed before the run: the competition id forms the request's path, and the
    // ride's id on the service is what the request sends.
    ride->setGlobalCompetitionId(31);
    ride->setGlobalSessionID(6001);
    auto action = std::make_shared<ShareSessionActionCompetition>(ride);
    action->runAction();
    EXPECT_EQ(action->state(), ShareSessionAction::kStateWorking);
    ASSERT_TRUE(pumpUntilDone([&] { return action->state() == ShareSessionAction::kStateDone; }));
    auto sent = service.requestsTo("/competitions/31/attend");
    std::erase_if(sent, [](const auto& r) { return r.status == 401; });  // met a login first
    ASSERT_EQ(sent.size(), 1u);
    // The ride id travels as the string "6001", not as a number, and this comparison would fail on
    // a number.
    EXPECT_EQ(sent[0].json(), platform::Value(platform::Dictionary{{"runSessionId", "6001"}}));
    EXPECT_EQ(action->title(), "You have ranked");
    EXPECT_EQ(action->rank(), 2);
    EXPECT_EQ(action->tableViewCell()->detailTextLabel()->text(), "2");
}

TEST_F(ShareActions, APostRefusedForPermissionAsksOnceRepeatsOnceThenWaitsForATap) {
    connectFacebook();
    // The module's own post of the ride stays out of this test.
    service.script("POST /socialMedia/v2/sportSession/facebook", testsupport::FakeWebService::Scripted::answered(500));
    auto action = ShareSessionActionFacebook::make(ride);
    action->setIsManual(true);
    action->runAction();
    EXPECT_EQ(action->state(), ShareSessionAction::kStateWorking);
    ASSERT_EQ(count(kNotifyFacebookUpdateWithSessionObject), 1u);
    EXPECT_EQ(posted.back().userObject(), platform::Value(platform::Dictionary{{"localSessionId", ride->lokalSessionID()}}));

    platform::social::SocialGraphRequest request("me/feed", {}, "POST", {});
    // Logins are counted from here, so any page opened while the account was being connected does
    // not matter.
    const std::size_t logins = opened.size();
    // The first 403 does not end the row. It opens a login for the missing permission and
    // remembers having asked, which is what limits the asking to once.
    action->facebookModuleRequestDidFailWithError(*facebook, request, {403, "refused", {}});
    EXPECT_EQ(opened.size(), logins + 1);  // the permission login
    EXPECT_TRUE(action->requestedPostPermissions());
    // A successful login repeats the post by itself, without a second runAction, hence the second
    // update notification.
    action->facebookModuleLoginDidSucceed(*facebook);
    EXPECT_EQ(count(kNotifyFacebookUpdateWithSessionObject), 2u);  // repeated once
    // The permission was already asked for, so this refusal opens no further login and returns the
    // row to manual; otherwise a rider who keeps being refused would go round in a loop.
    action->facebookModuleRequestDidFailWithError(*facebook, request, {403, "refused", {}});
    EXPECT_EQ(opened.size(), logins + 1);
    EXPECT_EQ(action->state(), ShareSessionAction::kStateManual);

    // A row that is not posting takes no other post's result for its own.
    action->facebookModuleRequestDidSucceed(*facebook, platform::Dictionary{{"id", "post-9"}});
    EXPECT_EQ(action->state(), ShareSessionAction::kStateManual);
    // The same success call that was ignored while the row was manual is accepted now, because the
    // tap has put the row back to working.
    action->runAction();
    action->facebookModuleRequestDidSucceed(*facebook, platform::Dictionary{{"id", "post-9"}});
    EXPECT_EQ(action->state(), ShareSessionAction::kStateDone);
    EXPECT_EQ(count(kNotifyReloadShareSessionTable), 1u);  // manual: the table redraws, no run moves on
    EXPECT_EQ(count(kNotifyShareSessionActionDone), 0u);
}

// A post that ends without reaching the graph, or that the rider cancels in the editor, ends
// the automatic row as a failed request does: the run goes on, the row waits for a tap.
TEST_F(ShareActions, AFacebookPostThatEndsUnpostedLetsTheRunGoOn) {
    connectFacebook();
    settings->setFacebookPostMode(1);  // the editor first
    const std::function<void()> ends[] = {
        [&] { facebook->didCancelEditing(); },
        // Prepared without an address to post to.
        [&] {
            facebook->fbPostContentReceived(platform::Value::object(KVServerFacebookPostContent::contentWithDictionary(
                platform::Dictionary{{"post", platform::Dictionary{}}})));
        },
    };
    // Each ending must add exactly one done notification to the running total: 1 after the first,
    // 2 after the second. Two for one ending would move a run on twice.
    std::size_t runs = 0;
    for (const auto& end : ends) {
        // A fresh action is needed for each ending, since an automatic row turns manual once its
        // post has failed.
        auto action = ShareSessionActionFacebook::make(ride);
        action->runAction();
        ASSERT_EQ(action->state(), ShareSessionAction::kStateWorking);
        end();
        EXPECT_EQ(action->state(), ShareSessionAction::kStateManual);
        EXPECT_TRUE(action->isManual());
        EXPECT_EQ(count(kNotifyShareSessionActionDone), ++runs);
    }
    EXPECT_TRUE(network.posts().empty());
}

TEST_F(ShareActions, WithoutAnAccountTheTwitterRowOpensTheSocialScreenAndPostsOnceItIsAccepted) {
    auto root = std::make_shared<ui::ViewController>();
    auto nav = show(root);
    auto action = std::make_shared<ShareSessionActionTwitter>(ride);
    action->setViewcontroller(root);
    action->setIsManual(true);
    action->runAction();
    platform::MainLoop::main().advance(1);
    // This is a plain pointer to a screen held by the navigation stack. The screen is gone from
    // the top once the account is accepted, so it must not be used after that.
    auto* screen = dynamic_cast<SocialNetworkSettingsTableViewController*>(nav->topViewController());
    ASSERT_NE(screen, nullptr);
    // While the account is missing the row stays manual rather than working, and no update is
    // requested yet.
    EXPECT_EQ(action->state(), ShareSessionAction::kStateManual);
    EXPECT_EQ(count(kNotifySendTwitterStatusUpdateWithSessionObject), 0u);

    // The status text comes from this answer, so the microblog must receive exactly "Rode 4 km".
    service.script("POST /socialMedia/twitter/sportSession",
                   testsupport::FakeWebService::Scripted::answered(200, R"({"post": "Rode 4 km"})"));
    screen->twitterUsername()->setText("ada");
    screen->twitterPassword()->setText("pw");
    // Return in the password field submits the account. The row then posts without being run
    // again, which the wait for the done state below relies on.
    screen->textFieldShouldReturn(*screen->twitterPassword());
    ASSERT_TRUE(pumpUntilDone([&] { return action->state() == ShareSessionAction::kStateDone; }));
    twitter->twitterEngine()->waitUntilIdle();
    EXPECT_EQ(nav->topViewController(), root.get());
    EXPECT_EQ(microblog.statuses(), (std::vector<std::string>{"Rode 4 km"}));
    // The update names the ride by its bare local id, whereas the social-network post wraps that
    // id in a dictionary.
    EXPECT_EQ(posted.at(0).userObject(), platform::Value(ride->lokalSessionID()));

    // A refused update leaves the row to be tapped again.
    microblog.failNextStatus(403);
    // The account exists now, so this run posts at once. The row was done before, so waiting for
    // manual cannot succeed on an old state.
    action->runAction();
    ASSERT_TRUE(pumpUntilDone([&] { return action->state() == ShareSessionAction::kStateManual; }));
}

TEST_F(ShareActions, AnInformationRowWithoutATargetIsDoneWhenRun) {
    auto info = std::make_shared<ShareSessionActionInfo>();
    EXPECT_EQ(info->state(), ShareSessionAction::kStateManual);
    EXPECT_EQ(info->tableViewCell()->reuseIdentifier(), "infoAction");
    info->runAction();
    EXPECT_EQ(info->state(), ShareSessionAction::kStateDone);
    ASSERT_EQ(count(kNotifyShareSessionActionDone), 1u);
    // The sender is the action itself, which lets a listener tell its own row's end from that of
    // another action.
    EXPECT_EQ(posted.back().sender, info.get());
}

TEST_F(ShareActions, TheActionsNoScreenCreatesStillDoTheirWork) {
    // The heart-rate trace goes to the ride on the service, so the ride goes first.
    auto upload = std::make_shared<ShareSessionActionUpload>(ride);
    upload->runAction();
    ASSERT_TRUE(pumpUntilDone([&] { return upload->state() == ShareSessionAction::kStateDone; }));
    auto heart = std::make_shared<ShareSessionActionHeartrate>(ride);
    EXPECT_EQ(heart->title(), "Heart Rate");
    heart->runAction();
    ASSERT_TRUE(pumpUntilDone([&] { return heart->state() == ShareSessionAction::kStateDone; }));
    // The path contains the ride's id on the service, which the upload above has to set first.
    EXPECT_EQ(service.requestsTo("/runsessions/" + std::to_string(ride->globalSessionID()) + "/heartrate").size(), 1u);

    // Creating a competition needs an account.
    for (bool local : {false, true}) {
        // The signed-in rider comes first and must see no alert; only the rider with a local
        // account is asked to log in.
        delegate->user->setIsLocal(local);
        auto create = std::make_shared<ShareSessionActionCreateCompetition>(ride);
        create->runAction();
        const auto alerts = ui::AlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), local ? 1u : 0u);
        if (local) {
            EXPECT_EQ(alerts[0]->title(), "Please log in");
            // Pressing the button closes the alert, so none stays visible when the test ends.
            alerts[0]->pressButton(0);
        }
    }
}

}  // namespace
