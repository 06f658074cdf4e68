/*
 * Builds the POST body that asks for one ride's details and turns the answer into a KVSession. The
 * free helpers at the top hold the reading rules: each limited figure goes through a range test
 * before it is narrowed, and a value that fails becomes the caller's default. An answer passes the
 * id check in handleResponseStatusCode2xx first, and just a ride with the requested id reaches
 * sessionForAnswer. That method fills the general figures, then each optional section by itself,
 * so a missing section leaves those fields as the new ride had them.
 */
#include "framework/server/KVServerRequestSessionDetails.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>

#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/records/KVCadence.h"
#include "framework/records/KVFRideLimits.h"
#include "framework/records/KVHeartrate.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSpeed.h"
#include "framework/records/KVSession.h"
#include "framework/server/KVFTraceConverter.h"
#include "framework/server/operations/KVServerRequestBodies.h"

namespace {

// Turns km/h into m/s: 36 km/h * 0.277777778 gives about 10 m/s.
constexpr double kDetailsMpsPerKmh = 0.277777778;
// Five zones give six borders, the number of setters filled from them in sessionForAnswer; the
// four cadence zones below give five. Changing a count means changing the matching setters too.
constexpr std::size_t kDetailsHeartRateZones = 5;
constexpr std::size_t kDetailsCadenceZones = 4;

// A trace that cannot be read leaves the ride without samples of its kind.
template <class T>
std::vector<std::shared_ptr<T>> sessionDetailsSamples(std::optional<std::vector<std::shared_ptr<T>>> decoded) {
    return decoded ? std::move(*decoded) : std::vector<std::shared_ptr<T>>{};
}

// Every figure of a ride answer comes through these: the number as sent when a ride can have
// it (KVFRideLimits.h), else `none`, the value of a new ride, as for a missing key. A JSON null
// reads 0, as the service's answers are read.
float rideFigure(const platform::Value& v, bool (*fits)(double), float none) {
    // The test runs on the double, before the cast, so a number too large for a float is judged by
    // its real size.
    const double d = v.toDouble();
    return fits(d) ? static_cast<float>(d) : none;
}
// Whole figures, cut toward zero as sent.
std::int32_t rideWhole(const platform::Value& v, bool (*fits)(double), std::int32_t none) {
    // The fraction goes before the limits are tested, so the limit sees the same whole number that
    // is stored. The test also has to come before the cast, which could not hold a value beyond 32
    // bits.
    const double d = static_cast<double>(v.toInt());
    return fits(d) ? static_cast<std::int32_t>(d) : none;
}
// For codes such as sport type or weather, which have no ride limit: it merely makes the narrowing
// cast in rideWhole lossless, and negative codes pass.
bool isInt32(double v) {
    return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}
// Milliseconds since 1970; -1 when unset.
std::int64_t rideTime(const platform::Value& v) {
    const std::int64_t ms = v.toInt(-1);
    return KVFRideLimits::isRideTime(static_cast<double>(ms)) ? ms : -1;
}

// Flags go out as the texts "true" and "1", not as JSON booleans or numbers. With every flag off
// the body is an empty dictionary.
platform::Value detailsBody(bool gps, bool heartRate, bool cadence, bool speed, bool steps) {
    const platform::Value include = platform::Dictionary{{"include", "true"}, {"version", "1"}};
    platform::Value body = platform::Dictionary{};
    if (gps) body.set("includeGpsTrace", include);
    if (heartRate) {
        body.set("includeHeartRateTrace", include);
        body.set("includeHeartRateZones", "true");
    }
    if (cadence) body.set("includeCadenceTrace", include);
    if (speed) body.set("includeSpeedTrace", include);
    if (steps) body.set("includeStepTrace", include);
    return body;
}

// The "min" of each zone, then the "max" of the last: the ride's borders; nothing when the
// list holds fewer zones, or a border no heart (or crank) reaches: no zones rather than broken ones.
std::optional<std::vector<std::int32_t>> detailsZoneBorders(const platform::Value& zones, std::size_t count,
                                                            bool (*fits)(double)) {
    const platform::Array* list = zones.asArray();
    // This test comes before any indexing, so entry count - 1 exists below. Surplus zones are
    // ignored: with count 5 and six zones sent, the last border is the "max" of the fifth.
    if (!list || list->size() < count) return std::nullopt;
    std::vector<platform::Value> sent;
    // Neighbouring zones share a border, so the "max" of an inner zone is not read: zones 100-120
    // and 120-140 contribute 100 and 120 here.
    for (std::size_t i = 0; i < count; ++i) sent.push_back((*list)[i]["min"]);
    sent.push_back((*list)[count - 1]["max"]);
    std::vector<std::int32_t> borders;
    for (const auto& v : sent) {
        // The default of -1 doubles as the sign of a rejected border, which is why a negative
        // result drops the whole list.
        const std::int32_t border = rideWhole(v, fits, -1);
        if (border < 0) return std::nullopt;
        borders.push_back(border);
    }
    return borders;
}

}  // namespace

