/*
 * Writes a height given in centimetres, either as centimetres with decimals by style or as whole
 * feet and inches. The imperial text and the components share feetInches, so their figures agree.
 * The unit flag affects only the metric text; the imperial one carries its marks by style.
 */
#include "framework/formatter/KVHeightFormatter.h"

#include <cmath>

#include "framework/formatter/KVLocalizedText.h"

namespace {

// Splits centimetres into whole feet and the rest in rounded inches: 180 cm is 5.91 feet, so 5,
// and 70.87 - 60 inches, so 11.
std::optional<std::pair<long long, long long>> feetInches(const platform::Value& value) {
    auto c = KVReadFloat(value);
    // Refuses NaN and negative values; the upper bound keeps the casts to long long in range.
    if (!c || !(*c >= 0.0f) || *c > 1.0e9f) return std::nullopt;
    // Narrowing to float before the floor matters at exact feet: 30.48 held as a float gives a
    // product just under 1, which narrows to 1 instead of flooring to 0.
    auto feet = static_cast<long long>(std::floor(static_cast<float>(*c * 0.032808399)));
    float rest = static_cast<float>(*c * 0.393700787 - static_cast<double>(feet) * 12.0);
    return std::make_pair(feet, static_cast<long long>(std::round(rest)));
}

}  // namespace

std::optional<std::string> KVHeightFormatter::stringForObjectValue(const platform::Value& value) const {
    if (metric_) {
        auto c = KVReadFloat(value);
        if (!c || *c < 0) return std::nullopt;
        std::string out;
        // Style 2 shares the single decimal of style 1, so 180 reads "180.0" in both with English
        // separators.
        KVAppendNumber(out, *c, KVDecimalStyleFor(style_ == 2 ? 1 : style_), *symbols());
        if (unit_) {
            out += ' ';
            out += KVLocalizedString("cm", "unit cm (centimeter)");
        }
        return out;
    }
    auto fi = feetInches(value);
    if (!fi) return std::nullopt;
    switch (style_) {
    case 0: return KVFillFormat("%d ' %d ''", {fi->first, fi->second});
    case 1:
    case 2: return KVFillFormat("%d %@ %d ''", {fi->first, KVLocalizedString("ft", "unit ft (feet)"), fi->second});
    default: return std::nullopt;
    }
}

std::optional<std::string> KVHeightFormatter::unit(const platform::Value& value) const {
    if (!value.isNumber()) return std::nullopt;
    return metric_ ? KVLocalizedString("cm", "unit cm (centimeter)") : KVLocalizedString("ft", "unit ft (feet)");
}

std::optional<std::vector<std::int64_t>> KVHeightFormatter::components(const platform::Value& value) const {
    if (metric_) return std::nullopt;
    auto fi = feetInches(value);
    if (!fi) return std::nullopt;
    return std::vector<std::int64_t>{fi->first, fi->second};
}
