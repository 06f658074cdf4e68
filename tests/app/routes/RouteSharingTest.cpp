// The route detail screen's share button against the stand-ins: the social-network post, the
// microblog post and the mail, without an account, with a missing permission and when a post
// fails.
#include <gtest/gtest.h>

#include <algorithm>

#include "../share/ShareTestSupport.h"
#include "app/routes/KVURoutesDetailViewController.h"
#include "app/tools/Tools.h"
#include "framework/records/KVFRoute.h"
#include "ui/AlertView.h"
#include "ui/MailComposeViewController.h"

namespace {

class RouteSharing : public sharetest::ShareTest {
protected:
    void SetUp() override {
        ShareTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the rest would run on a half-built fixture.
        if (HasFatalFailure()) return;
        start();
        // One recorder listens for both route notifications and keeps them in order of arrival. It
        // has to be in place before a tap, because notifications sent earlier would be missed.
        for (const char* name : {kNotifyFacebookUpdateWithRouteId, kNotifySendTwitterStatusUpdateWithRouteId})
            platform::NotificationCenter::defaultCenter().observe(bag, name, nullptr,
                                                                  [this](const platform::Notification& n) { posted.push_back(n); });
        route = KVFRoute::createTemporaryEntity();
        route->setName("Col de la Croix");
        route->setGlobalRouteId("r-42");
        // The mail test relies on these two values: 42300 is written there as 42.3 km and 1234 as
        // 1,230 m.
        route->setDistance(42300);
        route->setElevationGain(1234);
        screen = std::make_shared<KVURoutesDetailViewController>();
        screen->setRoute(route);
        show(screen);
        // The switch is static and outlives a test, so it is set here and again in TearDown. One
        // test turns it off, and the next must not inherit that.
        ui::MailComposeViewController::setCanSendMail(true);
    }
    void TearDown() override {
        screen.reset();
        ui::MailComposeViewController::setCanSendMail(true);
        ShareTest::TearDown();
    }
    // The reference belongs to the screen, so it must not be used after TearDown has reset
    // `screen`.
    KVURouteSharing& sharing() { return *screen->sharing(); }
    // Taps the share button, then the icon at `index` (0 social network, 1 microblog, 2 mail).
    void tapIcon(int index) {
        // The icon is chosen by calling the panel directly, not by a touch. Work queued on the
        // main loop is run before returning, so callers can check at once whatever needs no answer
        // from a service.
        sharing().shareButton()->trigger();
        ASSERT_EQ(sharing().sharePanel()->numberOfItemsInSection(), 3);
        sharing().sharePanel()->didSelectItemAtIndex(index);
        platform::MainLoop::main().runUntilIdle();
    }
    std::shared_ptr<ui::ActivityOverlayView> overlay() const { return ui::ActivityOverlayView::overlayIn(*window); }
    // The share object may still hold a sheet that has been closed, so having one is not enough:
    // it counts as shown while it has a superview.
    bool sheetShown() const { return sharing_sheet() && sharing_sheet()->superview() != nullptr; }
    std::shared_ptr<IconActionSheet> sharing_sheet() const { return screen->sharing()->sharePanel(); }
    std::vector<std::string> routeIdsPosted(const char* name) const {
        std::vector<std::string> ids;
        // Filtering by name keeps the two ways apart, so an id sent to the wrong network shows up
        // as a missing entry in the list the test reads.
        for (const auto& n : posted)
            if (n.name == name) ids.push_back(n.userObject()["routeId"].toString());
        return ids;
    }

    std::shared_ptr<KVFRoute> route;
    std::shared_ptr<KVURoutesDetailViewController> screen;
};

TEST_F(RouteSharing, TheSheetOffersTheThreeWaysUnderTheShareButton) {
    EXPECT_EQ(screen->navigationItem().rightBarButtonItem(), sharing().shareButton());
    sharing().shareButton()->trigger();
    // Holding the first sheet keeps it alive until the end, so the last comparison is between two
    // living objects and cannot be misled by a reused address.
    const auto first = sharing().sharePanel();
    std::vector<std::string> titles;
    for (const auto& e : first->blocks()) titles.push_back(e.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Facebook", "Twitter", "Mail"}));
    EXPECT_TRUE(sheetShown());
    // A second tap replaces the sheet.
    first->dismiss();
    sharing().shareButton()->trigger();
    EXPECT_NE(sharing().sharePanel(), first);
}

TEST_F(RouteSharing, WithoutAnAccountEachWayExplainsWhereToAddOneAndSendsNothing) {
    // Mail is the one way that SetUp leaves ready, so it has to be switched off here. The two
    // networks are simply not connected in this test.
    ui::MailComposeViewController::setCanSendMail(false);
    const std::pair<int, const char*> cases[] = {
        {0, "You have to provide an account to share on Facebook. You can do this in the settings."},
        {1, "You have to provide an account to share on Twitter. You can do this in the settings."},
        {2, "You have to provide an account to share via Mail. You can do this in the settings of your phone."},
    };
    for (const auto& [icon, text] : cases) {
        SCOPED_TRACE(icon);
        tapIcon(icon);
        const auto alerts = ui::AlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->title(), "");
        EXPECT_EQ(alerts[0]->message(), text);
        ASSERT_EQ(alerts[0]->numberOfButtons(), 1);
        EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "Dismiss");
        // The alert must be closed before the next round, which again expects exactly one visible
        // alert.
        alerts[0]->pressButton(0);
        EXPECT_EQ(overlay(), nullptr);
        EXPECT_EQ(screen->presentedViewController(), nullptr);
    }
    // Checked after the loop, so a single stray post from any of the three ways fails the test.
    EXPECT_TRUE(posted.empty());
    EXPECT_TRUE(network.posts().empty());
}

