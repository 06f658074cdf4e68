// The server module's competition, friends and training-plan requests against the stand-in
// service: what each one sends, and what the module adds to the request.
#include <functional>
#include <string>

#include "ServerTestSupport.h"
#include "framework/records/Competition.h"
#include "framework/records/KVTrainingPlan.h"
#include "platform/Json.h"

using namespace servertest;
using testsupport::FakeWebService;

namespace {

// Checks the competition, friends and training-plan requests from both ends: the method, path and
// body that reach the service, and the objects that come back to the requester. SetUp signs a user
// in and fills the service's store with one competition, its ranking, two rides and a friend, so
// the requests find something to answer with. One test runs a table of requests one after the
// other. The other queues four at once and looks at what the module added to their answers.
platform::Value parsed(const std::string& json) { return platform::json::parse(json).value(); }

class GoalRequestsTest : public ServerTest {
protected:
    // The ids below hang together: competition 31 holds attendance 301, made with ride 5001, while
    // ride 6001 is free for creating and attending competitions.
    void SetUp() override {
        ServerTest::SetUp();
        // A fatal assertion in the base SetUp leaves only that function, so without this check the
        // code below would go on with a half-built fixture.
        if (HasFatalFailure()) return;
        me = signIn();
        // The local user id, distinct from the global id in `me`. The paths use the global one,
        // while the competitions handed back carry this 7.
        delegate->user->setUserId(7);
        service.withStore([this](FakeWebService::Store& s) {
            s.competitions = parsed(R"([
              {"id": 31, "statusId": 2, "competitionType": {"id": 1}, "creator": {"id": 5, "name": "Ada"},
               "sessionData": {"distance": 900, "duration": 120000},
               "ranking": [{"id": 301, "rank": 1, "runSessionId": 5001, "origin": true,
                            "sessionData": {"distance": 900, "duration": 120000}, "user": {"id": 5, "name": "Ada"}}]}
            ])");
            // Ride 5001 has one segment and 6001 has an empty list.
            s.segments = parsed(R"({"5001": [{"distance": 500, "duration": 60000}], "6001": []})");
            s.rides[6001] = parsed(R"({"distance": 900, "duration": 120000})");
            s.friends.set(std::to_string(me), parsed(R"([{"id": 5, "name": "Ada"}])"));
            return 0;
        });
        // Only the id is set: it selects the stored competition in the paths, and the rest is
        // filled from the answers.
        competition->setGlobalId(31);
    }
    KVServerCallback toReceiver() { return KVServerCallback::make(receiver, &Receiver::received); }

    std::shared_ptr<Receiver> receiver = std::make_shared<Receiver>();
    std::shared_ptr<Competition> competition = std::make_shared<Competition>();
    std::uint64_t me = 0;
};

