/*
 * Turns stored numbers into other units and into the texts a user reads. The numeric conversions
 * compute in double or float and narrow to float, while whole figures go through one saturating
 * rounding helper. Duration and pace texts are first rounded to whole seconds or minutes and only
 * then split into fields, so a carry reaches the minutes and hours. Word texts choose their
 * localized formats first and share one assembling method, and ages are sorted into steps from
 * minutes to years. No state is kept between calls; the date texts read the current locale, and
 * the age of a date reads the main loop's clock.
 */
#include "framework/common/KVUnitConverter.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>

#include "framework/formatter/KVFormatterLocale.h"
#include "framework/formatter/KVLocalizedText.h"
#include "platform/MainLoop.h"

namespace {

// The product is formed in double and narrowed once, so the constant keeps its full precision
// until the last step.
float widen(float v, double factor) { return static_cast<float>(static_cast<double>(v) * factor); }

// Nearest integer, halves away from zero; saturates instead of overflowing, NaN gives 0.
std::int32_t roundToInt(double v) {
    // NaN has to go first: it fails both range comparisons below and would reach the cast, which
    // is undefined for it.
    if (std::isnan(v)) return 0;
    double r = std::round(v);
    // Both limits are exact in double, so comparing before the cast catches infinities as well as
    // large figures.
    if (r >= static_cast<double>(INT32_MAX)) return INT32_MAX;
    if (r <= static_cast<double>(INT32_MIN)) return INT32_MIN;
    return static_cast<std::int32_t>(r);
}

// "%02d": at least two digits, a negative field keeps its sign.
void append02(std::string& out, long long v) {
    // Room for the longest 64-bit value, 19 digits and a sign, so to_chars cannot run out of space
    // and its error code can be ignored. No terminator is written; the length comes from the end
    // pointer.
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    (void)ec;
    std::size_t len = static_cast<std::size_t>(end - buf);
    // The sign counts as a character, as it does for printf: 5 becomes "05", but -5 stays "-5".
    if (len < 2) out += '0';
    out.append(buf, end);
}

// Halves round up for positive times: 1499 ms is 1 s, 1500 ms is 2 s. The float holds every
// millisecond exactly only up to 16,777,216 (about 4.6 hours); beyond that the input is itself
// rounded slightly.
std::int32_t wholeSeconds(std::int32_t ms) { return roundToInt(static_cast<float>(ms) / 1000.0f); }

std::string clockText(long long s) {
    std::string out;
    // Decided on rounded seconds: 3,599,500 ms arrives here as 3600 and gives "01:00:00", not
    // "60:00". Hours are not wrapped at 24.
    if (s >= 3600) {
        append02(out, s / 3600);
        out += ':';
    }
    append02(out, (s / 60) % 60);
    out += ':';
    append02(out, s % 60);
    return out;
}

}  // namespace

float KVUnitConverter::mpsToKph(float v) { return widen(v, 3.6); }
float KVUnitConverter::mpsToMph(float v) { return widen(v, 2.23693629); }
float KVUnitConverter::kphToMps(float v) { return widen(v, 0.277777778); }
float KVUnitConverter::mphToMps(float v) { return widen(v, 0.44704); }
float KVUnitConverter::meterToFeet(float v) { return widen(v, 3.2808399); }
float KVUnitConverter::meterToYards(float v) { return widen(v, 1.0936133); }
float KVUnitConverter::yardsToMeter(float v) { return widen(v, 0.9144); }
float KVUnitConverter::meterToMiles(float v) { return static_cast<float>(static_cast<double>(v) * 3.2808399 / 5280.0); }
float KVUnitConverter::milesToMeter(float v) {
    float feet = v * 5280.0f;
    return static_cast<float>(static_cast<double>(feet) / 3.2808399);
}
// A pace is time per distance, so going from one metre to one mile multiplies by the metres in a
// mile, the same factor as for a length.
float KVUnitConverter::pacePerMeterToPacePerMile(float v) { return milesToMeter(v); }
float KVUnitConverter::pacePerKMToMeterPerSeconds(float v) { return 1000.0f / v; }

std::int32_t KVUnitConverter::meterPerSecondToSecondsPerKilometer(float v) {
    // Standing still has no pace and is reported as 0. Without this test the division would give
    // infinity, which roundToInt turns into the largest integer.
    if (v == 0.0f) return 0;
    return roundToInt(1000.0f / v);
}

std::int32_t KVUnitConverter::meterPerSecondToSecondsPerMile(float v) {
    if (v == 0.0f) return 0;
    // Scales the unrounded seconds per kilometre, so there is only one rounding: 2.5 m/s is 400 s
    // per km, times 1.609344 is 643.7, hence 644.
    return roundToInt(static_cast<double>(1000.0f / v) * 1.609344);
}

