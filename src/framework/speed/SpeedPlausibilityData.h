#pragma once
// The last location a plausibility check accepted, with the speed it stored for it.
#include "platform/location/Location.h"

class SpeedPlausibilityData {
public:
    SpeedPlausibilityData() { resetData(); }
    void resetData() {
        location.reset();
        speed = 0;
        valid = false;
    }
    double getTimeStamp() const { return location ? location->timestamp : 0.0; }

    platform::LocationRef location;
    float speed = 0;
    bool valid = false;
};
