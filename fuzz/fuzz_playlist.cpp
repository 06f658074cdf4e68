// The rider's .m3u playlists and the battery scripts of --battery: text from outside.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/audio/MusicLibrary.h"
#include "platform/power/BatterySources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const auto& entry : platform::MusicLibrary::parseM3u(text, "/music/lists"))
        if (entry.empty() || entry.front() != '/') std::abort();  // always absolute
    std::string error;
    if (auto steps = platform::parseBatteryScript(text, &error)) {
        double last = 0;
        for (const auto& s : *steps) {
            if (s.level < 0 || s.level > 1 || s.atSeconds < last) std::abort();
            last = s.atSeconds;
        }
    } else if (error.empty()) {
        std::abort();  // a refusal always says why
    }
    return 0;
}
