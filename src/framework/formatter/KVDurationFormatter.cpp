/*
 * Splits whole seconds into hours, minutes and seconds and writes them by style, as digits or as
 * localized words. Styles other than 0, 1 and 2 give no text. The components are split in the same
 * way, whatever the style.
 */
#include "framework/formatter/KVDurationFormatter.h"

#include "framework/formatter/KVLocalizedText.h"

std::optional<std::string> KVDurationFormatter::stringForObjectValue(const platform::Value& value) const {
    auto read = KVReadInt(value);
    if (!read) return std::nullopt;
    long long s = *read;
    // Handled ahead of the split, where the divisions would give negative fields.
    if (s < 0) {
        switch (style_) {
        case 0: return std::string("00:00");
        case 1: return std::string("00:00:00");
        case 2: return KVFillFormat("0 %@", {KVLocalizedString("seconds", "seconds")});
        default: return std::nullopt;
        }
    }
    long long h = s / 3600, m = (s - h * 3600) / 60, sec = s % 60;
    std::string out;
    switch (style_) {
    case 0:
    case 1:
        // Hours take two digits here: 3725 reads "01:02:05" in both styles, while 125 reads
        // "02:05" in style 0 and "00:02:05" in style 1.
        if (style_ == 1 || h >= 1) {
            KVAppendPadded(out, h);
            out += ':';
        }
        KVAppendPadded(out, m);
        out += ':';
        KVAppendPadded(out, sec);
        return out;
    case 2:
        // Zero hours or minutes are left out but the seconds stay, so 3600 still ends in 0 seconds
        // and a duration of 0 has a text.
        if (h > 0) KVAppendFormat(out, "%d %@ ", {h, KVLocalizedString("hours", "hours")});
        if (m > 0) KVAppendFormat(out, "%d %@ ", {m, KVLocalizedString("minutes", "minutes")});
        KVAppendFormat(out, "%d %@", {sec, KVLocalizedString("seconds", "seconds")});
        return out;
    default: return std::nullopt;
    }
}

std::optional<std::string> KVDurationFormatter::unit(const platform::Value&) const { return std::nullopt; }

std::optional<std::vector<std::int64_t>> KVDurationFormatter::components(const platform::Value& value) const {
    auto s = KVReadInt(value);
    if (!s || *s < 0) return std::nullopt;
    long long h = *s / 3600;
    return std::vector<std::int64_t>{h, (*s - h * 3600) / 60, *s % 60};
}
