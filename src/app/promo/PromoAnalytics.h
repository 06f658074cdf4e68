#pragma once
// Usage events of the promotion screens, handed to the analytics sink the application installs
// (kept here until the platform offers one); tests install a recorder.
#include <functional>
#include <map>
#include <string>

namespace promo {

using EventParameters = std::map<std::string, std::string>;
using EventSink = std::function<void(const std::string& name, const EventParameters& parameters)>;

void setEventSink(EventSink sink);  // empty: events are dropped
void logEvent(const std::string& name, const EventParameters& parameters = {});

}  // namespace promo
