// The platform map itself (ui::MapView): region, region reports, tiles, overlays drawn on the
// drawing threads, annotations and the user's position.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/location/LocationManager.h"
#include "support/map/MapTestWorld.h"
#include "support/map/TileServer.h"
#include "ui/OffscreenImage.h"
#include "ui/RecordingContext.h"
#include "ui/map/MapView.h"
#include "ui/map/TileMapView.h"

// Named, not anonymous: the fixture derives the tests, which live outside it.
namespace platform_map_test {

// The coordinate is fixed at construction, so a view placed for it moves only when the map moves.
// Tests that need a moving mark use ui::MapUserLocation instead.
class PointAnnotation : public ui::MapAnnotation {
public:
    PointAnnotation(ui::LocationCoordinate2D c, std::string title = {}) : c_(c), title_(std::move(title)) {}
    ui::LocationCoordinate2D coordinate() const override { return c_; }
    std::string title() const override { return title_; }

private:
    ui::LocationCoordinate2D c_;
    std::string title_;
};

class BoxOverlay : public ui::MapOverlay {
public:
    explicit BoxOverlay(ui::MapRect r) : r_(r) {}
    // The centre is taken in map points and then converted, so it is the middle of the rectangle
    // as drawn on the flat map.
    ui::LocationCoordinate2D coordinate() const override { return ui::coordinateForMapPoint({r_.midX(), r_.midY()}); }
    ui::MapRect boundingMapRect() const override { return r_; }

private:
    ui::MapRect r_;
};

// Notes every drawing: the thread, the rectangle and the scale.
class NotingOverlayView : public ui::MapOverlayView {
public:
    using ui::MapOverlayView::MapOverlayView;
    struct Drawing {
        std::thread::id thread;
        ui::MapRect rect;
        double zoomScale;
    };
    // May run on several drawing threads at once, so the note is taken under the mutex. The lock
    // is let go before the drawing itself, which touches only the context passed in.
    void drawMapRectZoomScaleInContext(const ui::MapRect& rect, double zoomScale, ui::GraphicsContext& ctx) override {
        {
            std::lock_guard lock(mutex);
            drawings.push_back({std::this_thread::get_id(), rect, zoomScale});
        }
        // OverlaysAreDrawnDirectlyWithoutAnOffscreenPainter finds the overlay's fill among the
        // recorded operations by this exact red, so the two must be changed together.
        ctx.setFillColor(ui::Color(1, 0, 0, 1));
        ctx.fillRect(ui::Rect(pointForMapPoint(rect.origin), ui::Size{10, 10}));
    }
    // Hands over the notes and leaves the list empty, so a second call returns only what was drawn
    // since the first. The redraw test relies on this to count one tile.
    std::vector<Drawing> taken() {
        std::lock_guard lock(mutex);
        return std::exchange(drawings, {});
    }
    std::mutex mutex;
    std::vector<Drawing> drawings;
};

class NotingMapDelegate : public ui::MapViewDelegate {
public:
    std::vector<std::string> reports;
    // Keyed by address and not owning the annotation, so a test has to hold the annotation itself
    // while its entry is in use.
    std::map<const ui::MapAnnotation*, ui::View::Ptr> views;  // answered for these
    std::vector<ui::View::Ptr> selected, deselected;

    void mapViewRegionWillChangeAnimated(ui::MapView&, bool animated) override {
        reports.push_back(animated ? "will animated" : "will");
    }
    void mapViewRegionDidChangeAnimated(ui::MapView&, bool animated) override {
        reports.push_back(animated ? "did animated" : "did");
    }
    // Each overlay gets a noting view, which is why tests can cast the result of viewForOverlay to
    // NotingOverlayView.
    std::shared_ptr<ui::MapOverlayView> mapViewViewForOverlay(ui::MapView&, const std::shared_ptr<ui::MapOverlay>& o) override {
        return std::make_shared<NotingOverlayView>(o);
    }
    // An annotation without an entry is answered with null, and the map then makes a pin of its
    // own, as the annotation test checks.
    ui::View::Ptr mapViewViewForAnnotation(ui::MapView&, const std::shared_ptr<ui::MapAnnotation>& a) override {
        auto it = views.find(a.get());
        return it == views.end() ? nullptr : it->second;
    }
    void mapViewDidSelectAnnotationView(ui::MapView&, const ui::View::Ptr& v) override { selected.push_back(v); }
    void mapViewDidDeselectAnnotationView(ui::MapView&, const ui::View::Ptr& v) override { deselected.push_back(v); }
};

// Offscreen pictures without Qt: the drawing is recorded and the picture carries the record.
struct RecordedPicture : ui::ImageData {
    std::vector<ui::DrawOp> ops;
};
// Once installed, overlay tiles are drawn through this painter on the drawing threads. Each call
// has a context of its own, so pictures made at the same time do not mix their operations. The
// fixed name "overlay picture" is what the overlay test counts in the map's rendering. The painter
// stays in place until TearDown installs null.
void installRecordingPainter() {
    ui::OffscreenImage::install([](ui::Size size, float scale, const ui::OffscreenImage::Drawing& drawing) {
        ui::RecordingContext ctx;
        drawing(ctx);
        auto data = std::make_shared<RecordedPicture>();
        data->ops = std::move(ctx.ops);
        return ui::Image("overlay picture", size, scale, data);
    });
}

class MapViewTest : public ::testing::Test {
protected:
    // The world is made before the map and outlives it. The map is 320 by 200 points, so its
    // centre is (160, 100); the expected positions in the tests are worked out from these numbers.
    void SetUp() override {
        world = std::make_unique<testsupport::MapTestWorld>("mapview");
        map = std::make_shared<ui::MapView>(ui::Rect(0, 0, 320, 200));
        map->setDelegate(&delegate);
    }
    // The map goes first, while the painter and the world it was used with still exist. Taking the
    // painter out keeps it from reaching the next test, since the direct drawing test depends on
    // there being none.
    void TearDown() override {
        map.reset();
        ui::OffscreenImage::install(nullptr);
        world.reset();
    }
    // Runs the main loop until the map has no work left. prepareContent is called before each
    // reading of the count, so that work the present region calls for is counted; otherwise zero
    // could be read before anything was asked for. The result has to be asserted, as a false one
    // means work was still pending when the limit of 10 was reached.
    bool settle() {
        return platform::MainLoop::main().runUntil([&] {
            map->prepareContent();
            return map->pendingWorkCount() == 0;
        }, 10);
    }

