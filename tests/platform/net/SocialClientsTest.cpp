// The clients of the outside services against their stand-ins: the social network's login and
// graph, the microblogging service's signed calls, the link shortener and the reverse geocoder.
#include <gtest/gtest.h>

#include "platform/MainLoop.h"
#include "platform/location/ReverseGeocoder.h"
#include "platform/social/LinkShortener.h"
#include "platform/social/MicroblogClient.h"
#include "platform/social/SocialGraphSession.h"
#include "support/social/FakeMicroblogService.h"
#include "support/social/FakeSocialNetwork.h"
#include "support/weather/FakeWeatherService.h"

using namespace platform;
using namespace platform::social;

namespace {

// Takes both the session's and the requests' callbacks, so one object can be handed to either.
// Session callbacks are kept as short strings whose order can be compared, results and errors as
// they came.
struct GraphLog : SocialGraphSessionDelegate, SocialGraphRequestDelegate {
    std::vector<std::string> events;
    std::vector<Value> loaded;
    std::vector<RequestError> failed;
    void fbDidLogin() override { events.push_back("login"); }
    void fbDidNotLogin(bool cancelled) override { events.push_back(cancelled ? "cancelled" : "not logged in"); }
    void fbDidExtendTokenExpiresAt(const std::string& token, const Date&) override { events.push_back("extended " + token); }
    void fbDidLogout() override { events.push_back("logout"); }
    void requestDidLoad(SocialGraphRequest&, const Value& result) override { loaded.push_back(result); }
    void requestDidFailWithError(SocialGraphRequest&, const RequestError& e) override { failed.push_back(e); }
};

class SocialClients : public testing::Test {
protected:
    void SetUp() override {
        MainLoop::main().reset();
        // Callbacks are delivered when the loop runs, so the test's thread has to be the main one
        // and must pump the loop to see them.
        MainLoop::main().adoptCurrentThreadAsMain();
        ASSERT_NE(network.start(), 0);
        // The first two values form the scheme of the app's return address: "4711" and
        // "fennowlark" give "fb4711fennowlark".
        session = SocialGraphSession::make({"4711", "fennowlark", network.dialogUrl(), network.baseUrl()}, log);
        // The opener is static and may still be the lambda of an earlier test, which refers to a
        // local vector that no longer exists.
        SocialGraphSession::setURLOpener(nullptr);
    }
    void TearDown() override { MainLoop::main().reset(); }
    // Returns false if the condition has not come true within ten seconds. Callers assert on it,
    // because the lines that follow index into what should have arrived.
    bool pump(const std::function<bool()>& done) { return MainLoop::main().runUntil(done, 10); }

