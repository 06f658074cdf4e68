/*
 * Checks the texts that the formatters build from plain numbers in base units: metres, seconds,
 * metres per second, kilograms, centimetres and degrees. Tables pair a formatter with an input and
 * the wanted text, and expectAll runs them through the common formatter interface. Style number,
 * metric flag, locale and unit flag are fixed when a formatter is made, and what a style number
 * means differs between formatters. The last test checks the number formatting by itself, for
 * separators and rounding in several locales.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "framework/formatter/DurationFormatter.h"
#include "framework/formatter/KVCaloriesFormatter.h"
#include "framework/formatter/KVDistanceFormatter.h"
#include "framework/formatter/KVDurationFormatter.h"
#include "framework/formatter/KVElevationFormatter.h"
#include "framework/formatter/KVGradeFormatter.h"
#include "framework/formatter/KVHeightFormatter.h"
#include "framework/formatter/KVPaceFormatter.h"
#include "framework/formatter/KVRateOfClimbFormatter.h"
#include "framework/formatter/KVSpeedFormatter.h"
#include "framework/formatter/KVWeightFormatter.h"
#include "framework/formatter/PaceFormatter.h"

using platform::Value;

namespace {

const KVFormatterLocale en("en_US");
const KVFormatterLocale de("de_DE");

// One table row. The name appears in the trace when the row fails, which matters because the rows
// share one EXPECT_EQ.
struct Case {
    const char* name;
    std::shared_ptr<KVFormatterProtocol> formatter;
    Value in;
    std::optional<std::string> want;  // nullopt: no text
};

void expectAll(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.formatter->stringForObjectValue(c.in), c.want);
    }
}

// Returns the common interface, so setters of the concrete class are out of reach; distance()
// below exists for the rows that need them. Leaving out the last flag gives text without a unit.
template <class F, class... A>
std::shared_ptr<KVFormatterProtocol> make(A&&... a) {
    return std::make_shared<F>(std::forward<A>(a)...);
}

std::shared_ptr<KVFormatterProtocol> distance(int style, bool metric, const KVFormatterLocale& loc, float max,
                                              bool large) {
    auto f = std::make_shared<KVDistanceFormatter>(style, metric, loc, true);
    f->setMaxDistance(max);
    f->setShowInLargeUnitOnly(large);
    return f;
}

// No text at all differs from a placeholder text: grade and rate of climb answer NaN with a dash
// instead.
const auto none = std::nullopt;

TEST(KVFormatters, Distance) {
    // The imperial cap is a round number of miles, not the converted maximum. 200000 m is 124.3
    // mi, yet 250000 m still reads 155.3 mi, and 400000 m, 248.5 mi, reads "> 200.0 mi". A maximum
    // of 150000 m is 93.2 mi, below 100, and then nothing is capped.
    expectAll({
        {"metric 1 km", make<KVDistanceFormatter>(1, true, en, true), 1234, "1.2 km"},
        {"metric m", make<KVDistanceFormatter>(1, true, en, true), 999, "999 m"},
        {"negative", make<KVDistanceFormatter>(1, true, en, true), -1, none},
        {"not a number object", make<KVDistanceFormatter>(1, true, en, true), "12", none},
        {"imperial mi", make<KVDistanceFormatter>(2, false, en, true), 5000, "3.11 mi"},
        {"imperial ft", make<KVDistanceFormatter>(2, false, en, true), 100, "328 ft"},
        {"plain", make<KVDistanceFormatter>(0, true, en, true), 12345.0, "12 km"},
        {"grouping", make<KVDistanceFormatter>(2, true, en), 1234567.0, "1,234.57"},
        {"other style", make<KVDistanceFormatter>(7, true, en, true), 1234.5678, "1.235 km"},
        {"capped km", distance(1, true, en, 200000, true), 250000, "> 200.0 km"},
        {"below cap km", distance(1, true, en, 200000, true), 150000, "150.0 km"},
        {"large only", distance(1, true, en, 0, true), 500, "0.5 km"},
        {"capped mi", distance(1, false, en, 200000, false), 400000, "> 200.0 mi"},
        {"below round cap mi", distance(1, false, en, 200000, false), 250000, "155.3 mi"},
        {"no cap under 100 mi", distance(1, false, en, 150000, false), 400000, "248.5 mi"},
        {"de separators", make<KVDistanceFormatter>(2, true, de, true), 1234567, "1.234,57 km"},
    });
    KVDistanceFormatter f(1, false);
    EXPECT_EQ(f.unit(100), "ft");
    EXPECT_EQ(f.unit(5000), "mi");
    f.setShowInLargeUnitOnly(true);
    EXPECT_EQ(f.unit(100), "ft");  // by the value, whatever is shown
}

// Style 1 rounds to tens and style 2 to fifties: 1234 / 50 = 24.68 gives 25 * 50 = 1250. Values
// below ten stay as they are in style 2. Style 3 cuts feet off: 1000 m is 3280.84 ft and reads
// 3,280.
TEST(KVFormatters, Elevation) {
    auto style2 = make<KVElevationFormatter>(2, true, en);
    // -32768 means no altitude and has to be recognised before the change to feet, or it would
    // come out as a large negative height.
    expectAll({
        {"1224", style2, 1224, "1,200"},
        {"1234", style2, 1234, "1,250"},
        {"1260", style2, 1260, "1,250"},
        {"1275", style2, 1275, "1,300"},
        {"below ten", style2, 9, "9"},
        {"undefined metric", style2, -32768, none},
        {"undefined imperial", make<KVElevationFormatter>(2, false, en), -32768, none},
        {"tens", make<KVElevationFormatter>(1, true, en, true), 1225, "1,230 m"},
        {"plain", make<KVElevationFormatter>(0, true, en), 1225, "1225"},
        {"feet truncated", make<KVElevationFormatter>(3, false, en, true), 1000, "3,280 ft"},
        {"below sea level", make<KVElevationFormatter>(1, true, en), -14, "-10"},
        {"de grouping", make<KVElevationFormatter>(1, true, de, true), 2962, "2.960 m"},
    });
}

// 3725 s is 1 h 2 min 5 s. Style 0 leaves out the hours when they are zero, style 1 keeps them,
// and style 2 writes words and skips zero parts, so 3605 has no minutes.
TEST(KVFormatters, Duration) {
    auto s0 = make<KVDurationFormatter>(0, true), s1 = make<KVDurationFormatter>(1, true),
         s2 = make<KVDurationFormatter>(2, true);
    expectAll({
        {"clock", s0, 3725, "01:02:05"},
        {"clock short", s0, 125, "02:05"},
        {"clock with hours", s1, 125, "00:02:05"},
        {"words", s2, 3725, "1 hours 2 minutes 5 seconds"},
        {"words seconds", s2, 5, "5 seconds"},
        {"words hour no minutes", s2, 3605, "1 hours 5 seconds"},
        {"negative 0", s0, -1, "00:00"},
        {"negative 1", s1, -1, "00:00:00"},
        {"negative 2", s2, -1, "0 seconds"},
        {"unknown style", make<KVDurationFormatter>(3, true), 5, none},
    });
    KVDurationFormatter f(0, true);
    EXPECT_EQ(f.components(3725), (std::vector<std::int64_t>{1, 2, 5}));
    // A negative duration has no components, although its text reads as zero in the three known
    // styles.
    EXPECT_EQ(f.components(-1), std::nullopt);
    EXPECT_EQ(f.unit(3725), std::nullopt);
}

// Input is in seconds per metre: 0.25 * 1000 = 250 s is 04:10 per kilometre, and 0.25 * 1609.344 =
// 402 s is 06:42 per mile. Standing still gives an infinite pace, which has no text.
TEST(KVFormatters, Pace) {
    expectAll({
        {"clock", make<KVPaceFormatter>(0, true), 0.3, "05:00"},
        {"short words", make<KVPaceFormatter>(1, true), 0.3, "5 m 0 s"},
        {"short words under a minute", make<KVPaceFormatter>(1, true), 0.05, "50 s"},
        {"long words", make<KVPaceFormatter>(2, true), 0.25, "4 minutes 10 seconds"},
        {"imperial", make<KVPaceFormatter>(0, false), 0.25, "06:42"},
        {"negative", make<KVPaceFormatter>(0, true), -0.1, none},
        {"standstill", make<KVPaceFormatter>(0, true), INFINITY, none},
    });
    EXPECT_EQ(KVPaceFormatter(0, false).components(0.25), (std::vector<std::int64_t>{6, 42}));
}

TEST(KVFormatters, SpeedWeightCalories) {
    expectAll({
        {"kph 0", make<KVSpeedFormatter>(0, true, en, true), 10.0, "36 kph"},
        {"kph 1", make<KVSpeedFormatter>(1, true, en, true), 8.0, "28.8 kph"},
        {"mph 2", make<KVSpeedFormatter>(2, false, en, true), 10.0, "22.37 mph"},
        {"kph de", make<KVSpeedFormatter>(1, true, de, true), 8.0, "28,8 kph"},
        {"speed negative", make<KVSpeedFormatter>(1, true, en), -1.0, none},
        {"speed other style", make<KVSpeedFormatter>(9, true, en), 10.0, "36"},
        {"kg", make<KVWeightFormatter>(1, true, en, true), 75.0, "75.0 kg"},
        {"lbs", make<KVWeightFormatter>(2, false, en, true), 75.0, "165.35 lbs"},
        {"lbs de", make<KVWeightFormatter>(2, false, de, true), 75.0, "165,35 lbs"},
        {"calories plain", make<KVCaloriesFormatter>(0, true, en, true), 1234.6, "1235 cal"},
        {"calories grouped", make<KVCaloriesFormatter>(1, true, en), 1234.4, "1,234"},
        {"calories de", make<KVCaloriesFormatter>(2, true, de), 12345.0, "12.345"},
        {"calories negative", make<KVCaloriesFormatter>(1, true, en), -1, none},
    });
}

// Input is in centimetres. 180 / 2.54 = 70.87 inches, rounded to 71, is 5 feet 11 inches. Only the
// imperial form has components; the metric one is a single number.
TEST(KVFormatters, Height) {
    expectAll({
        {"imperial 0", make<KVHeightFormatter>(0, false, en), 180, "5 ' 11 ''"},
        {"imperial 1", make<KVHeightFormatter>(1, false, en, true), 180, "5 ft 11 ''"},
        {"imperial other", make<KVHeightFormatter>(3, false, en), 180, none},
        {"metric 0", make<KVHeightFormatter>(0, true, en, true), 180.4, "180 cm"},
        {"metric 1 de", make<KVHeightFormatter>(1, true, de, true), 180.4, "180,4 cm"},
        {"negative", make<KVHeightFormatter>(0, false, en), -1, none},
    });
    EXPECT_EQ(KVHeightFormatter(0, false).components(180), (std::vector<std::int64_t>{5, 11}));
    EXPECT_EQ(KVHeightFormatter(0, true).components(180), std::nullopt);
}

TEST(KVFormatters, Grade) {
    // Turns an angle in degrees into a slope: tan(10 degrees) = 0.176 reads 18 %. Close to
    // vertical the tangent grows without bound, so the text stops at 999 either way; 89.9 degrees
    // would be about 57296 %.
    auto percent = make<KVGradeFormatter>(0, true, en, KVGradeFormatter::Percent, true);
    // -0.2 degrees is -0.35 % and must read 0 without a minus sign. Degrees are rounded to a whole
    // number before the decimals of the style are added, so 5.4 reads 5.0 and 5.6 reads 6,00.
    expectAll({
        {"10 degrees", percent, 10.0, "18 %"},
        {"steep clamps", percent, 89.9, "999 %"},
        {"steep down clamps", percent, -89.9, "-999 %"},
        // Descents round like climbs of the same steepness: -0.3 degrees is -0.52 %.
        {"tiny descent", percent, -0.3, "-1 %"},
        {"tiny climb", percent, 0.3, "1 %"},
        {"barely down", percent, -0.2, "0 %"},
        {"10 % down", percent, -5.710593, "-10 %"},
        {"10 % up", percent, 5.710593, "10 %"},
        {"not a number", percent, NAN, "-"},
        {"degrees", make<KVGradeFormatter>(1, true, en, KVGradeFormatter::Degrees, true), 5.4, "5.0\u00B0"},
        {"degrees de", make<KVGradeFormatter>(2, true, de, KVGradeFormatter::Degrees, false), 5.6, "6,00"},
    });
    // unit() gives the sign even when the formatter is told not to show it in the text.
    EXPECT_EQ(KVGradeFormatter(0, true, KVGradeFormatter::Percent, false).unit(1), "%");
}

TEST(KVFormatters, RateOfClimb) {
    expectAll({
        {"metric", make<KVRateOfClimbFormatter>(0, true, en, true), 0.5, "30 m/min"},
        {"imperial", make<KVRateOfClimbFormatter>(0, false, en, true), 0.5, "98 ft/min"},
        {"no negative zero", make<KVRateOfClimbFormatter>(0, true, en), -0.001, "0"},
        {"descent as steep as the climb", make<KVRateOfClimbFormatter>(0, true, en, true), -0.5, "-30 m/min"},
        {"a half rounds away from zero", make<KVRateOfClimbFormatter>(0, true, en), -0.125, "-8"},
        {"imperial descent", make<KVRateOfClimbFormatter>(0, false, en, true), -0.5, "-98 ft/min"},
        {"one decimal, no grouping", make<KVRateOfClimbFormatter>(1, true, en), 100.0, "6000.0"},
        {"de", make<KVRateOfClimbFormatter>(1, true, de), 0.5, "30,0"},
        {"not a number", make<KVRateOfClimbFormatter>(0, true, en), NAN, "-"},
    });
}

// These differ from the newer formatters in the hours, which have no leading zero: 3725 reads
// 1:02:05, not 01:02:05.
TEST(KVFormatters, OlderFormatters) {
    DurationFormatter d;
    EXPECT_EQ(d.stringForObjectValue(3725), "1:02:05");
    EXPECT_EQ(d.stringForObjectValue(125), "02:05");
    EXPECT_EQ(d.stringForObjectValue(-5), "00:00");
    PaceFormatter p;
    p.setIsMetric(true);
    EXPECT_EQ(p.stringForObjectValue(0.25), "04:10");
    // Changed on the same object, so the unit system has to be read at each call.
    p.setIsMetric(false);
    EXPECT_EQ(p.stringForObjectValue(0.25), "06:42");
    EXPECT_EQ(p.stringForObjectValue(Value("x")), std::nullopt);
}

TEST(KVFormatters, WithoutLocaleTheCurrentOneApplies) {
    // Made before the identifier is set, so the current locale has to be looked up when the text
    // is built. The .UTF-8 suffix must not stop de_DE from being recognised.
    KVSpeedFormatter f(1, true);
    KVFormatterLocale::setCurrentIdentifier("de_DE.UTF-8");
    EXPECT_EQ(f.stringForObjectValue(8.0), "28,8");
    KVFormatterLocale::setCurrentIdentifier("en_GB");
    EXPECT_EQ(f.stringForObjectValue(8.0), "28.8");
    // The current identifier is static and would otherwise carry en_GB over into tests that run
    // later.
    KVFormatterLocale::setCurrentIdentifier("");
}

TEST(KVNumberFormat, LocaleSymbolsAndRounding) {
    // A null want marks the row where only the length is checked. es_ES groups from five digits
    // on, so 1234,5 has no separator but 12.345 does. The unknown locale xx is formatted like
    // en_US. decimal() drops trailing zeros, while decimalDigits(2) pads to -1,234.50.
    struct C { const char* locale; double v; KVNumberStyle style; const char* want; } cases[] = {
        {"en_US", 1234567.891, KVNumberStyle::decimal(), "1,234,567.891"},
        {"de_DE", 1234567.891, KVNumberStyle::decimal(), "1.234.567,891"},
        {"de_CH", 1234.5, KVNumberStyle::decimalDigits(1), "1\u2019234.5"},
        {"fr_FR", 1234.5, KVNumberStyle::decimalDigits(1), "1\u202F234,5"},
        {"es_ES", 1234.5, KVNumberStyle::decimalDigits(1), "1234,5"},
        {"es_ES", 12345.0, KVNumberStyle::decimalDigits(0), "12.345"},
        {"xx", 1234.5, KVNumberStyle::decimalDigits(1), "1,234.5"},
        {"en_US", 1.25, KVNumberStyle::decimalDigits(1), "1.2"},  // half-even on the exact value
        {"en_US", 0.5, KVNumberStyle::plain(), "0"},
        {"en_US", 1234.0, KVNumberStyle::plain(), "1234"},
        {"en_US", 2.5, KVNumberStyle::decimal(), "2.5"},
        {"en_US", -1234.5, KVNumberStyle::decimalDigits(2), "-1,234.50"},
        {"en_US", INFINITY, KVNumberStyle::decimal(), "\u221E"},
        {"en_US", 1e300, KVNumberStyle::decimalDigits(2, false), nullptr},
    };
    for (const auto& c : cases) {
        // These rows have no names, so locale and value identify a failing one.
        SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.v));
        std::string got = KVFormatNumber(c.v, c.style, KVFormatterLocale(c.locale));
        // The check for null must come first: comparing a std::string with a null char pointer is
        // undefined.
        if (c.want) EXPECT_EQ(got, c.want);
        else EXPECT_EQ(got.size(), 304u);  // 301 digits, point, 2 decimals: no truncation
    }
}

}  // namespace
