/*
 * Turns a recorded ride into one JSON body: the totals first, then a section for each kind of
 * trace with its packed points and, where there are any, sensor details and zones. The whole body
 * is built while the constructor runs, so the ride is read once and later changes to it are not
 * sent. On the first try getNormalURLRequest encodes that body and keeps the result in encoded_,
 * so a retry sends the same bytes without packing them again.
 */
#include "framework/server/operations/KVServerRequestUploadSession.h"

#include <cmath>

#include "framework/analysis/KVFGradeZonesHelper.h"
#include "framework/analysis/KVSessionStatistic.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/records/KVSession.h"
#include "framework/records/Workout.h"
#include "framework/server/KVFTraceConverter.h"
#include "framework/server/operations/KVServerRequestBodies.h"

namespace {

constexpr double kUploadKmhPerMps = 3.6;
constexpr const char* kUploadTraceVersion = "1";

// The value is narrowed to int, so it must fit: a time in milliseconds does up to about 24.8 days.
// Start and end times and server ids are larger and are therefore formatted with "%lld" instead.
std::string uploadInt(std::int64_t v) { return kvserver::format("%d", static_cast<int>(v)); }

// "trace", "version" and "count" of one trace block.
void addUploadTrace(platform::Value& section, const platform::Bytes& block, std::size_t count) {
    // The packed points are raw bytes, which JSON text cannot hold, hence base64.
    section.set("trace", KVFTraceConverter::base64StringForData(block));
    section.set("version", kUploadTraceVersion);
    // The count is that of the recorded points, not of bytes or characters, so callers must pass
    // the size of the same array they packed.
    section.set("count", uploadInt(static_cast<std::int64_t>(count)));
}

// One zone: "min" to "max", its distance (whole metres) and time (ms) from the statistics.
platform::Value uploadZone(const std::string& name, std::int32_t min, std::int32_t max, const KVZoneStatistic& stat) {
    // The distance is cut, not rounded: 999.9 m is sent as "999".
    return platform::Dictionary{{"name", name},
                                {"min", uploadInt(min)},
                                {"max", uploadInt(max)},
                                {"distance", uploadInt(static_cast<std::int64_t>(stat.distanceInZone()))},
                                {"duration", uploadInt(stat.durationInZone())}};
}

// Zones from consecutive borders: zone i runs from border i to border i+1 less 1, the last up
// to the last border; then "nozone" with the statistics' last entry.
platform::Value uploadZones(const std::vector<std::int32_t>& borders, const std::vector<KVZoneStatistic>& statistic) {
    platform::Value zones = platform::Array{};
    // There must be at least one border, since size() - 1 is unsigned and would wrap round to a
    // huge count for an empty list. The callers pass six borders for heart rate and five for
    // cadence, which gives five and four zones.
    const std::size_t n = borders.size() - 1;
    for (std::size_t i = 0; i < n; ++i) {
        // Borders 100, 120, 140 give 100 to 119 and 120 to 140. Taking 1 off keeps a whole number
        // out of two zones at once; the last zone keeps its border because no zone follows.
        const std::int32_t max = i + 1 == n ? borders[i + 1] : borders[i + 1] - 1;
        // If the statistics have fewer entries than there are zones, a default entry stands in, so
        // each zone is still listed.
        zones.append(uploadZone("zone" + std::to_string(i + 1), borders[i], max,
                                i < statistic.size() ? statistic[i] : KVZoneStatistic{}));
    }
    // The entry after those of the zones holds what fell outside them: with five zones that is
    // statistic[5]. It has no borders to send.
    const KVZoneStatistic outside = statistic.size() > n ? statistic[n] : KVZoneStatistic{};
    zones.append(platform::Dictionary{{"name", "nozone"},
                                      {"distance", uploadInt(static_cast<std::int64_t>(outside.distanceInZone()))},
                                      {"duration", uploadInt(outside.durationInZone())}});
    return zones;
}

// Missing or empty details add nothing. The heart-rate and cadence sections rely on this, as they
// are sent only when something has been put in them.
void addUploadSensor(platform::Value& section, const std::shared_ptr<KVSensorHardwareInfo>& info) {
    if (info && !info->isEmpty()) section.set("sensor", KVServerRequestUploadSession::dictionaryForSensorInfo(*info));
}

// Unlike uploadZone, this does not turn the figures into text with uploadInt, so borders and
// distance are not cut to whole numbers.
platform::Value gradeZone(const std::string& name, float min, float max, const KVFGradeZoneData& zone) {
    return platform::Dictionary{{"name", name},
                                {"min", kvserver::floatNumber(min)},
                                {"max", kvserver::floatNumber(max)},
                                {"distance", kvserver::floatNumber(zone.distance())},
                                {"duration", zone.duration()}};
}

platform::Value gradientData(const KVFGradeData& grade) {
    platform::Value g = platform::Dictionary{};
    // An invalid zone loses its average and maximum here, but it is still listed under "zones"
    // below.
    if (grade.upwardZone().isValid()) {
        g.set("avgUp", kvserver::floatNumber(grade.upwardZone().average()));
        g.set("maxUp", kvserver::floatNumber(grade.upwardZone().max()));
    }
    if (grade.downwardZone().isValid()) {
        // The sign is dropped because the key already says "down": an average of -4.5 is sent as
        // 4.5.
        g.set("avgDown", kvserver::floatNumber(std::fabs(grade.downwardZone().average())));
        g.set("maxDown", kvserver::floatNumber(std::fabs(grade.downwardZone().max())));
    }
    const float down = KVFGradeZonesHelper::downwardGradeZoneBorderLow();
    const float flatLow = KVFGradeZonesHelper::flatGradeZoneBorderLow();
    const float flatHigh = KVFGradeZonesHelper::flatGradeZoneBorderHigh();
    const float up = KVFGradeZonesHelper::upwardGradeZoneBorderHigh();
    g.set("zones", platform::Array{gradeZone("zone1", flatLow, down, grade.downwardZone()),
                                   gradeZone("zone3", flatHigh, up, grade.upwardZone()),
                                   gradeZone("zone2", flatLow, flatHigh, grade.flatZone())});
    return g;
}

}  // namespace

