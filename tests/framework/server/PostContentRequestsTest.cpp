// The prepared social posts and the diary-service link against the stand-in service.
#include "RideTestSupport.h"
#include "ServerTestSupport.h"
#include "framework/records/Competition.h"
#include "framework/records/KVTrainingDay.h"
#include "framework/records/KVTrainingPlan.h"
#include "framework/server/KVServerSocialPostContent.h"
#include "framework/server/operations/KVServerRequestMyFitnessPal.h"
#include "framework/server/operations/KVServerRequestPostContent.h"

using namespace servertest;
using ridetest::makeRide;
using testsupport::FakeWebService;

namespace {

// Fixture for tests that make a request through the server, let it settle, and then check two
// ends: the body the service received and the answer that reached the receiver. The base SetUp has
// to run before signIn, and each test starts signed in. Tests that only need a body build the
// request object directly and read requestHttpBody, with no round trip.
class PostContent : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        signIn();
    }
    // The body the service received at `path` (the last one).
    platform::Value sentTo(const std::string& path) const {
        // An empty list gives a null value, because calling back() on an empty container is
        // undefined. A request that was never sent then shows up as a failed comparison instead of
        // a crash.
        const auto sent = service.requestsTo(path);
        return sent.empty() ? platform::Value() : sent.back().json();
    }
    // Expects exactly one answer, hands it over and empties the list, so a later size check in the
    // same test counts from zero. It uses EXPECT because gtest's ASSERT macros cannot be used in a
    // function that returns a value.
    platform::Value only() {
        EXPECT_EQ(receiver->results.size(), 1u);
        platform::Value v = receiver->results.empty() ? platform::Value() : receiver->results.back();
        receiver->results.clear();
        return v;
    }
    NotificationLog log{{kNotifyRESTRequestFailedWithObject}};
    // All callbacks of a test append to this one list, so answers are told apart by position:
    // results[1] belongs to the second request made since the list was last emptied.
    std::shared_ptr<Receiver> receiver = std::make_shared<Receiver>();
    KVServerCallback toReceiver() { return KVServerCallback::make(receiver, &Receiver::received); }
};

TEST_F(PostContent, ARideIsNamedByItsIdOrDescribedByItsSummary) {
    auto ride = makeRide(60);
    ride->setGlobalSessionID(5001);
    server->requestFacebookPostContentUserMessageTargetSelector(ride, "Windy!", toReceiver());
    // Nothing may be read from the service or the receiver before this returns; ASSERT ends the
    // test here if the requests do not finish.
    ASSERT_TRUE(settle());
    const platform::Value body = sentTo("/socialMedia/v2/sportSession/facebook");
    EXPECT_EQ(body["postKey"], "SportSession.completed");
    const platform::Value& p = body["parameters"];
    EXPECT_EQ(p["message"], "Windy!");
    EXPECT_EQ(p["sportSessionId"], "5001");
    EXPECT_EQ(p["metric"], "true");
    // The times are strings in milliseconds and agree with each other: end minus start is 90000,
    // of which 60000 is riding and 30000 is pause.
    const platform::Value summary = platform::Dictionary{
        {"startTime", "1600000000000"}, {"endTime", "1600000090000"}, {"duration", "60000"}, {"pause", "30000"},
        {"maxSpeed", "9.8700"},  // metres per second whatever the units
        {"distance", "390"}, {"calories", "321"}, {"elevationGain", "43"}, {"elevationLoss", "17"},
        {"sportTypeId", "3"}, {"totalSteps", "0"}};
    // Compares key by key instead of the whole dictionary, since the parameters also hold the
    // message, id and metric flag. The streamed key names the field that failed.
    for (const auto& [key, value] : *summary.asDictionary()) EXPECT_EQ(p[key], value) << key;
    auto content = only().asObject<KVServerFacebookPostContent>();
    ASSERT_TRUE(content);
    EXPECT_EQ(content->postUrl(), "me/feed");
    EXPECT_EQ(content->contentDict()["link"], "https://rides.example.org/sessions/5001");

    // Not on the service, no message, other units.
    settings->setIsMetric(false);
    // A fresh ride with no global session id set, so both networks must be given a body without
    // one.
    auto unknown = makeRide(60);
    server->requestFacebookPostContentUserMessageTargetSelector(unknown, "", toReceiver());
    server->requestTwitterPostContentTargetSelector(unknown, toReceiver());
    ASSERT_TRUE(settle());
    const platform::Value v2 = sentTo("/socialMedia/v2/sportSession/facebook")["parameters"];
    EXPECT_FALSE(v2.contains("message"));
    EXPECT_FALSE(v2.contains("sportSessionId"));
    EXPECT_EQ(v2["metric"], "false");
    // Same figure as in the metric case above: the units setting changes the "metric" flag but
    // does not convert the speed.
    EXPECT_EQ(v2["maxSpeed"], "9.8700");
    const platform::Value tweet = sentTo("/socialMedia/twitter/sportSession");
    EXPECT_FALSE(tweet.contains("globalSessionId"));
    // Unlike the Facebook body, this one is flat: "metric" sits at the top level and the summary
    // is nested under "data", which stands in for the absent session id.
    EXPECT_EQ(tweet["data"], KVServerRideSummary(unknown));
    EXPECT_EQ(tweet["metric"], "false");
    // Two, not three, because only() removed the first answer. The Facebook answer is at 0 and the
    // Twitter one at 1, in the order requested.
    ASSERT_EQ(receiver->results.size(), 2u);
    auto status = receiver->results[1].asObject<KVServerTwitterPostContent>();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->postContent(), "I rode 390 m");
}

