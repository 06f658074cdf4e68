// The social-network and microblogging modules against their stand-ins and the web service's
// prepared posts: logins, where tokens are kept, the post held back until posting is allowed,
// the token extension, the session invalidated by the network, the microblogging posts, and
// what a logout does to a login still under way.
#include <gtest/gtest.h>

#include "framework/core/KVFramework.h"
#include "framework/core/KVNotifications.h"
#include "framework/records/KVSession.h"
#include "framework/server/KVFInternetReachabilityModule.h"
#include "framework/server/KVServerModule.h"
#include "framework/server/KVServerOperation.h"
#include "framework/server/KVServerSocialPostContent.h"
#include "framework/session/KVAlertView.h"
#include "framework/social/FacebookModule.h"
#include "framework/social/TwitterModule.h"
#include "framework/storage/KVMemoryStorage.h"
#include "platform/ApplicationEvents.h"
#include "platform/Crypto.h"
#include "platform/MainLoop.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "platform/net/HttpCookieJar.h"
#include "support/ConfigOverride.h"
#include "support/framework/FakeFrameworkDelegate.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "support/framework/FrameworkTestEnvironment.h"
#include "support/social/FakeMicroblogService.h"
#include "support/social/FakeSocialNetwork.h"
#include "support/webservice/FakeWebService.h"
#include "ServerTestSupport.h"

namespace {

using testsupport::FakeWebService;

// Opens the post editor as the screens would: the test then answers it.
class EditingDelegate : public testsupport::FakeFrameworkDelegate {
public:
    // The texts the editor was opened with, in order; cancelling or finishing an edit leaves them
    // here.
    std::vector<std::string> edited;
    // Weak, so that this delegate does not keep the module behind the editor alive. The tests lock
    // it and call it at once, so they may do that only after a text has shown up in edited and
    // while the module still lives.
    std::weak_ptr<KVMessageEditingViewDelegate> editor;
    // Only records the call and returns, so the post stays open until the test itself calls
    // didCancelEditing or didEndEditingSuccessfullyWithMessage on the kept editor. A second call
    // replaces the editor, and the answer then goes to the latest one.
    void showMessageEditingViewForMessageDelegate(const std::string& text,
                                                  std::weak_ptr<KVMessageEditingViewDelegate> d) override {
        edited.push_back(text);
        editor = d;
    }
};

// Turns each call of the module into one short line, so that a test can compare the order of the
// calls and their values with a single vector. "login" after "token token-1" means the token was
// announced before the login was.
struct Listener : FacebookModuleDelegate {
    std::vector<std::string> heard;
    void facebookModuleLoginFailed(FacebookModule&) override { heard.push_back("login failed"); }
    void facebookModuleLoginDidSucceed(FacebookModule&) override { heard.push_back("login"); }
    // The expiry is not recorded. An empty token leaves the line "token " with its trailing blank,
    // which is how a logout shows up here.
    void facebookModuleDidChangeAccessTokenExpirationDate(FacebookModule&, const std::string& token,
                                                          std::optional<platform::Date>) override {
        heard.push_back("token " + token);
    }
    // The code is the graph's status, as in "failed 400"; a request that ended without an answer
    // is heard as "failed 0".
    void facebookModuleRequestDidFailWithError(FacebookModule&, platform::social::SocialGraphRequest&,
                                               const platform::social::RequestError& e) override {
        heard.push_back("failed " + std::to_string(e.code));
    }
    void facebookModuleRequestDidSucceed(FacebookModule&, const platform::Value& result) override {
        heard.push_back("posted " + result["id"].toString());
    }
};

// Keeps the titles of the alerts instead of showing them. The presenter is shared by the whole
// program, so a test that installs this one first takes the earlier presenter and puts it back at
// its end.
struct AlertRecorder : KVAlertPresenter {
    std::vector<std::string> titles;
    void presentAlert(const std::shared_ptr<KVAlertView>& a) override { titles.push_back(a->title()); }
    void dismissAlert(const std::shared_ptr<KVAlertView>&, bool) override {}
};

// Unlike its base, this fixture does not start the framework in SetUp. Each test calls start()
// itself, after it has put in place what the modules must find when they start: stored tokens,
// account settings or a shorter time limit.
class SocialModulesTest : public servertest::ServerTest {
protected:
    // Runs before SetUp, because the base's startService() already uses the delegate and
    // startFramework() hands over both objects. The default initialisers of editing and rides have
    // run by the time this body does, so neither pointer is null here.
    SocialModulesTest() {
        delegate = editing;
        storage = rides;
    }
    void SetUp() override {
        startService();
        // A failed ASSERT in startService() leaves only that function, so without this check the
        // set-up would go on with no web service behind it.
        if (HasFatalFailure()) return;
        // A start that returns 0 has failed. Both fakes are started before their addresses are
        // read into the framework below.
        ASSERT_NE(network.start(), 0);
        ASSERT_NE(microblog.start(), 0);
        signIn();
        // The framework is given its keys and addresses here, before start() hands it the modules,
        // so every call of theirs goes to the fakes.
        auto f = KVFramework::sharedKVFramework();
        f->setFacebookAppId("4711");
        f->setFacebookUrlSchemeSuffix("fennowlark");
        f->setFacebookDialogBaseUrl(network.dialogUrl());
        f->setFacebookGraphBaseUrl(network.baseUrl());
        const auto& account = microblog.account();
        f->setTwitterConsumerKey(account.consumerKey);
        f->setTwitterConsumerSecret(account.consumerSecret);
        f->setBitlyApiKey(account.bitlyApiKey);
        f->setBitlyApiLogin(account.bitlyLogin);
        f->setTwitterApiBaseUrl(microblog.baseUrl());
        f->setBitlyApiBaseUrl(microblog.baseUrl());
        f->setSessionLinkFormatString("http://www.example.com/sport-sessions/%lld");
        f->setProductHomepageUrl("http://www.example.com");
        // Takes the place of the browser: the login page's address is kept for logIn() to answer,
        // and true says that the page was opened. The opener is static and captures this fixture,
        // so TearDown must take it away again.
        platform::social::SocialGraphSession::setURLOpener([this](const std::string& a) {
            opened.push_back(a);
            return true;
        });
        auto& center = platform::NotificationCenter::defaultCenter();
        // Only the names listed here reach posted, and only as names. A test that needs what a
        // notification carries adds an observer of its own.
        for (const char* name : {kNotifyFacebookConnected, kNotifyFacebookConnectDialogCanceled, kNotifyFacebookDisconnected,
                                 kNotifyFacebookSessionInvalidated, kNotifyFacebookStatusUpdateDone,
                                 kNotifyFacebookStatusUpdateCanceled, kNotifyFacebookRequestFailed, kNotifyTwitterUpdateDone,
                                 kNotifyTwitterUpdateCanceled})
            center.observe(bag, name, nullptr, [this](const platform::Notification& n) { posted.push_back(n.name); });
    }
    // Starts the framework with the microblogging module, which the base's default list lacks, and
    // fetches both modules. Tests use facebook and twitter only after this call, since both are
    // null before it.
    void start() {
        startFramework({KVFInternetReachabilityModule::moduleClass(), KVServerModule::moduleClass(),
                        FacebookModule::moduleClass(), TwitterModule::moduleClass()});
        facebook = FacebookModule::sharedFacebookModule();
        twitter = TwitterModule::sharedTwitterModule();
        // Added once the framework is up, so whatever the module tells its delegates while it
        // starts is not in heard.
        facebook->addDelegate(listener);
    }
    // Undoes the set-up in an order that matters. The observers go first, since they write to this
    // fixture and to locals of a test that has ended; then the fixture's own hold on the modules,
    // so that the base's TearDown can let them go; the fakes stop last, when the framework's work
    // has ended. A test may have stopped a fake already, so stop() can run twice.
    void TearDown() override {
        bag.clear();
        facebook.reset();
        twitter.reset();
        platform::social::SocialGraphSession::setURLOpener(nullptr);
        ServerTest::TearDown();
        network.stop();
        microblog.stop();
    }
    // Waits for the condition and for an empty request queue of the web service at the same
    // moment, so that a test does not go on while a request it caused is still running. Gives
    // false after the 20 seconds pumpUntil allows by default.
    bool pump(const std::function<bool()>& done) {
        return pumpUntil([&] { return done() && server->operationCount() == 0; });
    }
    // Logs in through the page opened outside, granting these permissions.
    void logIn(const std::vector<std::string>& granted) {
        // Ends only this helper when no page was opened; it keeps opened.back() below from reading
        // an empty vector.
        ASSERT_FALSE(opened.empty());
        // Answers the page opened last: the address the fake network gives back on approval is
        // posted as the notification the module listens for. A test that has opened two pages
        // therefore approves the second.
        postNotificationNameObjectUserObject(kNotifyFacebookWithNewCredentialsWithUrl, nullptr,
                                             platform::Value(network.approve(opened.back(), granted)));
    }
    // Gives a ride of 4200 m kept in the storage for user 1, the id startService() gave the
    // current user. Callers use its lokalSessionID() to ask for a post, and the module then has to
    // find the ride in the storage by that id.
    std::shared_ptr<KVSession> storedRide(const std::string& note = {}) {
        auto ride = std::make_shared<KVSession>();
        ride->setStartUnixTimeStampInMilliseconds(1600000000000);
        ride->setDistanceInMeter(4200);
        ride->setNote(note);
        rides->saveNewSessionForUserID(ride, 1);
        rides->updateSession(ride);
        return ride;
    }
    // Builds prepared content by hand, so that a test can hand it straight to
    // fbPostContentReceived() without asking the web service for it. The address may be a full one
    // or just a path such as "me/feed".
    platform::Value contentFor(const std::string& postUrl, platform::Dictionary post) {
        auto content = std::make_shared<KVServerFacebookPostContent>();
        content->setPostUrl(postUrl);
        content->setContentDict(std::move(post));
        return platform::Value::object(content);
    }

