// A ride database that fails the rider at the start, as the window shows it: a damaged file set
// aside and where it lies, storage that cannot take a ride (said at the start, and again when
// the rider taps Start instead of a start that falls back). All through the window's touches.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <unistd.h>

#include <sqlite3.h>

#include "StartUpTestState.h"
#include "app/database/DBModule.h"
#include "app/database/DBTestSupport.h"
#include "app/database/ThreadsafeDBModule.h"
#include "app/framework/FrameworkManager.h"
#include "app/history/AddSessionTableViewController.h"
#include "app/history/HistoryViewSessionController.h"
#include "app/history/MonthCell.h"
#include "app/history/SessionCell.h"
#include "app/login/KVLoginModuleViewController.h"
#include "app/login/KVLoginStartViewController.h"
#include "app/login/TermsOfServiceViewController.h"
#include "app/settings/FennowlarkSettings.h"
#include "app/ride/MainViewController.h"
#include "app/ride/SwitchViewController.h"
#include "app/startup/DataFolderInUse.h"
#include "app/startup/StartUpLoadingViewController.h"
#include "app/startup/fennowlarkAppDelegate.h"
#include "app/stats/AnalyticsEventSink.h"
#include "framework/common/KVSportTypesHelper.h"
#include "framework/core/KVFramework.h"
#include "framework/elevation/KVElevationModule.h"
#include "framework/elevation/KVElevationTileManager.h"
#include "framework/records/KVGeoImage.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSession.h"
#include "framework/session/SessionModule.h"
#include "platform/analytics/Analytics.h"
#include "platform/location/Track.h"
#include "platform/location/TrackReplay.h"
#include "support/AudioTestEnvironment.h"
#include "support/ReadOnlyPlace.h"
#include "support/SmallDisk.h"
#include "support/StandInTileRelay.h"
#include "support/TempFolder.h"
#include "support/WindowTouches.h"
#include "support/framework/EndFrameworkWork.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "support/framework/FrameworkTestEnvironment.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/TabBar.h"
#include "ui/TabBarController.h"
#include "support/CannotRunHere.h"

namespace {

namespace fs = std::filesystem;

class StorageFailure : public testsupport::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        made.emplace("storage-failure");
        folder = made->path();
        FrameworkManager::setSettingsSource({[this] { return settings; }, [](KVFrameworkSettings&) {}});
    }
    void TearDown() override {
        for (auto& a : ui::AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex(-1, false);
        testsupport::endFrameworkWork();
        resetStartUpState();
        if (replaced) DBModule::replaceGlobalForTesting(replaced);
        window.reset();
        made.reset();
        FrameworkTest::TearDown();
    }
    // The application's database is the one in `dir`, opened as the start-up opens it.
    void startOn(const fs::path& dir) {
        auto db = std::make_shared<ThreadsafeDBModule>(dir.string(), std::make_shared<AnalyticsEventSink>());
        auto before = DBModule::replaceGlobalForTesting(db);
        if (!replaced) replaced = before;
        auto app = fennowlarkAppDelegate::shared();
        window = std::make_shared<ui::Window>();
        app->applicationDidFinishLaunchingWithOptions(window);
        settle(StartUpLoadingViewController::kLogoDuration + 1);
    }
    static void settle(double seconds = 1) {
        platform::MainLoop::main().runUntilIdle();
        platform::MainLoop::main().advance(seconds);
    }
    static std::size_t eventCount(const std::string& name) {
        std::size_t n = 0;
        for (const auto& e : platform::Analytics::shared().events()) n += e.name == name;
        return n;
    }
    // A database with a stored rider and one ride, closed.
    static void storeARider(const fs::path& dir) {
        ThreadsafeDBModule db(dir.string());
        const std::int32_t rider = db.createLocalUser();
        db.setStdUser(rider);
        auto ride = std::make_shared<KVSession>();
        db.saveNewSessionForUserID(ride, rider);
        ride->setActive(false);  // closed: no question about it at the start
        db.updateSession(ride);
        db.flushPendingWrites();
    }
    // The ride tab, reached through the login screen's "Remind Me Later" when no rider is stored.
    MainViewController* rideTab() {
        if (auto* login = dynamic_cast<KVLoginModuleViewController*>(window->rootViewController().get())) {
            TermsOfServiceViewController::saveUserAcceptedTermsOfSerivce(true);  // accepted on an earlier day
            touches::tapView(*window, *login->startViewController()->ltButton());
            settle();
        }
        auto* root = dynamic_cast<SwitchViewController*>(window->rootViewController().get());
        return root ? root->mainViewController().get() : nullptr;
    }
    // The History tab, tapped on the root screen's tab bar.
    std::shared_ptr<HistoryViewSessionController> openHistory() {
        auto* root = dynamic_cast<SwitchViewController*>(window->rootViewController().get());
        if (!root) return nullptr;
        ui::TabBar& bar = root->mainTabBarController().tabBar();
        const ui::Rect historyTab = bar.convertRectTo(bar.itemRect(1), nullptr);
        window->tap({historyTab.midX(), historyTab.midY()});
        settle();
        return root->historyViewController();
    }
    std::shared_ptr<testsupport::FakeFrameworkSettings> settings = std::make_shared<testsupport::FakeFrameworkSettings>();
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<DBModule> replaced;
    std::optional<testsupport::TempFolder> made;
    fs::path folder;
};

}  // namespace

