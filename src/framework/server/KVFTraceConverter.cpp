/*
 * Converts lists of recorded samples to compact binary blocks and back, with base64 as the text
 * form for transport. A block is a record count followed by fixed-size records without field
 * names, so the order and width of the fields are the format: a writer and its reader have to
 * change together. Writers open a block with traceBlockFor and append field by field. Readers hand
 * decodeBlock a record size, a way to make a sample and a function that fills it from byte
 * offsets.
 */
#include "framework/server/KVFTraceConverter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/elevation/KVElevationCalculatorProtocol.h"
#include "framework/records/KVCadence.h"
#include "framework/records/KVElevation.h"
#include "framework/records/KVFRouteLimits.h"
#include "framework/records/KVHeartrate.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSpeed.h"
#include "framework/records/KVStep.h"
#include "platform/Base64.h"
#include "platform/location/ReceiverLimits.h"

namespace {

// Blocks carry speeds in km/h while samples hold m/s. The second factor is a rounded 1 / 3.6, so a
// speed that went out and came back may differ slightly in its last digits.
constexpr double kTraceKmhPerMps = 3.6;
constexpr double kTraceMpsPerKmh = 0.277777778;

// `v` held within [lo, hi]; not a number gives 0 (or lo when 0 lies outside).
template <class Int>
Int traceClamped(double v, Int lo = std::numeric_limits<Int>::min(), Int hi = std::numeric_limits<Int>::max()) {
    // Only not-a-number differs from itself. It has to be caught first, because converting it to
    // an integer is undefined behaviour, as is converting a value out of range.
    if (v != v) return lo > 0 ? lo : 0;
    if (v <= static_cast<double>(lo)) return lo;
    // The test is >= because the largest int64 has no exact double: it rounds up to 2^63, which
    // would no longer fit in the cast below.
    if (v >= static_cast<double>(hi)) return hi;
    // The cast cuts towards zero: 12.9 gives 12. Fields that need rounding go through
    // traceRounded.
    return static_cast<Int>(v);
}

// Halves away from zero, as the service expects of rounded fields.
template <class Int>
Int traceRounded(double v, Int lo = std::numeric_limits<Int>::min(), Int hi = std::numeric_limits<Int>::max()) {
    // Rounds before clamping, so for a byte 71.5 gives 72, 300 gives 255 and -3 gives 0.
    return traceClamped<Int>(std::round(v), lo, hi);
}

// Fractions of a millisecond are cut off, not rounded.
std::int64_t traceMilliseconds(const platform::Date& date) { return traceClamped<std::int64_t>(date.secondsSince1970 * 1000.0); }
std::uint8_t traceByte(double v) { return traceRounded<std::uint8_t>(v); }
// Signal strengths 0..1 go out as 0..100, scaled in single precision.
std::uint8_t traceSignal(float strength) { return traceByte(static_cast<double>(strength * 100.0f)); }
float traceKmh(float mps) { return static_cast<float>(static_cast<double>(mps) * kTraceKmhPerMps); }
float traceMps(float kmh) { return static_cast<float>(static_cast<double>(kmh) * kTraceMpsPerKmh); }

// Counts the samples that are not null. The writers skip null entries, and a count that included
// them would announce more records than the block holds.
template <class T>
std::size_t traceCountOf(const std::vector<std::shared_ptr<T>>& trace) {
    std::size_t n = 0;
    for (const auto& s : trace) n += s != nullptr;
    return n;
}

// Opens a block: room for every record, and the count.
template <class T>
platform::Bytes traceBlockFor(const std::vector<std::shared_ptr<T>>& trace, std::size_t recordSize) {
    // The count and the reserved room both come from the non-null samples, so a list of five with
    // two nulls announces three records.
    const std::size_t count = traceCountOf(trace);
    platform::Bytes out;
    out.reserve(KVFTraceConverter::kCountSize + count * recordSize);
    Converter::appendInt(out, traceClamped<std::int32_t>(static_cast<double>(count)));
    return out;
}

// Takes the leading eight bytes of the record, milliseconds since 1970, and gives seconds. A whole
// record can be passed because the time stands first in the timed records.
platform::Date traceDateFrom(Converter::View r) {
    return platform::Date{static_cast<double>(Converter::longLongForData(r)) * 0.001};
}

// A decoded point must lie on the earth, or it is dropped: one damaged point would otherwise
// stretch every map and profile drawn from the trace to the size of the float range. An
// altitude no place has becomes unknown, and the point stays.
bool traceTakesPosition(Converter::View longitude, Converter::View latitude, Converter::View altitude, KVLocation& p) {
    // Both coordinates are read and tested before the sample is touched, so a refused point has
    // none of its fields set.
    const float lon = Converter::floatForData(longitude), lat = Converter::floatForData(latitude);
    if (!KVFRouteLimits::isEarthCoordinate(lat, lon)) return false;
    p.setLongitude(lon);
    p.setLatitude(lat);
    const float alt = Converter::floatForData(altitude);
    p.setAltitude(platform::isReceiverAltitude(alt) ? alt : static_cast<float>(kUndefinedValue));
    return true;
}

// Creates an empty sample through the application's delegate, so that decoded traces can hold the
// application's own record types. `factory` is a pointer to a member function of the delegate.
// Without a delegate, or when it returns null, the plain framework type is used, so the result is
// never null.
template <class T, class Factory>
std::shared_ptr<T> traceNewSample(Factory factory) {
    std::shared_ptr<T> sample;
    if (auto delegate = KVFramework::sharedKVFramework()->delegate()) sample = ((*delegate).*factory)();
    return sample ? sample : std::make_shared<T>();
}

}  // namespace

