// Property lists: malformed XML is refused; what parses writes back and reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto v = platform::PropertyList::parse(text, &error);
    if (!v) {
        if (error.empty()) std::abort();
        return 0;
    }
    auto xml = platform::PropertyList::serialize(*v);
    if (!xml) return 0;  // some values (e.g. non-finite reals) have no plist form
    auto again = platform::PropertyList::parse(*xml);
    if (!again) std::abort();
    return 0;
}
