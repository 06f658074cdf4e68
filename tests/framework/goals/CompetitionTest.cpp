// Competitions: the readers of the service's answers (against the stand-in service), the
// ghost rider, the list merges and the race's spoken events, with a module list that names the
// competition module.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/core/KVStorageAdapter.h"
#include "framework/goals/CompetitionModule.h"
#include "framework/goals/WorkoutTargetController.h"
#include "framework/records/Competition.h"
#include "framework/records/KVSession.h"
#include "framework/server/operations/KVServerRequestCompetitions.h"
#include "framework/session/SessionModule.h"
#include "framework/server/ServerTestSupport.h"
#include "platform/Json.h"

namespace {

using servertest::Receiver;
using testsupport::FakeWebService;

// Both values count from the start of the ride, not from the previous segment: (60000, 500)
// followed by (120000, 900) means 400 m ridden in the second minute.
std::shared_ptr<CompetitionSegment> segment(int32_t ms, int32_t m) {
    auto s = std::make_shared<CompetitionSegment>();
    s->setDuration(ms);
    s->setDistance(m);
    return s;
}

// The type is left at its default, so a test that depends on a certain type sets it itself.
// Without segments the race has a distance but no course for the opponent.
std::shared_ptr<Competition> race(int32_t meters, std::vector<std::shared_ptr<CompetitionSegment>> segments = {}) {
    auto c = std::make_shared<Competition>();
    c->setDistance(meters);
    c->setSegments(std::move(segments));
    return c;
}

TEST(CompetitionModel, ReadersOfTheServiceAnswers) {
    // Each call reads into a new Competition, so a field missing from the JSON shows its default
    // and not a value left from an earlier read.
    auto read = [](const char* json) {
        auto c = std::make_shared<Competition>();
        c->setValues(platform::json::parse(json).value());
        return c;
    };
    auto c = read(R"({"id": 77, "statusId": 2, "creator": {"id": 5, "name": "Ada"}, "rank": 3, "sportTypeId": 3,
                      "competitionType": {"id": 1}, "creationDate": 1600000000000,
                      "sessionData": {"distance": 10000, "duration": 1499, "elevationGain": 36, "elevationLoss": 17}})");
    EXPECT_EQ(c->globalId(), 77u);
    EXPECT_EQ(c->status(), 2);
    EXPECT_EQ(c->creatorFullName(), "Ada");
    EXPECT_EQ(c->creatorUserId(), 5u);
    EXPECT_EQ(c->rank(), 3);
    EXPECT_EQ(c->type(), 1);
    EXPECT_EQ(c->creationDate()->milliseconds(), 1600000000000);
    EXPECT_EQ(c->distance(), 10000);
    EXPECT_EQ(c->duration(), 1);  // 1499 ms
    // Milliseconds are rounded to the nearest second: 1499 gives 1 and 1500 gives 2.
    EXPECT_EQ(read(R"({"sessionData": {"duration": 1500}})")->duration(), 2);
    // A null sessionData is accepted like a missing one and leaves the numbers at zero.
    auto none = read(R"({"id": 1, "sessionData": null})");
    EXPECT_EQ(none->distance(), 0);
    EXPECT_EQ(none->duration(), 0);
    EXPECT_EQ(none->elevationGain(), 0);

    auto r = RankingItem::rankingItemWithDictionary(platform::json::parse(
        R"({"id": 9, "rank": 2, "runSessionId": 5001, "date": 1600000000000, "origin": true,
            "sessionData": {"distance": 900, "duration": 120400}, "user": {"id": 42, "name": "Bo"}})").value());
    EXPECT_EQ(r->attendanceId(), 9u);
    EXPECT_EQ(r->runSessionId(), 5001u);
    // 120400 ms is rounded to 120 s, as for a competition.
    EXPECT_EQ(r->duration(), 120);
    EXPECT_EQ(r->userId(), 42u);
    EXPECT_EQ(r->userFullName(), "Bo");
    EXPECT_TRUE(r->isOrigin());
    // rankOfSession looks through these rankings for the ride's id: 5001 is found with rank 2,
    // while an unknown ride gives -1 rather than 0.
    c->setRankings({r});
    EXPECT_EQ(c->rankOfSession(5001), 2);
    EXPECT_EQ(c->rankOfSession(5002), -1);
}