    std::unique_ptr<testsupport::MapTestWorld> world;
    // Declared before the map and handed to it by address, so it is destroyed after the map even
    // if TearDown did not run.
    NotingMapDelegate delegate;
    std::shared_ptr<ui::MapView> map;
};

const ui::LocationCoordinate2D kVienna{48.2082, 16.3738};

}  // namespace platform_map_test

using namespace platform_map_test;

TEST_F(MapViewTest, ShowsAtLeastTheRegionAskedForAndConvertsPoints) {
    map->setRegion({kVienna, {0.01, 0.01}}, false);
    const ui::CoordinateRegion shown = map->region();
    EXPECT_NEAR(shown.center.latitude, kVienna.latitude, 1e-6);
    EXPECT_NEAR(shown.center.longitude, kVienna.longitude, 1e-6);
    // The region shown may be larger than the one asked for, never smaller; the tolerance only
    // absorbs rounding in the conversion to map points and back.
    EXPECT_GE(shown.span.latitudeDelta, 0.01 - 1e-9);
    EXPECT_GE(shown.span.longitudeDelta, 0.01 - 1e-9);
    // The wide map fits the latitude exactly and shows more longitude.
    EXPECT_NEAR(shown.span.latitudeDelta, 0.01, 1e-6);
    // By the map's shape alone, 320 / 200 × 0.01 gives 0.016 degrees of longitude, already past
    // this bound.
    EXPECT_GT(shown.span.longitudeDelta, 0.015);

    const ui::Point middle = map->convertCoordinateToPoint(kVienna);
    EXPECT_NEAR(middle.x, 160, 1e-3);
    EXPECT_NEAR(middle.y, 100, 1e-3);
    const ui::LocationCoordinate2D back = map->convertPointToCoordinate({20, 30});
    EXPECT_NEAR(map->convertCoordinateToPoint(back).x, 20, 1e-3);

    // Never closer than zoom level 21, never smaller than the world.
    map->setRegion({kVienna, {1e-7, 1e-7}}, false);
    EXPECT_DOUBLE_EQ(map->zoomScale(), ui::zoomScaleForZoomLevel(ui::MapView::kMaxZoomLevel));
    map->setVisibleMapRect(ui::mapRectInset(ui::mapRectWorld(), -ui::kMapWorldSize, -ui::kMapWorldSize), false);
    // The rectangle asked for is the world grown by its own size on each side, three worlds
    // across. The map stops where one world fills its width of 320 points, so the scale is points
    // per map point.
    EXPECT_DOUBLE_EQ(map->zoomScale(), 320.0 / ui::kMapWorldSize);
}

TEST_F(MapViewTest, ReportsTheStartAndEndOfEachRegionChange) {
    map->setRegion({kVienna, {0.05, 0.05}}, false);
    // A change without animation is complete when the call returns, so both reports are there
    // without running the main loop.
    EXPECT_EQ(delegate.reports, (std::vector<std::string>{"will", "did"}));

    delegate.reports.clear();
    map->setRegion({kVienna, {0.05, 0.05}}, false);
    EXPECT_TRUE(delegate.reports.empty()) << "nothing changed";

    map->setCenterCoordinate({48.3, 16.4}, true);
    // Only the start is reported at once; the end waits for the main loop's clock to pass the
    // animation's duration.
    EXPECT_EQ(delegate.reports, (std::vector<std::string>{"will animated"}));
    EXPECT_TRUE(map->isAnimatingRegion());
    platform::MainLoop::main().advance(0.1);
    // After 0.1 the move is still under way, so the centre lies strictly between the old latitude
    // and the new one.
    EXPECT_GT(map->centerCoordinate().latitude, kVienna.latitude);
    EXPECT_LT(map->centerCoordinate().latitude, 48.3);
    // A new change ends the running one first.
    map->panBy({10, 0});
    // The animated move is closed before the pan is announced, so a delegate sees each start
    // matched by its end and never two changes nested.
    EXPECT_EQ(delegate.reports, (std::vector<std::string>{"will animated", "did animated", "will", "did"}));
    // The interrupted move jumps to its target rather than stopping midway: (48.3, 16.4) is first
    // at x = 160, then the pan of 10 brings it to 170.
    EXPECT_NEAR(map->convertCoordinateToPoint({48.3, 16.4}).x, 170, 1e-3);

    delegate.reports.clear();
    map->setRegion({kVienna, {0.2, 0.2}}, true);
    platform::MainLoop::main().advance(ui::MapView::kAnimationDuration + 0.05);
    EXPECT_EQ(delegate.reports, (std::vector<std::string>{"will animated", "did animated"}));
    EXPECT_FALSE(map->isAnimatingRegion());
    EXPECT_NEAR(map->region().span.latitudeDelta, 0.2, 1e-6);
}

