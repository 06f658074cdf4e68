#pragma once
// What the speed calculator needs of one position: the fix and the ride's totals at it.
#include <memory>
#include <optional>

#include "platform/location/Location.h"

class KVLocation;

struct KVInternalLocation {
    platform::LocationRef gpsLocation;
    double sessionDistanceInMeter = 0;
    double sessionDurationInMilliseconds = 0;

    static KVInternalLocation locationFromCLLocationKvLocation(const platform::LocationRef& location,
                                                               const KVLocation& point);
};
