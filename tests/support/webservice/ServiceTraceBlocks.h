#pragma once
// How the stand-in web service reads the binary trace blocks of an upload: base64 (line breaks
// skipped) of a big-endian 32-bit record count and that many fixed-size records. Written from
// the wire format, not with the application's readers, so that a test that compares what the
// service read with what the application stored checks the writers for real.
#include <string>

#include "platform/Value.h"

namespace testsupport::servicetrace {

enum class Kind { Positions, HeartRate, Cadence, Speed, Elevation, Steps };

// One dictionary per record, or null when the text is not one whole block of that kind.
//   Positions: time, longitude, latitude, altitude, vAccuracy, hAccuracy, speedKmh, duration,
//              distance, ascent, descent
//   HeartRate: time, heartRate, signal, duration, distance
//   Cadence:   time, cadence, crankRevolutions, signal, duration, distance
//   Speed:     time, speedKmh, sourceType, signal, duration, distance
//   Elevation: time, elevation, sourceType, duration, distance
//   Steps:     time, steps, frequency, duration, distance
platform::Value decode(Kind kind, const std::string& base64);

}  // namespace testsupport::servicetrace
