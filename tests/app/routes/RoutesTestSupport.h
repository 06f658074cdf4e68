/*
 * Gives the route tests a running framework whose inputs are all set by the test: settings,
 * storage, map pictures and the rider's position. RoutesTest starts it afresh for each test, and
 * positionAt feeds fixes into the position module as its location manager would. The free
 * functions build routes and traces, either from given numbers or from recorded rides, and
 * StoredRoutes hands such routes to the route manager. Routes have to be in that storage before
 * the screen under test loads them.
 */
#pragma once
// A started framework with the position module, settings the route screens read, and routes
// made from the real rides in the shared fixtures.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/routes/KVURoutesSettingsProtocol.h"
#include "app/routes/KVUImageCache.h"
#include "framework/core/KVDefaultFrameworkSettings.h"
#include "framework/core/KVFramework.h"
#include "framework/gps/GPSModule.h"
#include "framework/records/KVFRoute.h"
#include "framework/records/KVLocation.h"
#include "framework/storage/KVMemoryStorage.h"
#include "platform/Geo.h"
#include "platform/location/GpxReader.h"
#include "platform/location/Location.h"
#include "platform/location/LocationManager.h"
#include "platform/UserDefaults.h"
#include "support/framework/FakeFrameworkDelegate.h"
#include "support/framework/FrameworkTestEnvironment.h"
#include "ui/Animation.h"
#include "ui/ImageLibrary.h"
#include "ui/NavigationController.h"
#include "ui/TabBarController.h"
#include "ui/Window.h"

namespace routes_test {

// Keeps the route screens' settings in plain public fields, so tests can set and read them
// directly. Saving stores nothing and is only counted.
class RoutesSettings : public KVURoutesSettingsProtocol {
public:
    void saveToUserDefaults() override { ++saves; }
    bool isMetric() const override { return metric; }
    void setIsMetric(bool m) override { metric = m; }
    std::int32_t mapSourceType() const override { return source; }
    void setMapSourceType(std::int32_t s) override { source = s; }
    bool showDistanceMarkers() const override { return markers; }
    void setShowDistanceMarkers(bool on) override { markers = on; }
    bool showElevationGraph() const override { return elevation; }
    void setShowElevationGraph(bool on) override { elevation = on; }

