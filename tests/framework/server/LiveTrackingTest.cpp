// Live tracking against the stand-in web service: the state table with every outcome of its
// requests, the thinning of a batch, the end batch, answers tied to their ride, cheerings,
// photos, and a replayed ride that the service receives point by point.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "framework/common/KVHelper.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVNotifications.h"
#include "framework/records/KVGeoImage.h"
#include "framework/records/KVHeartrate.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSession.h"
#include "framework/server/KVFInternetReachabilityModule.h"
#include "framework/server/KVServerModule.h"
#include "framework/server/KVServerOperation.h"
#include "framework/server/LiveTrackingModule.h"
#include "framework/server/operations/KVServerRequestLiveLocationUpdate.h"
#include "framework/session/KVHeadlessReplay.h"
#include "framework/session/SessionModule.h"
#include "framework/social/FacebookModule.h"
#include "framework/storage/KVMemoryStorage.h"
#include "platform/Files.h"
#include "platform/MainLoop.h"
#include "platform/Text.h"
#include "platform/location/Track.h"
#include "platform/net/HttpCookieJar.h"
#include "support/StandInServer.h"
#include "support/framework/FakeFrameworkDelegate.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "support/framework/FrameworkTestEnvironment.h"
#include "support/webservice/FakeWebService.h"
#include "ServerTestSupport.h"

namespace {

using testsupport::FakeWebService;
using State = LiveTrackingModule::State;

// Memory storage that also keeps what live tracking writes.
class LiveStorage : public KVMemoryStorage {
public:
    // Keyed by the ride's local id, so a test can tell which ride a server id was stored for.
    std::map<std::int32_t, std::int64_t> serverIds;
    std::map<std::int32_t, std::pair<std::int32_t, std::int32_t>> liveCounts;  // positions, heart rates
    std::vector<std::int64_t> photosUploaded;
    // Replaces the base class's storing by a note in the map; true reports the write as done.
    bool updateGlobalSessionID(std::int32_t id, std::int64_t serverId) override {
        serverIds[id] = serverId;
        return true;
    }
    // Each write replaces the one before, so a test sees the counts as last stored, not their
    // history.
    void updateLiveTrackingDataForSession(const KVSessionRef& s) override {
        liveCounts[s->lokalSessionID()] = {s->lastTransferedLocationIndex(), s->lastTransferedHeartrateIndex()};
    }
    // The image's server id is read at the moment of the call, so it has to be set on the image
    // before the storage is told.
    void updateGeoImageDataAfterUpload(const std::shared_ptr<KVGeoImage>& image) override {
        photosUploaded.push_back(image->globalId());
    }
};

class LiveTrackingTest : public servertest::ServerTest {
protected:
    // The order matters: the storage, the service, the signed-in user and the settings have to be
    // in place before startFramework() brings up the modules that use them. The interval of 60
    // seconds and the batch size of 100 are the numbers that the tests below calculate with.
    void SetUp() override {
        storage = liveStorage;
        startService();
        // A failed ASSERT inside startService() leaves only that function. Without this check the
        // set-up would go on with no service behind it.
        if (HasFatalFailure()) return;
        signIn();
        settings->setLiveTrackingUpdateInterval(60);
        settings->setLiveTrackingMaxNumberOfLocationsToSend(100);
        settings->setLastSportType(1);
        startFramework({KVFInternetReachabilityModule::moduleClass(), KVServerModule::moduleClass(),
                        SessionModule::moduleClass(), FacebookModule::moduleClass(), LiveTrackingModule::moduleClass()});
        live = LiveTrackingModule::sharedLiveTrackingModule();
        sessions = SessionModule::sharedSessionModule();
        ASSERT_TRUE(live && sessions);
    }
    void TearDown() override {
        // The test's own references go first, so that they do not keep the modules alive while the
        // base class takes the framework down.
        live.reset();
        sessions.reset();
        ServerTest::TearDown();
    }

