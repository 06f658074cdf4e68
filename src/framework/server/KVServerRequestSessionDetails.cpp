#include "framework/server/KVServerRequestSessionDetails.h"

#include <optional>

#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/records/KVCadence.h"
#include "framework/records/KVHeartrate.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSpeed.h"
#include "framework/records/KVSession.h"
#include "framework/server/KVFTraceConverter.h"

namespace {

// A trace that cannot be read leaves the ride without samples of its kind.
template <class T>
std::vector<std::shared_ptr<T>> sessionDetailsSamples(std::optional<std::vector<std::shared_ptr<T>>> decoded) {
    return decoded ? std::move(*decoded) : std::vector<std::shared_ptr<T>>{};
}

}  // namespace

std::shared_ptr<KVSession> KVServerRequestSessionDetails::handleResponseStatusCode2xx(
    int, const platform::Value& answer) const {
    const platform::Value& r = answer["runSessions"];
    if (!r.isDictionary()) return nullptr;
    std::shared_ptr<KVSession> s;
    auto fw = KVFramework::sharedKVFramework();
    if (fw && fw->delegate()) s = fw->delegate()->newSession();
    if (!s) s = std::make_shared<KVSession>();
    s->setTransferState(0);
    s->setGlobalSessionID(r["id"].toInt(-1));
    s->setStartUnixTimeStampInMilliseconds(r["startTime"].toInt(-1));
    s->setEndUnixTimeStampInMilliseconds(r["endTime"].toInt(-1));
    s->setDurationInMilliseconds(static_cast<std::int32_t>(r["duration"].toInt()));
    s->setDistanceInMeter(static_cast<float>(r["distance"].toDouble()));
    s->setSportType(static_cast<std::int32_t>(r["sportTypeId"].toInt(-1)));
    if (r.contains("calories")) s->setKCalOverride(static_cast<std::int32_t>(r["calories"].toInt(-1)));
    if (r.contains("wheelCircumference"))
        s->setWheelCircumference(static_cast<std::int32_t>(r["wheelCircumference"].toInt() / 100));
    s->setManuallyEntered(r["manual"].toBool());
    s->setUpdatedOnServerAt(r["updatedAt"].toInt());
    s->setElevationGain(static_cast<float>(r["elevationGain"].toDouble()));
    s->setElevationLoss(static_cast<float>(r["elevationLoss"].toDouble()));
    const platform::Value& info = r["additionalInfoData"];
    if (info.isDictionary()) {
        s->setNote(info["notes"].toString());
        s->setFeeling(static_cast<std::int32_t>(info["feelingId"].toInt(0)) - 1);
        s->setSurface(static_cast<std::int32_t>(info["surfaceId"].toInt(0)) - 1);
        s->setWeather(static_cast<std::int32_t>(info["weatherId"].toInt(0)) - 1);
        if (info.contains("temperature")) s->setTemperature(static_cast<float>(info["temperature"].toDouble()));
    }
    const platform::Value& gps = r["gpsData"];
    if (gps.isDictionary()) {
        auto points = sessionDetailsSamples(KVFTraceConverter::decodeGPSTraces(gps["trace"].toString()));
        for (std::size_t i = 0; i < points.size(); ++i) {
            points[i]->setGpsDataId(static_cast<std::int64_t>(i));
            points[i]->setGpsUnixTimeStampInMilliseconds(points[i]->unixTimeStampInMilliseconds());
        }
        s->setLocationArray(std::move(points));
    }
    const platform::Value& hr = r["heartRateData"];
    if (hr.isDictionary()) {
        s->setHeartrateArray(sessionDetailsSamples(KVFTraceConverter::decodeHeartrateTraces(hr["trace"].toString())));
        s->setAvgHeartRate(static_cast<std::int32_t>(hr["avg"].toInt(-1)));
        s->setMaxHeartRate(static_cast<std::int32_t>(hr["max"].toInt(-1)));
    }
    const platform::Value& cadence = r["cadenceData"];
    if (cadence.isDictionary()) {
        s->setCadenceArray(sessionDetailsSamples(KVFTraceConverter::decodeCadenceTrace(cadence["trace"].toString())));
        s->setAvgCadence(static_cast<std::int32_t>(cadence["avg"].toInt(-1)));
        s->setMaxCadence(static_cast<std::int32_t>(cadence["max"].toInt(-1)));
    }
    const platform::Value& speed = r["speedData"];
    if (speed.isDictionary()) {
        s->setSpeedArray(sessionDetailsSamples(KVFTraceConverter::decodeSpeedTrace(speed["trace"].toString())));
        if (speed.contains("max")) s->setMaxSpeedInMeterPerSecond(static_cast<float>(speed["max"].toDouble() / 3.6));
    }
    return s;
}