float KVUnitConverter::lbToKg(float v) { return widen(v, 0.45359237); }
float KVUnitConverter::kgToLb(float v) { return static_cast<float>(static_cast<double>(v) / 0.45359237); }
float KVUnitConverter::temperatureFtoC(float v) {
    return static_cast<float>((static_cast<double>(v) - 32.0) * 0.5555555555555556);
}
float KVUnitConverter::temperatureCtoF(float v) { return static_cast<float>(static_cast<double>(v) * 1.8 + 32.0); }
float KVUnitConverter::feetToCm(float v) { return widen(v, 30.48); }
float KVUnitConverter::cmToInch(float v) { return widen(v, 0.393700787); }
float KVUnitConverter::inchToCm(float v) { return widen(v, 2.54); }

std::string KVUnitConverter::getShortDateAndTimeStringFromUnixTimestampSeconds(std::int64_t seconds) {
    // The locale is fetched once, so the date and the time half come from the same object.
    auto locale = KVFormatterLocale::currentShared();
    return locale->formatDate(seconds, locale->shortDatePattern()) + ", " +
           locale->formatDate(seconds, locale->shortTimePattern());
}

std::string KVUnitConverter::getShortDateStringFromUnixTimestampSeconds(std::int64_t seconds) {
    auto locale = KVFormatterLocale::currentShared();
    return locale->formatDate(seconds, locale->shortDatePattern());
}

std::string KVUnitConverter::getShortTimeStringFromUnixTimestampSeconds(std::int64_t seconds) {
    auto locale = KVFormatterLocale::currentShared();
    return locale->formatDate(seconds, locale->shortTimePattern());
}

std::string KVUnitConverter::stringFromDuration(std::int32_t ms) { return clockText(wholeSeconds(ms)); }

// Unlike stringFromDuration, the hour field is present even below one hour: 125,000 ms gives
// "00:02:05".
std::string KVUnitConverter::hhmmssStringFromDuration(std::int32_t ms) {
    long long s = wholeSeconds(ms);
    std::string out;
    append02(out, s / 3600);
    out += ':';
    append02(out, (s / 60) % 60);
    out += ':';
    append02(out, s % 60);
    return out;
}

std::string KVUnitConverter::hhmmStringFromDuration(std::int32_t ms) {
    // Rounds straight to minutes instead of going through seconds, so 90,000 ms is 1.5 and shows
    // as "00:02".
    long long m = roundToInt(static_cast<float>(ms) / 60000.0f);
    std::string out;
    append02(out, m / 60);
    out += ':';
    append02(out, m % 60);
    return out;
}

std::string KVUnitConverter::mmssStringFromDuration(std::int32_t ms) {
    long long s = wholeSeconds(ms);
    std::string out;
    // Minutes carry the hours too: 3,725,000 ms is 3725 s and gives "62:05".
    append02(out, s / 60);
    out += ':';
    append02(out, s % 60);
    return out;
}

std::string KVUnitConverter::meterPerSecondToPaceStringIsMetric(float mps, bool isMetric) {
    if (mps == 0.0f) return "00:00";
    // 2.5 m/s reads "06:40" per kilometre and "10:44" per mile. A very slow pace gains an hour
    // field: 0.25 m/s is 4000 s per kilometre, "01:06:40".
    return clockText(isMetric ? meterPerSecondToSecondsPerKilometer(mps) : meterPerSecondToSecondsPerMile(mps));
}

std::string KVUnitConverter::stringForTimeInSecondsWithHourStrMinuteStrAndSecondStr(
    std::int32_t s, const std::string& hourFormat, const std::string& minuteFormat,
    const std::string& secondFormat) {
    std::string out;
    bool hours = false;
    if (s >= 3600) {
        KVAppendFormat(out, hourFormat, {s / 3600});
        hours = true;
    }
    // Minutes left after the full hours: 3725 s has 62 minutes, less 60, which leaves 2.
    int m = s / 60 - (s / 3600) * 60;
    bool minutes = false;
    if (m > 0) {
        if (hours) out += ' ';
        KVAppendFormat(out, minuteFormat, {m});
        minutes = true;
    }
    int sec = s % 60;
    // Seconds are dropped once hours are shown, so 3725 s ends after the 2 minutes. The empty test
    // makes 0 s yield a text with a zero in it instead of nothing.
    if ((sec > 0 && !hours) || out.empty()) {
        if (hours || minutes) out += ' ';
        KVAppendFormat(out, secondFormat, {sec});
    }
    return out;
}