    testsupport::FakeSocialNetwork network;
    testsupport::FakeMicroblogService microblog;
    // Held by its own type next to the base's delegate, which points to the same object; the tests
    // reach edited and editor through it.
    std::shared_ptr<EditingDelegate> editing = std::make_shared<EditingDelegate>();
    std::shared_ptr<KVMemoryStorage> rides = std::make_shared<KVMemoryStorage>();
    std::shared_ptr<FacebookModule> facebook;
    std::shared_ptr<TwitterModule> twitter;
    std::shared_ptr<Listener> listener = std::make_shared<Listener>();
    // The addresses of the login pages, and the names of the notifications heard, both in order.
    // Tests clear them between steps so that each comparison covers one step only.
    std::vector<std::string> opened, posted;
    platform::ObserverBag bag;
};

// ---- the social network

TEST_F(SocialModulesTest, ALoginKeepsItsTokenInTheSecretStoreOnly) {
    start();
    EXPECT_FALSE(facebook->isConnected());
    // True means that a login page had to be opened. Once the permissions are granted the same
    // call gives false and opens nothing, as checked further down.
    ASSERT_TRUE(facebook->requestLoginPermissionsIfNeeded());
    EXPECT_TRUE(facebook->authorizationInProgress());
    EXPECT_EQ(testsupport::FakeSocialNetwork::loginParameter(opened.at(0), "scope"), "email,user_birthday");
    logIn({"email", "user_birthday"});
    EXPECT_FALSE(facebook->authorizationInProgress());
    EXPECT_TRUE(facebook->isConnected());
    EXPECT_TRUE(facebook->loginPermissionsGranted());
    EXPECT_FALSE(facebook->postPermissionsGranted());  // no "publish_actions"
    EXPECT_FALSE(facebook->requestLoginPermissionsIfNeeded());
    EXPECT_EQ(posted, (std::vector<std::string>{kNotifyFacebookConnected}));
    // The new token is announced before the success of the login, so a delegate that reacts to
    // "login" already knows the token.
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"token token-1", "login"}));

    auto& defaults = platform::UserDefaults::standard();
    // The fake network numbers its tokens as it issues them, so the first login of a test gets
    // "token-1" and the second "token-2".
    EXPECT_EQ(platform::SecretStore::standard().get(FacebookModule::kAccessTokenKey), "token-1");
    EXPECT_TRUE(platform::SecretStore::standard().get(FacebookModule::kExpirationDateKey));
    EXPECT_FALSE(defaults.hasKey(FacebookModule::kAccessTokenKey));
    EXPECT_FALSE(defaults.hasKey(FacebookModule::kExpirationDateKey));
    // Older installations used the token itself as the name of the key for its permissions, so the
    // token must not turn up as a key either.
    EXPECT_FALSE(defaults.hasKey("token-1"));
    // The permissions may stay in the user defaults, but they are tied to their token through its
    // SHA-1 digest. The module can tell which token they belong to while the token itself is not
    // written there.
    const platform::Value kept = defaults.objectForKey(FacebookModule::kPermissionsKey);
    EXPECT_EQ(kept["token"], platform::Value(platform::crypto::sha1Hex("token-1")));
    EXPECT_EQ(kept["permissions"].size(), 2u);

    // The token is what the web service's sign-in reads.
    EXPECT_EQ(facebook->accessToken(), "token-1");
    facebook->logout();
    EXPECT_FALSE(platform::SecretStore::standard().get(FacebookModule::kAccessTokenKey));
    EXPECT_FALSE(defaults.hasKey(FacebookModule::kPermissionsKey));
    EXPECT_EQ(posted.back(), kNotifyFacebookDisconnected);
    // A logout announces the empty token, which the listener writes as "token " with nothing after
    // it.
    EXPECT_EQ(listener->heard.back(), "token ");
}

