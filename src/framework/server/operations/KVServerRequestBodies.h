#pragma once
// Numbers written into request bodies as texts, in the C manner the service reads.
#include <cstdio>
#include <string>

#include "platform/Value.h"

namespace kvserver {

template <class... A>
std::string format(const char* fmt, A... args) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

// Whole seconds of a time, times 1000, as "%lld".
inline std::string millisecondsText(const platform::Date& date) {
    return format("%lld", static_cast<long long>(date.secondsSince1970) * 1000LL);
}

// "0" for metric units, "1" otherwise, from the settings of the server module.
std::string unitText();

}  // namespace kvserver
