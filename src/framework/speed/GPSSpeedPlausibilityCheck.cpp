/*
 * Judges a fix by how fast its receiver-reported speed rose since the last accepted fix, and moves
 * that reference forward only when the new fix passes.
 */
#include "framework/speed/GPSSpeedPlausibilityCheck.h"

#include <cmath>

bool GPSSpeedPlausibilityCheck::checkPlausibility(const platform::LocationRef& location) {
    if (!location) return false;
    if (firstCheck_ || !lastValidData_.location) return acceptFirst(location);
    // A negative speed means none was reported; the check turns invalid, but the reference stays
    // for the next fix.
    if (location->speed < 0) {
        lastValidData_.valid = false;
        return false;
    }
    const float dt = static_cast<float>(location->timestamp - lastValidData_.getTimeStamp());
    const float v = static_cast<float>(location->speed);
    const float a = dt == 0 ? 0.0f : (v - lastValidData_.speed) / std::fabs(dt);
    if (a > limit()) {
        lastValidData_.valid = false;
        return false;
    }
    lastValidData_.location = location;
    lastValidData_.speed = v;
    lastValidData_.valid = true;
    return true;
}
