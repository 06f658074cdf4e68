// Rides downloaded from the stand-in web service, the rider's way: the History tab's "Download
// Sessions", "All", the download button; the service holds rides with figures no ride can
// have. They are stored without those figures, and the History totals count only what a ride
// can measure, also of a damaged ride an earlier version stored.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/database/DBTestSupport.h"
#include "app/history/HistoryViewSessionController.h"
#include "app/history/SessionCell.h"
#include "app/history/SyncSessionViewController.h"
#include "framework/core/KVFramework.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVUser.h"
#include "framework/server/KVFInternetReachabilityModule.h"
#include "framework/server/KVServerModule.h"
#include "framework/server/KVServerOperation.h"
#include "framework/social/FacebookModule.h"
#include "platform/Json.h"
#include "platform/MainLoop.h"
#include "platform/net/HttpCookieJar.h"
#include "support/WindowTouches.h"
#include "support/framework/FakeFrameworkDelegate.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "support/framework/FrameworkTestEnvironment.h"
#include "support/webservice/FakeWebService.h"
#include "support/webservice/ServiceFailures.h"
#include "ui/ActivityOverlayView.h"
#include "ui/Animation.h"
#include "ui/NavigationController.h"
#include "ui/TabBarController.h"
#include "ui/Window.h"

namespace sync_figures_test {

constexpr std::int64_t kJuly2017 = 1'500'000'000'000;  // ms; the loop's clock stands in 2020
constexpr std::int64_t kDay = 86'400'000;

class SyncSessionFigures : public testsupport::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        ui::Animation::resetAll();
        platform::HttpCookieJar::shared()->clear();
        KVServerOperation::setTimeoutForTesting(5.0);
        ASSERT_NE(service.start(), 0);
        db = openTestDB(folder.path());
        user = db->createUserLocal(false);
        db->setStdUser(user);
        testsupport::FakeWebService::User rider;
        rider.email = "rider@example.org";
        rider.password = "pw";
        riderId = service.addUser(rider);
        delegate->user->setUserId(user);
        delegate->user->setIsLocal(false);
        delegate->user->setGlobalId(riderId);
        delegate->user->setEmail(rider.email);
        delegate->user->setPassword(rider.password);
        auto framework = KVFramework::sharedKVFramework();
        framework->setServerBaseUrl(service.baseUrl());
        framework->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            delegate, settings, db,
            {KVFInternetReachabilityModule::moduleClass(), KVServerModule::moduleClass(), FacebookModule::moduleClass()});
    }
    void TearDown() override {
        platform::MainLoop::main().advance(1);  // a dismissal in flight ends before the window goes
        window.reset();
        tabs.reset();
        history.reset();
        db.reset();
        ui::Animation::resetAll();
        KVServerOperation::setTimeoutForTesting(0);
        FrameworkTest::TearDown();
        service.stop();
    }

    // A ride of the service: a sound one, its figures replaced by `figures`.
    platform::Value serviceRide(std::int64_t id, int day, const char* figures) const {
        platform::Value ride = platform::Dictionary{{"id", id},
                                                    {"userId", riderId},
                                                    {"startTime", kJuly2017 + day * kDay},
                                                    {"endTime", kJuly2017 + day * kDay + 3'900'000},
                                                    {"updatedAt", kJuly2017 + day * kDay + 4'000'000},
                                                    {"sportTypeId", 3},
                                                    {"duration", 3'600'000},
                                                    {"distance", 20000},
                                                    {"elevationGain", 200}};
        const platform::Value replaced = platform::json::parse(figures).value();
        for (const auto& [key, value] : *replaced.asDictionary()) ride.set(key, value);
        return ride;
    }
    void showHistory() {
        history = std::make_shared<HistoryViewSessionController>();
        history->registerNotifications();
        tabs = std::make_shared<ui::TabBarController>();
        tabs->setViewControllers({std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>()),
                                  std::make_shared<ui::NavigationController>(history)});
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
        window->setRootViewController(tabs);
        window->makeKeyAndVisible();
        tabs->setSelectedIndex(1);
        platform::MainLoop::main().advance(1);
        window->layoutIfNeeded();
    }
    ui::Button* footerButton(const std::string& title) const {
        for (const auto& v : history->footerView()->subviews())
            if (auto* b = dynamic_cast<ui::Button*>(v.get()); b && b->currentTitle() == title) return b;
        return nullptr;
    }
    // The footer's "Download Sessions" (the list turned until it is in sight), "All" and the
    // download button, by touch.
    void downloadAll() {
        ui::Button* download = footerButton("Download Sessions");
        ASSERT_NE(download, nullptr);
        window->layoutIfNeeded();
        const auto& table = *history->tableView();
        const ui::Point over = table.convertPointTo(table.bounds().center(), nullptr);
        const float listFoot = table.convertRectTo(table.bounds(), nullptr).maxY();
        for (int turns = 0; turns < 100 && download->convertRectTo(download->bounds(), nullptr).maxY() > listFoot; ++turns) {
            ASSERT_TRUE(window->sendWheel(over, -1));
            window->layoutIfNeeded();
        }
        touches::tapView(*window, *download);
        platform::MainLoop::main().advance(1);
        auto* nav = dynamic_cast<ui::NavigationController*>(tabs->presentedViewController());
        ASSERT_NE(nav, nullptr);
        auto* sync = dynamic_cast<SyncSessionViewController*>(nav->topViewController());
        ASSERT_NE(sync, nullptr);
        window->layoutIfNeeded();
        touches::tapRow(*sync->tableView(), ui::IndexPath{0, 3});  // "All"
        EXPECT_EQ(sync->selectedTimeframe(), SyncSessionViewController::All);
        touches::tapRow(*sync->tableView(), ui::IndexPath{1, 0});  // "Download Sessions from Server"
    }
    std::shared_ptr<KVSession> stored(std::int64_t serverId) const {
        return db->getSessionInfo(db->getSessionIdForGlobalSessionId(serverId));
    }

    TempDir folder;
    testsupport::FakeWebService service;
    std::uint64_t riderId = 0;
    std::shared_ptr<ThreadsafeDBModule> db;
    std::int32_t user = -1;
    std::shared_ptr<testsupport::FakeFrameworkDelegate> delegate = std::make_shared<testsupport::FakeFrameworkDelegate>();
    std::shared_ptr<testsupport::FakeFrameworkSettings> settings = std::make_shared<testsupport::FakeFrameworkSettings>();
    std::shared_ptr<HistoryViewSessionController> history;
    std::shared_ptr<ui::TabBarController> tabs;
    std::shared_ptr<ui::Window> window;
};

