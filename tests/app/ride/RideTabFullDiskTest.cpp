// The ride tab over the ride database on a disk that fills up: the rider is told at once,
// the stopped ride is stored as far as it was stored, and a stop whose end cannot be written
// is kept, never offered again as a ride left open.
#include <algorithm>
#include <cmath>

#include "RideTabTestSupport.h"
#include "app/database/DBPasswordStore.h"
#include "app/database/ThreadsafeDBModule.h"
#include "framework/common/KVSportTypesHelper.h"
#include "framework/records/KVCadence.h"
#include "framework/sensors/KVCadenceModule.h"
#include "framework/records/KVElevation.h"
#include "framework/records/KVLocation.h"
#include "support/FullDiskVfs.h"
#include "support/WindowTouches.h"

using namespace ridetab;

namespace {

// Before the program's first database.
const bool kFullDisk = fulldisk::install();

class RideTabFullDisk : public RideTabTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(kFullDisk);
        RideTabTest::SetUp();
        db = std::make_shared<ThreadsafeDBModule>(platform::Paths::documents(), nullptr,
                                                  std::make_shared<DBMemoryPasswordStore>());
        database = db;
        extraModules = {KVCadenceModule::moduleClass()};
        KVFramework::resetForTesting();
        startFramework();
        showRoot();
    }
    void TearDown() override {
        fulldisk::makeRoom();
        RideTabTest::TearDown();
        db.reset();
    }

    void startRideByTouch() {
        tab->setIsGPSAvailable(true);
        touches::tapView(*window, tab->startButton());
        settle();
        ASSERT_TRUE(recording());
    }
    // `seconds` of riding: a position 60 m on each second, as the position pipeline hands it on.
    void rideOn(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            auto ride = sessions->curSession();
            auto p = std::make_shared<KVLocation>();
            metres += 60;
            p->setLatitude(48.0f + static_cast<float>(metres) / 111'000.0f);
            p->setLongitude(14.0f);
            p->setDistanceInMeter(static_cast<float>(metres));
            p->setSessionDurationInMilliseconds(sessions->accurateSessionDuration());
            p->setUnixTimeStampInMilliseconds(loop().nowMs());
            p->setGpsUnixTimeStampInMilliseconds(loop().nowMs());
            ride->locationArray().push_back(p);
            // The elevation module's sample of the same moment, kept in memory only.
            auto elevation = std::make_shared<KVElevation>();
            elevation->setTimestamp(platform::Date{static_cast<double>(loop().nowMs()) / 1000.0});
            elevation->setDuration(p->sessionDurationInMilliseconds());
            elevation->setDistance(p->distanceInMeter());
            ride->elevationArray().push_back(elevation);
            ride->setDistanceInMeter(static_cast<float>(metres));
            // Pedalling at 90 rpm all along, as the cadence module stores it.
            ride->setTotalCrankRevolutions(ride->totalCrankRevolutions() + 1);
            ride->setPedalDurationInMilliseconds(ride->pedalDurationInMilliseconds() + 667);
            auto cadence = std::make_shared<KVCadence>();
            cadence->setSessionId(ride->lokalSessionID());
            cadence->setTimestamp(elevation->timestamp());
            cadence->setDuration(p->sessionDurationInMilliseconds());
            cadence->setDistance(p->distanceInMeter());
            cadence->setCadence(90);
            cadence->setTotalCrankRevolutions(ride->totalCrankRevolutions());
            db->insertCadence(cadence);
            postNotificationNameObjectUserObject(kNotifyGpsDataValid, nullptr, platform::Value::object(p));
            settle();
        }
    }
    // The slide bar, then "Stop and save session" tapped on the pause sheet.
    void stopAndSave() {
        pauseBySlide();
        tapSave();
    }
    void pauseBySlide() {
        slideTo(SwitchViewController::kSlideEnd + 0.5f);
        settle();  // the sheet slides in
    }
    void tapSave() {
        auto sheet = tab->currentActionSheet();
        ASSERT_TRUE(sheet && sheet->isVisible());
        ASSERT_EQ(sheet->buttonTitleAtIndex(0), "Stop and save session");
        touches::tapView(*window, *sheet->buttonView(0));
        settle();
    }
    void tapTab(int index) {
        ui::TabBar& bar = root->mainTabBarController().tabBar();
        window->tap(bar.convertRectTo(bar.itemRect(index), nullptr).center());
        settle();
    }
    // The start road as the rider walks it with every question on: the sport (Cycling), the
    // missing position ("Continue"), the countdown tapped away. Answers what was asked.
    std::vector<std::string> walkTheStartRoad() {
        std::vector<std::string> met;
        touches::tapView(*window, tab->startButton());
        settle();
        for (int step = 0; step < 6 && !tab->storageFailedAlertView() && !sessions->sessionValid(); ++step) {
            if (auto chooser = tab->sportTypeChooser()) {
                met.push_back("sport");
                touches::tapRow(*chooser->tableView(), {0, 0});
            } else if (auto live = tab->liveTrackingAlertView(); live && live->isVisible()) {
                met.push_back("live");
                touches::tapAlertButton(*live, "No");
            } else if (auto gps = tab->gpsNotAvailableAlertView(); gps && gps->isVisible()) {
                met.push_back("gps");
                touches::tapAlertButton(*gps, "Continue");
            } else if (tab->countdownView()) {
                met.push_back("countdown");
                window->tap({160, 120});  // above the countdown's options: start at once
            }
            settle();
        }
        return met;
    }

    // The alert the database's report brings, within a bound: it comes from the database's thread.
    std::shared_ptr<ui::AlertView> toldAlert() {
        loop().runUntil([this] { return tab->storageFailedAlertView() && tab->storageFailedAlertView()->isVisible(); }, 10);
        return tab->storageFailedAlertView();
    }

    std::shared_ptr<ThreadsafeDBModule> db;
    int metres = 0;
};

