#include "framework/speed/KVHybridSpeed.h"

#include <cmath>

float KVHybridSpeed::speedFromLocation(const KVInternalLocation& p) {
    const float reported = p.gpsLocation ? static_cast<float>(p.gpsLocation->speed) : -1.0f;
    float answer;
    if (p.sessionDurationInMilliseconds == 0 || !lastLocation_ || !lastLocation_->gpsLocation || !p.gpsLocation) {
        answer = reported;
    } else {
        const KVInternalLocation& last = *lastLocation_;
        const double d = useDistanceFromSession_ ? p.sessionDistanceInMeter - last.sessionDistanceInMeter
                                                 : p.gpsLocation->distanceFrom(*last.gpsLocation);
        // Moving time, so a pause between the two positions does not dilute the speed.
        const float dt = static_cast<float>((p.sessionDurationInMilliseconds - last.sessionDurationInMilliseconds) / 1000.0);
        const float st = static_cast<float>(d / dt);
        if (!(st > lowerBoundSTSpeedOnly)) {
            answer = st;
        } else if (st >= upperBoundGPSSpeedOnly) {
            answer = reported;
        } else {
            const float w = (st - lowerBoundSTSpeedOnly) / (upperBoundGPSSpeedOnly - lowerBoundSTSpeedOnly);
            answer = (1.0f - w) * st + w * reported;
        }
    }
    // Two positions with no moving time between them give 0/0; a speed that is not a number
    // would poison the filters and the ride's maximum.
    if (std::isnan(answer)) answer = 0.0f;
    lastLocation_ = p;
    return answer;
}
