/*
 * Reports one named event with the time of construction, and once the service accepts the install
 * event, records that in the user defaults.
 */
#include "framework/server/operations/KVServerRequestAppEvent.h"

#include "framework/server/operations/KVServerRequestBodies.h"
#include "platform/UserDefaults.h"

// The body copies eventName before the member takes it by move, because the base class is
// initialised first; the name must not be moved earlier.
KVServerRequestAppEvent::KVServerRequestAppEvent(std::string eventName)
    : KVServerOperation("/appevents/report", "POST",
                        platform::Dictionary{{"action", eventName},
                                             {"date", kvserver::millisecondsText(platform::Date::now())}}),
      eventName_(std::move(eventName)) {}

platform::Value KVServerRequestAppEvent::handleResponseStatusCode2xx(int, const platform::Value&) {
    // The defaults' change notice goes out on the main thread, where their readers are.
    if (eventName_ == kInstallEvent)
        performOnMainAndWait([] {
            auto& defaults = platform::UserDefaults::standard();
            defaults.setBool(kInstallSentKey, true);
            defaults.synchronize();
        });
    return {};
}
