// A picture of the ride tab with a route in use: the start control raised, the route's name and
// icon in its lower part and the cancel button below it.
// FENNOWLARK_PICTURES_DIR keeps it (else it goes to a temporary folder).
#include <QImage>

#include "app/map/KVUMapView.h"
#include "app/map/mapkit/KVUMapKitMapViewStrategy.h"
#include "app/ride/KVRideTabLiveMap.h"
#include "app/ride/RideTabTestSupport.h"
#include "framework/records/KVFRoute.h"
#include "framework/records/KVLocation.h"
#include "platform/MainLoop.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtRenderer.h"

using namespace ridetab;

namespace {

class RideTabRoutePicture : public RideTabTest {
protected:
    void SetUp() override {
        RideTabTest::SetUp();
        ui::qt::ensureApplication();
        ui::qt::installServices();
        const char* keep = std::getenv("FENNOWLARK_PICTURES_DIR");
        folder = keep && *keep ? std::filesystem::path(keep)
                               : std::filesystem::temp_directory_path() / ("ridetab-route-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        ui::TextMeasurer::install(nullptr);
        RideTabTest::TearDown();
    }
    std::filesystem::path folder;
};

}  // namespace

TEST_F(RideTabRoutePicture, RouteInUse) {
    showRoot();
    settle();
    tab->liveMap()->setRouteLoader([](const std::shared_ptr<KVFRouteProtocol>&, auto done, auto) {
        std::vector<std::shared_ptr<KVLocation>> points;
        for (int i = 0; i < 40; ++i) {
            auto p = std::make_shared<KVLocation>();
            p->setLatitude(45.76f + 0.01f * std::sin(i / 6.0f));
            p->setLongitude(4.83f + i * 0.0008f);
            points.push_back(p);
        }
        done(points);
    });
    std::shared_ptr<KVFRouteProtocol> route = KVFRoute::createTemporaryEntity();
    std::static_pointer_cast<KVFRoute>(route)->setName("Lake loop");
    postNotificationNameObjectUserObject(kNotifyUseRouteWithObject, this, platform::Value::object(route));
    settle();
    ASSERT_TRUE(tab->liveMap()->routeTraceModel());
    tab->mapView()->zoomToFitTraceAnimated(tab->liveMap()->routeTraceModel(), false);
    settle();
    // The route's line is drawn on the map's drawing threads: wait for it (a sanitized build on
    // a busy machine needs long).
    if (auto engine = std::dynamic_pointer_cast<KVUMapKitMapViewStrategy>(tab->mapView()->currentMapViewStrategy())) {
        auto mapKit = engine->mapKitMapView();
        EXPECT_TRUE(platform::MainLoop::main().runUntil([&] {
            mapKit->prepareContent();
            return mapKit->pendingWorkCount() == 0;
        }, 120));
    }

    const std::string path = (folder / "ridetab-5-route-in-use.png").string();
    ASSERT_TRUE(ui::qt::renderToPng(*window, path)) << path;
    const QImage picture(QString::fromStdString(path));
    ASSERT_EQ(picture.size(), QSize(640, 960));
    // The raised start control is green where the map showed before; its old bottom shows the map.
    const QRgb raised = picture.pixel(2 * 85, 2 * (20 + 270));
    EXPECT_GT(qGreen(raised), qRed(raised) + 40);
    const QRgb below = picture.pixel(2 * 85, 2 * (20 + 345));
    EXPECT_LE(qGreen(below), qRed(below) + 40);
}
