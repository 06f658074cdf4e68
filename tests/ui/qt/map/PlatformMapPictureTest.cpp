// Pictures of the platform-map engine painted through Qt: tiles from a stand-in tile server,
// overlays drawn on the drawing threads, markers, the veil under a coloured trace.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "app/map/KVUMapColoredTraceCalculator.h"
#include "app/map/KVUMapTraceModel.h"
#include "app/map/KVUMapView.h"
#include "app/map/mapkit/KVUMapKitMapViewStrategy.h"
#include "platform/MainLoop.h"
#include "platform/location/GpxReader.h"
#include "platform/location/LocationManager.h"
#include "support/PixelChecks.h"
#include "support/map/MapTestWorld.h"
#include "support/map/RideTraceFixture.h"
#include "support/map/TileServer.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtRenderer.h"

// Named, not anonymous: the fixture derives the tests, which live outside it.
namespace platform_map_picture_test {

// Returns as soon as the pictures are there; a sanitized build on a busy machine needs long.
constexpr double kPatience = 120;

QColor qcolorOf(const ui::Color& c) { return QColor::fromRgbF(c.r, c.g, c.b); }

class PlatformMapPicture : public ::testing::Test {
protected:
    void SetUp() override {
        ui::qt::ensureApplication();
        world = std::make_unique<testsupport::MapTestWorld>("mappicture");
    }
    void TearDown() override {
        map.reset();
        engine.reset();
        world.reset();
    }

    // The map view on the platform map, its tiles from the stand-in server.
    void make(ui::Rect frame) {
        map = std::make_shared<KVUMapView>(frame);
        map->setDelegate(owner);
        map->setUseMetricUnits(true);
        ASSERT_TRUE(map->changeMapSourceType(0));
        engine = std::dynamic_pointer_cast<KVUMapKitMapViewStrategy>(map->currentMapViewStrategy());
        ASSERT_TRUE(engine);
        engine->mapKitMapView()->setTileSource(ui::MapType::Standard, tiles.source("standard", "Map data: stand-in tiles"));
    }
    // Paints until every tile and overlay picture has come.
    QImage paint(const std::string& name) {
        auto mapKit = engine->mapKitMapView();
        EXPECT_TRUE(platform::MainLoop::main().runUntil([&] {
            mapKit->prepareContent();
            return mapKit->pendingWorkCount() == 0;
        }, kPatience));
        const std::string path = pixels::picturePath(name);
        EXPECT_TRUE(ui::qt::renderToPng(*map, path, 2));
        return QImage(QString::fromStdString(path));
    }

    std::unique_ptr<testsupport::MapTestWorld> world;
    testsupport::TileServer tiles;
    std::shared_ptr<testsupport::PlatformMapOwner> owner = std::make_shared<testsupport::PlatformMapOwner>();
    std::shared_ptr<KVUMapView> map;
    std::shared_ptr<KVUMapKitMapViewStrategy> engine;
};

}  // namespace platform_map_picture_test

using namespace platform_map_picture_test;

// A whole ride coloured by speed, as the ride detail shows it: tiles under a dark veil, the
// trace in gradients from green to red over its dark band.
TEST_F(PlatformMapPicture, ARideColouredBySpeedOverDarkenedTiles) {
    const auto file = platform::GpxReader::readFile(std::string(FENNOWLARK_SHARED_RIDES) + "/ride-45km-cadence.gpx");
    ASSERT_TRUE(file.ok()) << file.error->describe();
    const auto ride = testsupport::rideTraceFromTrack(file.track);
    auto trace = testsupport::colorableTraceOf(ride, 1.5f);

    make(ui::Rect(0, 0, 320, 480));
    map->setSessionTrace(trace);
    map->setColoredTraceType(KVUMapColoredTraceCalculator::kSpeed);
    map->zoomToFitAnimated(false);
    ASSERT_TRUE(std::dynamic_pointer_cast<MapKitColoredTrace>(engine->traceForModelId(trace->modelId())));
    const QImage image = paint("platform-map-ride-coloured-by-speed");
    ASSERT_EQ(image.width(), 640);

    // A tile's ground under the veil of black at one half.
    const auto ground = testsupport::TileServer::groundOf("standard");
    const QColor veiled(ground.r / 2, ground.g / 2, ground.b / 2);
    int darkened = 0;
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7) darkened += pixels::near(image.pixelColor(x, y), veiled, 3);
    EXPECT_GT(darkened, 2000) << "most of the map is veiled tile ground";

    // The trace shows the colour scale: green, yellow and red all appear.
    const int green = pixels::countNear(image, qcolorOf(KVUMapColoredTraceCalculator::colorForIntensity(0)), 14);
    const int yellow = pixels::countNear(image, qcolorOf(KVUMapColoredTraceCalculator::colorForIntensity(0.5f)), 14);
    const int red = pixels::countNear(image, qcolorOf(KVUMapColoredTraceCalculator::colorForIntensity(1)), 14);
    EXPECT_GT(green + yellow + red, 1500);
    EXPECT_GT(yellow, 100);
    EXPECT_GT(red, 100);

    // The start marker's pin stands on the first position.
    auto mapKit = engine->mapKitMapView();
    const auto& first = trace->locationArray()->front();
    const ui::Point start = mapKit->convertCoordinateToPoint({first->latitude(), first->longitude()});
    const QColor pinHead = pixels::atPoint(image, start.x, start.y - 22);
    EXPECT_GT(pinHead.red(), 150);
    EXPECT_LT(pinHead.green(), 90);
}