TEST_F(StorageFailure, ADamagedDatabaseIsSetAsideAndTheRiderToldWhereItLies) {
    const fs::path dir = folder / "Documents";
    const fs::path file = dir / DBModule::kFileName;
    storeARider(dir);
    ASSERT_FALSE(fs::exists(file.string() + "-wal"));  // all of it in the file
    const auto half = fs::file_size(file) / 2;
    fs::resize_file(file, half);

    startOn(dir);
    const fs::path kept = file.string() + ".corrupt";
    EXPECT_EQ(fs::file_size(kept), half);  // nothing of it deleted
    EXPECT_EQ(eventCount("Error.Database.OpenFailed"), 1u);
    ASSERT_EQ(ui::AlertView::visibleAlerts().size(), 1u);
    auto alert = ui::AlertView::topAlert();
    EXPECT_EQ(alert->title(), "Ride database damaged");
    EXPECT_NE(alert->message().find(kept.string()), std::string::npos) << alert->message();
    EXPECT_EQ(alert->window(), window.get());
    touches::tapAlertButton(*alert, "OK");
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
    // The new database serves: a ride can be started.
    auto* tab = rideTab();
    ASSERT_NE(tab, nullptr);
    touches::tapView(*window, tab->startButton());
    settle();
    EXPECT_EQ(tab->cannotRecordAlertView(), nullptr);
}

TEST_F(StorageFailure, StorageThatCannotTakeARideIsToldAtTheStartAndAgainAtStart) {
    struct Case {
        const char* what;
        const char* readOnly;  // under the data folder, or null
        const char* says;
    };
    const Case cases[] = {
        {"a folder in the database's place", nullptr, "is a folder, not the ride database file"},
        {"a read-only database file", "Documents/database.sqlite3", "cannot be written: "},
        {"a read-only folder", "Documents", "cannot be written: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path data = folder / c.what, dir = data / "Documents";
        if (c.readOnly) storeARider(dir);
        else fs::create_directories(dir / DBModule::kFileName);
        std::unique_ptr<testsupport::ReadOnlyPlace> locked;
        if (c.readOnly) {
            locked = std::make_unique<testsupport::ReadOnlyPlace>(data / c.readOnly);
            if (!locked->made()) {
                testsupport::caseCannotRunHere(std::string(c.what) + ": " + locked->why());
                continue;
            }
        }
        startOn(dir);
        const std::string why = DBModule::globalDBModule()->cannotWriteReason();
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
        ASSERT_EQ(ui::AlertView::visibleAlerts().size(), 1u);
        auto alert = ui::AlertView::topAlert();
        EXPECT_EQ(alert->title(), "No ride can be recorded");
        EXPECT_NE(alert->message().find(why.substr(1)), std::string::npos) << alert->message();
        touches::tapAlertButton(*alert, "OK");

        // Start: the same reason at once, no question of the start road, nothing started.
        auto* tab = rideTab();
        ASSERT_NE(tab, nullptr);
        touches::tapView(*window, tab->startButton());
        settle();
        auto again = tab->cannotRecordAlertView();
        ASSERT_TRUE(again && again->isVisible());
        EXPECT_EQ(again->message(), alert->message());
        EXPECT_EQ(tab->sportTypeChooser(), nullptr);
        EXPECT_FALSE(SessionModule::sharedSessionModule()->sessionValid());
        touches::tapAlertButton(*again, "OK");
        EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());

        testsupport::endFrameworkWork();
        resetStartUpState();
        KVFramework::resetForTesting();
    }
}

