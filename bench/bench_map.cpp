// The map's per-trace work for rides of 1 000, 10 000 and 50 000 points (1 s apart, about
// 7 m per point, so 7, 70 and 350 km): one colour per position from the 100-metre splits,
// the start, end and kilometre markers of a whole trace, and the marker thinning and split
// merging that a change of map scale asks for. Each must stay linear in the points.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>

#include "app/map/KVUMapColoredTraceCalculator.h"
#include "app/map/KVUMapTraceModel.h"
#include "platform/location/Track.h"
#include "support/map/RideTraceFixture.h"

namespace {

const testsupport::RideTrace& rideOf(int points) {
    static std::map<int, testsupport::RideTrace> rides;
    auto it = rides.find(points);
    if (it != rides.end()) return it->second;
    const platform::Track track = testsupport::wavyRideTrack(points);
    return rides.emplace(points, testsupport::rideTraceFromTrack(track)).first->second;
}

std::shared_ptr<KVUMapTraceModel> coloredTrace(const testsupport::RideTrace& ride) {
    auto trace = std::make_shared<KVUMapTraceModel>();
    trace->setUseMetricUnits(true);
    trace->setLocationArray(KVUMapTraceModel::sharedLocationsOf(ride.session));
    trace->setSplitCalculatorModel(ride.splits);
    trace->setColoredTraceCalculator(std::make_shared<KVUMapColoredTraceCalculator>(ride.session, trace));
    return trace;
}

void BM_ColoredTraceColors(benchmark::State& state) {
    const auto& ride = rideOf(static_cast<int>(state.range(0)));
    auto trace = coloredTrace(ride);
    trace->coloredTraceCalculator()->setColoredTraceType(KVUMapColoredTraceCalculator::kSpeed);
    for (auto _ : state) {
        auto colors = trace->coloredTraceCalculator()->interpolatedColors();
        benchmark::DoNotOptimize(colors);
    }
    state.SetComplexityN(state.range(0));
    state.counters["splits"] = static_cast<double>(ride.splits->splitItems().size());
}
BENCHMARK(BM_ColoredTraceColors)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_MarkerPlacement(benchmark::State& state) {
    const auto& ride = rideOf(static_cast<int>(state.range(0)));
    auto trace = std::make_shared<KVUMapTraceModel>();
    trace->setUseMetricUnits(true);
    const auto locations = KVUMapTraceModel::sharedLocationsOf(ride.session);
    for (auto _ : state) {
        trace->setLocationArray(locations);  // box, start and end, a marker per kilometre
        benchmark::DoNotOptimize(trace->annotations().size());
    }
    state.SetComplexityN(state.range(0));
    state.counters["markers"] = static_cast<double>(trace->annotations().size());
}
BENCHMARK(BM_MarkerPlacement)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// A zoom out and back in: markers thinned twice, splits merged in sixes and taken raw again.
void BM_ScaleChange(benchmark::State& state) {
    const auto& ride = rideOf(static_cast<int>(state.range(0)));
    auto trace = coloredTrace(ride);
    for (const auto& a : trace->annotations()) a->setBounds(ui::Rect(0, 0, 20, 20));
    for (auto _ : state) {
        trace->updateWithMetersPerPixel(200);
        trace->updateWithMetersPerPixel(10);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ScaleChange)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
