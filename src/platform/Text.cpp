/*
 * Three independent filters that copy a byte string and rewrite what their target cannot take:
 * printableText() escapes, validUtf8() substitutes, fileUri() percent-encodes. The first two walk
 * the text alike: ASCII is handled directly, a helper measures a multi-byte sequence to copy
 * whole, and a result of 0 means rewrite one byte and try again at the next. No state is kept
 * between calls.
 */
#include "platform/Text.h"

#include <cstdint>
#include <cstdio>

namespace platform {

namespace {

// Length of the well-formed UTF-8 sequence at `s` (a printable character, not a C1 control),
// or 0.
std::size_t printableSequence(std::string_view s) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    std::size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    if (n == 0 || s.size() < n) return 0;
    for (std::size_t i = 1; i < n; ++i)
        if ((b(i) & 0xC0) != 0x80) return 0;
    if (n == 2 && c == 0xC2 && b(1) < 0xA0) return 0;     // U+0080..U+009F: C1 controls
    if (n == 3 && c == 0xE0 && b(1) < 0xA0) return 0;     // overlong
    if (n == 3 && c == 0xED && b(1) >= 0xA0) return 0;    // surrogates
    if (n == 4 && c == 0xF0 && b(1) < 0x90) return 0;     // overlong
    if (n == 4 && c == 0xF4 && b(1) >= 0x90) return 0;    // beyond U+10FFFF
    return n;
}

// Length of the well-formed UTF-8 sequence at `s` whose code point is no noncharacter, or 0.
std::size_t validSequence(std::string_view s) {
    // Bytes are read as unsigned, since char may be signed and comparisons with 0x80 and above
    // would then fail. The text must not be empty, as b(0) is read unchecked.
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    std::size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    if (n == 0 || s.size() < n) return 0;
    for (std::size_t i = 1; i < n; ++i)
        if ((b(i) & 0xC0) != 0x80) return 0;
    if (n == 3 && c == 0xE0 && b(1) < 0xA0) return 0;   // overlong
    if (n == 3 && c == 0xED && b(1) >= 0xA0) return 0;  // surrogates
    if (n == 4 && c == 0xF0 && b(1) < 0x90) return 0;   // overlong
    if (n == 4 && c == 0xF4 && b(1) >= 0x90) return 0;  // beyond U+10FFFF
    // Strips the length bits from the lead byte, then appends six bits per following byte: EF BF
    // BD gives 0xF, 0x3FF, 0xFFFD.
    std::uint32_t cp = n == 2 ? (c & 0x1Fu) : n == 3 ? (c & 0x0Fu) : (c & 0x07u);
    for (std::size_t i = 1; i < n; ++i) cp = (cp << 6) | (b(i) & 0x3Fu);
    // The mask ignores the lowest bit and the plane, so one test catches both of the last two code
    // points of every plane, 0x1FFFF as well as 0xFFFE.
    if ((cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE) return 0;
    return n;
}

}  // namespace

std::string validUtf8(std::string_view text) {
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c != 0 && c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else if (std::size_t n = c >= 0x80 ? validSequence(text.substr(i)) : 0; n > 0) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            // Moves on by one byte only, so a valid character right after a bad byte survives. A
            // three-byte sequence cut after two bytes gives two replacements.
            out += kReplacement;
            ++i;
        }
    }
    return out;
}

std::string fileUri(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || c == '/') {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string printableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            // Doubling the backslash keeps a literal "\x1B" in the input distinct from an escaped
            // control byte.
            if (c == '\\') out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (std::size_t n = c >= 0x80 ? printableSequence(text.substr(i)) : 0; n > 0) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            // Room for the backslash, the x, two digits and the terminator. Newlines and tabs land
            // here as well, so the result stays on one line.
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
            ++i;
        }
    }
    return out;
}

}  // namespace platform