    // Waits for the condition and for the server module's queue to be empty, then lets the loop
    // run idle so that work queued by the last answer is done too. The comma expression makes the
    // idle run count as success; a timeout skips it and gives false.
    bool waitFor(const std::function<bool()>& done, double seconds = 20) {
        auto& loop = platform::MainLoop::main();
        return loop.runUntil([&] { return done() && server->operationCount() == 0; }, seconds) &&
               (loop.runUntilIdle(), true);
    }
    bool untilAnswered() {
        // The condition is trivially true, so the first part waits just for the requests to
        // finish. The second waits for the module to have acted on the answer, which shows in its
        // leaving Starting or Updating.
        return waitFor([] { return true; }) &&
               platform::MainLoop::main().runUntil([&] { return live->state() != State::Starting && live->state() != State::Updating; }, 20);
    }
    // Starts a ride and waits for the service's answer to its start.
    std::shared_ptr<KVSession> startRide() {
        // These are EXPECTs because the helper returns a value, which an ASSERT does not allow.
        // Whether the ride went live is left to the test, as some want the start to fail.
        EXPECT_TRUE(sessions->startSession());
        EXPECT_TRUE(untilAnswered());
        return sessions->curSession();
    }
    // Appends n positions, one a second after the last.
    void addPositions(const std::shared_ptr<KVSession>& ride, int n) {
        for (int i = 0; i < n; ++i) {
            auto p = std::make_shared<KVLocation>();
            // The index is the number of positions already there, so times keep rising by a second
            // across several calls and no two are equal. Tests that look for lost or doubled
            // positions rely on this.
            const auto index = static_cast<std::int64_t>(ride->locationArray().size());
            p->setUnixTimeStampInMilliseconds(ride->startUnixTimeStampInMilliseconds() + 1000 * (index + 1));
            p->setLatitude(48.3f + 0.0001f * static_cast<float>(index));
            p->setLongitude(14.29f);
            ride->locationArray().push_back(p);
        }
    }
    // One tick of the timer (the interval passes) and its request answered.
    void tick() {
        // Advances the loop's clock by the interval instead of waiting for it. With an interval of
        // 0 the step is 30 seconds, the same that the module falls back to. The result of the wait
        // is not checked here; the expectations after a tick show whether it worked.
        platform::MainLoop::main().advance(live->currentUpdateInterval() > 0 ? live->currentUpdateInterval() : 30);
        untilAnswered();
    }
    platform::Value liveRide(std::int64_t id) {
        // Asks count() first because indexing the map would add a ride that the service does not
        // know. An unknown ride gives a null value.
        return service.withStore([&](FakeWebService::Store& s) { return s.rides.count(id) ? s.rides[id]["live"] : platform::Value(); });
    }
    std::vector<std::int64_t> timesReceived(std::int64_t id) {
        std::vector<std::int64_t> t;
        // The ride is kept in a local because `list` points into it; taken from a temporary, the
        // pointer would dangle. A ride without positions gives an empty list.
        const platform::Value ride = liveRide(id);
        if (const platform::Array* list = ride["positions"].asArray())
            for (const auto& p : *list) t.push_back(p["time"].toInt());
        return t;
    }
    // Sets one entry of what the stand-in keeps for a live ride ("answer", "cheerings").
    void setLive(std::int64_t id, const std::string& key, platform::Value value) {
        service.withStore([&](FakeWebService::Store& s) {
            // The entry is changed on a copy and put back with set(). The 0 returned at the end is
            // there because withStore() hands on the callback's result.
            platform::Value l = s.rides[id]["live"];
            l.set(key, std::move(value));
            s.rides[id].set("live", l);
            return 0;
        });
    }
    void answerUpdatesWith(std::int64_t id, platform::Value answer) { setLive(id, "answer", std::move(answer)); }

