/*
 * Measures the seconds between a tic and its toc on the main loop's clock. Unnamed tics form a
 * stack, so tocs pair with them from the newest back, while named ones are found by name. One
 * mutex guards both stores.
 */
#include "framework/common/KVBenchmark.h"

#include "platform/MainLoop.h"

namespace {
platform::Date now() { return platform::Date{platform::MainLoop::main().now()}; }
}  // namespace

KVBenchmark& KVBenchmark::sharedKVBenchmark() {
    static KVBenchmark* instance = new KVBenchmark;  // lives for the process
    return *instance;
}

void KVBenchmark::addTic(const std::string& message) {
    std::lock_guard<std::mutex> lock(mutex_);
    stackedTics_.push_back({now(), message});
}

void KVBenchmark::addNamedTicTic(const std::string& name, const std::string& message) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A second tic with the same name replaces the first and restarts its measurement.
    namedTics_[name] = {now(), message};
}

double KVBenchmark::popToc() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stackedTics_.empty()) return -1;
    const double elapsed = now().secondsSince1970 - stackedTics_.back().timestamp.secondsSince1970;
    // With tics at 10 s and 12 s, a toc at 13 s gives 1 and the next at 15 s gives 5.
    stackedTics_.pop_back();
    return elapsed;
}

double KVBenchmark::popNamedToc(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = namedTics_.find(name);
    if (it == namedTics_.end()) return -1;
    const double elapsed = now().secondsSince1970 - it->second.timestamp.secondsSince1970;
    namedTics_.erase(it);
    return elapsed;
}
