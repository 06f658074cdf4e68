#pragma once
// NMEA 0183 logs: the RMC and GGA sentences of any talker ($GPRMC, $GPGGA, $GNRMC, ...); all
// other sentences are skipped. Sentences of one fix (same time of day) merge into one point:
// position, speed (knots) and course from RMC, altitude and HDOP from GGA (accuracy = HDOP x 5 m,
// HDOP 0 or empty: unknown). The date comes from RMC; a fix without its own RMC takes the date
// of the nearest RMC (rolling over at midnight). Void fixes (RMC status V, GGA quality 0) are
// skipped.
// Refused with the line of the fault: a line that is not a sentence, a missing or wrong
// checksum on any sentence (a log cut inside a line is damaged), a field that does not parse, no RMC at all (no date), no fix at all,
// a time that goes backwards.
#include <string>
#include <string_view>

#include "platform/location/Track.h"

namespace platform {

class NmeaReader {
public:
    static TrackReadResult parse(std::string_view text);
    static TrackReadResult readFile(const std::string& path);

    // XOR of the characters between '$' and '*'.
    static unsigned checksum(std::string_view sentenceBody);
};

}  // namespace platform
