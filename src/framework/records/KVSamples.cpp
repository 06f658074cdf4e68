// Log texts of the sample records.
#include "framework/records/KVCadence.h"
#include "framework/records/KVElevation.h"
#include "framework/records/KVHeartrate.h"
#include "framework/records/KVRecordFormat.h"
#include "framework/records/KVSpeed.h"

// The shared values come through KVRideSample's accessors because its fields are private; the
// sample's own fields are read directly.
std::string KVHeartrate::description() const {
    return "[" + kvDateDescription(timestamp()) + "] " +
           kvFormat("session Id = %d, HR = %d, sig = %f, duration = %d, distance = %f", sessionId(), heartrate_,
                    signalStrength_, duration(), distance());
}

// The arguments must follow the format's order and types; the format attribute on kvFormat lets
// the compiler check them.
std::string KVCadence::description() const {
    return "[" + kvDateDescription(timestamp()) + "] " +
           kvFormat("session Id = %d, C = %d, totalCrankRev = %d, sig = %f, duration = %d, distance = %f", sessionId(),
                    cadence_, totalCrankRevolutions_, signalStrength_, duration(), distance());
}

// The number in brackets is the source type. Speed, signal and distance are rounded to two
// decimals, so 7.456 prints as 7.46.
std::string KVSpeed::description() const {
    return "[" + kvDateDescription(timestamp()) + "] " +
           kvFormat("session Id = %d, s = %.2f (%d), sig = %.2f, duration = %d, distance = %.2f", sessionId(), speed_,
                    sourceType_, signalStrength_, duration(), distance());
}

// The bracketed number is again the source type; the tile set id takes the place of a signal
// strength.
std::string KVElevation::description() const {
    return "[" + kvDateDescription(timestamp()) + "] " +
           kvFormat("session Id = %d, e = %.2f (%d), tileset = %d, duration = %d, distance = %.2f", sessionId(),
                    elevation_, sourceType_, tileSetId_, duration(), distance());
}
