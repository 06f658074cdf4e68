#include "PipelineTestHarness.h"

#include "framework/common/KVUnitConverter.h"
#include "framework/records/KVSpeed.h"
#include "framework/sensors/KVHeartrateModule.h"

#include <tuple>

using namespace pipeline_test;

namespace {

using Names = std::vector<std::string>;

// Shows alerts by remembering them and every title they had.
class RecordingPresenter : public KVAlertPresenter {
public:
    void presentAlert(const std::shared_ptr<KVAlertView>& a) override {
        shown.push_back(a);
        titles.push_back(a->title());
    }
    void alertTitleChanged(const std::shared_ptr<KVAlertView>& a) override { titles.push_back(a->title()); }
    void dismissAlert(const std::shared_ptr<KVAlertView>&, bool) override { ++dismissed; }
    std::vector<std::shared_ptr<KVAlertView>> shown;
    std::vector<std::string> titles;
    int dismissed = 0;
};

const Names kRecoveryNames = {kNotifySessionWillResumeOld, kNotifySessionDidResumeOld, kNotifySessionResumeOldAddPause,
                              kNotifySessionDurationUpdate, kNotifySessionWillStop, kNotifySessionDidStop,
                              kNotifySessionReset};

class Recovery : public PipelineTest {
protected:
    void SetUp() override {
        PipelineTest::SetUp();
        presenter = std::make_shared<RecordingPresenter>();
        KVAlertView::setPresenter(presenter);
    }