// A data folder never used before, on a disk that is full already: the ride database cannot
// even take its tables.
class RideTabFullDiskFromTheFirstStart : public RideTabFullDisk {
protected:
    void SetUp() override {
        fulldisk::fillUpAfter(0);
        RideTabFullDisk::SetUp();
    }
};

}  // namespace

// Start on such a folder is refused for the disk's own reason; once there is room the next Start
// records, as on a folder used before, without a new start of the program.
TEST_F(RideTabFullDiskFromTheFirstStart, StartIsToldTheDisksReasonAndRecordsOnceThereIsRoom) {
    settings->setLastSportType(KVSportTypesHelper::kSportTypeCycling);
    settings->setCountdownOnStartEnabled(false);
    delegate->setCurrentUser(nullptr);  // the offline rider could not be stored either
    tab->setIsGPSAvailable(true);
    touches::tapView(*window, tab->startButton());
    settle();
    auto alert = tab->storageFailedAlertView();
    ASSERT_TRUE(alert && alert->isVisible());
    EXPECT_EQ(alert->message(), "No space left on device. Nothing of this session is recorded.");
    touches::tapAlertButton(*alert, "OK");
    settle();
    EXPECT_FALSE(sessions->sessionValid());

    fulldisk::makeRoom();
    touches::tapView(*window, tab->startButton());
    settle();
    EXPECT_FALSE(tab->storageFailedAlertView());
    ASSERT_TRUE(recording());
    const int id = sessions->curSession()->lokalSessionID();
    EXPECT_GT(id, 0);
    rideOn(10);
    stopAndSave();
    EXPECT_FALSE(sessions->sessionValid());
    EXPECT_EQ(db->getSessionIDs(), std::vector<std::int32_t>{id});
    EXPECT_GE(db->getFullSessionData(id).size(), 10u);
    EXPECT_FALSE(db->getSessionInfo(id)->active());
}

TEST_F(RideTabFullDisk, ARideThatRunsOutOfRoomIsToldAtOnceAndStoredAsFarAsItWasStored) {
    startRideByTouch();
    const int id = sessions->curSession()->lokalSessionID();
    rideOn(20);
    db->flushPendingWrites();
    const auto before = db->getFullSessionData(id);
    ASSERT_GE(before.size(), 20u);

    fulldisk::fillUpAfter(0);
    rideOn(3);
    auto alert = toldAlert();
    ASSERT_TRUE(alert && alert->isVisible());
    EXPECT_EQ(alert->title(), "The session cannot be saved");
    EXPECT_EQ(alert->message(), "No space left on device. What was saved until now is kept; the rest of this session is not saved.");
    EXPECT_TRUE(recording());  // the ride goes on on screen
    touches::tapAlertButton(*alert, "OK");
    settle();
    EXPECT_FALSE(alert->isVisible());
    rideOn(10);

    // The rider makes room and stops: the ride is closed as it was stored, at its last stored point.
    fulldisk::makeRoom();
    stopAndSave();
    EXPECT_FALSE(sessions->sessionValid());
    EXPECT_EQ(root->mainTabBarController().selectedIndex(), 1);
    const auto stored = db->getFullSessionData(id);
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.size(), before.size());  // nothing after the failure, no end point added
    const KVLocation& last = *stored.back();
    auto row = db->getSessionInfo(id);
    EXPECT_FALSE(row->active());
    EXPECT_EQ(row->distanceInMeter(), last.distanceInMeter());
    EXPECT_EQ(row->durationInMilliseconds(), last.sessionDurationInMilliseconds());
    EXPECT_EQ(row->endUnixTimeStampInMilliseconds(),
              static_cast<std::int64_t>(std::ceil(static_cast<double>(last.unixTimeStampInMilliseconds()) / 1000.0)) * 1000);
    EXPECT_LT(row->distanceInMeter(), static_cast<float>(metres));
    // Its cadence is the stored samples' own: their crank count over time spent pedalling.
    EXPECT_EQ(row->maxCadence(), 90);
    EXPECT_NEAR(row->avgCadence(), 90, 3);
    EXPECT_EQ(db->getActiveSessionId(), -1);
}

