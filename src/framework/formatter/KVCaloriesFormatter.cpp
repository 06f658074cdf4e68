/*
 * Writes a calorie value through KVAppendNumber with the separators of symbols(), and gives
 * nothing for a negative value or one that is no number. The unit is answered for any number,
 * negative ones included.
 */
#include "framework/formatter/KVCaloriesFormatter.h"

#include "framework/formatter/KVLocalizedText.h"

std::optional<std::string> KVCaloriesFormatter::stringForObjectValue(const platform::Value& value) const {
    auto v = KVReadFloat(value);
    if (!v || *v < 0) return std::nullopt;
    std::string out;
    // Style 0 writes 1234.4 as "1234"; other styles group it, as in "1,234" with English
    // separators.
    KVAppendNumber(out, *v, style_ == 0 ? KVNumberStyle::plain() : KVNumberStyle::decimalDigits(0), *symbols());
    if (unit_) {
        out += ' ';
        out += KVLocalizedString("cal", "unit cal (calories)");
    }
    return out;
}

std::optional<std::string> KVCaloriesFormatter::unit(const platform::Value& value) const {
    if (!value.isNumber()) return std::nullopt;
    return KVLocalizedString("cal", "unit cal (calories)");
}