TEST_F(RouteSharing, ASocialNetworkPostGoesOutWithTheRouteIdAndClosesTheSheet) {
    connectFacebook();
    settings->setFacebookPostMode(0);
    tapIcon(0);
    EXPECT_EQ(routeIdsPosted(kNotifyFacebookUpdateWithRouteId), (std::vector<std::string>{"r-42"}));
    ASSERT_NE(overlay(), nullptr);
    EXPECT_EQ(overlay()->kind(), ui::ActivityOverlayView::Kind::Activity);
    // The two conditions are awaited together, so the test does not depend on whether the post
    // arrives or the sheet closes first.
    ASSERT_TRUE(pumpUntilDone([&] { return !network.posts().empty() && !sheetShown(); }));
    // With the permission already granted, the share must go straight out without the detour of
    // asking for it.
    EXPECT_FALSE(sharing().requestedPostPermissions());
    EXPECT_EQ(count(kNotifyFacebookStatusUpdateDone), 1u);
}

TEST_F(RouteSharing, AMissingPostPermissionIsAskedForAndTheShareFollowsWithoutASecondTap) {
    connectFacebook();
    // The token still works, but the post permission is gone.
    facebook->setPermissionsForAccessToken(std::vector<std::string>{"email"}, facebook->facebook()->accessToken());
    ASSERT_FALSE(facebook->postPermissionsGranted());
    ASSERT_TRUE(facebook->isConnected());
    settings->setFacebookPostMode(0);
    // Pages opened while connecting are dropped, so that `opened.back()` below is the permission
    // page this tap asked for.
    opened.clear();
    tapIcon(0);
    EXPECT_TRUE(sharing().requestedPostPermissions());
    // The share is held back while the permission is open; the route id goes out after the
    // approval.
    EXPECT_TRUE(routeIdsPosted(kNotifyFacebookUpdateWithRouteId).empty());
    ASSERT_FALSE(opened.empty());
    // The approval now includes the permission to post and is handed in as a credentials
    // notification. The main loop is not run before the next check, so the waiting share must have
    // been sent by the time this call returns.
    postNotificationNameObjectUserObject(kNotifyFacebookWithNewCredentialsWithUrl, nullptr,
                                         platform::Value(network.approve(opened.back(), {"email", "user_birthday", "publish_actions"})));
    EXPECT_EQ(routeIdsPosted(kNotifyFacebookUpdateWithRouteId), (std::vector<std::string>{"r-42"}));
    ASSERT_TRUE(pumpUntilDone([&] { return !network.posts().empty(); }));
}

TEST_F(RouteSharing, AFailedPostShowsNoConnectionAndKeepsTheSheetForAnotherTry) {
    connectFacebook();
    settings->setFacebookPostMode(0);
    // The failure is scripted at the route service, which is asked before the network gets
    // anything. That is why the network's list of posts stays empty at the end.
    service.script("POST /socialMedia/v2/route/facebook", testsupport::FakeWebService::Scripted::answered(500));
    tapIcon(0);
    // An overlay alone proves nothing, as a running share shows one of kind Activity. The wait is
    // for the kind to become Error.
    ASSERT_TRUE(pumpUntilDone([&] { return overlay() && overlay()->kind() == ui::ActivityOverlayView::Kind::Error; }));
    EXPECT_EQ(overlay()->text(), "No Connection");
    EXPECT_TRUE(sheetShown());
    EXPECT_TRUE(network.posts().empty());
}

TEST_F(RouteSharing, AForbiddenAnswerAsksForThePermissionOnceThenReportsNoConnection) {
    connectFacebook();
    settings->setFacebookPostMode(0);
    // A real share runs first and succeeds, so the refusals passed in below reach an object that
    // has a share behind it and has not yet asked for the permission.
    tapIcon(0);
    ASSERT_TRUE(pumpUntilDone([&] { return !network.posts().empty(); }));
    platform::social::SocialGraphRequest request("me/feed", {}, "POST", {});
    const platform::social::RequestError forbidden{403, "forbidden", {}};
    opened.clear();
    // The refusal is given straight to the callback. The first 403 sets the requested flag and
    // opens one page; with the flag set, the second 403 opens none and ends in the error overlay,
    // so the rider is not sent round in a loop.
    sharing().facebookModuleRequestDidFailWithError(*facebook, request, forbidden);
    EXPECT_TRUE(sharing().requestedPostPermissions());
    EXPECT_EQ(opened.size(), 1u);
    // The second refusal is not asked about again.
    sharing().facebookModuleRequestDidFailWithError(*facebook, request, forbidden);
    EXPECT_EQ(opened.size(), 1u);
    ASSERT_NE(overlay(), nullptr);
    EXPECT_EQ(overlay()->kind(), ui::ActivityOverlayView::Kind::Error);
    EXPECT_EQ(overlay()->text(), "No Connection");
}