// An animated move is brought up to date when something looks: a paint (layout) or a read of
// the region shows the step of that moment, never one left over from an earlier frame.
TEST_F(MapViewTest, AnAnimatedMoveShowsTheStepOfTheMomentItIsLookedAt) {
    map->setRegion({kVienna, {0.05, 0.05}}, false);
    auto marked = std::make_shared<PointAnnotation>(kVienna, "Start");
    // The delegate's answer is in place before the annotation is added, so the map finds it
    // whenever it asks.
    delegate.views[marked.get()] = std::make_shared<ui::View>(ui::Rect(0, 0, 16, 16));
    map->addAnnotation(marked);
    const ui::View::Ptr view = map->viewForAnnotation(marked);
    const ui::LocationCoordinate2D target{48.215, 16.38};
    map->setCenterCoordinate(target, true);
    auto& loop = platform::MainLoop::main();
    double lastX = view->center().x;
    // The clock stands at 0.05, 0.15 and 0.25 at the three looks. The move must still be running
    // at the last one, so kAnimationDuration has to stay above 0.25 for this loop to hold.
    for (double step : {0.05, 0.1, 0.1}) {
        loop.advance(step);
        map->layoutIfNeeded();  // what a paint does first
        const ui::Point at = map->convertCoordinateToPoint(kVienna);
        EXPECT_NEAR(view->center().x, at.x, 1e-3);
        EXPECT_NEAR(view->center().y, at.y, 1e-3);
        // Strictly less, so a view left at the step of the previous look fails even where the move
        // is small.
        EXPECT_LT(view->center().x, lastX) << "the map moves east, its marks west";
        lastX = view->center().x;
        EXPECT_TRUE(map->isAnimatingRegion());
    }
    // Unpainted, the end still comes, reported once, with the marks in their last place.
    loop.advance(ui::MapView::kAnimationDuration);
    EXPECT_FALSE(map->isAnimatingRegion());
    // The first setRegion reported a plain "did", which is not counted here. A repeated end report
    // would make this 2.
    EXPECT_EQ(std::count(delegate.reports.begin(), delegate.reports.end(), "did animated"), 1);
    EXPECT_NEAR(map->centerCoordinate().latitude, target.latitude, 1e-9);
    EXPECT_NEAR(view->center().x, map->convertCoordinateToPoint(kVienna).x, 1e-3);
    EXPECT_NEAR(view->center().y, map->convertCoordinateToPoint(kVienna).y, 1e-3);
}

TEST_F(MapViewTest, OverlaysAreDrawnOnDrawingThreadsAndOnlyTheAskedPartAgain) {
    // The painter is installed before the map first prepares its content; without it the overlay
    // would be drawn on this thread during render.
    installRecordingPainter();
    map->setRegion({kVienna, {0.05, 0.05}}, false);
    const ui::MapRect visible = map->visibleMapRect();
    // A quarter is cut from each side, which leaves the middle half of the map in both directions:
    // 160 by 100 points around the centre.
    auto overlay = std::make_shared<BoxOverlay>(ui::mapRectInset(visible, visible.size.width / 4, visible.size.height / 4));
    map->addOverlay(overlay);
    auto view = std::dynamic_pointer_cast<NotingOverlayView>(map->viewForOverlay(overlay));
    ASSERT_TRUE(view);
    ASSERT_TRUE(settle());

    const auto first = view->taken();
    ASSERT_FALSE(first.empty());
    // The map's own zoom can lie between whole levels, while overlay tiles are drawn at whole
    // ones, so the nearest level is taken. At level n the world is 2^n tiles wide: level 3 would
    // give a side of one eighth of the world.
    const int level = static_cast<int>(std::lround(ui::zoomLevelForZoomScale(map->zoomScale())));
    const double side = ui::kMapWorldSize / std::exp2(level);
    for (const auto& d : first) {
        EXPECT_NE(d.thread, std::this_thread::get_id());
        EXPECT_DOUBLE_EQ(d.zoomScale, ui::zoomScaleForZoomLevel(level));
        EXPECT_DOUBLE_EQ(d.rect.size.width, side) << "one tile of the world at the map's level";
        // Tiles that are on screen but miss the overlay's bounds are not drawn at all.
        EXPECT_TRUE(ui::mapRectIntersectsRect(d.rect, overlay->boundingMapRect()));
    }

    // The map lays the pictures down where their tiles lie.
    ui::RecordingContext ctx;
    map->render(ctx);
    std::size_t pictures = 0;
    for (const auto& op : ctx.ops)
        if (op.kind == ui::DrawOp::Kind::Image && op.image.name() == "overlay picture") ++pictures;
    // Every drawing made one picture and each picture is laid down once, so a lost tile or one
    // painted twice changes the count.
    EXPECT_EQ(pictures, first.size());

    // A redraw request inside one tile draws that tile only.
    const ui::MapRect inside = ui::mapRectIntersection(overlay->boundingMapRect(), ui::mapRectInset(first.front().rect, 1, 1));
    // The first tile is shrunk by one map point on each side and cut to the overlay, so the
    // request starts clear of the tile's left and top edges. Those edges are shared with
    // neighbours, and a request on them could concern more than one tile.
    view->setNeedsDisplayInMapRect(ui::MapRect(inside.origin, ui::MapSize{1, 1}));
    ASSERT_TRUE(settle());
    const auto again = view->taken();
    // The earlier notes were taken out above, so these are the redraws alone.
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again.front().rect, first.front().rect);
}

