/*
 * Small text helpers for the argument code: reading hexadecimal colours and completing the name of
 * a one-argument setter.
 */
#include "app/stylesheet/KVStyleSheetArgumentHelper.h"

#include <cctype>

std::uint32_t KVStyleSheetArgumentHelper::hexIntValue(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
    std::uint64_t v = 0;
    for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        // The check after each digit keeps v within 32 bits before the next step, so the 64-bit
        // product cannot overflow.
        v = v * 16 + static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        if (v > 0xFFFFFFFFull) return 0xFFFFFFFFu;  // saturates, as the platform's scanner does
    }
    return static_cast<std::uint32_t>(v);
}

ui::Color KVStyleSheetArgumentHelper::colorFromString(const std::string& text) {
    std::uint32_t v = hexIntValue(text);
    auto c = [](std::uint32_t byte) { return static_cast<float>(byte & 0xFF) / 255.0f; };
    // The length of the whole text, prefix included, picks the format. "0xFF8000" has 8 characters
    // and gives red 1, green 128/255, blue 0, alpha 1; with 10 characters the lowest byte is the
    // alpha.
    if (text.size() == 10) return ui::Color(c(v >> 24), c(v >> 16), c(v >> 8), c(v));
    if (text.size() == 8) return ui::Color(c(v >> 16), c(v >> 8), c(v), 1);
    return ui::Color(250 / 255.0f, 175 / 255.0f, 190 / 255.0f, 1);
}

std::string KVStyleSheetArgumentHelper::postProcessSelectorName(const std::string& key) {
    if (!key.empty() && key.back() == ':') return key;
    return key + ":";
}
