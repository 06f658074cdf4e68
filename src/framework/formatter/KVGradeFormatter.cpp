/*
 * Turns an inclination in degrees into text: converted to percent if asked, rounded to a whole
 * number, clamped, then written with the decimals of the style and the unit. NaN reads "-" instead
 * of a number.
 */
#include "framework/formatter/KVGradeFormatter.h"

#include <cmath>

#include "framework/formatter/KVLocalizedText.h"

std::optional<std::string> KVGradeFormatter::stringForObjectValue(const platform::Value& value) const {
    auto read = KVReadFloat(value);
    if (!read) return std::nullopt;
    float v = *read;
    if (std::isnan(v)) return std::string("-");
    // The slope is the tangent of the angle, so 45 degrees is 100 %. Close to 90 degrees it grows
    // without bound, and the clamp below cuts it to 999.
    if (unitType_ == Percent) v = static_cast<float>(std::tan(v * 3.141592653589793 / 180.0) * 100.0);
    v = KVRoundedWhole(v);
    // Tested again because the tangent of an infinite angle is NaN.
    if (std::isnan(v)) return std::string("-");
    if (v <= -999.0f) v = -999.0f;
    if (v >= 999.0f) v = 999.0f;
    std::string out;
    KVAppendNumber(out, v, KVDecimalStyleFor(style_), *symbols());
    if (unit_) {
        if (unitType_ == Percent) {
            out += ' ';
            out += KVLocalizedString("%", "% - percentage symbol for current gradient");
        } else {
            out += KVLocalizedString("\u00B0", "unit \u00B0");
        }
    }
    return out;
}

std::optional<std::string> KVGradeFormatter::unit(const platform::Value& value) const {
    if (!value.isNumber()) return std::nullopt;
    return unitType_ == Percent ? KVLocalizedString("%", "% - percentage symbol for current gradient")
                                : KVLocalizedString("\u00B0", "unit \u00B0");
}