TEST_F(MapViewTest, OverlaysAreDrawnDirectlyWithoutAnOffscreenPainter) {
    map->setRegion({kVienna, {0.05, 0.05}}, false);
    const ui::MapRect visible = map->visibleMapRect();
    // The box starts at the map's centre and is as large as the map, so it runs half a map past
    // the right and bottom edges. Only the lower right quarter of the map is left to draw.
    auto overlay = std::make_shared<BoxOverlay>(ui::MapRect(visible.midX(), visible.midY(), visible.size.width, visible.size.height));
    map->addOverlay(overlay);
    ui::RecordingContext ctx;
    map->render(ctx);
    auto view = std::dynamic_pointer_cast<NotingOverlayView>(map->viewForOverlay(overlay));
    const auto drawn = view->taken();
    ASSERT_EQ(drawn.size(), 1u);
    // Drawn inside render on the calling thread, with no settle needed before the notes are read.
    EXPECT_EQ(drawn.front().thread, std::this_thread::get_id());
    // Only the part inside both the map and the overlay's bounds, clipped to it.
    EXPECT_DOUBLE_EQ(drawn.front().rect.minX(), visible.midX());
    EXPECT_DOUBLE_EQ(drawn.front().rect.maxX(), visible.maxX());
    // The red fill marks where the overlay's own drawing starts in the record, whatever the map
    // painted before it.
    const auto fill = std::find_if(ctx.ops.begin(), ctx.ops.end(), [](const ui::DrawOp& op) { return op.color == ui::Color(1, 0, 0, 1); });
    ASSERT_NE(fill, ctx.ops.end());
    // Walks backwards from the operation just before the fill, so it finds the last clip set ahead
    // of the overlay's drawing rather than an earlier one of the map's.
    const auto clip = std::find_if(std::make_reverse_iterator(fill), ctx.ops.rend(), [](const ui::DrawOp& op) { return op.kind == ui::DrawOp::Kind::Clip; });
    ASSERT_NE(clip, ctx.ops.rend());
    // The clip begins at the middle of the 320 by 200 map, where the box begins.
    EXPECT_NEAR(clip->deviceBounds().minX(), 160, 0.01);
    EXPECT_NEAR(clip->deviceBounds().minY(), 100, 0.01);

    map->removeOverlay(overlay);
    EXPECT_TRUE(map->overlays().empty());
    EXPECT_FALSE(map->viewForOverlay(overlay));
}

TEST_F(MapViewTest, PaintsTheSourcesTilesAndStandsInWithLowerOnesWhileLoading) {
    testsupport::TileServer server;
    map->setTileSource(ui::MapType::Standard, server.source("standard"));
    map->setRegion({kVienna, {0.05, 0.05}}, false);
    ASSERT_TRUE(settle());
    // The zoom of the tiles is asked of the tile layer, since the map's scale need not belong to a
    // whole level.
    const int z = map->tileLayer().tileZoomForZoomScale(map->zoomScale());
    ui::RecordingContext ctx;
    map->render(ctx);
    // A set, so that a tile painted more than once still counts as one name when compared with the
    // requests.
    std::set<std::string> names;
    for (const auto& op : ctx.ops)
        if (op.kind == ui::DrawOp::Kind::Image) names.insert(op.image.name());
    ASSERT_FALSE(names.empty());
    // rfind with position 0 matches only at the start, which makes this a prefix test. Names read
    // tile:<identifier>/<zoom>/<column>/<row>, so tiles of another source or another zoom fail
    // here.
    for (const auto& n : names) EXPECT_EQ(n.rfind("tile:" + server.source("standard").identifier + "/" + std::to_string(z) + "/", 0), 0u) << n;
    // Equality works both ways: no tile was fetched twice, and none was fetched that is not
    // painted.
    EXPECT_EQ(names.size(), server.requestCount()) << "each tile on screen fetched once";
    // The tile under the centre lies where the map says.
    const ui::MapPoint centre = ui::mapPointForCoordinate(kVienna);
    const double side = ui::kMapWorldSize / std::exp2(z);
    // Whole sides are counted from the world's left and top edges and the rest is dropped: a
    // centre 4.36 sides from the left lies in column 4.
    const int cx = static_cast<int>(centre.x / side), cy = static_cast<int>(centre.y / side);
    const std::string middle = "tile:" + server.source("standard").identifier + "/" + std::to_string(z) + "/" + std::to_string(cx) + "/" +
                               std::to_string(cy);
    const auto op = std::find_if(ctx.ops.begin(), ctx.ops.end(), [&](const ui::DrawOp& o) { return o.image.name() == middle; });
    ASSERT_NE(op, ctx.ops.end());
    // The column and row came from the geometry functions alone, so this ties the tile layer's
    // layout to the projection.
    EXPECT_TRUE(op->deviceBounds().contains(ui::Point{160, 100}));

    // Zoomed in one level: until the new tiles come, the loaded ones stand in, cut to size.
    server.setResponder([](const testsupport::TileRequest& r) {
        testsupport::TileReply reply = testsupport::TileReply::tile(r);
        reply.delaySeconds = 0.5;
        return reply;
    });
    // Half the span is twice the scale, which is exactly one level further in.
    map->setRegion({kVienna, {0.025, 0.025}}, false);
    ui::RecordingContext standIn;
    map->render(standIn);
    std::size_t cut = 0;
    // Looks for an image with a clip directly before it, where the image is a tile of the old zoom
    // z. Writing i + 1 < size keeps the look ahead in range and holds for an empty record too,
    // where size - 1 would wrap around.
    for (std::size_t i = 0; i + 1 < standIn.ops.size(); ++i)
        if (standIn.ops[i].kind == ui::DrawOp::Kind::Clip && standIn.ops[i + 1].kind == ui::DrawOp::Kind::Image &&
            standIn.ops[i + 1].image.name().rfind("tile:", 0) == 0 && standIn.ops[i + 1].image.name().find("/" + std::to_string(z) + "/") != std::string::npos)
            ++cut;
    EXPECT_GT(cut, 0u);
    // Work is still pending, so the tiles counted above were painted while the new ones were on
    // their way.
    EXPECT_GT(map->pendingWorkCount(), 0u);
    // Waits for the delayed replies while the server, a local of this test, still exists.
    ASSERT_TRUE(settle());
}

