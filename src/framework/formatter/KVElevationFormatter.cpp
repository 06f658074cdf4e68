/*
 * Shows an elevation as a whole number. The order of steps matters: metres are truncated to an
 * integer, converted and truncated again for feet, and only then rounded by style, so the rounding
 * applies to the unit shown.
 */
#include "framework/formatter/KVElevationFormatter.h"

#include <cmath>

#include "framework/common/KVUnitConverter.h"
#include "framework/formatter/KVLocalizedText.h"

std::optional<std::string> KVElevationFormatter::stringForObjectValue(const platform::Value& value) const {
    auto metres = KVReadInt(value);
    // Tested before the conversion, because the undefined mark is a value in metres.
    if (!metres || *metres == -32768) return std::nullopt;
    long long v = metric_ ? *metres : static_cast<long long>(KVUnitConverter::meterToFeet(static_cast<float>(*metres)));

    KVNumberStyle number = KVNumberStyle::decimal();
    switch (style_) {
    case 0: number = KVNumberStyle::plain(); break;
    // 125 becomes 12.5, which rounds away from zero and gives 130; -125 gives -130.
    case 1: v = static_cast<long long>(std::round(static_cast<float>(v) / 10.0f)) * 10; break;
    case 2:
        // Values below 10, negative ones included, keep their exact figure.
        if (v >= 10) {
            // To the nearest fifty, with 25 going up and 75 going to the next hundred.
            long long r = v % 100;
            // 1024 becomes 1000, 1025 becomes 1050 and 1075 becomes 1100.
            long long t = r < 25 ? 0 : (r < 75 ? 50 : 100);
            v += t - r;
        }
        break;
    default: break;
    }

    std::string out;
    KVAppendNumber(out, static_cast<double>(v), number, *symbols());
    if (unit_) {
        out += ' ';
        out += metric_ ? KVLocalizedString("m", "unit m (meter)") : KVLocalizedString("ft", "unit ft (feet)");
    }
    return out;
}

std::optional<std::string> KVElevationFormatter::unit(const platform::Value& value) const {
    if (!value.isNumber()) return std::nullopt;
    return metric_ ? KVLocalizedString("m", "unit m (meter)") : KVLocalizedString("ft", "unit ft (feet)");
}
