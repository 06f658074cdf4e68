// Long texts on screen, with the real fonts and painter (offscreen).
//
// The ride detail list flung up and down as a finger flings it, with the ride's note 100, 1 000
// or 20 000 characters long (words, or Arabic ones): each move of the finger scrolls the list,
// lays it out and paints the window through the real painter offscreen (the window's scale, its
// fonts and widths), as the window does for every mouse move. The note's row (one line, its tail
// cut) is in sight throughout. CPU of the process for one fling, and for one frame.
//
// A key typed at the end of an edited text view holding 300 000 zero-width spaces before 700 KB
// of words: the view lays its whole text out again.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QImage>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "app/database/DBPasswordStore.h"
#include "app/database/ThreadsafeDBModule.h"
#include "app/detail/SessionDetailHeaderView.h"
#include "app/detail/SessionDetailViewController.h"
#include "app/map/KVUMapView.h"
#include "app/map/mapkit/KVUMapKitMapViewStrategy.h"
#include "app/stylesheet/FennowlarkStylesheet.h"
#include "app/stylesheet/KVStyleSheet.h"
#include "framework/core/KVFramework.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSession.h"
#include "platform/Bundle.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "support/TempFolder.h"
#include "support/framework/FakeFrameworkDelegate.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "ui/Animation.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/TextView.h"
#include "ui/Window.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtRenderer.h"

