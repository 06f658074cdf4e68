/*
 * Converts metres to the small or large unit of the unit system, picks the decimals from the style
 * and the unit chosen, then limits the figure to the maximum distance before writing it. The
 * conversion comes first because the cap is compared with the value in the large unit.
 */
#include "framework/formatter/KVDistanceFormatter.h"

#include "framework/common/KVUnitConverter.h"
#include "framework/formatter/KVLocalizedText.h"

namespace {

std::string unitText(bool metric, bool large) {
    if (metric)
        return large ? KVLocalizedString("km", "unit km (kilometer)") : KVLocalizedString("m", "unit m (meter)");
    return large ? KVLocalizedString("mi", "unit mi (miles)") : KVLocalizedString("ft", "unit ft (feet)");
}

}  // namespace

std::optional<std::string> KVDistanceFormatter::stringForObjectValue(const platform::Value& value) const {
    auto metres = KVReadFloat(value);
    // The negated test also turns away NaN, for which the comparison is false.
    if (!metres || !(*metres >= 0)) return std::nullopt;
    const float p = KVUnitConverter::meterToMiles(1.0f);
    float v = *metres;
    bool large;
    if (showInLargeUnitOnly_) {
        large = true;
        v = metric_ ? v * 0.001f : v * p;
    } else if (metric_) {
        large = v >= 1000.0f;
        if (large) v *= 0.001f;
    } else {
        large = v * p >= 1.0f;
        v = large ? v * p : KVUnitConverter::meterToFeet(v);
    }

    KVNumberStyle number;
    switch (style_) {
    case 0: number = KVNumberStyle::plain(); break;
    case 1: number = KVNumberStyle::decimalDigits(large ? 1 : 0); break;
    case 2: number = KVNumberStyle::decimalDigits(large ? 2 : 0); break;
    default: number = KVNumberStyle::decimal(); break;
    }

    // In kilometres or miles, like v whenever large is true; a distance shown in the small unit is
    // not capped.
    const float cap = maxDistance_ * (metric_ ? 0.001f : p);
    float shown = v;
    bool capped = false;
    if (metric_) {
        capped = large && cap != 0.0f && v > cap;
        if (capped) shown = cap;
    } else {
        // In miles the cap moves to the next hundred above: 200000 m is about 124.3 miles, so n is
        // 124, roundCap is 200 and values above that read as "> 200". Below 100 miles the cap sets
        // no limit.
        long long n = static_cast<long long>(cap);
        if (n >= 100) {
            float roundCap = static_cast<float>(n - n % 100 + 100);
            capped = large && v > roundCap;
            if (capped) shown = roundCap;
        }
    }

    std::string out;
    if (capped) out += "> ";
    KVAppendNumber(out, shown, number, *symbols());
    if (unit_) {
        out += ' ';
        out += unitText(metric_, large);
    }
    return out;
}

std::optional<std::string> KVDistanceFormatter::unit(const platform::Value& value) const {
    auto v = KVReadFloat(value);
    if (!v) return std::nullopt;
    return unitText(metric_, usesLargeUnit(*v));
}

bool KVDistanceFormatter::usesLargeUnit(float metres) const {
    return metric_ ? metres >= 1000.0f : metres * KVUnitConverter::meterToMiles(1.0f) >= 1.0f;
}
