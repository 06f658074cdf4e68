#pragma once
// zlib streams (RFC 1950: header, deflate data, Adler-32): the web service's compressed bodies.
#include <optional>
#include <string>
#include <string_view>

namespace platform::zlib {

// At the default level (6), through libdeflate; empty on failure.
std::string compress(std::string_view data);
// nullopt for anything that is not one whole zlib stream, or that inflates beyond maxBytes.
std::optional<std::string> decompress(std::string_view data, std::size_t maxBytes = 64u << 20);

}  // namespace platform::zlib
