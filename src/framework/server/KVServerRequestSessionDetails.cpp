#include "framework/server/KVServerRequestSessionDetails.h"

#include <cmath>
#include <cstring>

#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/records/KVLocation.h"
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
    if (gps.isDictionary()) s->setLocationArray(decodePositions(gps["trace"].toString()));
    const platform::Value& hr = r["heartRateData"];
    if (hr.isDictionary()) {
        s->setAvgHeartRate(static_cast<std::int32_t>(hr["avg"].toInt(-1)));
        s->setMaxHeartRate(static_cast<std::int32_t>(hr["max"].toInt(-1)));
    }
    const platform::Value& speed = r["speedData"];
    if (speed.isDictionary() && speed.contains("max"))
        s->setMaxSpeedInMeterPerSecond(static_cast<float>(speed["max"].toDouble() / 3.6));
    return s;
}
