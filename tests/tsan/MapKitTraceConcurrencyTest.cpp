// Built with ThreadSanitizer (see tests/CMakeLists.txt): the main thread appends to a trace
// while drawing threads draw it, as the platform map does during a ride. Any race on the point
// array or its count (a reader outside the lock, a reallocation while one reads) is reported.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "app/map/mapkit/MapKitTrace.h"
#include "app/map/mapkit/MapKitTraceView.h"
#include "ui/RecordingContext.h"

namespace {

constexpr int kPoints = 4500;   // the array grows from 1000 to 2000, 4000 and 8000 meanwhile
constexpr int kDrawingThreads = 3;

ui::LocationCoordinate2D along(int i) { return {48.0 + i * 2.5e-5, 16.0 + i * 1.0e-5}; }  // about 3 m apart

// Every sub-path of a trace's path is one move and one line.
bool wellFormed(const ui::RecordingContext& ctx) {
    for (const auto& op : ctx.ops) {
        if (op.kind != ui::DrawOp::Kind::Stroke) continue;
        const auto& elements = op.path.elements();
        if (elements.size() % 2 != 0) return false;
        for (std::size_t i = 0; i < elements.size(); ++i)
            if (elements[i].op != (i % 2 == 0 ? ui::Path::Op::Move : ui::Path::Op::Line)) return false;
    }
    return true;
}

}  // namespace

TEST(MapKitTraceConcurrency, DrawingThreadsReadWhileTheMainThreadAppends) {
    auto plain = std::make_shared<MapKitTrace>(along(0), "plain");
    auto colored = std::make_shared<MapKitColoredTrace>(along(0), "colored");
    std::vector<ui::Color> colors;
    for (int i = 0; i <= kPoints; ++i) colors.emplace_back(i % 2 ? 1.0f : 0.0f, 0.5f, 0.0f, 1.0f);
    colored->setColors(std::make_shared<const std::vector<ui::Color>>(std::move(colors)));  // before drawing starts
    MapKitTraceView plainView(plain);
    MapKitColoredTraceView coloredView(colored);

    std::atomic<bool> appending{true};
    std::atomic<int> drawings{0};
    std::atomic<bool> consistent{true};
    std::vector<std::thread> drawers;
    for (int t = 0; t < kDrawingThreads; ++t) {
        drawers.emplace_back([&, t] {
            std::uint32_t lastCount = 0;
            do {
                ui::RecordingContext ctx;
                // Zoomed out far enough that thinning keeps a few hundred of the points.
                if (t == 0) {
                    coloredView.drawMapRectZoomScaleInContext(colored->boundingMapRect(), 1.0 / 64, ctx);
                } else {
                    plainView.drawMapRectZoomScaleInContext(plain->boundingMapRect(), 1.0 / 256, ctx);
                    if (!wellFormed(ctx)) consistent = false;
                }
                if (std::abs(plain->coordinate().latitude - along(0).latitude) > 1e-9) consistent = false;
                {
                    MapKitTrace::ReadLock lock(*plain);
                    if (plain->pointCount() < lastCount || plain->pointCount() > plain->pointSpace()) consistent = false;
                    lastCount = plain->pointCount();
                }
                ++drawings;
            } while (appending.load());
        });
    }
    // Wait for the drawing threads to run before appending (a fast writer might finish first).
    while (drawings.load() < kDrawingThreads) std::this_thread::yield();
    // In steps, so that drawings fall between appends and across the array's growth.
    for (int i = 1; i <= kPoints; ++i) {
        plain->addCoordinate(along(i));
        colored->addCoordinate(along(i));
        if (i % 100 == 0) {
            const int seen = drawings.load();
            while (drawings.load() < seen + kDrawingThreads) std::this_thread::yield();
        }
    }
    appending = false;
    for (auto& t : drawers) t.join();

    EXPECT_TRUE(consistent);
    EXPECT_EQ(plain->pointCount(), static_cast<std::uint32_t>(kPoints + 1));
    EXPECT_EQ(plain->pointSpace(), 8000u);
    EXPECT_EQ(colored->pointCount(), static_cast<std::uint32_t>(kPoints + 1));
    EXPECT_GT(drawings.load(), kPoints / 100 * kDrawingThreads);
}