// The download's wait ends however the service fails (no network, a service that accepts and
// never answers, a 500), on the list request and on a ride's own: the screen closes and the
// window says "Download failed". A try's time limit is shortened for the failing request.
TEST_F(SyncSessionFigures, TheDownloadWaitEndsHoweverTheServiceFails) {
    ASSERT_TRUE(service.loadDataJson(platform::Dictionary{{"rides", platform::Array{serviceRide(901, 0, "{}")}}}));
    showHistory();
    for (const std::string path : {"POST /runsessions/synclist", "POST /runsessions/v2/901/details"}) {
        for (testsupport::ServiceFailure failure : testsupport::everyServiceFailure()) {
            // Without a network the list request is the one that fails.
            if (testsupport::isNoNetwork(failure) && path != "POST /runsessions/synclist") continue;
            SCOPED_TRACE(path + ": " + testsupport::nameOf(failure));
            testsupport::failService(failure, service, path);
            KVServerOperation::setTimeoutForTesting(1.0);
            downloadAll();
            if (HasFatalFailure()) return;
            ASSERT_NE(tabs->presentedViewController(), nullptr);
            ASSERT_TRUE(platform::MainLoop::main().runUntil(
                [&] {
                    platform::MainLoop::main().advance(0.05);
                    return tabs->presentedViewController() == nullptr;
                },
                30))
                << "the download's wait did not end";
            auto overlay = ui::ActivityOverlayView::overlayIn(*window);
            ASSERT_NE(overlay, nullptr);
            EXPECT_EQ(overlay->kind(), ui::ActivityOverlayView::Kind::Error);
            EXPECT_EQ(overlay->text(), "Download failed");
            EXPECT_EQ(db->getSessionIdForGlobalSessionId(901), -1);  // nothing stored
            KVServerOperation::setTimeoutForTesting(5.0);
            testsupport::mendService(service, path);
            platform::MainLoop::main().runUntil([&] { return service.heldRequests() == 0; }, 10);
            platform::MainLoop::main().advance(5);  // the message fades
        }
    }
}