TEST(CompetitionModel, FinishAndSuccessOfADistanceRace) {
    KVSession ride;
    // The last segment holds the time to beat, here 1800000 ms. An equal time still counts as
    // success, and one millisecond more does not.
    auto c = race(10000, {segment(0, 0), segment(1800000, 10000)});
    // The distance is compared without rounding, so 9999.9 m is not yet 10000 m.
    ride.setDistanceInMeter(9999.9f);
    EXPECT_FALSE(c->isFinishedWithSession(ride));
    ride.setDistanceInMeter(10000.0f);
    EXPECT_TRUE(c->isFinishedWithSession(ride));
    ride.setDurationInMilliseconds(1800000);
    EXPECT_TRUE(c->hasFinishedSuccessfullyWithSession(ride));
    ride.setDurationInMilliseconds(1800001);
    EXPECT_FALSE(c->hasFinishedSuccessfullyWithSession(ride));
    auto noSegments = race(10000);
    // With no segments the competition's own duration is the limit. It is in seconds, so it has to
    // be scaled to compare with the ride: 1800 s equals 1800000 ms, and a ride of 1800500 ms is
    // too slow because its half second is not cut off.
    noSegments->setDuration(1800);  // seconds
    // The comma expression sets the ride's time first and then passes the same ride on as the
    // argument.
    EXPECT_TRUE(noSegments->hasFinishedSuccessfullyWithSession((ride.setDurationInMilliseconds(1800000), ride)));
    EXPECT_FALSE(noSegments->hasFinishedSuccessfullyWithSession((ride.setDurationInMilliseconds(1800500), ride)));
    // For type 2, reaching the distance does not finish the race, although the ride still stands
    // at 10000 m.
    c->setType(2);
    EXPECT_FALSE(c->isFinishedWithSession(ride));
    EXPECT_FALSE(c->hasFinishedSuccessfullyWithSession(ride));
}

TEST(CompetitionModel, OneLineDescriptions) {
    Competition c;
    c.setDistance(10000);
    c.setElevationGain(36);
    c.setElevationLoss(17);
    // The first argument picks the kind of text: 2 gives the distance and 3 the climb. In feet, 36
    // m is 118.1 and 17 m is 55.8, rounded to 118 and 56. An unknown kind gives a text with its
    // number instead of failing.
    EXPECT_EQ(c.labelDecriptionIsMetric(2, true), "10.00 km");
    EXPECT_EQ(c.labelDecriptionIsMetric(3, true), "36 m up / 17 m down");
    EXPECT_EQ(c.labelDecriptionIsMetric(3, false), "118 ft up / 56 ft down");
    EXPECT_EQ(c.labelDecriptionIsMetric(7, true), "Unknown CompetitionType: 7");
    // rfind with position 0 tests for a prefix, so the time after "in" is left open.
    EXPECT_EQ(c.labelDecription(true).rfind("10.00 km in ", 0), 0u);
}