// Puts a login into the user defaults in the older form: the token, its expiry, and the
// permissions under a key named after the token. start() has to move the token to the secret
// store, remove the old keys and still know the permissions, which is why the test asks for the
// post permission at the end.
TEST_F(SocialModulesTest, AnOlderInstallationsLoginMovesOutOfTheUserDefaults) {
    auto& defaults = platform::UserDefaults::standard();
    network.addValidToken("old-token");
    defaults.setString(FacebookModule::kAccessTokenKey, "old-token");
    // A day ahead on the main loop's clock, so that the old login is still a valid one when the
    // module reads it.
    defaults.setObject(FacebookModule::kExpirationDateKey, platform::Date{platform::MainLoop::main().now() + 86400});
    defaults.setObject("old-token", platform::Array{"email", "user_birthday", "publish_actions"});
    start();
    EXPECT_FALSE(defaults.hasKey(FacebookModule::kAccessTokenKey));
    EXPECT_FALSE(defaults.hasKey("old-token"));
    EXPECT_EQ(platform::SecretStore::standard().get(FacebookModule::kAccessTokenKey), "old-token");
    EXPECT_TRUE(facebook->isConnected());
    EXPECT_TRUE(facebook->postPermissionsGranted());
}

// The secret store holds a token but no expiry date. The module must then start as if there were
// no login at all, with an empty access token, instead of treating the token as one that never
// expires.
TEST_F(SocialModulesTest, ATokenWithoutExpiryIsNotRestored) {
    platform::SecretStore::standard().set(FacebookModule::kAccessTokenKey, "lonely");
    start();
    EXPECT_EQ(facebook->accessToken(), "");
    EXPECT_FALSE(facebook->isConnected());
}

TEST_F(SocialModulesTest, APostWaitsForThePostPermissionsAndGoesOutAfterTheLogin) {
    start();
    facebook->requestLoginPermissionsIfNeeded();
    logIn({"email", "user_birthday"});
    // Clears what the first login left, so that the comparisons at the end hold only the second
    // login and the post.
    listener->heard.clear();
    posted.clear();

    // The post address is a full one under the graph's base address, and the request keeps only
    // the rest: base + "/me/feed" becomes "me/feed". The three fields are a text, an array and a
    // dictionary, because each of them is treated differently when the post is sent.
    facebook->fbPostContentReceived(contentFor(network.baseUrl() + "/me/feed",
                                               {{"message", "Rode 42 km"},
                                                {"actions", platform::Array{platform::Dictionary{{"name", "View"}}}},
                                                {"properties", platform::Dictionary{{"Distance", "42 km"}}}}));
    ASSERT_TRUE(facebook->requestToSendDictionary());  // held back
    EXPECT_EQ(facebook->requestToSendDictionary()->path, "me/feed");
    EXPECT_EQ(opened.size(), 2u);  // the permission login
    // The second login asks for the post permission together with the earlier ones, so the new
    // token does not lose what the first one had.
    EXPECT_EQ(testsupport::FakeSocialNetwork::loginParameter(opened.back(), "scope"), "email,publish_actions,user_birthday");
    EXPECT_TRUE(network.posts().empty());

    logIn({"email", "user_birthday", "publish_actions"});
    EXPECT_FALSE(facebook->requestToSendDictionary());
    // The post is at the network before its answer has been handled on the main loop, so the wait
    // needs both the post and the listener's line. rfind with position 0 tests whether the line
    // starts with "posted".
    ASSERT_TRUE(pump([&] { return !network.posts().empty() && !listener->heard.empty() &&
                                  listener->heard.back().rfind("posted", 0) == 0; }));
    const auto post = network.posts().at(0);
    EXPECT_EQ(post.path, "me/feed");
    EXPECT_EQ(post.token, "token-2");
    // An array is sent as JSON text. A dictionary, as in the next check, is left out of the
    // request altogether.
    EXPECT_EQ(platform::url::queryValue(post.params, "actions"), R"([{"name":"View"}])");
    EXPECT_EQ(platform::url::queryValue(post.params, "properties"), std::nullopt);  // not a text: dropped
    EXPECT_EQ(posted, (std::vector<std::string>{kNotifyFacebookConnected, kNotifyFacebookStatusUpdateDone}));
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"token token-2", "login", "posted post-1"}));
}

// Without any login, prepared content opens the permission login and waits for it. When the rider
// refuses, the held-back request must go as well, or a later login would send a post the rider had
// given up. The listener hears the failure and the canceled notification is broadcast.
TEST_F(SocialModulesTest, ARefusedPermissionLoginDropsTheHeldBackPost) {
    start();
    facebook->fbPostContentReceived(contentFor("me/feed", {{"message", "x"}}));
    ASSERT_TRUE(facebook->requestToSendDictionary());
    postNotificationNameObjectUserObject(kNotifyFacebookWithNewCredentialsWithUrl, nullptr,
                                         platform::Value(network.deny(opened.back())));
    EXPECT_FALSE(facebook->requestToSendDictionary());
    EXPECT_EQ(posted, (std::vector<std::string>{kNotifyFacebookConnectDialogCanceled}));
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"login failed"}));

    // Abandoned: back in the foreground without an answer.
    facebook->requestPostPermissions();
    postNotificationNameObjectUserObject(platform::kApplicationWillEnterForeground, nullptr);
    // Half a second on the virtual clock is enough for a login left without an answer to be given
    // up; no real time passes for it.
    platform::MainLoop::main().advance(0.5);
    EXPECT_EQ(posted.back(), kNotifyFacebookConnectDialogCanceled);
    EXPECT_FALSE(facebook->authorizationInProgress());
}

TEST_F(SocialModulesTest, ALoginPageTheDesktopCannotOpenEndsTheLoginAndNamesThePage) {
    start();
    // Takes the place of the opener from SetUp. It still records the address, but false says that
    // no page could be opened.
    platform::social::SocialGraphSession::setURLOpener([this](const std::string& a) {
        opened.push_back(a);
        return false;  // no browser
    });
    std::string unopened;
    // A bag of its own, declared after unopened and so destroyed before it; the handler writes to
    // that string by reference.
    platform::ObserverBag cancels;
    platform::NotificationCenter::defaultCenter().observe(
        cancels, kNotifyFacebookConnectDialogCanceled, nullptr,
        [&](const platform::Notification& n) { unopened = n.userObject()[FacebookModule::kUnopenedURLKey].toString(); });
    facebook->fbPostContentReceived(contentFor("me/feed", {{"message", "x"}}));
    ASSERT_TRUE(facebook->requestToSendDictionary());  // held back for the permission login
    EXPECT_TRUE(posted.empty());                       // ended on the next turn, not inside the call
    // Runs the work the failed opening left on the main loop. The login ends there, so the caller
    // of fbPostContentReceived() can first see the held-back post and is not told of its end from
    // inside its own call.
    platform::MainLoop::main().runUntilIdle();
    EXPECT_EQ(posted, (std::vector<std::string>{kNotifyFacebookConnectDialogCanceled}));
    ASSERT_EQ(opened.size(), 1u);
    // The cancellation carries the address of the page that could not be opened, so that the
    // application can still show it to the rider.
    EXPECT_EQ(unopened, opened.back());
    EXPECT_FALSE(facebook->requestToSendDictionary());
    EXPECT_FALSE(facebook->authorizationInProgress());
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"login failed"}));
    EXPECT_TRUE(network.posts().empty());
}