TEST_F(SyncSessionFigures, DamagedFiguresAreStoredAsMissingAndTheTotalsCountOnlyWhatIsSound) {
    ASSERT_TRUE(service.loadDataJson(platform::Dictionary{
        {"rides", platform::Array{
                      serviceRide(901, 0, "{}"),
                      serviceRide(902, 1, R"({"distance": 1e39, "duration": 1800000, "elevationGain": 50})"),
                      serviceRide(903, 2, R"({"distance": -31100, "duration": -3600000, "elevationGain": -20})"),
                      serviceRide(904, 3, R"({"distance": 1e30, "duration": 99999999999, "elevationGain": 1e30,
                                            "calories": 2147483647, "speedData": {"max": 1e39},
                                            "heartRateData": {"avg": 2147483647, "max": -2147483648}})"),
                      serviceRide(905, 4, R"({"endTime": 1500000000000})"),  // ends before it starts
                  }}}));
    // A ride an earlier version stored from such an answer, figures and all.
    auto old = std::make_shared<KVSession>();
    old->setStartUnixTimeStampInMilliseconds(kJuly2017 + 5 * kDay);
    old->setDistanceInMeter(INFINITY);
    old->setDurationInMilliseconds(-3'600'000);
    old->setElevationGain(-50);
    ASSERT_GT(db->insertNewSessionForUser(old, user), 0);

    showHistory();
    downloadAll();
    ASSERT_TRUE(platform::MainLoop::main().runUntil([&] { return history->sessionIds().size() == 6; }, 30));

    // Stored without what no ride can be.
    struct Stored {
        std::int64_t id;
        float distance;
        std::int32_t duration, ascent;
    };
    for (const Stored& s : {Stored{901, 20000, 3600000, 200}, Stored{902, 0, 1800000, 50}, Stored{903, 0, 0, 0},
                            Stored{904, 0, 0, 0}, Stored{905, 20000, 3600000, 200}}) {
        SCOPED_TRACE(s.id);
        auto ride = stored(s.id);
        ASSERT_TRUE(ride);
        EXPECT_EQ(ride->distanceInMeter(), s.distance);
        EXPECT_EQ(ride->durationInMilliseconds(), s.duration);
        EXPECT_EQ(ride->upwardInMeter(), s.ascent);
    }
    auto wild = stored(904);
    EXPECT_EQ(wild->maxSpeedInMeterPerSecond(), 0);
    EXPECT_EQ(wild->kCalOverride(), -1);
    EXPECT_EQ(wild->avgHeartRate(), -1);
    EXPECT_EQ(wild->maxHeartRate(), -1);
    EXPECT_EQ(stored(905)->endUnixTimeStampInMilliseconds(), -1);
    EXPECT_EQ(stored(905)->pauseInMilliseconds(), 0);

    // The totals: the sound rides and the sound figures of the others.
    const auto& o = history->overallStatistics();
    EXPECT_EQ(o.numberOfSessions, 6);
    EXPECT_FLOAT_EQ(o.distanceInMeter, 40000);
    EXPECT_EQ(o.durationInMilliseconds, 9'000'000);
    EXPECT_EQ(o.upwardInMeter, 450);
    ASSERT_EQ(history->monthDistances().size(), 1u);
    EXPECT_FLOAT_EQ(history->monthDistances()[0], 40000);
    EXPECT_EQ(history->overallSessionsLabel()->text(), "6");
    EXPECT_EQ(history->overallDurationLabel()->text(), "02:30:00");
    EXPECT_EQ(history->overallElevationLabel()->text(), "450 m");
    EXPECT_EQ(history->overallDistanceLabel()->text().find("inf"), std::string::npos);

    // The downloaded rides' rows read no infinite or negative figure.
    for (int row = 1; row <= 6; ++row) {
        auto cell = history->tableViewCellForRowAtIndexPath(*history->tableView(), ui::IndexPath{0, row});
        auto& ride = dynamic_cast<SessionCell&>(*cell);
        if (ride.session()->globalSessionID() < 0) continue;  // the earlier version's
        SCOPED_TRACE(ride.session()->globalSessionID());
        for (const auto& label : {ride.distanceLabel(), ride.durationLabel(), ride.elevationLabel()}) {
            EXPECT_EQ(label->text().find("inf"), std::string::npos) << label->text();
            EXPECT_EQ(label->text().find('-'), std::string::npos) << label->text();
        }
    }
}

