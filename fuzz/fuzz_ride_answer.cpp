// The web service's ride-detail answer: JSON with base64 traces of big-endian binary records.
// Garbage gives no ride or a ride with what could be read, never a crash or an overread.
#include <cstdint>
#include <string>

#include "framework/server/KVServerRequestSessionDetails.h"
#include "platform/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto answer = platform::json::parse(text);
    if (!answer) return 0;
    KVServerRequestSessionDetails request;
    (void)request.handleResponseStatusCode2xx(200, *answer);
    return 0;
}
