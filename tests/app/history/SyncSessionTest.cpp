// The ride download screen: where each period starts, the progress and texts while rides come
// in, storing a new ride and replacing one the phone holds, and the end with or without rides.
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "app/database/DBTestSupport.h"
#include "app/history/SyncSessionViewController.h"
#include "framework/core/KVFramework.h"
#include "framework/records/KVHeartrate.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVUser.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "support/framework/FakeFrameworkDelegate.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "support/framework/FrameworkTestEnvironment.h"
#include "ui/Animation.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace sync_test {

// Local midnight of a calendar day.
platform::Date day(int year, int month, int mday, int hour = 0) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = mday;
    tm.tm_hour = hour;
    tm.tm_isdst = -1;
    return platform::Date{double(std::mktime(&tm))};
}

TEST(SyncPeriods, FirstMomentOfEachPeriod) {
    using S = SyncSessionViewController;
    // Wednesday 2024-05-15: back to Sunday the 12th; a Sunday is its own start.
    EXPECT_EQ(S::getFromDateForTimeframeType(S::ThisWeek, day(2024, 5, 15, 17)), day(2024, 5, 12));
    EXPECT_EQ(S::getFromDateForTimeframeType(S::ThisWeek, day(2024, 5, 12, 9)), day(2024, 5, 12));
    // Thursday 2 May 2024: the Sunday three days before the 1st.
    EXPECT_EQ(S::getFromDateForTimeframeType(S::ThisWeek, day(2024, 5, 2, 8)), day(2024, 4, 28));
    EXPECT_EQ(S::getFromDateForTimeframeType(S::ThisMonth, day(2024, 5, 15, 17)), day(2024, 5, 1));
    EXPECT_EQ(S::getFromDateForTimeframeType(S::ThisYear, day(2024, 5, 15, 17)), day(2024, 1, 1));
    EXPECT_EQ(S::getFromDateForTimeframeType(S::All, day(2024, 5, 15, 17)).secondsSince1970, 0);
}

class Sync : public testsupport::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        ui::Animation::resetAll();
        db = openTestDB(folder.path());
        delegate->user->setUserId(7);
        delegate->user->setIsLocal(false);
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(delegate, settings, db, {});
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
        window->setRootViewController(std::make_shared<ui::ViewController>());
        window->makeKeyAndVisible();
        open();
        token = platform::NotificationCenter::defaultCenter().addObserver("kNotifyReloadSessions", nullptr,
                                                                          [this](const platform::Notification&) { ++reloads; });
    }
    // A new download screen over the window's root.
    void open() {
        platform::MainLoop::main().advance(1);  // the screen before has gone
        screen = std::make_shared<SyncSessionViewController>(db);
        window->rootViewController()->presentViewController(std::make_shared<ui::NavigationController>(screen), false);
        window->layoutIfNeeded();
        reloads = 0;
    }
    void TearDown() override {
        platform::MainLoop::main().advance(1);  // a dismissal in flight ends before the window goes
        token = {};
        screen.reset();
        window.reset();
        db.reset();
        ui::Animation::resetAll();
        FrameworkTest::TearDown();
    }
    static std::shared_ptr<KVSession> downloaded(std::int64_t serverId, float metres) {
        auto s = std::make_shared<KVSession>();
        s->setGlobalSessionID(serverId);
        s->setDistanceInMeter(metres);
        s->setDurationInMilliseconds(600000);
        s->setStartUnixTimeStampInMilliseconds(1'700'000'000'000 + serverId);
        for (int i = 0; i < 3; ++i) {
            auto p = std::make_shared<KVLocation>();
            p->setLatitude(45.7f + i * 0.001f);
            p->setLongitude(4.8f);
            p->setDistanceInMeter(float(i * 100));
            s->locationArray().push_back(p);
        }
        auto h = std::make_shared<KVHeartrate>();
        h->setHeartrate(130);
        s->heartrateArray().push_back(h);
        return s;
    }
    TempDir folder;
    std::shared_ptr<ThreadsafeDBModule> db;
    std::shared_ptr<testsupport::FakeFrameworkDelegate> delegate = std::make_shared<testsupport::FakeFrameworkDelegate>();
    std::shared_ptr<testsupport::FakeFrameworkSettings> settings = std::make_shared<testsupport::FakeFrameworkSettings>();
    std::shared_ptr<SyncSessionViewController> screen;
    std::shared_ptr<ui::Window> window;
    int reloads = 0;
    platform::ObserverToken token;
};

