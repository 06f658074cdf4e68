#pragma once
// What a ride can measure at all. A figure beyond these, or one that is not a number, is damage
// (a broken or forged answer), not a ride: the reader of the web service's ride answers takes
// it as missing, as route answers are read (KVFRouteLimits.h), and the totals of the ride list
// count only what lies within them.
#include <cmath>
#include <cstdint>
#include <limits>

#include "framework/records/KVFRouteLimits.h"
#include "platform/location/ReceiverLimits.h"
#include "platform/location/Track.h"

struct KVFRideLimits {
    // metres: once round the equator, as for routes
    static constexpr double kLongestRideMeters = KVFRouteLimits::kLongestRouteMeters;
    static constexpr double kLargestRideClimbMeters = kLongestRideMeters;
    // milliseconds of moving time: all the ride's 32-bit field holds (596 hours)
    static constexpr double kLongestRideMilliseconds = std::numeric_limits<std::int32_t>::max();
    // m/s: the fastest a receiver reports
    static constexpr double kFastestRideMetresPerSecond = platform::kFastestReceiverSpeed;
    // ms since 1970: a ride's times lie where a track's may (1980 up to 2100)
    static constexpr double kEarliestRideTimeMs = platform::kEarliestTrackTime * 1000.0;
    static constexpr double kLatestRideTimeMs = platform::kLatestTrackTime * 1000.0;
    // beats and revolutions a minute: one byte, as the traces carry them
    static constexpr double kHighestHeartRate = 255;
    static constexpr double kHighestCadence = 255;
    // kcal: a thousand an hour over the longest moving time is 596 000
    static constexpr double kMostRideKCal = 1000000;
    // degrees Celsius: no air a ride is ridden in is colder or hotter
    static constexpr double kColdestRideCelsius = -100;
    static constexpr double kHottestRideCelsius = 100;
    // millimetres: a wheel of 0.5 to 5 m, as the wheel-size setting takes
    static constexpr double kSmallestWheelMillimetres = 500;
    static constexpr double kLargestWheelMillimetres = 5000;

    static bool within(double v, double lowest, double highest) {
        return std::isfinite(v) && v >= lowest && v <= highest;
    }
    static bool isRideLength(double metres) { return within(metres, 0, kLongestRideMeters); }
    static bool isRideClimb(double metres) { return within(metres, 0, kLargestRideClimbMeters); }
    static bool isRideDuration(double ms) { return within(ms, 0, kLongestRideMilliseconds); }
    static bool isRideSpeed(double metresPerSecond) { return within(metresPerSecond, 0, kFastestRideMetresPerSecond); }
    static bool isRideTime(double ms) { return within(ms, kEarliestRideTimeMs, kLatestRideTimeMs); }
    static bool isHeartRate(double bpm) { return within(bpm, 0, kHighestHeartRate); }
    static bool isCadence(double rpm) { return within(rpm, 0, kHighestCadence); }
    static bool isRideKCal(double kcal) { return within(kcal, 0, kMostRideKCal); }
    static bool isRideTemperature(double celsius) { return within(celsius, kColdestRideCelsius, kHottestRideCelsius); }
    static bool isWheelCircumference(double mm) { return within(mm, kSmallestWheelMillimetres, kLargestWheelMillimetres); }
    static bool isCount(double n) { return within(n, 0, std::numeric_limits<std::int32_t>::max()); }

    // What a total adds of one ride: the figure when it is one a ride can have, else nothing.
    static double countedLength(double metres) { return isRideLength(metres) ? metres : 0; }
    static double countedClimb(double metres) { return isRideClimb(metres) ? metres : 0; }
    static double countedDuration(double ms) { return isRideDuration(ms) ? ms : 0; }
};