TEST_F(RouteSharing, AMicroblogPostSendsTheIdInADictionaryAndAFailedOneSaysWhy) {
    enableTwitter();
    service.script("POST /socialMedia/v2/route/twitter",
                   testsupport::FakeWebService::Scripted::answered(200, R"({"message": "A fine climb"})"));
    settings->setTwitterPostMode(0);
    tapIcon(1);
    ASSERT_EQ(routeIdsPosted(kNotifySendTwitterStatusUpdateWithRouteId), (std::vector<std::string>{"r-42"}));
    ASSERT_TRUE(pumpUntilDone([&] { return count(kNotifyTwitterUpdateDone) == 1; }));
    // The engine is given time to finish its own work before the list of statuses is read.
    twitter->twitterEngine()->waitUntilIdle();
    EXPECT_EQ(microblog.statuses().size(), 1u);
    EXPECT_TRUE(pumpUntilDone([&] { return !sheetShown(); }));

    // A post that fails arrives as a cancellation with its reason: the wait ends saying it, and the
    // sheet stays for another try.
    const std::pair<int, const char*> failures[] = {{403, "Credentials Wrong"}, {500, "Server error 500"}};
    for (const auto& [status, reason] : failures) {
        SCOPED_TRACE(status);
        microblog.failNextStatus(status);
        tapIcon(1);
        ASSERT_TRUE(pumpUntilDone([&] { return overlay() && overlay()->kind() == ui::ActivityOverlayView::Kind::Error; }));
        EXPECT_EQ(overlay()->text(), reason);
        EXPECT_TRUE(sheetShown());
        // The old error has to vanish before the next round, or the wait for an Error overlay
        // would be met at once by the previous reason.
        ASSERT_TRUE(pumpUntilDone([&] { return overlay() == nullptr; }));
    }
    // Still the one status from the first share: neither failed try left anything behind.
    EXPECT_EQ(microblog.statuses().size(), 1u);
}

TEST_F(RouteSharing, TheMailNamesTheRouteAndOnlyASentMailCounts) {
    tapIcon(2);
    // The cast gives null both when nothing is presented and when it is some other screen, so one
    // assertion covers the two.
    auto* mail = dynamic_cast<ui::MailComposeViewController*>(screen->presentedViewController());
    ASSERT_NE(mail, nullptr);
    const std::string app = Tools::bundleDisplayName();
    EXPECT_TRUE(mail->toRecipients().empty());
    // The name, distance and app name are joined here: 42300 becomes "42.3 km". In the body the
    // gain of 1234 is rounded to tens, giving "1,230 m".
    EXPECT_EQ(mail->subject(), "Col de la Croix, a 42.3 km route from " + app);
    EXPECT_TRUE(mail->isBodyHTML());
    EXPECT_EQ(mail->messageBody(), "Have a look at this route from " + app +
                                       ":<br/>Distance: 42.3 km<br/>Elevation Gain: 1,230 m<br/>http://www.example.com/routes/r-42<br/>");
    EXPECT_TRUE(pumpUntilDone([&] { return !sheetShown(); }));

    const std::pair<ui::MailComposeResult, std::size_t> cases[] = {
        {ui::MailComposeResult::Cancelled, 0}, {ui::MailComposeResult::Saved, 0}, {ui::MailComposeResult::Sent, 1}};
    // The event list keeps growing through the test, so each round compares the count before and
    // after instead of expecting a fixed total.
    const auto done = [] {
        const auto names = usageEvents();
        return static_cast<std::size_t>(std::count(names.begin(), names.end(), "Share.Route.Mail.Done"));
    };
    for (const auto& [result, events] : cases) {
        const std::size_t before = done();
        // The first round uses the mail sheet opened at the top of the test; later rounds find
        // none presented and open their own.
        if (!screen->presentedViewController()) tapIcon(2);
        auto* sheet = dynamic_cast<ui::MailComposeViewController*>(screen->presentedViewController());
        ASSERT_NE(sheet, nullptr);
        sheet->finish(result);
        // The mail sheet must be gone before the next round, which would otherwise take the
        // finished one for a fresh one.
        ASSERT_TRUE(pumpUntilDone([&] { return screen->presentedViewController() == nullptr; }));
        EXPECT_EQ(done() - before, events);
    }
}

}  // namespace