// A login with one hour left is restored from the secret store and extended after the start-up
// delay. The extension brings a new token, so the permissions tied to the old one have to be
// carried over, and the next extension has to wait a day even when the application becomes active
// sooner.
TEST_F(SocialModulesTest, TheTokenIsExtendedAfterStartUpAndKeepsItsPermissions) {
    network.addValidToken("restored");
    auto& secrets = platform::SecretStore::standard();
    secrets.set(FacebookModule::kAccessTokenKey, "restored");
    // The expiry is stored as text, in seconds on the main loop's clock. An hour ahead is still
    // valid, but well short of the day or more that the extended token must show below.
    secrets.set(FacebookModule::kExpirationDateKey, std::to_string(platform::MainLoop::main().now() + 3600));
    start();
    // Only the token and its expiry were stored above, so the permissions are given here, tied to
    // "restored".
    facebook->setPermissionsForAccessToken(std::vector<std::string>{"email", "user_birthday", "publish_actions"}, "restored");
    ASSERT_TRUE(facebook->postPermissionsGranted());
    // The delay passes on the virtual clock at once; the request itself then runs in real time,
    // which is why pump() follows.
    platform::MainLoop::main().advance(FacebookModule::kExtendTokenDelaySeconds);
    ASSERT_TRUE(pump([&] { return facebook->accessToken() == "extended-1"; }));
    EXPECT_EQ(secrets.get(FacebookModule::kAccessTokenKey), "extended-1");
    EXPECT_GT(facebook->facebook()->expirationDate()->secondsSince1970, platform::MainLoop::main().now() + 86400);
    EXPECT_TRUE(facebook->postPermissionsGranted());

    // Becoming active extends again only a day later.
    postNotificationNameObjectUserObject(platform::kApplicationDidBecomeActive, nullptr);
    // A condition that never holds keeps the loop running for the whole 0.2 seconds, so a second
    // extension sent by mistake would have time to reach the network before the count is read.
    platform::MainLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_EQ(network.extensions(), 1);
    // One second more than the 86400 of a day, so the next activation is past the limit.
    platform::MainLoop::main().advance(86401);
    postNotificationNameObjectUserObject(platform::kApplicationDidBecomeActive, nullptr);
    ASSERT_TRUE(pump([&] { return network.extensions() == 2; }));
}

TEST_F(SocialModulesTest, TheNetworkRefusingTheTokenInvalidatesTheSession) {
    start();
    facebook->requestPostPermissions();
    logIn({"email", "user_birthday", "publish_actions"});
    // The module still believes in its token; only the network has stopped taking it, so the post
    // below goes out and is refused.
    network.revokeToken("token-1");
    posted.clear();
    facebook->fbPostContentReceived(contentFor("me/feed", {{"message", "x"}}));
    ASSERT_TRUE(pump([&] { return posted.size() >= 2; }));
    // The failed request is broadcast before the end of the session, so whoever waits for the post
    // hears of it first.
    EXPECT_EQ(posted, (std::vector<std::string>{kNotifyFacebookRequestFailed, kNotifyFacebookSessionInvalidated}));
    EXPECT_EQ(listener->heard.back(), "failed 400");
    EXPECT_EQ(facebook->accessToken(), "");

    // The same inner code with another outer one leaves the session alone.
    facebook->facebook()->setAccessToken("kept");
    // Made by hand so that the failure handler can be called directly with answers of a chosen
    // shape; nothing is sent for it.
    platform::social::SocialGraphRequest request("me/feed", {}, "POST", {});
    // The outer code decides together with the inner one: 190 inside an answer of 500 does not
    // cost the rider the login, and the token stays "kept".
    facebook->requestDidFailWithError(
        request, {500, "status 500",
                  platform::Dictionary{{"code", 500}, {"body", platform::Dictionary{{"error", platform::Dictionary{{"code", 190}}}}}}});
    EXPECT_EQ(facebook->accessToken(), "kept");
    // A batch answer: its last entry counts.
    facebook->requestDidFailWithError(
        request, {400, "status 400",
                  platform::Array{platform::Dictionary{{"code", 200}},
                                  platform::Dictionary{{"code", 400},
                                                       {"body", platform::Dictionary{{"error", platform::Dictionary{{"code", 2500}}}}}}}});
    // The first entry, with code 200, has no say. The last one has the outer code 400 and the
    // inner code 2500, and that ends the session.
    EXPECT_EQ(facebook->accessToken(), "");
}

TEST_F(SocialModulesTest, RidePostsGoThroughTheServicesContentAndTheEditor) {
    start();
    facebook->requestPostPermissions();
    logIn({"email", "user_birthday", "publish_actions"});
    auto ride = storedRide("Windy");
    posted.clear();

    // Post mode 1: the rider edits the ride's note first; cancelling posts nothing.
    settings->setFacebookPostMode(1);
    postNotificationNameObjectUserObject(kNotifyFacebookUpdateWithSessionObject, nullptr,
                                         platform::Dictionary{{"localSessionId", ride->lokalSessionID()}});
    // With post mode 1 the editor opens within the notification itself, with the ride's note as
    // its text. That is why no pumping is needed here, and why the editor can be answered on the
    // next line.
    EXPECT_EQ(editing->edited, (std::vector<std::string>{"Windy"}));
    editing->editor.lock()->didCancelEditing();
    // Cancelling also forgets the ride, so the same ride can be asked for again below and starts
    // afresh.
    EXPECT_FALSE(facebook->sessionToPost());
    EXPECT_EQ(posted, (std::vector<std::string>{kNotifyFacebookStatusUpdateCanceled}));

    postNotificationNameObjectUserObject(kNotifyFacebookUpdateWithSessionObject, nullptr,
                                         platform::Dictionary{{"localSessionId", ride->lokalSessionID()}});
    // The edited text, not the stored note "Windy", must arrive at the network as the message.
    editing->editor.lock()->didEndEditingSuccessfullyWithMessage("Windy but fast");
    ASSERT_TRUE(pump([&] { return !network.posts().empty(); }));
    EXPECT_EQ(network.posts()[0].path, "me/feed");
    EXPECT_EQ(platform::url::queryValue(network.posts()[0].params, "message"), "Windy but fast");

    // A route post without the post permissions does nothing at all.
    facebook->clearLocalAccessToken();
    posted.clear();
    postNotificationNameObjectUserObject(kNotifyFacebookUpdateWithRouteId, nullptr, platform::Dictionary{{"routeId", "r-1"}});
    // The route is not remembered, so a login that comes later does not bring the post back.
    EXPECT_EQ(facebook->routeIdToPost(), "");
    EXPECT_TRUE(posted.empty());
    EXPECT_TRUE(service.requestsTo("/socialMedia/v2/route/facebook").empty());

    // Prepared content without an address fails the post.
    facebook->fbPostContentReceived(platform::Value::object(KVServerFacebookPostContent::contentWithDictionary(
        platform::Dictionary{{"post", platform::Dictionary{}}})));
    // The content has a post but no address to send it to. It ends as a failed request straight
    // away, without a login page and without a wait.
    EXPECT_EQ(posted, (std::vector<std::string>{kNotifyFacebookRequestFailed}));
}

