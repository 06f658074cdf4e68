#pragma once
// GPX 1.1 (and 1.0) tracks: every <trkpt> of every <trk>/<trkseg> in document order.
// Read per point: lat, lon (attributes, required), <time> (required, ISO 8601), <ele>,
// <hdop>/<vdop> (accuracy = dop x 5 m, the usual range error of a consumer receiver; 0: unknown),
// GPX 1.0's <course> and <speed>, and the heart rate and cadence of the track-point extension
// (<gpxtpx:hr>, <gpxtpx:cad>; matched by local name, whatever the prefix).
// Refused with the line of the fault: XML errors, no <gpx> root, no points, a coordinate out of
// range, a number or time that does not parse, a time that goes backwards. An XML error anywhere
// in the file wins over a fault of its content, as for a file read whole.
// Read as a stream by a scanner of our own for the XML 1.0 a GPX file is (declaration, comments,
// instructions, CDATA, references, a document type without declarations of entities or
// attributes; UTF-8, ISO-8859-1 or US-ASCII): only the points and the element being read are
// held, never the whole text nor a tree of it. A point of the shape most writers give every
// point is read at once, and a point with the last one's markup by its values alone; any other
// point, and every fault, by the general scanner. Hostile files are refused, never expanded: no
// entity declarations, elements at most kMaxDepth deep, no single tag or comment longer than
// kMaxToken bytes, no name or value longer than kMaxText.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/location/Track.h"

namespace platform {

class GpxReader {
public:
    static TrackReadResult parse(std::string_view text);
    static TrackReadResult readFile(const std::string& path);

    // Reading in pieces: feed() the text block by block as it comes (a block may end anywhere,
    // inside a tag, a number or a character), then finish().
    GpxReader();
    ~GpxReader();
    GpxReader(const GpxReader&) = delete;
    GpxReader& operator=(const GpxReader&) = delete;
    // False once the text is refused for good (an XML error): the rest need not be read.
    bool feed(std::string_view block);
    TrackReadResult finish();

    static constexpr int kMaxDepth = 256;
    static constexpr std::size_t kMaxToken = std::size_t{1} << 20;
    static constexpr std::size_t kMaxText = std::size_t{1} << 16;  // one value, track name, element or attribute name

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// ISO 8601 date-time ("2013-04-30T19:23:57Z", fractions and +hh:mm offsets allowed; no zone
// means UTC) to seconds since 1970. False when it does not parse.
bool parseIso8601(std::string_view text, double& secondsSince1970);

// Days since 1970-01-01 of a proleptic Gregorian date.
long long daysFromCivil(long long y, unsigned m, unsigned d);

}  // namespace platform