    // Created with the fixture, before SetUp() assigns it as the storage. Keeping the derived type
    // gives the tests access to the maps.
    std::shared_ptr<LiveStorage> liveStorage = std::make_shared<LiveStorage>();
    std::shared_ptr<LiveTrackingModule> live;
    std::shared_ptr<SessionModule> sessions;
};

// ---- the state table

TEST_F(LiveTrackingTest, AnAcceptedStartGoesLiveAndTheTimerSendsUpdates) {
    std::vector<std::string> heard;
    platform::ObserverBag bag;
    // Listening to this module as sender. The handler notes the server id, so the check further
    // down also shows that the id was on the ride before the notification went out.
    platform::NotificationCenter::defaultCenter().observe(bag, kNotifyLiveTrackingStartedWithSession, live.get(),
                                                          [&](const platform::Notification& n) {
                                                              heard.push_back(std::to_string(n.userObjectAs<KVSession>()->globalSessionID()));
                                                          });
    EXPECT_EQ(live->state(), State::Idle);
    auto ride = startRide();
    ASSERT_EQ(live->state(), State::Live);
    EXPECT_TRUE(ride->isLiveTracking());
    const std::int64_t id = ride->globalSessionID();
    EXPECT_GT(id, 0);
    // The id is written to storage as well as set on the ride, under the ride's local id.
    EXPECT_EQ(liveStorage->serverIds[ride->lokalSessionID()], id);
    EXPECT_EQ(heard, (std::vector<std::string>{std::to_string(id)}));
    EXPECT_TRUE(live->updateLocationTimer() && live->updateLocationTimer()->isValid());
    EXPECT_EQ(liveRide(id)["retries"], platform::Value(0));

    addPositions(ride, 10);
    tick();
    EXPECT_EQ(live->state(), State::Live);
    // The field counts confirmed positions, so after ten it is 10, which is also the index of the
    // next one to send.
    EXPECT_EQ(ride->lastTransferedLocationIndex(), 10);
    EXPECT_EQ(timesReceived(id).size(), 10u);
    tick();  // nothing pending: no update
    EXPECT_EQ(liveRide(id)["updates"], platform::Value(1));
}

TEST_F(LiveTrackingTest, EveryOutcomeOfTheStartRequestEndsTheWait) {
    // An answer without a server id, refusals without a hand-back, no connection: the module
    // steps back to "start failed" with its timer armed, and the next tick tries again, flagged.
    struct Case {
        const char* what;
        std::vector<FakeWebService::Scripted> scripts;
    };
    const Case cases[] = {
        {"answer without runSessionId", {FakeWebService::Scripted::answered(200, "{}")}},
        {"401 without challenge", {FakeWebService::Scripted::answered(401)}},
        {"402", {FakeWebService::Scripted::answered(402)}},
        {"no connection",
         {FakeWebService::Scripted::dropped(), FakeWebService::Scripted::dropped(), FakeWebService::Scripted::dropped()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Scripted before the ride begins, since starting it sends the request at once.
        for (const auto& s : c.scripts) service.script("POST /runsessions/startSession", s);
        auto ride = startRide();
        EXPECT_EQ(live->state(), State::StartFailed);
        EXPECT_TRUE(live->updateLocationTimer() && live->updateLocationTimer()->isValid());
        // A server id of 0 or less means that the service has not taken the ride.
        EXPECT_LE(ride->globalSessionID(), 0);
        tick();
        EXPECT_EQ(live->state(), State::Live);
        const platform::Value l = liveRide(ride->globalSessionID());
        EXPECT_EQ(l["retries"], platform::Value(1));
        // Ends the ride so that the next case begins from Idle, with nothing left on its way.
        sessions->stopSession();
        ASSERT_TRUE(untilAnswered());
        EXPECT_EQ(live->state(), State::Idle);
    }
}

TEST_F(LiveTrackingTest, AStartThatNeverRanStepsBackToo) {
    // Queued behind a slow request and cancelled with it.
    service.script("GET /settings/apps", FakeWebService::Scripted::delayed(0.5));
    // The delayed settings request occupies the queue for half a second, so the start is still
    // waiting behind it when everything is cancelled. No answer to the start can then arrive; the
    // cancellation itself has to move the module on.
    server->requestSettings();
    ASSERT_TRUE(sessions->startSession());
    EXPECT_EQ(live->state(), State::Starting);
    server->cancelAllOperations();
    ASSERT_TRUE(platform::MainLoop::main().runUntil([&] { return live->state() == State::StartFailed; }, 10));
    EXPECT_TRUE(live->updateLocationTimer() && live->updateLocationTimer()->isValid());
}

TEST_F(LiveTrackingTest, EveryOutcomeOfAnUpdateEndsTheWaitAndKeepsThePositionsPending) {
    auto ride = startRide();
    const std::int64_t id = ride->globalSessionID();
    struct Case {
        const char* what;
        std::vector<FakeWebService::Scripted> scripts;
    };
    const Case cases[] = {
        {"401 without challenge", {FakeWebService::Scripted::answered(401)}},
        {"402", {FakeWebService::Scripted::answered(402)}},
        {"no connection",
         {FakeWebService::Scripted::dropped(), FakeWebService::Scripted::dropped(), FakeWebService::Scripted::dropped()}},
    };
    const std::string path = "POST /runsessions/v2/" + std::to_string(id) + "/live/location";
    // The total of positions over all cases: the ride goes on through the loop, five more each
    // time.
    int sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        addPositions(ride, 5);
        sent += 5;
        for (const auto& s : c.scripts) service.script(path, s);
        // The scripted failure hits this tick. In the second case, for example, the ride has 10
        // positions of which 5 are confirmed, and the count must stay at 5; the tick after it
        // brings it to 10.
        tick();
        EXPECT_EQ(live->state(), State::Live);
        EXPECT_EQ(ride->lastTransferedLocationIndex(), sent - 5);  // not confirmed
        tick();  // sent again with nothing lost
        EXPECT_EQ(ride->lastTransferedLocationIndex(), sent);
    }
    // Three cases of five positions make 15. A larger number would mean that a batch was kept by
    // the service and sent again.
    EXPECT_EQ(timesReceived(id).size(), static_cast<std::size_t>(sent));
}

TEST_F(LiveTrackingTest, AFailureElsewhereDropsTheUpdateInFlightAndTheNextTickSendsItAgain) {
    auto ride = startRide();
    const std::int64_t id = ride->globalSessionID();
    const std::string updates = "/runsessions/v2/" + std::to_string(id) + "/live/location";
    addPositions(ride, 5);
    service.script("POST " + updates, FakeWebService::Scripted::delayed(0.3));
    // Posts the failure notification without a sender, as if some other request had lost its
    // connection.
    auto failElsewhere = [] {
        postNotificationNameObjectUserObject(kNotifyRESTRequestFailedWithObject, nullptr, platform::Value("No Connection"));
    };
    // 50 and 10 seconds add up to the interval of 60. The failure between them arrives while the
    // module is live with nothing on its way, and must not restart the timer.
    platform::MainLoop::main().advance(50);
    failElsewhere();
    platform::MainLoop::main().advance(10);  // the tick keeps its time
    EXPECT_EQ(live->state(), State::Updating);
    // The second failure has to come while the update is truly in flight, so this waits until the
    // service has received it. The scripted delay of 0.3 seconds keeps the answer back.
    ASSERT_TRUE(pumpUntil([&] { return service.requestsTo(updates).size() == 1; }));
    // The server module drops every request on a failure, this update too: its answer is never
    // handed back, so nothing counts as confirmed and the module is live again.
    failElsewhere();
    ASSERT_TRUE(untilAnswered());
    EXPECT_EQ(live->state(), State::Live);
    // The service did get the request, but without an answer the client cannot know that, so the
    // positions stay pending.
    EXPECT_EQ(ride->lastTransferedLocationIndex(), 0);

    tick();  // the same positions go again
    // Two requests altogether: the dropped one and its repeat.
    EXPECT_EQ(service.requestsTo(updates).size(), 2u);
    EXPECT_EQ(ride->lastTransferedLocationIndex(), 5);
}

TEST_F(LiveTrackingTest, TicksStopTheTimerWhenNothingIsLiveOrUpdatesAreSwitchedOff) {
    live->updateLocationAfter(0);  // an interval of 0 or below: 30 s
    EXPECT_DOUBLE_EQ(live->updateLocationTimer()->interval(), 30.0);
    // Called directly, in place of the timer. With no live ride there is nothing a later tick
    // could do, so the timer is removed instead of armed again.
    live->updateLocation();  // state 0
    EXPECT_FALSE(live->updateLocationTimer());

    auto ride = startRide();
    const std::int64_t id = ride->globalSessionID();
    // The settings for the following updates travel in the answer to an update, so a batch has to
    // be sent before they take effect.
    answerUpdatesWith(id, platform::Dictionary{{"updateInterval", 0}, {"maxNumberOfLocations", 0}});
    addPositions(ride, 3);
    tick();
    EXPECT_EQ(live->currentMaxLocationsToSend(), 0);
    EXPECT_FALSE(live->updateLocationTimer());  // the service switched updates off
    // A further call changes nothing: the ride stays live, ready for its end batch, but no timer
    // comes back.
    live->updateLocation();
    EXPECT_EQ(live->state(), State::Live);
    EXPECT_FALSE(live->updateLocationTimer());

    sessions->stopSession();
    EXPECT_TRUE(untilAnswered());
    // Arms a timer by hand after the ride has ended, to show that its tick removes it again and
    // does not wake the module.
    live->updateLocationAfter(5);
    live->updateLocation();  // state 0 after the reset
    EXPECT_FALSE(live->updateLocationTimer());
}

TEST_F(LiveTrackingTest, ARideStartedWithLiveTrackingOffSendsNothing) {
    // Switched off before the ride begins, because the ride takes over the setting at its start.
    live->setLiveTrackingEnabled(false);
    auto ride = startRide();
    addPositions(ride, 5);
    // Three times the interval, long enough for several updates had a timer been running. Then the
    // stop is covered too: neither start, update nor end may reach the service.
    platform::MainLoop::main().advance(180);
    sessions->stopSession();
    EXPECT_TRUE(untilAnswered());
    EXPECT_FALSE(ride->isLiveTracking());
    for (const auto& r : service.requests()) EXPECT_EQ(r.path.find("/runsessions"), std::string::npos) << r.path;
}

TEST_F(LiveTrackingTest, AResumedRideContinuesAsItWasRecorded) {
    auto ride = std::make_shared<KVSession>();
    // The ride is built by hand, as one left over from an earlier run. Its start time is set
    // before addPositions(), which derives the times of the positions from it.
    liveStorage->saveNewSessionForUserID(ride, 1);
    ride->setStartUnixTimeStampInMilliseconds(platform::MainLoop::main().nowMs());
    ride->setIsLiveTracking(true);
    addPositions(ride, 8);
    // Six of the eight positions count as confirmed, so two remain to be sent.
    ride->setLastTransferedLocationIndex(6);
    ride->setGlobalSessionID(0);
    sessions->setCurSession(ride);

    // Without a server id: the start again, as a retry.
    postNotificationNameObjectUserObject(kNotifySessionWillResumeOld, sessions.get());
    EXPECT_EQ(live->state(), State::Starting);
    ASSERT_TRUE(untilAnswered());
    ASSERT_EQ(live->state(), State::Live);
    EXPECT_EQ(liveRide(ride->globalSessionID())["retries"], platform::Value(0));
    tick();
    // The stored count survives the new start request: the first update takes up at index 6 and
    // does not send the ride from its beginning.
    EXPECT_EQ(timesReceived(ride->globalSessionID()).size(), 2u);  // from the stored count on

    // With a server id: live at once. A ride that was not tracked switches tracking off.
    live->reset();
    // After the reset the ride still carries its server id, so the module can go live without
    // asking the service and no wait is needed before the check.
    postNotificationNameObjectUserObject(kNotifySessionWillResumeOld, sessions.get());
    EXPECT_EQ(live->state(), State::Live);
    EXPECT_TRUE(live->updateLocationTimer()->isValid());
    ride->setIsLiveTracking(false);
    postNotificationNameObjectUserObject(kNotifySessionWillResumeOld, sessions.get());
    // The resumed ride decides over the module's own switch: one recorded without live tracking is
    // not sent in part.
    EXPECT_FALSE(live->liveTrackingEnabled());
    EXPECT_FALSE(live->updateLocationTimer());
}

// ---- batches

TEST_F(LiveTrackingTest, ABatchTakesEveryStrideFromTheNewestAndNothingConfirmed) {
    using Update = KVServerRequestLiveLocationUpdate;
    // `start` is the number of confirmed positions, thus the first pending index, and `length` the
    // number of all positions, one past the newest. `count` and `first` are the expected number of
    // indexes and the smallest of them.
    struct Case {
        int max;
        std::size_t start, length;
        std::size_t count, first;
    };
    // The stride is the pending number divided by the batch size, rounded up. For 250 and 100 that
    // is 3; from 249 down to 0 there are 249 / 3 + 1 = 84 indexes. Rounding down would give a
    // stride of 2 and 125 indexes, more than the batch may hold.
    const Case cases[] = {
        {100, 0, 250, 84, 0},     // stride 3 from 249 down: 249, 246, ..., 0
        {100, 10, 260, 84, 10},   // the same span after 10 confirmed: never before 10
        {100, 0, 60, 60, 0},      // fewer pending than the batch size: all
        {100, 0, 100, 100, 0},
        {100, 0, 101, 51, 0},     // stride 2
        {0, 5, 12, 1, 11},        // batch size 0: the newest only
        {2, 0, 12, 2, 5},         // stride 6: 11 and 5
        {100, 7, 7, 0, 0},        // nothing pending
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.max << " " << c.start << " " << c.length);
        const auto picked = Update::partialIndexesWithMaxLocationsStartIndexLength(c.max, c.start, c.length);
        ASSERT_EQ(picked.size(), c.count);
        // Nothing pending gives an empty list, on which front() and back() may not be called.
        if (picked.empty()) continue;
        EXPECT_EQ(picked.front(), c.first);
        // Counting starts at the newest position, so that one is in each batch that is not empty:
        // followers see the rider's latest place, and the thinning falls on the older ones.
        EXPECT_EQ(picked.back(), c.length - 1);
        EXPECT_TRUE(std::is_sorted(picked.begin(), picked.end()));
        // The batch size is an upper limit, except that a size of 0 still lets one position
        // through.
        EXPECT_LE(picked.size(), static_cast<std::size_t>(c.max > 0 ? c.max : 1));
    }

    // On the wire: 250 pending positions reach the service as 84.
    auto ride = startRide();
    addPositions(ride, 250);
    auto heart = std::make_shared<KVHeartrate>();
    ride->heartrateArray().push_back(heart);
    tick();
    const auto times = timesReceived(ride->globalSessionID());
    ASSERT_EQ(times.size(), 84u);
    EXPECT_EQ(times.back(), ride->locationArray().back()->unixTimeStampInMilliseconds());
    EXPECT_EQ(times.front(), ride->locationArray().front()->unixTimeStampInMilliseconds());
    // All 250 count as confirmed although 84 were sent. The positions passed over by the stride
    // are settled with the batch and do not come up again in the next.
    EXPECT_EQ(ride->lastTransferedLocationIndex(), 250);
    EXPECT_EQ(ride->lastTransferedHeartrateIndex(), 1);
    // The counts are also written to storage, which is what a resumed ride continues from.
    EXPECT_EQ(liveStorage->liveCounts[ride->lokalSessionID()], std::make_pair(250, 1));
}

TEST_F(LiveTrackingTest, AnUpdateCarriesTotalsTheRidesStartAndOnlyPendingSamples) {
    auto ride = startRide();
    addPositions(ride, 3);
    // Goes out without its fraction, as the text "1234".
    ride->setDistanceInMeter(1234.4f);
    ride->setAvgHeartRate(131);
    ride->setMaxHeartRate(170);
    for (int i = 0; i < 2; ++i) ride->heartrateArray().push_back(std::make_shared<KVHeartrate>());
    platform::MainLoop::main().advance(0.25);  // "time" stays in whole seconds
    tick();
    // Two more positions but no new heart rates, so that the second update has something to send
    // and yet an empty share of heart rates.
    addPositions(ride, 2);
    tick();
    const auto updates = service.requestsTo("/runsessions/v2/" + std::to_string(ride->globalSessionID()) + "/live/location");
    ASSERT_EQ(updates.size(), 2u);
    for (const auto& u : updates) {
        const platform::Value b = u.json();
        // The single-precision value nearest to 48.3, written with nine digits. It stays the place
        // of index 0 in the second update too, although that one carries only the positions at 3
        // and 4.
        EXPECT_EQ(b["gpsData"]["latitude"], platform::Value("48.2999992"));  // the first position, every time
        EXPECT_EQ(b["time"].toString().substr(b["time"].toString().size() - 3), "000");
        EXPECT_EQ(b["distance"], platform::Value("1234"));
        EXPECT_EQ(b["heartRateData"]["avg"], platform::Value("131"));
    }
    // The count is the number of samples in this request, not of the ride: the second update
    // reports two positions while the ride has five.
    EXPECT_EQ(updates[0].json()["heartRateData"]["count"], platform::Value("2"));
    EXPECT_FALSE(updates[1].json()["heartRateData"].contains("trace"));  // nothing new: the summary only
    EXPECT_EQ(updates[1].json()["gpsData"]["count"], platform::Value("2"));
}

// ---- the end

TEST_F(LiveTrackingTest, TheEndBatchIsAFifthOfThePositionsWhenUpdatesAreOff) {
    // `received` is the share of the end batch alone, without the position that the update before
    // it delivered.
    struct Case {
        int positions;
        std::size_t received;
    };
    // With 12 positions, one is confirmed and 11 are pending. A fifth, rounded down, is 2: a
    // stride of 6 takes the indexes 11 and 5. With 4 positions a fifth is less than one, and the
    // newest alone is sent.
    for (const Case c : {Case{12, 2}, Case{4, 1}}) {
        SCOPED_TRACE(c.positions);
        auto ride = startRide();
        const std::int64_t id = ride->globalSessionID();
        answerUpdatesWith(id, platform::Dictionary{{"maxNumberOfLocations", 0}});
        addPositions(ride, 1);
        tick();  // the answer switches updates off
        ASSERT_EQ(live->currentMaxLocationsToSend(), 0);
        // With updates off these stay pending, however much time passes; the end of the ride is
        // their one chance to be sent.
        addPositions(ride, c.positions - 1);
        sessions->stopSession();
        ASSERT_TRUE(untilAnswered());
        const platform::Value l = liveRide(id);
        EXPECT_TRUE(l["ended"].toBool());
        // the one of the update, then the end's share of the rest
        EXPECT_EQ(timesReceived(id).size(), 1 + c.received);
        // The last place of the ride reaches the service even from the thinned end batch.
        EXPECT_EQ(timesReceived(id).back(), ride->locationArray().back()->unixTimeStampInMilliseconds());
    }
}

TEST_F(LiveTrackingTest, TheEndWaitsForTheUpdateInFlightAndSendsNothingTwice) {
    auto ride = startRide();
    const std::int64_t id = ride->globalSessionID();
    addPositions(ride, 30);
    service.script("POST /runsessions/v2/" + std::to_string(id) + "/live/location", FakeWebService::Scripted::delayed(0.3));
    // Advances the clock directly because tick() would also wait for the answer, and the ride has
    // to be stopped before that comes.
    platform::MainLoop::main().advance(60);
    ASSERT_EQ(live->state(), State::Updating);
    addPositions(ride, 5);
    sessions->stopSession();  // the update is still on its way
    // The module lets go of the ride at once, while the end of it still has to wait for the
    // update. From here on the ride is finished by the requests on their way, not by the module's
    // state.
    EXPECT_EQ(live->state(), State::Idle);
    ASSERT_TRUE(waitFor([&] { return liveRide(id)["ended"].toBool(); }));
    const auto times = timesReceived(id);
    // 30 from the update and 5 from the end. The set of times has the same size, so none came
    // twice; had the end not waited, it would have taken the 30 as still pending.
    EXPECT_EQ(times.size(), 35u);
    EXPECT_EQ(std::set<std::int64_t>(times.begin(), times.end()).size(), 35u);
    // The late answer confirmed its positions on its ride, and moved nothing else.
    EXPECT_EQ(ride->lastTransferedLocationIndex(), 30);
    EXPECT_FALSE(live->updateLocationTimer());
}

TEST_F(LiveTrackingTest, ARideTheServiceNeverTookHasNothingToEnd) {
    // A successful answer that lacks the id: the service is reachable but has not taken the ride.
    service.script("POST /runsessions/startSession", FakeWebService::Scripted::answered(200, "{}"));
    auto ride = startRide();
    ASSERT_EQ(live->state(), State::StartFailed);
    addPositions(ride, 3);
    sessions->stopSession();
    ASSERT_TRUE(untilAnswered());
    // Without a server id there is no address to end, so the stop makes no request and the three
    // positions stay with the ride.
    for (const auto& r : service.requests()) EXPECT_EQ(r.path.find("/end"), std::string::npos) << r.path;
}

TEST_F(LiveTrackingTest, AStartAnswerLandsOnItsOwnRide) {
    // The delay is used up by the first start. The second is answered normally, at a time when the
    // module already follows another ride.
    service.script("POST /runsessions/startSession", FakeWebService::Scripted::delayed(0.3));
    ASSERT_TRUE(sessions->startSession());
    auto first = sessions->curSession();
    sessions->stopSession();           // before the service answered
    platform::MainLoop::main().advance(5);
    ASSERT_TRUE(sessions->startSession());
    auto second = sessions->curSession();
    ASSERT_TRUE(waitFor([&] { return first->globalSessionID() > 0 && second->globalSessionID() > 0; }));
    EXPECT_NE(first->globalSessionID(), second->globalSessionID());
    // The late answer must find the ride it was asked for, in memory and in storage. Writing it to
    // the current ride would give the second one the id of the first.
    EXPECT_EQ(liveStorage->serverIds[first->lokalSessionID()], first->globalSessionID());
    EXPECT_EQ(live->liveSession(), second);
    EXPECT_EQ(live->state(), State::Live);
}

// ---- cheerings and photos

TEST_F(LiveTrackingTest, CheeringsAreFilteredSpokenAndDownloadedIntoTheTemporaryFolder) {
    testsupport::StandInServer sounds;
    sounds.server().Get("/sounds/.*", [](const httplib::Request& req, httplib::Response& res) {
        if (req.path.find("missing") != std::string::npos) {
            res.status = 404;
            return;
        }
        res.set_content("ID3 cheer", "audio/mpeg");
    });
    ASSERT_NE(sounds.start(), 0);
    std::vector<std::string> spoken, played;
    platform::ObserverBag bag;
    auto& center = platform::NotificationCenter::defaultCenter();
    // Two notifications, two outcomes: a text to be spoken, or the path of a downloaded sound.
    // Both lists stay empty for a cheering that is refused or whose download fails.
    center.observe(bag, kNotifyVoiceFeedbackTextWithObject, live.get(),
                   [&](const platform::Notification& n) { spoken.push_back(n.userObject().toString()); });
    center.observe(bag, kNotifyVoiceFeedbackCustomCheering, live.get(),
                   [&](const platform::Notification& n) { played.push_back(n.userObject().toString()); });

    const std::string base = sounds.baseUrl();
    const platform::Value cheerings = platform::Array{
        platform::Dictionary{{"mimeType", "audio/mp3"}, {"url", "file://go go go"}},
        platform::Dictionary{{"mimeType", "audio/mp3"}, {"url", base + "/sounds/..%2F..%2Fetc%2Fpasswd"}},
        platform::Dictionary{{"mimeType", "audio/mpeg"}, {"url", "file://wrong type"}},
        platform::Dictionary{{"mimeType", "audio/mp3"}, {"url", "https://127.0.0.1:9/a.mp3"}},  // nobody there
        platform::Dictionary{{"mimeType", "audio/mp3"}, {"url", base + "/sounds/missing.mp3"}},
        platform::Dictionary{{"mimeType", "audio/mp3"}, {"url", "ftp://cheers.example.com/a.mp3"}},
        platform::Dictionary{{"url", "file://no type"}},
    };
    auto ride = startRide();
    addPositions(ride, 1);
    // Cheerings arrive in the answer to an update. That is why a position was added before: with
    // nothing pending the tick would send no request.
    setLive(ride->globalSessionID(), "cheerings", cheerings);
    tick();
    // First the downloads have to finish, then the loop has to run, because the notifications
    // about them are delivered on it. Checking in between would find `played` empty.
    live->waitForCheerings();
    platform::MainLoop::main().runUntilIdle();
    EXPECT_EQ(spoken, (std::vector<std::string>{"go go go"}));
    ASSERT_EQ(played.size(), 1u);  // the missing file is announced nowhere
    // Its last part is no plain name (a hidden one): the fixed name, in the temporary folder.
    EXPECT_EQ(played[0], platform::files::join(platform::Paths::temp(), "cheering.mp3"));
    EXPECT_EQ(platform::files::read(played[0]), "ID3 cheer");

    // With cheering switched off in the settings, the next answer's cheerings are not played.
    settings->setLiveTrackingCheeringEnabled(false);
    addPositions(ride, 1);
    setLive(ride->globalSessionID(), "cheerings", cheerings);
    tick();
    live->waitForCheerings();
    platform::MainLoop::main().runUntilIdle();
    // Both lists are as long as before, so neither text nor sound came through with the setting
    // off.
    EXPECT_EQ(spoken.size(), 1u);
    EXPECT_EQ(played.size(), 1u);
}

TEST_F(LiveTrackingTest, ACheeringFileIsNamedByItsAddressAndARepeatReplacesIt) {
    testsupport::StandInServer sounds;
    // Numbers the sounds in the order served, so that the content of a file tells which download
    // wrote it.
    int served = 0;
    sounds.server().Get("/sounds/.*", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content("ID3 cheer " + std::to_string(++served), "audio/mpeg");
    });
    ASSERT_NE(sounds.start(), 0);
    std::vector<std::string> played;
    platform::ObserverBag bag;
    platform::NotificationCenter::defaultCenter().observe(
        bag, kNotifyVoiceFeedbackCustomCheering, live.get(),
        [&](const platform::Notification& n) { played.push_back(n.userObject().toString()); });
    // One round: the addresses are put into the next answer, a position makes sure that an update
    // is sent, and the downloads and their notifications are waited for. On return `played` is
    // complete for this round.
    auto cheer = [&](const std::vector<std::string>& paths) {
        platform::Array list;
        for (const auto& p : paths) list.push_back(platform::Dictionary{{"mimeType", "audio/mp3"}, {"url", sounds.baseUrl() + p}});
        setLive(live->liveSession()->globalSessionID(), "cheerings", platform::Value(std::move(list)));
        addPositions(live->liveSession(), 1);
        tick();
        live->waitForCheerings();
        platform::MainLoop::main().runUntilIdle();
    };
    const std::string tmp = platform::Paths::temp();
    auto ride = startRide();
    // The slashes in the second address are percent-encoded. They are not decoded, so the whole
    // last part is a single file name and leads to no other folder.
    cheer({"/sounds/go.mp3", "/sounds/a%2F..%2F..%2Fescaped.mp3"});
    cheer({"/sounds/go.mp3", "/sounds/..."});
    EXPECT_EQ(played, (std::vector<std::string>{tmp + "/go.mp3", tmp + "/a%2F..%2F..%2Fescaped.mp3", tmp + "/go.mp3",
                                                tmp + "/cheering.mp3"}));
    // The first round served sounds 1 and 2, the second 3 and 4. Sound 3 in go.mp3 shows that the
    // repeat replaced the file.
    EXPECT_EQ(platform::files::read(tmp + "/go.mp3"), "ID3 cheer 3");  // the repeat's sound
    // Four cheerings leave three files: the repeat takes no new name, and "..." begins with a dot
    // and so falls back to the fixed one.
    EXPECT_EQ(platform::files::list(tmp),
              (std::vector<std::string>{"a%2F..%2F..%2Fescaped.mp3", "cheering.mp3", "go.mp3"}));
    EXPECT_FALSE(platform::files::exists((dataDir() / "escaped.mp3").string()));
}