TEST_F(MapViewTest, SatelliteAndHybridWithoutTilesShowTheStandardOnesWithANote) {
    testsupport::TileServer server;
    map->setTileSource(ui::MapType::Standard, server.source("standard", "Standard legal"));
    EXPECT_FALSE(map->showsMissingSourceNote());
    map->setMissingSourceNote(ui::MapType::Satellite, "No satellite");
    map->setMapType(ui::MapType::Satellite);
    // The map type stays Satellite, but the source used and the legal text are both those of
    // Standard until Satellite has a source of its own.
    EXPECT_EQ(map->tileSourceInUse(), server.source("standard", "Standard legal"));
    EXPECT_TRUE(map->showsMissingSourceNote());
    EXPECT_EQ(map->attributionLabel()->text(), "Standard legal");

    map->setTileSource(ui::MapType::Satellite, server.source("satellite", "Satellite legal"));
    EXPECT_FALSE(map->showsMissingSourceNote());
    EXPECT_EQ(map->tileSourceInUse().urlTemplate, server.urlTemplate("satellite"));
    EXPECT_EQ(map->attributionLabel()->text(), "Satellite legal");
    map->setMapType(ui::MapType::Hybrid);
    // A satellite source does not serve Hybrid, so the map falls back again. The note shows
    // although only Satellite was given a text here.
    EXPECT_TRUE(map->showsMissingSourceNote());
    // A map narrower than 150 points would be covered by the note: none there, back when wider.
    for (const auto& [width, shown] : {std::pair{100.0f, false}, {149.0f, false}, {150.0f, true}, {320.0f, true}}) {
        // The map stays on Hybrid without a source, so the width alone decides. 149 and 150 fix
        // the limit as inclusive, and going up from a hidden note checks that it comes back
        // without any other call.
        map->setFrame(ui::Rect(0, 0, width, 200));
        EXPECT_EQ(map->showsMissingSourceNote(), shown) << width;
    }
    // The legal mark is the map's first direct label; the note is no label of the map.
    const auto firstLabel = std::find_if(map->subviews().begin(), map->subviews().end(),
                                         [](const ui::View::Ptr& v) { return dynamic_cast<ui::Label*>(v.get()); });
    EXPECT_EQ(*firstLabel, map->attributionLabel());
}

TEST_F(MapViewTest, AnnotationViewsSitOnTheirPointsAndATapSelects) {
    map->setRegion({kVienna, {0.05, 0.05}}, false);
    auto marked = std::make_shared<PointAnnotation>(kVienna, "Start");
    auto pinned = std::make_shared<PointAnnotation>(ui::LocationCoordinate2D{48.21, 16.36});
    // Only the first annotation has an entry; the second is left to the map's own pin.
    delegate.views[marked.get()] = std::make_shared<ui::View>(ui::Rect(0, 0, 16, 16));
    map->addAnnotation(marked);
    map->addAnnotation(pinned);
    map->addAnnotation(marked);  // once only
    // Adding the same annotation again is ignored, so the count is 2 after three calls.
    EXPECT_EQ(map->annotations().size(), 2u);
    EXPECT_EQ(map->viewForAnnotation(marked), delegate.views[marked.get()]);
    // A view from the delegate is centred on its point, unlike the pin below, which stands on it
    // with the middle of its lower edge.
    EXPECT_EQ(map->viewForAnnotation(marked)->center(), (ui::Point{160, 100}));
    const ui::View::Ptr pin = map->viewForAnnotation(pinned);
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->className(), "MapPinView");
    const ui::Point at = map->convertCoordinateToPoint(pinned->coordinate());
    EXPECT_NEAR(pin->frame().midX(), at.x, 1e-3);
    EXPECT_NEAR(pin->frame().maxY(), at.y, 1e-3) << "the needle's tip on the point";

    // Views follow the map.
    map->panBy({30, -10});
    // Panning shifts the content by the given points: (160 + 30, 100 - 10).
    EXPECT_EQ(map->viewForAnnotation(marked)->center(), (ui::Point{190, 90}));

    map->tapAt({190, 90});
    // The view is 16 points wide and high, so after the pan it covers 182 to 198 across and 82 to
    // 98 down, and the tap falls in its middle.
    ASSERT_EQ(delegate.selected.size(), 1u);
    EXPECT_EQ(delegate.selected[0], map->viewForAnnotation(marked));
    EXPECT_EQ(map->selectedAnnotation(), marked);
    // No view lies here, and a tap on the bare map clears the selection.
    map->tapAt({5, 5});
    ASSERT_EQ(delegate.deselected.size(), 1u);
    EXPECT_FALSE(map->selectedAnnotation());

    map->removeAnnotation(marked);
    EXPECT_FALSE(map->viewForAnnotation(marked));
    EXPECT_EQ(map->annotations().size(), 1u);
}