TEST_F(RideTabFullDisk, AStopWhoseEndCannotBeStoredIsKeptAndNotOfferedAgain) {
    startRideByTouch();
    const int id = sessions->curSession()->lokalSessionID();
    rideOn(10);
    // The disk fills up as the rider pauses: the pause's save tells it first.
    fulldisk::fillUpAfter(0);
    pauseBySlide();
    auto alert = toldAlert();
    ASSERT_TRUE(alert && alert->isVisible());
    EXPECT_EQ(alert->title(), "The session cannot be saved");
    touches::tapAlertButton(*alert, "OK");
    settle();
    tapSave();
    EXPECT_FALSE(sessions->sessionValid());
    alert = toldAlert();
    ASSERT_TRUE(alert && alert->isVisible());
    EXPECT_EQ(alert->title(), "The session could not be saved");
    EXPECT_EQ(alert->message(), "No space left on device. It is saved as soon as the disk takes it again while the app is open.");
    touches::tapAlertButton(*alert, "OK");
    settle();

    // The main screen asks for a ride left open: the ride the rider stopped is not one.
    platform::NotificationCenter::defaultCenter().post(kNotifyCheckForOpenSessionNow, nullptr);
    settle();
    EXPECT_FALSE(sessions->currentAlert());
    EXPECT_FALSE(sessions->sessionValid());

    // With room again its end is written by the next thing stored.
    fulldisk::makeRoom();
    EXPECT_EQ(db->getSessionIDs().size(), 1u);
    EXPECT_FALSE(db->getSessionInfo(id)->active());
    const auto failure = db->writeFailureOfSession(id);
    EXPECT_TRUE(!failure || !failure->endNotStored);
}

// Start tapped on a full disk: the questions of every start, then the rider is told why nothing
// records, and the tab is as it was before Start: the tab bar (not the slide bar) reaches History
// and Settings, and Start tries again and tells again. No ride row is left behind.
TEST_F(RideTabFullDisk, AStartOnAFullDiskIsToldWithItsReasonAndLeavesTheTabAsBefore) {
    settings->setLastSportType(KVSportTypesHelper::kSportTypeAsk);
    settings->setLiveTrackingMode(2);  // ask
    settings->setCountdownOnStartEnabled(true);
    settings->setCountdownDuration(5);
    // Not even the offline user could be stored: there is no user, so no account to track live.
    delegate->setCurrentUser(nullptr);
    fulldisk::fillUpAfter(0);

    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE("start " + std::to_string(attempt));
        EXPECT_EQ(walkTheStartRoad(), (std::vector<std::string>{"sport", "gps", "countdown"}));
        auto alert = tab->storageFailedAlertView();
        ASSERT_TRUE(alert && alert->isVisible());
        EXPECT_EQ(alert->title(), "The session could not be saved");
        EXPECT_EQ(alert->message(), "No space left on device. Nothing of this session is recorded.");
        // The framework tells the same through its delegate (the console, headless).
        ASSERT_EQ(delegate->errorsShown.size(), static_cast<std::size_t>(attempt));
        EXPECT_EQ(delegate->errorsShown.back(), "The session could not be saved: No space left on device.");
        touches::tapAlertButton(*alert, "OK");
        settle();
        EXPECT_FALSE(alert->isVisible());

        EXPECT_FALSE(sessions->sessionValid());
        EXPECT_FALSE(tab->isRunning());
        EXPECT_FALSE(root->isPauseSliderShown());
        EXPECT_FALSE(root->mainTabBarController().tabBar().isHidden());
        EXPECT_FALSE(tab->startButton().isHidden());
        EXPECT_EQ(tab->startButton().presentationAlpha(), 1);
        EXPECT_TRUE(tab->actionButtonView().isInNoSessionMode());
        tapTab(1);
        EXPECT_EQ(root->mainTabBarController().selectedIndex(), 1);
        tapTab(0);
        ASSERT_EQ(root->mainTabBarController().selectedIndex(), 0);
    }
    // Last: the settings screen starts the application's own framework manager.
    tapTab(4);
    EXPECT_EQ(root->mainTabBarController().selectedIndex(), 4);
    EXPECT_TRUE(db->getSessionIDs().empty());
    EXPECT_EQ(db->getActiveSessionId(), -1);
}