// Competitions kept as a database would, per user.
class CompetitionStorage : public KVStorageAdapter {
public:
    // Returns the stored pointers, not copies, so the caller and the rows share the same objects.
    // The methods that touch the rows hold the mutex, so they can be called from different
    // threads.
    std::vector<std::shared_ptr<Competition>> loadCompetitionsForLocalUserId(std::int32_t userId) override {
        std::lock_guard l(m);
        std::vector<std::shared_ptr<Competition>> out;
        for (const auto& c : rows)
            if (c->localUserId() == userId) out.push_back(c);
        return out;
    }
    bool saveCompetitions(const std::vector<std::shared_ptr<Competition>>& list) override {
        std::lock_guard l(m);
        // Saving appends and does not look for an existing row, so saving one object twice gives
        // two rows. Local ids start at 1 and rise with each saved entry.
        for (const auto& c : list) c->setLocalId(++nextId), rows.push_back(c);
        return true;
    }
    bool deleteAllCompetitionForLocalUserId(std::int32_t userId) override {
        std::lock_guard l(m);
        std::erase_if(rows, [&](const auto& c) { return c->localUserId() == userId; });
        return true;
    }
    // Nothing has to be written here for an object already in the rows, because a change to it is
    // visible through the shared pointer.
    bool updateCompetition(const std::shared_ptr<Competition>&) override { return true; }
    std::mutex m;
    std::vector<std::shared_ptr<Competition>> rows;
    uint64_t nextId = 0;
};

// Keeps the last values the module pushed to the view, in place of drawing them.
struct ProgressView : KVWorkoutTargetView {
    float target = 0, user = 0, ghost = 0;
    // Empty until the race reports its end, which keeps "not done" apart from "done without
    // success".
    std::optional<bool> doneWith;
    void setWorkoutType(int) override {}
    void setTargetValue(float v) override { target = v; }
    void setUserCurrentValue(float v) override { user = v; }
    void setGhostCurrentValue(float v) override { ghost = v; }
    void workoutDoneWithSuccess(bool s) override { doneWith = s; }
    void updateView() override {}
};

class CompetitionModuleTest : public servertest::ServerTest {
protected:
    // Runs the steps itself instead of calling the base SetUp: the test's storage is set first,
    // then the service is started and the user signed in, and the framework comes last with a list
    // that includes the competition module.
    void SetUp() override {
        storage = competitions;
        startService();
        // A failed ASSERT in a helper leaves only that helper, so the set-up has to stop here by
        // itself.
        if (HasFatalFailure()) return;
        signIn();
        startFramework({KVFInternetReachabilityModule::moduleClass(), KVServerModule::moduleClass(),
                        SessionModule::moduleClass(), CompetitionModule::moduleClass()});
        module = CompetitionModule::sharedCompetitionModule();
        ASSERT_NE(module, nullptr);
        ride = std::make_shared<KVSession>();
        // The tests change this ride's time and distance directly, and the module takes the
        // opponent's position from the current session's time.
        SessionModule::sharedSessionModule()->setCurSession(ride);
        // Fixes the choice among spoken variants to number 0, so the tests can compare whole texts
        // such as "compOvertaken push0".
        CompetitionModule::setVariantSourceForTesting([] { return 0; });
        auto& nc = platform::NotificationCenter::defaultCenter();
        nc.observe(bag, kNotifyVoiceFeedbackTextWithObject, nullptr,
                   [this](const platform::Notification& n) { said.push_back(n.userInfo["userObject"].toString()); });
    }
    void TearDown() override {
        CompetitionModule::setVariantSourceForTesting(nullptr);
        // The module may be null if the set-up stopped early. Merges still running must end before
        // the base class takes down what they use.
        if (module) module->waitUntilMergesFinished();
        module.reset();
        ServerTest::TearDown();
    }
    // A race step at this moment of the ride.
    void at(int32_t ms, float meters) {
        // Time and distance are set before the post, since the module works out the race from the
        // ride when the notification arrives. The view is passed as a KVWorkoutTargetView pointer,
        // the interface type, not as the test's own type.
        ride->setDurationInMilliseconds(ms);
        ride->setDistanceInMeter(meters);
        platform::NotificationCenter::defaultCenter().postWithUserObject(
            kNotifyTargetViewNeedsUpdateViewWithObject, nullptr,
            platform::Value::object(std::shared_ptr<KVWorkoutTargetView>(view)));
    }
    // The competition is announced before the session starts, so the module already has it when
    // the start notification comes.
    void startRace(std::shared_ptr<Competition> c) {
        platform::NotificationCenter::defaultCenter().postWithUserObject(kNotifyCompetitionSessionStartedWithObject,
                                                                         nullptr, platform::Value::object(c));
        platform::NotificationCenter::defaultCenter().post(kNotifySessionWillStart);
    }
    std::shared_ptr<CompetitionStorage> competitions = std::make_shared<CompetitionStorage>();
    std::shared_ptr<CompetitionModule> module;
    std::shared_ptr<KVSession> ride;
    std::shared_ptr<ProgressView> view = std::make_shared<ProgressView>();
    std::vector<std::string> said;
    platform::ObserverBag bag;
};

