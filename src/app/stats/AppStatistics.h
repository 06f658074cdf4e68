#pragma once
// Three counters in the user defaults: application starts (at most one per 12 hours of one
// process), uploads through the share dialog, and valid rides completed. A missing key counts 0.
#include <cstdint>

class AppStatistics {
public:
    static constexpr const char* kAppStartCounter = "appStartCounter";
    static constexpr const char* kAppUploadCounter = "appUploadCounter";
    static constexpr const char* kValidSessionCounter = "validSessionCounter";

    static void incrementAppStartCounter();
    static std::int64_t appStartCount();
    static void incrementUploadCounter();
    static std::int64_t uploadCount();
    static void incrementValidSessionCompletedCount();
    static std::int64_t validSessionCompletedCount();

    // Tests: forget the last counted start, as a new process would.
    static void resetForTesting();
};