TEST_F(Sync, RidesComeInWithProgressAndReplaceTheStoredCopy) {
    // The phone already holds ride 502 of this user.
    auto held = downloaded(502, 1000);
    held->setLokalSessionID(db->insertNewSessionForUser(held, 7));
    const std::int32_t heldId = held->lokalSessionID();

    screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), ui::IndexPath{0, 2});
    EXPECT_EQ(screen->selectedTimeframe(), SyncSessionViewController::ThisYear);
    // (No server module runs here: the answers are handed to the screen directly.)
    screen->onDownloadSessionsClicked();
    EXPECT_FALSE(screen->navigationItem().leftBarButtonItem());
    EXPECT_FALSE(screen->tableViewWillSelectRowAtIndexPath(*screen->tableView(), ui::IndexPath{0, 0}));
    EXPECT_FLOAT_EQ(screen->downloadProgressView()->progress(), 0.1f);
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(1), 2);

    screen->synclistReceived(platform::Value(platform::Array{platform::Value(501), platform::Value("502"),
                                                              platform::Value(503), platform::Value(504)}));
    EXPECT_EQ(screen->numberOfSessionsLeft(), 4);
    const float progress[] = {0.325f, 0.55f, 0.775f, 1.0f};
    const std::int64_t ids[] = {501, 502, 503, 504};
    for (int i = 0; i < 4; ++i) {
        screen->sessionReceived(platform::Value::object(downloaded(ids[i], 5000 + i)));
        EXPECT_NEAR(screen->downloadProgressView()->progress(), progress[i], 1e-5);
        if (i < 3) EXPECT_EQ(screen->buttonCell()->textLabel().text(), "Download Sessions from Server (" + std::to_string(i + 1) + "/4)");
    }
    EXPECT_EQ(screen->buttonCell()->textLabel().text(), "Download complete");
    EXPECT_EQ(screen->state(), SyncSessionViewController::Finished);
    EXPECT_EQ(reloads, 1);
    // 502 replaced in place, its traces too; three new ones beside it.
    EXPECT_EQ(db->getSessionIdForGlobalSessionId(502), heldId);
    auto replaced = db->getSessionInfo(heldId);
    ASSERT_TRUE(replaced);
    EXPECT_FLOAT_EQ(replaced->distanceInMeter(), 5001);
    EXPECT_EQ(db->loadHeartrateDataForSession(heldId).size(), 1u);
    EXPECT_EQ(db->getGlobalSessionIDsForUser(7).size(), 4u);
}

TEST_F(Sync, AnswersNotNamingARideAskedForLeaveUnuploadedRidesAlone) {
    // Recorded here, not uploaded yet: server id -1, like every such ride.
    auto local = downloaded(-1, 42195);
    for (int i = 3; i < 85; ++i) {
        auto p = std::make_shared<KVLocation>();
        p->setLatitude(45.7f + i * 0.001f);
        p->setLongitude(4.8f);
        local->locationArray().push_back(p);
    }
    const std::int32_t localId = db->insertNewSessionForUser(local, 7);
    local->setLokalSessionID(localId);
    db->insertGPSTracesIntoDBGpsDataArray(local, local->locationArray());
    ASSERT_EQ(db->getAnalysisDataForSession(localId)->size(), 85u);

    screen->onDownloadSessionsClicked();
    screen->synclistReceived(platform::Value(platform::Array{501, 502, 503, 504}));
    // The answer's id as the reader gives it: -1 when the answer has none.
    for (const std::int64_t id : {std::int64_t{-1}, std::int64_t{0}, std::int64_t{999}}) {
        auto bad = downloaded(id, 1200);
        bad->locationArray().clear();
        screen->sessionReceived(platform::Value::object(bad));
        auto kept = db->getSessionInfo(localId);
        ASSERT_TRUE(kept) << id;
        EXPECT_FLOAT_EQ(kept->distanceInMeter(), 42195) << id;
        EXPECT_EQ(db->getAnalysisDataForSession(localId)->size(), 85u) << id;
        EXPECT_EQ(db->getSessionIDsFromUser(7).size(), 1u) << id;  // nothing stored beside it
    }
    // A ride asked for still comes in beside it.
    screen->sessionReceived(platform::Value::object(downloaded(501, 3000)));
    EXPECT_EQ(db->getGlobalSessionIDsForUser(7), (std::vector<std::int64_t>{501}));
    EXPECT_FLOAT_EQ(db->getSessionInfo(localId)->distanceInMeter(), 42195);
}

// A failed request stops the download; what it stored before is shown at once, and a failure
// before anything was stored (or after it was shown) asks for no reload.
TEST_F(Sync, AFailureReloadsTheHistoryOnceForWhatWasStored) {
    struct Case {
        const char* what;
        int storedBeforeFailure;
        int reloads;
    };
    for (const Case c : {Case{"nothing stored", 0, 0}, Case{"two of four stored", 2, 1}}) {
        SCOPED_TRACE(c.what);
        open();
        screen->onDownloadSessionsClicked();
        screen->synclistReceived(platform::Value(platform::Array{601, 602, 603, 604}));
        for (int i = 0; i < c.storedBeforeFailure; ++i) screen->sessionReceived(platform::Value::object(downloaded(601 + i, 4000)));
        for (int failures = 0; failures < 2; ++failures)
            platform::NotificationCenter::defaultCenter().post("kNotifyRESTRequestFailedWithObject", nullptr,
                                                               platform::Dictionary{{"userObject", "No Connection"}});
        EXPECT_EQ(reloads, c.reloads);
        EXPECT_EQ(db->getGlobalSessionIDsForUser(7).size(), std::size_t(c.storedBeforeFailure));
    }
}

TEST_F(Sync, AnAnswerWithoutRidesClosesWithoutReload) {
    screen->onDownloadSessionsClicked();
    screen->synclistReceived(platform::Value());
    EXPECT_EQ(screen->state(), SyncSessionViewController::Finished);
    EXPECT_EQ(reloads, 0);
}

}  // namespace sync_test