TEST_F(PostContent, ATrainingActivityGoesThroughItsOwnRequestWithoutTheMessage) {
    auto day = std::make_shared<KVTrainingDay>();
    day->setIsLastTrainingDay(true);
    auto workout = std::make_shared<Workout>();
    workout->setWorkoutReferenceId(4711);
    workout->setTrainingDay(day);
    auto ride = makeRide(60);
    // The attached workout is what diverts the request: the same server call as for a plain ride
    // now goes to the training plan path, which ends in the workout's reference id, 4711.
    ride->setWorkout(workout);
    ride->setGlobalSessionID(5002);
    server->requestFacebookPostContentUserMessageTargetSelector(ride, "dropped", toReceiver());
    ASSERT_TRUE(settle());
    EXPECT_TRUE(service.requestsTo("/socialMedia/v2/sportSession/facebook").empty());
    const platform::Value body = sentTo("/socialMedia/facebook/trainingPlans/activities/4711");
    // Comparing the whole body proves that neither the message "dropped" nor a ride summary is
    // sent along when the session id is known.
    EXPECT_EQ(body, (platform::Value(platform::Dictionary{{"metric", "true"},
                                                          {"showMapOnPost", "true"},
                                                          {"globalSessionId", "5002"},
                                                          {"trainingPlanFinished", "true"}})));
    EXPECT_TRUE(only().asObject<KVServerFacebookPostContent>());

    // The workout refers to this same day object, so the change is seen by the next request built
    // from the ride without attaching anything again.
    day->setIsLastTrainingDay(false);
    // An id of -1 counts as not known to the service: the body then leaves out "globalSessionId"
    // and carries the summary under "data".
    ride->setGlobalSessionID(-1);
    settings->setShowMapInFacebookPosts(false);
    const platform::Value unknown = KVServerRequestFBSessionPostContent(ride).requestHttpBody();
    EXPECT_EQ(unknown["trainingPlanFinished"], "false");
    EXPECT_EQ(unknown["showMapOnPost"], "false");
    EXPECT_EQ(unknown["data"]["duration"], "60000");
    EXPECT_FALSE(unknown.contains("globalSessionId"));
}

TEST_F(PostContent, CompetitionRouteAndPlanPosts) {
    auto competition = std::make_shared<Competition>();
    competition->setGlobalId(88);
    auto ride = makeRide(10);
    ride->setGlobalSessionID(5003);
    // Four requests go out before one settle; their answers are later found by this order:
    // competition 0, route on Facebook 1, route on Twitter 2, plan purchase 3.
    server->requestFacebookCompetitionPostContentCompetitionRankUserMessageTargetSelector(ride, competition, 0, "",
                                                                                         toReceiver());
    server->requestFacebookRoutePostContentUserMessageTargetSelector("r-9", "Nice loop", toReceiver());
    server->requestTwitterPostContentForRouteIdTargetSelector("r-9", toReceiver());
    auto plan = std::make_shared<KVTrainingPlan>();
    plan->setReferenceId(31);
    server->requestFacebookTrainingPlanPurchasedPostContentTargetSelector(plan, toReceiver());
    ASSERT_TRUE(settle());

    EXPECT_EQ(sentTo("/socialMedia/facebook/competition"),
              (platform::Value(platform::Dictionary{{"globalSessionId", "5003"},
                                                    {"metric", "true"},
                                                    {"showMapOnPost", "true"},
                                                    {"globalCompetitionId", "88"}})));  // rank 0: none
    // Route posts use the nested form with "postKey" and "parameters", whereas the competition
    // body above is flat.
    EXPECT_EQ(sentTo("/socialMedia/v2/route/facebook"),
              (platform::Value(platform::Dictionary{
                  {"postKey", "Route.share"},
                  {"parameters", platform::Dictionary{{"message", "Nice loop"}, {"routeId", "r-9"}, {"metric", "true"}}}})));
    EXPECT_FALSE(sentTo("/socialMedia/v2/route/twitter")["parameters"].contains("message"));
    // The plan is identified by its reference id in the path, so the check is on the number of
    // requests and the method, not on a body.
    ASSERT_EQ(service.requestsTo("/socialMedia/facebook/trainingPlans/31/purchase").size(), 1u);
    EXPECT_EQ(service.requestsTo("/socialMedia/facebook/trainingPlans/31/purchase").front().method, "GET");

    ASSERT_EQ(receiver->results.size(), 4u);
    auto routeTweet = receiver->results[2].asObject<KVServerTwitterPostContent>();
    ASSERT_TRUE(routeTweet);
    EXPECT_EQ(routeTweet->postContent(), "A route: https://rides.example.org/routes/r-9");  // from "message"
    EXPECT_EQ(log.count(kNotifyRESTRequestFailedWithObject), 0u);

    // With a rank and a message.
    const platform::Value ranked = KVServerRequestFBCompetitionPostContent(ride, 88, 3, "Third!").requestHttpBody();
    EXPECT_EQ(ranked["rank"], "3");
    EXPECT_EQ(ranked["message"], "Third!");
}