    // A ride left open: started 10 min before the clock's start, saved last at `savedMs`, with
    // one trace point stored at `pointMs` (none when 0).
    int leaveRideOpen(std::int64_t savedMs, std::int64_t pointMs) {
        auto r = std::make_shared<KVSession>();
        r->setActive(true);
        r->setStartUnixTimeStampInMilliseconds(kStartMs - 600'000);
        r->setLastSessionSavedUnixTimeStampInMilliseconds(savedMs);
        r->setDurationInMilliseconds(100'000);
        r->setDistanceInMeter(500);
        storage->saveNewSessionForUserID(r, 1);
        if (pointMs) {
            auto p = std::make_shared<KVLocation>();
            p->setUnixTimeStampInMilliseconds(pointMs);
            p->setSessionDurationInMilliseconds(200'000);
            p->setDistanceInMeter(900);
            p->setElevationGain(12);
            storage->storeGPSPosition(p, r->lokalSessionID());
        }
        return r->lokalSessionID();
    }
    void check() { postNotificationNameObjectUserObject(kNotifyCheckForOpenSessionNow, nullptr); }
    // A new start of the program: no framework, the clock at its start, empty storage.
    void startOver() {
        KVFramework::resetForTesting();
        loop().reset(kStartMs);
        storage = std::make_shared<KVMemoryStorage>();
        presenter->shown.clear();
    }
    std::shared_ptr<KVAlertView> question() const { return presenter->shown.empty() ? nullptr : presenter->shown.back(); }

    std::shared_ptr<RecordingPresenter> presenter;
};

TEST_F(Recovery, WithoutAnOpenRideNothingIsAsked) {
    startFramework();
    NotificationLog log(kRecoveryNames);
    check();
    EXPECT_TRUE(presenter->shown.empty());
    EXPECT_EQ(ride(), nullptr);
    advanceTo(30);
    EXPECT_TRUE(log.names().empty());
}

TEST_F(Recovery, UnansweredTheRideIsReopenedOnTheEleventhTick) {
    leaveRideOpen(kStartMs - 60'000, kStartMs - 30'000);
    startFramework();
    NotificationLog log(kRecoveryNames);
    check();
    ASSERT_TRUE(question());
    EXPECT_EQ(question()->buttonTitles(), (Names{"Resume", "Close and save", "Delete"}));
    EXPECT_EQ(question()->message(), "What do you want to do with the session?");
    // The newest point is newer than the last save: the ride takes its totals.
    EXPECT_EQ(ride()->durationInMilliseconds(), 200'000);
    EXPECT_FLOAT_EQ(ride()->distanceInMeter(), 900);
    EXPECT_FLOAT_EQ(ride()->elevationGain(), 12);
    EXPECT_EQ(ride()->lastSessionSavedUnixTimeStampInMilliseconds(), kStartMs - 30'000);

    advanceTo(10.5);
    EXPECT_TRUE(log.names().empty());
    advanceTo(11);
    EXPECT_EQ(log.names(), (Names{kNotifySessionWillResumeOld, kNotifySessionDidResumeOld}));
    Names expected = {"Old session found auto resuming in 10"};
    for (int n = 10; n >= 0; --n) expected.push_back("Old session found auto resuming in " + std::to_string(n));
    EXPECT_EQ(presenter->titles, expected);
    EXPECT_EQ(presenter->dismissed, 1);
    EXPECT_EQ(sessions()->countdownTimer(), nullptr);
    EXPECT_EQ(ride()->durationInMilliseconds(), 200'000);  // nothing added
    EXPECT_TRUE(sessions()->sessionValid());
    EXPECT_TRUE(sessions()->isSessionRunning());  // shown as running...
    EXPECT_EQ(sessions()->durationUpdateTimer(), nullptr);  // ...without a tick

    // The first pause adds the time since the reopening; the resume starts the clock.
    advanceTo(41);
    EXPECT_TRUE(sessions()->pauseSessionByTrigger(1));
    EXPECT_EQ(ride()->durationInMilliseconds(), 230'000);
    EXPECT_TRUE(sessions()->resumeSessionByTrigger(1));
    advanceTo(43);
    EXPECT_EQ(ride()->durationInMilliseconds(), 232'000);
}

// A ride taken up on a clock behind the moment it had reached (its track played again from the
// start, a clock set back while the program was gone) counted that time already: its moving time
// goes on once the clock passes that moment, so its pause never comes out below nothing.
TEST_F(Recovery, ATakenUpRideCountsNoTimeItHadCountedAlready) {
    struct Case {
        const char* what;
        std::int64_t savedMs;        // the ride's last moment, against the clock's start
        std::int32_t at30, at90;     // its moving time, paused 30 s and 90 s after the start
    };
    const Case cases[] = {
        {"the clock 60 s behind it", kStartMs + 60'000, 100'000, 130'000},
        {"the clock past it", kStartMs - 60'000, 130'000, 190'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startOver();
        leaveRideOpen(c.savedMs, 0);
        startFramework();
        check();
        question()->clickButtonAtIndex(0);
        question()->clickButtonAtIndex(1);  // "Don't Add"
        advanceTo(30);
        ASSERT_TRUE(sessions()->pauseSessionByTrigger(1));
        EXPECT_EQ(ride()->durationInMilliseconds(), c.at30);
        ASSERT_TRUE(sessions()->resumeSessionByTrigger(1));
        advanceTo(90);
        ASSERT_TRUE(sessions()->pauseSessionByTrigger(1));
        EXPECT_EQ(ride()->durationInMilliseconds(), c.at90);
        ASSERT_TRUE(sessions()->resumeSessionByTrigger(1));
        advanceTo(100);
        ASSERT_TRUE(sessions()->pauseSessionByTrigger(1));
        EXPECT_EQ(ride()->durationInMilliseconds(), c.at90 + 10'000);
    }
}

TEST_F(Recovery, ReopenedRideRecordsPositionsAtOnce) {
    leaveRideOpen(kStartMs - 60'000, 0);
    startFramework();
    check();
    question()->clickButtonAtIndex(0);
    question()->clickButtonAtIndex(1);  // "Don't Add"
    ASSERT_TRUE(gps()->capturingEnabled());
    deliverAt(2, fix(0));
    deliverAt(4, fix(2));
    EXPECT_EQ(ride()->locationArray().size(), 2u);
    EXPECT_NEAR(ride()->distanceInMeter(), 502, 0.01);
}

TEST_F(Recovery, CloseAndSaveEndsTheRideNow) {
    const int id = leaveRideOpen(kStartMs - 60'000, 0);
    startFramework();
    check();
    advanceTo(3.2);
    NotificationLog log(kRecoveryNames);
    question()->clickButtonAtIndex(1);
    EXPECT_EQ(log.names(), (Names{kNotifySessionWillStop, kNotifySessionDidStop, kNotifySessionReset}));
    auto row = storage->getSessionInfo(id);
    EXPECT_FALSE(row->active());
    EXPECT_EQ(row->endUnixTimeStampInMilliseconds(), kStartMs + 4000);
    EXPECT_EQ(sessions()->countdownTimer(), nullptr);
    advanceTo(30);
    EXPECT_EQ(log.names().size(), 3u);  // the countdown does not reopen it later
}

TEST_F(Recovery, DeleteRemovesTheRideAndPostsOnlyReset) {
    const int id = leaveRideOpen(kStartMs - 60'000, kStartMs - 1000);
    startFramework();
    check();
    NotificationLog log(kRecoveryNames);
    question()->clickButtonAtIndex(2);
    EXPECT_EQ(log.names(), (Names{kNotifySessionReset}));
    EXPECT_EQ(storage->getSessionInfo(id), nullptr);
    EXPECT_TRUE(storage->getFullSessionData(id).empty());
    advanceTo(30);
    EXPECT_EQ(log.names().size(), 1u);
}

TEST_F(Recovery, AddingThePauseAddsTheTimeSinceTheLastSave) {
    leaveRideOpen(kStartMs - 3'600'000, 0);  // saved exactly one hour ago, no newer data
    startFramework();
    check();
    question()->clickButtonAtIndex(0);
    ASSERT_EQ(question()->tag(), SessionModule::kPauseQuestionTag);
    EXPECT_EQ(question()->buttonTitles(), (Names{"Add", "Don't Add"}));
    EXPECT_NE(question()->title().find(KVUnitConverter::largeStringForTimeInSeconds(3600)), std::string::npos);
    EXPECT_EQ(question()->title().rfind("The pause was ", 0), 0u);
    advanceTo(20);  // the pause question waits for its answer: no countdown
    ASSERT_TRUE(question()->isVisible());
    NotificationLog log(kRecoveryNames);
    question()->clickButtonAtIndex(0);
    EXPECT_EQ(log.names(), (Names{kNotifySessionWillResumeOld, kNotifySessionDidResumeOld,
                                  kNotifySessionResumeOldAddPause, kNotifySessionDurationUpdate}));
    EXPECT_EQ(ride()->durationInMilliseconds(), 100'000 + 3'600'000 + 20'000);
}

// "Add" adds the time since the last save as it is: a clock behind that save adds none (the
// moving time never goes back), and a time away longer than the moving time can hold (its 32-bit
// milliseconds, 24.8 days) is not added at all, rather than leaving a moving time stopped at its
// largest value that no later second could count into: the ride goes on as with "Don't Add".
TEST_F(Recovery, AddingThePauseNeverTakesTimeAwayNorAddsMoreThanTheRideCanCount) {
    const struct {
        const char* what;
        std::int64_t savedMs;
        std::int32_t durationMs;
        Names posted;
    } cases[] = {
        {"a clock a minute behind the last save", kStartMs + 60'000, 100'000,
         {kNotifySessionWillResumeOld, kNotifySessionDidResumeOld, kNotifySessionResumeOldAddPause,
          kNotifySessionDurationUpdate}},
        {"thirty days away", kStartMs - 30 * 86'400'000LL, 100'000, {kNotifySessionWillResumeOld, kNotifySessionDidResumeOld}},
        {"twenty days away", kStartMs - 20 * 86'400'000LL, 100'000 + 20 * 86'400'000,
         {kNotifySessionWillResumeOld, kNotifySessionDidResumeOld, kNotifySessionResumeOldAddPause,
          kNotifySessionDurationUpdate}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startOver();
        leaveRideOpen(c.savedMs, 0);
        startFramework();
        check();
        question()->clickButtonAtIndex(0);
        ASSERT_EQ(question()->tag(), SessionModule::kPauseQuestionTag);
        NotificationLog log(kRecoveryNames);
        question()->clickButtonAtIndex(0);  // "Add"
        EXPECT_EQ(log.names(), c.posted);
        EXPECT_EQ(ride()->durationInMilliseconds(), c.durationMs);
        EXPECT_TRUE(sessions()->sessionValid());
    }
}

TEST_F(Recovery, NotAddingThePauseKeepsTheDuration) {
    leaveRideOpen(kStartMs - 3'600'000, 0);
    startFramework();
    check();
    question()->clickButtonAtIndex(0);
    NotificationLog log(kRecoveryNames);
    question()->clickButtonAtIndex(1);
    EXPECT_EQ(log.names(), (Names{kNotifySessionWillResumeOld, kNotifySessionDidResumeOld}));
    EXPECT_EQ(ride()->durationInMilliseconds(), 100'000);
}

TEST_F(Recovery, ARideNeverSavedCatchesUpFromItsStartNotFrom1970) {
    for (std::int64_t saved : {std::int64_t{0}, std::int64_t{-1}}) {
        SCOPED_TRACE(saved);
        KVFramework::resetForTesting();
        storage = std::make_shared<KVMemoryStorage>();
        presenter->shown.clear();
        leaveRideOpen(saved, 0);
        startFramework();
        check();
        EXPECT_EQ(ride()->lastSessionSavedUnixTimeStampInMilliseconds(), kStartMs - 600'000);
        question()->clickButtonAtIndex(0);
        EXPECT_NE(question()->title().find(KVUnitConverter::largeStringForTimeInSeconds(600)), std::string::npos);
        question()->clickButtonAtIndex(0);
        EXPECT_EQ(ride()->durationInMilliseconds(), 100'000 + 600'000);
    }
}

TEST_F(Recovery, ANewerHeartRateSampleCarriesDurationAndDistance) {
    startFramework();
    auto r = std::make_shared<KVSession>();
    r->setLastSessionSavedUnixTimeStampInMilliseconds(kStartMs - 60'000);
    auto p = std::make_shared<KVLocation>();
    p->setUnixTimeStampInMilliseconds(kStartMs - 30'000);
    p->setSessionDurationInMilliseconds(200'000);
    p->setDistanceInMeter(900);
    r->locationArray().push_back(p);
    auto hr = std::make_shared<KVHeartrate>();
    hr->setTimestamp(platform::Date{(kStartMs - 10'000) / 1000.0});
    hr->setDuration(220'000);
    hr->setDistance(990);
    r->heartrateArray().push_back(hr);
    sessions()->setCurSession(r);
    sessions()->updateSessionValuesAfterResumeOld();
    EXPECT_EQ(r->durationInMilliseconds(), 220'000);
    EXPECT_FLOAT_EQ(r->distanceInMeter(), 990);
    EXPECT_EQ(r->lastSessionSavedUnixTimeStampInMilliseconds(), kStartMs - 10'000);
}

}  // namespace

namespace {

TEST_F(Recovery, AddingThePauseAlsoAddsTheWayCoveredMeanwhileOnce) {
    auto r = std::make_shared<KVSession>();
    r->setActive(true);
    r->setStartUnixTimeStampInMilliseconds(kStartMs - 600'000);
    r->setLastSessionSavedUnixTimeStampInMilliseconds(kStartMs - 60'000);
    r->setDistanceInMeter(500);
    storage->saveNewSessionForUserID(r, 1);
    auto p = std::make_shared<KVLocation>();
    p->setLatitude(static_cast<float>(kLat));
    p->setLongitude(static_cast<float>(kLon));
    p->setUnixTimeStampInMilliseconds(kStartMs - 60'000);
    p->setDistanceInMeter(500);
    storage->storeGPSPosition(p, r->lokalSessionID());
    startFramework();
    check();
    question()->clickButtonAtIndex(0);
    question()->clickButtonAtIndex(0);  // "Add"
    const float before = ride()->distanceInMeter();
    NotificationLog log({kNotifyDistanceHasChanged});
    deliverAt(2, fix(300));  // the rider went on 300 m while the application was gone
    EXPECT_NEAR(ride()->distanceInMeter() - before, 300, 1.0);
    EXPECT_TRUE(log.names().empty());  // not through the distance module
    deliverAt(4, fix(302));
    EXPECT_NEAR(ride()->distanceInMeter() - before, 302, 1.0);  // the gap counts once
    EXPECT_EQ(log.names().size(), 1u);
}

// A ride left by a kill, reopened with "Resume" and fed by a receiver's fixes, stamped as they
// come. The kill left its last point at the millisecond of the last save (the save, on the tick
// before that fix, with 10 m less) and a speed sample measured 30 m past the point. The ride goes
// on from the furthest of them and from the point's place: the way from there counts once when
// the time away is added and a fix could have made it, and not at all otherwise; a fix older
// than the stored point (a clock set back) is neither stored nor measured, nor is the way from
// it; no stored distance goes back.
TEST_F(Recovery, AReopenedRideGoesOnFromItsLastStoredPointAndNeverGoesBack) {
    struct Case {
        const char* what;
        int answer;              // to "Add" / "Don't Add"
        std::int64_t shiftMs;    // of the stored ride against the clock (a clock set back)
        double firstNorth;       // the first fix, 2 s after the clock's start
        float firstDistance;     // the ride's after it
        bool firstStored;
        double secondAt, secondNorth, secondEast;  // a fix that is stored
        float secondDistance;
    };
    const Case cases[] = {
        {"away 100 m, not added", 1, 0, 150, 980, true, 4, 150, 2, 982},
        {"away 100 m, added: the 30 m past the point count once", 0, 0, 150, 1050, true, 4, 150, 2, 1052},
        {"10 m on, added: within what the ride had measured", 0, 0, 60, 980, true, 4, 60, 2, 982},
        {"away 30 km in 32 s, added: no fix could have made it", 0, 0, 30'050, 980, true, 4, 30'050, 2, 982},
        {"a clock set back behind the stored point", 1, 60'000, 50, 980, false, 62, 160, 0, 980},
        {"a clock set back, added: the way from the point to the first newer fix, the 30 m past it once", 0, 60'000,
         50, 980, false, 62, 160, 0, 1060},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startOver();
        auto r = std::make_shared<KVSession>();
        r->setActive(true);
        r->setStartUnixTimeStampInMilliseconds(kStartMs + c.shiftMs - 600'000);
        r->setLastSessionSavedUnixTimeStampInMilliseconds(kStartMs + c.shiftMs - 30'000);
        r->setDurationInMilliseconds(190'000);
        r->setDistanceInMeter(940);
        storage->saveNewSessionForUserID(r, 1);
        const int id = r->lokalSessionID();
        for (const auto& [north, ago, distance] : {std::tuple{0.0, 40'000, 900.0f}, std::tuple{50.0, 30'000, 950.0f}}) {
            auto p = std::make_shared<KVLocation>();
            p->setLatitude(static_cast<float>(kLat + metresNorth(north)));
            p->setLongitude(static_cast<float>(kLon));
            p->setAltitude(100);
            p->setUnixTimeStampInMilliseconds(kStartMs + c.shiftMs - ago);
            p->setGpsUnixTimeStampInMilliseconds(kStartMs + c.shiftMs - ago);
            p->setSessionDurationInMilliseconds(200'000 - ago / 4);
            p->setDistanceInMeter(distance);
            storage->storeGPSPosition(p, id);
        }
        auto sample = std::make_shared<KVSpeed>();
        sample->setSessionId(id);
        sample->setTimestamp(platform::Date{static_cast<double>(kStartMs + c.shiftMs - 20'000) / 1000.0});
        sample->setDuration(210'000);
        sample->setDistance(980);
        storage->insertSpeed(sample);

        startFramework();
        check();
        ASSERT_TRUE(question());
        EXPECT_FLOAT_EQ(ride()->distanceInMeter(), 980);
        EXPECT_FLOAT_EQ(storage->getSessionInfo(id)->distanceInMeter(), 980);
        question()->clickButtonAtIndex(0);  // "Resume"
        question()->clickButtonAtIndex(c.answer);
        deliverAt(2, fix(c.firstNorth));
        // Within the stored point's single-precision place.
        EXPECT_NEAR(ride()->distanceInMeter(), c.firstDistance, 0.1);
        EXPECT_EQ(storage->getFullSessionData(id).size(), c.firstStored ? 3u : 2u);
        deliverAt(c.secondAt, fix(c.secondNorth, c.secondEast));
        EXPECT_NEAR(ride()->distanceInMeter(), c.secondDistance, 0.1);

        const auto points = storage->getFullSessionData(id);
        ASSERT_EQ(points.size(), c.firstStored ? 4u : 3u);
        for (std::size_t i = 1; i < points.size(); ++i) {
            EXPECT_GT(points[i]->unixTimeStampInMilliseconds(), points[i - 1]->unixTimeStampInMilliseconds()) << i;
            EXPECT_GT(points[i]->gpsUnixTimeStampInMilliseconds(), points[i - 1]->gpsUnixTimeStampInMilliseconds()) << i;
            EXPECT_GE(points[i]->distanceInMeter(), points[i - 1]->distanceInMeter()) << i;
        }
        EXPECT_NEAR(points.back()->distanceInMeter(), c.secondDistance, 0.1);
    }
}

}  // namespace

namespace {

// A ride left open whose row never took its start (a disk that took the row and refused its first
// save): it began with the first moment stored of it and is closed as any ride left open, ending
// now (or with its newest stored moment, on a clock behind it) with the figures of what was stored.
// With nothing dated stored there is nothing to offer: it is removed, not kept as a ride of 1970.
// So is a ride with its start and nothing else, neither a record nor a figure: what the rider was
// told of it ("nothing of it is stored") is what the next start keeps. A ride whose first point
// is of a clock that stood at 0 (or 1 ms) began the moving time its next point carries before that
// point: taken from the next point's own moment, its moving time outran it, and its pause came out
// below nothing (-14 000 ms, headless).
TEST_F(Recovery, ARideWhoseStartWasNeverStoredBeginsWithWhatWasStoredOfIt) {
    struct Case {
        const char* what;
        std::int64_t firstPointMs;  // two points 30 s apart from here; 0: none
        std::int64_t heartRateMs;   // one heart-rate sample (5 s, 10 m) here; 0: none
        std::int64_t startMs;       // -1: removed, nothing asked
        std::int64_t endMs;
        std::int32_t durationMs;
        float distance;
        std::int64_t rowStartMs = -1;  // the row's own default: no start
        std::int64_t undatedMs = -1;   // a first point at this moment of 1970's first second, 14 s of
                                       // moving time before the two; -1: none
    };
    // Closed 3.2 s after the clock's start: the end is the next whole second, and the moving
    // time gains the 0.8 s to it.
    const Case cases[] = {
        {"its points", kStartMs - 120'500, 0, kStartMs - 121'000, kStartMs + 4000, 30'800, 200},
        {"a heart-rate sample before its first point", kStartMs - 120'500, kStartMs - 150'000, kStartMs - 150'000,
         kStartMs + 4000, 30'800, 200},
        {"a heart-rate sample alone", 0, kStartMs - 150'000, kStartMs - 150'000, kStartMs + 4000, 5'800, 10},
        {"its points, ahead of the clock that closes it", kStartMs + 600'500, 0, kStartMs + 600'000,
         kStartMs + 631'000, 30'800, 200},
        // A start is a whole second: one within 1970's first would be 0, no start again.
        {"its points, the first at 1 ms: the start from the next, as from a first at 0", 1, 0, 30'000, kStartMs + 4000,
         30'800, 200},
        {"nothing", 0, 0, -1, 0, 0, 0},
        {"points of 1970 and before", -30'000, 0, -1, 0, 0, 0},
        {"its start and nothing else", 0, 0, -1, 0, 0, 0, kStartMs - 60'000},
        {"a first point at 0", kStartMs - 30'500, 0, kStartMs - 45'000, kStartMs + 4000, 44'800, 200, -1, 0},
        {"a first point at 1 ms", kStartMs - 30'500, 0, kStartMs - 45'000, kStartMs + 4000, 44'800, 200, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startOver();
        auto r = std::make_shared<KVSession>();  // the row's own defaults: never saved
        r->setActive(true);
        r->setStartUnixTimeStampInMilliseconds(c.rowStartMs);
        r->setLastSessionSavedUnixTimeStampInMilliseconds(-1);
        storage->saveNewSessionForUserID(r, 1);
        const int id = r->lokalSessionID();
        const std::int32_t lead = c.undatedMs >= 0 ? 14'000 : 0;
        if (c.undatedMs >= 0) {
            auto p = std::make_shared<KVLocation>();
            p->setUnixTimeStampInMilliseconds(c.undatedMs);
            storage->storeGPSPosition(p, id);
        }
        for (int i = 0; c.firstPointMs && i < 2; ++i) {
            auto p = std::make_shared<KVLocation>();
            p->setUnixTimeStampInMilliseconds(c.firstPointMs + i * 30'000);
            p->setSessionDurationInMilliseconds(lead + i * 30'000);
            p->setDistanceInMeter(static_cast<float>(i * 200));
            storage->storeGPSPosition(p, id);
        }
        if (c.heartRateMs) {
            auto hr = std::make_shared<KVHeartrate>();
            hr->setSessionId(id);
            hr->setTimestamp(platform::Date{static_cast<double>(c.heartRateMs) / 1000.0});
            hr->setDuration(5'000);
            hr->setDistance(10);
            storage->insertHeartrate(hr);
        }
        startFramework({KVDistanceModule::moduleClass(), KVSpeedModule::moduleClass(), GPSModule::moduleClass(),
                        SessionModule::moduleClass(), KVHeartrateModule::moduleClass()});
        NotificationLog log(kRecoveryNames);
        check();
        if (c.startMs < 0) {
            EXPECT_TRUE(presenter->shown.empty());
            EXPECT_EQ(storage->getSessionInfo(id), nullptr);
            EXPECT_TRUE(storage->getFullSessionData(id).empty());
            EXPECT_EQ(storage->getActiveSessionId(), -1);
            advanceTo(30);
            EXPECT_TRUE(log.names().empty());
            continue;
        }
        ASSERT_TRUE(question());
        EXPECT_EQ(ride()->startUnixTimeStampInMilliseconds(), c.startMs);
        advanceTo(3.2);
        question()->clickButtonAtIndex(1);  // "Close and save"
        const auto row = storage->getSessionInfo(id);
        ASSERT_TRUE(row);
        EXPECT_FALSE(row->active());
        EXPECT_EQ(row->startUnixTimeStampInMilliseconds(), c.startMs);
        EXPECT_EQ(row->endUnixTimeStampInMilliseconds(), c.endMs);
        EXPECT_EQ(row->durationInMilliseconds(), c.durationMs);
        // Never below nothing (and at most the 32-bit figure).
        EXPECT_EQ(row->pauseInMilliseconds(),
                  std::min<std::int64_t>(c.endMs - c.startMs - c.durationMs, std::numeric_limits<std::int32_t>::max()));
        EXPECT_FLOAT_EQ(row->distanceInMeter(), c.distance);
        if (c.firstPointMs) EXPECT_EQ(storage->getFullSessionData(id).back()->unixTimeStampInMilliseconds(), c.endMs);
    }
}

// Storage that takes no write: the ride left open is neither resumed (no countdown runs) nor
// closed or deleted; the rider is told why, once, and the ride stays as it was stored.
TEST_F(Recovery, WhereNothingCanBeWrittenARideLeftOpenIsToldAndNeverResumed) {
    const int id = leaveRideOpen(kStartMs - 60'000, kStartMs - 30'000);
    storage->setCannotWriteReason("the folder \"/data/Documents\" cannot be written: Read-only file system");
    const auto writes = storage->counts();
    startFramework();
    NotificationLog log(kRecoveryNames);
    check();
    ASSERT_EQ(presenter->shown.size(), 1u);
    const auto notice = question();
    EXPECT_EQ(notice->tag(), SessionModule::kCannotWriteNoticeTag);
    EXPECT_EQ(notice->title(), "A session was left open");
    EXPECT_EQ(notice->message().rfind("The folder \"/data/Documents\" cannot be written: Read-only file system.\n\n", 0),
              0u)
        << notice->message();
    EXPECT_EQ(notice->buttonTitles(), Names{"OK"});
    EXPECT_EQ(sessions()->countdownTimer(), nullptr);
    advanceTo(20);
    check();  // a main screen built again checks again: told once
    EXPECT_EQ(presenter->shown.size(), 1u);
    notice->clickButtonAtIndex(0);
    advanceTo(40);
    EXPECT_TRUE(log.names().empty());
    EXPECT_FALSE(sessions()->sessionValid());
    EXPECT_EQ(ride(), nullptr);
    EXPECT_EQ(storage->counts().sessionUpdates, writes.sessionUpdates);
    EXPECT_EQ(storage->getActiveSessionId(), id);
    EXPECT_EQ(storage->getSessionInfo(id)->durationInMilliseconds(), 100'000);  // as stored
}

}  // namespace
