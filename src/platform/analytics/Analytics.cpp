/*
 * Appends usage events to a file as JSON lines and parses them back on request. Session start,
 * crash reporter and conversion ping all go through logEvent, which writes whether or not a
 * session was started. One mutex covers the started flag and this object's file access.
 */
#include "platform/analytics/Analytics.h"

#include <memory>

#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"

namespace platform {

Analytics& Analytics::shared() {
    static std::mutex m;
    static Analytics* current = nullptr;
    static auto* all = new std::vector<std::unique_ptr<Analytics>>();  // replaced ones stay valid
    std::string path = files::join(Paths::dataDir(), "analytics.jsonl");
    std::lock_guard lock(m);
    // Only the latest instance is compared, so a changed data folder gets a fresh object with no
    // session started.
    if (!current || current->path() != path) {
        all->push_back(std::make_unique<Analytics>(path));
        current = all->back().get();
    }
    return *current;
}

Analytics::Analytics(std::string path) : path_(std::move(path)) {}

void Analytics::startSession(const std::string& apiKey) {
    {
        // The lock ends with this block because logEvent takes the same non-recursive mutex.
        std::lock_guard lock(mutex_);
        started_ = !apiKey.empty();
    }
    logEvent("Analytics.SessionStarted");
}

bool Analytics::isStarted() const {
    std::lock_guard lock(mutex_);
    return started_;
}

void Analytics::logEvent(const std::string& name, const Dictionary& parameters) {
    nlohmann::json line = {{"time", MainLoop::main().nowMs()}, {"event", name},
                           {"parameters", json::toJson(Value(parameters))}};
    // Indent -1 keeps the event on one line, and invalid UTF-8 is replaced where dump would
    // otherwise throw.
    std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::lock_guard lock(mutex_);
    files::append(path_, text);
}

void Analytics::startCrashReporter(const std::string& appId) {
    logEvent("CrashReporter.Started", {{"configured", appId.empty() ? "NO" : "YES"}});
}

void Analytics::sendConversionPing(const std::string& conversionId, const std::string& label) {
    logEvent("ConversionPing.Sent", {{"conversionId", conversionId}, {"label", label}});
}

std::vector<Analytics::Event> Analytics::events() const {
    std::vector<Event> out;
    std::lock_guard lock(mutex_);
    auto lines = files::readLines(path_);
    // A log that cannot be read gives an empty list, not an error.
    if (!lines) return out;
    for (const auto& l : *lines) {
        auto v = json::parse(l);
        if (!v || !v->isDictionary()) continue;  // a line cut by a crash is skipped
        Event e;
        e.timeMs = (*v)["time"].toInt();
        e.name = (*v)["event"].toString();
        if (auto* p = (*v)["parameters"].asDictionary()) e.parameters = *p;
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace platform
