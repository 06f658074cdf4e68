#pragma once
// The style-sheet library's console: one process-wide logger with a level (kept, not consulted).
#include <functional>
#include <mutex>
#include <string>

class KVStyleSheetLogger {
public:
    static KVStyleSheetLogger& defaultLogger();

    int currentLogLevel() const { return level_; }
    void setCurrentLogLevel(int level) { level_ = level; }

    // Writes one console line (stderr unless a sink is installed, which tests use).
    void log(const std::string& line);
    void setSink(std::function<void(const std::string&)> sink);

private:
    KVStyleSheetLogger() = default;
    int level_ = 0;
    std::mutex mutex_;
    std::function<void(const std::string&)> sink_;
};