    testsupport::FakeSocialNetwork network;
    std::shared_ptr<GraphLog> log = std::make_shared<GraphLog>();
    std::shared_ptr<SocialGraphSession> session;
};

TEST_F(SocialClients, LoginThroughThePageOpenedOutside) {
    std::vector<std::string> opened;
    // Catches the page's address instead of opening it; true reports that it was opened, which
    // authorize() needs in order to succeed.
    SocialGraphSession::setURLOpener([&](const std::string& a) {
        opened.push_back(a);
        return true;
    });
    ASSERT_TRUE(session->authorize({"email", "publish_actions"}));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(testsupport::FakeSocialNetwork::loginParameter(opened[0], "scope"), "email,publish_actions");
    EXPECT_EQ(testsupport::FakeSocialNetwork::loginParameter(opened[0], "redirect_uri"), "fb4711fennowlark://authorize");
    EXPECT_TRUE(session->isAuthorizing());

    // An answer for another login is not taken; the right one is.
    EXPECT_TRUE(session->handleOpenURL("fb4711fennowlark://authorize#access_token=forged&expires_in=99&state=other"));
    EXPECT_EQ(session->accessToken(), "");
    // The return value says whether the address belongs to this app, not whether the login worked.
    // The answer with the wrong state above gives true and still leaves the token empty, while
    // another app's scheme gives false.
    EXPECT_FALSE(session->handleOpenURL("otherapp://authorize#access_token=x"));
    // The answer is built from the address that was opened, which carries the state this login
    // expects.
    EXPECT_TRUE(session->handleOpenURL(network.approve(opened[0], {"email", "publish_actions"}, 3600)));
    EXPECT_EQ(log->events, (std::vector<std::string>{"login"}));
    EXPECT_EQ(session->accessToken(), "token-1");
    EXPECT_TRUE(session->isSessionValid());
    EXPECT_EQ(session->grantedPermissions(), (std::vector<std::string>{"email", "publish_actions"}));
    // The expiry is reckoned on the main loop's clock, which is why advancing that clock by 3601
    // seconds is enough to end a session of 3600.
    EXPECT_NEAR(session->expirationDate()->secondsSince1970, MainLoop::main().now() + 3600, 1e-6);
    MainLoop::main().advance(3601);
    EXPECT_FALSE(session->isSessionValid());  // expired

    // A refusal.
    ASSERT_TRUE(session->authorize({"email"}));
    // The second login goes through the same static opener, and the address is read back from the
    // session class this time.
    EXPECT_TRUE(session->handleOpenURL(network.deny(SocialGraphSession::lastOpenedURL())));
    EXPECT_EQ(log->events.back(), "cancelled");
}

TEST_F(SocialClients, GraphRequestsCarryTheTokenAndReportTheNetworksError) {
    network.addValidToken("good");
    session->setAccessToken("good");
    session->setExpirationDate(Date{MainLoop::main().now() + 3600});
    // Both requests are handed over before the loop runs. The checks below rely on the results
    // arriving in the order of sending: the post first, then the friends.
    session->requestWithGraphPath("me/feed", {{"message", "Rode 42 km"}, {"actions", "[1]"}}, "POST", log);
    session->requestWithGraphPath("me/friends", {}, "GET", log);
    ASSERT_TRUE(pump([&] { return log->loaded.size() == 2; }));
    EXPECT_EQ(log->loaded[0]["id"], Value("post-1"));
    EXPECT_EQ(log->loaded[1]["data"].size(), 1u);
    ASSERT_EQ(network.posts().size(), 1u);
    EXPECT_EQ(network.posts()[0].path, "me/feed");
    EXPECT_EQ(network.posts()[0].token, "good");
    EXPECT_EQ(url::queryValue(network.posts()[0].params, "message"), "Rode 42 km");

    // Only the network forgets the token. The session still holds it and sends the request, so the
    // error comes from the service's answer.
    network.revokeToken("good");
    session->requestWithGraphPath("me/feed", {{"message", "x"}}, "POST", log);
    ASSERT_TRUE(pump([&] { return log->failed.size() == 1; }));
    // The code is the HTTP status. The network's answer is nested under "body", so its own error
    // number, 190, sits one level deeper and does not replace the 400.
    EXPECT_EQ(log->failed[0].code, 400);
    EXPECT_EQ(log->failed[0].body["code"], Value(400));
    EXPECT_EQ(log->failed[0].body["body"]["error"]["code"], Value(190));
}

// Every way a graph request can fail reaches its delegate, within the request's time limit, with
// what happened: the status of an answer, or why none came.
TEST_F(SocialClients, EveryFailedGraphRequestReachesItsDelegateWithinItsTimeLimit) {
    // The first two cases get an answer with an error status; the other three end without any
    // answer.
    enum class Graph { Fails500, Refuses403, NeverAnswers, ClosedPort, UnknownHost };
    struct Case {
        Graph graph;
        const char* what;
        // 0 stands for no HTTP answer, in which case transfer holds the reason. With a status it
        // is the other way round, and transfer is None.
        int code;
        HttpError transfer;
    };
    const Case cases[] = {
        {Graph::Fails500, "answers 500", 500, HttpError::None},
        {Graph::Refuses403, "answers 403", 403, HttpError::None},
        {Graph::NeverAnswers, "accepts and never answers", 0, HttpError::TimedOut},
        {Graph::ClosedPort, "no network: closed port", 0, HttpError::CannotConnect},
        // Its first label longer than a name may have: the resolver refuses it without asking anyone.
        {Graph::UnknownHost, "no network: unknown host", 0, HttpError::CannotResolveHost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string base = network.baseUrl();
        if (c.graph == Graph::ClosedPort) base = "http://127.0.0.1:9";
        // https is needed here: a token bound for a host that is not loopback is refused over
        // plain http, and the request would never get as far as the name lookup.
        if (c.graph == Graph::UnknownHost) base = "https://" + std::string(64, 'a') + ".invalid";
        auto graph = SocialGraphSession::make({"4711", "fennowlark", network.dialogUrl(), base}, log);
        graph->setTimeoutSeconds(0.5);
        graph->setAccessToken("good");
        network.addValidToken("good");
        // 0 forces no status, so the remaining cases are not affected by the 500 or 403 of an
        // earlier one.
        network.answerEveryCallWith(c.graph == Graph::Fails500 ? 500 : c.graph == Graph::Refuses403 ? 403 : 0);
        network.neverAnswer(c.graph == Graph::NeverAnswers);
        // The log is shared by all the cases, and the wait below looks for exactly one failure.
        log->failed.clear();
        graph->requestWithGraphPath("me/feed", {{"message", "x"}}, "POST", log);
        // Waited for less than the default limit of 20 s: the limit set ended an unanswered one.
        ASSERT_TRUE(pump([&] { return log->failed.size() == 1; }));
        EXPECT_EQ(log->failed[0].code, c.code);
        EXPECT_EQ(log->failed[0].transfer, c.transfer);
        if (c.code) EXPECT_EQ(log->failed[0].body["code"], Value(c.code));
        network.neverAnswer(false);
    }
    network.answerEveryCallWith(0);
    // No case may have reported a result as well as its failure, nor left a post on the network.
    EXPECT_TRUE(log->loaded.empty());
    EXPECT_TRUE(network.posts().empty());
}

TEST_F(SocialClients, ATokenIsExtendedOnceADayAtMost) {
    network.addValidToken("first");
    session->setAccessToken("first");
    session->setExpirationDate(Date{MainLoop::main().now() + 3600});
    EXPECT_TRUE(session->shouldExtendAccessToken());  // restored: never extended in this run
    session->extendAccessTokenIfNeeded();
    // The first call is still waiting for its answer, so this one must do nothing; the count of
    // one extension at the end confirms it.
    session->extendAccessTokenIfNeeded();  // one at a time
    ASSERT_TRUE(pump([&] { return !log->events.empty(); }));
    EXPECT_EQ(log->events, (std::vector<std::string>{"extended extended-1"}));
    EXPECT_EQ(session->accessToken(), "extended-1");
    // The token had an hour left; more than 50 days (4,320,000 seconds) shows that the new expiry
    // was taken over along with the new token.
    EXPECT_GT(session->expirationDate()->secondsSince1970, MainLoop::main().now() + 50 * 24 * 3600);
    EXPECT_FALSE(session->shouldExtendAccessToken());
    // One second past a full day on the loop's clock, after which extending is due again.
    MainLoop::main().advance(24 * 3600 + 1);
    EXPECT_TRUE(session->shouldExtendAccessToken());
    EXPECT_EQ(network.extensions(), 1);
}

TEST_F(SocialClients, TokensNeverTravelInTheClear) {
    // Both addresses are plain http to a host that is not loopback. The login page is then not
    // opened, and the graph request fails through its delegate with code 0, meaning that no answer
    // was received.
    auto plain = SocialGraphSession::make({"4711", "", "http://dialog.example.com/oauth", "http://graph.example.com"}, log);
    plain->setAccessToken("secret-token");
    EXPECT_FALSE(plain->authorize({"email"}));
    plain->requestWithGraphPath("me", {}, "GET", log);
    ASSERT_TRUE(pump([&] { return log->failed.size() == 1; }));
    EXPECT_EQ(log->failed[0].code, 0);

    // Only failures are recorded; the other callbacks are pure requirements of the interface.
    struct Quiet : MicroblogClientDelegate {
        std::vector<std::string> failures;
        void accessTokenReceivedForRequest(const OAuthToken&, const std::string&) override {}
        void requestSucceeded(const std::string&) override {}
        void requestFailedWithError(const std::string& id, const RequestError& e) override {
            failures.push_back(id + " " + std::to_string(e.code));
        }
    };
    auto quiet = std::make_shared<Quiet>();
    auto client = MicroblogClient::make(quiet, "http://api.example.com", "k", "s");
    // The call returns an id at once and the outcome follows on the main loop, so the id is what
    // ties a callback to its request.
    const std::string id = client->getXAuthAccessTokenForUsernameAndPassword("ada", "pw");
    ASSERT_TRUE(pump([&] { return !quiet->failures.empty(); }));
    EXPECT_EQ(quiet->failures[0], id + " 0");
    // The shortener has no delegate and reports a refusal as an empty result.
    EXPECT_EQ(LinkShortener("http://api.example.com", "l", "k").shorten("http://x.example.com/1"), std::nullopt);
}

// Each entry ends with the request's id, so the test can check which call an outcome belongs to as
// well as the order.
struct MicroblogLog : MicroblogClientDelegate {
    std::vector<std::string> events;
    void accessTokenReceivedForRequest(const OAuthToken& t, const std::string& id) override {
        events.push_back("token " + t.key + " " + id);
    }
    void requestSucceeded(const std::string& id) override { events.push_back("ok " + id); }
    void requestFailedWithError(const std::string& id, const RequestError& e) override {
        events.push_back("failed " + std::to_string(e.code) + " " + id);
    }
};

TEST(MicroblogClientTest, XAuthTokenThenSignedStatusUpdates) {
    MainLoop::main().reset();
    MainLoop::main().adoptCurrentThreadAsMain();
    testsupport::FakeMicroblogService service;
    ASSERT_NE(service.start(), 0);
    const auto& account = service.account();
    auto log = std::make_shared<MicroblogLog>();
    auto client = MicroblogClient::make(log, service.baseUrl(), account.consumerKey, account.consumerSecret);

    // Calls are worked off one after another. The failed login does not hold up the next, and the
    // update, queued before any token exists, has to be signed when its turn comes rather than
    // when it is queued.
    const std::string wrong = client->getXAuthAccessTokenForUsernameAndPassword("ada", "nope");
    const std::string right = client->getXAuthAccessTokenForUsernameAndPassword("ada", "pw");
    // Queued behind the token request: signed with the token it brings.
    const std::string update = client->sendUpdate("Rode 42 km – fast & far");
    ASSERT_TRUE(MainLoop::main().runUntil([&] { return log->events.size() == 3; }, 10));
    EXPECT_EQ(log->events, (std::vector<std::string>{"failed 401 " + wrong, "token token-key-1 " + right, "ok " + update}));
    // The dash takes several bytes in UTF-8 and "&" separates form items, so the text arrives
    // unchanged only if it was encoded properly for both the body and the signature.
    EXPECT_EQ(service.statuses(), (std::vector<std::string>{"Rode 42 km – fast & far"}));
    // The wrong password above was still sent in a correctly signed request; its 401 is about the
    // login, not the signature.
    EXPECT_EQ(service.badSignatures(), 0);

    // A token the service does not know: 401.
    client->setAccessToken({"forged", "secret"});
    const std::string refused = client->sendUpdate("x");
    ASSERT_TRUE(MainLoop::main().runUntil([&] { return log->events.size() == 4; }, 10));
    EXPECT_EQ(log->events.back(), "failed 401 " + refused);
    MainLoop::main().reset();
}

TEST(LinkShortenerTest, ShortLinkOrNothing) {
    testsupport::FakeMicroblogService service;
    ASSERT_NE(service.start(), 0);
    LinkShortener shortener(service.baseUrl(), service.account().bitlyLogin, service.account().bitlyApiKey);
    // shorten() returns the result directly, so this test needs no main loop.
    EXPECT_EQ(shortener.shorten("http://www.example.com/sport-sessions/5001"), "http://sho.rt/1");
    EXPECT_EQ(service.shortened(), (std::vector<std::string>{"http://www.example.com/sport-sessions/5001"}));
    // The service is still running but its shortener fails. That gives an empty result, the same
    // as the unknown login below, so a caller cannot tell the two apart.
    service.setShortenerDown(true);
    EXPECT_EQ(shortener.shorten("http://www.example.com/sport-sessions/5002"), std::nullopt);
    EXPECT_EQ(LinkShortener(service.baseUrl(), "someone", "else").shorten("http://a.example.com"), std::nullopt);
}

TEST(ReverseGeocoderTest, ThePlaceOnceOnTheMainThreadUnlessCancelled) {
    MainLoop::main().reset();
    MainLoop::main().adoptCurrentThreadAsMain();
    testsupport::FakeWeatherService service;
    ASSERT_NE(service.start(), 0);
    HttpReverseGeocoder geocoder(service.baseUrl());
    std::vector<std::optional<Placemark>> answers;
    // The callback writes to a local vector by reference, so the test has to keep it alive until
    // the loop has delivered the answer.
    geocoder.reverseGeocode(48.3, 14.29, [&](std::optional<Placemark> p) { answers.push_back(p); });
    ASSERT_TRUE(MainLoop::main().runUntil([&] { return !answers.empty(); }, 10));
    // The answer is an optional, empty when no place was found, and is dereferenced below.
    ASSERT_TRUE(answers[0]);
    EXPECT_EQ(answers[0]->locality, "Linz");
    EXPECT_EQ(answers[0]->administrativeArea, "Upper Austria");
    EXPECT_EQ(answers[0]->countryCode, "AT");

    geocoder.reverseGeocode(48.3, 14.29, [&](std::optional<Placemark> p) { answers.push_back(p); });
    // Cancelled before the loop has run again, so the callback cannot have been called yet.
    geocoder.cancel();
    // The condition never holds, so the loop runs for the full half second. That gives a late
    // answer time to arrive; the count must still be one.
    MainLoop::main().runUntil([] { return false; }, 0.5);
    EXPECT_EQ(answers.size(), 1u);

    // Parsing is a static function and needs no service. Without a city in the address, the
    // village is used as the locality.
    EXPECT_EQ(HttpReverseGeocoder::placemarkFromAnswer(R"({"address": {"village": "Au", "county": "Bezirk"}})")->locality, "Au");
    // An answer that holds an error instead of an address gives no placemark, rather than one with
    // empty fields.
    EXPECT_FALSE(HttpReverseGeocoder::placemarkFromAnswer(R"({"error": "Unable to geocode"})"));
    MainLoop::main().reset();
}

}  // namespace