TEST_F(CompetitionModuleTest, GhostRiderBetweenTheOpponentsSegments) {
    startRace(race(1000, {segment(0, 0), segment(60000, 500), segment(120000, 900)}));
    EXPECT_EQ(ride->globalCompetitionId(), -1);  // the new competition has no server id yet
    struct Case {
        int32_t ms;
        int32_t ghost;
    };
    // Between two segments the distance is interpolated: 90000 ms lies halfway from 500 m to 900
    // m, giving 700, and 30000 ms is halfway to 500 m, giving 250. From the last segment's time
    // on, the ghost stands at the race distance of 1000 m, not at the segment's 900 m.
    for (const Case c : {Case{90000, 700}, Case{60000, 500}, Case{30000, 250}, Case{120000, 1000}, Case{200000, 1000}}) {
        ride->setDurationInMilliseconds(c.ms);
        EXPECT_EQ(module->ghostDistanceForCurrentSession(), c.ghost) << c.ms;
    }
    module->setCurrentCompetition(race(1000));  // no segments: at the finish from the start
    ride->setDurationInMilliseconds(0);
    EXPECT_EQ(module->ghostDistanceForCurrentSession(), 1000);
}

TEST_F(CompetitionModuleTest, TakeOverAndGoalProgressAreSpokenOnce) {
    // A steady opponent: 10000 m in 3600 s, so its distance at any time is the seconds times 10000
    // / 3600.
    auto c = race(10000, {segment(0, 0), segment(3600000, 10000)});
    c->setType(1);
    startRace(c);
    // Ghost at 2500 m at 900 s: a lead of 25, then 10 (nothing), then -30.
    at(900000, 2525);
    at(900000, 2510);
    EXPECT_TRUE(said.empty());
    at(900000, 2470);
    EXPECT_EQ(said, (std::vector<std::string>{"compOvertaken push0"}));
    said.clear();
    // 1800360 ms puts the ghost at 5001 m. The ride was behind at the last spoken event and is now
    // 50 m ahead, and it has also passed 5000 m, so this one step gives two texts, the take-over
    // first.
    at(1800360, 5051);  // ghost 5001: half, lead 50
    // Still ahead and still past half, so this step adds nothing to the list.
    at(1801000, 5060);
    at(2700360, 7551);  // ghost 7501: quarter left
    EXPECT_EQ(said, (std::vector<std::string>{"compTakeover welldone0", "compGoalHalf welldone0",
                                              "compGoalQuarterLeft welldone0"}));
}

TEST_F(CompetitionModuleTest, AJumpPastThreeQuartersSaysOnlyTheQuarterText) {
    auto c = race(10000, {segment(0, 0), segment(3600000, 10000)});
    startRace(c);
    // The ghost is also at 4000 m here, so the lead is 0 and nothing is said. The next step, at
    // 2880000 ms, is level again at 8000 m, which keeps take-over texts out of the result.
    at(1440000, 4000);
    // From 4000 m to 8000 m passes both 5000 m and 7500 m in one step. The half text is dropped,
    // not spoken late.
    at(2880000, 8000);
    EXPECT_EQ(said, (std::vector<std::string>{"compGoalQuarterLeft welldone0"}));
}

