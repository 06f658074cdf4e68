/*
 * Formats log text: a printf-style builder that measures before it writes, and a UTC date printer.
 */
#include "framework/records/KVRecordFormat.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>

std::string kvFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // The measuring pass uses up its argument list, so the writing pass needs another.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        // One extra char for vsnprintf's terminating zero, cut off again below: "abc" takes 4,
        // then 3.
        out.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), format, args);
        out.resize(static_cast<std::size_t>(n));
    }
    va_end(args);
    return out;
}

std::string kvDateDescription(const platform::Date& date) {
    // floor rather than a bare cast, so times before 1970 round down: -0.5 becomes -1, not 0.
    const std::time_t t = static_cast<std::time_t>(std::floor(date.secondsSince1970));
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S +0000", &tm);
    return buf;
}