// ---- writers

platform::Bytes KVFTraceConverter::dataForGPSTrace(const List<KVLocation>& trace) {
    // Position record, 38 bytes: time at 0, longitude 8, latitude 12, altitude 16, vertical
    // accuracy 20, horizontal accuracy 21, speed 22, duration 26, distance 30, gain 34, loss 36.
    // Longitude comes before latitude. decodeGPSTraceData reads at these offsets.
    auto out = traceBlockFor(trace, kPositionRecordSize);
    for (const auto& p : trace) {
        // Must skip exactly what traceCountOf leaves out, here and in the other writers; otherwise
        // the count at the head is wrong.
        if (!p) continue;
        Converter::appendLongLong(out, p->unixTimeStampInMilliseconds());
        Converter::appendFloat(out, p->longitude());
        Converter::appendFloat(out, p->latitude());
        Converter::appendFloat(out, p->altitude());
        // Accuracies travel as whole numbers in one byte, so anything above 255 arrives as 255.
        Converter::appendUInt8(out, traceByte(p->v_accuracy()));
        Converter::appendUInt8(out, traceByte(p->h_accuracy()));
        Converter::appendFloat(out, traceKmh(p->speedInMeterPerSecond()));
        Converter::appendInt(out, p->sessionDurationInMilliseconds());
        // Cut, not rounded: 12.7 m goes out as 12 here, while the heart rate, cadence, speed and
        // elevation blocks send 13.
        Converter::appendInt(out, traceClamped<std::int32_t>(p->distanceInMeter()));
        Converter::appendShort(out, traceRounded<std::int16_t>(p->elevationGain()));
        Converter::appendShort(out, traceRounded<std::int16_t>(p->elevationLoss()));
    }
    return out;
}

platform::Bytes KVFTraceConverter::dataForHeartRateTrace(const List<KVHeartrate>& trace) {
    // Heart rate record, 18 bytes: time at 0, rate 8, signal 9, duration 10, distance 14.
    auto out = traceBlockFor(trace, kHeartRateRecordSize);
    for (const auto& h : trace) {
        if (!h) continue;
        Converter::appendLongLong(out, traceMilliseconds(h->timestamp()));
        Converter::appendUInt8(out, traceByte(h->heartrate()));
        Converter::appendUInt8(out, traceSignal(h->signalStrength()));
        Converter::appendInt(out, h->duration());
        Converter::appendInt(out, traceRounded<std::int32_t>(h->distance()));
    }
    return out;
}

