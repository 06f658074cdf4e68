// JSON answers of the web service, read into values.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto v = platform::json::parse(text, &error);
    if (!v) {
        // A refusal without a reason counts as a finding.
        if (error.empty()) std::abort();
        return 0;
    }
    // The dumped text must parse again; the two values themselves are not compared.
    auto again = platform::json::parse(platform::json::dump(*v));
    if (!again) std::abort();
    return 0;
}
