// Platform kernel: main-loop timers on the virtual clock, posting, notifications, user defaults,
// property lists and strings tables.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "platform/Files.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/StringsTable.h"
#include "platform/UserDefaults.h"
#include "support/TempFolder.h"

using namespace platform;

// A ten-hour replay's timers: 1 s duration tick, 5 s save, 30 s live tracking, 45 s idle timer.
static void BM_VirtualTenHoursOfRideTimers(benchmark::State& state) {
    MainLoop& loop = MainLoop::main();
    // Counted across all iterations and never set back, because the rate at the end divides the
    // total by the total measured time.
    long fired = 0;
    for (auto _ : state) {
        loop.reset();
        // In 36 000 virtual seconds the periods fit 36 000, 7 200, 1 200 and 800 times, so an
        // iteration is about 45 200 callbacks, four fifths of them from the 1 s timer.
        for (double s : {1.0, 5.0, 30.0, 45.0}) loop.callEvery(s, [&] { ++fired; });
        loop.advance(10 * 3600);
    }
    // The callbacks hold a reference to the local fired, while the loop is shared by the whole
    // process: no timer may still run once this function returns.
    loop.reset();
    state.counters["fires/s"] = benchmark::Counter(static_cast<double>(fired), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VirtualTenHoursOfRideTimers)->Unit(benchmark::kMillisecond);

static void BM_PostAndDrain(benchmark::State& state) {
    MainLoop& loop = MainLoop::main();
    loop.reset();
    long ran = 0;
    for (auto _ : state) {
        // The whole batch is queued before anything runs, so the time covers a queue that grows to
        // 1000 entries and is then emptied.
        for (int i = 0; i < 1000; ++i) loop.post([&] { ++ran; });
        loop.runUntilIdle();
    }
    // Items are callbacks that really ran, not posts.
    state.SetItemsProcessed(ran);
}
BENCHMARK(BM_PostAndDrain);

static void BM_NotificationToTenObservers(benchmark::State& state) {
    NotificationCenter center;
    // Declared after center and so destroyed before it.
    ObserverBag bag;
    long calls = 0;
    for (int i = 0; i < 10; ++i) center.observe(bag, "kNotifySessionDurationUpdate", nullptr, [&](const Notification&) { ++calls; });
    // Fifty names that are never posted: they make the center pick out the ten matching observers
    // among sixty.
    for (int i = 0; i < 50; ++i) center.observe(bag, "other" + std::to_string(i), nullptr, [&](const Notification&) {});
    for (auto _ : state) center.post("kNotifySessionDurationUpdate", nullptr, Dictionary{{"userObject", 1}});
    // One item is one post, which means ten observer calls.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NotificationToTenObservers);

// A change as the caller sees it (the write happens on the writer queue, coalesced), and a
// change followed by synchronize (temp file, fsync, rename, folder fsync) on a 50-key file.
static void userDefaultsBench(benchmark::State& state, bool sync) {
    const testsupport::TempFolder folder("fw-bench-defaults");
    const std::string dir = folder.path().string();
    {
        // Destroyed before folder, so the directory still exists while d shuts down.
        UserDefaults d(dir + "/d.json");
        for (int i = 0; i < 50; ++i) d.setString("key" + std::to_string(i), "some setting value");
        std::int64_t n = 0;
        for (auto _ : state) {
            // The counter grows with each pass, so no set repeats the value before it.
            d.setInt("counter", ++n);
            if (sync) d.synchronize();
        }
    }
}
static void BM_UserDefaultsSet(benchmark::State& state) { userDefaultsBench(state, false); }
static void BM_UserDefaultsSetAndSynchronize(benchmark::State& state) { userDefaultsBench(state, true); }
BENCHMARK(BM_UserDefaultsSet)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UserDefaultsSetAndSynchronize)->Unit(benchmark::kMicrosecond);

static void BM_PropertyListRoundTrip(benchmark::State& state) {
    Dictionary grid;
    for (int c = 0; c < 2; ++c)
        for (int r = 0; r < 3; ++r) grid[std::to_string(c) + "," + std::to_string(r)] = "duration";
    Dictionary root{{"setDataViews", grid}};
    // Mixed value types in each array: i = 3 gives 3, 4.5, "text" and true.
    for (int i = 0; i < 200; ++i) root["k" + std::to_string(i)] = Array{i, 1.5 * i, "text", true};
    for (auto _ : state) {
        auto xml = PropertyList::serialize(root);
        auto back = PropertyList::parse(*xml);
        benchmark::DoNotOptimize(back);
    }
}
BENCHMARK(BM_PropertyListRoundTrip)->Unit(benchmark::kMicrosecond);

static void BM_StringsTableParse(benchmark::State& state) {
    std::string text;
    // Each entry makes the parser skip a comment and decode escapes: entry 7 has the key Key
    // number 7 and a value with two escaped quotes around the 7 and a \U escape.
    for (int i = 0; i < 2000; ++i)
        text += "/* label " + std::to_string(i) + " */\n\"Key number " + std::to_string(i) + "\" = \"Wert \\\"" +
                std::to_string(i) + "\\\" \\U00fc\";\n";
    for (auto _ : state) benchmark::DoNotOptimize(StringsTable::parse(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_StringsTableParse)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