platform::Bytes KVFTraceConverter::dataForCadenceTrace(const List<KVCadence>& trace) {
    // Cadence record, 22 bytes: time at 0, cadence 8, crank revolutions 9, signal 13, duration 14,
    // distance 18.
    auto out = traceBlockFor(trace, kCadenceRecordSize);
    for (const auto& c : trace) {
        if (!c) continue;
        Converter::appendLongLong(out, traceMilliseconds(c->timestamp()));
        Converter::appendUInt8(out, traceByte(c->cadence()));
        Converter::appendInt(out, c->totalCrankRevolutions());
        Converter::appendUInt8(out, traceSignal(c->signalStrength()));
        Converter::appendInt(out, c->duration());
        Converter::appendInt(out, traceRounded<std::int32_t>(c->distance()));
    }
    return out;
}

platform::Bytes KVFTraceConverter::dataForSpeedTrace(const List<KVSpeed>& trace) {
    // Speed record, also 22 bytes, but with the speed at 8, source type at 12 and signal at 13.
    // Nothing in a block names its kind, so a cadence block read as speeds would pass the size
    // check and give wrong values; the caller has to know which it has.
    auto out = traceBlockFor(trace, kSpeedRecordSize);
    for (const auto& s : trace) {
        if (!s) continue;
        Converter::appendLongLong(out, traceMilliseconds(s->timestamp()));
        Converter::appendFloat(out, traceKmh(s->speed()));
        Converter::appendUInt8(out, traceByte(s->sourceType()));
        Converter::appendUInt8(out, traceSignal(s->signalStrength()));
        Converter::appendInt(out, s->duration());
        Converter::appendInt(out, traceRounded<std::int32_t>(s->distance()));
    }
    return out;
}

platform::Bytes KVFTraceConverter::dataForElevationTrace(const List<KVElevation>& trace) {
    // Elevation record, 21 bytes: time at 0, elevation 8, source type 12, duration 13, distance
    // 17. It carries no signal strength.
    auto out = traceBlockFor(trace, kElevationRecordSize);
    for (const auto& e : trace) {
        if (!e) continue;
        Converter::appendLongLong(out, traceMilliseconds(e->timestamp()));
        Converter::appendFloat(out, e->elevation());
        Converter::appendUInt8(out, traceByte(e->sourceType()));
        Converter::appendInt(out, e->duration());
        Converter::appendInt(out, traceRounded<std::int32_t>(e->distance()));
    }
    return out;
}

platform::Bytes KVFTraceConverter::dataForStepTrace(const List<KVStep>& trace) {
    // Step record, 22 bytes: time at 0, step count 8, frequency 12, duration 14, distance 18.
    auto out = traceBlockFor(trace, kStepRecordSize);
    for (const auto& s : trace) {
        if (!s) continue;
        Converter::appendLongLong(out, traceMilliseconds(s->timestamp()));
        Converter::appendInt(out, s->stepCount());
        // Frequency and distance are cut towards zero in this block; the frequency is held within
        // 16 bits, at most 32767.
        Converter::appendShort(out, traceClamped<std::int16_t>(s->stepFrequency()));
        Converter::appendInt(out, s->duration());
        Converter::appendInt(out, traceClamped<std::int32_t>(s->distance()));
    }
    return out;
}

// ---- transport text

std::string KVFTraceConverter::base64StringForData(const Bytes& data) {
    // Encodes the whole block first and then breaks the text into lines, so a line break can fall
    // anywhere in a record.
    const std::string plain = platform::base64::encode(data);
    std::string text;
    text.reserve(plain.size() + plain.size() / kBase64LineLength);
    for (std::size_t i = 0; i < plain.size(); i += kBase64LineLength) {
        const std::size_t n = std::min(kBase64LineLength, plain.size() - i);
        text.append(plain, i, n);
        // Only a full line gets a line break. Text of exactly two lines ends with one; a shorter
        // last line has none. Empty data gives empty text.
        if (n == kBase64LineLength) text += '\n';
    }
    return text;
}

platform::Bytes KVFTraceConverter::dataForBase64String(std::string_view text) {
    // Text that cannot be decoded gives empty bytes. These are too short for the count, so the
    // decode functions answer nullopt, whereas a proper block with a count of 0 gives an empty
    // list.
    auto bytes = platform::base64::decodeBytes(text);
    return bytes ? std::move(*bytes) : Bytes{};
}

