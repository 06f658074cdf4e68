/*
 * Cuts a number of seconds, truncated and held to 32 bits by KVReadInt, into clock fields; a value
 * that is no number gives nothing and a negative one reads as zero.
 */
#include "framework/formatter/DurationFormatter.h"

#include "framework/formatter/KVFormatterLocale.h"
#include "framework/formatter/KVFormatterProtocol.h"

std::optional<std::string> DurationFormatter::stringForObjectValue(const platform::Value& value) const {
    auto read = KVReadInt(value);
    if (!read) return std::nullopt;
    long long s = *read;
    if (s < 0) return std::string("00:00");
    long long h = s / 3600, m = (s - h * 3600) / 60, sec = s % 60;
    std::string out;
    // Hours appear only from 3600 on: 3725 reads "1:02:05", 125 reads "02:05".
    if (h >= 1) {
        KVAppendPadded(out, h, 1);
        out += ':';
    }
    KVAppendPadded(out, m);
    out += ':';
    KVAppendPadded(out, sec);
    return out;
}
