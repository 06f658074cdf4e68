/*
 * Sends each line to the installed sink, or to stderr when none is set.
 */
#include "app/stylesheet/KVStyleSheetLogger.h"

#include <cstdio>

KVStyleSheetLogger& KVStyleSheetLogger::defaultLogger() {
    static KVStyleSheetLogger* logger = new KVStyleSheetLogger();  // lives for the process
    return *logger;
}

void KVStyleSheetLogger::log(const std::string& line) {
    std::function<void(const std::string&)> sink;
    {
        // Copied under the lock but called after it, so a sink may itself log or call setSink
        // without deadlock.
        std::lock_guard lock(mutex_);
        sink = sink_;
    }
    if (sink) {
        sink(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

void KVStyleSheetLogger::setSink(std::function<void(const std::string&)> sink) {
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
}
