#pragma once
// POST "/runsessions/v2/upload": a recorded ride with its figures, traces (base64 of the binary
// trace blocks), zone and grade statistics, additional information, workout and route. Always
// logs in first. The body is built once, when the operation is made (on the caller's thread),
// and encoded (JSON, deflated) once, at the first try; every try sends the same bytes.
//
// Hands back the answer's "runSessionId" (a number above 0); an answer without one is a
// failure: nothing is handed back and the failure is broadcast.
#include <memory>
#include <optional>
#include <string>

#include "framework/server/KVServerOperation.h"

class KVSensorHardwareInfo;
class KVSession;

class KVServerRequestUploadSession : public KVServerOperation {
public:
    explicit KVServerRequestUploadSession(const std::shared_ptr<KVSession>& session);

    // The ride body (also for benchmarks and the manual upload's callers).
    static platform::Value bodyForSession(const std::shared_ptr<KVSession>& session);
    // A "sensor" object: each text the record has.
    static platform::Value dictionaryForSensorInfo(const KVSensorHardwareInfo& info);
    // Adds the text under the key when both are there.
    static void setStringForKeyInDictionary(const std::string& text, const std::string& key, platform::Value& dictionary);

    platform::Value handleResponseStatusCode2xx(int statusCode, const platform::Value& responseData) override;
    std::optional<platform::HttpRequest> getNormalURLRequest() override;

private:
    std::optional<EncodedBody> encoded_;  // made at the first try, on the worker thread
};
