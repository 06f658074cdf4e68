// A picture of the ride tab with a route in use: the start control raised, the route's name and
// icon in its lower part and the cancel button below it; and the grid's value picker opened by
// the gear over it, its strip whole.
// FENNOWLARK_PICTURES_DIR keeps it (else it goes to a temporary folder).
#include <QImage>
#include <vector>

#include "app/grid/KVDataGridContainer.h"
#include "app/grid/KVDataViewPickerIcon.h"
#include "app/grid/KVDataViewPickerView.h"
#include "app/map/KVUMapView.h"
#include "app/map/mapkit/KVUMapKitMapViewStrategy.h"
#include "app/ride/KVRideTabLiveMap.h"
#include "app/ride/RideTabTestSupport.h"
#include "framework/records/KVFRoute.h"
#include "framework/records/KVLocation.h"
#include "platform/MainLoop.h"
#include "support/PixelChecks.h"
#include "support/WindowTouches.h"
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
        folder = pixels::pictureFolder();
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

    // The gear opens the value picker below the grid, across the raised start control: the strip
    // lies over it, so every icon's title reads and takes the finger.
    KVDataGridView& grid = tab->dataGridContainer().dataGrid();
    touches::tapView(*window, grid.settingsButton());
    settle();
    ASSERT_TRUE(grid.changingViews());
    KVDataViewPickerView& picker = tab->dataGridContainer().dataViewPicker();
    const ui::Rect strip = picker.convertRectTo(picker.bounds(), nullptr);
    ASSERT_TRUE(strip.intersects(tab->startButton().convertRectTo(tab->startButton().bounds(), nullptr)))
        << "the raised start control reaches under the strip";
    std::vector<ui::Rect> titles;
    for (const auto& icon : picker.dataViewIcons()) {
        const ui::Rect title = icon->iconLabel().convertRectTo(icon->iconLabel().bounds(), nullptr);
        if (!strip.contains(title)) continue;  // scrolled out of sight
        titles.push_back(title);
        for (float x : {title.x() + 2, title.midX(), title.maxX() - 2}) {
            const ui::View* touched = window->hitTest({x, title.midY()});
            EXPECT_TRUE(touched && touched->isDescendantOf(&picker)) << icon->iconLabel().text() << " at x " << x;
        }
    }
    EXPECT_GE(titles.size(), 4u);
    const std::string pickerPath = (folder / "ridetab-6-route-in-use-picker.png").string();
    ASSERT_TRUE(ui::qt::renderToPng(*window, pickerPath)) << pickerPath;
    const QImage opened(QString::fromStdString(pickerPath));
    // Nothing of the start control's green shows behind the titles.
    for (const ui::Rect& title : titles) {
        int green = 0;
        for (int y = int(title.y() * 2); y < int(title.maxY() * 2); ++y)
            for (int x = int(title.x() * 2); x < int(title.maxX() * 2); ++x) {
                const QRgb p = opened.pixel(x, y);
                green += qGreen(p) > qRed(p) + 40 && qGreen(p) > qBlue(p) + 40;
            }
        EXPECT_EQ(green, 0) << "title at x " << title.x();
    }
}
