#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/map/KVUMapColoredTraceCalculator.h"
#include "app/map/KVUMapTraceModel.h"
#include "app/map/KVUMapView.h"
#include "platform/MainLoop.h"
#include "platform/location/GpxReader.h"
#include "support/PixelChecks.h"
#include "support/map/FakeMapViewStrategy.h"
#include "support/map/RideTraceFixture.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtRenderer.h"

namespace {

using testsupport::FakeMapViewStrategy;

class OneSourceOwner : public KVUMapViewDelegate {
public:
    std::vector<int> supportedMapSources() override { return {0}; }
    bool supportsActiveSessionLocationUpdate() override { return false; }
    void resetMap() override {}
};

QColor qcolor(const ui::Color& c) { return QColor::fromRgbF(c.r, c.g, c.b); }

}  // namespace

// The cadence ride drawn as the ride detail shows it: the map view with the trace coloured by
// cadence, through an engine that paints with the trace painter, into a PNG at scale 2.
TEST(ColoredTracePicture, CadenceRideColouredFromGreenToRed) {
    ui::qt::ensureApplication();
    platform::MainLoop::main().reset();
    platform::MainLoop::main().adoptCurrentThreadAsMain();
    const auto file = platform::GpxReader::readFile(std::string(FENNOWLARK_SHARED_RIDES) + "/ride-45km-cadence.gpx");
    ASSERT_TRUE(file.ok()) << file.error->describe();
    const auto ride = testsupport::rideTraceFromTrack(file.track);
    ASSERT_GT(ride.splits->splitItems().size(), 400u);

    auto trace = testsupport::colorableTraceOf(ride, 1.5f);

    auto owner = std::make_shared<OneSourceOwner>();
    auto map = std::make_shared<KVUMapView>(ui::Rect(0, 0, 320, 480));
    map->setAvailableMapViewStrategies({FakeMapViewStrategy::makeClass("Painter", {0})});
    map->setDelegate(owner);
    map->setSessionTrace(trace);
    ASSERT_TRUE(map->changeMapSourceType(0));
    map->setColoredTraceType(KVUMapColoredTraceCalculator::kCadence);
    const auto& colors = trace->coloredTraceColorArray();
    ASSERT_TRUE(colors);
    ASSERT_EQ(colors->size(), trace->locationCount());

    const std::string path = pixels::picturePath("map-colored-trace-cadence");
    ASSERT_TRUE(ui::qt::renderToPng(*map, path, 2));
    const QImage image(QString::fromStdString(path));
    ASSERT_EQ(image.width(), 640);

    // Away from the trace: the ground under the dark veil of a coloured trace.
    EXPECT_TRUE(pixels::near(pixels::atPoint(image, 3, 3), QColor(119, 117, 110), 3)) << pixels::atPoint(image, 3, 3).name().toStdString();

    // On the trace: a sampled position shows its own colour, or that of a position drawn after
    // it whose stroke covers it (one second of riding is a fraction of a point here). Samples
    // lie on the way back, which is drawn over the way out.
    auto canvas = std::static_pointer_cast<FakeMapViewStrategy>(map->currentMapViewStrategy())->canvas();
    const auto& positions = *trace->locationArray();
    auto pointOf = [&](std::size_t i) { return canvas->pointFor({positions[i]->latitude(), positions[i]->longitude()}); };
    const std::size_t turn = static_cast<std::size_t>(
        std::max_element(positions.begin(), positions.end(),
                         [](const auto& a, const auto& b) { return a->latitude() < b->latitude(); }) -
        positions.begin());
    ASSERT_LT(turn, positions.size() - 600);
    const float reach = 0.9f * testsupport::FakeMapCanvas::kLineWidth * trace->lineWidthModifier() / 2 + 1;
    for (std::size_t k = 1; k <= 5; ++k) {
        const std::size_t i = turn + k * (positions.size() - 1 - turn) / 6;
        const ui::Point p = pointOf(i);
        const QColor got = pixels::atPoint(image, p.x, p.y);
        bool matched = false;
        std::size_t candidates = 0;
        for (std::size_t j = i; j < positions.size(); ++j) {
            const ui::Point q = pointOf(j);
            if (std::hypot(q.x - p.x, q.y - p.y) > reach) continue;
            ++candidates;
            matched = matched || pixels::near(got, qcolor((*colors)[j]), 16);
        }
        EXPECT_TRUE(matched) << "position " << i << " at " << p.x << "," << p.y << ": " << got.name().toStdString()
                             << " wanted " << qcolor((*colors)[i]).name().toStdString() << " or one of "
                             << candidates - 1 << " later";
        EXPECT_LT(candidates, 60u);
    }

    // The ride's cadence spans the scale: green, orange and red all show.
    EXPECT_GT(pixels::countNear(image, qcolor(KVUMapColoredTraceCalculator::colorForIntensity(0)), 12), 200);
    EXPECT_GT(pixels::countNear(image, qcolor(KVUMapColoredTraceCalculator::colorForIntensity(0.7f)), 12), 200);
    EXPECT_GT(pixels::countNear(image, qcolor(KVUMapColoredTraceCalculator::colorForIntensity(1)), 12), 200);
    platform::MainLoop::main().reset();
}