TEST_F(PostContent, AnswersWithoutTheirContentGiveNoUsableRecord) {
    // The social network: no "url", no address (the post fails).
    service.script("POST /socialMedia/v2/route/facebook", FakeWebService::Scripted::answered(200, R"({"post": {}})"));
    server->requestFacebookRoutePostContentUserMessageTargetSelector("r-9", "", toReceiver());
    // The microblog's route text missing: no record (the update counts as cancelled).
    service.script("POST /socialMedia/v2/route/twitter", FakeWebService::Scripted::answered(200, R"({"post": "x"})"));
    server->requestTwitterPostContentForRouteIdTargetSelector("r-9", toReceiver());
    ASSERT_TRUE(settle());
    ASSERT_EQ(receiver->results.size(), 2u);
    // Both answers have status 200 and differ only in what is missing. Facebook still yields a
    // record, so the caller must check postUrl, while Twitter yields a null value.
    auto facebook = receiver->results[0].asObject<KVServerFacebookPostContent>();
    ASSERT_TRUE(facebook);
    EXPECT_FALSE(facebook->postUrl());
    EXPECT_TRUE(receiver->results[1].isNull());
    // A default-constructed record holds an empty address, which is different from the absent one
    // left after parsing an answer without "url".
    EXPECT_EQ(KVServerFacebookPostContent().postUrl(), "");
}

TEST_F(PostContent, TheDiaryServiceLinkIsMadeAndDropped) {
    // The order of these four calls matters, since the service keeps the link between them:
    // disconnect while unlinked, connect, connect with an empty code, disconnect again. The last
    // one succeeds, so the refused connect leaves the earlier link in place.
    server->requestMyFitnessPalDisconnectWithTargetSelector(toReceiver());  // not linked: 400
    server->requestMyFitnessPalConnectWithAuthorizationCodeTargetSelector("code-1", toReceiver());
    server->requestMyFitnessPalConnectWithAuthorizationCodeTargetSelector("", toReceiver());
    server->requestMyFitnessPalDisconnectWithTargetSelector(toReceiver());
    ASSERT_TRUE(settle());
    // sentTo returns the last connect, which shows that an empty code is sent as it is and turned
    // down by the service, not held back by the client.
    EXPECT_EQ(sentTo("/ext/mfp/connect"), (platform::Value(platform::Dictionary{{"authorizationCode", ""}})));
    ASSERT_EQ(receiver->results.size(), 4u);
    EXPECT_EQ(receiver->results[0], platform::Value(false));
    EXPECT_TRUE(receiver->results[1].asObject<KVServerMyFitnessPalResponse>()->connectSuccess());   // statusCode 0
    EXPECT_FALSE(receiver->results[2].asObject<KVServerMyFitnessPalResponse>()->connectSuccess());  // statusCode 3
    EXPECT_EQ(receiver->results[3], platform::Value(true));
    EXPECT_EQ(log.count(kNotifyRESTRequestFailedWithObject), 0u);  // the 400 is an answer, no failure

    // Another status of the disconnect is a failure as usual.
    service.script("POST /ext/mfp/disconnect", FakeWebService::Scripted::answered(500));
    server->requestMyFitnessPalDisconnectWithTargetSelector(toReceiver());
    ASSERT_TRUE(settle());
    EXPECT_EQ(log.count(kNotifyRESTRequestFailedWithObject), 1u);
    // Still the four earlier answers: after the 500 the callback is not called, so a caller learns
    // of this failure from the notification alone.
    EXPECT_EQ(receiver->results.size(), 4u);
}

}  // namespace
