// The configuration file (built-in keys as settings): a flat object of texts, numbers and
// booleans, or a refusal with its reason.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/Config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    const auto config = platform::Config::parse(std::string(reinterpret_cast<const char*>(data), size), &error);
    if (!config) {
        if (error.empty()) std::abort();
        return 0;
    }
    for (const auto& key : config->keys())
        if (!config->has(key)) std::abort();
    return 0;
}
