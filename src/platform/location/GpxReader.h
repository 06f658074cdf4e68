#pragma once
// GPX 1.1 (and 1.0) tracks: every <trkpt> of every <trk>/<trkseg> in document order.
// Read per point: lat, lon (attributes, required), <time> (required, ISO 8601), <ele>,
// <hdop>/<vdop> (accuracy = dop x 5 m, the usual range error of a consumer receiver; 0: unknown),
// GPX 1.0's <course> and <speed>, and the heart rate and cadence of the track-point extension
// (<gpxtpx:hr>, <gpxtpx:cad>; matched by local name, whatever the prefix).
// Refused with the line of the fault: XML errors, no <gpx> root, no points, a coordinate out of
// range, a number or time that does not parse, a time that goes backwards.
#include <string>
#include <string_view>

#include "platform/location/Track.h"

namespace platform {

class GpxReader {
public:
    static TrackReadResult parse(std::string_view text);
    // The same, parsing in the text itself (it is changed): no copy of a large file.
    static TrackReadResult parseInPlace(std::string& text);
    static TrackReadResult readFile(const std::string& path);
};

// ISO 8601 date-time ("2013-04-30T19:23:57Z", fractions and +hh:mm offsets allowed; no zone
// means UTC) to seconds since 1970. False when it does not parse.
bool parseIso8601(std::string_view text, double& secondsSince1970);

// Days since 1970-01-01 of a proleptic Gregorian date.
long long daysFromCivil(long long y, unsigned m, unsigned d);

}  // namespace platform