TEST_F(LiveTrackingTest, ACheeringFileNameIsAPlainNameOrTheFixedOne) {
    const std::string fixed = LiveTrackingModule::kFallbackCheeringFileName;
    // Exactly at the limit, which is still allowed; the row with one more "a" gets the fixed name.
    // A name too long is replaced, not shortened.
    const std::string longest(LiveTrackingModule::kMaxCheeringFileNameBytes, 'a');
    const struct {
        // A std::string and not a plain pointer, because one address has a zero byte inside. It is
        // built with its length of 33; read up to the zero, it would end after 28 bytes and look
        // like a valid name.
        std::string url;
        std::string name;
    } cases[] = {
        {"http://cheers.example.com/sounds/go.mp3", "go.mp3"},
        {"http://cheers.example.com/\xc2\xa1\xc3\x81nimo vamos!.mp3", "\xc2\xa1\xc3\x81nimo vamos!.mp3"},
        {"http://cheers.example.com/go.mp3?v=2", "go.mp3?v=2"},
        {"http://cheers.example.com/a%2F..%2Fb.mp3", "a%2F..%2Fb.mp3"},  // one name, no folder
        {"http://cheers.example.com/" + longest, longest},
        {"http://cheers.example.com/" + longest + "a", fixed},
        {"http://cheers.example.com/sounds/", fixed},
        {"http://cheers.example.com/sounds/..", fixed},
        {"http://cheers.example.com/sounds/.", fixed},
        {"http://cheers.example.com/.profile", fixed},
        {"http://cheers.example.com/..%2F..%2Fetc%2Fpasswd", fixed},
        {"http://cheers.example.com/go\xff\xfe.mp3", fixed},  // no UTF-8
        {"http://cheers.example.com/go\xc0\xaf.mp3", fixed},  // an overlong "/"
        {"http://cheers.example.com/go\n.mp3", fixed},
        {"http://cheers.example.com/go\x1b[2J.mp3", fixed},
        {std::string("http://cheers.example.com/go\0.mp3", 33), fixed},
        {"", fixed},
    };
    // The address in a failure message is made printable first, as some rows hold control
    // characters and bytes that are not UTF-8.
    for (const auto& c : cases)
        EXPECT_EQ(LiveTrackingModule::cheeringFileNameForUrl(c.url), c.name) << platform::printableText(c.url);
}

