// The ride tab's start road: sport type, live tracking, a position fix and the countdown, each
// question ending the request and its answer posting the next one.
#include "RideTabTestSupport.h"

#include "framework/common/KVSportTypesHelper.h"
#include "platform/social/SocialGraphSession.h"
#include "support/WindowTouches.h"
#include "support/social/FakeSocialNetwork.h"

using namespace ridetab;

namespace {

struct StartCase {
    const char* name;
    bool askSport;       // lastSportType 1234
    int liveMode;        // liveTrackingMode of a signed-in rider
    bool fix;            // a usable position before the start
    int countdown;       // 0: off, else its length
    // What the rider meets, in order: "sport", "live", "gps", "countdown".
    std::vector<std::string> questions;
    bool liveTracked;
};

class StartRoad : public RideTabTest, public ::testing::WithParamInterface<StartCase> {};

}  // namespace

TEST_P(StartRoad, AsksWhatIsUnknownAndStartsTheRideAfterTheCountdown) {
    const StartCase& c = GetParam();
    signIn();
    settings->setLastSportType(c.askSport ? KVSportTypesHelper::kSportTypeAsk : 3);
    settings->setLiveTrackingMode(c.liveMode);
    settings->setLiveTrackingShareToSocialNetworks(false);
    settings->setCountdownOnStartEnabled(c.countdown > 0);
    settings->setCountdownDuration(c.countdown);
    showRoot();
    tab->setIsGPSAvailable(c.fix);

    std::vector<std::string> met;
    tab->startButton().simulateTap();
    loop().runUntilIdle();
    for (int step = 0; step < 6 && !sessions->sessionValid(); ++step) {
        if (auto chooser = tab->sportTypeChooser()) {
            met.push_back("sport");
            chooser->chooseSportType(4);
        } else if (auto live = tab->liveTrackingAlertView(); live && live->isVisible()) {
            met.push_back("live");
            EXPECT_EQ(live->message(), "Enable live tracking for this session?");
            live->pressButton(1);  // "Enable"
        } else if (auto gps = tab->gpsNotAvailableAlertView(); gps && gps->isVisible()) {
            met.push_back("gps");
            EXPECT_EQ(gps->title(), "Warning GPS not available");
            ASSERT_EQ(gps->numberOfButtons(), 2);
            gps->pressButton(1);  // "Continue"
        } else if (tab->countdownView()) {
            met.push_back("countdown");
            const std::int64_t before = loop().nowMs();
            // Covers the tab bar too.
            EXPECT_EQ(tab->countdownView()->superview(), root->mainTabBarController().view().get());
            loop().advance(c.countdown + 0.5);
            EXPECT_FALSE(tab->countdownView());
            EXPECT_TRUE(sessions->sessionValid());
            EXPECT_EQ(sessions->curSession()->startUnixTimeStampInMilliseconds() - before, c.countdown * 1000);
        }
        loop().runUntilIdle();
    }
    EXPECT_EQ(met, c.questions);
    ASSERT_TRUE(recording());
    EXPECT_EQ(sessions->curSession()->sportType(), c.askSport ? 4 : 3);
    EXPECT_EQ(LiveTrackingModule::sharedLiveTrackingModule()->liveTrackingEnabled(), c.liveTracked);
    EXPECT_EQ(count["kNotifyUserForceStart"], c.fix ? 0 : 1);
    EXPECT_TRUE(tab->isRunning());
    EXPECT_TRUE(root->isPauseSliderShown());
    EXPECT_FALSE(tab->actionButtonView().isInNoSessionMode());
}

