// The view layer's per-frame work: laying out and rendering a table screen, scrolling a long
// table, hit-testing, wrapping text, rendering while many views animate, and refreshing and
// painting the ride graph of a long ride.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/detail/SessionGraphView.h"
#include "framework/records/KVSession.h"
#include "platform/MainLoop.h"
#include "ui/Animation.h"
#include "ui/GraphicsContext.h"
#include "ui/NavigationController.h"
#include "ui/TableView.h"
#include "ui/TextLayout.h"
#include "ui/Window.h"

namespace {

// Counts what would be painted; no pixels.
class NullContext : public ui::GraphicsContext {
public:
    // Runs on over all frames and is not reset between renders; a per-frame figure needs dividing
    // by the iterations.
    std::size_t ops = 0;
    void fill(const ui::Path&, ui::FillRule) override { ++ops; }
    void stroke(const ui::Path&) override { ++ops; }
    void clip(const ui::Path&, ui::FillRule) override { ++ops; }
    void drawLinearGradient(const ui::Gradient&, ui::Point, ui::Point, bool, bool) override { ++ops; }
    void drawImage(const ui::Image&, const ui::Rect&) override { ++ops; }
    void drawTextLine(const std::string&, ui::Point, const ui::Font&, const ui::Color&) override { ++ops; }
};

struct Rows : ui::TableViewDataSource {
    int rows;
    explicit Rows(int n) : rows(n) {}
    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return rows; }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override {
        // A cell is built just when none is waiting for reuse, and its accessory is set once then.
        // The texts are set on both paths, because a reused cell still carries those of an earlier
        // row.
        auto cell = tv.dequeueReusableCellWithIdentifier("row");
        if (!cell) {
            cell = ui::TableViewCell::make(ui::TableViewCellStyle::Subtitle, "row");
            cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
        }
        cell->textLabel().setText("Ride " + std::to_string(ip.row));
        cell->detailTextLabel()->setText("42.7 km, 1:53:20");
        return cell;
    }
};

struct Screen {
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
    std::shared_ptr<Rows> rows;
    std::shared_ptr<ui::ViewController> list = std::make_shared<ui::ViewController>();
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::TableView> table;
    // Window and list already exist when this body runs, through their default initialisers; the
    // table and the navigation controller are made after the loop's reset.
    explicit Screen(int n) : rows(std::make_shared<Rows>(n)) {
        platform::MainLoop::main().reset();
        list->setTitle("History");
        table = std::make_shared<ui::TableView>(list->view()->bounds(), ui::TableViewStyle::Plain);
        // The table takes the list view's size of this moment; the flexible mask lets it follow
        // when the navigation controller and window resize that view.
        table->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        list->view()->addSubview(table);
        table->setDataSource(rows);
        nav = std::make_shared<ui::NavigationController>(list);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        // The first layout happens here, so the timed loops start from a screen already laid out.
        window->layoutIfNeeded();
    }
};

void BM_RenderTableScreen(benchmark::State& state) {
    Screen s(1000);
    NullContext ctx;
    for (auto _ : state) {
        // Marks the window as needing display before each render, so that no iteration finds it
        // already drawn.
        s.window->setNeedsDisplay();
        s.window->render(ctx);
    }
    state.counters["ops/frame"] = double(ctx.ops) / double(state.iterations());
}
BENCHMARK(BM_RenderTableScreen);

void BM_ScrollLongTable(benchmark::State& state) {
    Screen s(int(state.range(0)));
    float max = s.table->maximumContentOffset().y;
    float y = 0;
    for (auto _ : state) {
        y += 7;  // about one row every six frames
        // Past the end the scroll jumps back to the top. With a maximum of 100 the offsets run 7,
        // 14, up to 98, and then 105 becomes 0.
        if (y > max) y = 0;
        s.table->setContentOffset({0, y});
        s.table->layoutIfNeeded();
    }
}
// The same scroll over 100 and 10000 rows shows whether the cost of a step grows with the table's
// length.
BENCHMARK(BM_ScrollLongTable)->Arg(100)->Arg(10000);

void BM_HitTestDeepTree(benchmark::State& state) {
    auto root = std::make_shared<ui::Window>();
    ui::View* parent = root.get();
    for (int depth = 0; depth < 12; ++depth) {
        std::shared_ptr<ui::View> next;
        for (int i = 0; i < 8; ++i) {
            // The last of the eight siblings lies at (14, 14) in its parent, and it alone gets
            // children. Twelve levels down that adds up to (168, 168), so the tested point (200,
            // 300) is (32, 132) there, still inside the 300 x 440 view.
            auto v = std::make_shared<ui::View>(ui::Rect{float(i) * 2, float(i) * 2, 300, 440});
            parent->addSubview(v);
            next = v;
        }
        // The raw pointer outlives the local shared_ptr, so this relies on the parent keeping the
        // subview it was given.
        parent = next.get();
    }
    for (auto _ : state) benchmark::DoNotOptimize(root->hitTest({200, 300}));
}
BENCHMARK(BM_HitTestDeepTree);