// The projection keeps its last answers: coordinates asked in any order, again and in turns,
// get each its own point, the same every time and back to the coordinate.
TEST(MapGeometryTest, AProjectedCoordinateGetsItsOwnPointWhateverWasAskedBefore) {
    // The first three differ by 0.0001 in a single component, so a remembered answer matched too
    // loosely, or by one component only, would be handed out for the wrong coordinate. The last
    // two compare equal but differ in the sign of zero.
    const std::vector<ui::LocationCoordinate2D> coordinates{
        {48.2082, 16.3738}, {48.2082, 16.3739}, {48.2083, 16.3738}, {-33.8688, 151.2093}, {0.0, 0.0}, {-0.0, -0.0}};
    std::vector<ui::MapPoint> first;
    for (const auto& c : coordinates) first.push_back(ui::mapPointForCoordinate(c));
    // Compares neighbours among the first four only; the two zeros name the same place and need
    // not differ.
    for (std::size_t i = 0; i + 1 < 4; ++i) EXPECT_NE(first[i], first[i + 1]) << i;
    // Holds turns between near neighbours (0, 1, 0), an immediate repeat (3, 3) and returns after
    // others came between. Each index occurs at least once.
    const std::vector<std::size_t> order{0, 1, 0, 2, 1, 0, 3, 3, 2, 5, 4, 1, 0};
    for (std::size_t k : order) {
        SCOPED_TRACE(k);
        const ui::MapPoint p = ui::mapPointForCoordinate(coordinates[k]);
        // Compared exactly, so a remembered answer and a newly computed one must agree to the last
        // bit.
        EXPECT_EQ(p, first[k]);
        const ui::LocationCoordinate2D back = ui::coordinateForMapPoint(p);
        EXPECT_NEAR(back.latitude, coordinates[k].latitude, 1e-9);
        EXPECT_NEAR(back.longitude, coordinates[k].longitude, 1e-9);
    }
}