// What a full disk leaves of a ride whose row it took and whose first save it refused: the ride
// open, its row without its start. The next start offers it, and closed with "Close and save" it
// begins with its first stored point, ends now as every ride closed there, and is listed under the
// month it was ridden in. With nothing dated stored it is removed unasked, instead of being listed
// as a ride of 1970; so is a ride with its start and nothing else, of which the rider was told that
// nothing is stored.
TEST_F(StorageFailure, ARideLeftOpenWithoutItsStartIsListedFromItsFirstStoredPoint) {
    constexpr std::int64_t kFirstPointMs = 1'596'448'800'500;  // Aug 3 2020, 10:00:00.5 UTC; the clock is in September
    const struct {
        const char* what;
        int points;
        std::int64_t startMs;  // -1: the row's default
        bool undatedPhoto;
    } cases[] = {{"two points stored", 2, -1, false},
                 {"nothing stored", 0, -1, false},
                 {"a photo without a time", 0, -1, true},
                 {"its start and nothing else", 0, kFirstPointMs - 500, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = folder / c.what / "Documents";
        std::int32_t id = -1;
        {
            ThreadsafeDBModule db(dir.string());
            const std::int32_t rider = db.createLocalUser();
            db.setStdUser(rider);
            auto ride = std::make_shared<KVSession>();
            ride->setActive(true);
            ride->setStartUnixTimeStampInMilliseconds(c.startMs);
            db.saveNewSessionForUserID(ride, rider);
            id = ride->lokalSessionID();
            if (c.undatedPhoto) {
                auto photo = std::make_shared<KVGeoImage>();
                photo->setSessionId(id);
                photo->setTimestamp(platform::Date{0.0});
                ASSERT_TRUE(db.saveGeoImageData(photo));
            }
            for (int i = 0; i < c.points; ++i) {
                auto p = std::make_shared<KVLocation>();
                p->setLatitude(48.0f + 0.003f * static_cast<float>(i));
                p->setLongitude(11.0f);
                p->setUnixTimeStampInMilliseconds(kFirstPointMs + i * 60'000);
                p->setSessionDurationInMilliseconds(i * 60'000);
                p->setDistanceInMeter(static_cast<float>(i * 300));
                db.storeGPSPosition(p, id);
            }
            db.flushPendingWrites();
        }
        startOn(dir);
        auto db = DBModule::globalDBModule();
        auto sessions = SessionModule::sharedSessionModule();
        if (c.points == 0) {
            settle(15);  // longer than the question's countdown
            EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
            EXPECT_FALSE(sessions->sessionValid());
            EXPECT_EQ(db->getSessionInfo(id)->lokalSessionID(), -1);
            auto history = openHistory();
            ASSERT_NE(history, nullptr);
            EXPECT_TRUE(history->sessionIds().empty());
        } else {
            auto question = ui::AlertView::topAlert();
            ASSERT_NE(question, nullptr);
            EXPECT_EQ(question->title().rfind("Old session found auto resuming in ", 0), 0u) << question->title();
            settle(2.5);
            const double closedAt = platform::MainLoop::main().now();
            touches::tapAlertButton(*question, "Close and save");
            settle();
            db->flushPendingWrites();
            const auto stored = db->getSessionInfo(id);
            EXPECT_FALSE(stored->active());
            EXPECT_EQ(stored->startUnixTimeStampInMilliseconds(), kFirstPointMs - 500);
            EXPECT_EQ(stored->endUnixTimeStampInMilliseconds(), static_cast<std::int64_t>(std::ceil(closedAt)) * 1000);
            EXPECT_EQ(db->getFullSessionData(id).back()->unixTimeStampInMilliseconds(), stored->endUnixTimeStampInMilliseconds());
            EXPECT_FLOAT_EQ(stored->distanceInMeter(), 300);

            // The History list as the rider sees it: the ride under August, not a ride of 1970.
            auto history = openHistory();
            ASSERT_NE(history, nullptr);
            window->layoutIfNeeded();
            std::vector<std::string> months;
            std::vector<std::int32_t> rides;
            for (ui::TableViewCell* cell : history->tableView()->visibleCells()) {
                if (auto* month = dynamic_cast<MonthCell*>(cell)) months.push_back(month->monthLabel()->text());
                if (auto* row = dynamic_cast<SessionCell*>(cell)) rides.push_back(row->session()->lokalSessionID());
            }
            EXPECT_EQ(months, std::vector<std::string>{"Aug 2020 (1)"});
            EXPECT_EQ(rides, std::vector<std::int32_t>{id});
        }
        for (auto& a : ui::AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex(-1, false);
        testsupport::endFrameworkWork();
        resetStartUpState();
        KVFramework::resetForTesting();
    }
}

// A ride truly left open in a data folder that cannot be written: nothing of an answer could be
// stored, so no question is asked and no countdown resumes it by itself; the rider is told why,
// with the cause the Start control names, and the ride stays open as it was stored.
TEST_F(StorageFailure, ARideLeftOpenWhereNothingCanBeWrittenIsToldAndNeverResumed) {
    const fs::path data = folder / "read-only", dir = data / "Documents";
    std::int32_t id = -1;
    {
        ThreadsafeDBModule db(dir.string());
        const std::int32_t rider = db.createLocalUser();
        db.setStdUser(rider);
        auto ride = std::make_shared<KVSession>();
        ride->setStartUnixTimeStampInMilliseconds(1'596'448'800'000);
        ride->setActive(true);
        db.saveNewSessionForUserID(ride, rider);
        id = ride->lokalSessionID();
        ride->setDurationInMilliseconds(60'000);
        db.updateSession(ride);
        db.flushPendingWrites();
    }
    testsupport::ReadOnlyPlace locked(dir);
    if (!locked.made()) CANNOT_RUN_HERE() << locked.why();
    startOn(dir);
    const std::string why = DBModule::globalDBModule()->cannotWriteReason();
    ASSERT_FALSE(why.empty());
    auto* tab = rideTab();
    ASSERT_NE(tab, nullptr);
    std::vector<std::string> titles;
    for (const auto& shown : ui::AlertView::visibleAlerts()) titles.push_back(shown->title());
    EXPECT_EQ(titles, (std::vector<std::string>{"A session was left open", "No ride can be recorded"}));
    for (int shown = 0; shown < 4 && ui::AlertView::topAlert(); ++shown) {
        auto alert = ui::AlertView::topAlert();
        EXPECT_NE(alert->message().find(why.substr(1)), std::string::npos) << alert->message();
        if (alert->title() == "A session was left open")
            EXPECT_NE(alert->message().find("is not resumed, closed or deleted"), std::string::npos) << alert->message();
        touches::tapAlertButton(*alert, "OK");
    }
    settle(20);  // longer than the question's countdown
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
    EXPECT_FALSE(SessionModule::sharedSessionModule()->sessionValid());
    EXPECT_FALSE(tab->startButton().isHidden());
    auto stored = DBModule::globalDBModule()->getSessionInfo(id);
    EXPECT_TRUE(stored->active());
    EXPECT_EQ(stored->durationInMilliseconds(), 60'000);
}

// A copy of a data folder taken while the program ran, without its log's index (as a backup that
// skips it leaves it), on a read-only mount: the ride finished before the copy has its end and its
// last point only in the log. The start says only that no ride can be recorded: nothing is offered
// to resume, and the History lists the ride whole.
TEST_F(StorageFailure, ACopyWithoutTheLogsIndexShowsItsFinishedRideWholeAndOffersNothing) {
    const fs::path running = folder / "running" / "Documents", copy = folder / "copy" / "Documents";
    constexpr std::int64_t kStart = 1'700'000'000'000, kEnd = kStart + 1'800'000;
    std::int32_t ride = -1;
    {
        ThreadsafeDBModule db(running.string());
        const std::int32_t rider = db.createLocalUser();
        db.setStdUser(rider);
        auto r = std::make_shared<KVSession>();
        r->setStartUnixTimeStampInMilliseconds(kStart);
        db.saveNewSessionForUserID(r, rider);
        ride = r->lokalSessionID();
        auto point = [](int second) {
            auto p = std::make_shared<KVLocation>();
            p->setLatitude(47.0f);
            p->setLongitude(13.0f + second * 1e-4f);
            p->setSessionDurationInMilliseconds(second * 1000);
            return p;
        };
        std::vector<std::shared_ptr<KVLocation>> points;
        for (int second = 1; second <= 29; ++second) points.push_back(point(second));
        ASSERT_TRUE(db.storeGPSPositionsChecked(points, ride));
        // Written back into the file: what follows lies in the log only.
        ASSERT_EQ(RawDB((running / DBModule::kFileName).string()).value("PRAGMA wal_checkpoint"), "0");
        ASSERT_TRUE(db.storeGPSPositionsChecked({point(30)}, ride));
        r->setActive(false);
        r->setEndUnixTimeStampInMilliseconds(kEnd);
        r->setDistanceInMeter(12000);
        r->setDurationInMilliseconds(kEnd - kStart);
        ASSERT_TRUE(db.updateSessionChecked(r));
        fs::create_directories(copy);
        for (const char* suffix : {"", "-wal"}) {
            const std::string name = std::string(DBModule::kFileName) + suffix;
            fs::copy_file(running / name, copy / name);
        }
    }
    testsupport::ReadOnlyView view((folder / "copy").string());
    if (!view.made()) CANNOT_RUN_HERE() << "no read-only mount can be made here: " << view.why();

    startOn(fs::path(view.path()) / "Documents");
    settle(12);  // longer than an offer to resume counts down
    std::vector<std::string> titles;
    for (const auto& a : ui::AlertView::visibleAlerts()) titles.push_back(a->title());
    ASSERT_EQ(titles, std::vector<std::string>{"No ride can be recorded"});
    touches::tapAlertButton(*ui::AlertView::topAlert(), "OK");
    EXPECT_FALSE(SessionModule::sharedSessionModule()->sessionValid());

    auto history = openHistory();
    ASSERT_TRUE(history);
    ASSERT_EQ(history->sessionIds(), std::vector<std::int32_t>{ride});
    const auto& shown = history->sessionArray().front().front();
    EXPECT_FALSE(shown->active());
    EXPECT_EQ(shown->endUnixTimeStampInMilliseconds(), kEnd);
    EXPECT_FLOAT_EQ(shown->distanceInMeter(), 12000);
    EXPECT_EQ(DBModule::globalDBModule()->getFullSessionData(ride).size(), 30u);
}

// A data folder made before the disk filled up and never used: no inode is left for the ride
// database's folder (on ext4 a new folder needs a block of its own), nor for the caches. The rider
// is not asked to start the program anew: Start names the full disk, and once there is room the
// next Start records, as the local user the rider chose to be, spoken by the voice coach and with
// the elevation tiles of the road, as after a start with room.
TEST_F(StorageFailure, ANeverUsedFolderOnAFullDiskRecordsOnceThereIsRoomWithoutANewStart) {
    testsupport::SmallDisk disk("nr_inodes=64");
    if (!disk.mounted()) CANNOT_RUN_HERE() << "no small file system can be mounted here: " << disk.why();
    const fs::path data = fs::path(disk.path()) / "data";
    fs::create_directories(data);
    disk.fillWithFiles();
    std::error_code full;
    ASSERT_FALSE(fs::create_directory(data / "probe", full));  // no inode left
    platform::Paths::setDataDir(data.string());

    testsupport::AudioWorld audio;  // what is heard, in a folder off the full disk
    platform::TrackReadResult read = platform::readTrackFile(std::string(FENNOWLARK_SHARED_RIDES) + "/ride-10km.gpx");
    ASSERT_TRUE(read.ok());
    const platform::TrackPoint first = read.track.points.front();
    platform::MainLoop::main().useVirtualClock(static_cast<std::int64_t>(first.time * 1000.0));
    auto positions = platform::TrackReplay::make(std::move(read.track));
    ASSERT_TRUE(positions);
    positions->install();
    struct Uninstall {
        platform::TrackReplay& replay;
        ~Uninstall() {
            replay.stop();
            replay.uninstall();
        }
    } uninstall{*positions};
    // The application's own settings: the countdown of every start, spoken.
    auto appSettings = std::make_shared<FennowlarkSettings>();
    appSettings->setLastSportType(KVSportTypesHelper::kSportTypeCycling);
    appSettings->setLiveTrackingMode(0);
    appSettings->setCountdownOnStartEnabled(true);
    appSettings->setCountdownDuration(5);
    FrameworkManager::setSettingsSource({[appSettings] { return std::static_pointer_cast<KVFrameworkSettings>(appSettings); },
                                         [](KVFrameworkSettings&) {}});

    startOn(data / "Documents");
    EXPECT_EQ(DBModule::globalDBModule()->cannotWriteReason(), "");
    // No "No ride can be recorded" asking for a new start (a web request of the start-up may be
    // told "No Connection" meanwhile: no service answers here).
    for (const auto& shown : ui::AlertView::visibleAlerts())
        EXPECT_EQ(shown->message().find("started anew"), std::string::npos) << shown->title() << ": " << shown->message();
    auto elevation = KVElevationModule::sharedKVElevationModule();
    ASSERT_TRUE(elevation);
    auto tiles = elevation->tileManager();
    EXPECT_FALSE(tiles->hasDatabase());
    tiles::Relay relay;
    tiles->setRelayBaseUrlProvider([url = relay.server.baseUrl() + "/"] { return url; });
    positions->start();
    settle(8);

    // Start, and its countdown: refused for the disk's own reason.
    auto* tab = rideTab();
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(FrameworkManager::sharedFrameworkManager()->currentUser(), nullptr);  // none could be stored
    touches::tapView(*window, tab->startButton());
    settle(6);
    auto refused = tab->storageFailedAlertView();
    ASSERT_TRUE(refused && refused->isVisible());
    EXPECT_EQ(refused->message(), "No space left on device. Nothing of this session is recorded.");
    touches::tapAlertButton(*refused, "OK");
    settle();
    auto sessions = SessionModule::sharedSessionModule();
    EXPECT_FALSE(sessions->sessionValid());

    // Room, and Start again: the countdown is spoken, and the ride records as the local user.
    disk.makeRoom();
    const std::size_t heardBefore = audio.played().size();
    touches::tapView(*window, tab->startButton());
    settle(6);
    ASSERT_TRUE(sessions->sessionValid());
    auto ride = sessions->curSession();
    ASSERT_GT(ride->lokalSessionID(), 0);
    auto db = DBModule::globalDBModule();
    auto user = FrameworkManager::sharedFrameworkManager()->currentUser();
    ASSERT_TRUE(user);
    EXPECT_TRUE(user->isLocal());
    EXPECT_EQ(db->getSessionIDsFromUser(user->userId()), std::vector<std::int32_t>{ride->lokalSessionID()});

    // Ten minutes on: the kilometres are spoken, and the road's tiles are downloaded and kept.
    settle(600);
    std::vector<std::string> heard;
    for (const auto& s : audio.played()) heard.push_back(s.name);
    ASSERT_GE(heard.size(), heardBefore);
    heard.erase(heard.begin(), heard.begin() + static_cast<std::ptrdiff_t>(heardBefore));
    const auto started = std::find(heard.begin(), heard.end(), "sessionStarted");
    EXPECT_TRUE(started != heard.end()) << ::testing::PrintToString(heard);
    EXPECT_TRUE(std::find(heard.begin(), started, "3") != started) << "the countdown: " << ::testing::PrintToString(heard);
    EXPECT_GE(std::count(started, heard.end(), "distance"), 1) << ::testing::PrintToString(heard);
    tiles->waitUntilDownloadsFinished();
    EXPECT_TRUE(tiles->hasDatabase());
    EXPECT_GT(relay.server.requestCount(), 0u);
    const auto last = ride->locationArray().back();
    const KVElevationTile under = tiles->srtm3()->tileForLatitudeAndLongitude(last->latitude(), last->longitude());
    EXPECT_TRUE(tiles->isTileXTileYAvailableInTileSet(under.x(), under.y(), *tiles->srtm3()));

    sessions->stopSession();
    settle();
    db->flushPendingWrites();
    EXPECT_GT(db->getFullSessionData(ride->lokalSessionID()).size(), 100u);
    EXPECT_FALSE(db->getSessionInfo(ride->lokalSessionID())->active());
}

TEST_F(StorageFailure, ASecondProgramOnTheFolderOnlyOffersToQuit) {
    window = std::make_shared<ui::Window>();
    int quits = 0;
    ui::Application::shared().setQuitHandler([&quits] { ++quits; });
    showDataFolderInUse(window, "cannot use the data folder \"/d\": it is in use by another fennowlark (process 7)");
    platform::MainLoop::main().runUntilIdle();  // the window's loop runs
    auto alert = ui::AlertView::topAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->window(), window.get());
    EXPECT_EQ(alert->message(), "Cannot use the data folder \"/d\": it is in use by another fennowlark (process 7)");
    ASSERT_EQ(alert->numberOfButtons(), 1);
    touches::tapAlertButton(*alert, "Quit");
    EXPECT_EQ(quits, 1);
    ui::Application::shared().setQuitHandler(nullptr);
}

// Damage inside a database the open accepted: nothing at the start, as nothing met it; the first
// operation that meets it - here the History's delete of the ride on the damaged page, by a
// swipe - tells it once, a console line and one alert, and the delete says it failed: the ride
// stays in the list, whole. Nothing is set aside.
TEST_F(StorageFailure, DamageMetLaterIsToldOnceAndTheDeleteThatMetItSaysSo) {
    const fs::path dir = folder / "Documents";
    const fs::path file = dir / DBModule::kFileName;
    std::int32_t ride = -1;
    {
        ThreadsafeDBModule db(dir.string());
        db.setStdUser(db.createLocalUser());
        auto r = std::make_shared<KVSession>();
        r->setStartUnixTimeStampInMilliseconds(1'700'000'000'000);
        db.saveNewSessionForUserID(r, db.getStdUserId());
        ride = r->lokalSessionID();
        std::vector<std::shared_ptr<KVLocation>> points;
        for (int s = 1; s <= 600; ++s) {
            points.push_back(std::make_shared<KVLocation>());
            points.back()->setSessionDurationInMilliseconds(s * 1000);
        }
        ASSERT_TRUE(db.storeGPSPositionsChecked(points, ride));
        r->setActive(false);
        ASSERT_TRUE(db.updateSessionChecked(r));
    }
    damageLeafPage(file.string(), "GPS_DATA", 1);

    testing::internal::CaptureStderr();
    startOn(dir);
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
    ASSERT_NE(rideTab(), nullptr);
    auto history = openHistory();
    ASSERT_EQ(history->sessionIds(), std::vector<std::int32_t>{ride});
    auto deleteByASwipe = [&] {
        touches::swipeRow(*history->tableView(), {0, 1});
        touches::tapDeleteButton(*history->tableView(), {0, 1});
        settle();
    };

    deleteByASwipe();
    std::vector<std::string> titles;
    for (const auto& a : ui::AlertView::visibleAlerts()) titles.push_back(a->title());
    EXPECT_EQ(titles, (std::vector<std::string>{"The session could not be deleted", "Ride database damaged"}));
    auto damage = ui::AlertView::topAlert();
    EXPECT_NE(damage->message().find(file.string()), std::string::npos) << damage->message();
    EXPECT_EQ(damage->window(), window.get());
    EXPECT_EQ(history->sessionIds(), std::vector<std::int32_t>{ride});
    while (auto a = ui::AlertView::topAlert()) touches::tapAlertButton(*a, "OK");

    // Once a run: another delete that meets it says only that it failed.
    deleteByASwipe();
    titles.clear();
    for (const auto& a : ui::AlertView::visibleAlerts()) titles.push_back(a->title());
    EXPECT_EQ(titles, std::vector<std::string>{"The session could not be deleted"});
    const std::string console = testing::internal::GetCapturedStderr();
    const std::string line = "fennowlark: the ride database \"" + file.string() + "\" is damaged";
    EXPECT_EQ(console.find(line), console.rfind(line)) << console;
    EXPECT_NE(console.find(line), std::string::npos) << console;
    EXPECT_FALSE(fs::exists(file.string() + ".corrupt"));
    RawDB raw(file.string());
    EXPECT_EQ(raw.count("gps_data", "session_id = " + std::to_string(ride)), 600);
}

// A ride entered by hand on a never-used folder of a full disk: not stored, the rider is told
// the disk's reason and keeps what was entered; once there is room the same Save stores it, as
// the local user's ride the rider chose to be, and the History shows it. All through touches.
TEST_F(StorageFailure, ARideEnteredByHandOnAFullNeverUsedFolderIsToldAndOnceThereIsRoomIsTheLocalUsers) {
    testsupport::SmallDisk disk("nr_inodes=64");
    if (!disk.mounted()) CANNOT_RUN_HERE() << "no small file system can be mounted here: " << disk.why();
    const fs::path data = fs::path(disk.path()) / "data";
    fs::create_directories(data);
    disk.fillWithFiles();
    platform::Paths::setDataDir(data.string());
    startOn(data / "Documents");
    ASSERT_NE(rideTab(), nullptr);
    auto history = openHistory();
    auto tap = [&](const ui::View& v) {
        touches::tapView(*window, v);
        settle();
    };

    // History -> Add Session (the list turned until the footer is in sight), 3 on the distance
    // wheel, Save, and "Save" without a duration.
    ui::Button* add = nullptr;
    for (const auto& v : history->footerView()->subviews())
        if (auto* b = dynamic_cast<ui::Button*>(v.get()); b && b->currentTitle() == "Add Session") add = b;
    ASSERT_NE(add, nullptr);
    auto& table = *history->tableView();
    const ui::Point over = table.convertPointTo(table.bounds().center(), nullptr);
    for (int turns = 0; turns < 100; ++turns) {
        window->layoutIfNeeded();
        if (add->convertRectTo(add->bounds(), nullptr).maxY() <= table.convertRectTo(table.bounds(), nullptr).maxY()) break;
        if (!window->sendWheel(over, -1)) break;
    }
    tap(*add);
    auto* entryNav = dynamic_cast<ui::NavigationController*>(history->presentedViewController());
    ASSERT_NE(entryNav, nullptr);
    auto* entry = dynamic_cast<AddSessionTableViewController*>(entryNav->topViewController());
    ASSERT_NE(entry, nullptr);
    const std::shared_ptr<KVSession> ride = entry->session();
    touches::tapRow(*entry->tableView(), {1, 0});
    settle();
    auto& pickers = *entry->valuePickers();
    touches::turnWheelTo(*pickers.distancePicker(), 0, 3);
    tap(*pickers.toolbar()->viewForItem(3));  // Done
    const std::string entered = entry->distanceValue()->text();
    auto save = [&] {
        tap(*entryNav->navigationBar().rightViews().front());
        auto question = ui::AlertView::topAlert();
        ASSERT_TRUE(question);
        touches::tapAlertButton(*question, "Save");
        settle();
    };
    save();
    auto told = ui::AlertView::topAlert();
    ASSERT_TRUE(told);
    EXPECT_EQ(told->title(), "The session could not be saved");
    EXPECT_EQ(told->message().rfind("No space left on device. ", 0), 0u) << told->message();
    EXPECT_EQ(ride->lokalSessionID(), -1);
    EXPECT_EQ(history->presentedViewController(), entryNav);
    EXPECT_EQ(entry->distanceValue()->text(), entered);
    touches::tapAlertButton(*told, "OK");
    settle();

    // Room, and the same Save again: stored, the local user's, and listed.
    disk.makeRoom();
    save();
    ASSERT_GT(ride->lokalSessionID(), 0) << (ui::AlertView::topAlert() ? ui::AlertView::topAlert()->message() : "");
    settle();
    auto db = DBModule::globalDBModule();
    auto user = FrameworkManager::sharedFrameworkManager()->currentUser();
    ASSERT_TRUE(user);
    EXPECT_TRUE(user->isLocal());
    EXPECT_EQ(db->getSessionIDsFromUser(user->userId()), std::vector<std::int32_t>{ride->lokalSessionID()});
    EXPECT_FALSE(history->presentedViewController());
    EXPECT_EQ(history->sessionIds(), std::vector<std::int32_t>{ride->lokalSessionID()});
}

// A ride left open by a killed run, answered on a disk that is full: the delete and the close the
// disk does not take are told with the system's reason, and the ride is still stored, open, as it
// was; nothing says it was deleted or closed. Once there is room, the close kept back is stored.
TEST_F(StorageFailure, AnAnswerToARideLeftOpenThatAFullDiskRefusesIsToldAndTheRideStays) {
    const struct {
        const char* answer;
        const char* title;  // of the alert that tells it
    } cases[] = {
        {"Delete", "The session could not be deleted"},
        {"Close and save", "The session could not be saved"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        testsupport::SmallDisk disk("size=16m");
        if (!disk.mounted()) CANNOT_RUN_HERE() << "no small file system can be mounted here: " << disk.why();
        const fs::path dir = fs::path(disk.path()) / "data" / "Documents";
        std::int32_t id = -1;
        {
            ThreadsafeDBModule db(dir.string());
            const std::int32_t rider = db.createLocalUser();
            db.setStdUser(rider);
            auto ride = std::make_shared<KVSession>();
            ride->setStartUnixTimeStampInMilliseconds(platform::MainLoop::main().nowMs() - 600'000);
            ride->setActive(true);
            db.saveNewSessionForUserID(ride, rider);
            id = ride->lokalSessionID();
            ride->setDurationInMilliseconds(60'000);
            db.updateSession(ride);
            db.flushPendingWrites();
        }
        {
            // The log and its index stay as a killed run leaves them, and the room kept for the
            // ends of rides was given away: the answer's write is the first to meet the full disk.
            sqlite3* h = nullptr;
            int persist = 1;
            ASSERT_EQ(sqlite3_open((dir / "database.sqlite3").c_str(), &h), SQLITE_OK);
            sqlite3_file_control(h, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
            ASSERT_EQ(sqlite3_exec(h, "SELECT count(*) FROM session_data", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(h);
            fs::remove(dir / "database.sqlite3.reserve");
        }
        disk.fillWithData();
        disk.fillWithFiles();
        startOn(dir);
        ASSERT_NE(rideTab(), nullptr);
        auto shown = [](const std::string& title) {
            for (const auto& a : ui::AlertView::visibleAlerts())
                if (a->title().rfind(title, 0) == 0) return a;
            return std::shared_ptr<ui::AlertView>();
        };
        // The ride's reload, which the question asks no one for, was refused as well: told too.
        if (auto reload = shown("The session cannot be saved")) touches::tapAlertButton(*reload, "OK");
        auto question = shown("Old session found auto resuming in");
        ASSERT_NE(question, nullptr);
        touches::tapAlertButton(*question, c.answer);
        settle();
        auto told = shown(c.title);
        ASSERT_NE(told, nullptr);
        EXPECT_NE(told->message().find("No space left on device"), std::string::npos) << told->message();
        auto db = DBModule::globalDBModule();
        auto stored = db->getSessionInfo(id);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->lokalSessionID(), id);
        EXPECT_TRUE(stored->active());
        EXPECT_EQ(stored->durationInMilliseconds(), 60'000);
        touches::tapAlertButton(*told, "OK");
        settle(15);  // past the question's countdown: nothing resumes the ride by itself
        EXPECT_EQ(shown("Old session found auto resuming in"), nullptr);
        EXPECT_FALSE(SessionModule::sharedSessionModule()->sessionValid());
        disk.makeRoom();
        EXPECT_EQ(db->getActiveSessionId(), std::string(c.answer) == "Delete" ? id : -1);
        testsupport::endFrameworkWork();
        resetStartUpState();
        KVFramework::resetForTesting();
        window.reset();
        DBModule::replaceGlobalForTesting(replaced);
        platform::MainLoop::main().runUntilIdle();
    }
}
