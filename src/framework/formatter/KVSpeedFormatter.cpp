/*
 * Converts a speed in metres per second to the chosen unit and writes it with the decimals the
 * style asks for. The unit text follows after a space when unit_ is set, while unit() returns it
 * for any number regardless of that flag.
 */
#include "framework/formatter/KVSpeedFormatter.h"

#include "framework/common/KVUnitConverter.h"
#include "framework/formatter/KVLocalizedText.h"

std::string KVSpeedFormatter::unitText() const {
    return metric_ ? KVLocalizedString("kph", "unit kph (kilometers per hour)")
                   : KVLocalizedString("mph", "unit mph (miles per hour)");
}

std::optional<std::string> KVSpeedFormatter::stringForObjectValue(const platform::Value& value) const {
    auto v = KVReadFloat(value);
    if (!v || *v < 0) return std::nullopt;
    // The factors are computed once and reused, which relies on both conversions being plain
    // multiplications: 10 m/s becomes 36 km/h.
    static const float kph = KVUnitConverter::mpsToKph(1.0f);
    static const float mph = KVUnitConverter::mpsToMph(1.0f);
    float shown = *v * (metric_ ? kph : mph);
    std::string out;
    KVAppendNumber(out, shown, KVDecimalStyleFor(style_), *symbols());
    if (unit_) {
        out += ' ';
        out += unitText();
    }
    return out;
}

std::optional<std::string> KVSpeedFormatter::unit(const platform::Value& value) const {
    if (!value.isNumber()) return std::nullopt;
    return unitText();
}
