/*
 * Scales a climb rate from metres per second to metres or feet per minute, rounds it and writes it
 * with the locale's symbols. Negative rates pass through, since a descent is a valid value.
 */
#include "framework/formatter/KVRateOfClimbFormatter.h"

#include <cmath>

#include "framework/common/KVUnitConverter.h"
#include "framework/formatter/KVLocalizedText.h"

std::string KVRateOfClimbFormatter::unitText() const {
    return metric_ ? KVLocalizedString("m/min", "unit meter per minute (unit for rate of climb)")
                   : KVLocalizedString("ft/min", "unit feet per minute (unit for rate of climb)");
}

std::optional<std::string> KVRateOfClimbFormatter::stringForObjectValue(const platform::Value& value) const {
    auto read = KVReadFloat(value);
    if (!read) return std::nullopt;
    // NaN yields a dash without a unit, while an unreadable value yields nothing at all.
    if (std::isnan(*read)) return std::string("-");
    float v = *read * 60.0f;
    if (!metric_) v = KVUnitConverter::meterToFeet(v);
    // Rounding follows the unit conversion, so 0.5 m/s shows 30 in metric and 98 (from 98.4) in
    // feet.
    v = KVRoundedWhole(v);
    KVNumberStyle number = style_ == 0   ? KVNumberStyle::plain()
                           : style_ <= 2 ? KVNumberStyle::decimalDigits(style_, false)
                                         : KVNumberStyle::decimal();
    std::string out;
    KVAppendNumber(out, v, number, *symbols());
    if (unit_) {
        out += ' ';
        out += unitText();
    }
    return out;
}

std::optional<std::string> KVRateOfClimbFormatter::unit(const platform::Value& value) const {
    if (!value.isNumber()) return std::nullopt;
    return unitText();
}