std::optional<KVFTraceConverter::List<KVLocation>> KVFTraceConverter::decodeGPSTraces(std::string_view text) {
    return decodeGPSTraceData(dataForBase64String(text));
}
std::optional<KVFTraceConverter::List<KVHeartrate>> KVFTraceConverter::decodeHeartrateTraces(std::string_view text) {
    return decodeHeartrateTraceData(dataForBase64String(text));
}
std::optional<KVFTraceConverter::List<KVCadence>> KVFTraceConverter::decodeCadenceTrace(std::string_view text) {
    return decodeCadenceTraceData(dataForBase64String(text));
}
std::optional<KVFTraceConverter::List<KVSpeed>> KVFTraceConverter::decodeSpeedTrace(std::string_view text) {
    return decodeSpeedTraceData(dataForBase64String(text));
}

// ---- readers

std::optional<Converter::View> KVFTraceConverter::readDataAtPositionWithLength(const Bytes& data, std::size_t& position,
                                                                               std::size_t length) {
    // The position is tested first so that the subtraction cannot wrap below zero; adding position
    // and length instead could overflow. On failure the position does not move.
    if (position > data.size() || length > data.size() - position) return std::nullopt;
    // The view points into `data` without copying, so the bytes must outlive it.
    Converter::View view(data.data() + position, length);
    position += length;
    return view;
}

// Shared loop of the readers. It answers nullopt when the block is too short for its count, and
// otherwise the samples that `fill` accepted, in block order. Bytes after the last announced
// record are ignored.
template <class T, class Make, class Fill>
std::optional<KVFTraceConverter::List<T>> KVFTraceConverter::decodeBlock(const Bytes& data, std::size_t recordSize,
                                                                         Make make, Fill fill) {
    std::size_t position = 0;
    const auto head = readDataAtPositionWithLength(data, position, kCountSize);
    if (!head) return std::nullopt;
    // With 38-byte records a count of 3 needs 114 bytes after the head. The product below is
    // formed in 64 bits so that a huge count cannot wrap round to a small size.
    const std::int32_t count = Converter::intForData(*head);
    // A count the block cannot hold is refused before anything is allocated for it.
    if (count < 0 || static_cast<std::uint64_t>(count) * recordSize > data.size() - position) return std::nullopt;
    List<T> list;
    list.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const auto record = readDataAtPositionWithLength(data, position, recordSize);
        if (!record) return std::nullopt;
        std::shared_ptr<T> sample = make();
        // A refused record drops only its own sample, so the list can be shorter than the
        // announced count.
        if (fill(*record, *sample)) list.push_back(std::move(sample));
    }
    return list;
}

std::optional<KVFTraceConverter::List<KVLocation>> KVFTraceConverter::decodeGPSTraceData(const Bytes& data) {
    return decodeBlock<KVLocation>(data, kPositionRecordSize, [] { return traceNewSample<KVLocation>(&KVFrameworkDelegate::newLocation); },
                                   [](Converter::View r, KVLocation& p) {
                                       // The position decides whether the point is kept, so it is
                                       // read before the other fields. An offset passed to subspan
                                       // is the field's start within the record.
                                       if (!traceTakesPosition(r.subspan(8), r.subspan(12), r.subspan(16), p)) return false;
                                       p.setUnixTimeStampInMilliseconds(Converter::longLongForData(r));
                                       p.setV_accuracy(Converter::uint8ForData(r.subspan(20)));
                                       p.setH_accuracy(Converter::uint8ForData(r.subspan(21)));
                                       const float speed = traceMps(Converter::floatForData(r.subspan(22)));
                                       // An impossible speed becomes 0 and the point stays, since
                                       // its place is still usable.
                                       p.setSpeedInMeterPerSecond(platform::isReceiverSpeed(speed) ? speed : 0);
                                       p.setSessionDurationInMilliseconds(Converter::intForData(r.subspan(26)));
                                       p.setDistanceInMeter(static_cast<float>(Converter::intForData(r.subspan(30))));
                                       p.setElevationGain(Converter::shortForData(r.subspan(34)));
                                       p.setElevationLoss(Converter::shortForData(r.subspan(36)));
                                       return true;
                                   });
}