// The id is cast to signed for both the path and sessionId_, so the later comparison with the
// signed id of the answer is like with like.
KVServerRequestSessionDetails::KVServerRequestSessionDetails(std::uint64_t sessionId, bool includeGPS,
                                                             bool includeHeartRate, bool includeCadence,
                                                             bool includeSpeed, bool includeSteps)
    : KVServerOperation(kvserver::format("/runsessions/v2/%lld/details", static_cast<long long>(sessionId)), "POST",
                        detailsBody(includeGPS, includeHeartRate, includeCadence, includeSpeed, includeSteps)),
      sessionId_(static_cast<std::int64_t>(sessionId)) {}

platform::Value KVServerRequestSessionDetails::handleResponseStatusCode2xx(int, const platform::Value& answer) {
    const platform::Value id = positiveIdOrFailure(answer["runSessions"], "id");
    // Without a usable id there is nothing to compare, so the method ends with an empty value and
    // builds no ride.
    if (id.isNull()) return {};
    if (id.toInt() != sessionId_) {
        std::fprintf(stderr, "web service: asked for ride %lld, answered with ride %lld\n",
                     static_cast<long long>(sessionId_), static_cast<long long>(id.toInt()));
        // The selector is switched off before the failure is announced, and the empty return value
        // carries no ride.
        setShouldPerformSelector(false);
        notifyNetworkConnectionFailed();
        return {};
    }
    return platform::Value::object(sessionForAnswer(answer));
}

// Shared by the heart-rate, stride, cadence and speed sections. Each of them first checks that
// "sensor" is a dictionary, so a section without one sets no sensor record.
std::shared_ptr<KVSensorHardwareInfo> KVServerRequestSessionDetails::sensorHardwareInfoForDictionary(
    const platform::Value& sensor) {
    auto info = std::make_shared<KVSensorHardwareInfo>();
    info->setVendor(sensor["vendor"].toString());
    info->setConnectionType(sensor["connectionType"].toString());
    info->setName(sensor["name"].toString());
    info->setFirmwareVersion(sensor["firmwareVersion"].toString());
    return info;
}

