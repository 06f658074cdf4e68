#pragma once
// The same acceleration limit applied to the speed the receiver reports. A location without a
// reported speed fails.
#include "framework/speed/PositionBasedSpeedPlausibilityCheck.h"

class GPSSpeedPlausibilityCheck : public PositionBasedSpeedPlausibilityCheck {
public:
    bool checkPlausibility(const platform::LocationRef& location);
};
