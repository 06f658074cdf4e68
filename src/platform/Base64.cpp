/*
 * Converts bytes to Base64 text and back. Both encode overloads pass a pointer and length to
 * encodeRaw, and decodeBytes copies what decode returns. One alphabet string serves both
 * directions, because the decoding table is built from it at compile time.
 */
#include "platform/Base64.h"

#include <array>
#include <cstdint>

namespace platform::base64 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Indexed by unsigned byte value; -1 marks a byte outside the alphabet, while 'A' gives 0 and '/'
// gives 63.
constexpr std::array<std::int8_t, 256> decodeTable() {
    std::array<std::int8_t, 256> t{};
    for (auto& v : t) v = -1;
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return t;
}

constexpr auto kDecode = decodeTable();

std::string encodeRaw(const unsigned char* p, std::size_t n, bool lineBreaks) {
    std::string out;
    out.reserve((n + 2) / 3 * 4 + (lineBreaks ? n / 57 * 2 : 0));
    std::size_t column = 0;
    auto put = [&](char c) {
        // Breaking before the 77th character, not after the 76th, leaves no break at the end: 57
        // bytes give 76 characters on one line, 58 start a second.
        if (lineBreaks && column == 76) {
            out += "\r\n";
            column = 0;
        }
        out += c;
        ++column;
    };
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        std::uint32_t v = (std::uint32_t(p[i]) << 16) | (std::uint32_t(p[i + 1]) << 8) | p[i + 2];
        put(kAlphabet[(v >> 18) & 63]);
        put(kAlphabet[(v >> 12) & 63]);
        put(kAlphabet[(v >> 6) & 63]);
        put(kAlphabet[v & 63]);
    }
    // One leftover byte becomes two characters and "==", two become three and "=".
    if (i < n) {
        std::uint32_t v = std::uint32_t(p[i]) << 16;
        if (i + 1 < n) v |= std::uint32_t(p[i + 1]) << 8;
        put(kAlphabet[(v >> 18) & 63]);
        put(kAlphabet[(v >> 12) & 63]);
        put(i + 1 < n ? kAlphabet[(v >> 6) & 63] : '=');
        put('=');
    }
    return out;
}

}  // namespace

std::string encode(std::string_view data, bool lineBreaks) {
    return encodeRaw(reinterpret_cast<const unsigned char*>(data.data()), data.size(), lineBreaks);
}

std::string encode(const Bytes& data, bool lineBreaks) { return encodeRaw(data.data(), data.size(), lineBreaks); }

std::optional<std::string> decode(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t acc = 0;
    int bits = 0, quads = 0, padding = 0;
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
        if (c == '=') {
            ++padding;
            ++quads;
            continue;
        }
        if (padding > 0 || kDecode[c] < 0) return std::nullopt;  // data after padding, or a stray byte
        // Between characters, bits is below 8 and counts the low bits of acc not yet output; older
        // bits may shift out at the top.
        acc = (acc << 6) | static_cast<std::uint32_t>(kDecode[c]);
        bits += 6;
        ++quads;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    // Padding may be absent, but if present it must complete a group of four: "QQ" and "QQ==" both
    // give "A", "QQ=" is refused.
    if (padding > 2 || (padding > 0 && quads % 4 != 0)) return std::nullopt;
    if (padding == 0 && quads % 4 == 1) return std::nullopt;  // a lone 6-bit group carries no byte
    return out;
}

std::optional<Bytes> decodeBytes(std::string_view text) {
    auto s = decode(text);
    if (!s) return std::nullopt;
    return Bytes(s->begin(), s->end());
}

}  // namespace platform::base64
