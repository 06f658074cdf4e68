/*
 * Turns a pace in seconds per metre into minutes and seconds per kilometre or mile. Both the text
 * and the component output go through minutesSeconds, so they agree on the numbers and on which
 * values are refused.
 */
#include "framework/formatter/KVPaceFormatter.h"

#include <cmath>

#include "framework/common/KVUnitConverter.h"
#include "framework/formatter/KVLocalizedText.h"

// Example in metric: 0.25 s/m becomes 250 s, so 4 minutes and 10 seconds. Fractions of a second
// are dropped, and minutes are not folded into hours.
std::optional<std::pair<long long, long long>> KVPaceFormatter::minutesSeconds(const platform::Value& value) const {
    auto v = KVReadFloat(value);
    if (!v) return std::nullopt;
    // The check below is written as a negation so that NaN, which fails every comparison, is
    // refused too; the upper limit keeps the integer casts in range.
    float t = metric_ ? *v * 1000.0f : KVUnitConverter::pacePerMeterToPacePerMile(*v);
    // A standstill's infinite pace (or nonsense) is no pace at all.
    if (!(t >= 0.0f) || t > 1.0e9f) return std::nullopt;
    auto minutes = static_cast<long long>(std::floor(t / 60.0f));
    auto seconds = static_cast<long long>(t) % 60;
    return std::make_pair(minutes, seconds);
}

std::optional<std::string> KVPaceFormatter::stringForObjectValue(const platform::Value& value) const {
    auto ms = minutesSeconds(value);
    if (!ms) return std::nullopt;
    auto [minutes, seconds] = *ms;
    std::string out;
    switch (style_) {
    case 0:
        KVAppendPadded(out, minutes);
        out += ':';
        KVAppendPadded(out, seconds);
        return out;
    case 1:
    case 2: {
        std::string minuteUnit = style_ == 1 ? KVLocalizedString("m", "unit m (meter)")
                                             : KVLocalizedString("minutes", "minutes");
        std::string secondUnit = style_ == 1 ? KVLocalizedString("s", "unit s (second)")
                                             : KVLocalizedString("seconds", "seconds");
        // Below one minute the minutes part is left out, so 45 s in style 1 reads "45 s" with the
        // untranslated texts.
        if (minutes >= 1) KVAppendFormat(out, "%d %@ ", {minutes, minuteUnit});
        KVAppendFormat(out, "%d %@", {seconds, secondUnit});
        return out;
    }
    default: return std::nullopt;
    }
}

std::optional<std::string> KVPaceFormatter::unit(const platform::Value&) const { return std::nullopt; }

std::optional<std::vector<std::int64_t>> KVPaceFormatter::components(const platform::Value& value) const {
    auto ms = minutesSeconds(value);
    if (!ms) return std::nullopt;
    return std::vector<std::int64_t>{ms->first, ms->second};
}
