// Framework core: text lookup (the live grid looks texts up every second), calorie estimate,
// and delivery of a ride notification to the ride-aware modules.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "framework/common/KVLocalization.h"
#include "framework/common/KVSportTypesHelper.h"
#include "framework/core/KVNotifications.h"
#include "framework/core/KVSessionAwareObject.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVUser.h"
#include "platform/MainLoop.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Writes two string tables once and shares one lookup between the three lookup benchmarks. The app
// table holds all 2000 keys, the downloaded one only the even ones, so the choice of key decides
// which path is measured. The folder is static as well because the lookup works on paths inside
// it; its construction finishes first, so it is destroyed after the lookup.
std::shared_ptr<KVLocalization> lookupOverFixture() {
    static std::shared_ptr<KVLocalization> l = [] {
        static const testsupport::TempFolder folder("bench-framework-core");
        const fs::path root = folder / "strings";
        fs::create_directories(root / "app/en.lproj");
        fs::create_directories(root / "Localization.bundle/en.lproj");
        std::ofstream app(root / "app/en.lproj/Localizable.strings");
        std::ofstream downloaded(root / "Localization.bundle/en.lproj/Localizable.strings");
        for (int i = 0; i < 2000; ++i) {
            // Writes lines in the .strings format, such as "key 7" = "app text 7"; with the quotes
            // and the semicolon.
            app << "\"key " << i << "\" = \"app text " << i << "\";\n";
            if (i % 2 == 0) downloaded << "\"key " << i << "\" = \"downloaded text " << i << "\";\n";
        }
        // Closing flushes both tables to disk before the lookup object gets their paths; otherwise
        // it could read a cut-off file.
        app.close();
        downloaded.close();
        auto lookup = std::make_shared<KVLocalization>();
        lookup->setLocalizationBundlePath((root / "Localization.bundle").string());
        lookup->setBundleExists(true);
        lookup->setAppBundle(std::make_shared<platform::Bundle>((root / "app").string(), std::vector<std::string>{"en"}));
        return lookup;
    }();
    return l;
}

void BM_LookupDownloadedHit(benchmark::State& state) {
    auto l = lookupOverFixture();
    // An even number, so the key is in both tables with different texts.
    const std::string key = "key 1000";
    for (auto _ : state) benchmark::DoNotOptimize(l->localizedStringWithKeyComment(key, ""));
}
BENCHMARK(BM_LookupDownloadedHit);

void BM_LookupAppFallback(benchmark::State& state) {
    auto l = lookupOverFixture();
    // An odd number, so the downloaded table lacks the key and only the app table has it.
    const std::string key = "key 1001";
    for (auto _ : state) benchmark::DoNotOptimize(l->localizedStringWithKeyComment(key, ""));
}
BENCHMARK(BM_LookupAppFallback);

void BM_LookupMiss(benchmark::State& state) {
    auto l = lookupOverFixture();
    // In neither table, so the search has to go through both without a find.
    const std::string key = "no such key";
    for (auto _ : state) benchmark::DoNotOptimize(l->localizedStringWithKeyComment(key, ""));
}
BENCHMARK(BM_LookupMiss);

void BM_CaloriesForRide(benchmark::State& state) {
    auto user = std::make_shared<KVUser>();
    KVSession ride;
    ride.setSportType(KVSportTypesHelper::kSportTypeMountainBiking);
    ride.setDistanceInMeter(18000);
    int ms = 3'600'000;
    for (auto _ : state) {
        // The duration grows by 1 ms in each pass, so the estimate gets a new input each time and
        // a result kept from the pass before would not fit.
        ride.setDurationInMilliseconds(++ms);
        benchmark::DoNotOptimize(ride.caloriesForUser(user));
    }
}
BENCHMARK(BM_CaloriesForRide);

// One duration tick reaching every ride-aware object (a dozen modules follow the ride).
void BM_RideNotificationToAwareObjects(benchmark::State& state) {
    // Makes the benchmark's thread the main thread before the followers are created and the first
    // notification goes out.
    platform::MainLoop::main().adoptCurrentThreadAsMain();
    std::vector<std::unique_ptr<KVSessionAwareObject>> followers;
    for (int i = 0; i < state.range(0); ++i) followers.push_back(std::make_unique<KVSessionAwareObject>());
    for (auto _ : state) {
        postNotificationNameObjectUserObject(kNotifySessionPaused, nullptr);
        postNotificationNameObjectUserObject(kNotifySessionResumed, nullptr);
    }
    // Counts posted notifications, two per pass, and not deliveries. The rate therefore falls as
    // the number of followers rises from 12 to 100.
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_RideNotificationToAwareObjects)->Arg(12)->Arg(100);

}  // namespace

BENCHMARK_MAIN();