std::string KVUnitConverter::largeStringForTimeInSeconds(std::int32_t s) {
    // Must match the minute split of the method called below, because the singular is picked here
    // and the number is filled in there.
    int m = s / 60 - (s / 3600) * 60;
    std::string secondFormat = s % 60 == 1 ? KVLocalizedString("%d second", "value + second string")
                                           : KVLocalizedString("%d seconds", "value + seconds string");
    std::string minuteFormat = m == 1 ? KVLocalizedString("%d minute", "value + minute string")
                                      : KVLocalizedString("%d minutes", "value + minutes string");
    // One hour covers 3600 to 7199 s, since the hour count is cut, not rounded.
    std::string hourFormat = (s >= 3600 && s <= 7199) ? KVLocalizedString("%d hour", "value + hour string")
                                                      : KVLocalizedString("%d hours", "value + hours string");
    return stringForTimeInSecondsWithHourStrMinuteStrAndSecondStr(s, hourFormat, minuteFormat, secondFormat);
}

std::string KVUnitConverter::mediumStringForTimeInSeconds(std::int32_t s) {
    return stringForTimeInSecondsWithHourStrMinuteStrAndSecondStr(
        s, KVLocalizedString("%d hrs", "value + medium hours string"),
        KVLocalizedString("%d min", "Format string unit min (minute)"),
        KVLocalizedString("%d sec", "value + medium seconds string"));
}

std::string KVUnitConverter::stringForHeightInMetricFormat(float c, bool metric) {
    if (metric) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.0f", static_cast<double>(c));
        return KVFillFormat("%@ %@", {buf, KVLocalizedString("cm", "unit cm (centimeter)")});
    }
    // Rounding the total before splitting it keeps the inches within 0 to 11 for a height and lets
    // them carry: 182 cm is 71.65 inches, rounded to 72, so 6' 0''.
    long long totalInches = roundToInt(static_cast<double>(c) * 0.393700787);
    long long inches = totalInches % 12;
    // Taking the rounded inches off leaves a value within half an inch of a whole foot, so
    // rounding finds the right one: 180 cm is 5.906 ft less 11/12, or 4.989, hence 5' 11''.
    long long feet = roundToInt(static_cast<double>(c) * 0.032808399 - static_cast<double>(inches) / 12.0);
    return KVFillFormat("%d' %d''", {feet, inches});
}

std::string KVUnitConverter::displayStringForDegree(double x) {
    // An angle beyond any coordinate would overflow the integer fields.
    if (!std::isfinite(x) || std::fabs(x) > 1.0e9) return "-";
    // Each step cuts off the whole part and multiplies the rest by 60: 52.52 gives 52, then 31.2
    // minutes, then 12.0 seconds.
    double degrees = std::trunc(x);
    float fm = static_cast<float>((x - degrees) * 60.0);
    float minutes = std::trunc(fm);
    float seconds = (fm - minutes) * 60.0f;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d\u00B0 %d' %.1f''", static_cast<int>(degrees), static_cast<int>(minutes),
                  static_cast<double>(seconds));
    return buf;
}

std::string KVUnitConverter::creationStringForDate(const platform::Date& date) {
    return creationStringForAge(platform::MainLoop::main().now() - date.secondsSince1970);
}

std::string KVUnitConverter::creationStringForAge(double d) {
    // The English text serves both as the key and as the comment of the localized string.
    auto text = [](const char* t) { return KVLocalizedString(t, t); };
    auto count = [](const char* t, long long n) { return KVFillFormat(KVLocalizedString(t, t), {n}); };
    if (d < 0) return text("in the future!");
    if (d < 60) return text("< 1 minute ago");
    // Whole minutes, cut down, are the base of the limits below. Each test relies on the earlier
    // ones having returned, so their order matters.
    long long m = static_cast<long long>(d / 60.0);
    if (m == 1) return text("1 minute ago");
    if (m <= 59) return count("%d minutes ago", m);
    if (m <= 119) return text("1 hour ago");
    if (m <= 1439) return count("%d hours ago", m / 60);
    if (m <= 2879) return text("1 day ago");
    if (m <= 10079) return count("%d days ago", m / 1440);
    if (m <= 20159) return text("1 week ago");
    // Weeks run up to 35 days, so the count here is 2 to 4, and "1 month ago" starts at day 35
    // although a month is counted as 30 days below.
    if (m <= 50399) return count("%d weeks ago", m / 10080);
    if (m <= 86399) return text("1 month ago");
    if (m <= 518399) return count("%d months ago", m / 43200);
    if (m <= 1036799) return text("1 year ago");
    // A year is twelve months of 30 days, 518,400 minutes, which keeps the month count above at 11
    // or less.
    return count("%d years ago", m / 518400);
}
