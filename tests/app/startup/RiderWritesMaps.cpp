// Rows of the rider's writes: routes kept for use, offline maps, the map options.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "RiderWrites.h"
#include "app/database/DBModule.h"
#include "app/login/KVLoginModuleViewController.h"
#include "app/login/KVLoginStartViewController.h"
#include "app/login/KVLoginViewController.h"
#include "app/map/KVUMapView.h"
#include "app/map/offline/KVMapDownloader.h"
#include "app/map/offline/KVOfflineTileDatabase.h"
#include "app/ride/MainViewController.h"
#include "app/ride/SwitchViewController.h"
#include "app/routes/DownloadOfflineMapsViewController.h"
#include "app/routes/KVUMapOptionsViewController.h"
#include "app/routes/KVURouteMapView.h"
#include "app/routes/KVURoutesDetailViewController.h"
#include "app/routes/KVURoutesMainViewController.h"
#include "app/settings/FennowlarkSettings.h"
#include "app/settingskit/VESKAppSettingsViewController.h"
#include "app/settingskit/VESKSettingsReader.h"
#include "app/settingskit/VESKSpecifier.h"
#include "app/settingsscreens/SportTypeTableViewController.h"
#include "framework/core/KVFramework.h"
#include "framework/modules/KVFRouteModule.h"
#include "framework/records/KVFRouteProtocol.h"
#include "framework/routes/KVFRouteTraceLoader.h"
#include "framework/server/Converter.h"
#include "framework/server/KVFTraceConverter.h"
#include "framework/server/KVServerModule.h"
#include "framework/session/SessionModule.h"
#include "platform/Config.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/net/HttpCookieJar.h"
#include "support/ConfigOverride.h"
#include "support/WindowTouches.h"
#include "support/map/StandInTileConfig.h"
#include "support/map/TileServer.h"
#include "support/webservice/FakeWebService.h"
#include "ui/ActionSheet.h"
#include "ui/ActivityOverlayView.h"
#include "ui/AlertView.h"
#include "ui/NavigationController.h"
#include "ui/Switch.h"
#include "ui/TabBarController.h"

