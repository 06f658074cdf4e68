#pragma once
// POST "/runsessions/v2/%lld/details" with the ride's server id: one ride of the service with
// the traces asked for (each flag adds {"include": "true", "version": "1"} under its key; heart
// rate also asks for the zones), turned into a new ride object: figures, additional
// information, zones, sensors and the position, heart-rate, cadence and wheel-speed traces.
// Hands back the ride (a shared object); storing it is the caller's business.
//
// Every figure is read with a ride's limits (KVFRideLimits.h): one that is no number, negative
// or beyond what a ride can be (an end before its start too) reads as missing, the value of a
// new ride; a zone list with such a border is left out whole.
//
// Units as the upload sends them: the wheel circumference in millimetres; weather, feeling and
// surface as the ride's own codes.
#include <cstdint>
#include <memory>

#include "framework/server/KVServerOperation.h"

class KVSensorHardwareInfo;
class KVSession;

class KVServerRequestSessionDetails : public KVServerOperation {
public:
    // Only a reader of answers (the screenshot mode's demo rides).
    KVServerRequestSessionDetails() = default;
    KVServerRequestSessionDetails(std::uint64_t sessionId, bool includeGPS, bool includeHeartRate,
                                  bool includeCadence, bool includeSpeed, bool includeSteps);

    // The ride when the answer names the ride asked for; otherwise the run fails, so that a
    // ride without a server id or with another's never replaces a stored one.
    platform::Value handleResponseStatusCode2xx(int statusCode, const platform::Value& responseData) override;
    // A ride's traces make the largest answers of the service.
    std::size_t maxAnswerBytes() const override { return kMaxDetailsAnswerBytes; }
    static constexpr std::size_t kMaxDetailsAnswerBytes = 64u << 20;

    // `answer` is the parsed answer, a dictionary whose "runSessions" holds one ride object.
    // A new ride (through the framework delegate's newSession when there is one), transfer
    // state 0; null when the answer holds no ride object.
    std::shared_ptr<KVSession> sessionForAnswer(const platform::Value& answer) const;
    static std::shared_ptr<KVSensorHardwareInfo> sensorHardwareInfoForDictionary(const platform::Value& sensor);

private:
    std::int64_t sessionId_ = -1;
};