TEST_F(CompetitionModuleTest, AWonRaceEndsTheRideWithABigWinAboveFiveHundredMetres) {
    struct Case {
        int32_t ghost;  // where the opponent was when the ride reached 10 km
        const char* text;
    };
    // The ride reaches 10000 m at 3000 s, exactly on the middle segment. A ghost at 9499 m is 501
    // m behind and makes a big win; at 9500 m the gap is exactly 500 m, which is not enough.
    for (const Case k : {Case{9499, "compWon welldone0 compBigWin"}, Case{9500, "compWon welldone0"}}) {
        said.clear();
        startRace(race(10000, {segment(0, 0), segment(3000000, k.ghost), segment(3600000, 10000)}));
        at(3000000, 10000);
        EXPECT_EQ(view->doneWith, true);
        // The race's result, then the ride's end.
        EXPECT_NE(std::find(said.begin(), said.end(), k.text), said.end()) << testing::PrintToString(said);
        // The reset makes the module drop its competition. The ride is then set as current session
        // again for the next round.
        platform::NotificationCenter::defaultCenter().post(kNotifySessionReset);
        EXPECT_EQ(module->currentCompetition(), nullptr);
        SessionModule::sharedSessionModule()->setCurSession(ride);
    }
}

TEST_F(CompetitionModuleTest, PlainListMergeKeepsWhatIsOursAndCounts) {
    auto ours = std::make_shared<Competition>();
    ours->setGlobalId(7);
    ours->setLocalUserId(1);
    ours->setCreatorFullName("Ada");
    ours->setDistance(12000);
    ours->setGuiStatus(0);
    ours->setStatus(2);
    // Puts the competition into the module's list and into the storage, so the merge finds a local
    // entry for id 7.
    module->updateAndSaveCompetition(ours);
    // The service knows 7 (now status 3), 8 and 9 (not taken part).
    service.withStore([](FakeWebService::Store& s) {
        s.competitions = platform::json::parse(R"([{"id": 7, "statusId": 3}, {"id": 8, "statusId": 2},
                                                   {"id": 9, "statusId": 2}])").value();
        return 0;
    });
    module->checkNewCompetitions();
    // Two waits are needed: settle() covers the request and its answer, and the merge started by
    // that answer is waited for separately.
    ASSERT_TRUE(settle());
    module->waitUntilMergesFinished();
    auto seven = module->competitionForGlobalId(7);
    ASSERT_NE(seven, nullptr);
    // The merge puts a new object in place of the old one, so a pointer taken earlier no longer
    // belongs to the list. Creator and distance, which the answer lacks, are carried over, while
    // the status is the service's.
    EXPECT_NE(seven, ours);
    EXPECT_EQ(seven->creatorFullName(), "Ada");
    EXPECT_EQ(seven->distance(), 12000);
    EXPECT_EQ(seven->status(), 3);
    EXPECT_EQ(seven->guiStatus(), 1);  // seen
    EXPECT_EQ(module->competitionsArray().size(), 3u);
    // 8 and 9 are new to this device and both have status 2, so each count is 2. Number 7 is in
    // neither, with status 3 and display state 1.
    EXPECT_EQ(module->newCompetitionsCount(), 2);
    EXPECT_EQ(module->notParticipatedCount(), 2);
    EXPECT_EQ(competitions->loadCompetitionsForLocalUserId(1).size(), 3u);

    // Counting: statuses [2, 2, 3] with display states [0, 1, 0].
    module->competitionForGlobalId(9)->setGuiStatus(1);
    // With 9 marked as seen only 8 is still new. The other count goes by the status and stays at
    // 2.
    module->checkNewCompetitionsCountFromMemory();
    EXPECT_EQ(module->newCompetitionsCount(), 1);
    EXPECT_EQ(module->notParticipatedCount(), 2);

    // A merge with an empty server list empties the list and the storage.
    module->replaceLocalListWithServerList(platform::Array{});
    module->waitUntilMergesFinished();
    EXPECT_TRUE(module->competitionsArray().empty());
    EXPECT_TRUE(competitions->loadCompetitionsForLocalUserId(1).empty());
}

