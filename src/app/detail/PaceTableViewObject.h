#pragma once
// One split of the split table: where it ends and what the rider did within it.
#include <cstdint>
#include <string>

struct PaceTableViewObject {
    std::int32_t distanceMark = 0;  // m: the split's mark, or the ride's end distance for its last split
    float speedInMPS = 0;           // m/s, the split's average
    float upwardInMeter = 0;        // m climbed within the split
    float downwardInMeter = 0;      // m (not filled by the split table)
    float cadence = 0;              // rpm
    float heartrate = 0;            // bpm
    bool hasMaxSpeed = false;
    bool hasMaxElevation = false;
    std::int32_t startIdx = 0, stopIdx = 0;

    // "1000 m, 25.2 km/h", for logs.
    std::string description() const;
};