TEST_F(LiveTrackingTest, PhotosOfALiveRideAreUploadedOneAfterAnother) {
    // The file is written along with the record, because an upload needs the picture's bytes on
    // disk and not just its name.
    auto photo = [&](const std::string& name) {
        auto image = std::make_shared<KVGeoImage>();
        image->setFileName(name);
        platform::files::createDirectories(KVHelper::getImageDirectory());
        platform::files::writeAtomically(KVHelper::getImagePathForFileName(name), "JPEG " + name);
        return image;
    };
    live->addLiveGeoImage(photo("before.jpg"));  // no live ride: dropped
    EXPECT_TRUE(live->geoImages().empty());

    auto ride = startRide();
    auto a = photo("a.jpg"), b = photo("b.jpg");
    // Ties the photos to the live ride by its local id.
    a->setSessionId(ride->lokalSessionID());
    b->setSessionId(ride->lokalSessionID());
    live->addLiveGeoImage(a);
    live->addLiveGeoImage(b);
    tick();
    // Waits for the storage to have been told of both, which comes after the service has answered
    // with their ids.
    ASSERT_TRUE(waitFor([&] { return liveStorage->photosUploaded.size() == 2; }));
    EXPECT_TRUE(a->isUploaded() && b->isUploaded());
    // The ids rise in the order in which the service took the photos, so a smaller id for the
    // first shows that the order of adding was kept.
    EXPECT_LT(a->globalId(), b->globalId());
    EXPECT_TRUE(live->geoImages().empty());
    EXPECT_FALSE(live->isUploadingImages());
}