TEST_F(CompetitionModuleTest, TheDetailListUpdatesTheModulesOwnCompetitionsInPlace) {
    auto ours = std::make_shared<Competition>();
    ours->setGlobalId(7);
    ours->setLocalUserId(1);
    module->updateAndSaveCompetition(ours);
    service.withStore([](FakeWebService::Store& s) {
        s.competitions = platform::json::parse(R"([{"id": 7, "statusId": 1, "creator": {"id": 5, "name": "Ada"},
            "sessionData": {"distance": 900, "duration": 1500}}, {"id": 8, "statusId": 2}])").value();
        return 0;
    });
    auto receiver = std::make_shared<Receiver>();
    server->requestCompetitionDetailListWithTargetAndSelector(KVServerCallback::make(receiver, &Receiver::received));
    ASSERT_TRUE(settle());
    ASSERT_EQ(receiver->results.size(), 1u);
    const auto& list = receiver->results[0];
    ASSERT_EQ(list.size(), 2u);
    // Pointer equality: the known competition itself is filled in and returned, unlike in the
    // plain list merge, which makes a new object.
    EXPECT_EQ(list.at(0).asObject<Competition>(), ours);
    EXPECT_EQ(ours->creatorFullName(), "Ada");
    EXPECT_EQ(ours->duration(), 2);
    auto fresh = list.at(1).asObject<Competition>();
    EXPECT_EQ(fresh->globalId(), 8u);
    EXPECT_EQ(fresh->localUserId(), 1);  // the current user's
    EXPECT_EQ(module->competitionForGlobalId(8), nullptr);  // the module keeps its own list
}

// The requests against the stand-in service.
class CompetitionRequestsTest : public servertest::ServerTest {
protected:
    // Seeds the service with one competition, 31, whose ranking entry 301 belongs to ride 5001.
    // Segments are stored under the ride's id and friends under the signed-in user's id, both
    // written as text.
    void SetUp() override {
        ServerTest::SetUp();
        if (HasFatalFailure()) return;
        me = signIn();
        service.withStore([this](FakeWebService::Store& s) {
            s.competitions = platform::json::parse(R"([
              {"id": 31, "statusId": 2, "competitionType": {"id": 1}, "creator": {"id": 5, "name": "Ada"},
               "sessionData": {"distance": 900, "duration": 120000},
               "ranking": [{"id": 301, "rank": 1, "runSessionId": 5001, "origin": true,
                            "sessionData": {"distance": 900, "duration": 120000}, "user": {"id": 5, "name": "Ada"}}]}
            ])").value();
            s.segments = platform::json::parse(
                R"({"5001": [{"distance": 500, "duration": 60000}, {"distance": 900, "duration": 120000}]})").value();
            s.friends.set(std::to_string(me), platform::json::parse(R"([{"id": 5, "name": "Ada"}])").value());
            return 0;
        });
    }
    // All answers go to one receiver, and the tests read results by index in the order of sending.
    // A request added in the middle shifts the indexes after it.
    void send(std::shared_ptr<KVServerOperation> op) { server->addOperation(op, KVServerCallback::make(receiver, &Receiver::received)); }
    std::shared_ptr<Receiver> receiver = std::make_shared<Receiver>();
    std::uint64_t me = 0;
};

