/*
 * Checks how raw session values become the text a number view shows. A formatter is fetched by its
 * class name or built directly, given a value, then read back as whole part, separator, optional
 * fraction and unit. The unit system is shared state in the fixture's settings: numbers are
 * converted when the value is set, while the unit text is looked up when asked for. Order
 * therefore matters, and a change of units needs the value set again before the number follows.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "GridTestSupport.h"
#include "app/grid/KVValueClimbRateFormatter.h"
#include "app/grid/KVValueFormatter.h"
#include "app/grid/KVValueGradeFormatter.h"
#include "framework/common/KVLocalization.h"

namespace {

using gridtest::GridTest;

class ValueFormatterTest : public GridTest {
protected:
    // Whole part, separator and fraction as the number view joins them, then the unit.
    static std::string texts(const std::string& formatter, float value) {
        auto f = KVValueFormatter::formatterWithClassName(formatter);
        // A mistyped name in a table shows up as a text mismatch instead of a null dereference.
        if (!f) return "no formatter";
        f->setSessionValue(value);
        std::string out = f->intString();
        // The separator is joined only when there is a fraction; a "?" in the result means a
        // fraction came without one.
        if (auto fraction = f->fractionString()) out += f->seperatorString().value_or("?") + *fraction;
        // The space is added even for an empty unit, hence the trailing blank in expectations such
        // as "12.35 ".
        return out + " " + f->localizedUnitString();
    }
};

// Pace from speed is distance over speed: 1000 m at 2.5 m/s takes 400 s, "06:40", and a mile takes
// 643.7 s, "10:44". Grades go in as degrees and come out as a slope: tan 2° is 3.49 %, shown as 3,
// and tan 85° is about 1143 %, held at 999.
TEST_F(ValueFormatterTest, CaseTableInBothUnitSystems) {
    // Several rows sit on limits: a heart rate below 10, a negative cadence or small speed, and an
    // elevation of -32768 read as "-". The calories 9.3e18 and 1e20 lie beyond a signed 64-bit
    // integer, so the digits cannot come from a cast to one.
    struct Case {
        const char* formatter;
        float value;
        const char* metric;
        const char* imperial;
    } cases[] = {
        {"KVValueFormatter", 12.345f, "12.35 ", "12.35 "},
        {"KVValueFormatter", 9.999f, "10.00 ", "10.00 "},
        {"KVValueFormatter", 0.5f, "0.50 ", "0.50 "},
        {"KVValueDistanceFormatter", 12345, "12.35 km", "7.67 mi"},
        {"KVValueDistanceFormatter", 9999, "10.00 km", "6.21 mi"},
        {"KVValueElevationFormatter", -32768, "- m", "- ft"},
        {"KVValueElevationFormatter", 123.5f, "124 m", "405 ft"},
        {"KVValueElevationFormatter", -0.4f, "0 m", "-1 ft"},
        {"KVValueHeartrateFormatter", 9.9f, "- bpm", "- bpm"},
        {"KVValueHeartrateFormatter", 10, "10 bpm", "10 bpm"},
        {"KVValueHeartrateFormatter", 142.5f, "143 bpm", "143 bpm"},
        {"KVValueCadenceFormatter", -1, "- rpm", "- rpm"},
        {"KVValueCadenceFormatter", 0, "0 rpm", "0 rpm"},
        {"KVValueSpeedFormatter", 8.3f, "29.88 kph", "18.57 mph"},
        {"KVValueSpeedSmallFormatter", 8.3f, "30 kph", "19 mph"},
        {"KVValueSpeedSmallFormatter", -1, "- kph", "- mph"},
        {"KVValuePaceFromSpeedFormatter", 2.5f, "06:40 min/km", "10:44 min/mi"},
        {"KVValuePaceFromSpeedFormatter", 0.25f, "01:06:40 min/km", "01:47:17 min/mi"},
        {"KVValuePaceFromSpeedFormatter", 0, "00:00 min/km", "00:00 min/mi"},
        {"KVValuePaceFormatter", 0.3f, "05:00 min/km", "08:02 min/mi"},
        {"KVValueGradeFormatter", 2, "3 %", "3 %"},
        {"KVValueGradeFormatter", 85, "999 %", "999 %"},
        {"KVValueGradeFormatter", -85, "-999 %", "-999 %"},
        {"KVValueGradeFormatter", -0.2f, "0 %", "0 %"},
        {"KVValueClimbRateFormatter", 0.5f, "30 m/min", "98 ft/min"},
        {"KVValueClimbRateFormatter", -0.001f, "0 m/min", "0 ft/min"},
        {"KVValueCaloriesFormatter", 456.5f, "457 cal", "457 cal"},
        {"KVValueCaloriesFormatter", -2.5f, "-3 cal", "-3 cal"},
        {"KVValueCaloriesFormatter", 123456789.f, "123456792 cal", "123456792 cal"},  // the float's own value
        {"KVValueCaloriesFormatter", 9.3e18f, "9300000300729368576 cal", "9300000300729368576 cal"},
        {"KVValueCaloriesFormatter", 1e20f, "100000002004087734272 cal", "100000002004087734272 cal"},
        {"KVValueStepFrequencyFormatter", 80.4f, "80 st/min", "80 st/min"},
    };
    for (bool metric : {true, false}) {
        // Must precede texts(), which sets the value and so fixes the conversion.
        settings->setIsMetric(metric);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.formatter) + " " + std::to_string(c.value) + (metric ? " metric" : " imperial"));
            EXPECT_EQ(texts(c.formatter, c.value), metric ? c.metric : c.imperial);
        }
    }
}

TEST_F(ValueFormatterTest, FormattersWithoutFractionAnswerNoSeparatorToShow) {
    for (const char* name : {"KVValueElevationFormatter", "KVValueSpeedSmallFormatter", "KVValueCadenceFormatter",
                             "KVValueHeartrateFormatter", "KVValueStepFrequencyFormatter", "KVValueCaloriesFormatter",
                             "KVValueGradeFormatter", "KVValueClimbRateFormatter", "KVValuePaceFormatter",
                             "KVValuePaceFromSpeedFormatter"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(KVValueFormatter::formatterWithClassName(name)->fractionString());
    }
    // A separator is answered even where no fraction exists, so callers have to test the fraction
    // first, as texts() does.
    EXPECT_EQ(KVValueFormatter::formatterWithClassName("KVValuePaceFormatter")->seperatorString(), ".");
    EXPECT_EQ(KVValueFormatter::formatterWithClassName("KVNoSuchFormatter"), nullptr);
}

// The sign cannot be taken from the whole part as an integer, since -0.3 has a whole part of zero
// yet reads "-0.30". The float 0.005f is stored slightly below 0.005, so printing it directly to
// two decimals would give "0.00" where "0.01" is expected.
TEST_F(ValueFormatterTest, NegativeTwoDecimalValuesKeepTheirSignOnTheWholePartOnly) {
    // Half away from zero; a rounded -0 reads "0"; the fraction never carries a sign.
    struct Case {
        float value;
        const char* text;
    } cases[] = {{-12.345f, "-12.35 "}, {-0.3f, "-0.30 "}, {-0.004f, "0.00 "}, {-0.005f, "-0.01 "}, {0.005f, "0.01 "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(texts("KVValueFormatter", c.value), c.text);
    }
}

TEST_F(ValueFormatterTest, ConvertingSettersUseTheUnitSystemWhenTheValueIsSet) {
    auto distance = KVValueFormatter::formatterWithClassName("KVValueDistanceFormatter");
    distance->setSessionValue(12345);
    settings->setIsMetric(false);
    EXPECT_EQ(distance->intString() + "." + *distance->fractionString(), "12.35");  // still kilometres
    EXPECT_EQ(distance->localizedUnitString(), "mi");                              // the unit follows at once
    // Setting the same 12345 m again converts it with the current units: 12345 / 1609.344 is 7.67.
    distance->setSessionValue(12345);
    EXPECT_EQ(distance->intString() + "." + *distance->fractionString(), "7.67");
}

TEST_F(ValueFormatterTest, AKeptUnitFollowsTheUnitSystemAndTheTextsAtOnce) {
    const auto dir = dataDir() / "unit-texts";
    std::filesystem::create_directories(dir / "de.lproj");
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // bundle reads it. Only "mph" is translated; "kph" keeps its own text under this bundle.
    std::ofstream(dir / "de.lproj" / "Localizable.strings") << "\"mph\" = \"Meilen/h\";\n";
    auto localization = KVLocalization::sharedLocalization();
    // The localization is shared, so the last step puts this bundle back for the tests that
    // follow.
    const auto previous = localization->appBundle();
    // One formatter serves all steps, so a unit kept from an earlier step would be caught.
    auto speed = KVValueFormatter::formatterWithClassName("KVValueSpeedFormatter");
    // Steps build on each other: "other texts" gives "Meilen/h" only because the step before chose
    // imperial.
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* unit;
    } steps[] = {
        {"metric", [] {}, "kph"},
        {"imperial", [&] { settings->setIsMetric(false); }, "mph"},
        {"other texts", [&] { localization->setAppBundle(std::make_shared<platform::Bundle>(dir.string(), std::vector<std::string>{"de"})); },
         "Meilen/h"},
        {"metric again", [&] { settings->setIsMetric(true); }, "kph"},
        {"the texts back", [&] { settings->setIsMetric(false); localization->setAppBundle(previous); }, "mph"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(speed->unitText(), step.unit);
        EXPECT_EQ(speed->unitText(), speed->localizedUnitString());
    }
}

TEST_F(ValueFormatterTest, InvalidGradeAndClimbRateShowADashWhateverTheValue) {
    KVValueGradeFormatter grade;
    KVValueClimbRateFormatter climb;
    grade.setSessionValue(5);
    climb.setSessionValue(1);
    grade.setIsInvalid(true);
    climb.setIsInvalid(true);
    EXPECT_EQ(grade.intString(), "-");
    EXPECT_EQ(climb.intString(), "-");
    // No value is set again, so the 9 (tan 5° is 8.75 %) and the 60 (1 m/s over a minute) show
    // that the flag only hides the value and does not discard it.
    grade.setIsInvalid(false);
    climb.setIsInvalid(false);
    EXPECT_EQ(grade.intString(), "9");
    EXPECT_EQ(climb.intString(), "60");
}

}  // namespace