INSTANTIATE_TEST_SUITE_P(
    Matrix, StartRoad,
    ::testing::Values(StartCase{"Nothing", false, 0, true, 0, {}, false},
                      StartCase{"SportAsked", true, 0, true, 0, {"sport"}, false},
                      StartCase{"LiveAsked", false, 2, true, 0, {"live"}, true},
                      StartCase{"LiveOn", false, 1, true, 0, {}, true},
                      StartCase{"NoFix", false, 0, false, 0, {"gps"}, false},
                      StartCase{"Countdown5", false, 0, true, 5, {"countdown"}, false},
                      StartCase{"Countdown15", false, 0, true, 15, {"countdown"}, false},
                      StartCase{"Countdown30", false, 0, true, 30, {"countdown"}, false},
                      StartCase{"Everything", true, 2, false, 15, {"sport", "live", "gps", "countdown"}, true}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

TEST_F(RideTabTest, TheOfflineRiderIsNeverAskedAboutLiveTracking) {
    settings->setLiveTrackingMode(2);
    showRoot();  // the headless delegate's rider is the local one
    ASSERT_TRUE(delegate->currentUser());
    EXPECT_TRUE(delegate->currentUser()->isLocal());
    startRideNow();
    EXPECT_FALSE(tab->liveTrackingAlertView());
    EXPECT_FALSE(LiveTrackingModule::sharedLiveTrackingModule()->liveTrackingEnabled());
}

TEST_F(RideTabTest, ThePermissionQuestionComesFirstAndDontAllowStillTracksLive) {
    signIn();
    settings->setLiveTrackingMode(1);
    settings->setLiveTrackingShareToSocialNetworks(true);
    showRoot();
    tab->setIsGPSAvailable(true);
    tab->startButton().simulateTap();
    loop().runUntilIdle();
    auto question = tab->liveTrackingAlertView();
    ASSERT_TRUE(question && question->isVisible());
    EXPECT_EQ(question->title(), "Permissions Required");
    question->pressButton(0);  // "Don't Allow"
    loop().runUntilIdle();
    EXPECT_TRUE(recording());
    EXPECT_TRUE(LiveTrackingModule::sharedLiveTrackingModule()->liveTrackingEnabled());
}

namespace {

// The rider asked whether to track live and post to the social network: "Enable" opens the
// network's login page, whose answer comes back through the address the program is opened with.
class SocialLoginOnStart : public RideTabTest {
protected:
    void SetUp() override {
        RideTabTest::SetUp();
        signIn();
        settings->setLiveTrackingMode(2);
        settings->setLiveTrackingShareToSocialNetworks(true);
        showRoot();
        tab->setIsGPSAvailable(true);
    }
    void pressStart() {
        ui::Window* shown = touches::shownIn(tab->startButton());
        ASSERT_TRUE(shown);
        touches::tapView(*shown, tab->startButton());
        loop().runUntilIdle();
    }
    // A tap through the window on the button of the question in front.
    void answer(const std::string& title) {
        auto alert = ui::AlertView::topAlert();
        ASSERT_TRUE(alert && alert->isVisible()) << "no question for " << title;
        EXPECT_EQ(alert->message(), "Enable live tracking for this session and post to Facebook?");
        touches::tapAlertButton(*alert, title);
        loop().runUntilIdle();
    }
    // "Enable": the login page is opened; answers its address.
    std::string enable() {
        const std::string before = platform::social::SocialGraphSession::lastOpenedURL();
        answer("Enable");
        const std::string page = platform::social::SocialGraphSession::lastOpenedURL();
        EXPECT_NE(page, before);
        EXPECT_NE(page.find("publish"), std::string::npos) << page;
        EXPECT_FALSE(sessions->sessionValid());
        return page;
    }
    static void comeBackWith(const std::string& address) {
        postNotificationNameObjectUserObject(kNotifyFacebookWithNewCredentialsWithUrl, nullptr, platform::Value(address));
        loop().runUntilIdle();
    }
    bool questionShown() const {
        auto alert = ui::AlertView::topAlert();
        return alert && alert->isVisible();
    }

    const std::vector<std::string> kPostPermissions{"user_birthday", "email", "publish_actions"};
    testsupport::FakeSocialNetwork network;
};

}  // namespace

// A refused login posts no new request: nothing starts and the next press asks again. The tab
// no longer listens, so a later login elsewhere starts nothing either.
TEST_F(SocialLoginOnStart, AFailedLoginStartsNothingAndTheNextPressAsksAgain) {
    pressStart();
    const std::string page = enable();
    const int requests = count["kNotifySessionRequestStart"];
    comeBackWith(network.deny(page));
    EXPECT_FALSE(sessions->sessionValid());
    EXPECT_EQ(count["kNotifySessionRequestStart"], requests);
    EXPECT_FALSE(questionShown());

    // Logged in later from elsewhere (the social-network settings).
    auto facebook = FacebookModule::sharedFacebookModule();
    facebook->requestPostPermissions();
    comeBackWith(network.approve(platform::social::SocialGraphSession::lastOpenedURL(), kPostPermissions, 3600));
    ASSERT_TRUE(facebook->postPermissionsGranted());
    EXPECT_FALSE(sessions->sessionValid());
    EXPECT_EQ(count["kNotifySessionRequestStart"], requests);

    // Asked again; granted in the meantime, so without the social network.
    pressStart();
    auto question = ui::AlertView::topAlert();
    ASSERT_TRUE(question && question->isVisible());
    EXPECT_EQ(question->message(), "Enable live tracking for this session?");
}

// A login that succeeds, and a request that fails while the tab waits, both go on with the start,
// live-tracked.
TEST_F(SocialLoginOnStart, ALoginOrAFailedRequestGoesOnWithTheStartLiveTracked) {
    for (bool loggedIn : {true, false}) {
        SCOPED_TRACE(loggedIn ? "logged in" : "request failed");
        pressStart();
        const std::string page = enable();
        if (loggedIn) {
            comeBackWith(network.approve(page, kPostPermissions, 3600));
        } else {
            platform::social::SocialGraphRequest request("me/feed", {}, "POST", {});
            FacebookModule::sharedFacebookModule()->requestDidFailWithError(request, {500, "unavailable", {}});
            loop().runUntilIdle();
        }
        EXPECT_TRUE(recording());
        EXPECT_TRUE(LiveTrackingModule::sharedLiveTrackingModule()->liveTrackingEnabled());
        // Heard once only: the tab no longer listens.
        const int requests = count["kNotifySessionRequestStart"];
        FacebookModule::sharedFacebookModule()->fbDidNotLogin(true);
        EXPECT_EQ(count["kNotifySessionRequestStart"], requests);

        // Discarded, so that the ride tab stays in front for the next round.
        postNotificationNameObjectUserObject(kNotifySessionDelete, tab.get());
        loop().runUntilIdle();
        ASSERT_FALSE(sessions->sessionValid());
        // Logged out again for the next round.
        FacebookModule::sharedFacebookModule()->clearLocalAccessToken();
    }
}

TEST_F(RideTabTest, WithoutAFixCancelStartsNothingAndAFixArrivingStartsTheRide) {
    showRoot();
    tab->startButton().simulateTap();
    loop().runUntilIdle();
    auto gps = tab->gpsNotAvailableAlertView();
    ASSERT_TRUE(gps);
    gps->pressButton(0);  // "Cancel"
    loop().runUntilIdle();
    EXPECT_FALSE(sessions->sessionValid());
    EXPECT_EQ(count["kNotifySessionRequestStartDenied"], 1);

    tab->startButton().simulateTap();
    loop().runUntilIdle();
    gps = tab->gpsNotAvailableAlertView();
    ASSERT_TRUE(gps && gps->isVisible());
    // A fix good enough for the start, rejected by the recording's own checks.
    auto fix = std::make_shared<platform::Location>();
    fix->horizontalAccuracy = 30;
    postNotificationNameObjectUserObject(kNotifyGpsDataInvalid, nullptr, platform::Value::object(std::shared_ptr<const platform::Location>(fix)));
    loop().runUntilIdle();
    EXPECT_FALSE(gps->isVisible());
    EXPECT_FALSE(tab->gpsNotAvailableAlertView());
    EXPECT_TRUE(recording());
    EXPECT_EQ(count["kNotifyUserForceStart"], 1);
}

TEST_F(RideTabTest, APausedRideWithoutAFixIsResumedByTheOnlyButtonContinue) {
    showRoot();
    startRideNow();
    sessions->pauseSessionByTrigger(KVSessionPause::kTriggerUser);
    loop().runUntilIdle();
    tab->setIsGPSAvailable(false);
    platform::NotificationCenter::defaultCenter().post(kNotifySessionRequestStart, nullptr);
    loop().runUntilIdle();
    auto gps = tab->gpsNotAvailableAlertView();
    ASSERT_TRUE(gps);
    ASSERT_EQ(gps->numberOfButtons(), 1);
    EXPECT_EQ(gps->buttonTitleAtIndex(0), "Continue");
    gps->pressButton(0);
    loop().runUntilIdle();
    EXPECT_TRUE(recording());
}

TEST_F(RideTabTest, CancellingTheSportChooserStartsNothingAndAResetAsksAgain) {
    settings->setLastSportType(KVSportTypesHelper::kSportTypeAsk);
    showRoot();
    tab->setIsGPSAvailable(true);
    tab->startButton().simulateTap();
    loop().runUntilIdle();
    ASSERT_TRUE(tab->sportTypeChooser());
    tab->sportTypeChooser()->cancel();
    loop().runUntilIdle();
    EXPECT_FALSE(sessions->sessionValid());
    EXPECT_FALSE(tab->sportTypeChooser());

    tab->startButton().simulateTap();
    loop().runUntilIdle();
    ASSERT_TRUE(tab->sportTypeChooser());
    tab->sportTypeChooser()->chooseSportType(36);
    loop().runUntilIdle();
    ASSERT_TRUE(recording());
    EXPECT_EQ(sessions->curSession()->sportType(), 36);
    sessions->stopSession();
    loop().runUntilIdle();
    EXPECT_EQ(tab->sportTypeIfAsk(), -1);
    EXPECT_EQ(tab->liveTrackingModeIfAsk(), 2);
    tab->startButton().simulateTap();
    loop().runUntilIdle();
    EXPECT_TRUE(tab->sportTypeChooser());
}
