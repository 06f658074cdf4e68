#pragma once
// Numbers written into request bodies as texts, in the C manner the service reads, and the
// pieces several bodies share.
#include <cstdio>
#include <memory>
#include <string>

#include "platform/Value.h"

class KVFrameworkSettings;
class KVSession;
class KVUser;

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

// A single-precision value as the JSON number of its shortest decimal form (21.3f goes out as
// 21.3, not 21.299999237060547).
double floatNumber(float value);

// The settings and current user the server module works with (its own, else the framework's).
std::shared_ptr<KVFrameworkSettings> settings();
std::shared_ptr<KVUser> currentUser();

// "0" for metric units, "1" otherwise, from the settings of the server module.
std::string unitText();

// The ride's weather, feeling and surface ("weatherId", "feelingId", "surfaceId": numbers, each
// unless -1), "notes" (unless empty) and "temperature" (a number, unless not set); an empty
// dictionary when none is set.
platform::Value additionalInfo(const KVSession& session);

}  // namespace kvserver
