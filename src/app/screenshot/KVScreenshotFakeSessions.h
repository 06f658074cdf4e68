#pragma once
// The demo rides of the screenshot mode: ride-detail answers of the web service, one per line of
// the resource "screenshot/FakeSessions.txt".
#include <string>

#include "platform/Value.h"

class KVScreenshotFakeSessions {
public:
    // The parsed rides in text order (an empty array when the resource is missing or broken).
    static platform::Array fakeSessions();
    // The order of writing: the ride whose note ends with "use_qv", that ride again, then the rest.
    static platform::Array fakeJSONSessionsForCurrentLanguage();
    // The resource's path (tests may point elsewhere).
    static std::string resourcePath();
};
