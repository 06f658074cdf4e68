/*
 * Compares a fix with the last accepted one: distance over time gives a speed, the change of speed
 * over time an acceleration, and a fix above the limit is refused. An accepted fix becomes the
 * next reference; a refused one only clears the valid flag, so later fixes are still measured from
 * the last accepted one.
 */
#include "framework/speed/PositionBasedSpeedPlausibilityCheck.h"

#include <cmath>


void PositionBasedSpeedPlausibilityCheck::resetValidData() {
    lastValidData_.resetData();
    firstCheck_ = true;
}

float PositionBasedSpeedPlausibilityCheck::limit() const {
    // Without settings every location passes, as with a limit that is not a number.
    return settings_ ? settings_->speedFilterForInvalidAcceleration() : std::nanf("");
}

bool PositionBasedSpeedPlausibilityCheck::acceptFirst(const platform::LocationRef& location) {
    firstCheck_ = false;
    lastValidData_.location = location;
    lastValidData_.speed = location->speed >= 0 ? static_cast<float>(location->speed) : 0.0f;
    lastValidData_.valid = true;
    return true;
}

bool PositionBasedSpeedPlausibilityCheck::checkPlausibility(const platform::LocationRef& location) {
    if (!location) return false;
    if (firstCheck_ || !lastValidData_.location) return acceptFirst(location);
    const float dt = static_cast<float>(location->timestamp - lastValidData_.getTimeStamp());
    const float d = static_cast<float>(lastValidData_.location->distanceFrom(*location));
    float v = 0, a = 0;
    if (dt != 0) {
        v = d / std::fabs(dt);
        a = (v - lastValidData_.speed) / std::fabs(dt);
    }
    // With a stored 5 m/s, 20 m in 2 s give v = 10 and a = 2.5, which a limit of 2 refuses.
    if (a > limit()) {
        lastValidData_.valid = false;
        return false;
    }
    lastValidData_.location = location;
    lastValidData_.speed = v;
    lastValidData_.valid = true;
    return true;
}