// Every way a ride post can fail ends it, within the graph's time limit, with the reason in the
// rider's words: a failed graph request is heard by the listeners and then broadcast with its
// error and reason; a post the web service could not prepare, or whose ride is gone, is
// broadcast as failed too, so that whoever waits for the post hears of it.
TEST_F(SocialModulesTest, EveryFailedRidePostEndsWithTheReason) {
    // Comes before start() so that the module takes up the limit when it is made. Half a second
    // keeps the silent case short.
    testsupport::ConfigOverride limit({{FacebookModule::kTimeoutConfigKey, "0.5"}}, "social-limit");
    start();
    EXPECT_DOUBLE_EQ(facebook->facebook()->timeoutSeconds(), 0.5);
    facebook->requestPostPermissions();
    logIn({"email", "user_birthday", "publish_actions"});
    auto ride = storedRide();
    std::vector<platform::Value> failures;
    // Keeps what the notification carries, since posted has only names. The handler writes to the
    // local vector above, and the fixture's bag outlives it; TearDown clears the bag before it
    // does anything else.
    bag.add(platform::NotificationCenter::defaultCenter().addObserver(
        kNotifyFacebookRequestFailed, nullptr, [&](const platform::Notification& n) { failures.push_back(n.userObject()); }));
    const std::string contentPath = "POST /socialMedia/v2/sportSession/facebook";
    enum class Fault { Graph500, Graph401, Graph403, GraphNeverAnswers, ServiceFails, GraphGone };
    struct Case {
        Fault fault;
        int code;  // of the graph's answer; -1: the graph was not asked
        const char* reason;
    };
    // The order of the rows matters, because a fault stays on until a later row lifts it.
    // Graph403, for one, is still answered with 403 until GraphNeverAnswers sets the fixed answer
    // to 0.
    const Case cases[] = {
        {Fault::Graph500, 500, "Server error 500"},
        {Fault::Graph401, 401, "Credentials Wrong"},
        {Fault::Graph403, 403, "Credentials Wrong"},
        {Fault::GraphNeverAnswers, 0, "Timed out"},
        {Fault::ServiceFails, -1, "No Connection"},
        {Fault::GraphGone, 0, "No Connection"},  // last: the network is stopped for good
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason + std::string(" ") + std::to_string(c.code));
        switch (c.fault) {
            case Fault::Graph500: network.answerEveryCallWith(500); break;
            case Fault::Graph401: network.answerEveryCallWith(401); break;
            case Fault::Graph403: network.answerEveryCallWith(403); break;
            // The fixed answer of the row before is lifted first; then the network keeps silent
            // and the time limit of 0.5 seconds ends the call, with code 0.
            case Fault::GraphNeverAnswers: network.answerEveryCallWith(0); network.neverAnswer(true); break;
            case Fault::ServiceFails:
                // The network answers again, but it is not asked in this row: the web service
                // fails while it prepares the post.
                network.neverAnswer(false);
                service.failPath(contentPath, FakeWebService::PathFailure::ServerError);
                break;
            case Fault::GraphGone:
                // The web service works again, so the post gets as far as the network, which is
                // then stopped for good.
                service.failPath(contentPath, FakeWebService::PathFailure::None);
                network.stop();
                break;
        }
        failures.clear();
        listener->heard.clear();
        postNotificationNameObjectUserObject(kNotifyFacebookUpdateWithSessionObject, nullptr,
                                             platform::Dictionary{{"localSessionId", ride->lokalSessionID()}});
        // Exactly one failure may come for each post; pump() also waits until the web service's
        // queue is empty before the values are compared.
        ASSERT_TRUE(pump([&] { return failures.size() == 1; }));
        EXPECT_EQ(failures[0][FacebookModule::kReasonKey].toString(), c.reason);
        if (c.code >= 0) {
            // The listener and the broadcast must name the same code. For a call that timed out or
            // found no network it is 0, not a missing value.
            EXPECT_EQ(listener->heard, (std::vector<std::string>{"failed " + std::to_string(c.code)}));
            EXPECT_EQ(failures[0]["code"].toInt(), c.code);
        } else {
            // The post ended before there was a graph request, so the listener hears nothing and
            // the broadcast has a reason but no code.
            EXPECT_TRUE(listener->heard.empty());
            EXPECT_FALSE(failures[0].contains("code"));
        }
        // A bare status 401 or 403 gives the reason "Credentials Wrong" but leaves the login
        // alone; the rows after it still need the login.
        EXPECT_TRUE(facebook->isSessionValid());  // none of these is a refused token
    }
    EXPECT_TRUE(network.posts().empty());

    // A ride that is not stored any more: nothing to post, and that is told at once.
    failures.clear();
    postNotificationNameObjectUserObject(kNotifyFacebookUpdateWithSessionObject, nullptr,
                                         platform::Dictionary{{"localSessionId", 9999}});
    // The failure is heard within the call that asked for the post, so there is no pump here.
    // ASSERT keeps the next line from reading an empty vector.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(failures[0].isNull());
    EXPECT_FALSE(facebook->sessionToPost());
}

// ---- the microblogging service

TEST_F(SocialModulesTest, AnAccountNeedsANameAndAPassword) {
    start();
    struct Case {
        const char *user, *password;
        bool available;
    };
    // The last row leaves a name without a password in the settings, and the ride post below is
    // asked for in that state.
    for (const Case& c : {Case{"ada", "pw", true}, Case{"", "pw", false}, Case{"ada", "", false}}) {
        settings->setTwitterUsername(c.user);
        settings->setTwitterPassword(c.password);
        EXPECT_EQ(twitter->isTwitterAvailable(), c.available) << c.user << "/" << c.password;
    }
    postNotificationNameObjectUserObject(kNotifySendTwitterStatusUpdateWithSessionObject, nullptr, storedRide()->lokalSessionID());
    // The condition holds at once, so this waits only for the web service's queue to empty; a
    // request sent in spite of the missing password would have arrived by then.
    pump([] { return true; });
    EXPECT_TRUE(service.requestsTo("/socialMedia/twitter/sportSession").empty());
}