// The live map at street level: a plain trace growing, kilometre markers, the user's position,
// satellite asked for without a satellite source (standard tiles and the note).
TEST_F(PlatformMapPicture, ALiveRideWithMarkersOnTheStandardTilesForSatellite) {
    auto here = std::make_shared<platform::Location>();
    here->latitude = 48.2082;
    here->longitude = 16.3738;
    platform::LocationManager::setLastKnownLocation(here);
    make(ui::Rect(0, 0, 320, 300));
    ASSERT_TRUE(map->changeMapSourceType(1));
    auto positions = std::make_shared<KVULocationList>();
    auto trace = std::make_shared<KVUMapTraceModel>();
    trace->setShowDistanceMarkers(true);
    trace->setLocationArray(positions);
    map->setUpdateTraceWithNewLocations(true);
    map->setMapZoomState(KVUMapView::kZoomStateFree);
    map->setSessionTrace(trace);
    // A loop of 2.6 km that ends where the user is, one position every 10 m.
    const int n = 260;
    for (int i = 0; i <= n; ++i) {
        const double a = 2 * M_PI * i / n;
        auto l = std::make_shared<KVLocation>();
        l->setLatitude(static_cast<float>(here->latitude + 0.0037 * (1 - std::cos(a)) * -1));
        l->setLongitude(static_cast<float>(here->longitude + 0.0056 * std::sin(a)));
        l->setDistanceInMeter(10.0f * i);
        positions->push_back(l);
        map->locationUpdated(l);
    }
    map->zoomToFitTraceAnimated(trace, false);
    auto overlay = engine->traceForModelId(trace->modelId());
    ASSERT_TRUE(overlay);
    EXPECT_GT(overlay->pointCount(), 250u);
    EXPECT_TRUE(engine->mapKitMapView()->showsMissingSourceNote());
    const QImage image = paint("platform-map-live-ride");

    // The trace in its plain colour on the path of the loop.
    auto mapKit = engine->mapKitMapView();
    const auto& quarter = (*positions)[n / 4];
    const ui::Point p = mapKit->convertCoordinateToPoint({quarter->latitude(), quarter->longitude()});
    EXPECT_TRUE(pixels::near(pixels::atPoint(image, p.x, p.y), qcolorOf(trace->simpleTraceColor()), 30))
        << pixels::atPoint(image, p.x, p.y).name().toStdString();
    // Away from it: the standard tiles' ground, not veiled.
    const auto ground = testsupport::TileServer::groundOf("standard");
    EXPECT_TRUE(pixels::near(pixels::atPoint(image, 40, 200), QColor(ground.r, ground.g, ground.b), 6))
        << pixels::atPoint(image, 40, 200).name().toStdString();
    EXPECT_EQ(trace->annotations().size(), 4u);  // start, end, 1 and 2 km
}

// The note of a map type without tiles of its own stays in sight: beside the legal mark (which
// its owner keeps clear of bars and buttons), apart from it, and whole within the map's width.
// The ride detail's small thumbnail shows none: it would cover most of it.
TEST_F(PlatformMapPicture, TheSatelliteNoteStaysBesideTheLegalMarkAndWhole) {
    struct Case {
        const char* name;
        ui::Rect frame;
        int corner, xMargin, yMargin;
        ui::Rect keepClear;  // what the owner lays over the map there
        std::optional<ui::Rect> strip;  // a strip the owner tells the map of (the offline hint)
    };
    const Case cases[] = {
        {"live", {0, 0, 320, 300}, KVUMapViewStrategy::kLegalHintTopRight, 5, 60, {0, 0, 320, 58}, std::nullopt},  // under the header bar
        // The ride detail's full-screen map: its shrink button top left, the offline hint below.
        {"fullscreen", {0, 0, 320, 410}, KVUMapViewStrategy::kLegalHintTopRight, 10, 30, {10, 10, 38, 38}, ui::Rect{0, 60, 200, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(c.frame);
        map->positionLegalHintAtXMarginYMargin(c.corner, c.xMargin, c.yMargin);
        ASSERT_TRUE(map->changeMapSourceType(1));
        auto mapKit = engine->mapKitMapView();
        ASSERT_TRUE(mapKit->showsMissingSourceNote());
        mapKit->setMissingSourceNoteKeepClear(c.strip);
        paint(std::string("platform-map-satellite-note-") + c.name);
        const ui::Rect note = mapKit->missingSourceNoteView()->frame();
        const ui::Rect mark = mapKit->attributionLabel()->frame();
        EXPECT_FALSE(note.intersects(mark)) << "apart from the legal mark";
        EXPECT_FALSE(note.intersects(c.keepClear)) << "clear of what lies over the map";
        if (c.strip) EXPECT_FALSE(note.intersects(*c.strip)) << "past the strip";
        EXPECT_GE(note.x(), 0);
        EXPECT_LE(note.maxX(), c.frame.width());
        EXPECT_GE(note.y(), 0);
        EXPECT_LE(note.maxY(), c.frame.height());
        // Every line of the note whole.
        const auto* label = dynamic_cast<const ui::Label*>(mapKit->missingSourceNoteView()->subviews().front().get());
        ASSERT_TRUE(label);
        const auto lines = label->displayLines();
        ASSERT_FALSE(lines.empty());
        std::string shown;
        for (const auto& line : lines) shown += (shown.empty() ? "" : " ") + line;
        EXPECT_EQ(shown, "No satellite map set up: standard map shown");
    }
    make({0, 0, 100, 100});
    map->positionLegalHintAtXMarginYMargin(KVUMapViewStrategy::kLegalHintTopRight, 5, 3);
    ASSERT_TRUE(map->changeMapSourceType(1));
    paint("platform-map-satellite-thumbnail");
    EXPECT_FALSE(engine->mapKitMapView()->showsMissingSourceNote()) << "the thumbnail";
}
