/*
 * Keeps persistent counters in the user defaults, with one shared helper doing the read, the add
 * and the write. Application starts are also limited in time: the moment of the last counted start
 * is held in memory under a mutex, and a start that comes too soon after it leaves the counter
 * alone.
 */
#include "app/stats/AppStatistics.h"

#include <mutex>
#include <optional>

#include "platform/MainLoop.h"
#include "platform/UserDefaults.h"

namespace {

std::mutex mutex;
std::optional<std::int64_t> lastCountedStartMs;  // in memory only: a new process counts again
constexpr std::int64_t kStartIntervalMs = 43'200'000;

void increment(const char* key) {
    auto& d = platform::UserDefaults::standard();
    d.setInt(key, d.integerForKey(key) + 1);
    d.synchronize();
}

}  // namespace

void AppStatistics::incrementAppStartCounter() {
    std::int64_t now = platform::MainLoop::main().nowMs();
    {
        std::lock_guard lock(mutex);
        // The interval runs from the last counted start, not from the last call: after a count at
        // 0 ms, a call at 43,199,999 ms is dropped and one at 43,200,000 ms counts.
        if (lastCountedStartMs && now - *lastCountedStartMs < kStartIntervalMs) return;
        lastCountedStartMs = now;
    }
    increment(kAppStartCounter);
}

std::int64_t AppStatistics::appStartCount() { return platform::UserDefaults::standard().integerForKey(kAppStartCounter); }
void AppStatistics::incrementUploadCounter() { increment(kAppUploadCounter); }
std::int64_t AppStatistics::uploadCount() { return platform::UserDefaults::standard().integerForKey(kAppUploadCounter); }
void AppStatistics::incrementValidSessionCompletedCount() { increment(kValidSessionCounter); }
std::int64_t AppStatistics::validSessionCompletedCount() {
    return platform::UserDefaults::standard().integerForKey(kValidSessionCounter);
}

void AppStatistics::resetForTesting() {
    std::lock_guard lock(mutex);
    lastCountedStartMs.reset();
}
