// The live screen formats every value of its grid once a second; 100 000 formatter calls
// must stay well under 50 ms. One iteration = one batch of 100 000 calls over the family.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "framework/common/KVUnitConverter.h"
#include "framework/formatter/KVDistanceFormatter.h"
#include "framework/formatter/KVDurationFormatter.h"
#include "framework/formatter/KVElevationFormatter.h"
#include "framework/formatter/KVGradeFormatter.h"
#include "framework/formatter/KVPaceFormatter.h"
#include "framework/formatter/KVRateOfClimbFormatter.h"
#include "framework/formatter/KVSpeedFormatter.h"

namespace {

// Returns seven formatters in either case. Five take a locale and are built with a fixed German
// one or without any; duration and pace take none and are the same in both sets. The caller owns
// them through the base class pointer.
std::vector<std::unique_ptr<KVFormatterProtocol>> family(bool withLocale) {
    std::vector<std::unique_ptr<KVFormatterProtocol>> f;
    KVFormatterLocale de("de_DE");
    if (withLocale) {
        f.push_back(std::make_unique<KVDistanceFormatter>(2, true, de, true));
        f.push_back(std::make_unique<KVSpeedFormatter>(1, true, de, true));
        f.push_back(std::make_unique<KVElevationFormatter>(1, false, de, true));
        f.push_back(std::make_unique<KVGradeFormatter>(0, true, de, KVGradeFormatter::Percent, true));
        f.push_back(std::make_unique<KVRateOfClimbFormatter>(1, true, de, true));
    } else {  // the current locale, looked up at each call
        f.push_back(std::make_unique<KVDistanceFormatter>(2, true, true));
        f.push_back(std::make_unique<KVSpeedFormatter>(1, false, true));
        f.push_back(std::make_unique<KVElevationFormatter>(1, true, true));
        f.push_back(std::make_unique<KVGradeFormatter>(0, true, KVGradeFormatter::Percent, true));
        f.push_back(std::make_unique<KVRateOfClimbFormatter>(1, false, true));
    }
    f.push_back(std::make_unique<KVDurationFormatter>(0, true));
    f.push_back(std::make_unique<KVPaceFormatter>(0, true));
    return f;
}

// The formatters are built before the loop, so only the formatting is timed, not their
// construction.
void run(benchmark::State& state, bool withLocale) {
    auto formatters = family(withLocale);
    constexpr int kCalls = 100000;
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i) {
            // Goes round the family in turn. 100 000 calls over seven formatters make 14 285 full
            // rounds and five calls more, so the load is nearly even.
            const auto& f = formatters[static_cast<std::size_t>(i) % formatters.size()];
            // The value changes with each call, from 3.0 at i = 0 to about 13 703 at the last one,
            // so a formatter does not get the same number twice within a batch.
            double v = 0.137 * i + 3.0;  // metres, m/s, seconds, degrees: all sensible ranges
            auto text = f->stringForObjectValue(platform::Value(v));
            benchmark::DoNotOptimize(text);
        }
    }
    // Counts single calls, so the report shows formatter calls per second beside the time of a
    // whole batch.
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_Formatters100k_FixedLocale(benchmark::State& state) { run(state, true); }
void BM_Formatters100k_CurrentLocale(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_Formatters100k_FixedLocale)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Formatters100k_CurrentLocale)->Unit(benchmark::kMillisecond);

// Covers the duration text made by the static converter function, without a formatter object or a
// virtual call. The largest argument is 99 999 * 997 = 99 699 003, which fits in an int; a much
// larger batch would need a check of that product.
void BM_ClockText100k(benchmark::State& state) {
    for (auto _ : state)
        for (int i = 0; i < 100000; ++i) benchmark::DoNotOptimize(KVUnitConverter::stringFromDuration(i * 997));
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_ClockText100k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
