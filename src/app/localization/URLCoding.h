#pragma once
// Percent-coding of texts that travel inside an address (a localization link's values).
#include <cctype>
#include <string>
#include <string_view>

#include "platform/net/Url.h"

// The UTF-8 bytes percent-encoded; only letters, digits and "-._~" stay, so ";/?:@&=$+{}<>,"
// never end a value early.
inline std::string urlEncodedString(std::string_view text) { return platform::url::percentEncode(text); }

// Every "%XX" escape replaced by its byte; a "%" without two hex digits stays as it is.
inline std::string urlDecodedString(std::string_view s) {
    auto hex = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return std::isdigit(u) ? u - '0' : std::tolower(u) - 'a' + 10;
    };
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}