TEST_F(CompetitionRequestsTest, ListsDetailsRankingAndFriends) {
    auto list = std::make_shared<KVServerRequestCompetitionListOperation>();
    list->localUserId = 1;
    send(list);
    // The operation looks up known competitions by server id in this dictionary. As 31 is there,
    // the answer is written into that object, and the later requests go on filling the same one.
    auto known = std::make_shared<CompetitionDictionary>();
    auto mine = std::make_shared<Competition>();
    mine->setGlobalId(31);
    (*known)[31] = mine;
    auto details = std::make_shared<KVServerRequestCompetitionDetailListOperation>();
    details->dict = known;
    send(details);
    auto segments = std::make_shared<KVServerRequestCompetitionDetailsOperation>(5001);
    segments->competitionObject = mine;
    send(segments);
    send(std::make_shared<KVServerRequestCompetitionRankingOperation>(mine));
    // This request takes the id of a ranking entry (301), while the next one takes the id of the
    // competition (31).
    send(std::make_shared<KVServerRequestCompetitionRankingItem>(301));
    send(std::make_shared<KVServerRequestCompetitionCompetitors>(31));
    send(std::make_shared<KVServerRequestFriendsListOperation>(me));
    ASSERT_TRUE(settle());
    ASSERT_EQ(receiver->results.size(), 7u);
    const auto& r = receiver->results;
    ASSERT_EQ(r[0].size(), 1u);
    auto plain = r[0].at(0).asObject<Competition>();
    EXPECT_EQ(plain->globalId(), 31u);
    EXPECT_EQ(plain->status(), 2);
    EXPECT_EQ(plain->guiStatus(), 0);
    EXPECT_EQ(plain->localUserId(), 1);
    EXPECT_EQ(r[1].at(0).asObject<Competition>(), mine);  // updated in place
    EXPECT_EQ(mine->creatorFullName(), "Ada");
    EXPECT_EQ(mine->duration(), 120);
    // The service sends two segments. A first one with zero time and distance is put in front, so
    // the course begins at the start line.
    ASSERT_EQ(mine->segments().size(), 3u);
    EXPECT_EQ(mine->segments()[0]->distance(), 0);
    EXPECT_EQ(mine->segments()[0]->duration(), 0);
    EXPECT_EQ(mine->segments()[2]->distance(), 900);
    ASSERT_EQ(mine->rankings().size(), 1u);
    EXPECT_EQ(mine->rankOfSession(5001), 1);
    EXPECT_EQ(r[4].asObject<RankingItem>()->attendanceId(), 301u);
    EXPECT_EQ(r[5].at(0).asObject<User>()->name(), "Ada");
    EXPECT_EQ(r[6].at(0).asObject<User>()->userId(), 5u);
}

// An answer without content has a different result for each request: an empty array for the list,
// a competition with just the zero segment for the details, and null for the ranking item.
TEST_F(CompetitionRequestsTest, NoContentAndSingleObjectAnswers) {
    service.script("GET /competitions/list", FakeWebService::Scripted::answered(204));
    service.script("GET /runsessions/5002/segments", FakeWebService::Scripted::answered(204));
    // Here "competitions" is a single object instead of an array, and it must still be delivered
    // as a list of one.
    service.script("GET /competitions/detaillist",
                   FakeWebService::Scripted::answered(200, R"({"competitions": {"id": 3, "statusId": 3}})"));
    service.script("GET /competitions/attendances/999", FakeWebService::Scripted::answered(204));
    send(std::make_shared<KVServerRequestCompetitionListOperation>());
    auto segments = std::make_shared<KVServerRequestCompetitionDetailsOperation>(5002);
    send(segments);
    send(std::make_shared<KVServerRequestCompetitionDetailListOperation>());
    send(std::make_shared<KVServerRequestCompetitionRankingItem>(999));
    ASSERT_TRUE(settle());
    ASSERT_EQ(receiver->results.size(), 4u);
    EXPECT_TRUE(receiver->results[0].isArray());
    EXPECT_EQ(receiver->results[0].size(), 0u);
    EXPECT_EQ(receiver->results[1].asObject<Competition>()->segments().size(), 1u);  // the all-zero one
    ASSERT_EQ(receiver->results[2].size(), 1u);
    EXPECT_EQ(receiver->results[2].at(0).asObject<Competition>()->globalId(), 3u);
    EXPECT_TRUE(receiver->results[3].isNull());
}

