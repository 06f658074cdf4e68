#pragma once
#include <cstdint>
#include <string>

#include "ui/Color.h"

class KVStyleSheetArgumentHelper {
public:
    // "0xRRGGBB" (opaque) or "0xRRGGBBAA"; any other length gives the marking pink.
    static ui::Color colorFromString(const std::string& text);
    // A one-argument setter's name: the key with ":" appended unless it ends with one.
    static std::string postProcessSelectorName(const std::string& key);
    // Hexadecimal value of a text, "0x" optional, reading up to the first non-digit; "" gives 0.
    static std::uint32_t hexIntValue(const std::string& text);
};
