#pragma once
// The local stand-in for the analytics package: every usage event becomes one JSON line
// {"time": ms, "event": name, "parameters": {...}} in <data folder>/analytics.jsonl, which tests
// read. Appends are whole lines (one write each), so a crash loses at most the event being written.
// The crash-report sender and the conversion ping record their calls the same way, under the
// events "CrashReporter.Started" and "ConversionPing.Sent".
#include <mutex>
#include <string>
#include <vector>

#include "platform/Value.h"

namespace platform {

class Analytics {
public:
    static Analytics& shared();  // <Paths::dataDir()>/analytics.jsonl; follows Paths::setDataDir
    explicit Analytics(std::string path);

    void startSession(const std::string& apiKey);  // the key is never written anywhere
    bool isStarted() const;
    void logEvent(const std::string& name, const Dictionary& parameters = {});

    // Crash reporter and conversion ping: recorded, nothing sent.
    void startCrashReporter(const std::string& appId);
    void sendConversionPing(const std::string& conversionId, const std::string& label);

    // What was logged, oldest first (name and parameters), read back from the file.
    struct Event {
        std::int64_t timeMs = 0;
        std::string name;
        Dictionary parameters;
    };
    std::vector<Event> events() const;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    mutable std::mutex mutex_;
    bool started_ = false;
};

}  // namespace platform
