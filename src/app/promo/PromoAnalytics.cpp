/*
 * Passes each event to the installed sink or, when none is set, to platform::Analytics, never to
 * both.
 */
#include "app/promo/PromoAnalytics.h"

#include <mutex>

#include "platform/analytics/Analytics.h"

namespace promo {

namespace {
std::mutex gMutex;
EventSink gSink;
}  // namespace

void setEventSink(EventSink sink) {
    std::lock_guard lock(gMutex);
    gSink = std::move(sink);
}

void logEvent(const std::string& name, const EventParameters& parameters) {
    // Copied under the lock and called after it is released, so a sink may itself call
    // setEventSink or logEvent.
    EventSink sink;
    {
        std::lock_guard lock(gMutex);
        sink = gSink;
    }
    if (sink) {
        sink(name, parameters);
        return;
    }
    platform::Dictionary values;
    for (const auto& [key, value] : parameters) values[key] = value;
    platform::Analytics::shared().logEvent(name, values);
}

}  // namespace promo
