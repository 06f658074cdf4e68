// The ride tab's live-value grid, once a second during a ride: every cell takes its new value
// from its notifications (the duration tick, distance, speed, heart rate, cadence, grade) and
// the whole grid is drawn into a recording context, as a repaint of the screen would. The
// "QtMetrics" cases measure text with the Qt faces, as the program does; the others with the
// default metrics (layout and formatting alone).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include <unistd.h>

#include "app/grid/KVDataGridContainer.h"
#include "app/grid/KVDataLabelView.h"
#include "app/grid/KVValueFormatter.h"
#include "app/grid/KVDataViewDefaults.h"
#include "framework/core/KVDefaultFrameworkSettings.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVNotifications.h"
#include "framework/distance/KVDistanceModule.h"
#include "framework/elevation/KVElevationModule.h"
#include "framework/sensors/KVCadenceModule.h"
#include "framework/analysis/KVFGradeModule.h"
#include "framework/sensors/KVHeartrateModule.h"
#include "framework/records/KVSession.h"
#include "framework/session/SessionModule.h"
#include "framework/sensors/KVSensor.h"
#include "framework/speed/KVSpeedModule.h"
#include "framework/storage/KVHeadlessFrameworkDelegate.h"
#include "framework/storage/KVMemoryStorage.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "support/TempFolder.h"
#include "support/framework/ExampleZones.h"
#include "ui/RecordingContext.h"
#include "ui/TextMeasurer.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtTextMeasurer.h"

namespace {

struct RideGrid {
    testsupport::TempFolder folder{"bench-grid"};
    std::filesystem::path dataDir = folder.path();
    std::shared_ptr<KVDataGridContainer> container;
    std::shared_ptr<KVSession> ride;
    std::shared_ptr<KVSensor> heart = connected(KVSensor::kTypeHeartRate), cadence = connected(KVSensor::kTypeCadence);

    static std::shared_ptr<KVSensor> connected(int type) {
        auto s = std::make_shared<KVSensor>();
        s->setSensorType(type);
        s->setSensorStatus(KVSensor::kStatusConnected);
        return s;
    }

    explicit RideGrid(const char* layout) {
        auto& loop = platform::MainLoop::main();
        loop.reset();
        loop.adoptCurrentThreadAsMain();
        KVFramework::resetForTesting();
        platform::Paths::setDataDir(dataDir.string());
        auto settings = std::make_shared<KVDefaultFrameworkSettings>();
        settings->setLastSportType(3);
        testsupport::setExampleZones(*settings);
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            std::make_shared<KVHeadlessFrameworkDelegate>(), settings, std::make_shared<KVMemoryStorage>(),
            {KVDistanceModule::moduleClass(), KVSpeedModule::moduleClass(), KVElevationModule::moduleClass(),
             SessionModule::moduleClass(), KVHeartrateModule::moduleClass(), KVCadenceModule::moduleClass(),
             KVFGradeModule::moduleClass()});
        SessionModule::sharedSessionModule()->startSession();
        ride = SessionModule::activeSession();
        KVHeartrateModule::sharedKVHeartrateModule()->setActiveSensor(heart);
        KVCadenceModule::sharedKVCadenceModule()->setActiveSensor(cadence);
        if (layout) {
            std::filesystem::create_directories(platform::Paths::documents());
            std::filesystem::copy_file(layout, KVDataViewDefaults::layoutPath());
        }
        container = std::make_shared<KVDataGridContainer>(ui::Rect(0, 0, 320, 240));
        container->dataGrid().setSettingsButtonPosition({1, 2});
        KVDataViewDefaults::retrieveDataGridViewSetupFromDocumentsForDataGridView(container->dataGrid());
        container->dataGrid().updateDataViews();
    }
    ~RideGrid() {
        container.reset();
        KVFramework::resetForTesting();
        platform::MainLoop::main().reset();
        platform::Paths::setDataDir("");
    }

