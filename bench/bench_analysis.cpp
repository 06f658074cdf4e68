// The ride analysis and the trace blocks on synthetic 1 Hz rides at about 8 m/s with heart rate
// and cadence every second: 100 m splits at 1 000, 10 000 and 50 000 positions (the complexity
// fit shows whether a run stays linear), heart-rate and cadence zone statistics over a 10-hour
// ride (36 000 samples each), and the upload's trace blocks of that ride written to base64
// text and read back.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "framework/analysis/KVFSplitCalculator.h"
#include "framework/analysis/KVSessionStatistic.h"
#include "framework/records/KVSession.h"
#include "framework/server/KVFTraceConverter.h"

namespace {

// Length of the long ride in seconds. With one sample a second it is also the entry count of each
// array that syntheticRide fills.
constexpr int kTenHours = 36'000;

// Builds the ride from sine waves with no random part, so every run measures the same data. The
// running totals are kept in double and narrowed to float only when stored, so rounding does not
// add up from second to second. The argument must not be negative, because it is cast to an
// unsigned size for the reserve, and seconds * 1000 has to fit in an int: 50 000 gives 50 000 000.
std::shared_ptr<KVSession> syntheticRide(int seconds) {
    auto ride = std::make_shared<KVSession>();
    ride->locationArray().reserve(static_cast<std::size_t>(seconds));
    double distance = 0, gain = 0, loss = 0, altitude = 400;
    std::int32_t revolutions = 0;
    for (int s = 0; s < seconds; ++s) {
        // Speed swings between 5 and 11 m/s. One step is one second, so the speed can be added to
        // the distance directly as metres.
        const double v = 8.0 + 3.0 * std::sin(s / 200.0);
        distance += v;
        // Altitude depends on the distance, not on the time: a long wave of 60 m plus a short one
        // of 5 m, which stays between 335 and 465 m. The start value of 400 keeps the first step
        // small: at s = 0 the distance is 8 m and the climb about 0.6 m.
        const double next = 400 + 60 * std::sin(distance / 2500.0) + 5 * std::sin(distance / 90.0);
        (next > altitude ? gain : loss) += std::fabs(next - altitude);
        // Must follow the gain and loss sum above, which compares the new altitude with the
        // previous one.
        altitude = next;
        auto p = std::make_shared<KVLocation>();
        p->setUnixTimeStampInMilliseconds(1'700'000'000'000 + s * 1000LL);
        // The ride heads due north at about 111 000 m per degree with a fixed longitude, so the
        // coordinates agree with the stored distance. For example, 11 100 m gives latitude 47.1.
        p->setLatitude(47.0f + static_cast<float>(distance / 111000.0));
        p->setLongitude(8.0f);
        p->setAltitude(static_cast<float>(altitude));
        p->setSpeedInMeterPerSecond(static_cast<float>(v));
        p->setSessionDurationInMilliseconds(s * 1000);
        p->setDistanceInMeter(static_cast<float>(distance));
        p->setElevationGain(static_cast<float>(gain));
        p->setElevationLoss(static_cast<float>(loss));
        p->setH_accuracy(5);
        p->setV_accuracy(8);
        ride->locationArray().push_back(p);

        auto h = std::make_shared<KVHeartrate>();
        h->setTimestamp(platform::Date{1'700'000'000.0 + s});
        // The cast cuts the sine towards zero, which gives 81 to 159 beats. That crosses the zone
        // borders at 100, 120 and 140 but does not reach the one at 160.
        h->setHeartrate(120 + static_cast<int>(40 * std::sin(s / 600.0)));
        h->setSignalStrength(0.9f);
        h->setDuration(s * 1000);
        h->setDistance(static_cast<float>(distance));
        ride->heartrateArray().push_back(h);

        const int rpm = 85 + static_cast<int>(10 * std::sin(s / 120.0));
        // Spreads the cadence over whole turns without carrying a fraction. At 85 rpm each second
        // adds 85 / 60 = 1 turn, and the first 85 % 60 = 25 seconds of the minute add one more: 60
        // + 25 = 85 turns.
        revolutions += rpm / 60 + (s % 60 < rpm % 60 ? 1 : 0);
        auto c = std::make_shared<KVCadence>();
        // Cadence and speed take the heart-rate sample's time, so the three samples of one second
        // line up exactly.
        c->setTimestamp(h->timestamp());
        c->setCadence(rpm);
        c->setTotalCrankRevolutions(revolutions);
        c->setDuration(s * 1000);
        c->setDistance(static_cast<float>(distance));
        ride->cadenceArray().push_back(c);

        auto w = std::make_shared<KVSpeed>();
        w->setTimestamp(h->timestamp());
        w->setSpeed(static_cast<float>(v));
        w->setSourceType(KVSpeed::kSourceWheelSensor);
        w->setDuration(s * 1000);
        w->setDistance(static_cast<float>(distance));
        ride->speedArray().push_back(w);
    }
    // The totals are set after the loop because they need the final distance. The duration is one
    // second past the last sample: for ten hours 36 000 000 ms against 35 999 000 ms.
    ride->setDistanceInMeter(static_cast<float>(distance));
    ride->setDurationInMilliseconds(seconds * 1000);
    // The borders rise from zone to zone. With the rates generated above, the zones from 160 and
    // from 180 stay empty, and the cadence of 75 to 95 falls only into the zones from 60 and from
    // 80.
    ride->setHeartRateZoneBegin(100), ride->setHeartRateZone12(120), ride->setHeartRateZone23(140);
    ride->setHeartRateZone34(160), ride->setHeartRateZone45(180), ride->setHeartRateZoneEnd(200);
    ride->setCadenceZoneBegin(0), ride->setCadenceZone12(60), ride->setCadenceZone23(80);
    ride->setCadenceZone34(100), ride->setCadenceZoneEnd(120);
    return ride;
}

// The ride and the calculator are made before the loop and so are not timed; each pass calculates
// the same ride again.
void BM_Splits(benchmark::State& state) {
    auto ride = syntheticRide(static_cast<int>(state.range(0)));
    KVFSplitCalculator calculator(100.0f);
    calculator.addCalculations(KVFSplitCalculator::allSplitCalculations());
    std::size_t splits = 0;
    for (auto _ : state) {
        calculator.calculateSplitsForSession(ride);
        splits = calculator.model()->splitItems().size();
        benchmark::DoNotOptimize(splits);
    }
    // The fit requested by Complexity needs this N for every size; without it there is nothing to
    // set the times against.
    state.SetComplexityN(state.range(0));
    state.counters["splits"] = static_cast<double>(splits);
    // Takes the points of one pass; the library multiplies by the number of passes and divides by
    // the time.
    state.counters["points/s"] = benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Splits)->Arg(1'000)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// One statistic object serves all passes, so both resets come before the reads; otherwise a result
// held from the previous pass could be what is timed.
void BM_ZoneStatistics(benchmark::State& state) {
    auto ride = syntheticRide(kTenHours);
    KVSessionStatistic statistic(ride);
    for (auto _ : state) {
        statistic.resetStatisticsForHeartrate();
        statistic.resetStatisticsForCadence();
        benchmark::DoNotOptimize(statistic.statisticForHeartrate());
        benchmark::DoNotOptimize(statistic.statisticForCadence());
    }
}
BENCHMARK(BM_ZoneStatistics)->Unit(benchmark::kMillisecond);

// The order of the members matters: encodeAll fills them by position, and as all four are strings,
// a swap would still compile.
struct Texts {
    std::string positions, heartRate, cadence, speed;
};

Texts encodeAll(const KVSession& ride) {
    return {KVFTraceConverter::base64StringForData(KVFTraceConverter::dataForGPSTrace(ride.locationArray())),
            KVFTraceConverter::base64StringForData(KVFTraceConverter::dataForHeartRateTrace(ride.heartrateArray())),
            KVFTraceConverter::base64StringForData(KVFTraceConverter::dataForCadenceTrace(ride.cadenceArray())),
            KVFTraceConverter::base64StringForData(KVFTraceConverter::dataForSpeedTrace(ride.speedArray()))};
}

void BM_EncodeTenHourTraces(benchmark::State& state) {
    auto ride = syntheticRide(kTenHours);
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto texts = encodeAll(*ride);
        // Overwritten in each pass, so the counter shows the text size of one ride and not a sum
        // over the passes.
        bytes = texts.positions.size() + texts.heartRate.size() + texts.cadence.size() + texts.speed.size();
        benchmark::DoNotOptimize(texts);
    }
    state.counters["text_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeTenHourTraces)->Unit(benchmark::kMillisecond);

void BM_DecodeTenHourTraces(benchmark::State& state) {
    // Encoding happens once before the loop, so only the decoding is timed. The temporary ride
    // lives until this statement ends, which is long enough because the texts are strings of their
    // own.
    const auto texts = encodeAll(*syntheticRide(kTenHours));
    for (auto _ : state) {
        benchmark::DoNotOptimize(KVFTraceConverter::decodeGPSTraces(texts.positions));
        benchmark::DoNotOptimize(KVFTraceConverter::decodeHeartrateTraces(texts.heartRate));
        benchmark::DoNotOptimize(KVFTraceConverter::decodeCadenceTrace(texts.cadence));
        benchmark::DoNotOptimize(KVFTraceConverter::decodeSpeedTrace(texts.speed));
    }
}
BENCHMARK(BM_DecodeTenHourTraces)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
