/*
 * Holds what several request bodies share: number conversion, the lookup of settings and user, and
 * the ride's optional details. The lookups ask the server module first and the framework second,
 * on each call, so a replaced delegate or settings object takes effect at once.
 */
#include "framework/server/operations/KVServerRequestBodies.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/records/KVSession.h"
#include "framework/server/KVServerModule.h"

// Prints the float's shortest text and reads that back as a double. NaN and infinity become 0,
// since JSON has no form for them.
double kvserver::floatNumber(float value) {
    if (!std::isfinite(value)) return 0;
    char buf[32];
    // One byte is held back because to_chars writes no terminator and strtod needs one.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf - 1, value);
    if (ec != std::errc()) return value;
    *end = '\0';
    return std::strtod(buf, nullptr);
}

std::shared_ptr<KVFrameworkSettings> kvserver::settings() {
    auto module = KVServerModule::sharedKVServerModule();
    return module && module->settings() ? module->settings() : KVFramework::sharedKVFramework()->settings();
}

std::shared_ptr<KVUser> kvserver::currentUser() {
    auto module = KVServerModule::sharedKVServerModule();
    auto delegate = module && module->delegate() ? module->delegate() : KVFramework::sharedKVFramework()->delegate();
    return delegate ? delegate->currentUser() : nullptr;
}

// Missing settings count as metric.
std::string kvserver::unitText() {
    auto s = settings();
    return !s || s->isMetric() ? "0" : "1";
}

platform::Value kvserver::additionalInfo(const KVSession& session) {
    platform::Value info = platform::Dictionary{};
    if (session.weather() != -1) info.set("weatherId", session.weather());
    if (session.feeling() != -1) info.set("feelingId", session.feeling());
    if (session.surface() != -1) info.set("surfaceId", session.surface());
    if (!session.note().empty()) info.set("notes", session.note());
    if (session.temperature() != kSessionTemperatureNotSet) info.set("temperature", floatNumber(session.temperature()));
    return info;
}