namespace riderwrites {

// Named: the rows of every area are built as one unit, where anonymous namespaces are one.
namespace maprows {

// Around the centre of Vienna: 12 tiles from zoom 12 to 15; the wider area holds them and more.
const KVUMapRegion kSmallArea{{48.2140, 16.3820}, {48.2040, 16.3660}};
const KVUMapRegion kWiderArea{{48.2140, 16.3980}, {48.2040, 16.3660}};

// The cycle map's bulk host, stood in for while a row runs.
struct TileHost {
    testsupport::TileServer server;
    testsupport::StandInTileConfig config{server};
};

std::int64_t storedTiles(const std::string& file = KVMapDownloader::databaseFile()) {
    auto db = KVOfflineTileDatabase::openForReading(file, nullptr);
    return db ? db->tileCount() : 0;
}

// Every tile the download went for is in the database, read back.
bool allStored(const KVMapDownloader& downloader) {
    auto db = KVOfflineTileDatabase::openForReading(KVMapDownloader::databaseFile(), nullptr);
    if (!db) return downloader.tiles().empty();
    for (const auto& tile : downloader.tiles())
        if (!db->hasTile(tile->key()).value_or(false)) return false;
    return true;
}

// The Offline Map tab with the area framed (the window has no pinch: the map is put there) and
// "Download Map" tapped through the window, until the download has ended. The screen, or null.
DownloadOfflineMapsViewController* downloadOnTheOfflineTab(RiderWrites& f, const KVUMapRegion& area) {
    f.rideTab();
    f.openTab(3);
    DownloadOfflineMapsViewController* tab = nullptr;
    if (auto* root = f.root())
        for (const auto& vc : root->mainTabBarController().viewControllers())
            if (auto* t = dynamic_cast<DownloadOfflineMapsViewController*>(vc.get())) tab = t;
    if (!tab) {
        ADD_FAILURE() << "no Offline Map tab";
        return nullptr;
    }
    ui::ActivityOverlayView::hide(*tab->view());
    // Where the map comes to rest; the rider's fingers then zoom out and back in, which the map
    // reports.
    tab->mapView()->zoomToRegion(area);
    f.window().layoutIfNeeded();
    touches::tapView(f.window(), *tab->zoomOutButton());
    touches::tapView(f.window(), *tab->zoomInButton());
    RiderWrites::settle();
    f.window().layoutIfNeeded();
    ui::View* button = tab->toolbar()->viewForItem(1);
    if (!button || !tab->downloadButton()->isEnabled()) {
        ADD_FAILURE() << "\"Download Map\" cannot be tapped: " << tab->sizeLabel()->text();
        return nullptr;
    }
    touches::tapView(f.window(), *button);
    const bool ended = platform::MainLoop::main().runUntil(
        [&] { return ui::ActivityOverlayView::overlayIn(*tab->view()) || !RiderWrites::alertTexts().empty(); }, 60);
    EXPECT_TRUE(ended) << "the download never ended";
    return tab;
}

// Stored: every tile the download went for is in the database and the end says "Downloading
// done". Not stored: the rider is told the system's reason, and nothing says done.
void expectStoredOrTold(const std::shared_ptr<KVMapDownloader>& downloader, const ui::View& overlayHost, Disk disk) {
    ASSERT_TRUE(downloader);
    auto overlay = ui::ActivityOverlayView::overlayIn(overlayHost);
    if (allStored(*downloader)) {
        EXPECT_EQ(downloader->failedTileCount(), 0);
        EXPECT_TRUE(RiderWrites::alertTexts().empty()) << ::testing::PrintToString(RiderWrites::alertTexts());
        ASSERT_TRUE(overlay);
        EXPECT_EQ(overlay->text(), "Downloading done");
        return;
    }
    EXPECT_TRUE(RiderWrites::told(disk)) << ::testing::PrintToString(RiderWrites::alertTexts());
    if (overlay) EXPECT_NE(overlay->kind(), ui::ActivityOverlayView::Kind::Done) << overlay->text();
}

// ---- routes ----

constexpr const char* kRoute = "lake";

// The route's points on the wire: a count, then 20 bytes a point.
std::string routeTrace() {
    constexpr int kPoints = 12;
    platform::Bytes block = Converter::dataForInt(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        for (float v : {16.366f + i * 0.002f, 48.204f + (i % 2) * 0.003f, 170.0f}) Converter::appendFloat(block, v);
        Converter::appendShort(block, 0);
        Converter::appendShort(block, 0);
        Converter::appendInt(block, i * 250);
    }
    return KVFTraceConverter::base64StringForData(block);
}

// The stand-in web service with the rider's account and a route the rider made, started before
// the application (the configuration names it) and kept by the fixture until the row has ended.
struct Service {
    testsupport::FakeWebService web{[] {
        testsupport::FakeWebService::Options o;
        o.appSecret = platform::Config::shared().value("appSecret");
        return o;
    }()};
    std::unique_ptr<testsupport::ConfigOverride> config;
};

std::weak_ptr<Service> gService;

std::shared_ptr<Service> service() { return gService.lock(); }

// The route's points kept by the service from the start, or only from giveTheServiceThePoints() on.
std::function<std::shared_ptr<void>()> serviceWithARoute(bool withPoints = true) {
    return [withPoints]() -> std::shared_ptr<void> {
        auto s = std::make_shared<Service>();
        EXPECT_NE(s->web.start(), 0) << "the stand-in service did not start";
        const std::uint64_t rider = s->web.addUser(testsupport::FakeWebService::User::withLogin("rider@example.org", "secret1"));
        platform::Dictionary route{{"id", kRoute},          {"name", "Lake loop"},      {"updatedAt", 1000},
                                   {"latitude", 48.204},    {"longitude", 16.366},      {"endLatitude", 48.207},
                                   {"endLongitude", 16.39}, {"distance", 2700},         {"sportTypeId", 3},
                                   {"ownerId", static_cast<std::int64_t>(rider)}};
        if (withPoints)
            route.emplace("routeTrace", platform::Dictionary{{"trace", routeTrace()}, {"version", 1}, {"count", 12}});
        EXPECT_TRUE(s->web.loadDataJson(platform::Dictionary{{"routes", platform::Array{route}}}));
        s->config = std::make_unique<testsupport::ConfigOverride>(
            std::map<std::string, std::string>{{"serverBaseUrl", s->web.baseUrl()}}, "rider-writes-maps");
        platform::HttpCookieJar::shared()->clear();
        gService = s;
        return s;
    };
}

void giveTheServiceThePoints() {
    service()->web.withStore([](testsupport::FakeWebService::Store& store) {
        store.routes[kRoute].set("routeTrace", platform::Dictionary{{"trace", routeTrace()}, {"version", 1}, {"count", 12}});
        return 0;
    });
}

bool passes(const std::function<bool()>& done, double seconds = 20);

// Nothing of the route module under way: no trace load, no web request, its queue idle.
bool routeWorkDone() {
    auto module = KVFRouteModule::sharedKVFRouteModule();
    auto server = KVServerModule::sharedKVServerModule();
    if (module) module->waitForRoutesQueue();
    return (!module || module->routeTraceLoader()->runningOperationCount() == 0) &&
           (!server || server->operationCount() == 0);
}

// What the route module still has under way when a row ends is done, and told, while the
// window is there.
struct RouteWorkEnds {
    ~RouteWorkEnds() {
        passes(routeWorkDone, 5);
        RiderWrites::settle();
    }
};

// Whether `done` comes true within `seconds` on the program's clock, the service answering on
// its own threads meanwhile.
bool passes(const std::function<bool()>& done, double seconds) {
    auto& loop = platform::MainLoop::main();
    for (double t = 0; t <= seconds; t += 0.25) {
        if (loop.runUntil(done, 0.2)) return true;
        loop.advance(0.25);
    }
    return done();
}

std::shared_ptr<KVFRouteProtocol> storedRoute(RiderWrites& f) {
    auto db = f.db();
    return db ? db->routeForGlobalRouteId(kRoute) : nullptr;
}

// What the route module does after a change: its sync, and the writes of the answer.
bool syncDone(const std::size_t syncsBefore) {
    auto module = KVFRouteModule::sharedKVFRouteModule();
    auto s = service();
    return s && s->web.requestsTo("/routes/sync").size() > syncsBefore && module && !module->isSyncing();
}

// Logs the rider in with the login screen's fields, as a rider with an account, and lets the
// Routes tab bring the rider's route (its points too, when the service has them) into the ride
// database.
void logInWithARoute(RiderWrites& f) {
    auto s = service();
    ASSERT_TRUE(s) << "no stand-in service";
    f.window().layoutIfNeeded();
    auto* module = dynamic_cast<KVLoginModuleViewController*>(f.window().rootViewController().get());
    ASSERT_TRUE(module) << "no login screen";
    touches::tapView(f.window(), *module->startViewController()->lgButton());
    RiderWrites::settle();
    f.window().layoutIfNeeded();
    ASSERT_TRUE(module->loginViewController());
    touches::tapView(f.window(), *module->loginViewController()->emailTextField());
    for (char c : std::string("rider@example.org")) f.window().sendKey(ui::Key::Character, std::string(1, c));
    f.window().sendKey(ui::Key::Return);
    for (char c : std::string("secret1")) f.window().sendKey(ui::Key::Character, std::string(1, c));
    f.window().sendKey(ui::Key::Return);
    ASSERT_TRUE(passes([&] { return f.root() != nullptr; }))
        << "no main screen after logging in: " << ::testing::PrintToString(RiderWrites::alertTexts()) << ", "
        << s->web.requestCount() << " requests";
    RiderWrites::settle();
    RiderWrites::dismissAlerts();

    const bool points = s->web.withStore([](testsupport::FakeWebService::Store& store) {
        return store.routes[kRoute]["routeTrace"].isDictionary();
    });
    f.openTab(2);
    ASSERT_TRUE(passes([&] {
        auto stored = storedRoute(f);
        const auto traces = s->web.requestsTo("/routes/lake/trace");
        return syncDone(0) && stored && !traces.empty() && traces.back().status != 0 && routeWorkDone() &&
               (!points || f.db()->binaryGPSTraceDataForRoute(stored));
    })) << "the route was not stored";
    RiderWrites::settle();
}

KVURoutesMainViewController* routesTab(RiderWrites& f) {
    auto* root = f.root();
    if (!root) return nullptr;
    for (const auto& vc : root->mainTabBarController().viewControllers())
        if (auto* nav = dynamic_cast<ui::NavigationController*>(vc.get()))
            if (!nav->viewControllers().empty())
                if (auto* main = dynamic_cast<KVURoutesMainViewController*>(nav->viewControllers().front().get())) return main;
    return nullptr;
}

// The rider's route opened from the Routes tab's "Created", its points shown. Null when it cannot
// be reached.
KVURoutesDetailViewController* openTheRoute(RiderWrites& f) {
    f.window().layoutIfNeeded();
    auto* main = routesTab(f);
    if (!main) {
        ADD_FAILURE() << "no route list in the Routes tab";
        return nullptr;
    }
    // A tab opened for the first time syncs; what it tells of that the rider reads and taps away.
    const bool firstTime = !main->isViewLoaded();
    const std::size_t syncs = service() ? service()->web.requestsTo("/routes/sync").size() : 0;
    f.openTab(2);
    if (firstTime) passes([&] { return syncDone(syncs); }, 10);
    RiderWrites::settle();
    RiderWrites::dismissAlerts();
    f.window().layoutIfNeeded();
    auto& categories = *main->myRoutesSegmentedControl();
    const ui::Rect created = categories.convertRectTo(categories.rectForSegmentAtIndex(KVURoutesMainViewController::Created), nullptr);
    f.window().tap(created.center());
    RiderWrites::settle();
    auto table = main->listViewController()->tableView();
    if (!passes([&] { return main->listViewController()->currentRoutes().size() == 1; }, 5) || !table) {
        ADD_FAILURE() << "the route is not listed";
        return nullptr;
    }
    touches::tapRow(*table, ui::IndexPath::forRow(0, 0));
    RiderWrites::settle();
    auto* detail = dynamic_cast<KVURoutesDetailViewController*>(main->navigationController()->topViewController());
    if (!detail) {
        ADD_FAILURE() << "no route detail: " << main->navigationController()->topViewController()->className() << " "
                      << ::testing::PrintToString(RiderWrites::alertTexts()) << " routes "
                      << main->listViewController()->currentRoutes().size();
        return nullptr;
    }
    passes([&] { return detail->useRouteButton()->isEnabled() || !RiderWrites::alertTexts().empty(); }, 10);
    f.window().layoutIfNeeded();
    return detail;
}

// The Routes tab tells that the route was not stored, with the system's reason.
void expectToldOfTheRoute(Disk disk) {
    bool told = false;
    for (const std::string& text : RiderWrites::alertTexts())
        told |= text.rfind("The route could not be stored: ", 0) == 0 && text.find(RiderWrites::reason(disk)) != std::string::npos;
    EXPECT_TRUE(told) << ::testing::PrintToString(RiderWrites::alertTexts());
}

// A ride started through the ride tab as a rider does: the position taken as there, every
// question of the start answered, the countdown tapped away. Whether it records.
bool aRideStarts(RiderWrites& f) {
    auto* tab = f.root() ? f.root()->mainViewController().get() : nullptr;
    auto sessions = SessionModule::sharedSessionModule();
    if (!tab || !sessions) return false;
    tab->setIsGPSAvailable(true);
    f.window().layoutIfNeeded();
    touches::tapView(f.window(), tab->startButton());
    RiderWrites::settle();
    for (int step = 0; step < 6 && !sessions->sessionValid() && !tab->storageFailedAlertView(); ++step) {
        if (auto chooser = tab->sportTypeChooser()) touches::tapRow(*chooser->tableView(), {0, 0});
        else if (auto live = tab->liveTrackingAlertView(); live && live->isVisible()) touches::tapAlertButton(*live, "No");
        else if (auto gps = tab->gpsNotAvailableAlertView(); gps && gps->isVisible()) touches::tapAlertButton(*gps, "Continue");
        else if (tab->countdownView()) f.window().tap({160, 120});  // above the countdown's options: at once
        RiderWrites::settle();
    }
    return sessions->sessionValid();
}

// The ride stopped and saved: the slide bar drawn to its end, then "Stop and save session".
void stopTheRide(RiderWrites& f) {
    auto sheet = slideToThePauseSheet(f);
    ASSERT_TRUE(sheet) << "no pause sheet";
    ASSERT_EQ(sheet->buttonTitleAtIndex(0), "Stop and save session");
    touches::tapView(f.window(), *sheet->buttonView(0));
    RiderWrites::settle();
}


// ---- the map options ----

FennowlarkSettings& appSettings() {
    return dynamic_cast<FennowlarkSettings&>(*KVFramework::sharedKVFramework()->settings());
}

// Whether the user defaults on the disk hold `value` under `key` (read anew).
bool onTheDisk(const std::string& key, const platform::Value& value) {
    platform::UserDefaults stored(platform::UserDefaults::standard().path());
    stored.reload();
    return stored.objectForKey(key) == value;
}

// The options screen shown now, or null.
KVUMapOptionsViewController* shownOptions(RiderWrites& f) {
    return dynamic_cast<KVUMapOptionsViewController*>(f.window().topMostViewController());
}

// The options over a map, opened by `open` through touches: each switch shown flipped, then
// Satellite chosen. Each is kept - the setting, on the disk too, and what the screen and `map`
// show - or goes back, told the system's reason.
void chooseTheMapOptions(RiderWrites& f, Disk disk, const KVUMapView& map, const std::function<void()>& open) {
    open();
    if (::testing::Test::HasFatalFailure()) return;
    auto* options = shownOptions(f);
    ASSERT_TRUE(options) << "no map options: " << f.window().topMostViewController()->className();
    f.window().layoutIfNeeded();
    auto table = options->mapSourceTypesTableView();
    ASSERT_TRUE(table);
    FennowlarkSettings& settings = appSettings();

    struct Option {
        const char* name;
        bool (FennowlarkSettings::*value)() const;
    };
    std::vector<Option> switches;
    if (options->displayDistanceMarkerOption()) switches.push_back({"showDistanceMarkers", &FennowlarkSettings::showDistanceMarkers});
    if (options->displayElevationGraphOption()) switches.push_back({"showElevationGraph", &FennowlarkSettings::showElevationGraph});
    ASSERT_FALSE(switches.empty());
    for (int row = 0; row < int(switches.size()); ++row) {
        const Option& option = switches[std::size_t(row)];
        SCOPED_TRACE(option.name);
        const bool before = (settings.*option.value)();
        ui::TableViewCell* cell = table->cellForRowAtIndexPath({1, row});
        ASSERT_TRUE(cell);
        auto* control = dynamic_cast<ui::Switch*>(cell->accessoryView().get());
        ASSERT_TRUE(control && control->isOn() == before);
        touches::tapView(f.window(), *control);
        RiderWrites::settle();
        if (RiderWrites::alertTexts().empty()) {
            EXPECT_EQ((settings.*option.value)(), !before);
            EXPECT_TRUE(onTheDisk(option.name, platform::Value(!before))) << "shown as kept, not on the disk";
            EXPECT_EQ(control->isOn(), !before);
            continue;
        }
        EXPECT_TRUE(RiderWrites::told(disk)) << ::testing::PrintToString(RiderWrites::alertTexts());
        EXPECT_EQ((settings.*option.value)(), before) << "the setting goes back";
        EXPECT_FALSE(onTheDisk(option.name, platform::Value(!before)));
        EXPECT_EQ(control->isOn(), before) << "the switch goes back";
        RiderWrites::dismissAlerts();
    }

    const std::int32_t before = settings.mapSourceType();
    const std::int32_t shown = map.mapSourceType();
    const auto& sources = options->mapSourceTypes();
    const auto at = std::find(sources.begin(), sources.end(), KVUMapView::kMapSourceSatellite);
    ASSERT_TRUE(at != sources.end() && before != KVUMapView::kMapSourceSatellite);
    touches::tapRow(*table, {0, int(at - sources.begin())});
    RiderWrites::settle();
    if (RiderWrites::alertTexts().empty()) {
        EXPECT_EQ(settings.mapSourceType(), KVUMapView::kMapSourceSatellite);
        EXPECT_TRUE(onTheDisk("mapSourceType", platform::Value(std::int64_t{KVUMapView::kMapSourceSatellite})))
            << "shown as kept, not on the disk";
        EXPECT_EQ(map.mapSourceType(), KVUMapView::kMapSourceSatellite);
        EXPECT_EQ(shownOptions(f), nullptr) << "the screen closes with the choice";
        return;
    }
    EXPECT_TRUE(RiderWrites::told(disk)) << ::testing::PrintToString(RiderWrites::alertTexts());
    EXPECT_EQ(settings.mapSourceType(), before) << "the setting goes back";
    EXPECT_FALSE(onTheDisk("mapSourceType", platform::Value(std::int64_t{KVUMapView::kMapSourceSatellite})));
    EXPECT_EQ(map.mapSourceType(), shown) << "the map goes back";
    ASSERT_EQ(shownOptions(f), options) << "the screen stays with the kept choice";
    EXPECT_EQ(options->currentMapSourceType(), before);
    const auto kept = std::find(sources.begin(), sources.end(), before);
    ASSERT_TRUE(kept != sources.end());
    ui::TableViewCell* checked = table->cellForRowAtIndexPath({0, int(kept - sources.begin())});
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->accessoryType(), ui::TableViewCellAccessory::Checkmark);
}

// ---- the offline maps deleted ----

// Settings -> "Delete Offline Maps" -> "Delete", through touches.
void deleteTheOfflineMaps(RiderWrites& f) {
    f.rideTab();
    f.openTab(4);
    auto* nav = f.root() ? dynamic_cast<ui::NavigationController*>(f.root()->mainTabBarController().selectedViewController()) : nullptr;
    auto* screen = nav ? dynamic_cast<VESKAppSettingsViewController*>(nav->topViewController()) : nullptr;
    ASSERT_TRUE(screen) << "no settings screen";
    auto reader = screen->settingsReader();
    std::optional<ui::IndexPath> row;
    for (int s = 0; s < reader->numberOfSections() && !row; ++s)
        for (int r = 0; r < reader->numberOfRowsForSection(s) && !row; ++r)
            if (auto specifier = reader->specifierForIndexPath({s, r}); specifier && specifier->key() == "DeleteOfflineMaps") row = {s, r};
    ASSERT_TRUE(row) << "no row to delete the offline maps";
    touches::tapRow(*screen->tableView(), *row);
    RiderWrites::settle();
    auto question = ui::AlertView::topAlert();
    ASSERT_TRUE(question && question->title() == "Delete all offline map data?") << ::testing::PrintToString(RiderWrites::alertTexts());
    touches::tapAlertButton(*question, "Delete");
    RiderWrites::settle();
}

std::vector<Case> cases() {
    return {
        {"DownloadAnOfflineMap", [](RiderWrites& f) { ASSERT_TRUE(f.rideTab()); },
         [](RiderWrites& f, Disk disk) {
             TileHost host;
             auto* tab = downloadOnTheOfflineTab(f, kSmallArea);
             ASSERT_TRUE(tab);
             expectStoredOrTold(tab->mapDownloader(), *tab->view(), disk);
         }},
        {"DownloadMoreOfAnOfflineMap",
         [](RiderWrites& f) {
             TileHost host;
             auto* tab = downloadOnTheOfflineTab(f, kSmallArea);
             ASSERT_TRUE(tab);
             ASSERT_EQ(storedTiles(), 12);
             RiderWrites::settle(2);
         },
         [](RiderWrites& f, Disk disk) {
             TileHost host;
             auto* tab = downloadOnTheOfflineTab(f, kWiderArea);
             ASSERT_TRUE(tab);
             expectStoredOrTold(tab->mapDownloader(), *tab->view(), disk);
         }},
        {"BookmarkARoute", [](RiderWrites& f) { logInWithARoute(f); },
         [](RiderWrites& f, Disk disk) {
             RouteWorkEnds ends;
             auto* detail = openTheRoute(f);
             ASSERT_TRUE(detail);
             ASSERT_FALSE(detail->bookmarkButton()->isSelected());
             const std::size_t syncs = service()->web.requestsTo("/routes/sync").size();
             touches::tapView(f.window(), *detail->bookmarkButton());
             ASSERT_TRUE(passes([&] { return syncDone(syncs); })) << "no sync after the bookmark";
             RiderWrites::settle();
             auto stored = storedRoute(f);
             if (stored && stored->isBookmarked()) {
                 EXPECT_TRUE(RiderWrites::alertTexts().empty()) << ::testing::PrintToString(RiderWrites::alertTexts());
                 EXPECT_TRUE(detail->bookmarkButton()->isSelected());
             } else {
                 expectToldOfTheRoute(disk);
             }
         },
         serviceWithARoute()},
        {"RateARoute", [](RiderWrites& f) { logInWithARoute(f); },
         [](RiderWrites& f, Disk disk) {
             RouteWorkEnds ends;
             auto* detail = openTheRoute(f);
             ASSERT_TRUE(detail);
             touches::tapView(f.window(), *detail->rateRouteButton());
             RiderWrites::settle();  // the stars slide in
             f.window().layoutIfNeeded();
             const auto& stars = *detail->rateStarViewBig();
             f.window().tap(stars.convertPointTo(stars.starRect(3).center(), nullptr));  // four stars
             ASSERT_TRUE(passes([&] { return !service()->web.requestsTo("/routes/lake/ratings").empty(); }))
                 << "the rating was not sent";
             auto module = KVFRouteModule::sharedKVFRouteModule();
             passes([&] {
                 module->waitForRoutesQueue();
                 return !RiderWrites::alertTexts().empty() || (storedRoute(f) && storedRoute(f)->ownRating() == 4);
             }, 5);
             auto stored = storedRoute(f);
             if (stored && stored->ownRating() == 4)
                 EXPECT_TRUE(RiderWrites::alertTexts().empty()) << ::testing::PrintToString(RiderWrites::alertTexts());
             else
                 expectToldOfTheRoute(disk);
         },
         serviceWithARoute()},
        {"KeepThePointsOfARoute",
         [](RiderWrites& f) {
             logInWithARoute(f);
             // The service has the points by now; the route's were never stored.
             giveTheServiceThePoints();
         },
         [](RiderWrites& f, Disk disk) {
             RouteWorkEnds ends;
             auto* detail = openTheRoute(f);
             ASSERT_TRUE(detail);
             auto hasPoints = [&] {
                 auto stored = storedRoute(f);
                 return stored && f.db()->binaryGPSTraceDataForRoute(stored).has_value();
             };
             passes([&] { return (hasPoints() || !RiderWrites::alertTexts().empty()) && detail->useRouteButton()->isEnabled(); }, 10);
             EXPECT_TRUE(detail->useRouteButton()->isEnabled()) << "the points came: the route can be used";
             if (!hasPoints()) expectToldOfTheRoute(disk);
             else EXPECT_TRUE(RiderWrites::alertTexts().empty()) << ::testing::PrintToString(RiderWrites::alertTexts());
         },
         serviceWithARoute(false)},
        {"UseARouteForARide",
         [](RiderWrites& f) {
             // With room: the route taken to the ride tab and a ride started with it.
             logInWithARoute(f);
             if (::testing::Test::HasFatalFailure()) return;
             auto* detail = openTheRoute(f);
             ASSERT_TRUE(detail && detail->useRouteButton()->isEnabled());
             touches::tapView(f.window(), *detail->useRouteButton());
             RiderWrites::settle();
             ASSERT_EQ(f.root()->mainTabBarController().selectedIndex(), 0) << "the ride tab takes the route";
             ASSERT_TRUE(aRideStarts(f));
             RiderWrites::settle(30);
         },
         [](RiderWrites& f, Disk disk) {
             // The ride's end marks its route used. Where nothing can be written the ride is not
             // taken up again.
             if (disk == Disk::ReadOnly) return f.expectTheRideLeftOpenStaysOpen();
             RouteWorkEnds ends;
             auto sessions = SessionModule::sharedSessionModule();
             ASSERT_TRUE(sessions && sessions->sessionValid() && sessions->curSession()->route()) << "the ride goes on with its route";
             RiderWrites::dismissAlerts();
             stopTheRide(f);
             passes([&] {
                 auto stored = storedRoute(f);
                 return (stored && stored->isUsed()) || !RiderWrites::alertTexts().empty();
             }, 5);
             auto stored = storedRoute(f);
             if (stored && stored->isUsed())
                 EXPECT_TRUE(RiderWrites::alertTexts().empty()) << ::testing::PrintToString(RiderWrites::alertTexts());
             else
                 expectToldOfTheRoute(disk);
         },
         serviceWithARoute()},
        {"DownloadTheMapOfARoute", [](RiderWrites& f) { logInWithARoute(f); },
         [](RiderWrites& f, Disk disk) {
             RouteWorkEnds ends;
             TileHost tiles;
             auto* detail = openTheRoute(f);
             ASSERT_TRUE(detail);
             auto panel = detail->routeMapView();
             touches::tapView(f.window(), *panel->startDownloadModeButton());
             RiderWrites::settle(2);  // the map grows, the bar comes in
             f.window().layoutIfNeeded();
             ui::View* download = panel->downloadMapBarView()->downloadToolbar()->viewForItem(2);
             ASSERT_TRUE(download && panel->downloadMapBarView()->downloadButton()->isEnabled());
             touches::tapView(f.window(), *download);
             ASSERT_TRUE(panel->mapDownloader()) << "the tap starts the download";
             const ui::View* host = panel.get();
             while (host->superview()) host = host->superview();
             ASSERT_TRUE(platform::MainLoop::main().runUntil(
                 [&] { return ui::ActivityOverlayView::overlayIn(*host) || !RiderWrites::alertTexts().empty(); }, 60))
                 << "the download never ended";
             expectStoredOrTold(panel->mapDownloader(), *host, disk);
         },
         serviceWithARoute()},
        {"ChooseTheMapOptionsOfTheRideTab", [](RiderWrites& f) { ASSERT_TRUE(f.rideTab()); },
         [](RiderWrites& f, Disk disk) {
             TileHost tiles;
             MainViewController* tab = f.rideTab();
             ASSERT_TRUE(tab && tab->mapView());
             chooseTheMapOptions(f, disk, *tab->mapView(), [&] {
                 f.window().layoutIfNeeded();
                 touches::tapView(f.window(), tab->toggleDataGridButton());  // the map enlarged
                 RiderWrites::settle(2);
                 f.window().layoutIfNeeded();
                 ASSERT_FALSE(tab->showOptionsButton()->isHidden());
                 touches::tapView(f.window(), *tab->showOptionsButton());
                 RiderWrites::settle(2);
             });
         }},
        {"ChooseTheMapOptionsOfARoute", [](RiderWrites& f) { logInWithARoute(f); },
         [](RiderWrites& f, Disk disk) {
             RouteWorkEnds ends;
             TileHost tiles;
             auto* detail = openTheRoute(f);
             ASSERT_TRUE(detail);
             auto panel = detail->routeMapView();
             ASSERT_TRUE(panel && panel->mapView());
             chooseTheMapOptions(f, disk, *panel->mapView(), [&] {
                 touches::tapView(f.window(), *panel->mapEnlargeButton());
                 RiderWrites::settle(2);
                 f.window().layoutIfNeeded();
                 ASSERT_TRUE(panel->isMapEnlarged());
                 touches::tapView(f.window(), *panel->showOptionsButton());
                 RiderWrites::settle(2);
             });
             // The route's map shows what the settings kept.
             EXPECT_EQ(panel->isElevationGraphShown(), appSettings().showElevationGraph());
             ASSERT_TRUE(panel->traceModel());
             EXPECT_EQ(panel->traceModel()->showDistanceMarkers(), appSettings().showDistanceMarkers());
         },
         serviceWithARoute()},
        {"DeleteTheOfflineMaps",
         [](RiderWrites& f) {
             TileHost host;
             ASSERT_TRUE(downloadOnTheOfflineTab(f, kSmallArea));
             ASSERT_EQ(storedTiles(), 12);
             RiderWrites::settle(2);
         },
         [](RiderWrites& f, Disk disk) {
             deleteTheOfflineMaps(f);
             if (::testing::Test::HasFatalFailure()) return;
             const bool there = std::filesystem::exists(KVMapDownloader::databaseFile());
             if (!there) {
                 EXPECT_TRUE(RiderWrites::alertTexts().empty()) << ::testing::PrintToString(RiderWrites::alertTexts());
                 return;
             }
             EXPECT_TRUE(RiderWrites::told(disk)) << ::testing::PrintToString(RiderWrites::alertTexts());
             for (const std::string& text : RiderWrites::alertTexts())
                 EXPECT_EQ(text.find("already deleted"), std::string::npos) << "the maps are there: " << text;
             // Counted where the disk can be written (the folder the read-only one shows).
             const auto kept = f.dataFolder() / std::filesystem::path(KVMapDownloader::databaseFile())
                                                   .lexically_relative(platform::Paths::dataDir());
             EXPECT_EQ(storedTiles(kept.string()), 12) << "the maps stay whole";
         }},
    };
}

}  // namespace maprows

std::vector<Case> mapCases() { return maprows::cases(); }

void chooseMapOptions(RiderWrites& f, Disk disk, const KVUMapView& map, const std::function<void()>& open) {
    maprows::chooseTheMapOptions(f, disk, map, open);
}

}  // namespace riderwrites