// A mark's view that grows over the map's edge is in the map after the next placement, and out
// again once it shrinks: its size is read anew, however often it was placed before.
TEST(MapMarkPlacementTest, AViewIsJudgedOnScreenByItsSizeAtEachPlacement) {
    ui::MapMarkPlacement placement;
    auto container = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 200));
    placement.setContainer(container.get());
    // With this viewport a position has the same numbers in the view: {340, 100} becomes the
    // centre (340, 100).
    const ui::MapMarkPlacement::Viewport viewport{{0, 0, 320, 200}, 1.0, {320, 200}, 0};
    auto view = std::make_shared<ui::View>(ui::Rect(0, 0, 16, 16));
    // Only the address serves as the mark's identity; the value is not used.
    const int key = 0;
    placement.add(&key, view, {}, {340, 100}, viewport);  // 20 points right of the edge
    // At 16 points wide the view covers 332 to 348, past the edge at 320. The placement knows it
    // but keeps it out of the container.
    EXPECT_FALSE(placement.isAttached(&key));
    struct Step {
        const char* what;
        float side;
        std::function<void()> place;
        bool attached;
    };
    // The steps run in order on the same view. The last two give move the position it already has,
    // so an early return for an unchanged position would miss the new size. At 60 points the view
    // covers 310 to 370 and reaches 10 points into the map.
    const std::vector<Step> steps{
        {"placed again, unchanged", 16, [&] { placement.placeAll(viewport); }, false},
        {"grown, placed with the others", 60, [&] { placement.placeAll(viewport); }, true},
        {"shrunk, moved where it is", 16, [&] { placement.move(&key, {340, 100}, viewport); }, false},
        {"grown, moved where it is", 60, [&] { placement.move(&key, {340, 100}, viewport); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // The size changes before the placement call, which is the only chance for the placement
        // to notice it.
        view->setBounds(ui::Rect(0, 0, step.side, step.side));
        step.place();
        EXPECT_EQ(placement.isAttached(&key), step.attached);
        // The centre is kept up even while the view is out of the container, so it is right at the
        // moment it is attached.
        EXPECT_EQ(view->center(), (ui::Point{340, 100}));
    }
}

// Asked at every position whether a marker moved, the map places again only one that did;
// one that did not still sits on its point through pans, animated moves and selection.
TEST_F(MapViewTest, AnAnnotationIsPlacedAgainOnlyWhenItMoved) {
    map->setRegion({kVienna, {0.05, 0.05}}, false);
    auto marker = std::make_shared<ui::MapUserLocation>();  // any annotation that can move
    marker->setCoordinate(kVienna);
    delegate.views[marker.get()] = std::make_shared<ui::View>(ui::Rect(0, 0, 16, 16));
    map->addAnnotation(marker);
    const ui::View::Ptr view = map->viewForAnnotation(marker);
    // Reads the marker's coordinate and the map's region anew at each call, so it holds for a
    // moved marker and a moved map alike.
    auto sitsOnItsPoint = [&] {
        const ui::Point at = map->convertCoordinateToPoint(marker->coordinate());
        EXPECT_NEAR(view->center().x, at.x, 1e-3);
        EXPECT_NEAR(view->center().y, at.y, 1e-3);
    };
    const ui::LocationCoordinate2D east{kVienna.latitude, kVienna.longitude + 0.01};
    struct Step {
        const char* what;
        std::function<void()> act;
        bool placed;  // whether the update places it again
    };
    const std::vector<Step> steps{
        {"unmoved", [] {}, false},
        {"unmoved after a pan", [&] { map->panBy({30, -10}); }, false},
        {"unmoved halfway through an animated move",
         [&] {
             map->setCenterCoordinate(east, true);
             // Stops halfway, and no later step advances the clock, so the remaining steps all run
             // with this move unfinished.
             platform::MainLoop::main().advance(ui::MapView::kAnimationDuration / 2);
         },
         false},
        {"moved", [&] { marker->setCoordinate(east); }, true},
        // Selecting places it where it is now; moved back afterwards, it is placed again.
        {"selected where it moved",
         [&] {
             // The last placement must be remembered from wherever it happened. The update before
             // this placed the marker in the east, selecting places it at kVienna, and the next
             // step sets it east again. A map that compared only with its last update would see
             // east twice and leave the view at kVienna.
             marker->setCoordinate(kVienna);
             map->selectAnnotation(marker, false);
         },
         false},
        {"moved back", [&] { marker->setCoordinate(east); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        // Counted after the step has acted, so placements made by a pan or a selection do not
        // enter the difference, only those of the update.
        const auto before = map->markPlacement().placedCount();
        map->updateAnnotationPosition(marker);
        EXPECT_EQ(map->markPlacement().placedCount() - before, step.placed ? 1u : 0u);
        sitsOnItsPoint();
    }
    // Lets the animated move begun in the third step end, after which the view must have followed
    // to its last place.
    platform::MainLoop::main().advance(1);
    sitsOnItsPoint();
}

TEST_F(MapViewTest, ShowsTheUsersPositionWhichStaysUntilTurnedOff) {
    auto here = std::make_shared<platform::Location>();
    here->latitude = kVienna.latitude;
    here->longitude = kVienna.longitude;
    // Known before the position is turned on, so the annotation is there at once, without waiting
    // for a location update.
    platform::LocationManager::setLastKnownLocation(here);
    map->setRegion({kVienna, {0.05, 0.05}}, false);
    map->setShowsUserLocation(true);
    const auto annotations = map->annotations();
    ASSERT_EQ(annotations.size(), 1u);
    EXPECT_EQ(annotations[0], map->userLocation());
    EXPECT_TRUE(map->isUserLocationVisible());
    EXPECT_EQ(map->viewForAnnotation(map->userLocation())->className(), "MapUserLocationView");
    map->removeAnnotation(map->userLocation());
    // The ordinary removal leaves the user's position in place; only setShowsUserLocation(false)
    // takes it away.
    EXPECT_EQ(map->annotations().size(), 1u);
    map->setShowsUserLocation(false);
    EXPECT_TRUE(map->annotations().empty());
    // userLocation still answers after the position is turned off, but it no longer has a view.
    EXPECT_FALSE(map->viewForAnnotation(map->userLocation()));
}

// A long ride's markers on either map while it follows the rider, turns and zooms: every view
// that can be seen sits on its point (views left alone lie outside the map), whichever of them
// the map chose to place again.
TEST_F(MapViewTest, MarkerViewsThatCanBeSeenSitOnTheirPointsWhileTheMapFollowsTheRider) {
    // Gives both maps the same set of calls, so one ride and one set of checks serve them both.
    struct Engine {
        const char* name;
        std::shared_ptr<ui::View> map;
        std::function<void(const std::shared_ptr<ui::MapAnnotation>&, ui::View::Ptr)> add;
        std::function<void(const ui::LocationCoordinate2D&, int step)> follow;  // moves, turns or zooms
        std::function<void(const std::shared_ptr<ui::MapAnnotation>&)> moved;
        std::function<ui::Point(const ui::LocationCoordinate2D&)> pointFor;
    };
    auto platformMap = map;
    auto tileMap = std::make_shared<ui::TileMapView>(ui::Rect(0, 0, 320, 200));
    tileMap->setZoom(15);
    platformMap->setRegion({kVienna, {0.01, 0.01}}, false);
    const std::vector<Engine> engines{
        {"platform map", platformMap,
         [&](const auto& a, ui::View::Ptr v) { delegate.views[a.get()] = v, platformMap->addAnnotation(a); },
         [&](const ui::LocationCoordinate2D& c, int step) {
             // Steps 49, 99, 149 and 199 change the zoom, with spans of 0.008, 0.004, 0.012 and
             // 0.008 degrees. On the others the map follows with animation at even steps and at
             // once at odd ones.
             if (step % 50 == 49)
                 platformMap->setRegion({c, {0.004 * (1 + step % 3), 0.004 * (1 + step % 3)}}, false);
             else
                 platformMap->setCenterCoordinate(c, step % 2 == 0);
             platform::MainLoop::main().advance(0.5);  // lets an animated move end
         },
         [&](const auto& a) { platformMap->updateAnnotationPosition(a); },
         [&](const ui::LocationCoordinate2D& c) { return platformMap->convertCoordinateToPoint(c); }},
        {"tile map", tileMap, [&](const auto& a, ui::View::Ptr v) { tileMap->addMarker(a, v); },
         [&](const ui::LocationCoordinate2D& c, int step) {
             // The zoom becomes 15, 14, 16 and 15 at steps 49, 99, 149 and 199. The turn comes at
             // 39, 79, 119, 159 and 199, so the last step does both before moving.
             if (step % 50 == 49) tileMap->setZoom(14 + step % 3);
             if (step % 40 == 39) tileMap->setRotation(0.3f * float(step % 7));
             tileMap->moveToCoordinate(c);
         },
         [&](const auto& a) { tileMap->updateMarkerPosition(a); },
         [&](const ui::LocationCoordinate2D& c) { return tileMap->pointForCoordinate(c); }},
    };
    for (const Engine& e : engines) {
        SCOPED_TRACE(e.name);
        // A marker every 150 m along 60 km eastwards, and the rider's own, which moves.
        std::vector<std::shared_ptr<ui::MapAnnotation>> marks;
        for (int i = 0; i < 400; ++i) marks.push_back(std::make_shared<PointAnnotation>(ui::LocationCoordinate2D{kVienna.latitude, kVienna.longitude + 0.002 * i}));
        auto rider = std::make_shared<ui::MapUserLocation>();
        // Added last, so the rider's view must also come last among the marks in the tree.
        marks.push_back(rider);
        std::map<const ui::MapAnnotation*, ui::View::Ptr> views;
        // The inner assignment stores the view and passes the same one on, so the checks look at
        // the very view the map places.
        for (const auto& m : marks) e.add(m, views[m.get()] = std::make_shared<ui::View>(ui::Rect(0, 0, 16, 16)));

        int seen = 0;
        for (int step = 0; step < 200; ++step) {
            // The rider goes 0.003 degrees a step, one and a half marker gaps, and swings a little
            // north and south. It ends at 0.597 degrees, short of the last marker at 0.798, so
            // there are markers ahead throughout.
            const ui::LocationCoordinate2D at{kVienna.latitude + 0.0005 * std::sin(step / 10.0), kVienna.longitude + 0.003 * step};
            rider->setCoordinate(at);
            // The map hears of the rider's move before it follows, so the view placed here has to
            // be placed again once the map has moved.
            e.moved(rider);
            e.follow(at, step);
            for (const auto& m : marks) {
                const ui::Point want = e.pointFor(m->coordinate());
                const ui::Rect frame = views[m.get()]->frame();
                const ui::Rect bounds = e.map->bounds();
                // Tells whether a view of this size, centred on the given point, overlaps the map.
                // Touching an edge does not count: a 16 point view centred at x = -8 ends at 0 and
                // is off the map.
                auto onMap = [&](float midX, float midY) {
                    return midX + frame.width() / 2 > 0 && midX - frame.width() / 2 < bounds.width() &&
                           midY + frame.height() / 2 > 0 && midY - frame.height() / 2 < bounds.height();
                };
                // The test is made on where the view should be, not where it is, so a view wrongly
                // left outside is caught as well.
                if (onMap(want.x, want.y)) {
                    ++seen;
                    ASSERT_NEAR(frame.midX(), want.x, 1e-2) << "step " << step;
                    ASSERT_NEAR(frame.midY(), want.y, 1e-2) << "step " << step;
                    ASSERT_TRUE(views[m.get()]->superview()) << "a view on the map is in its tree at step " << step;
                } else {
                    // A view off the map may keep an old place, as long as that place is off the
                    // map too.
                    ASSERT_FALSE(onMap(frame.midX(), frame.midY())) << "a view left where it was shows on the map at step " << step;
                }
            }
            // The map's tree holds the views on or next to the map only (a repaint walks no more
            // than the map shows), in the order their marks were added.
            const ui::View* container = views[rider.get()]->superview();
            // The map is centred on the rider after every step, so the rider's view is in the tree
            // and its superview is the container for all marks.
            ASSERT_TRUE(container) << "step " << step;
            std::size_t previous = 0, inTree = 0;
            for (std::size_t i = 0; i < marks.size(); ++i) {
                const auto& v = views[marks[i].get()];
                // Views left out of the tree are skipped; the loop above has made sure that none
                // of them should be seen.
                if (v->superview() != container) continue;
                ++inTree;
                // A margin of one view's size is allowed on each side, so the 320 by 200 map
                // accepts views within 352 by 232.
                const ui::Rect near = e.map->bounds().insetBy(-16, -16);
                ASSERT_TRUE(near.intersects(v->frame())) << "mark " << i << " far off the map is in its tree at step " << step;
                const auto& siblings = container->subviews();
                const std::size_t at = std::size_t(std::find(siblings.begin(), siblings.end(), v) - siblings.begin());
                // The first mark found has nothing to be compared with. After it, only the
                // relative order counts, so other subviews may stand in between.
                ASSERT_TRUE(inTree == 1 || at > previous) << "mark " << i << " out of order at step " << step;
                previous = at;
            }
            // There are 401 marks in all, so a map that kept every view attached fails here at
            // once.
            ASSERT_LT(inTree, 40u) << "step " << step;
        }
        // The rider alone adds 200, one for each step, so passing 400 takes more than one other
        // marker on screen per step on average. Without this the checks above could pass with
        // hardly a marker in view.
        EXPECT_GT(seen, 400) << "the ride passes markers on screen";
    }
}
