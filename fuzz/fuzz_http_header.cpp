// Header lines of HTTP answers: a line is a header with a token for a name and a trimmed value,
// or nothing.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/net/HttpClient.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto header = platform::HttpClient::parseHeaderLine(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!header) return 0;
    const auto& [name, value] = *header;
    if (name.empty() || name.find_first_of(":\r\n \t") != std::string::npos) std::abort();
    if (!value.empty() && (value.front() == ' ' || value.front() == '\t' || value.back() == ' ' || value.back() == '\t'))
        std::abort();
    return 0;
}