std::shared_ptr<KVSession> KVServerRequestSessionDetails::sessionForAnswer(const platform::Value& answer) const {
    const platform::Value& r = answer["runSessions"];
    if (!r.isDictionary()) return nullptr;
    std::shared_ptr<KVSession> s;
    auto fw = KVFramework::sharedKVFramework();
    // The delegate may supply its own kind of ride. Without a framework, without a delegate, or
    // when newSession returns null, a plain KVSession takes its place.
    if (fw && fw->delegate()) s = fw->delegate()->newSession();
    if (!s) s = std::make_shared<KVSession>();
    s->setTransferState(0);
    s->setGlobalSessionID(r["id"].toInt(-1));
    // Both times are read before either is stored, because the end is judged against the start.
    const std::int64_t start = rideTime(r["startTime"]), end = rideTime(r["endTime"]);
    s->setStartUnixTimeStampInMilliseconds(start);
    // A start of 1000 with an end of 900 stores -1 as the end; equal times are kept. When the
    // start is unset, the end has nothing to be compared with and stands as read.
    s->setEndUnixTimeStampInMilliseconds(start >= 0 && end < start ? -1 : end);  // no ride ends before it starts
    s->setDurationInMilliseconds(rideWhole(r["duration"], KVFRideLimits::isRideDuration, 0));
    s->setDistanceInMeter(rideFigure(r["distance"], KVFRideLimits::isRideLength, 0));
    // The contains test settles a missing key as -1, while a key holding null reads as code 0.
    s->setSportType(r.contains("sportTypeId") ? rideWhole(r["sportTypeId"], isInt32, -1) : -1);
    // With the key absent the setter is not called and the new ride's own value stays; a number
    // outside the limits is stored as -1. Many optional fields below follow the same pattern.
    if (r.contains("calories")) s->setKCalOverride(rideWhole(r["calories"], KVFRideLimits::isRideKCal, -1));
    // Millimetres both ways: as the upload sends them and the ride keeps them.
    if (r.contains("wheelCircumference"))
        s->setWheelCircumference(rideWhole(r["wheelCircumference"], KVFRideLimits::isWheelCircumference, -1));
    s->setManuallyEntered(r["manual"].toBool());
    s->setUpdatedOnServerAt(r["updatedAt"].toInt());
    s->setElevationGain(rideFigure(r["elevationGain"], KVFRideLimits::isRideClimb, 0));
    s->setElevationLoss(rideFigure(r["elevationLoss"], KVFRideLimits::isRideClimb, 0));

    if (const platform::Value& info = r["additionalInfoData"]; info.isDictionary()) {
        if (info.contains("notes")) s->setNote(info["notes"].toString());
        if (info.contains("feelingId")) s->setFeeling(rideWhole(info["feelingId"], isInt32, -1));
        if (info.contains("surfaceId")) s->setSurface(rideWhole(info["surfaceId"], isInt32, -1));
        if (info.contains("weatherId")) s->setWeather(rideWhole(info["weatherId"], isInt32, -1));
        if (info.contains("temperature"))
            s->setTemperature(rideFigure(info["temperature"], KVFRideLimits::isRideTemperature, kSessionTemperatureNotSet));
    }
    if (const platform::Value& gps = r["gpsData"]; gps.isDictionary()) {
        auto points = sessionDetailsSamples(KVFTraceConverter::decodeGPSTraces(gps["trace"].toString()));
        // Samples are numbered from 0 in trace order, and each one's GPS time is copied from its
        // sample time. This has to happen before the list is moved into the ride, which leaves
        // points without its samples.
        for (std::size_t i = 0; i < points.size(); ++i) {
            points[i]->setGpsDataId(static_cast<std::int64_t>(i));
            points[i]->setGpsUnixTimeStampInMilliseconds(points[i]->unixTimeStampInMilliseconds());
        }
        s->setLocationArray(std::move(points));
    }
    if (const platform::Value& hr = r["heartRateData"]; hr.isDictionary()) {
        // A trace that is present but unreadable still sets the array, to an empty one; an absent
        // trace leaves the array untouched.
        if (hr.contains("trace"))
            s->setHeartrateArray(sessionDetailsSamples(KVFTraceConverter::decodeHeartrateTraces(hr["trace"].toString())));
        if (hr.contains("avg")) s->setAvgHeartRate(rideWhole(hr["avg"], KVFRideLimits::isHeartRate, -1));
        if (hr.contains("max")) s->setMaxHeartRate(rideWhole(hr["max"], KVFRideLimits::isHeartRate, -1));
        // Borders arrive in rising zone order: start of zone 1, the four borders between zones,
        // end of zone 5. They are set all together or not at all, so a ride cannot mix new borders
        // with old ones.
        if (auto b = detailsZoneBorders(hr["zones"], kDetailsHeartRateZones, KVFRideLimits::isHeartRate)) {
            s->setHeartRateZoneBegin((*b)[0]);
            s->setHeartRateZone12((*b)[1]);
            s->setHeartRateZone23((*b)[2]);
            s->setHeartRateZone34((*b)[3]);
            s->setHeartRateZone45((*b)[4]);
            s->setHeartRateZoneEnd((*b)[5]);
        }
        if (hr["sensor"].isDictionary()) s->setHeartRateSensorHardwareInfo(sensorHardwareInfoForDictionary(hr["sensor"]));
    }
    if (const platform::Value& steps = r["stepRateData"]; steps.isDictionary()) {
        if (steps.contains("totalSteps")) s->setStepCount(rideWhole(steps["totalSteps"], KVFRideLimits::isCount, 0));
        if (steps.contains("stepLength")) s->setBaseStepLength(rideWhole(steps["stepLength"], KVFRideLimits::isCount, 0));
        if (steps["sensor"].isDictionary()) s->setStrideSensorHardwareInfo(sensorHardwareInfoForDictionary(steps["sensor"]));
    }
    if (const platform::Value& cadence = r["cadenceData"]; cadence.isDictionary()) {
        if (cadence.contains("trace"))
            s->setCadenceArray(sessionDetailsSamples(KVFTraceConverter::decodeCadenceTrace(cadence["trace"].toString())));
        if (cadence.contains("avg")) s->setAvgCadence(rideWhole(cadence["avg"], KVFRideLimits::isCadence, -1));
        if (cadence.contains("max")) s->setMaxCadence(rideWhole(cadence["max"], KVFRideLimits::isCadence, -1));
        // Same scheme with four zones: index 0 is the start, 1 to 3 lie between zones and 4 is the
        // end.
        if (auto b = detailsZoneBorders(cadence["zones"], kDetailsCadenceZones, KVFRideLimits::isCadence)) {
            s->setCadenceZoneBegin((*b)[0]);
            s->setCadenceZone12((*b)[1]);
            s->setCadenceZone23((*b)[2]);
            s->setCadenceZone34((*b)[3]);
            s->setCadenceZoneEnd((*b)[4]);
        }
        if (cadence["sensor"].isDictionary())
            s->setCadenceSensorHardwareInfo(sensorHardwareInfoForDictionary(cadence["sensor"]));
    }
    if (const platform::Value& speed = r["speedData"]; speed.isDictionary()) {
        if (speed.contains("trace"))
            s->setSpeedArray(sessionDetailsSamples(KVFTraceConverter::decodeSpeedTrace(speed["trace"].toString())));
        // The conversion comes first, so the limit is applied to metres per second: a "max" of 36
        // is tested and stored as about 10. A rejected speed becomes 0.
        if (speed.contains("max"))
            s->setMaxSpeedInMeterPerSecond(rideFigure(speed["max"].toDouble() * kDetailsMpsPerKmh,
                                                      KVFRideLimits::isRideSpeed, 0));
        if (speed["sensor"].isDictionary()) s->setSpeedSensorHardwareInfo(sensorHardwareInfoForDictionary(speed["sensor"]));
    }
    // A null route id counts as missing here, so no text made from null ends up as the ride's
    // route.
    if (r.contains("routeId") && !r["routeId"].isNull()) s->setGlobalRouteId(r["routeId"].toString());
    return s;
}
