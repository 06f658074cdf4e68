/*
 * Drives the session module through a simulated clock and checks how a ride starts, ticks, pauses,
 * resumes, stops, fails to start and is deleted. The tests move time with advanceTo, in seconds
 * after kStartMs, call the module, and compare three things: the notifications a log caught and
 * their order, the figures on the ride object, and what the storage double holds. The module drops
 * its ride when it stops, so tests that look at a ride afterwards take the pointer or the id
 * beforehand. Two tables cover the rules with many combinations: counted pauses, and which points
 * are worth storing.
 */
#include "PipelineTestHarness.h"

#include <limits>

#include "framework/records/KVSessionPause.h"
#include "framework/server/KVFMonitoringModule.h"

using namespace pipeline_test;

namespace {

// The logs compare whole lists of names, so this set decides what counts as unexpected.
// kNotifyGpsDataValid is left out, so the announcements made by addPoint do not appear in those
// lists.
const std::vector<std::string> kLifeCycle = {
    kNotifySessionWillStart, kNotifySessionDidStart,  kNotifySessionDurationUpdate, kNotifySessionPaused,
    kNotifySessionPausedUI,  kNotifySessionResumed,   kNotifySessionResumedUI,      kNotifySessionWillStop,
    kNotifySessionDidStop,   kNotifySessionReset,     kNotifyVoiceFeedbackTextWithObject};

using Names = std::vector<std::string>;

class SessionLifeCycle : public PipelineTest {
protected:
    // The base fixture is set up first, then the framework starts, so each test begins with
    // modules present but no ride running.
    void SetUp() override {
        PipelineTest::SetUp();
        startFramework();
    }
    // Appends a trace point to the ride as the position pipeline does, and announces it.
    std::shared_ptr<KVLocation> addPoint(float lat, float lon, float alt, std::int64_t gpsMs) {
        // Needs a running ride, since ride() is dereferenced. The GPS time comes from the caller
        // while the other time comes from the loop, so a test can tell the two apart later.
        auto p = std::make_shared<KVLocation>();
        p->setLatitude(lat);
        p->setLongitude(lon);
        p->setAltitude(alt);
        p->setGpsUnixTimeStampInMilliseconds(gpsMs);
        p->setUnixTimeStampInMilliseconds(loop().nowMs());
        p->setSessionDurationInMilliseconds(ride()->durationInMilliseconds());
        // The point joins the ride before the notification goes out, so an observer already finds
        // it as the newest entry.
        ride()->locationArray().push_back(p);
        postNotificationNameObjectUserObject(kNotifyGpsDataValid, nullptr, platform::Value::object(p));
        return p;
    }
};

TEST_F(SessionLifeCycle, StartStoresTheRideAndASecondStartDoesNothing) {
    NotificationLog log(kLifeCycle);
    ASSERT_TRUE(sessions()->startSession());
    EXPECT_EQ(log.names(), (Names{kNotifySessionWillStart, kNotifySessionDidStart}));
    EXPECT_EQ(ride()->startUnixTimeStampInMilliseconds(), kStartMs);
    EXPECT_EQ(ride()->sportType(), 3);
    EXPECT_TRUE(ride()->active());
    ASSERT_GT(ride()->lokalSessionID(), 0);
    EXPECT_EQ(storage->getActiveSessionId(), ride()->lokalSessionID());

    // Emptied so that the check below sees what the refused second start posts, which must be
    // nothing.
    log.clear();
    EXPECT_FALSE(sessions()->startSession());
    EXPECT_TRUE(log.names().empty());
}

TEST_F(SessionLifeCycle, TicksEverySecondAndSavesAtMostEveryFiveSeconds) {
    advanceTo(0.4);  // the start second is rounded down: the first tick brings 1.4 s
    sessions()->startSession();
    NotificationLog log({kNotifySessionDurationUpdate});
    advanceTo(1.4);
    EXPECT_EQ(ride()->durationInMilliseconds(), 1400);
    EXPECT_EQ(storage->counts().sessionUpdates, 1);  // the first tick saves: never saved before
    advanceTo(6.4);  // exactly 5.0 s after that save: not yet
    EXPECT_EQ(storage->counts().sessionUpdates, 1);
    advanceTo(7.4);
    EXPECT_EQ(storage->counts().sessionUpdates, 2);
    // Ticks fall at 1.4, 2.4 and so on up to 7.4, which makes seven. The second save came with the
    // tick 6.0 s after the first, because the one at exactly 5.0 s was still too early.
    EXPECT_EQ(log.count(kNotifySessionDurationUpdate), 7u);
    EXPECT_EQ(ride()->durationInMilliseconds(), 7400);
    EXPECT_EQ(sessions()->accurateSessionDuration(), 7400);
    // No tick falls between 7.4 and 7.65, so the accurate figure has to add the 250 ms since the
    // last tick to the 7400 ms already counted.
    advanceTo(7.65);
    EXPECT_EQ(sessions()->accurateSessionDuration(), 7650);
}

TEST_F(SessionLifeCycle, AGapOfWeeksHoldsTheDurationAtItsLargestInsteadOfWrapping) {
    sessions()->startSession();
    advanceTo(3.0);
    const double now = platform::MainLoop::main().now();
    constexpr std::int32_t kLargest = std::numeric_limits<std::int32_t>::max();
    // The last tick 30 days back (a clock that jumped, a track with a month's gap).
    sessions()->setLastDurationTimerUpdate(now - 30 * 86400.0);
    // 30 days are 2,592,000,000 ms, more than the 2,147,483,647 a signed 32-bit number holds. The
    // same limit is then checked on the two other paths that add elapsed time, the tick and the
    // stop.
    EXPECT_EQ(sessions()->accurateSessionDuration(), kLargest);
    sessions()->updateDuration();
    EXPECT_EQ(ride()->durationInMilliseconds(), kLargest);
    // The gap is set up again so that the stop has to cope with it as well, not just with the
    // duration already held at the limit.
    sessions()->setLastDurationTimerUpdate(now - 30 * 86400.0);
    auto r = ride();
    sessions()->stopSession();
    EXPECT_EQ(r->durationInMilliseconds(), kLargest);
}

TEST_F(SessionLifeCycle, PausesAndResumesByCountedTriggersInOrder) {
    // One call and its expected result. Trigger 1 stands for the user; the table uses 2 and 3 for
    // automatic triggers.
    struct Step { int pause;  /* 0: resume */ int trigger; bool answer; Names posted; };
    struct Case { const char* name; std::vector<Step> steps; int countAfter; bool runningAfter; };
    // A pause of a running ride first brings the duration up to date and then announces itself, so
    // the update comes ahead of the pause. The user's pause adds the UI notification at the end.
    const Names pausedByMachine = {kNotifySessionDurationUpdate, kNotifySessionPaused};
    const Names pausedByUser = {kNotifySessionDurationUpdate, kNotifySessionPaused, kNotifySessionPausedUI};
    // Automatic pauses raise a count and automatic resumes lower it; the ride runs again when it
    // reaches 0, unless the user paused. With two automatic pauses the count goes 1, 2, then 1
    // with answer false, then 0 with answer true. In the takeover case the automatic resume also
    // brings the count to 0, yet the ride stays paused. A user resume starts the ride whatever the
    // count is and leaves it alone, hence 2 in the fourth case.
    const Case cases[] = {
        {"user pause and resume",
         {{1, 1, true, pausedByUser}, {0, 1, true, {kNotifySessionResumed, kNotifySessionResumedUI}}}, 0, true},
        {"two automatic pauses need two automatic resumes",
         {{1, 2, true, pausedByMachine}, {1, 2, false, {}}, {0, 2, false, {}}, {0, 2, true, {kNotifySessionResumed}}}, 0, true},
        {"a user pause takes over an automatic one, which then cannot end it",
         {{1, 2, true, pausedByMachine}, {1, 1, true, {kNotifySessionPausedUI}}, {0, 2, false, {}}}, 0, false},
        {"a user resume ends automatic pauses at once and keeps their count",
         {{1, 2, true, pausedByMachine}, {1, 3, false, {}}, {0, 1, true, {kNotifySessionResumed, kNotifySessionResumedUI}}}, 2, true},
        {"resume while running answers false and posts nothing", {{0, 1, false, {}}, {0, 2, false, {}}}, 0, true},
        {"an automatic pause while the user paused only counts", {{1, 1, true, pausedByUser}, {1, 2, false, {}}}, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No case stops its ride, and a start on an open ride answers false, so each case gets a
        // fresh framework and ride with no count left from the one before.
        sessions()->reset();
        KVFramework::resetForTesting();
        startFramework();
        ASSERT_TRUE(sessions()->startSession());
        NotificationLog log(kLifeCycle);
        int i = 0;
        for (const auto& s : c.steps) {
            SCOPED_TRACE(i++);
            // Moves 1.5 s on from wherever the clock stands, as it keeps running across cases. A
            // running ride ticks in that time, and the clear that follows removes those updates so
            // that the names belong to the step alone.
            advanceTo(loop().now() - kStartMs / 1000.0 + 1.5);
            log.clear();
            const bool answer = s.pause ? sessions()->pauseSessionByTrigger(s.trigger)
                                        : sessions()->resumeSessionByTrigger(s.trigger);
            EXPECT_EQ(answer, s.answer);
            EXPECT_EQ(log.names(), s.posted);
        }
        EXPECT_EQ(sessions()->sessionAutoPausedCount(), c.countAfter);
        EXPECT_EQ(sessions()->isSessionRunning(), c.runningAfter);
        // The tick timer must exist exactly while the ride runs; one left over in a pause would go
        // on adding time.
        EXPECT_EQ(sessions()->durationUpdateTimer() != nullptr, c.runningAfter);
    }
}

// The user's resume leaves the count at 1 with the ride already running. The later automatic
// resume takes it to 0 and therefore still answers true and posts, unlike a resume while running
// with the count at 0, which answers false.
TEST_F(SessionLifeCycle, AutomaticResumeThatEndsTheLastCountedPauseRestartsTheClock) {
    sessions()->startSession();
    sessions()->pauseSessionByTrigger(2);
    sessions()->resumeSessionByTrigger(1);  // count stays 1
    NotificationLog log(kLifeCycle);
    EXPECT_TRUE(sessions()->resumeSessionByTrigger(2));
    EXPECT_EQ(log.names(), (Names{kNotifySessionResumed}));
    EXPECT_EQ(sessions()->sessionAutoPausedCount(), 0);
}

TEST_F(SessionLifeCycle, PauseSendsItsTriggerAndKeepsTheDurationStill) {
    sessions()->startSession();
    NotificationLog log({kNotifySessionPaused, kNotifySessionPausedUI});
    advanceTo(10.4);
    sessions()->pauseSessionByTrigger(1);
    ASSERT_EQ(log.notes().size(), 2u);
    // The general pause names the session module as sender and the UI one has none, so an observer
    // filtering by sender can miss the second. Both carry the pause record with the trigger.
    EXPECT_EQ(log.notes()[0].sender, sessions().get());
    EXPECT_EQ(log.notes()[1].sender, nullptr);
    for (const auto& n : log.notes()) EXPECT_EQ(n.userObjectAs<KVSessionPause>()->pauseTrigger(), 1);
    EXPECT_EQ(sessions()->sessionPausedByUIAtTimestamp(), kStartMs + 10400);
    advanceTo(70);
    // Almost a minute passes in the pause, yet the duration stays at the 10.4 s reached when it
    // began.
    EXPECT_EQ(ride()->durationInMilliseconds(), 10400);
    sessions()->resumeSessionByTrigger(1);
    advanceTo(80);
    // 10400 ms before the pause plus the 10 s since the resume at 70; the 59.6 s between them are
    // left out.
    EXPECT_EQ(ride()->durationInMilliseconds(), 20400);
}

TEST_F(SessionLifeCycle, StopFromTheUserPauseEndsAtThatSecondAndStoresAFinalCopy) {
    sessions()->startSession();
    auto r = ride();
    const int id = r->lokalSessionID();
    advanceTo(3);
    addPoint(0.0f, 0.0f, 100, kStartMs + 3000);
    advanceTo(9);
    // About 111 m north of the first point, far enough to be stored as a second position.
    auto last = addPoint(0.001f, 0.0f, 101, kStartMs + 9000);
    advanceTo(12.3);
    sessions()->pauseSessionByTrigger(1);
    advanceTo(100);  // time in the pause counts neither into the duration nor into the end

    NotificationLog log(kLifeCycle);
    sessions()->stopSession();
    // The voice speaks before the stop is announced, and the reset comes last.
    EXPECT_EQ(log.names(), (Names{kNotifySessionWillStop, kNotifyVoiceFeedbackTextWithObject, kNotifySessionDidStop,
                                  kNotifySessionReset}));
    EXPECT_EQ(log.notes()[1].userObject().toString(), "sessionCompleted");
    // The pause at 12.3 s is rounded up to the full second 13, and the duration follows the same
    // end. The stop itself came at 100 s and leaves no trace, not even in the pause total.
    EXPECT_EQ(r->endUnixTimeStampInMilliseconds(), kStartMs + 13000);
    EXPECT_EQ(r->durationInMilliseconds(), 13000);
    EXPECT_EQ(r->pauseInMilliseconds(), 0);
    EXPECT_FALSE(r->active());

    auto stored = storage->getFullSessionData(id);
    // Two recorded points plus the closing copy. The copy takes its time and duration from the end
    // of the ride but its position and GPS time from the last real point, so it marks the end
    // without inventing a fix.
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored.back()->unixTimeStampInMilliseconds(), kStartMs + 13000);
    EXPECT_EQ(stored.back()->sessionDurationInMilliseconds(), 13000);
    EXPECT_EQ(stored.back()->gpsUnixTimeStampInMilliseconds(), last->gpsUnixTimeStampInMilliseconds());
    EXPECT_FLOAT_EQ(stored.back()->latitude(), last->latitude());
    auto row = storage->getSessionInfo(id);
    EXPECT_FALSE(row->active());
    EXPECT_EQ(row->endUnixTimeStampInMilliseconds(), kStartMs + 13000);
    EXPECT_EQ(storage->getActiveSessionId(), -1);
    EXPECT_EQ(ride(), nullptr);
    EXPECT_FALSE(sessions()->sessionValid());
}

TEST_F(SessionLifeCycle, AStoppedRideLetsGoOfItsRecordsAndStorageStillHoldsThem) {
    sessions()->startSession();
    auto r = ride();
    const int id = r->lokalSessionID();
    advanceTo(2);
    addPoint(0, 0, 100, kStartMs + 2000);
    advanceTo(4);
    addPoint(static_cast<float>(metresNorth(60)), 0, 101, kStartMs + 4000);
    auto heartRate = std::make_shared<KVHeartrate>();
    heartRate->setHeartrate(130);
    r->heartrateArray().push_back(heartRate);
    r->speedArray().push_back(std::make_shared<KVSpeed>());
    r->cadenceArray().push_back(std::make_shared<KVCadence>());
    auto elevation = std::make_shared<KVElevation>();  // held by the ride alone: never stored
    r->elevationArray().push_back(elevation);
    std::weak_ptr<KVElevation> elevationHeld = elevation;
    // With the test's own reference gone, the ride is the sole owner, so the weak pointer expires
    // only if the stop really releases the record.
    elevation.reset();
    r->setAvgHeartRate(130);
    advanceTo(6.5);

    // Whoever keeps the ride (here the test) sees its figures; the records went with the stop.
    std::vector<std::size_t> recordsAtStop;
    platform::ObserverBag watch;
    // Sizes are taken inside the notification, because checking after stopSession returns could
    // not show whether the records went before or after the announcement.
    platform::NotificationCenter::defaultCenter().observe(watch, kNotifySessionDidStop, nullptr, [&](const auto&) {
        recordsAtStop.push_back(r->locationArray().size() + r->heartrateArray().size() + r->speedArray().size() +
                                r->cadenceArray().size() + r->elevationArray().size());
    });
    sessions()->stopSession();
    // One entry of zero also shows that the stop was announced exactly once.
    EXPECT_EQ(recordsAtStop, std::vector<std::size_t>{0});  // gone before the screens hear of the stop
    // Capacity is checked because clearing a vector leaves its memory reserved; zero means the
    // memory went too.
    EXPECT_EQ(r->locationArray().capacity(), 0u);
    EXPECT_EQ(r->heartrateArray().capacity(), 0u);
    EXPECT_TRUE(elevationHeld.expired());
    EXPECT_EQ(r->durationInMilliseconds(), 7000);
    EXPECT_EQ(r->avgHeartRate(), 130);

    // The screens read the ride back from storage, whole: both points and the end's copy.
    ASSERT_EQ(storage->getFullSessionData(id).size(), 3u);
    EXPECT_EQ(storage->getFullSessionData(id).back()->unixTimeStampInMilliseconds(), kStartMs + 7000);
    EXPECT_EQ(storage->getSessionInfo(id)->durationInMilliseconds(), 7000);
}

// The live tracking flag turns off the release of records at the stop. The single point stays
// single, so no closing copy is added to the ride's own list.
TEST_F(SessionLifeCycle, ALiveTrackedRideKeepsItsRecordsForItsLastRequestToTheService) {
    sessions()->startSession();
    auto r = ride();
    r->setIsLiveTracking(true);
    addPoint(0, 0, 100, kStartMs);
    r->heartrateArray().push_back(std::make_shared<KVHeartrate>());
    advanceTo(3);
    sessions()->stopSession();
    EXPECT_EQ(r->locationArray().size(), 1u);
    EXPECT_EQ(r->heartrateArray().size(), 1u);
}

TEST_F(SessionLifeCycle, StopWhileRunningRoundsUpAndLeavesNoTickBehind) {
    sessions()->startSession();
    auto r = ride();
    advanceTo(5.5);
    sessions()->stopSession();
    EXPECT_EQ(r->endUnixTimeStampInMilliseconds(), kStartMs + 6000);
    EXPECT_EQ(r->durationInMilliseconds(), 6000);
    // Logging starts after the stop, so any update in the next 14 s would come from a timer that
    // was left running.
    NotificationLog log({kNotifySessionDurationUpdate});
    advanceTo(20);
    EXPECT_TRUE(log.names().empty());
    EXPECT_EQ(sessions()->durationUpdateTimer(), nullptr);
}

TEST_F(SessionLifeCycle, AFailedRideInsertRefusesTheStartVisibly) {
    storage->setFailRideInserts(true);
    NotificationLog log(kLifeCycle);
    EXPECT_FALSE(sessions()->startSession());
    // The start is announced before the insert is tried, so a failure must be followed by a reset;
    // kNotifySessionDidStart must not appear.
    EXPECT_EQ(log.names(), (Names{kNotifySessionWillStart, kNotifySessionReset}));
    EXPECT_FALSE(sessions()->sessionValid());
    EXPECT_FALSE(gps()->capturingEnabled());
    EXPECT_EQ(ride(), nullptr);
    ASSERT_EQ(delegate->errorsShown.size(), 1u);
    EXPECT_EQ(delegate->errorsShown[0], "The session could not be saved: No space left on device.");  // storage's reason
    // Ten seconds would bring ticks if the refused start had left its timer running.
    advanceTo(10);
    EXPECT_EQ(log.count(kNotifySessionDurationUpdate), 0u);
    storage->setFailRideInserts(false);
    EXPECT_TRUE(sessions()->startSession());  // a later start works
}

TEST_F(SessionLifeCycle, DeleteRemovesTheRideAndPostsOnlyReset) {
    sessions()->startSession();
    const int id = ride()->lokalSessionID();
    addPoint(0, 0, 0, kStartMs);
    sessions()->pauseSessionByTrigger(1);
    NotificationLog log(kLifeCycle);
    // Deletion is requested by notification rather than by a direct call. It works from a pause
    // and skips the stop sequence, so nobody hears of a finished ride or gets the spoken message.
    postNotificationNameObjectUserObject(kNotifySessionDelete, nullptr);
    EXPECT_EQ(log.names(), (Names{kNotifySessionReset}));
    EXPECT_EQ(storage->getSessionInfo(id), nullptr);
    EXPECT_TRUE(storage->getFullSessionData(id).empty());
    EXPECT_FALSE(sessions()->sessionValid());
}

TEST_F(SessionLifeCycle, StoresOnlyPointsThatAddInformation) {
    sessions()->startSession();
    // Near 0/0 single precision resolves centimetres.
    const float north60 = static_cast<float>(metresNorth(60));
    auto p0 = addPoint(0, 0, 100, kStartMs);
    EXPECT_EQ(sessions()->lastStoredDirectionAngle(), SessionModule::kNoDirection);  // first stored: unset
    auto p1 = addPoint(north60, 0, 100, kStartMs + 1000);                               // 60 m: stored
    EXPECT_EQ(storage->storedPositionCount(ride()->lokalSessionID()), 2u);
    // The angle is counted from east, so due north reads as a quarter turn. It needs two stored
    // points, which is why the first one leaves it unset.
    EXPECT_NEAR(sessions()->lastStoredDirectionAngle(), std::numbers::pi / 2, 1e-6);  // set by the second

    // Offsets are relative to p1, the last stored point. Candidates are not added to the ride, so
    // every row is judged against the same point and direction.
    auto candidate = [&](double north, double east, float alt, std::int64_t dtMs) {
        KVLocation p;
        p.setLatitude(static_cast<float>(north60 + metresNorth(north)));
        p.setLongitude(static_cast<float>(metresNorth(east)));  // at the equator east metres match north
        p.setAltitude(alt);
        p.setGpsUnixTimeStampInMilliseconds(p1->gpsUnixTimeStampInMilliseconds() + dtMs);
        return p;
    };
    // Over 10 m north this gives about 1.10 m east, a small enough step that distance cannot
    // decide the row.
    const double turn = std::tan(0.11);  // east offset per metre north for a 0.11 rad turn
    struct Case { const char* what; KVLocation p; bool stored; };
    // The first row sits exactly on the distance and time limits and is refused, so both must be
    // exceeded. Each accepted row then breaks one limit while the others hold, and the two turns
    // place the angle limit between 0.09 and 0.11 rad.
    const Case cases[] = {
        {"50.0 m ahead, 30000 ms, straight on, same altitude", candidate(50.0, 0, 100, 30000), false},
        {"50.1 m ahead", candidate(50.1, 0, 100, 30000), true},
        {"30001 ms later", candidate(10, 0, 100, 30001), true},
        {"altitude changed by one metre", candidate(10, 0, 101, 1000), true},
        {"turned by 0.11 rad", candidate(10, 10 * turn, 100, 1000), true},
        {"turned by 0.09 rad", candidate(10, 10 * std::tan(0.09), 100, 1000), false},
    };
    for (const auto& c : cases) EXPECT_EQ(sessions()->shouldStoreGPSData(c.p), c.stored) << c.what;
    (void)p0;
}

// Writes the monitoring events into the same list as the notifications, so that their order
// shows.
class EventListAgent : public KVFMonitoringAgent {
public:
    explicit EventListAgent(std::vector<std::string>& seen) : seen_(seen) {}
    // The calls with empty bodies leave no mark, so the list holds reported event names and
    // notifications alone.
    void start(const StartOptions&) override {}
    void shutdown() override {}
    void flushEvents() override {}
    void enterAction(const std::string&) override {}
    void leaveAction(const std::string&) override {}
    void reportEvent(const std::string& name) override { seen_.push_back(name); }
    void reportValue(const std::string&, int) override {}

private:
    std::vector<std::string>& seen_;
};

TEST_F(SessionLifeCycle, MonitoringHearsTheStartBeforeItsAnnouncementAndTheEndBeforeTheVoice) {
    // The framework from SetUp is replaced by one whose module list names the monitoring module,
    // and the agent is set before the start so that it hears the first event.
    KVFramework::resetForTesting();
    startFramework({KVDistanceModule::moduleClass(), KVSpeedModule::moduleClass(), GPSModule::moduleClass(),
                    SessionModule::moduleClass(), KVFMonitoringModule::moduleClass()});
    std::vector<std::string> seen;
    KVFMonitoringModule::sharedKVFMonitoringModule()->setAgent(std::make_shared<EventListAgent>(seen));
    platform::ObserverBag observers;
    for (const std::string& name : {std::string(kNotifySessionDidStart), std::string(kNotifySessionDidStop)})
        observers.add(platform::NotificationCenter::defaultCenter().addObserver(
            name, nullptr, [&seen](const platform::Notification& n) { seen.push_back(n.name); }));
    // The voice notification is recorded by its text instead of its name, so the expected order
    // below shows what was to be spoken.
    observers.add(platform::NotificationCenter::defaultCenter().addObserver(
        kNotifyVoiceFeedbackTextWithObject, nullptr,
        [&seen](const platform::Notification& n) { seen.push_back(n.userObject().toString()); }));

    ASSERT_TRUE(sessions()->startSession());
    advanceTo(3);
    sessions()->stopSession();
    EXPECT_EQ(seen, (Names{"SportSession.Started", kNotifySessionDidStart, "SportSession.Finished", "sessionCompleted",
                           kNotifySessionDidStop}));
}

}  // namespace