TEST_F(SocialModulesTest, ARidePostAsksForATokenOnceAndSendsThePreparedText) {
    settings->setTwitterUsername("ada");
    settings->setTwitterPassword("pw");
    start();
    // The prepared text names the account twice, each time with "@". The status sent must have
    // lost both signs, not just the first.
    service.script("POST /socialMedia/twitter/sportSession",
                   FakeWebService::Scripted::answered(200, R"({"post": "Rode 4 km with @Ambrevold, @Ambrevold!"})"));
    // The ride's local id is the user object itself here, while the social network's notification
    // wraps it in a dictionary under "localSessionId".
    postNotificationNameObjectUserObject(kNotifySendTwitterStatusUpdateWithSessionObject, nullptr, storedRide()->lokalSessionID());
    ASSERT_TRUE(pump([&] { return !posted.empty(); }));
    twitter->twitterEngine()->waitUntilIdle();
    EXPECT_EQ(posted, (std::vector<std::string>{kNotifyTwitterUpdateDone}));
    EXPECT_EQ(microblog.statuses(), (std::vector<std::string>{"Rode 4 km with Ambrevold, Ambrevold!"}));
    EXPECT_EQ(microblog.tokensIssued(), 1);
    EXPECT_EQ(microblog.badSignatures(), 0);
    EXPECT_EQ(TwitterModule::storedAccessToken(platform::SecretStore::standard()).key, "token-key-1");
    // Goes through every stored value instead of one known key, so the token's secret is found
    // wherever in the user defaults it might have been written.
    for (const auto& [key, value] : platform::UserDefaults::standard().storedValues())
        EXPECT_EQ(value.toString().find("token-secret-1"), std::string::npos) << key;

    // The service refusing the update for the account: cancelled.
    microblog.failNextStatus(403);
    twitter->sendTwitterUpdate("again");
    ASSERT_TRUE(pump([&] { return posted.size() == 2; }));
    EXPECT_EQ(posted.back(), kNotifyTwitterUpdateCanceled);
    EXPECT_EQ(microblog.tokensIssued(), 1);  // the kept token was used
}

TEST_F(SocialModulesTest, PostModeOneOpensTheEditorAndCancellingSendsNothing) {
    settings->setTwitterUsername("ada");
    settings->setTwitterPassword("pw");
    settings->setTwitterPostMode(1);
    start();
    postNotificationNameObjectUserObject(kNotifySendTwitterStatusUpdateWithRouteId, nullptr,
                                         platform::Dictionary{{"routeId", "r-7"}});
    // For a route the editor shows the text the web service prepared, so it opens only after that
    // request has been answered; hence the wait.
    ASSERT_TRUE(pump([&] { return !editing->edited.empty(); }));
    EXPECT_EQ(editing->edited[0], "A route: https://rides.example.org/routes/r-7");
    editing->editor.lock()->didCancelEditing();
    EXPECT_EQ(posted, (std::vector<std::string>{kNotifyTwitterUpdateCanceled}));
    EXPECT_TRUE(microblog.statuses().empty());

    // An empty value in place of prepared content ends the post at once, as the second
    // cancellation in posted.
    twitter->twitterPostContentReceived({});  // no content: cancelled
    EXPECT_EQ(posted.size(), 2u);
}

TEST_F(SocialModulesTest, ALiveRideIsAnnouncedWithAShortLinkOrTheHomePage) {
    settings->setTwitterUsername("ada");
    settings->setTwitterPassword("pw");
    start();
    auto ride = storedRide();
    // The link is built from the ride's id on the service: with 5001 the format set in SetUp gives
    // ".../sport-sessions/5001", the address the shortener is asked for.
    ride->setGlobalSessionID(5001);
    struct Case {
        bool share, shortenerDown;
        const char* status;
    };
    // No sharing means no status at all. With sharing, the status has the short link, or the
    // product's home page when the shortener is down, so a failing shortener does not stop the
    // announcement. A null status marks the row in which nothing may be sent.
    const Case cases[] = {
        {false, false, nullptr},
        {true, false, "started a @Ambrevold live tracking session. See my progress live and cheer me on - http://sho.rt/1 #Ambrevold #iphone"},
        {true, true, "started a @Ambrevold live tracking session. See my progress live and cheer me on - http://www.example.com #Ambrevold #iphone"},
    };
    // Counts over all rows: 0 after the first, 1 after the second and 2 after the third, since
    // neither posted nor the statuses are cleared in between.
    std::size_t expected = 0;
    for (const Case& c : cases) {
        settings->setLiveTrackingShareToSocialNetworks(c.share);
        microblog.setShortenerDown(c.shortenerDown);
        postNotificationNameObjectUserObject(kNotifyLiveTrackingStartedWithSession, nullptr, platform::Value::object(ride));
        twitter->waitForAnnouncements();
        if (c.status) ++expected;
        ASSERT_TRUE(pump([&] { return posted.size() == expected; }));
        twitter->twitterEngine()->waitUntilIdle();
        // Looked at again once the engine is idle, so that the number of notifications is still
        // right after everything under way has ended. In the first row the earlier wait holds at
        // once with 0.
        ASSERT_TRUE(pump([&] { return posted.size() == expected; }));
        ASSERT_EQ(microblog.statuses().size(), expected);
        if (c.status) EXPECT_EQ(microblog.statuses().back(), c.status);
    }
    // One address for three rows: the first row asks for no link, and the shortener that is down
    // in the third records none.
    EXPECT_EQ(microblog.shortened(), (std::vector<std::string>{"http://www.example.com/sport-sessions/5001"}));
}

TEST_F(SocialModulesTest, CredentialChecksAnswerTheirCallerAndAFailedSendTellsTheRider) {
    start();
    struct Answers {
        std::vector<bool> got;
        void answered(const platform::Value& v) { got.push_back(v.toBool()); }
    };
    auto answers = std::make_shared<Answers>();
    auto alerts = std::make_shared<AlertRecorder>();
    // The presenter is shared by the whole program; it is kept here and put back at the end of the
    // test.
    auto before = KVAlertView::presenter();
    KVAlertView::setPresenter(alerts);
    twitter->checkUserCredentialsForUsernameAndPasswordAndNotfiyTargetWithSelector(
        "ada", "wrong", KVServerCallback::make(answers, &Answers::answered));
    twitter->checkUserCredentialsForUsernameAndPasswordAndNotfiyTargetWithSelector(
        "ada", "pw", KVServerCallback::make(answers, &Answers::answered));
    // Both checks are under way together and each must answer its own caller once, in the order
    // they were asked: false for the wrong password, then true.
    ASSERT_TRUE(pump([&] { return answers->got.size() == 2; }));
    EXPECT_EQ(answers->got, (std::vector<bool>{false, true}));
    // A refused check is told to its caller only. An alert is for a send, where nobody else would
    // tell the rider.
    EXPECT_TRUE(alerts->titles.empty());
    EXPECT_EQ(twitter->pendingRequestCount(), 0u);

    // A send whose own token request is refused: the rider is told.
    TwitterModule::removeStoredAccessToken(platform::SecretStore::standard());
    // The check that succeeded left a token behind. It has to go from the secret store and from
    // the engine, or the send would use it and the wrong password below would never be tried.
    twitter->twitterEngine()->setAccessToken({});
    settings->setTwitterUsername("ada");
    settings->setTwitterPassword("forgotten");
    twitter->sendTwitterUpdate("hello");
    // Waits for both signs of the failure, so the test does not depend on whether the alert or the
    // cancellation comes first.
    ASSERT_TRUE(pump([&] { return !alerts->titles.empty() && !posted.empty(); }));
    EXPECT_EQ(alerts->titles, (std::vector<std::string>{"Twitter Connection Error"}));
    EXPECT_EQ(posted, (std::vector<std::string>{kNotifyTwitterUpdateCanceled}));
    KVAlertView::setPresenter(before);
}

}  // namespace