    // Independent of the metric flag in the framework settings that RoutesTest owns: changing one
    // leaves the other as it was.
    bool metric = true;
    std::int32_t source = 0;
    bool markers = false;
    bool elevation = true;
    int saves = 0;
};

inline std::shared_ptr<KVFRoute> makeRoute(const std::string& name, int distance, int gain, double lat, double lon,
                                           float rating = 3.5f) {
    // The id is derived from the name, so two routes of the same name also share an id. Tests that
    // hold several routes should give them different names.
    auto r = KVFRoute::createTemporaryEntity();
    r->setName(name);
    r->setGlobalRouteId("r-" + name);
    r->setDistance(distance);
    r->setElevationGain(gain);
    r->setStartLocation({lat, lon});
    r->setCommunityRating(rating);
    r->setSportType(3);
    return r;
}

// A trace of n points, 10 m apart, with the altitudes alt(i).
template <class F> std::vector<std::shared_ptr<KVLocation>> makeTrace(int n, F alt) {
    std::vector<std::shared_ptr<KVLocation>> t;
    for (int i = 0; i < n; ++i) {
        auto p = std::make_shared<KVLocation>();
        // 0.00009 degrees of latitude are about 10 m. Near 45 a float can only step by about 0.4
        // m, so neighbouring points are not exactly 10 m apart. The distance along the way is
        // therefore set from the index and not measured between points.
        p->setLatitude(45.0f + float(i) * 0.00009f);
        p->setLongitude(5.0f);
        p->setAltitude(float(alt(i)));
        p->setDistanceInMeter(float(i) * 10.0f);
        t.push_back(p);
    }
    return t;
}

// A real ride from the shared fixtures as a route trace: positions, altitudes and the distance
// along the way.
inline std::vector<std::shared_ptr<KVLocation>> rideTrace(const std::string& file) {
    const platform::TrackReadResult read = platform::GpxReader::readFile(std::string(FENNOWLARK_SHARED_RIDES) + "/" + file);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one. After a failed read the function goes on with whatever points
    // there are, possibly none.
    EXPECT_TRUE(read.ok()) << file;
    std::vector<std::shared_ptr<KVLocation>> trace;
    double along = 0;
    const platform::TrackPoint* last = nullptr;
    for (const auto& p : read.track.points) {
        // Measured between the points as read, in double, before they are narrowed to float below.
        // The first point has no predecessor and stays at 0.
        if (last) along += platform::geo::distanceMeters(last->latitude, last->longitude, p.latitude, p.longitude);
        last = &p;
        auto l = std::make_shared<KVLocation>();
        l->setLatitude(float(p.latitude));
        l->setLongitude(float(p.longitude));
        // A point without an altitude gets -32768 as its mark, because a 0 would look like a real
        // height at sea level.
        l->setAltitude(p.elevation ? float(*p.elevation) : -32768.0f);
        l->setDistanceInMeter(float(along));
        trace.push_back(l);
    }
    return trace;
}

// A route made from a real ride: its start, length and ascent.
inline std::shared_ptr<KVFRoute> rideRoute(const std::string& name, const std::string& file) {
    auto trace = rideTrace(file);
    double gain = 0;
    // Only rises are added up: altitudes of 100, 105, 103 and 110 give 5 + 7 = 12. Starting at 1
    // also covers a trace with no points or just one, which has an ascent of 0.
    for (std::size_t i = 1; i < trace.size(); ++i)
        if (trace[i]->altitude() > trace[i - 1]->altitude()) gain += trace[i]->altitude() - trace[i - 1]->altitude();
    // Length and ascent are cut to whole metres. An empty trace gives a route of length 0 that
    // starts at 0, 0, since front and back may not be called on it.
    auto r = makeRoute(name, trace.empty() ? 0 : int(trace.back()->distanceInMeter()), int(gain),
                       trace.empty() ? 0 : trace.front()->latitude(), trace.empty() ? 0 : trace.front()->longitude());
    r->setGpsTrace(trace);
    return r;
}

// The rider's stored routes, as the database hands them to the route manager.
class StoredRoutes : public KVMemoryStorage {
public:
    // Appends each route to the lists its flags name, so one route can be in several lists or in
    // none, and returns them all. The user is ignored: the same routes come back for anyone.
    KVRouteList loadBookmarkedRoutesOwnedRoutesUsedRoutesForUser(KVRouteList& bookmarked, KVRouteList& owned, KVRouteList& used,
                                                                 const KVUserRef&) override {
        for (const auto& r : routes) {
            if (r->isBookmarked()) bookmarked.push_back(r);
            if (r->isOwned()) owned.push_back(r);
            if (r->isUsed()) used.push_back(r);
        }
        return routes;
    }
    // Public so that tests can add routes directly. The lists hold pointers, so a route changed
    // later changes for those who already loaded it.
    KVRouteList routes;
};

// Base of the route screen tests. A derived fixture that needs other modules or another storage
// calls this SetUp first and then starts the framework again.
class RoutesTest : public testsupport::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        // Animations and the picture cache are shared by the whole process, so they are cleared
        // both before and after each test.
        ui::Animation::resetAll();
        KVUImageCache::shared().clear();
        // Each request for a picture fails at once, so no test reaches the network. A test that
        // wants a picture puts it into the cache itself.
        KVUImageCache::shared().setFetcher([](const std::string&) { return std::optional<std::string>(); });
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            delegate, settings, std::make_shared<KVMemoryStorage>(), {GPSModule::moduleClass()});
    }
    void TearDown() override {
        ui::Animation::resetAll();
        KVUImageCache::shared().clear();
        FrameworkTest::TearDown();
    }
    // The phone's position as the location service would report it.
    void positionAt(double lat, double lon) {
        auto fix = std::make_shared<platform::Location>();
        fix->latitude = lat;
        fix->longitude = lon;
        fix->horizontalAccuracy = 5;
        // The counter goes up with each call, so a second fix is stamped at least an hour after
        // the first even if no time has passed in the loop.
        fix->timestamp = platform::MainLoop::main().now() + double(++fixes) * 3600;  // far apart: no speed gate
        auto gps = GPSModule::sharedGPSModule();
        // On failure this leaves only positionAt. The calling test goes on without a position.
        ASSERT_TRUE(gps);
        gps->locationManagerDidUpdateToLocationFromLocation(*gps->locationManager(), fix, nullptr);
    }
    platform::MainLoop& loop() { return platform::MainLoop::main(); }

    std::shared_ptr<KVDefaultFrameworkSettings> settings = std::make_shared<KVDefaultFrameworkSettings>();
    std::shared_ptr<testsupport::FakeFrameworkDelegate> delegate = std::make_shared<testsupport::FakeFrameworkDelegate>();
    int fixes = 0;
};

// The screen shown in the Routes tab of a phone-sized window, as the rider has it.
inline std::shared_ptr<ui::Window> showInRoutesTab(const std::shared_ptr<ui::ViewController>& screen) {
    auto tabs = std::make_shared<ui::TabBarController>();
    tabs->setViewControllers({std::make_shared<ui::NavigationController>(screen), std::make_shared<ui::ViewController>()});
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
    window->setRootViewController(tabs);
    window->makeKeyAndVisible();
    // Lays everything out at once, so frames can be read as soon as the function returns.
    window->layoutIfNeeded();
    return window;
}

}  // namespace routes_test
