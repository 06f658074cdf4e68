#pragma once
// Usage events of the promotion screens: to the platform's analytics sink, or to the recorder a
// test installs.
#include <functional>
#include <map>
#include <string>

namespace promo {

using EventParameters = std::map<std::string, std::string>;
using EventSink = std::function<void(const std::string& name, const EventParameters& parameters)>;

void setEventSink(EventSink sink);  // empty: events go to platform::Analytics
void logEvent(const std::string& name, const EventParameters& parameters = {});

}  // namespace promo