// ---- a whole ride

// The application's modules, a signed-in rider and live tracking switched on in the settings:
// a recorded ride replayed at 600 times its pace, followed live by the stand-in service.
class LiveTrackingReplay : public servertest::ServerTest {
protected:
    // Just the service is started here. The replay brings its own module list, and its settings
    // and storage have to be arranged before the framework starts, so the test does the rest
    // itself.
    void SetUp() override { startService(); }
};

TEST_F(LiveTrackingReplay, AReplayedRideReachesTheServiceEveryPointOnce) {
    service.withStore([](FakeWebService::Store& s) {
        // A batch size far above the number of points in the ride makes the stride 1, so no
        // position is thinned out. It is set in the service's settings and in the local ones, so
        // the limit is the same from either side.
        s.settings.set("liveTracking", platform::Dictionary{{"updateInterval", 60}, {"maxNumberOfLocations", 100000}});
        return 0;
    });
    signIn();
    settings->setLiveTrackingMode(1);
    settings->setLiveTrackingMaxNumberOfLocationsToSend(100000);
    // One storage object is shared by the fixture and the replay's options, as are the settings,
    // so modules and replay work on the same data.
    storage = std::make_shared<KVMemoryStorage>();

    auto read = platform::readTrackFile(std::string(FENNOWLARK_SHARED_RIDES) + "/ride-10km.gpx");
    ASSERT_TRUE(read.ok());
    KVHeadlessReplay::Options options;
    options.storage = storage;
    options.settings = settings;
    options.pace = 600;
    // Prepared before the framework starts and kept until the end of the test.
    auto replay = KVHeadlessReplay::prepare(read.track, options);
    ASSERT_TRUE(replay);
    startFramework(KVHeadlessReplay::applicationModuleList());
    KVHeadlessReplay::Result result = replay->record();
    ASSERT_TRUE(result.recorded) << result.error;
    auto ride = result.ride;

    // The same guarded lookup as in the other fixture, repeated because this one does not derive
    // from it.
    auto liveOf = [&](std::int64_t id) {
        return service.withStore([&](FakeWebService::Store& s) { return s.rides.count(id) ? s.rides[id]["live"] : platform::Value(); });
    };
    ASSERT_TRUE(platform::MainLoop::main().runUntil(
        [&] { return ride->globalSessionID() > 0 && liveOf(ride->globalSessionID())["ended"].toBool(); }, 60));
    const platform::Value live = liveOf(ride->globalSessionID());
    std::vector<std::int64_t> received, recorded;
    for (const auto& p : *live["positions"].asArray()) received.push_back(p["time"].toInt());
    for (const auto& p : ride->locationArray()) recorded.push_back(p->unixTimeStampInMilliseconds());
    // Keeps the comparison below from passing on a ride that recorded little or nothing.
    ASSERT_GT(recorded.size(), 100u);
    // Compares whole sequences, so a lost, doubled or misplaced position fails it, including those
    // handed over between the last update and the end batch.
    EXPECT_EQ(received, recorded);
    // Shows that the points came during the ride in several updates, and not all at once with the
    // end; the single start request shows that no retry was needed.
    EXPECT_GE(live["updates"].toInt(), 2);
    EXPECT_EQ(live["startRequests"], platform::Value(1));
    replay.reset();
}

}  // namespace
