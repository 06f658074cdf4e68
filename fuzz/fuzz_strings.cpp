// .strings tables from downloaded localization bundles.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/StringsTable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto table = platform::StringsTable::parse(bytes, &error);
    // A refused table must come with a reason.
    if (!table && error.empty()) std::abort();
    // Bytes that decode are parsed a second time as the decoded text; that result is not checked,
    // only that it is reached without a crash.
    if (auto text = platform::StringsTable::decodeText(bytes)) {
        (void)platform::StringsTable::parse(*text);
    }
    return 0;
}
