/*
 * Writes a weight held in kilograms, converting to pounds first when metric_ is off, so style_
 * decides the decimals of the converted value. A negative or unreadable weight gives no text.
 */
#include "framework/formatter/KVWeightFormatter.h"

#include "framework/common/KVUnitConverter.h"
#include "framework/formatter/KVLocalizedText.h"

std::string KVWeightFormatter::unitText() const {
    return metric_ ? KVLocalizedString("kg", "unit kg (kilogram)") : KVLocalizedString("lbs", "unit lbs (pounds)");
}

std::optional<std::string> KVWeightFormatter::stringForObjectValue(const platform::Value& value) const {
    auto v = KVReadFloat(value);
    if (!v || *v < 0) return std::nullopt;
    float shown = metric_ ? *v : KVUnitConverter::kgToLb(*v);
    std::string out;
    KVAppendNumber(out, shown, KVDecimalStyleFor(style_), *symbols());
    if (unit_) {
        out += ' ';
        out += unitText();
    }
    return out;
}

// Depends on the value being a number, not on its sign, so a negative weight still has a unit
// though it has no text.
std::optional<std::string> KVWeightFormatter::unit(const platform::Value& value) const {
    if (!value.isNumber()) return std::nullopt;
    return unitText();
}