std::optional<KVFTraceConverter::List<KVLocation>> KVFTraceConverter::decodeRouteGPSTraceData(const Bytes& data) {
    // Route points have their own 20-byte record: longitude at 0, latitude 4, altitude 8, gain 12,
    // loss 14, distance along the route 16. There is no time, speed or accuracy in it, so those
    // fields stay as the new sample had them.
    return decodeBlock<KVLocation>(data, kRoutePointRecordSize,
                                   [] { return traceNewSample<KVLocation>(&KVFrameworkDelegate::newLocation); },
                                   [](Converter::View r, KVLocation& p) {
                                       // Where along the route the point lies is what the profile
                                       // plots it by: a point without a possible one has no place.
                                       const std::int32_t along = Converter::intForData(r.subspan(16));
                                       if (!KVFRouteLimits::isRouteLength(along)) return false;
                                       if (!traceTakesPosition(r, r.subspan(4), r.subspan(8), p)) return false;
                                       p.setElevationGain(Converter::shortForData(r.subspan(12)));
                                       p.setElevationLoss(Converter::shortForData(r.subspan(14)));
                                       p.setDistanceInMeter(static_cast<float>(along));
                                       return true;
                                   });
}

std::optional<KVFTraceConverter::List<KVHeartrate>> KVFTraceConverter::decodeHeartrateTraceData(const Bytes& data) {
    // No record is refused here, nor in the cadence and speed readers, so a decoded list has
    // exactly as many samples as the count says.
    return decodeBlock<KVHeartrate>(data, kHeartRateRecordSize,
                                    [] { return traceNewSample<KVHeartrate>(&KVFrameworkDelegate::newHeartrate); },
                                    [](Converter::View r, KVHeartrate& h) {
                                        h.setTimestamp(traceDateFrom(r));
                                        h.setHeartrate(Converter::uint8ForData(r.subspan(8)));
                                        // Undoes the scaling of traceSignal: a strength of 0.75
                                        // was sent as 75 and comes back as about 0.75. Steps finer
                                        // than 0.01 are lost.
                                        h.setSignalStrength(Converter::uint8ForData(r.subspan(9)) * 0.01f);
                                        h.setDuration(Converter::intForData(r.subspan(10)));
                                        h.setDistance(static_cast<float>(Converter::intForData(r.subspan(14))));
                                        return true;
                                    });
}

std::optional<KVFTraceConverter::List<KVCadence>> KVFTraceConverter::decodeCadenceTraceData(const Bytes& data) {
    return decodeBlock<KVCadence>(data, kCadenceRecordSize,
                                  [] { return traceNewSample<KVCadence>(&KVFrameworkDelegate::newCadence); },
                                  [](Converter::View r, KVCadence& c) {
                                      c.setTimestamp(traceDateFrom(r));
                                      c.setCadence(Converter::uint8ForData(r.subspan(8)));
                                      // The revolutions start at the odd offset 9, straight after
                                      // the one-byte cadence; the records have no padding.
                                      c.setTotalCrankRevolutions(Converter::intForData(r.subspan(9)));
                                      c.setSignalStrength(Converter::uint8ForData(r.subspan(13)) * 0.01f);
                                      c.setDuration(Converter::intForData(r.subspan(14)));
                                      c.setDistance(static_cast<float>(Converter::intForData(r.subspan(18))));
                                      return true;
                                  });
}

std::optional<KVFTraceConverter::List<KVSpeed>> KVFTraceConverter::decodeSpeedTraceData(const Bytes& data) {
    return decodeBlock<KVSpeed>(data, kSpeedRecordSize, [] { return traceNewSample<KVSpeed>(&KVFrameworkDelegate::newSpeed); },
                                [](Converter::View r, KVSpeed& s) {
                                    s.setTimestamp(traceDateFrom(r));
                                    // The block holds km/h: 36 is stored as about 10 m/s.
                                    s.setSpeed(traceMps(Converter::floatForData(r.subspan(8))));
                                    s.setSourceType(Converter::uint8ForData(r.subspan(12)));
                                    s.setSignalStrength(Converter::uint8ForData(r.subspan(13)) * 0.01f);
                                    s.setDuration(Converter::intForData(r.subspan(14)));
                                    s.setDistance(static_cast<float>(Converter::intForData(r.subspan(18))));
                                    return true;
                                });
}
