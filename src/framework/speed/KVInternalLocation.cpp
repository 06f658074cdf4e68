/*
 * Takes the ride's distance and duration from the recorded point and sets them beside the fix,
 * which may be null; KVHybridSpeed tests for that before using it.
 */
#include "framework/speed/KVInternalLocation.h"

#include "framework/records/KVLocation.h"

KVInternalLocation KVInternalLocation::locationFromCLLocationKvLocation(const platform::LocationRef& location,
                                                                       const KVLocation& point) {
    KVInternalLocation p;
    p.gpsLocation = location;
    p.sessionDistanceInMeter = point.distanceInMeter();
    p.sessionDurationInMilliseconds = point.sessionDurationInMilliseconds();
    return p;
}