TEST_F(CompetitionRequestsTest, CreateAttendInviteAndHide) {
    // Ride 6001 must be known to the service with its totals and segments, because the ghost run's
    // distance of 900 and its course are read back from there.
    service.withStore([](FakeWebService::Store& s) {
        s.rides[6001] = platform::json::parse(R"({"distance": 900, "duration": 120000})").value();
        s.segments.set("6001", platform::json::parse(R"([{"distance": 450, "duration": 60000}])").value());
        return 0;
    });
    send(std::make_shared<KVServerRequestCreateCompetition>(6001, 1));
    auto ghost = std::make_shared<KVServerRequestCreateGhostRun>(6001, 1);
    ghost->localUserId = 1;
    send(ghost);
    send(std::make_shared<KVServerRequestAttendCompetition>(31, 6001));
    send(std::make_shared<KVServerRequestInviteUsersToCompetition>(31, std::vector<uint64_t>{42}));
    send(std::make_shared<KVServerRequestHideCompetition>(31));
    ASSERT_TRUE(settle());
    ASSERT_EQ(receiver->results.size(), 5u);
    EXPECT_GT(receiver->results[0].toInt(), 0);
    // Creating a ghost run answers with a dictionary of two objects, the competition and the
    // opponent's ranking item, whereas the plain creation before it gives just a number.
    auto created = receiver->results[1]["competition"].asObject<Competition>();
    auto opponent = receiver->results[1]["opponentRankingItem"].asObject<RankingItem>();
    ASSERT_NE(created, nullptr);
    ASSERT_NE(opponent, nullptr);
    EXPECT_EQ(created->localUserId(), 1);
    EXPECT_EQ(created->distance(), 900);
    // The zero segment plus the single stored one, which is why the 450 m are at index 1.
    ASSERT_EQ(created->segments().size(), 2u);
    EXPECT_EQ(created->segments()[1]->distance(), 450);
    EXPECT_TRUE(opponent->isOrigin());
    EXPECT_EQ(opponent->runSessionId(), 6001u);
    // The default of -1 matters: a missing statusCode would otherwise read as 0 and pass.
    EXPECT_EQ(receiver->results[2]["statusCode"].toInt(-1), 0);
    EXPECT_EQ(receiver->results[2]["rank"].toInt(), 2);
    ASSERT_EQ(receiver->results[3].size(), 1u);
    EXPECT_EQ(receiver->results[3].at(0).asObject<User>()->userId(), 42u);
    EXPECT_TRUE(receiver->results[4].isNull());

    auto bodies = service.requestsTo("/competitions/create");
    std::erase_if(bodies, [](const auto& r) { return r.status != 200; });  // the first one met a login
    ASSERT_EQ(bodies.size(), 2u);
    // The ids travel as text, not as numbers, and the comparison covers the whole body, so an
    // extra key would fail it.
    EXPECT_EQ(bodies[0].json(), platform::json::parse(R"({"runSessionId": "6001", "competitionTypeId": "1",
        "includeCompetitionInfos": false, "conditionalCreation": false})").value());
    // The ghost run uses the same path as the plain creation and differs in this flag.
    EXPECT_EQ(bodies[1].json()["conditionalCreation"], platform::Value(true));
    EXPECT_EQ(service.requestsTo("/competitions/31/attend")[0].json()["runSessionId"], platform::Value("6001"));
    // Competition 31 was seeded first, so it is entry 0 of the store.
    EXPECT_TRUE(service.withStore([](FakeWebService::Store& s) { return s.competitions.at(0)["hidden"].toBool(); }));
}

// A lone id as text, in place of a list of ids, still gives a list with one user. The name stays
// empty because the answer carries nothing but the id.
TEST_F(CompetitionRequestsTest, InviteAnswerWithOneIdAsText) {
    service.script("POST /competitions/31/inviteUsers", FakeWebService::Scripted::answered(200, R"({"userIds": "42"})"));
    send(std::make_shared<KVServerRequestInviteUsersToCompetition>(31, std::vector<uint64_t>{42}));
    ASSERT_TRUE(settle());
    ASSERT_EQ(receiver->results.size(), 1u);
    ASSERT_EQ(receiver->results[0].size(), 1u);
    auto user = receiver->results[0].at(0).asObject<User>();
    EXPECT_EQ(user->userId(), 42u);
    EXPECT_EQ(user->name(), "");
}

}  // namespace
