#include "framework/server/KVServerRequestSessionDetails.h"

#include <cmath>
#include <cstring>

#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/records/KVCadence.h"
#include "framework/records/KVHeartrate.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSpeed.h"
#include "framework/records/KVSession.h"
#include "platform/Base64.h"

namespace {

constexpr std::size_t kPositionRecord = 38;

std::uint64_t readBig(const std::uint8_t* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
    return v;
}

float readFloat(const std::uint8_t* p) {
    auto bits = static_cast<std::uint32_t>(readBig(p, 4));
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// A position block: a big-endian 32-bit count, then 38-byte records. Empty when unreadable.
std::vector<std::shared_ptr<KVLocation>> decodePositions(const std::string& text) {
    std::vector<std::shared_ptr<KVLocation>> points;
    auto bytes = platform::base64::decodeBytes(text);
    if (!bytes || bytes->size() < 4) return points;
    auto count = static_cast<std::int32_t>(readBig(bytes->data(), 4));
    if (count < 0 || static_cast<std::size_t>(count) > (bytes->size() - 4) / kPositionRecord) return points;
    points.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint8_t* r = bytes->data() + 4 + static_cast<std::size_t>(i) * kPositionRecord;
        auto p = std::make_shared<KVLocation>();
        p->setGpsDataId(i);
        p->setUnixTimeStampInMilliseconds(static_cast<std::int64_t>(readBig(r, 8)));
        p->setGpsUnixTimeStampInMilliseconds(p->unixTimeStampInMilliseconds());
        p->setLongitude(readFloat(r + 8));
        p->setLatitude(readFloat(r + 12));
        p->setAltitude(readFloat(r + 16));
        p->setV_accuracy(r[20]);
        p->setH_accuracy(r[21]);
        p->setSpeedInMeterPerSecond(readFloat(r + 22) / 3.6f);
        p->setSessionDurationInMilliseconds(static_cast<std::int32_t>(readBig(r + 26, 4)));
        p->setDistanceInMeter(static_cast<float>(static_cast<std::int32_t>(readBig(r + 30, 4))));
        p->setElevationGain(static_cast<float>(static_cast<std::int16_t>(readBig(r + 34, 2))));
        p->setElevationLoss(static_cast<float>(static_cast<std::int16_t>(readBig(r + 36, 2))));
        points.push_back(p);
    }
    return points;
}

// Records of `size` bytes after a big-endian count; `read` makes one sample of a record.
template <class T, class Read>
std::vector<std::shared_ptr<T>> decodeSamples(const std::string& text, std::size_t size, Read read) {
    std::vector<std::shared_ptr<T>> samples;
    auto bytes = platform::base64::decodeBytes(text);
    if (!bytes || bytes->size() < 4) return samples;
    auto count = static_cast<std::int32_t>(readBig(bytes->data(), 4));
    if (count < 0 || static_cast<std::size_t>(count) > (bytes->size() - 4) / size) return samples;
    for (std::int32_t i = 0; i < count; ++i) {
        auto sample = std::make_shared<T>();
        read(bytes->data() + 4 + static_cast<std::size_t>(i) * size, *sample);
        samples.push_back(sample);
    }
    return samples;
}

platform::Date dateOf(const std::uint8_t* r) {
    return platform::Date{static_cast<double>(static_cast<std::int64_t>(readBig(r, 8))) / 1000.0};
}

std::int32_t int32At(const std::uint8_t* r) { return static_cast<std::int32_t>(readBig(r, 4)); }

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
    // Millimetres, as the upload sends them and the ride keeps them.
    if (r.contains("wheelCircumference")) s->setWheelCircumference(static_cast<std::int32_t>(r["wheelCircumference"].toInt()));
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
    if (gps.isDictionary()) s->setLocationArray(decodePositions(gps["trace"].toString()));
    const platform::Value& hr = r["heartRateData"];
    if (hr.isDictionary()) {
        s->setHeartrateArray(decodeSamples<KVHeartrate>(hr["trace"].toString(), 18, [](const std::uint8_t* p, KVHeartrate& h) {
            h.setTimestamp(dateOf(p));
            h.setHeartrate(p[8]);
            h.setSignalStrength(p[9] / 100.0f);
            h.setDuration(int32At(p + 10));
            h.setDistance(static_cast<float>(int32At(p + 14)));
        }));
        s->setAvgHeartRate(static_cast<std::int32_t>(hr["avg"].toInt(-1)));
        s->setMaxHeartRate(static_cast<std::int32_t>(hr["max"].toInt(-1)));
    }
    const platform::Value& cadence = r["cadenceData"];
    if (cadence.isDictionary()) {
        s->setCadenceArray(decodeSamples<KVCadence>(cadence["trace"].toString(), 22, [](const std::uint8_t* p, KVCadence& c) {
            c.setTimestamp(dateOf(p));
            c.setCadence(p[8]);
            c.setTotalCrankRevolutions(int32At(p + 9));
            c.setSignalStrength(p[13] / 100.0f);
            c.setDuration(int32At(p + 14));
            c.setDistance(static_cast<float>(int32At(p + 18)));
        }));
        s->setAvgCadence(static_cast<std::int32_t>(cadence["avg"].toInt(-1)));
        s->setMaxCadence(static_cast<std::int32_t>(cadence["max"].toInt(-1)));
    }
    const platform::Value& speed = r["speedData"];
    if (speed.isDictionary()) {
        s->setSpeedArray(decodeSamples<KVSpeed>(speed["trace"].toString(), 22, [](const std::uint8_t* p, KVSpeed& v) {
            v.setTimestamp(dateOf(p));
            v.setSpeed(readFloat(p + 8) / 3.6f);
            v.setSourceType(p[12]);
            v.setSignalStrength(p[13] / 100.0f);
            v.setDuration(int32At(p + 14));
            v.setDistance(static_cast<float>(int32At(p + 18)));
        }));
        if (speed.contains("max")) s->setMaxSpeedInMeterPerSecond(static_cast<float>(speed["max"].toDouble() / 3.6));
    }
    return s;
}