    // One second of the ride: what the modules would post, each value a little different.
    void tick(int second) {
        auto& center = platform::NotificationCenter::defaultCenter();
        ride->setDurationInMilliseconds(second * 1000);
        ride->setDistanceInMeter(float(second) * 7.3f);
        ride->setElevationGain(float(second) * 0.11f);
        center.post(kNotifySessionDurationUpdate);
        center.post(kNotifyDistanceHasChanged);
        KVSpeedModule::sharedKVSpeedModule()->newSpeedDataForTypeWithSignalStrength(7.3f + float(second % 5) * 0.1f,
                                                                                   KVSpeedModule::kSourceGps, 1);
        KVHeartrateModule::sharedKVHeartrateModule()->setCurrentHeartrate(120 + second % 40);
        center.post(kNotifyHeartrateNewData);
        KVCadenceModule::sharedKVCadenceModule()->setCurrentCadence(80 + second % 15);
        center.postWithUserObject(kNotifyNewDataForSensor, nullptr, platform::Value::object(cadence));
        KVFGradeModule::sharedKVFGradeModule()->setCurrentGradeNumber(double(second % 9) * 0.5 + 0.1);
        center.post(kNotifyGpsDataValid);
        platform::MainLoop::main().runUntilIdle();  // the grade module announces a turn later
    }
};

void refresh(benchmark::State& state, const char* layout, bool qtMetrics = false) {
    if (qtMetrics) {
        ui::qt::ensureApplication();
        ui::TextMeasurer::install(std::make_shared<ui::qt::QtTextMeasurer>());
    }
    RideGrid grid(layout);
    int second = 0;
    std::size_t ops = 0;
    for (auto _ : state) {
        grid.tick(++second);
        ui::RecordingContext ctx;
        grid.container->render(ctx);
        ops = ctx.ops.size();
        benchmark::DoNotOptimize(ops);
    }
    state.counters["draw_ops"] = double(ops);
    ui::TextMeasurer::install(nullptr);
}

// The default layout: duration, distance, ascent, calories, grade, the three sensors.
void BM_GridRefreshDefaultLayout(benchmark::State& state) { refresh(state, nullptr); }
BENCHMARK(BM_GridRefreshDefaultLayout)->Unit(benchmark::kMicrosecond);

// The same, every text measured by the Qt faces (what the headless replay and the window do).
void BM_GridRefreshDefaultLayoutQtMetrics(benchmark::State& state) { refresh(state, nullptr, true); }
BENCHMARK(BM_GridRefreshDefaultLayoutQtMetrics)->Unit(benchmark::kMicrosecond);

// One number of a cell fed values as a ride gives them, many showing the texts of the last.
void BM_NumberFedRideValuesQtMetrics(benchmark::State& state) {
    ui::qt::ensureApplication();
    ui::TextMeasurer::install(std::make_shared<ui::qt::QtTextMeasurer>());
    {
        RideGrid grid(nullptr);
        KVDataLabelView number({0, 0, 100, 40}, ui::Font::bold(39),
                               KVValueFormatter::formatterWithClassName("KVValueSpeedFormatter"), false);
        int i = 0;
        for (auto _ : state) {
            number.setValue(7.3f + float(++i % 50) * 0.001f);  // 26.28 to 26.46 km/h
            benchmark::DoNotOptimize(number.intValueLabel().text());
        }
    }
    ui::TextMeasurer::install(nullptr);
}
BENCHMARK(BM_NumberFedRideValuesQtMetrics);

// Speed, heart rate with its zone bar, average pace, cadence with its zone bar, altitude, clock.
void BM_GridRefreshSensorLayout(benchmark::State& state) {
    const testsupport::TempFolder folder("bench-grid");
    const std::string layout = (folder / "sensor-layout.plist").string();
    std::FILE* f = std::fopen(layout.c_str(), "w");
    std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>setDataViews</key><dict>"
               "<key>0,0</key><string>speed</string><key>1,0</key><string>heartrate</string>"
               "<key>0,1</key><string>avgPace</string><key>1,1</key><string>cadence</string>"
               "<key>0,2</key><string>altitude</string><key>1,2</key><string>clock</string></dict></dict></plist>",
               f);
    std::fclose(f);
    refresh(state, layout.c_str());
}
BENCHMARK(BM_GridRefreshSensorLayout)->Unit(benchmark::kMicrosecond);

// Building the grid from the layout file and the catalogue (once, when the ride tab loads).
void BM_GridLoad(benchmark::State& state) {
    RideGrid grid(nullptr);
    for (auto _ : state) {
        auto container = std::make_shared<KVDataGridContainer>(ui::Rect(0, 0, 320, 240));
        KVDataViewDefaults::retrieveDataGridViewSetupFromDocumentsForDataGridView(container->dataGrid());
        benchmark::DoNotOptimize(container);
    }
}
BENCHMARK(BM_GridLoad)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
