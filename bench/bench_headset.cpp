// The headset-jack receiver's pulse decoder on one core: seconds of microphone sound decoded per
// second of CPU (the real-time factor; the capture hands over one second at a time and needs it
// back well within that second), and the time of one 1-second buffer at the 50th and 99th
// percentile and at worst. Signals are made as the tests make them (tests/support/HeartSignals.h).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "framework/sensors/KVDongleConnection.h"
#include "support/HeartSignals.h"

namespace {

using heartsignals::Signal;

class QuietListener : public KVDongleConnectionDelegate {
public:
    void heartBeat(std::int32_t bpm) override { last = bpm; }
    void pairingFinished(const std::vector<std::int32_t>&) override {}
    void dongleStatusChangedToConnected(bool) override {}
    std::int32_t last = 0;
};

constexpr double kSignalSeconds = 600;

// The kinds of sound the decoder meets.
enum SignalKind { kUncoded, kCoded, kNoiseOnly, kClicks };

const Signal& signalOf(int kind) {
    static const auto signals = [] {
        std::vector<Signal> all(4);
        all[kUncoded].uncodedBeats(0.5, kSignalSeconds, 150);
        all[kUncoded].noise(0, kSignalSeconds, 6000);
        for (double b = 1.0; b < kSignalSeconds; b += 60.0 / 150) all[kCoded].group(b, 9, 0.04);  // split column gaps
        all[kCoded].noise(0, kSignalSeconds, 6000);
        all[kNoiseOnly].noise(0, kSignalSeconds, 9000);  // loud, never a pulse: every sample looked at
        for (double t = 0.5; t < kSignalSeconds; t += 0.045) all[kClicks].pulse(t);  // a pulse every dead time
        all[kClicks].noise(0, kSignalSeconds, 6000);
        return all;
    }();
    return signals[std::size_t(kind)];
}

const char* nameOf(int kind) {
    static const char* names[] = {"uncoded strap 150 bpm + noise", "coded strap 9, split columns + noise",
                                  "loud noise below the threshold", "clicks every 45 ms (coded)"};
    return names[kind];
}

void BM_DecodeOneSecondBuffers(benchmark::State& state) {
    const Signal& signal = signalOf(int(state.range(0)));
    const auto buffers = signal.buffers(1.0);
    auto listener = std::make_shared<QuietListener>();
    auto decoder = std::make_shared<KVDongleConnection>();
    decoder->setDelegate(listener);
    if (state.range(0) != kUncoded) decoder->connectToId(9);
    std::vector<double> perBuffer;
    perBuffer.reserve(1 << 16);
    std::int64_t deliveredMs = 1'600'000'000'000;
    std::size_t next = 0;
    for (auto _ : state) {
        const auto& b = buffers[next];
        next = (next + 1) % buffers.size();
        deliveredMs += 1000;
        const auto start = std::chrono::steady_clock::now();
        decoder->processDataWithSizeAndSampleStartTime(b.data(), std::uint32_t(b.size()), std::uint64_t(deliveredMs));
        perBuffer.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(perBuffer.begin(), perBuffer.end());
    auto at = [&](double q) { return perBuffer[std::min(perBuffer.size() - 1, std::size_t(q * double(perBuffer.size())))]; };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = perBuffer.back();
    // One buffer is one second of sound: buffers per second of time is the real-time factor.
    state.counters["x_realtime"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(nameOf(int(state.range(0))));
    benchmark::DoNotOptimize(listener->last);
}
BENCHMARK(BM_DecodeOneSecondBuffers)->DenseRange(kUncoded, kClicks)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_PairingOneSecondBuffers(benchmark::State& state) {
    const auto buffers = signalOf(kCoded).buffers(1.0);
    auto listener = std::make_shared<QuietListener>();
    auto decoder = std::make_shared<KVDongleConnection>();
    decoder->setDelegate(listener);
    std::int64_t deliveredMs = 1'600'000'000'000;
    std::size_t next = 0;
    for (auto _ : state) {
        if (!decoder->isPairing()) decoder->pair();  // the ids agree after nine groups: pair again
        const auto& b = buffers[next];
        next = (next + 1) % buffers.size();
        deliveredMs += 1000;
        decoder->processDataWithSizeAndSampleStartTime(b.data(), std::uint32_t(b.size()), std::uint64_t(deliveredMs));
    }
    state.counters["x_realtime"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PairingOneSecondBuffers)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

}  // namespace

BENCHMARK_MAIN();