// bodyForSession runs before the base class exists, so it must not use any state of this object.
KVServerRequestUploadSession::KVServerRequestUploadSession(const std::shared_ptr<KVSession>& session)
    : KVServerOperation("/runsessions/v2/upload", "POST", bodyForSession(session)) {
    setAlwaysPerformLoginFirst(true);
}

// An empty text leaves the key out, so a sensor that reports only its name gives a dictionary with
// that one entry.
void KVServerRequestUploadSession::setStringForKeyInDictionary(const std::string& text, const std::string& key,
                                                               platform::Value& dictionary) {
    if (!text.empty() && !key.empty()) dictionary.set(key, text);
}

platform::Value KVServerRequestUploadSession::dictionaryForSensorInfo(const KVSensorHardwareInfo& info) {
    platform::Value sensor = platform::Dictionary{};
    setStringForKeyInDictionary(info.vendor(), "vendor", sensor);
    setStringForKeyInDictionary(info.connectionType(), "connectionType", sensor);
    setStringForKeyInDictionary(info.name(), "name", sensor);
    setStringForKeyInDictionary(info.firmwareVersion(), "firmwareVersion", sensor);
    return sensor;
}

// Sections are built on their own and then set into the body, each under its own condition: some
// need recorded points, some any content at all, and speed is always sent. A null ride gives an
// empty dictionary.
platform::Value KVServerRequestUploadSession::bodyForSession(const std::shared_ptr<KVSession>& session) {
    if (!session) return platform::Dictionary{};
    KVSession& s = *session;
    // One statistics object is made for the ride and serves both the heart-rate and the cadence
    // zones.
    KVSessionStatistic statistic(session);
    platform::Value body = platform::Dictionary{};
    body.set("startTime", kvserver::format("%lld", static_cast<long long>(s.startUnixTimeStampInMilliseconds())));
    body.set("endTime", kvserver::format("%lld", static_cast<long long>(s.endUnixTimeStampInMilliseconds())));
    body.set("duration", uploadInt(s.durationInMilliseconds()));
    // Here "%.0f" rounds, while uploadInt cuts: 10499.6 m is sent as "10500".
    body.set("distance", kvserver::format("%.0f", static_cast<double>(s.distanceInMeter())));
    body.set("sportTypeId", uploadInt(s.sportType()));
    body.set("pause", uploadInt(s.pauseInMilliseconds()));
    // Worked out for the user who is current when the request is made.
    body.set("calories", kvserver::format("%.0f", static_cast<double>(s.caloriesForUser(kvserver::currentUser()))));
    body.set("elevationGain", uploadInt(s.upwardInMeter()));
    body.set("elevationLoss", uploadInt(s.downwardInMeter()));
    // Present only for a ride that already has a server id.
    if (s.globalSessionID() > 0)
        body.set("oldSessionId", kvserver::format("%lld", static_cast<long long>(s.globalSessionID())));
    // Whole millimetres, rounded: the setting holds a millimetre count as a float (2.1 would
    // be cut to 2099).
    if (auto settings = kvserver::settings(); settings && settings->wheelCircumferenceInMeter() > 0)
        body.set("wheelCircumference",
                 uploadInt(std::llround(static_cast<double>(settings->wheelCircumferenceInMeter()) * 1000.0)));

    if (!s.locationArray().empty()) {
        platform::Value gps = platform::Dictionary{};
        addUploadTrace(gps, KVFTraceConverter::dataForGPSTrace(s.locationArray()), s.locationArray().size());
        // The first point is also sent in the open, next to the packed trace; if that entry is
        // null, both coordinates are 0. front() is valid only because the array was found not to
        // be empty.
        const auto& first = s.locationArray().front();
        gps.set("longitude", kvserver::format("%.7f", first ? first->longitude() : 0.0));
        gps.set("latitude", kvserver::format("%.7f", first ? first->latitude() : 0.0));
        body.set("gpsData", gps);
    }

    // The average, maximum, trace and sensor are independent of each other: a ride with an average
    // but no points still gets the section, without "zones". As for the manual ride, -1 means not
    // known.
    platform::Value heartRate = platform::Dictionary{};
    if (s.avgHeartRate() != -1) heartRate.set("avg", uploadInt(s.avgHeartRate()));
    if (s.maxHeartRate() != -1) heartRate.set("max", uploadInt(s.maxHeartRate()));
    if (!s.heartrateArray().empty()) {
        addUploadTrace(heartRate, KVFTraceConverter::dataForHeartRateTrace(s.heartrateArray()), s.heartrateArray().size());
        heartRate.set("zones", uploadZones({s.heartRateZoneBegin(), s.heartRateZone12(), s.heartRateZone23(),
                                            s.heartRateZone34(), s.heartRateZone45(), s.heartRateZoneEnd()},
                                           *statistic.statisticForHeartrate()));
    }
    addUploadSensor(heartRate, s.heartRateSensorHardwareInfo());
    if (heartRate.size() > 0) body.set("heartRateData", heartRate);

    // No points, no section: unlike heart rate, neither the averages nor the sensor are sent
    // without a step trace.
    if (!s.stepArray().empty()) {
        platform::Value steps = platform::Dictionary{};
        addUploadTrace(steps, KVFTraceConverter::dataForStepTrace(s.stepArray()), s.stepArray().size());
        steps.set("avg", kvserver::format("%.0f", static_cast<double>(s.avgStepFrequencyInStepsPerMinute())));
        steps.set("max", kvserver::format("%.0f", static_cast<double>(s.maxStepFrequencyInStepsPerMinute())));
        steps.set("totalSteps", uploadInt(s.stepCount()));
        steps.set("stepLength", uploadInt(s.baseStepLength()));
        addUploadSensor(steps, s.strideSensorHardwareInfo());
        body.set("stepRateData", steps);
    }

    platform::Value cadence = platform::Dictionary{};
    // The test is for at least 1, so 0 is left out as well as -1; the heart-rate section above
    // would send a 0.
    if (s.avgCadence() >= 1) cadence.set("avg", uploadInt(s.avgCadence()));
    if (s.maxCadence() >= 1) cadence.set("max", uploadInt(s.maxCadence()));
    if (!s.cadenceArray().empty()) {
        addUploadTrace(cadence, KVFTraceConverter::dataForCadenceTrace(s.cadenceArray()), s.cadenceArray().size());
        cadence.set("totalCrankRevolutions", uploadInt(s.totalCrankRevolutions()));
        cadence.set("zones", uploadZones({s.cadenceZoneBegin(), s.cadenceZone12(), s.cadenceZone23(),
                                          s.cadenceZone34(), s.cadenceZoneEnd()},
                                         *statistic.statisticForCadence()));
    }
    addUploadSensor(cadence, s.cadenceSensorHardwareInfo());
    if (cadence.size() > 0) body.set("cadenceData", cadence);

    platform::Value speed = platform::Dictionary{};
    // Speeds are held in metres per second and sent in km/h: 10 m/s becomes "36.0000". Average and
    // maximum are set without a condition, so this section is never empty.
    speed.set("avg", kvserver::format("%.4f", static_cast<double>(s.avgSpeedInMeterPerSecond()) * kUploadKmhPerMps));
    speed.set("max", kvserver::format("%.4f", static_cast<double>(s.maxSpeedInMeterPerSecond()) * kUploadKmhPerMps));
    if (!s.speedArray().empty())
        addUploadTrace(speed, KVFTraceConverter::dataForSpeedTrace(s.speedArray()), s.speedArray().size());
    addUploadSensor(speed, s.speedSensorHardwareInfo());
    body.set("speedData", speed);

    if (s.gradeData()) body.set("gradientData", gradientData(*s.gradeData()));

    // Only the trace goes here; the metres climbed and descended are already among the totals.
    if (!s.elevationArray().empty()) {
        platform::Value elevation = platform::Dictionary{};
        addUploadTrace(elevation, KVFTraceConverter::dataForElevationTrace(s.elevationArray()),
                       s.elevationArray().size());
        body.set("elevationData", elevation);
    }

    if (platform::Value info = kvserver::additionalInfo(s); info.size() > 0) body.set("additionalInfoData", info);

    // Links the ride to the training plan by three ids, which are read from the workout alone; a
    // ride without a workout has no "training" key.
    if (const auto& workout = s.workout()) {
        body.set("training",
                 platform::Dictionary{
                     {"activityReferenceId", kvserver::format("%lld", static_cast<long long>(workout->workoutReferenceId()))},
                     {"dayReferenceId", kvserver::format("%lld", static_cast<long long>(workout->trainingDayReferenceId()))},
                     {"trainingPlanReferenceId",
                      kvserver::format("%lld", static_cast<long long>(workout->trainingPlanReferenceId()))}});
    }
    if (!s.globalRouteId().empty()) body.set("routeId", s.globalRouteId());
    return body;
}

// The request is made anew at each try, with a null body, and the kept bytes are attached
// afterwards.
std::optional<platform::HttpRequest> KVServerRequestUploadSession::getNormalURLRequest() {
    auto request = requestFor(requestURL(), requestHttpMethod(), platform::Value());
    if (!request) return std::nullopt;
    // Encoded once only: a change to the stored body after the first try would not be sent.
    if (!encoded_) encoded_ = encodeJsonBody(requestHttpBody());
    applyEncodedBody(*request, *encoded_);
    return request;
}

// A 2xx status alone is not enough: the answer must also hold a "runSessionId" above 0, which is
// handed back.
platform::Value KVServerRequestUploadSession::handleResponseStatusCode2xx(int, const platform::Value& answer) {
    return positiveIdOrFailure(answer, "runSessionId");
}
