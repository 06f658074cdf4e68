// Account, settings, "me" and application-event requests against the stand-in web service.
#include "ServerTestSupport.h"
#include "framework/records/KVNotification.h"
#include "framework/server/KVMe.h"
#include "framework/server/KVServerLoginDelegate.h"
#include "framework/server/operations/KVServerRequestAppEvent.h"
#include "platform/Json.h"
#include "platform/UserDefaults.h"

using namespace servertest;
using testsupport::FakeWebService;

namespace {

// Sends account, settings, profile and event requests through the server module to a scripted web
// service, then checks what was sent, what the requester heard and what was broadcast. A test
// prepares the service's answers, queues requests on `server`, runs the loop with settle() or
// pumpUntil(), and only then reads the results. LoginScreen and ResetScreen record their callbacks
// in order, so that a test can compare a whole exchange at once. The notification log shows
// whether a failure was also broadcast, and the delegate's user and settings show what was
// applied.
class LoginScreen : public KVServerLoginDelegate {
public:
    std::vector<std::string> calls;
    std::vector<platform::Value> finished;
    std::mutex m;
    void userLoggedInUsingFacebookAsGlobalUserWithId(std::uint64_t id) override {
        std::lock_guard l(m);
        calls.push_back("facebook " + std::to_string(id));
    }
    void userLoggedInWithEmailAndPasswordAsGlobalUserWithId(const std::string& email, const std::string&,
                                                            std::uint64_t id) override {
        std::lock_guard l(m);
        calls.push_back(email + " " + std::to_string(id));
    }
    // Keeps the whole result, so the tests compare it by equality: a missing "message" or an
    // additional key fails them as much as a wrong "success".
    void loginFinished(const platform::Value& result) override { finished.push_back(result); }
};

class ResetScreen : public KVServerResetPasswordDelegate {
public:
    // One text per outcome, its first word telling which callback ran: "ok", "fail" with the HTTP
    // status, or "none" with the reason.
    std::vector<std::string> heard;
    void resetPasswordRequestDidFailForEmailStatusCode(const std::string& email, int status) override {
        heard.push_back("fail " + email + " " + std::to_string(status));
    }
    void resetPasswordRequestDidSucceedForEmail(const std::string& email) override { heard.push_back("ok " + email); }
    void resetPasswordRequestGotNoAnswerForEmail(const std::string& email, const std::string& reason) override {
        heard.push_back("none " + email + " " + reason);
    }
};

class Account : public ServerTest {
protected:
    // GoogleTest builds a new fixture for each test, so the counts start at zero there. Within a
    // test nobody resets them, and later checks see the total so far.
    NotificationLog log{{kNotifyRESTRequestFailedWithObject, kNotifyMeResponseReceived, kNotifyWillRequestAppsMe,
                         kNotifyWillRequestUsersMe}};
    // Shared by all requests of a test. Results add up in the order of the answers, and the tests
    // tell them apart by index.
    std::shared_ptr<Receiver> receiver = std::make_shared<Receiver>();
    KVServerCallback toReceiver() { return KVServerCallback::make(receiver, &Receiver::received); }
    // Replaces the stored settings as a whole instead of merging them, so a key left out of the
    // new answer is absent from it.
    void answerSettings(platform::Value answer) {
        service.withStore([&](FakeWebService::Store& s) { s.settings = std::move(answer); });
    }
};

// Two answers are applied in turn to the same settings. The second completes the automatic-pause
// pair: 5 alone leaves 40 and 100 standing, while 5 together with 9 gives 5 and 9.
TEST_F(Account, TheSettingsAnswerIsAppliedKeyByKey) {
    // A null reads as 0; half of the automatic-pause pair changes nothing; a text that is no
    // number reads as 0; "false" as text is NO.
    answerSettings(platform::json::parse(R"({"gpsLostTimeout": null, "maxGpsPositionAge": 12,
        "useAmbrevoldElevationService": "false", "autoPause": {"minGpsAccuracyEnter": 5},
        "liveTracking": {"updateInterval": 30}, "flatGradientZoneBorderLow": -3.5,
        "weatherCacheTimeout": "soon", "showRateDialog": true})").value());
    server->requestSettings();
    ASSERT_TRUE(settle());
    EXPECT_EQ(settings->gpsLostTimeout(), 0);
    EXPECT_FLOAT_EQ(settings->maxGpsPositionAge(), 12.0f);
    EXPECT_FALSE(settings->useAmbrevoldElevationService());
    EXPECT_EQ(settings->minGpsAccuracyEnter(), 40);  // unchanged
    EXPECT_EQ(settings->minGpsAccuracyExit(), 100);
    EXPECT_EQ(settings->liveTrackingUpdateInterval(), 30);
    EXPECT_EQ(settings->liveTrackingMaxNumberOfLocationsToSend(), 100);  // absent: unchanged
    EXPECT_FLOAT_EQ(settings->flatGradeZoneBorderLow(), -3.5f);
    // The answer's key is "weatherCacheTimeout"; the setting it fills goes by another name. "soon"
    // is no number and therefore gives 0.
    EXPECT_EQ(settings->weatherRefreshInterval(), 0);
    EXPECT_TRUE(settings->showRateDialog());
    EXPECT_EQ(settings->goodGPSAccuracy(), 80);  // not in the answer
    // The answer holds eight top-level keys but causes one save: settings are saved once per
    // answer, not once per key.
    EXPECT_EQ(delegate->saveSettingsCalls, 1);

    answerSettings(platform::json::parse(R"({"useAmbrevoldElevationService": "true",
        "autoPause": {"minGpsAccuracyEnter": 5, "minGpsAccuracyExit": 9}})").value());
    server->requestSettings();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(settings->useAmbrevoldElevationService());
    EXPECT_EQ(settings->minGpsAccuracyEnter(), 5);
    EXPECT_EQ(settings->minGpsAccuracyExit(), 9);
}

TEST_F(Account, TheRawSettingsAnswerIsHandedBackAndNotApplied) {
    answerSettings(platform::Dictionary{{"gpsLostTimeout", 5}});
    // With a callback the dictionary is only passed on: the receiver sees 5, the setting keeps its
    // 30 and nothing is saved.
    server->requestSettingsWithTargetAndSelector(toReceiver());
    ASSERT_TRUE(settle());
    ASSERT_EQ(receiver->results.size(), 1u);
    EXPECT_EQ(receiver->results.front()["gpsLostTimeout"].toInt(), 5);
    EXPECT_EQ(settings->gpsLostTimeout(), 30);
    EXPECT_EQ(delegate->saveSettingsCalls, 0);
}

TEST_F(Account, TheInstallEventIsRememberedOnlyWhenTheServiceTookIt) {
    auto& defaults = platform::UserDefaults::standard();
    // A scripted answer serves one request. The second install event below therefore meets the
    // service's ordinary behaviour.
    service.script("POST /appevents/report", FakeWebService::Scripted::answered(500));
    server->requestAppEvent(KVServerRequestAppEvent::kInstallEvent);
    ASSERT_TRUE(settle());
    // Asks for null rather than for a false flag: a refused event must not write the key at all.
    EXPECT_TRUE(defaults.objectForKey(KVServerRequestAppEvent::kInstallSentKey).isNull());
    EXPECT_EQ(log.count(kNotifyRESTRequestFailedWithObject), 1u);

    server->requestAppEvent(KVServerRequestAppEvent::kInstallEvent);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(defaults.boolForKey(KVServerRequestAppEvent::kInstallSentKey));
    const auto events = service.withStore([](FakeWebService::Store& s) { return s.appEvents; });
    // Two install events were sent, but the one answered with 500 never got into the store, so the
    // single entry comes from the second.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events.front()["action"].toString(), "app_install");
    // Whole seconds of the loop's clock, times 1000, as text.
    EXPECT_EQ(events.front()["date"].toString(),
              std::to_string(platform::MainLoop::main().nowMs() / 1000 * 1000));

    // Any other event leaves the flag alone.
    defaults.remove(KVServerRequestAppEvent::kInstallSentKey);
    // The flag was removed just before, so finding null afterwards proves that this event did not
    // write it.
    server->requestAppEvent("app_start");
    ASSERT_TRUE(settle());
    EXPECT_TRUE(defaults.objectForKey(KVServerRequestAppEvent::kInstallSentKey).isNull());
}

TEST_F(Account, ALoginTellsTheScreenAndEndsWithTheRefreshedProfile) {
    FakeWebService::User u;
    u.email = "ada@example.org";
    u.password = "pw";
    u.firstName = "Ada";
    u.lastName = "Rider";
    u.height = 1.8;
    u.weight = 61.5;
    u.gender = "F";
    u.birthday = 454'982'400'123;
    u.myFitnessPalConnected = true;
    const std::uint64_t id = service.addUser(u);
    // The stored user must already carry the id the service will answer with. A different id would
    // end the login as "notSameUser".
    delegate->user->setGlobalId(id);
    auto screen = std::make_shared<LoginScreen>();
    server->requestLoginWithEmailAndPasswordDelegate("ada@example.org", "pw", screen);
    ASSERT_TRUE(settle());
    EXPECT_EQ(screen->calls, (std::vector<std::string>{"ada@example.org " + std::to_string(id)}));
    ASSERT_EQ(screen->finished.size(), 1u);
    EXPECT_EQ(screen->finished.front(), (platform::Value(platform::Dictionary{{"success", true}})));
    const auto& user = *delegate->user;
    EXPECT_EQ(user.firstname(), "Ada");
    EXPECT_EQ(user.lastname(), "Rider");
    // The service gives the height in metres and the user keeps centimetres: 1.8 becomes 180.
    EXPECT_FLOAT_EQ(user.heightInCm(), 180.0f);
    EXPECT_FLOAT_EQ(user.weightInKg(), 61.5f);
    EXPECT_FALSE(user.genderIsMale());
    ASSERT_TRUE(user.birthday());
    EXPECT_EQ(user.birthday()->secondsSince1970, 454'982'400.0);  // the milliseconds dropped
    EXPECT_TRUE(user.isConnectedToMyFitnessPal());
}

TEST_F(Account, ALoginForAnotherAccountThanTheStoredOneIsRefused) {
    service.addUser(FakeWebService::User::withLogin("other@example.org", "pw"));
    delegate->user->setGlobalId(7);  // the stored user is another account
    auto screen = std::make_shared<LoginScreen>();
    server->requestLoginWithEmailAndPasswordDelegate("other@example.org", "pw", screen);
    ASSERT_TRUE(settle());
    ASSERT_EQ(screen->finished.size(), 1u);
    EXPECT_EQ(screen->finished.front(),
              (platform::Value(platform::Dictionary{{"success", false}, {"reason", "notSameUser"}})));
    // A refusal reaches the screen through loginFinished alone; the callback that reports a
    // logged-in user must not run for the wrong account.
    EXPECT_TRUE(screen->calls.empty());
    EXPECT_EQ(service.requestCount(), 1u);  // no profile request
}

TEST_F(Account, AFailedLoginAnswersTheScreenAndOnlyALostConnectionIsBroadcast) {
    auto screen = std::make_shared<LoginScreen>();
    // Both statuses are the service's own refusal. The screen gets a bare "success": false without
    // a message, and nothing is broadcast.
    for (int status : {401, 403}) {
        service.script("POST /auth/login", FakeWebService::Scripted::answered(status));
        server->requestLoginWithEmailAndPasswordDelegate("a@example.org", "pw", screen);
        ASSERT_TRUE(settle());
    }
    ASSERT_EQ(screen->finished.size(), 2u);
    for (const auto& r : screen->finished) EXPECT_EQ(r, (platform::Value(platform::Dictionary{{"success", false}})));
    EXPECT_EQ(log.count(kNotifyRESTRequestFailedWithObject), 0u);

    // Three drops for one login, because a dropped connection is tried again. With fewer, a later
    // try would get through to the service and bring its real answer.
    for (int i = 0; i < 3; ++i) service.script("POST /auth/login", FakeWebService::Scripted::dropped());
    server->requestLoginWithEmailAndPasswordDelegate("a@example.org", "pw", screen);
    ASSERT_TRUE(settle());
    ASSERT_EQ(screen->finished.size(), 3u);
    EXPECT_EQ(screen->finished.back(),
              (platform::Value(platform::Dictionary{{"success", false}, {"message", "No Connection"}})));
    // The refusals above left the count at 0, so this one comes from the lost connection.
    EXPECT_EQ(log.count(kNotifyRESTRequestFailedWithObject), 1u);
}

// Whatever ends a login without the service's word reaches the screen as a failed login with
// the reason: a 5xx, a profile request (which answers in the login's stead) that fails, and a
// login dropped from the queue by another request's failure. A 5xx is no wrong password.
TEST_F(Account, ALoginWithoutTheServicesWordTellsTheScreenWhy) {
    auto screen = std::make_shared<LoginScreen>();
    const platform::Value noConnection = platform::Dictionary{{"success", false}, {"message", "No Connection"}};
    service.script("POST /auth/login", FakeWebService::Scripted::answered(503));
    server->requestLoginWithEmailAndPasswordDelegate("a@example.org", "pw", screen);
    // Waits for the screen's callback itself, since that is the event under test.
    ASSERT_TRUE(pumpUntil([&] { return screen->finished.size() == 1; }));
    EXPECT_EQ(screen->finished.back(), noConnection);
    // The screen reads "No Connection" here too, but unlike a connection that was really lost, a
    // 503 on the login is not broadcast.
    EXPECT_EQ(log.count(kNotifyRESTRequestFailedWithObject), 0u);

    const std::uint64_t id = signIn("b@example.org", "pw2");
    for (auto failure : {FakeWebService::PathFailure::ServerError, FakeWebService::PathFailure::NeverAnswers}) {
        // Unlike a scripted answer, a path failure stays in force until it is set back to None.
        // The login itself succeeds, and the profile request that follows it fails.
        service.failPath("GET /users/" + std::to_string(id), failure);
        // Half a second lets the NeverAnswers round end quickly. The timeout is global to the
        // operations, so it is put back to 5 seconds before the next round.
        KVServerOperation::setTimeoutForTesting(0.5);
        const std::size_t before = screen->finished.size();
        server->requestLoginWithEmailAndPasswordDelegate("b@example.org", "pw2", screen);
        // Exactly one more result per round: the failing profile request must neither leave the
        // screen waiting nor answer it twice.
        ASSERT_TRUE(pumpUntil([&] { return screen->finished.size() == before + 1; }));
        ASSERT_TRUE(settle());
        KVServerOperation::setTimeoutForTesting(5.0);
        service.failPath("GET /users/" + std::to_string(id), FakeWebService::PathFailure::None);
        EXPECT_EQ(screen->finished.back(), noConnection);
    }
    // One result from the 503 and one from each of the two profile failures.
    EXPECT_EQ(screen->finished.size(), 3u);

    service.script("GET /settings/apps", FakeWebService::Scripted::answered(500));
    // The order matters: the settings request has to be in front, so that its 500 drops the login
    // waiting behind it.
    server->requestSettings();
    server->requestLoginWithEmailAndPasswordDelegate("b@example.org", "pw2", screen);  // dropped
    ASSERT_TRUE(pumpUntil([&] { return screen->finished.size() == 4; }));
    EXPECT_EQ(screen->finished.back(), noConnection);
    // One login met the 503 and two came before the failing profile requests. The dropped one
    // never reached the service, yet its screen was answered.
    EXPECT_EQ(service.requestsTo("/auth/login").size(), 3u);
}

// The password-reset screen learns when its request got no answer at all, and why.
TEST_F(Account, APasswordResetWithoutAnswerTellsItsDelegateWhy) {
    auto reset = std::make_shared<ResetScreen>();
    // Scripted answers are used up in order. The tries of the first request take all three drops,
    // which leaves the 500 for the second; a drop left over would spoil the second result.
    for (int i = 0; i < 3; ++i) service.script("POST /auth/resetPassword", FakeWebService::Scripted::dropped());
    server->requestResetPasswordForEmailDelegate("a@example.org", reset);
    service.script("POST /auth/resetPassword", FakeWebService::Scripted::answered(500));
    // Waiting for the first outcome keeps the two requests apart, as a failing request can take
    // those queued behind it along.
    ASSERT_TRUE(pumpUntil([&] { return reset->heard.size() == 1; }));
    server->requestResetPasswordForEmailDelegate("a@example.org", reset);
    ASSERT_TRUE(pumpUntil([&] { return reset->heard.size() == 2; }));
    ASSERT_TRUE(settle());
    // The outer parentheses are needed: without them the preprocessor would split the braced list
    // at its comma and pass one argument too many to the macro.
    EXPECT_EQ(reset->heard, (std::vector<std::string>{"none a@example.org No Connection", "fail a@example.org 500"}));
}

TEST_F(Account, RegistrationAndProfileBodies) {
    settings->setIsMetric(false);
    server->requestRegisterUserWithTargetSelectorEmailPasswordFirstNameLastNameHeightInMWeightInKgGenderIsMaleBirthday(
        toReceiver(), "new@example.org", "pw", "Neu", "Ling", 1.755f, 70.0f, false, std::nullopt);
    // Uses the same address as the first registration, so that the service finds an existing
    // account.
    server->requestRegisterUserWithTargetSelectorEmailPasswordFirstNameLastNameHeightInMWeightInKgGenderIsMaleBirthday(
        toReceiver(), "new@example.org", "pw", "Neu", "Ling", 1.7f, 70.0f, true, platform::Date{86400.5});
    ASSERT_TRUE(settle());
    const auto sent = service.requestsTo("/auth/register");
    ASSERT_EQ(sent.size(), 2u);
    const platform::Value first = sent[0].json()["userData"];
    EXPECT_FALSE(first.contains("birthday"));
    // The nearest float to 1.755 lies slightly below it, so two decimals give 1.75 and not 1.76.
    EXPECT_EQ(first["height"].toString(), "1.75");  // "%.2f" of the float 1.755
    EXPECT_EQ(first["weight"].toString(), "70.00");
    EXPECT_EQ(first["gender"].toString(), "F");
    // The unit follows the setting, not the arguments: isMetric was set to false above, which is
    // sent as "1".
    EXPECT_EQ(first["unit"].toString(), "1");
    EXPECT_FALSE(sent[0].json().contains("accessToken"));
    // The half second is cut off before the change to milliseconds: 86400.5 becomes 86400, then
    // 86400000, not 86400500.
    EXPECT_EQ(sent[1].json()["userData"]["birthday"].toString(), "86400000");
    // The first registered; the second met an existing account and got its status.
    ASSERT_EQ(receiver->results.size(), 2u);
    EXPECT_TRUE(receiver->results[0].contains("userId"));
    EXPECT_EQ(receiver->results[1]["response"]["status"].toInt(), 406);

    const std::uint64_t id = signIn();
    // Works on a copy, so the changed names belong to the request and not to the delegate's user.
    auto profile = std::make_shared<KVUser>(*delegate->user);
    profile->setFirstname("Ada");
    profile->setLastname("");
    server->requestUpdateUserInfoWithTargetSelector(profile, {});
    ASSERT_TRUE(settle());
    std::vector<FakeWebService::Received> update;
    // The same path also serves reading the profile, and a first try may be turned away with a
    // status other than 200. Only the accepted update counts.
    for (auto& r : service.requestsTo("/users/" + std::to_string(id)))
        if (r.method == "POST" && r.status == 200) update.push_back(r);
    ASSERT_EQ(update.size(), 1u);
    const platform::Value body = update.front().json();
    // An update carries the birthday key with "0", where a registration without a birthday leaves
    // the key out.
    EXPECT_EQ(body["birthday"].toString(), "0");
    EXPECT_EQ(body["height"].toString(), "1.80");
    // The name was set to an empty text, which is left out of the body instead of being sent as
    // "".
    EXPECT_FALSE(body.contains("lastName"));
    EXPECT_EQ(body["firstName"].toString(), "Ada");
}

TEST_F(Account, PasswordResetAndAccountCheckAnswerTheirScreens) {
    service.addUser(FakeWebService::User::withLogin("known@example.org", "pw"));
    auto screen = std::make_shared<ResetScreen>();
    server->requestResetPasswordForEmailDelegate("known@example.org", screen);
    server->requestResetPasswordForEmailDelegate("unknown@example.org", screen);
    server->requestCheckUserExistWithTargetSelectorEmailOrFacebookUserId(toReceiver(), "known@example.org", "");
    ASSERT_TRUE(settle());
    // The outcomes come in the order of the requests. The 406 for the unknown address is an answer
    // to the screen, not a failure to broadcast.
    EXPECT_EQ(screen->heard, (std::vector<std::string>{"ok known@example.org", "fail unknown@example.org 406"}));
    EXPECT_EQ(log.count(kNotifyRESTRequestFailedWithObject), 0u);
    // The check was queued behind the request that got the 406 and still went out, so this status
    // does not clear the queue the way a 500 on the settings request does.
    ASSERT_EQ(receiver->results.size(), 1u);
    EXPECT_TRUE(receiver->results.front()["exists"].toBool());
}

TEST_F(Account, TheMeRequestFollowsTheKindOfUser) {
    service.withStore([](FakeWebService::Store& s) {
        s.notifications = platform::json::parse(R"([{"notificationType": "TEXT/HTML", "notificationTitle": "New",
            "date": 1600000000999, "notificationUrl": "http://x/{platform}"}])").value();
    });
    // The local user asks for the application's news.
    server->requestMeWithTargetSelector(toReceiver());
    ASSERT_TRUE(settle());
    EXPECT_EQ(log.count(kNotifyWillRequestAppsMe), 1u);
    ASSERT_EQ(service.requestCount(), 1u);
    EXPECT_EQ(service.requests().front().path, "/apps/me");
    EXPECT_FALSE(service.requests().front().header("X-Device-Token").empty());
    ASSERT_EQ(receiver->results.size(), 1u);
    auto me = receiver->results.front().asObject<KVMe>();
    ASSERT_NE(me, nullptr);
    ASSERT_EQ(me->notifications().size(), 1u);
    // The "TEXT/HTML" of the answer is turned into the number 1, and the {platform} placeholder in
    // the address is filled in with "iphone".
    EXPECT_EQ(me->notifications().front()->type(), 1);
    EXPECT_EQ(me->notifications().front()->url(), "http://x/iphone");
    // The application's news carry no route sync; only the signed-in user's answer below has one.
    EXPECT_TRUE(me->routeSyncResponse().isNull());
    EXPECT_EQ(log.count(kNotifyMeResponseReceived), 1u);

    // A signed-in user asks for their own, logging in first, with the last route sync.
    signIn();
    delegate->user->setLastRouteSyncCompletedAt(platform::Date{1'600'000'000.25});
    server->requestMeWithTargetSelector(toReceiver());
    ASSERT_TRUE(settle());
    EXPECT_EQ(log.count(kNotifyWillRequestUsersMe), 1u);
    const auto users = service.requestsTo("/users/me");
    // A single request means that the login went ahead of it and no 401 had to be met first.
    ASSERT_EQ(users.size(), 1u);
    // Here the fraction of a second survives, unlike with birthdays: 1600000000.25 seconds become
    // 1600000000250 milliseconds.
    EXPECT_EQ(users.front().json()["routesUpdatedAt"].toString(), "1600000000250");
    ASSERT_EQ(receiver->results.size(), 2u);
    EXPECT_TRUE(receiver->results.back().asObject<KVMe>()->routeSyncResponse().isDictionary());
}

TEST_F(Account, ALogoutForgetsTheSessionCookiesWhateverTheAnswer) {
    signIn();
    // Each round signs in afresh through its "me" request, since the round before has ended the
    // session.
    for (const int status : {200, 500}) {
        server->requestMeWithTargetSelector(toReceiver());  // needs a session: logs in first
        ASSERT_TRUE(settle());
        // Without a cookie at this point, finding none after the logout would prove nothing.
        ASSERT_FALSE(service.requestsTo("/users/me").back().header("Cookie").empty()) << "the session cookie goes along";
        service.script("POST /auth/logout", FakeWebService::Scripted::answered(status));
        // The logout is started by the notification; the test calls no request method for it.
        postNotificationNameObjectUserObject(kNotifyLogout, nullptr);
        ASSERT_TRUE(settle());
        // Number of requests once the logout is over, and therefore the index of the first one
        // sent afterwards. The check that more were sent has to come before that index is used.
        const std::size_t before = service.requests().size();
        server->requestSettings();
        ASSERT_TRUE(settle());
        ASSERT_GT(service.requests().size(), before);
        EXPECT_EQ(service.requests()[before].header("Cookie"), "") << status;
    }
}

TEST_F(Account, ALogoutIsSentBehindWhatIsQueued) {
    signIn();
    server->requestSettings();
    postNotificationNameObjectUserObject(kNotifyLogout, nullptr);
    ASSERT_TRUE(settle());
    std::vector<std::string> paths;
    for (auto& r : service.requests()) paths.push_back(r.path + " " + std::to_string(r.status));
    // The logout needs a session: the service's challenge brings the login in front of it.
    ASSERT_GE(paths.size(), 4u);
    // Compares only the first four entries, so requests sent after the logout do not matter here.
    EXPECT_EQ(std::vector<std::string>(paths.begin(), paths.begin() + 4),
              (std::vector<std::string>{"/settings/apps 200", "/auth/logout 401", "/auth/login 200", "/auth/logout 200"}));
    // The 401 in the middle is part of the normal course and must not be broadcast as a failure.
    EXPECT_EQ(log.count(kNotifyRESTRequestFailedWithObject), 0u);
}

}  // namespace
