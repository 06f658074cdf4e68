#pragma once
// What a receiver can report at all. A value beyond these, or one that is not a number, is no
// measurement (a broken receiver, a damaged or forged log): each reader takes that field as
// unknown and keeps the fix.
#include <cmath>

namespace platform {

inline constexpr double kLowestReceiverAltitude = -1000.0;    // metres: the lowest land is -430 m
inline constexpr double kHighestReceiverAltitude = 18000.0;   // metres: receivers stop reporting above
inline constexpr double kFastestReceiverSpeed = 515.0;        // m/s (1000 knots), the same export limit
inline constexpr double kLargestReceiverAccuracy = 100000.0;  // metres

inline bool isReceiverAltitude(double metres) {
    return std::isfinite(metres) && metres >= kLowestReceiverAltitude && metres <= kHighestReceiverAltitude;
}
inline bool isReceiverSpeed(double metresPerSecond) {
    return std::isfinite(metresPerSecond) && metresPerSecond >= 0 && metresPerSecond <= kFastestReceiverSpeed;
}
inline bool isReceiverCourse(double degrees) { return std::isfinite(degrees) && degrees >= 0 && degrees <= 360; }
// 0 is no accuracy: some receivers and writers put it for "not known".
inline bool isReceiverAccuracy(double metres) {
    return std::isfinite(metres) && metres > 0 && metres <= kLargestReceiverAccuracy;
}

}  // namespace platform