namespace {

// Every way a call can fail reaches whoever waits for it, within the call's time limit, with the
// reason in the rider's words: a credential check gets its answer, a status update ends as
// cancelled. Only a refusal is "Credentials Wrong".
TEST_F(SocialModulesTest, EveryFailedCallAnswersItsWaiterWithTheReason) {
    // In force before start(), so that the engine is made with it; the silent service then ends
    // each call after half a second.
    testsupport::ConfigOverride limit({{TwitterModule::kTimeoutConfigKey, "0.5"}}, "microblog-limit");
    settings->setTwitterUsername("ada");
    settings->setTwitterPassword("pw");
    start();
    EXPECT_DOUBLE_EQ(twitter->twitterEngine()->timeoutSeconds(), 0.5);
    auto alerts = std::make_shared<AlertRecorder>();
    auto before = KVAlertView::presenter();
    KVAlertView::setPresenter(alerts);
    std::vector<std::string> reasons;
    // Keeps the text each cancellation carries, which posted does not. TearDown clears the
    // fixture's bag before anything else, as this handler writes to a local of the test.
    bag.add(platform::NotificationCenter::defaultCenter().addObserver(
        kNotifyTwitterUpdateCanceled, nullptr,
        [&](const platform::Notification& n) { reasons.push_back(n.userObject().toString()); }));
    struct Answers {
        std::vector<platform::Value> got;
        void answered(const platform::Value& v) { got.push_back(v); }
    };
    enum class Service { Refuses401, Refuses403, Fails500, NeverAnswers, Gone };
    struct Case {
        Service service;
        const char* reason;
    };
    const Case cases[] = {
        {Service::Refuses401, "Credentials Wrong"}, {Service::Refuses403, "Credentials Wrong"},
        {Service::Fails500, "Server error 500"},    {Service::NeverAnswers, "Timed out"},
        {Service::Gone, "No Connection"},  // last: the service is stopped for good
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        switch (c.service) {
            case Service::Refuses401: microblog.answerEveryCallWith(401); break;
            case Service::Refuses403: microblog.answerEveryCallWith(403); break;
            case Service::Fails500: microblog.answerEveryCallWith(500); break;
            // The fixed answer 500 of the row before is lifted first, so that the service really
            // stays silent.
            case Service::NeverAnswers: microblog.answerEveryCallWith(0); microblog.neverAnswer(true); break;
            case Service::Gone: microblog.stop(); break;
        }
        auto answers = std::make_shared<Answers>();
        twitter->checkUserCredentialsForUsernameAndPasswordAndNotfiyTargetWithSelector(
            "ada", "pw", KVServerCallback::make(answers, &Answers::answered));
        reasons.clear();
        // Runs next to the credential check, so every row shows both ways a failure is told: an
        // answer to the caller, and a cancelled update.
        twitter->sendTwitterUpdate("Rode 4 km");
        ASSERT_TRUE(pump([&] { return answers->got.size() == 1 && reasons.size() == 1; }));
        const bool refused = c.service == Service::Refuses401 || c.service == Service::Refuses403;
        EXPECT_FALSE(answers->got[0].toBool());
        // For a refusal the answer is plain false and the reason is empty, so the caller knows
        // that the name or password was wrong. For other failures the reason says what went wrong,
        // and the password is not blamed.
        EXPECT_EQ(TwitterModule::failureReasonOfAnswer(answers->got[0]), refused ? "" : c.reason);
        EXPECT_EQ(reasons, (std::vector<std::string>{c.reason}));
        EXPECT_EQ(twitter->pendingRequestCount(), 0u);
    }
    // A name that cannot be looked up (never tried here: that lookup would leave this machine).
    platform::social::RequestError unresolved;
    // The error is made by hand: a transfer error and no status from a service. Its reason must
    // differ from the "No Connection" of a service that is gone.
    unresolved.transfer = platform::HttpError::CannotResolveHost;
    EXPECT_EQ(TwitterModule::failureReason(unresolved), "Server not found");
    EXPECT_TRUE(microblog.statuses().empty());
    // The send's own token request: only the two refusals were told by an alert.
    EXPECT_EQ(alerts->titles, (std::vector<std::string>(2, "Twitter Connection Error")));
    KVAlertView::setPresenter(before);
}

}  // namespace

