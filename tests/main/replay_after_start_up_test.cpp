// The replay on a framework someone else started (the application's start-up), which may have
// installed its own alert presenter and asked about a ride left open before the ride starts.
#include <gtest/gtest.h>

#include "framework/core/KVDefaultFrameworkSettings.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVNotifications.h"
#include "framework/distance/KVDistanceModule.h"
#include "framework/gps/GPSModule.h"
#include "framework/records/KVSession.h"
#include "framework/session/KVAlertView.h"
#include "framework/session/KVHeadlessReplay.h"
#include "framework/session/SessionModule.h"
#include "framework/speed/KVSpeedModule.h"
#include "framework/storage/KVHeadlessFrameworkDelegate.h"
#include "framework/storage/KVMemoryStorage.h"
#include "platform/MainLoop.h"
#include "platform/location/LocationManager.h"
#include "platform/location/Track.h"

namespace {

constexpr std::int64_t kTrackStartMs = 1'600'000'000'000;

// The application's presenter: shows alerts, nobody taps.
class ShowingPresenter : public KVAlertPresenter {
public:
    void presentAlert(const std::shared_ptr<KVAlertView>& a) override { shown.push_back(a); }
    void dismissAlert(const std::shared_ptr<KVAlertView>&, bool) override { ++dismissed; }
    std::vector<std::shared_ptr<KVAlertView>> shown;
    int dismissed = 0;
};

class ReplayAfterStartUp : public ::testing::Test {
protected:
    void SetUp() override {
        loop().reset(kTrackStartMs);
        loop().adoptCurrentThreadAsMain();
        KVFramework::resetForTesting();
        platform::LocationManager::setFactory({});
        storage = std::make_shared<KVMemoryStorage>();
        // 30 fixes 2 s apart, 11 m apart northwards.
        for (int i = 0; i < 30; ++i) {
            platform::TrackPoint p;
            p.latitude = 48.0 + 0.0001 * i;
            p.longitude = 11.0;
            p.elevation = 500;
            p.time = static_cast<double>(kTrackStartMs) / 1000.0 + 2.0 * i;
            track.points.push_back(p);
        }
    }
    void TearDown() override {
        KVFramework::resetForTesting();
        KVAlertView::setPresenter(nullptr);
        loop().reset(kTrackStartMs);
    }
    static platform::MainLoop& loop() { return platform::MainLoop::main(); }

    // A ride an earlier run left open an hour before the track.
    int leaveRideOpen() {
        auto r = std::make_shared<KVSession>();
        r->setActive(true);
        r->setStartUnixTimeStampInMilliseconds(kTrackStartMs - 3'600'000);
        r->setLastSessionSavedUnixTimeStampInMilliseconds(kTrackStartMs - 3'500'000);
        r->setDurationInMilliseconds(100'000);
        storage->saveNewSessionForUserID(r, 1);
        return r->lokalSessionID();
    }

    // What the start-up does: its presenter, the framework, the main screen's question.
    std::shared_ptr<ShowingPresenter> startUp() {
        auto presenter = std::make_shared<ShowingPresenter>();
        KVAlertView::setPresenter(presenter);
        auto settings = std::make_shared<KVDefaultFrameworkSettings>();
        settings->setLastSportType(3);
        auto delegate = std::make_shared<KVHeadlessFrameworkDelegate>();
        delegate->echoErrors = false;
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            delegate, settings, storage,
            {KVDistanceModule::moduleClass(), KVSpeedModule::moduleClass(), GPSModule::moduleClass(),
             SessionModule::moduleClass()});
        postNotificationNameObjectUserObject(kNotifyCheckForOpenSessionNow, nullptr);
        loop().runUntilIdle();
        loop().advance(2.0);
        return presenter;
    }

    platform::Track track;
    std::shared_ptr<KVMemoryStorage> storage;
};

TEST_F(ReplayAfterStartUp, TheQuestionTheStartUpShowedIsAnsweredThroughItsPresenter) {
    using OpenRide = KVHeadlessReplay::OpenRide;
    struct Case {
        OpenRide answer;
        bool sameRide;   // the replay continues the ride left open
        bool kept;       // the ride left open is still stored
        int questions;   // shown by the application's presenter
    };
    const Case cases[] = {
        {OpenRide::Close, false, true, 1},
        {OpenRide::Delete, false, false, 1},
        {OpenRide::Resume, true, true, 2},
        {OpenRide::AddPause, true, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        TearDown();
        SetUp();
        const int open = leaveRideOpen();
        KVHeadlessReplay::Options options;
        options.storage = storage;
        options.openRide = c.answer;
        int told = -2;
        options.onOpenRide = [&](int id, OpenRide) { told = id; };
        auto replay = KVHeadlessReplay::prepare(track, options, 5.0);
        ASSERT_TRUE(replay);
        EXPECT_EQ(loop().nowMs(), kTrackStartMs - 5000);  // the start-up's time before the ride

        auto app = startUp();
        ASSERT_EQ(app->shown.size(), 1u);  // asked, not yet answered

        const auto r = replay->record();
        ASSERT_TRUE(r.recorded) << r.error;
        EXPECT_EQ(told, open);
        EXPECT_EQ(r.openRideId, open);
        EXPECT_EQ(app->shown.size(), static_cast<std::size_t>(c.questions));
        EXPECT_EQ(app->dismissed, c.questions);
        EXPECT_EQ(r.ride->lokalSessionID() == open, c.sameRide);
        EXPECT_EQ(storage->getSessionInfo(open) != nullptr, c.kept);
        if (!c.sameRide) {
            EXPECT_EQ(r.ride->startUnixTimeStampInMilliseconds(), kTrackStartMs);
        }
        EXPECT_EQ(storage->getActiveSessionId(), -1);  // every ride closed
        EXPECT_GT(r.pointsStored, 1u);
        // The application's presenter is back, the track's source gone.
        EXPECT_EQ(KVAlertView::presenter(), app);
    }
}

TEST_F(ReplayAfterStartUp, ARefusedStartRestoresTheApplicationsPresenter) {
    storage->setFailRideInserts(true);
    auto replay = KVHeadlessReplay::prepare(track, {}, 5.0);
    auto app = startUp();
    const auto r = replay->record();
    EXPECT_FALSE(r.recorded);
    EXPECT_FALSE(r.error.empty());
    EXPECT_EQ(KVAlertView::presenter(), app);
    EXPECT_FALSE(replay->record().recorded);  // once only
    EXPECT_FALSE(KVHeadlessReplay::prepare(platform::Track{}, {}));
}

}  // namespace
