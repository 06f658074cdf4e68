#include "app/promo/PromoAnalytics.h"

#include <mutex>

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
    EventSink sink;
    {
        std::lock_guard lock(gMutex);
        sink = gSink;
    }
    if (sink) sink(name, parameters);
}

}  // namespace promo