TEST_F(GoalRequestsTest, EachRequestSendsItsMethodPathAndBody) {
    auto plan = KVTrainingPlan::plan();
    plan->setReferenceId(77);
    const std::vector<std::shared_ptr<KVTrainingPlan>> plans{plan};
    std::string sportTypes;
    // Builds the quoted list "-1", "0" up to "69", which makes 71 entries. The first one gets no
    // comma in front.
    for (int id = -1; id <= 69; ++id) sportTypes += (id == -1 ? "\"" : ", \"") + std::to_string(id) + "\"";

    // One row of the table. `send` is called later, inside the loop, and captures by reference, so
    // whatever it uses must be declared before the table and outlive it.
    struct Case {
        const char* name;
        std::function<void()> send;
        std::string method, path, body;  // body: JSON, empty for none
    };
    // Deliberately left open: each of the two create cases appends its own two flags and the
    // closing brace.
    const std::string createBody = R"({"runSessionId": "6001", "competitionTypeId": "1", )";
    const std::vector<Case> cases = {
        {"competition list", [&] { server->requestCompetitionListWithTargetAndSelector(toReceiver()); },
         "GET", "/competitions/list", ""},
        {"competition detail list", [&] { server->requestCompetitionDetailListWithTargetAndSelector(toReceiver()); },
         "GET", "/competitions/detaillist", ""},
        {"competition details for a ride",
         [&] { server->requestCompetitionDetailsRunSessionIdWithTargetAndSelector(competition, 5001, toReceiver()); },
         "GET", "/runsessions/5001/segments", ""},
        {"ranking list",
         [&] { server->requestCompetitionRankingListWithTargetAndSelector(competition, toReceiver()); },
         "GET", "/competitions/31/ranking", ""},
        {"ranking list with a context",
         [&] { server->requestCompetitionRankingListWithTargetSelectorAndContext(competition, toReceiver(), "row 3"); },
         "GET", "/competitions/31/ranking", ""},
        {"friends list", [&] { server->requestFriendsListWithTargetAndSelector(toReceiver()); },
         "GET", "/users/" + std::to_string(me) + "/friends", ""},
        {"competitors list",
         [&] { server->requestCompetitorsListWithCompetitionIdTargetAndSelector(31, toReceiver()); },
         "GET", "/competitions/31/attendees", ""},
        {"create competition for a ride",
         [&] { server->requestCreateCompetitionForSessionWithIdWithCompetitionTypeTargetAndSelector(6001, 1, toReceiver()); },
         "PUT", "/competitions/create",
         createBody + R"("includeCompetitionInfos": false, "conditionalCreation": false})"},
        {"create ghost competition for a ride",
         [&] {
             // Differs from the plain creation in the flags alone: both are true here and false
             // there.
             server->requestCreateGhostCompetitionForSessionWithIdWithCompetitionTypeTargetAndSelector(6001, 1,
                                                                                                      toReceiver());
         },
         "PUT", "/competitions/create", createBody + R"("includeCompetitionInfos": true, "conditionalCreation": true})"},
        {"invite users",
         [&] { server->requestInviteUsersToCompetitionTargetAndSelector({42, 43}, 31, toReceiver()); },
         "POST", "/competitions/31/inviteUsers", R"({"userIds": [42, 43]})"},
        {"attend competition with a ride",
         [&] { server->requestAttendCompetitionWithRunSessionTargetAndSelector(31, 6001, toReceiver()); },
         "POST", "/competitions/31/attend", R"({"runSessionId": "6001"})"},
        {"ranking item", [&] { server->requestRankingItemTargetAndSelector(301, toReceiver()); },
         "GET", "/competitions/attendances/301", ""},
        {"hide competition", [&] { server->requestHideCompetitionTargetAndSelector(31, toReceiver()); },
         "POST", "/competitions/31/hide", ""},
        {"active plans with accomplished activities",
         [&] {
             // The ids go in as numbers and are expected as texts in the body.
             server->requestActiveTrainingPlansAccomplishedTrainingActivityIdsTargetSelector(
                 plans, std::vector<std::int64_t>{5, 6}, toReceiver());
         },
         "POST", "/users/me/trainingplans/details",
         R"({"availableTrainingPlanIds": ["77"], "availableTrainingActivityIds": ["5", "6"]})"},
        {"active plans without an accomplished list",
         [&] {
             // No list at all leaves the key out of the body, so the service sees a difference
             // between "not given" and a given list.
             server->requestActiveTrainingPlansAccomplishedTrainingActivityIdsTargetSelector(plans, std::nullopt,
                                                                                            toReceiver());
         },
         "POST", "/users/me/trainingplans/details", R"({"availableTrainingPlanIds": ["77"]})"},
        {"available plans", [&] { server->requestAvailableTrainingPlansWithTargetSelector(toReceiver()); },
         "POST", "/products/list/trainingplans/category", R"({"sportTypeIds": [)" + sportTypes + "]}"},
    };
    // The cases share one session and one store, so they run in the order of the table and see
    // what earlier ones changed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Forgets the requests of earlier cases; several use the same path and would otherwise be
        // counted again here.
        service.clearRequests();
        const std::size_t answered = receiver->results.size();
        c.send();
        ASSERT_TRUE(settle());
        auto sent = service.requestsTo(c.path);
        // A request turned away with 401 is sent again after the login and would appear twice.
        // Only the try that got through is compared.
        std::erase_if(sent, [](const auto& r) { return r.status == 401; });  // met a login first
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].method, c.method);
        // Integer division accepts the whole success range: 200 and 201 both give 2.
        EXPECT_EQ(sent[0].status / 100, 2);
        // An empty text is not valid JSON and cannot be parsed, so a missing body is compared as
        // raw text. The others are compared as values, which makes spacing irrelevant.
        if (c.body.empty())
            EXPECT_EQ(sent[0].body, "");
        else
            EXPECT_EQ(sent[0].json(), parsed(c.body));
        // The receiver collects results over all cases, hence the comparison with the count taken
        // before sending. A second answer would fail as well.
        EXPECT_EQ(receiver->results.size(), answered + 1) << "the requester hears the answer";
    }
}

TEST_F(GoalRequestsTest, TheModuleAddsTheUserTheContextAndTheCompetition) {
    // The four requests are queued together, and their answers arrive in the same order, which is
    // what the indexes 0 to 3 below rely on.
    server->requestCompetitionListWithTargetAndSelector(toReceiver());
    server->requestCompetitionRankingListWithTargetSelectorAndContext(competition, toReceiver(), "row 3");
    server->requestCompetitionDetailsRunSessionIdWithTargetAndSelector(competition, 5001, toReceiver());
    server->requestCreateGhostCompetitionForSessionWithIdWithCompetitionTypeTargetAndSelector(6001, 1, toReceiver());
    ASSERT_TRUE(settle());
    // Must stop the test when an answer is missing, since the lines below index up to 3.
    ASSERT_EQ(receiver->results.size(), 4u);
    const auto& r = receiver->results;
    ASSERT_EQ(r[0].size(), 1u);
    EXPECT_EQ(r[0].at(0).asObject<Competition>()->localUserId(), 7);
    // With a context the requester gets a dictionary: its own value under "context" and the
    // competition under "response". Without one it gets the result directly.
    EXPECT_EQ(r[1]["context"], platform::Value("row 3"));
    // Compares pointers: the ranking is filled into the object that was passed in, and that same
    // object comes back.
    EXPECT_EQ(r[1]["response"].asObject<Competition>(), competition);
    ASSERT_EQ(competition->rankings().size(), 1u);
    EXPECT_EQ(competition->rankings()[0]->attendanceId(), 301u);
    EXPECT_EQ(r[2].asObject<Competition>(), competition);
    EXPECT_EQ(competition->segments().size(), 2u);  // the all-zero one and the service's
    // The created competition arrives under a "competition" key. It is a new object, so its local
    // user can only come from the module.
    auto ghost = r[3]["competition"].asObject<Competition>();
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(ghost->localUserId(), 7);
}

}  // namespace