namespace {

// A note as a rider writes one: words, commas, a few umlauts, no line breaks; or the same in
// Arabic, whose joined letters make a text narrower now and then as it grows (lam and alef).
std::string note(std::size_t characters, bool arabic = false) {
    static const char* words[] = {"Headwind", "along", "the", "river,", "then", "up", "to", "the", "K\xC3\xB6nigsstuhl",
                                  "in", "light", "rain;", "legs", "felt", "good", "after", "the", "break."};
    static const char* arabicWords[] = {"رياح", "معاكسة", "على", "طول", "النهر،", "ثم", "صعودا", "إلى", "التلال",
                                        "تحت", "مطر", "خفيف؛", "لا", "تعب", "بعد", "الاستراحة."};
    std::string s;
    std::size_t n = 0;
    for (std::size_t i = 0; n < characters; ++i) {
        std::string w = std::string(i ? " " : "") +
                        (arabic ? arabicWords[i % std::size(arabicWords)] : words[i % std::size(words)]);
        for (unsigned char c : w) n += (c & 0xC0) != 0x80;
        s += w;
    }
    while (n > characters) {  // whole characters off the end
        while ((static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();
        s.pop_back();
        --n;
    }
    return s;
}

double processCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The ride detail screen of a 20-minute ride with a note of `length` characters, in a window,
// its loads done and painted once.
class DetailWithNote {
public:
    explicit DetailWithNote(std::size_t length, bool arabic = false) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("FENNOWLARK_CONFIG", FENNOWLARK_OFFLINE_CONFIG, 1);
        ui::qt::ensureApplication();
        dir_ = folder_.path().string();
        platform::Paths::setDataDir(dir_);
        auto& loop = platform::MainLoop::main();
        loop.reset();
        loop.adoptCurrentThreadAsMain();
        ui::Animation::resetAll();
        KVFramework::resetForTesting();
        KVStyleSheet::setGlobalStyleSheet(std::make_shared<FennowlarkStylesheet>(
            platform::Bundle::main().pathForResource("FennowlarkStylesheet", "yaml")));
        db_ = std::make_shared<ThreadsafeDBModule>(dir_, nullptr, std::make_shared<DBMemoryPasswordStore>());
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            std::make_shared<testsupport::FakeFrameworkDelegate>(), std::make_shared<testsupport::FakeFrameworkSettings>(),
            db_, {});

        const std::int64_t start = 1'600'000'000'000;
        auto ride = std::make_shared<KVSession>();
        ride->setSportType(3);
        db_->saveNewSessionForUserID(ride, 1);
        const int id = ride->lokalSessionID();
        ride->setStartUnixTimeStampInMilliseconds(start);
        db_->runInTransaction([&] {
            for (int s = 2; s <= 1200; s += 2) {
                auto p = std::make_shared<KVLocation>();
                p->setLatitude(48.0f + 0.00006f * float(s));
                p->setLongitude(14.0f + 0.00003f * float(s));
                p->setAltitude(300.0f + float(s % 600) * 0.1f);
                p->setDistanceInMeter(7.0f * float(s));
                p->setSessionDurationInMilliseconds(s * 1000);
                p->setUnixTimeStampInMilliseconds(start + s * 1000LL);
                p->setGpsUnixTimeStampInMilliseconds(start + s * 1000LL);
                db_->storeGPSPosition(p, id);
            }
            return true;
        });
        ride->setActive(false);
        ride->setDurationInMilliseconds(1200 * 1000);
        ride->setDistanceInMeter(8400);
        ride->setEndUnixTimeStampInMilliseconds(start + 1200 * 1000LL);
        ride->setNote(note(length, arabic));
        db_->updateSession(ride);

        window = std::make_shared<ui::Window>(ui::Screen::main().bounds());
        window->makeKeyAndVisible();
        detail = std::make_shared<SessionDetailViewController>(db_->getSessionInfo(id));
        nav_ = std::make_shared<ui::NavigationController>(detail);
        detail->view();
        if (auto map = detail->headerView() ? detail->headerView()->map() : nullptr)
            if (auto engine = std::dynamic_pointer_cast<KVUMapKitMapViewStrategy>(map->currentMapViewStrategy()))
                engine->mapKitMapView()->setTileSource(ui::MapType::Standard, {});  // nothing leaves the machine
        window->setRootViewController(nav_);
        loop.runUntil([&] { return detail->backgroundLoadFinished(); }, 60);
        loop.advance(0.5);
        frame();
        frames = noteFrames = 0;
    }
    ~DetailWithNote() {
        auto& loop = platform::MainLoop::main();
        window->setRootViewController(nullptr);
        loop.runUntil([] { return false; }, 0.2);
        detail.reset();
        nav_.reset();
        window.reset();
        ui::Animation::resetAll();
        KVFramework::resetForTesting();
        KVStyleSheet::setGlobalStyleSheet(nullptr);
        db_.reset();
        platform::UserDefaults::standard().synchronize();
        platform::Paths::setDataDir("");
        loop.reset();
    }

    // What the window does for a mouse move: the clock moves on, the window is laid out and
    // painted whole at its scale.
    void frame() {
        platform::MainLoop::main().advance(1.0 / 60);
        ui::qt::renderInto(*window, canvas_, ui::Screen::main().scale(), Qt::black);
        ++frames;
        for (ui::TableViewCell* cell : detail->tableView()->visibleCells())
            if (cell->className() == "AdditionalInfosCell" &&
                cell->convertRectTo(cell->bounds(), nullptr).intersects(window->bounds()))
                ++noteFrames;
    }

    // A finger drawn `dy` points along the list in 24 moves, a frame after each.
    void drag(float dy) {
        auto& table = *detail->tableView();
        const ui::Point from =
            table.convertPointTo({table.bounds().width() / 2, table.bounds().height() * (dy < 0 ? 0.9f : 0.1f)}, nullptr);
        constexpr int kMoves = 24;
        window->sendTouch(ui::TouchPhase::Began, from);
        frame();
        for (int i = 1; i <= kMoves; ++i) {
            window->sendTouch(ui::TouchPhase::Moved, {from.x, from.y + dy * float(i) / kMoves});
            frame();
        }
        window->sendTouch(ui::TouchPhase::Ended, {from.x, from.y + dy});
        frame();
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<SessionDetailViewController> detail;
    int frames = 0, noteFrames = 0;

private:
    testsupport::TempFolder folder_{"fwbench-note"};
    std::string dir_;
    std::shared_ptr<ThreadsafeDBModule> db_;
    std::shared_ptr<ui::NavigationController> nav_;
    QImage canvas_;
};

// A fling up the list by 600 points and back down.
void fling(benchmark::State& state, bool arabic) {
    DetailWithNote screen(std::size_t(state.range(0)), arabic);
    float reached = 0;
    const double cpu0 = processCpuSeconds();
    for (auto _ : state) {
        screen.drag(-600);
        reached = screen.detail->tableView()->contentOffset().y;
        screen.drag(600);
    }
    const double cpu = processCpuSeconds() - cpu0;
    state.counters["note_chars"] = double(state.range(0));
    state.counters["frames"] = benchmark::Counter(double(screen.frames), benchmark::Counter::kAvgIterations);
    state.counters["cpu_ms_per_frame"] = screen.frames ? 1000 * cpu / screen.frames : 0;
    state.counters["list_moved"] = reached;
    state.counters["note_row_frames"] = benchmark::Counter(double(screen.noteFrames), benchmark::Counter::kAvgIterations);
}
void BM_FlingRideDetailWithNote(benchmark::State& state) { fling(state, false); }
BENCHMARK(BM_FlingRideDetailWithNote)->Arg(100)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()->UseRealTime()->MinTime(1);
void BM_FlingRideDetailWithArabicNote(benchmark::State& state) { fling(state, true); }
BENCHMARK(BM_FlingRideDetailWithArabicNote)->Arg(100)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()->UseRealTime()->MinTime(1);

// One frame of the list with the note's row in sight (the old code took a minute for one with
// 20 000 characters, so the fling is timed on shorter notes there).
void BM_RideDetailFrameWithNote(benchmark::State& state) {
    DetailWithNote screen(std::size_t(state.range(0)));
    for (auto _ : state) screen.frame();
    state.counters["note_chars"] = double(state.range(0));
    state.counters["note_row_frames"] = benchmark::Counter(double(screen.noteFrames), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RideDetailFrameWithNote)->Arg(100)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()->UseRealTime()->MinTime(0.5);

// One character typed and taken back in a text view being edited (two layouts of its text).
void BM_TextViewKeyAfterZeroWidthRun(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui::qt::ensureApplication();
    auto& loop = platform::MainLoop::main();
    loop.reset();
    loop.adoptCurrentThreadAsMain();
    auto window = std::make_shared<ui::Window>(ui::Screen::main().bounds());
    window->makeKeyAndVisible();
    auto view = std::make_shared<ui::TextView>(ui::Rect{10, 100, 300, 200});
    window->addSubview(view);
    std::string text;
    for (int i = 0; i < 300000; ++i) text += "\xE2\x80\x8B";
    text += note(700000);
    view->setText(text);
    window->tap(view->convertPointTo(view->bounds().center(), nullptr));
    if (!view->isEditing()) state.SkipWithError("the view is not edited after a tap");
    for (auto _ : state) {
        view->insertText("a");
        view->deleteBackward();
    }
    state.counters["bytes"] = double(view->text().size());
    window.reset();
    loop.reset();
}
BENCHMARK(BM_TextViewKeyAfterZeroWidthRun)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
