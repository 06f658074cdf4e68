#pragma once
// The web service's binary trace blocks: a big-endian signed 32-bit record count, then that
// many fixed-size records of one kind, nothing else; carried as base64 text with a line feed
// after every 76 characters. Writers serve the ride upload and live tracking, readers the
// ride download and the route trace. Class operations; any thread.
//
// Record sizes in bytes: position 38, heart rate 18, cadence 22, wheel speed 22, elevation 21,
// step 22, route point 20 (read only). Elevation and step blocks are written, never read.
//
// A value beyond its field is clamped to the nearest value the field holds (a heart rate of
// 300 goes out as 255, an ascent of 40 000 m as 32767); not a number goes out as 0.
//
// A reader answers the whole list or nothing: a block shorter than its count promises (or
// shorter than the count itself), or with a negative count, is refused before anything is
// allocated. Samples come from the framework delegate's factories; their ride id is not set.
//
// A position or route point must lie on the earth: one whose latitude or longitude is not a
// number or out of range (or a route point whose distance along the route cannot be) is left
// out of the list, the rest are kept. An altitude no place has reads as unknown (-32768), and
// a position's speed no receiver gives as 0.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/server/Converter.h"
#include "platform/Value.h"

class KVCadence;
class KVElevation;
class KVHeartrate;
class KVLocation;
class KVSpeed;
class KVStep;

class KVFTraceConverter {
public:
    static constexpr std::size_t kCountSize = 4;
    static constexpr std::size_t kPositionRecordSize = 38;
    static constexpr std::size_t kHeartRateRecordSize = 18;
    static constexpr std::size_t kCadenceRecordSize = 22;
    static constexpr std::size_t kSpeedRecordSize = 22;
    static constexpr std::size_t kElevationRecordSize = 21;
    static constexpr std::size_t kStepRecordSize = 22;
    static constexpr std::size_t kRoutePointRecordSize = 20;
    static constexpr std::size_t kBase64LineLength = 76;

    template <class T>
    using List = std::vector<std::shared_ptr<T>>;
    using Bytes = platform::Bytes;

    // Writers: the count, then one record per sample in list order (null entries left out).
    static Bytes dataForGPSTrace(const List<KVLocation>& trace);
    static Bytes dataForHeartRateTrace(const List<KVHeartrate>& trace);
    static Bytes dataForCadenceTrace(const List<KVCadence>& trace);
    static Bytes dataForSpeedTrace(const List<KVSpeed>& trace);
    static Bytes dataForElevationTrace(const List<KVElevation>& trace);
    static Bytes dataForStepTrace(const List<KVStep>& trace);

    // The transport text: standard base64 with "\n" after every 76 characters (so a text whose
    // length is a multiple of 76 ends with one), and back; line breaks are skipped. Text that
    // is not base64 reads as no bytes.
    static std::string base64StringForData(const Bytes& data);
    static Bytes dataForBase64String(std::string_view text);

    // Readers of the transport text.
    static std::optional<List<KVLocation>> decodeGPSTraces(std::string_view text);
    static std::optional<List<KVHeartrate>> decodeHeartrateTraces(std::string_view text);
    static std::optional<List<KVCadence>> decodeCadenceTrace(std::string_view text);
    static std::optional<List<KVSpeed>> decodeSpeedTrace(std::string_view text);

    // Readers of the block bytes.
    static std::optional<List<KVLocation>> decodeGPSTraceData(const Bytes& data);
    static std::optional<List<KVHeartrate>> decodeHeartrateTraceData(const Bytes& data);
    static std::optional<List<KVCadence>> decodeCadenceTraceData(const Bytes& data);
    static std::optional<List<KVSpeed>> decodeSpeedTraceData(const Bytes& data);
    // Route points carry position, altitude, ascent, descent and distance from the route start.
    static std::optional<List<KVLocation>> decodeRouteGPSTraceData(const Bytes& data);

    // `length` bytes from `position`, which then moves past them; nothing (position unchanged)
    // when they are not all there.
    static std::optional<Converter::View> readDataAtPositionWithLength(const Bytes& data, std::size_t& position,
                                                                        std::size_t length);

private:
    template <class T, class Make, class Fill>
    static std::optional<List<T>> decodeBlock(const Bytes& data, std::size_t recordSize, Make make, Fill fill);
};