// A download stops at the first ride the phone cannot read, as every failed request stops the
// requests queued behind it; the rides stored before it show in the History at once, each time.
TEST_F(SyncSessionFigures, RidesStoredBeforeAnUnreadableRideShowAtOnce) {
    showHistory();
    EXPECT_TRUE(history->emptyHistoryView()->superview());
    struct Case {
        const char* what;
        const char* answer;  // of the fourth ride asked for
    };
    const Case cases[] = {
        {"not a number", R"({"runSessions": {"id": %lld, "startTime": 1500000000000, "distance": NaN}})"},
        {"past every double", R"({"runSessions": {"id": %lld, "startTime": 1500000000000, "distance": 1e400}})"},
        {"an id past 64 bits", R"({"runSessions": {"id": 18446744073709551616, "startTime": 1500000000000}})"},
    };
    std::size_t shown = 0;
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        SCOPED_TRACE(cases[c].what);
        // Three good rides, the unreadable one, and one more that the stop leaves on the service.
        const std::int64_t first = 910 + 10 * std::int64_t(c);
        platform::Array rides;
        for (std::int64_t id = first; id < first + 5; ++id) rides.push_back(serviceRide(id, int(id - first + 3 * c), "{}"));
        ASSERT_TRUE(service.loadDataJson(platform::Dictionary{{"rides", rides}}));
        char answer[256];
        std::snprintf(answer, sizeof answer, cases[c].answer, static_cast<long long>(first + 3));
        service.script("POST /runsessions/v2/" + std::to_string(first + 3) + "/details",
                       testsupport::FakeWebService::Scripted::answered(200, answer));

        downloadAll();
        shown += 3;
        ASSERT_TRUE(platform::MainLoop::main().runUntil([&] { return history->sessionIds().size() == shown; }, 30));
        platform::MainLoop::main().advance(1);
        EXPECT_EQ(tabs->presentedViewController(), nullptr);
        EXPECT_EQ(history->overallSessionsLabel()->text(), std::to_string(shown));
        EXPECT_FALSE(history->emptyHistoryView()->superview());
        for (std::int64_t id = first; id < first + 5; ++id) EXPECT_EQ(db->getSessionIdForGlobalSessionId(id) > 0, id < first + 3) << id;
        // What the stop left goes, so that the next download asks only for its own rides.
        service.withStore([&](auto& store) {
            store.rides.erase(first + 3);
            store.rides.erase(first + 4);
        });
    }
    // The month the rides fall in lists them all.
    ASSERT_EQ(history->tableView()->numberOfSections(), 1);
    EXPECT_EQ(history->tableView()->numberOfRowsInSection(0), int(shown) + 1);
}

// The service refuses the download at once: the screen closes, and "Download failed" stays over
// the History it uncovers, above everything, for a good second before it fades.
TEST_F(SyncSessionFigures, AQuicklyFailedDownloadSaysSoOverTheHistory) {
    service.script("POST /runsessions/synclist", testsupport::FakeWebService::Scripted::answered(500));
    showHistory();
    downloadAll();
    std::shared_ptr<ui::ActivityOverlayView> message;
    ASSERT_TRUE(platform::MainLoop::main().runUntil([&] { return bool(message = ui::ActivityOverlayView::overlayIn(*window)); }, 30));
    platform::MainLoop::main().advance(0.5);  // the screen's way out
    window->layoutIfNeeded();
    ASSERT_EQ(tabs->presentedViewController(), nullptr);
    EXPECT_EQ(message->kind(), ui::ActivityOverlayView::Kind::Error);
    EXPECT_EQ(message->text(), "Download failed");
    for (double shown : {0.0, 0.9}) {
        SCOPED_TRACE(shown);
        platform::MainLoop::main().advance(shown);
        ASSERT_EQ(message->superview(), window.get());
        EXPECT_EQ(window->subviews().back(), message) << "above the History";
        EXPECT_EQ(message->alpha(), 1);
        EXPECT_FALSE(message->isHidden());
    }
    platform::MainLoop::main().advance(1);
    EXPECT_EQ(message->superview(), nullptr) << "faded away";
    EXPECT_TRUE(history->emptyHistoryView()->superview());
}

}  // namespace sync_figures_test