namespace {

// ---- a logout while a login is under way

// How the rider logs out: with "Yes", each module forgets its account first; with "No" (or with
// no account to ask about), the application's logout alone.
enum class Logout { ForgettingTheAccount, KeepingTheAccount };

// One row of a logout test. UnderWay is the test's own enum for what is going on when the rider
// logs out, so the two tests below share the rest.
template <class UnderWay>
struct LogoutCase {
    const char* name;
    UnderWay underWay;
    Logout logout;
};

// Runs one of the two ways, never both: forgetting calls only the given function and does not post
// kNotifyLogout, so each way has to drop the work under way by itself.
void logOut(Logout how, const std::function<void()>& forgetTheAccount) {
    if (how == Logout::ForgettingTheAccount) forgetTheAccount();
    else postNotificationNameObjectUserObject(kNotifyLogout, nullptr);
}

// A credential check and a send whose token request the service holds: the rider logs out
// (forgetting the account, or keeping it) while the service still holds them, or once their
// answers are on their way but not yet handled. Their token is never kept, the check's waiter
// never hears of it, and a status still queued never goes out.
TEST_F(SocialModulesTest, AMicroblogAnswerToARequestStartedBeforeALogoutIsDropped) {
    // The held answers come back to the program, never end in the time limit.
    testsupport::ConfigOverride limit({{TwitterModule::kTimeoutConfigKey, "60"}}, "microblog-limit");
    settings->setTwitterUsername("ada");
    settings->setTwitterPassword("pw");
    start();
    auto& loop = platform::MainLoop::main();
    auto& secrets = platform::SecretStore::standard();
    struct Answers {
        std::vector<platform::Value> got;
        void answered(const platform::Value& v) { got.push_back(v); }
    };
    enum class Moment { ServiceHoldsTheAnswers, AnswersOnTheirWay };
    const LogoutCase<Moment> cases[] = {
        {"service holds the answers, forgetting", Moment::ServiceHoldsTheAnswers, Logout::ForgettingTheAccount},
        {"service holds the answers, keeping", Moment::ServiceHoldsTheAnswers, Logout::KeepingTheAccount},
        {"answers on their way, forgetting", Moment::AnswersOnTheirWay, Logout::ForgettingTheAccount},
        {"answers on their way, keeping", Moment::AnswersOnTheirWay, Logout::KeepingTheAccount},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts with an engine that has no token, so both the check and the send depend
        // on a token request.
        twitter->twitterEngine()->setAccessToken({});
        // The fake counts over all rows, so each row compares with the counts at its own start.
        const int tokensBefore = microblog.tokensIssued();
        const std::size_t statusesBefore = microblog.statuses().size();
        posted.clear();
        // Turned on before anything is sent, so that the first token request is sure to be caught.
        microblog.holdAnswers(true);
        auto answers = std::make_shared<Answers>();
        twitter->checkUserCredentialsForUsernameAndPasswordAndNotfiyTargetWithSelector(
            "ada", "pw", KVServerCallback::make(answers, &Answers::answered));
        twitter->sendTwitterUpdate("Rode 4 km");  // its own token request, then the status
        // Only the first call is held although two were started: the engine does not send the next
        // one before the first has its answer. After the logout exactly one more token may
        // therefore be issued.
        ASSERT_TRUE(loop.runUntil([&] { return microblog.callsHeld() == 1; }, 30));
        if (c.underWay == Moment::AnswersOnTheirWay) {
            // Every answer is in, and waits on the main loop to be handled.
            microblog.holdAnswers(false);
            // Waits for the engine without running the main loop, so the answers are there but
            // none has been handled when the logout comes.
            twitter->twitterEngine()->waitUntilIdle();
        }

        logOut(c.logout, [&] { twitter->forgetAccessToken(); });
        // Holds as soon as the logout returns, even though the service may still have the call:
        // the module has given up its requests, not just marked them to be ignored later.
        EXPECT_EQ(twitter->pendingRequestCount(), 0u);
        if (c.underWay == Moment::ServiceHoldsTheAnswers) {
            microblog.holdAnswers(false);
            // The held call still ends at the service, which issues its token. What matters is
            // that the module does not take that token, and that no second request follows.
            ASSERT_TRUE(loop.runUntil([&] { return microblog.tokensIssued() == tokensBefore + 1; }, 30));
            twitter->twitterEngine()->waitUntilIdle();
        }
        // Gives late answers 0.2 seconds to be handled; without this the checks for nothing
        // received would hold simply because nothing had run yet.
        loop.runUntil([] { return false; }, 0.2);

        EXPECT_TRUE(answers->got.empty()) << "the check's answer reached its waiter after the logout";
        // The message after the check is built only when the check fails, so posted.front() is not
        // read from an empty vector.
        EXPECT_TRUE(posted.empty()) << posted.front();
        EXPECT_TRUE(TwitterModule::storedAccessToken(secrets).empty());
        // Checked only for this moment. When the answers were already in, the engine had finished
        // its calls before the logout, so its own token and the counts may have changed rightly.
        if (c.underWay == Moment::ServiceHoldsTheAnswers) {
            EXPECT_FALSE(twitter->twitterEngine()->hasAccessToken());
            EXPECT_EQ(microblog.tokensIssued(), tokensBefore + 1) << "a request sent after the logout";
            EXPECT_EQ(microblog.statuses().size(), statusesBefore) << "the status went out after the logout";
        }
        if (c.logout == Logout::ForgettingTheAccount) {
            EXPECT_FALSE(twitter->twitterEngine()->hasAccessToken());
            // The next row needs a name and a password again, or neither of its requests would
            // have an account to use.
            settings->setTwitterUsername("ada");  // for the next case
            settings->setTwitterPassword("pw");
        }
    }
    // Requests started after a logout are the program's again.
    auto answers = std::make_shared<Answers>();
    twitter->checkUserCredentialsForUsernameAndPasswordAndNotfiyTargetWithSelector(
        "ada", "pw", KVServerCallback::make(answers, &Answers::answered));
    ASSERT_TRUE(pump([&] { return answers->got.size() == 1; }));
    EXPECT_TRUE(answers->got[0].toBool());
    // Shows that a check that succeeds does store its token, so the empty store after each logout
    // above means that the token was dropped.
    EXPECT_FALSE(TwitterModule::storedAccessToken(secrets).empty());
}

// A login page the rider opened, or a token extension under way, when the rider logs out: the
// page's answer that comes afterwards is not taken and the extension's token is not kept.
TEST_F(SocialModulesTest, ASocialNetworkLoginOrExtensionUnderWayAtALogoutIsDropped) {
    auto& secrets = platform::SecretStore::standard();
    auto& loop = platform::MainLoop::main();
    enum class UnderWay { LoginPage, Extension };
    // The extension comes last: its row expects the network's count of extensions to reach 1 and
    // sets a token straight into the session, which the login rows must not find.
    const LogoutCase<UnderWay> cases[] = {
        {"login page, forgetting", UnderWay::LoginPage, Logout::ForgettingTheAccount},
        {"login page, keeping", UnderWay::LoginPage, Logout::KeepingTheAccount},
        {"extension, forgetting", UnderWay::Extension, Logout::ForgettingTheAccount},
    };
    network.addValidToken("restored");
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        posted.clear();
        listener->heard.clear();
        if (c.underWay == UnderWay::LoginPage) {
            ASSERT_TRUE(facebook->requestLoginPermissionsIfNeeded());
        } else {
            // A stored login, extended when the program becomes active; the network holds the answer.
            facebook->facebook()->setAccessToken("restored");
            // An hour left makes the login a valid one that is due for an extension, so becoming
            // active sends the request.
            facebook->facebook()->setExpirationDate(platform::Date{loop.now() + 3600});
            network.holdAnswers(true);
            postNotificationNameObjectUserObject(platform::kApplicationDidBecomeActive, nullptr);
            // The logout must come while the network has the request, so the test goes on only
            // when the call is known to be held.
            ASSERT_TRUE(loop.runUntil([&] { return network.callsHeld() == 1; }, 30));
        }

        logOut(c.logout, [&] { facebook->clearLocalAccessToken(); });
        EXPECT_FALSE(facebook->authorizationInProgress());

        if (c.underWay == UnderWay::LoginPage) {
            // The login ended as one abandoned.
            EXPECT_EQ(listener->heard.front(), "login failed");
            EXPECT_EQ(posted.front(), kNotifyFacebookConnectDialogCanceled);
            posted.clear();
            // Approves the page opened before the logout, since no other was opened in this row.
            // The approval is a real one from the network, and the module must still not take it.
            logIn({"email", "user_birthday"});  // the rider approves on the page afterwards
        } else {
            network.holdAnswers(false);
            // The network does extend the token, so what is checked below is that the module drops
            // an answer that succeeded.
            ASSERT_TRUE(loop.runUntil([&] { return network.extensions() == 1; }, 30));
            facebook->facebook()->waitUntilIdle();
        }
        loop.runUntil([] { return false; }, 0.2);
        EXPECT_FALSE(facebook->isConnected());
        EXPECT_EQ(facebook->accessToken(), "");
        EXPECT_FALSE(secrets.get(FacebookModule::kAccessTokenKey));
        EXPECT_FALSE(platform::UserDefaults::standard().hasKey(FacebookModule::kPermissionsKey));
        // Looks for this one name only, because other notifications, such as the one for the
        // disconnect, may rightly be in posted.
        EXPECT_EQ(std::count(posted.begin(), posted.end(), std::string(kNotifyFacebookConnected)), 0);
    }
    // A login started after the logout connects as ever.
    opened.clear();
    // With opened cleared, logIn() can only answer the page this call opens. A new login must be
    // taken again, so the logout may not leave the module deaf to approvals.
    ASSERT_TRUE(facebook->requestLoginPermissionsIfNeeded());
    logIn({"email", "user_birthday"});
    EXPECT_TRUE(facebook->isConnected());
    EXPECT_TRUE(secrets.get(FacebookModule::kAccessTokenKey));
}

}  // namespace
