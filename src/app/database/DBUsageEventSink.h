#pragma once
// Where the database reports its failures ("Error.Database.*" usage events). The application
// shell routes these to analytics; tests record them.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class DBUsageEventSink {
public:
    using Parameters = std::map<std::string, std::string>;
    virtual ~DBUsageEventSink() = default;
    virtual void logEvent(const std::string& name, const Parameters& parameters) = 0;
};

// Keeps every event; thread-safe, for tests and diagnostics.
class DBRecordingEventSink : public DBUsageEventSink {
public:
    struct Event {
        std::string name;
        Parameters parameters;
    };
    void logEvent(const std::string& name, const Parameters& parameters) override {
        std::lock_guard lock(mutex_);
        events_.push_back({name, parameters});
    }
    std::vector<Event> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Event> events_;
};
