#pragma once
// Base64 (RFC 4648). The phone's line-broken form puts "\r\n" after every 76 characters;
// the decoder skips white space of either form and answers nullopt on anything else invalid.
#include <optional>
#include <string>
#include <string_view>

#include "platform/Value.h"

namespace platform::base64 {

std::string encode(std::string_view data, bool lineBreaks = false);
std::string encode(const Bytes& data, bool lineBreaks = false);
std::optional<std::string> decode(std::string_view text);
std::optional<Bytes> decodeBytes(std::string_view text);

}  // namespace platform::base64
