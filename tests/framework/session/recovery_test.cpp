#include "PipelineTestHarness.h"

#include "framework/common/KVUnitConverter.h"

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

}  // namespace