void BM_WrapParagraph(benchmark::State& state) {
    std::string text;
    // Forty copies of a 65-character sentence make 2600 characters, built once before timing
    // starts.
    for (int i = 0; i < 40; ++i) text += "The route climbs gently along the river before the long descent. ";
    ui::Font f = ui::Font::system(14);
    for (auto _ : state) benchmark::DoNotOptimize(ui::layoutLines(text, f, 280, 0, ui::LineBreakMode::WordWrap));
}
BENCHMARK(BM_WrapParagraph);

void BM_RenderWhileAnimating(benchmark::State& state) {
    // Clears what an earlier benchmark may have left in the shared loop and among the animations,
    // which would otherwise run along in these frames.
    platform::MainLoop::main().reset();
    ui::Animation::resetAll();
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 480});
    std::vector<std::shared_ptr<ui::View>> views;
    for (int i = 0; i < state.range(0); ++i) {
        // Ten views to a row by integer division, 30 points apart and 28 wide. View 99 lands at
        // (270, 270) and so still fits the 320 x 480 root.
        auto v = std::make_shared<ui::View>(ui::Rect{float(i % 10) * 30, float(i / 10) * 30, 28, 28});
        v->setBackgroundColor(ui::Color::red());
        root->addSubview(v);
        views.push_back(v);
    }
    ui::AnimationOptions forever;
    // Repeating without end keeps the views moving however many iterations the library chooses to
    // run.
    forever.repeatCount = ui::AnimationOptions::kRepeatForever;
    forever.autoreverse = true;
    ui::Animation::animate(1.0, 0, forever, [&] {
        for (auto& v : views) {
            v->setAlpha(0.2f);
            v->setCenter({v->center().x + 10, v->center().y});
        }
    });
    NullContext ctx;
    for (auto _ : state) {
        // Moves the loop on by a sixtieth of a second per iteration, however long the frame really
        // took to render.
        platform::MainLoop::main().advance(1.0 / 60);
        root->render(ctx);
    }
    // The endless animations would otherwise stay registered after the views of this function are
    // gone.
    ui::Animation::resetAll();
}
BENCHMARK(BM_RenderWhileAnimating)->Arg(10)->Arg(100);

// A 10-hour ride at one position and one heart-rate sample a second; the elevation chart's
// refresh after a new position, with the mean of each point (stored ride) or its centre element
// (live page, arg 1), then one paint of the graph.
std::shared_ptr<KVSession> tenHourRide() {
    auto ride = std::make_shared<KVSession>();
    constexpr int kSeconds = 10 * 3600;
    for (int i = 0; i < kSeconds; ++i) {
        auto p = std::make_shared<KVLocation>();
        // A steady 7 metres a second, independent of the wavering speed below. The heart-rate
        // samples use the same distance and time, so both series line up.
        p->setDistanceInMeter(float(i) * 7);
        p->setSessionDurationInMilliseconds(i * 1000);
        // Swings between 100 and 500 metres, one wave taking about 12 566 seconds, so the ride has
        // nearly three.
        p->setAltitude(300 + 200 * std::sin(i / 2000.0f));
        p->setSpeedInMeterPerSecond(7 + std::sin(i / 100.0f));
        ride->locationArray().push_back(p);
        auto h = std::make_shared<KVHeartrate>();
        h->setHeartrate(120 + i % 40);
        h->setDistance(float(i) * 7);
        h->setDuration(i * 1000);
        ride->heartrateArray().push_back(h);
    }
    // 36 000 seconds at 7 metres give 252 000 metres, one step beyond the last sample's 251 993.
    ride->setDistanceInMeter(float(kSeconds) * 7);
    return ride;
}

void BM_RideGraphRefresh(benchmark::State& state) {
    // Static, because the library may call this function several times while it settles the
    // iteration count, and both arguments can share one ride.
    static const auto ride = tenHourRide();
    SessionGraphView graph(ui::Rect(0, 0, 300, 250));
    graph.setUseFastRendering(state.range(0) != 0);
    graph.setGraphsToDisplay({SessionGraphView::kGraphElevation, SessionGraphView::kGraphHeartrate});
    graph.setSession(ride);
    // A first refresh before the loop keeps one-time work out of the measured refreshes.
    graph.updateGraph();
    for (auto _ : state) graph.updateGraph();
}
BENCHMARK(BM_RideGraphRefresh)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RideGraphPaint(benchmark::State& state) {
    static const auto ride = tenHourRide();
    SessionGraphView graph(ui::Rect(0, 0, 300, 250));
    graph.setGraphsToDisplay({SessionGraphView::kGraphElevation, SessionGraphView::kGraphSpeed});
    graph.setSession(ride);
    // The graph's data is prepared once here, so the loop times painting without the refresh.
    graph.updateGraph();
    // Drawing calls are merely counted, so the time is the graph's own work and not that of
    // filling pixels.
    NullContext ctx;
    for (auto _ : state) graph.render(ctx);
}
BENCHMARK(BM_RideGraphPaint)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
