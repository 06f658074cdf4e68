/*
 * Checks the static conversions and text builders of KVUnitConverter, mostly through tables of
 * inputs and expected results that a loop walks. The results of most calls depend on their
 * arguments alone. The date texts also follow the process's time zone and the current formatter
 * locale, and creationStringForDate measures against the main loop's clock, so those tests set
 * that state before they compare.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>

#include "framework/common/KVUnitConverter.h"
#include "framework/formatter/KVFormatterLocale.h"
#include "platform/MainLoop.h"

using C = KVUnitConverter;

namespace {

// One row per conversion. The plain function pointer works because the conversions are static and
// share the signature float(float).
struct NumberCase {
    const char* name;
    float (*op)(float);
    float in;
    double out;  // exact expectation, computed the documented way
};

// Each expectation is the documented computation: widen, combine in double, narrow once.
float d(double v) { return static_cast<float>(v); }

// The factors are written out again here, so a changed constant in the converter fails its row.
// Rows that cast a float product, such as 3.1f * 5280.0f, round once to float before the division
// in double.
TEST(KVUnitConverter, NumericConversionsUseTheDocumentedConstantsAndPrecision) {
    const NumberCase cases[] = {
        {"mpsToKph", &C::mpsToKph, 10.0f, d(10.0 * 3.6)},
        {"mpsToMph", &C::mpsToMph, 10.0f, d(10.0 * 2.23693629)},
        {"kphToMps", &C::kphToMps, 36.0f, d(36.0 * 0.277777778)},
        {"mphToMps", &C::mphToMps, 10.0f, d(10.0 * 0.44704)},
        {"meterToFeet", &C::meterToFeet, 100.0f, d(100.0 * 3.2808399)},
        {"meterToYards", &C::meterToYards, 100.0f, d(100.0 * 1.0936133)},
        {"yardsToMeter", &C::yardsToMeter, 100.0f, d(100.0 * 0.9144)},
        {"meterToMiles", &C::meterToMiles, 5000.0f, d(5000.0 * 3.2808399 / 5280.0)},
        {"milesToMeter", &C::milesToMeter, 3.1f, d(static_cast<double>(3.1f * 5280.0f) / 3.2808399)},
        {"pacePerMeterToPacePerMile", &C::pacePerMeterToPacePerMile, 0.25f,
         d(static_cast<double>(0.25f * 5280.0f) / 3.2808399)},
        {"pacePerKMToMeterPerSeconds", &C::pacePerKMToMeterPerSeconds, 300.0f, 1000.0f / 300.0f},
        {"lbToKg", &C::lbToKg, 165.0f, d(165.0 * 0.45359237)},
        {"kgToLb 75", &C::kgToLb, 75.0f, 165.3467f},
        {"temperatureFtoC", &C::temperatureFtoC, 212.0f, 100.0f},
        {"temperatureCtoF -40", &C::temperatureCtoF, -40.0f, -40.0f},
        {"temperatureCtoF 100", &C::temperatureCtoF, 100.0f, 212.0f},
        {"feetToCm", &C::feetToCm, 6.0f, d(6.0 * 30.48)},
        {"cmToInch", &C::cmToInch, 180.0f, d(180.0 * 0.393700787)},
        {"inchToCm", &C::inchToCm, 71.0f, d(71.0 * 2.54)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // EXPECT_FLOAT_EQ tolerates four units in the last place, so a slightly different constant
        // fails while the last bit may differ.
        EXPECT_FLOAT_EQ(c.op(c.in), static_cast<float>(c.out));
    }
    // Floating-point division by zero gives infinity, so a pace of 0 is passed through without a
    // special case in the result.
    EXPECT_TRUE(std::isinf(C::pacePerKMToMeterPerSeconds(0.0f)));
}

// Paces are rounded to the nearest second: a mile at 5 m/s takes 321.87 s and gives 322, at
// 8.333333 m/s 193.1 s and gives 193. Standing still gives 0, not an endless pace.
TEST(KVUnitConverter, WholeSecondPaces) {
    struct Case { float mps; int perKm; int perMile; } cases[] = {
        {0.0f, 0, 0},
        {5.0f, 200, 322},
        {0.2f, 5000, 8047},
        {8.333333f, 120, 193},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mps);
        EXPECT_EQ(C::meterPerSecondToSecondsPerKilometer(c.mps), c.perKm);
        EXPECT_EQ(C::meterPerSecondToSecondsPerMile(c.mps), c.perMile);
    }
    // A crawl that would overflow an int saturates instead of wrapping.
    EXPECT_EQ(C::meterPerSecondToSecondsPerKilometer(1e-30f), INT32_MAX);
}

// Durations are in milliseconds and rounded to the unit shown: 59499 stays at 59 s, 59500 becomes
// a full minute, and 90.5 minutes read 01:31. stringFromDuration adds the hours only when there
// are some, hhmmss shows them regardless, and mmss lets the minutes run past 59, so 3725 s is
// 62:05. The paces use whole seconds: 0.2 m/s is 5000 s per kilometre, or 01:23:20.
TEST(KVUnitConverter, ClockTexts) {
    const int h1m2s5 = (3600 + 120 + 5) * 1000;
    // The builders differ in their parameters, so each row wraps its call in a std::function to
    // fit one table.
    struct Case { const char* name; std::function<std::string()> f; const char* want; } cases[] = {
        {"duration 1:02:05", [=] { return C::stringFromDuration(h1m2s5); }, "01:02:05"},
        {"duration 59499", [] { return C::stringFromDuration(59499); }, "00:59"},
        {"duration 59500", [] { return C::stringFromDuration(59500); }, "01:00"},
        {"duration 0", [] { return C::stringFromDuration(0); }, "00:00"},
        {"hhmmss short", [] { return C::hhmmssStringFromDuration(65000); }, "00:01:05"},
        {"hhmmss long", [=] { return C::hhmmssStringFromDuration(h1m2s5); }, "01:02:05"},
        {"mmss unbounded", [=] { return C::mmssStringFromDuration(h1m2s5); }, "62:05"},
        {"hhmm 90.5 min", [] { return C::hhmmStringFromDuration(90 * 60000 + 30000); }, "01:31"},
        {"negative keeps sign", [] { return C::mmssStringFromDuration(-5000); }, "00:-5"},
        {"pace 0", [] { return C::meterPerSecondToPaceStringIsMetric(0.0f, true); }, "00:00"},
        {"pace 0.2 metric", [] { return C::meterPerSecondToPaceStringIsMetric(0.2f, true); }, "01:23:20"},
        {"pace 5 metric", [] { return C::meterPerSecondToPaceStringIsMetric(5.0f, true); }, "03:20"},
        {"pace 5 imperial", [] { return C::meterPerSecondToPaceStringIsMetric(5.0f, false); }, "05:22"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.f(), c.want) << c.name;
}

// Parts that are zero are left out, except that 0 s still reads as seconds. From one hour on the
// seconds are dropped, not rounded: 7199 s is 1 hour 59 minutes, although one second is missing to
// two hours. The medium form keeps "hrs" and "min" for one as for many.
TEST(KVUnitConverter, WordTexts) {
    struct Case { int s; const char* large; const char* medium; } cases[] = {
        {0, "0 seconds", "0 sec"},
        {1, "1 second", "1 sec"},
        {61, "1 minute 1 second", "1 min 1 sec"},
        {120, "2 minutes", "2 min"},
        {3601, "1 hour", "1 hrs"},
        {3660, "1 hour 1 minute", "1 hrs 1 min"},
        {7199, "1 hour 59 minutes", "1 hrs 59 min"},
        {7322, "2 hours 2 minutes", "2 hrs 2 min"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.s);
        EXPECT_EQ(C::largeStringForTimeInSeconds(c.s), c.large);
        EXPECT_EQ(C::mediumStringForTimeInSeconds(c.s), c.medium);
    }
}

// 61 s is 1 minute 1 second. The minute format holds no integer placeholder, so its text comes out
// unchanged and the number is not shown, while "%d%% s" yields "1% s".
TEST(KVUnitConverter, WordFormatsFromOutsideCannotReachPrintf) {
    // The formats may come from a downloaded translation: conversions other than the
    // integer placeholder stay literal text.
    EXPECT_EQ(C::stringForTimeInSecondsWithHourStrMinuteStrAndSecondStr(61, "%d h", "%s %n min", "%d%% s"),
              "%s %n min 1% s");
    // The positional form %1$d also counts as the integer placeholder. 3725 s has 5 s left over,
    // which are dropped because there is an hour.
    EXPECT_EQ(C::stringForTimeInSecondsWithHourStrMinuteStrAndSecondStr(3725, "%1$d Std.", "%d Min.", "%d s"),
              "1 Std. 2 Min.");
}

// Ages are cut down to whole units, and a limit belongs to the larger unit: 60 s is already a
// minute, 7 days are a week. 30 days still count as 4 weeks, 45 as 1 month, and 400 as 1 year.
TEST(KVUnitConverter, RelativeAge) {
    const double minute = 60, day = 86400;
    struct Case { double age; const char* want; } cases[] = {
        {-30, "in the future!"},
        {59, "< 1 minute ago"},
        {60, "1 minute ago"},
        {59 * minute, "59 minutes ago"},
        {60 * minute, "1 hour ago"},
        {5 * 60 * minute, "5 hours ago"},
        {day, "1 day ago"},
        {3 * day, "3 days ago"},
        {7 * day, "1 week ago"},
        {30 * day, "4 weeks ago"},
        {45 * day, "1 month ago"},
        {100 * day, "3 months ago"},
        {400 * day, "1 year ago"},
        {800 * day, "2 years ago"},
    };
    for (const auto& c : cases) EXPECT_EQ(C::creationStringForAge(c.age), c.want) << c.age;

    auto& loop = platform::MainLoop::main();
    // The loop's clock is set in milliseconds while Date takes seconds. Both name the same instant
    // here, so the first date is exactly 45 days old and the second lies 30 s ahead.
    loop.reset(1'700'000'000'000);
    EXPECT_EQ(C::creationStringForDate(platform::Date{1'700'000'000.0 - 45 * day}), "1 month ago");
    EXPECT_EQ(C::creationStringForDate(platform::Date{1'700'000'030.0}), "in the future!");
}

// 180 cm are 70.87 inches, rounded to 71 and split into 5 feet 11. For the angle, 0.2082 degrees
// are 12.492 minutes, and 0.492 minutes are 29.5 seconds. NaN has no digits to show and gives a
// dash.
TEST(KVUnitConverter, HeightAndAngle) {
    EXPECT_EQ(C::stringForHeightInMetricFormat(180.0f, false), "5' 11''");
    EXPECT_EQ(C::stringForHeightInMetricFormat(180.0f, true), "180 cm");
    EXPECT_EQ(C::stringForHeightInMetricFormat(152.4f, false), "5' 0''");
    EXPECT_EQ(C::displayStringForDegree(48.2082), "48\u00B0 12' 29.5''");
    EXPECT_EQ(C::displayStringForDegree(0.0), "0\u00B0 0' 0.0''");
    EXPECT_EQ(C::displayStringForDegree(NAN), "-");
}

TEST(KVUnitConverter, ShortDatesFollowTheLocale) {
    // The texts are in local time, so the zone is fixed to UTC; tzset makes the C library take up
    // the changed variable.
    setenv("TZ", "UTC", 1);
    tzset();
    const std::int32_t t = 1357398240;  // 2013-01-05 15:04 UTC
    KVFormatterLocale::setCurrentIdentifier("en_US");
    EXPECT_EQ(C::getShortDateStringFromUnixTimestampSeconds(t), "1/5/13");
    EXPECT_EQ(C::getShortTimeStringFromUnixTimestampSeconds(t), "3:04 PM");
    EXPECT_EQ(C::getShortDateAndTimeStringFromUnixTimestampSeconds(t), "1/5/13, 3:04 PM");
    KVFormatterLocale::setCurrentIdentifier("de_DE");
    EXPECT_EQ(C::getShortDateStringFromUnixTimestampSeconds(t), "05.01.13");
    EXPECT_EQ(C::getShortTimeStringFromUnixTimestampSeconds(t), "15:04");
    KVFormatterLocale::setCurrentIdentifier("");
}

// The timestamps must stay 64 bits wide on their whole way to the text. Cut to 32 bits, 2427964200
// would turn negative and land in 1910. The first two rows share a text because they are one
// second apart, 3:14:07 and 3:14:08, and seconds are not shown.
TEST(KVUnitConverter, DatesAfterJanuary2038AreShownAsTheyAre) {
    setenv("TZ", "UTC", 1);
    tzset();
    KVFormatterLocale::setCurrentIdentifier("en_US");
    const std::pair<std::int64_t, const char*> cases[] = {
        {2147483647, "1/19/38, 3:14 AM"},  // the last second 32 bits hold
        {2147483648, "1/19/38, 3:14 AM"},  // the first they do not
        {2427964200, "12/9/46, 10:30 AM"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(C::getShortDateAndTimeStringFromUnixTimestampSeconds(seconds), text) << seconds;
    EXPECT_EQ(C::getShortDateStringFromUnixTimestampSeconds(2427964200), "12/9/46");
    EXPECT_EQ(C::getShortTimeStringFromUnixTimestampSeconds(2427964200), "10:30 AM");
    KVFormatterLocale::setCurrentIdentifier("");
}

}  // namespace
