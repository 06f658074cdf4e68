/*
 * Creates formatters by class name and supplies the texts that subclasses inherit or build on. The
 * base texts come from one number, the value in rounded hundredths, which intString and
 * fractionString split between them. Whole-number subclasses use wholeNumberText instead and
 * switch separator and fraction off. unitText keeps the localized unit until the unit system or
 * the looked-up texts change.
 */
#include "app/grid/KVValueFormatter.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

#include "app/grid/KVValueCadenceFormatter.h"
#include "app/grid/KVValueCaloriesFormatter.h"
#include "app/grid/KVValueClimbRateFormatter.h"
#include "app/grid/KVValueDistanceFormatter.h"
#include "app/grid/KVValueElevationFormatter.h"
#include "app/grid/KVValueGradeFormatter.h"
#include "app/grid/KVValueHeartrateFormatter.h"
#include "app/grid/KVValuePaceFormatter.h"
#include "app/grid/KVValuePaceFromSpeedFormatter.h"
#include "app/grid/KVValueSpeedFormatter.h"
#include "app/grid/KVValueSpeedSmallFormatter.h"
#include "app/grid/KVValueStepFrequencyFormatter.h"
#include "framework/common/KVLocalization.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkSettings.h"

namespace {

// Hundredths beyond this are no live value; clamping keeps the integer conversion defined.
constexpr float kLargestHundredths = 2.0e9f;

// Gives the table below one plain function per class; each class therefore needs a constructor
// without arguments.
template <class T>
std::shared_ptr<KVValueFormatter> makeFormatter() {
    return std::make_shared<T>();
}

// The value in hundredths, rounded half away from zero in single precision.
long long hundredthsOf(float value) {
    // 3.14159 becomes 314. Callers rule out non-finite values first: NaN would pass both
    // comparisons below and reach a conversion that is undefined for it.
    float r = std::round(value * 100.0f);
    if (r > kLargestHundredths) r = kLargestHundredths;
    if (r < -kLargestHundredths) r = -kLargestHundredths;
    return static_cast<long long>(r);
}

}  // namespace

std::shared_ptr<KVValueFormatter> KVValueFormatter::formatterWithClassName(std::string_view name) {
    // Built once, on the first call. A new formatter class has to be entered here to be found by
    // name; std::less<> lets a string_view be looked up without making a string.
    static const std::map<std::string, std::function<std::shared_ptr<KVValueFormatter>()>, std::less<>> classes{
        {"KVValueFormatter", makeFormatter<KVValueFormatter>},
        {"KVValueDistanceFormatter", makeFormatter<KVValueDistanceFormatter>},
        {"KVValueElevationFormatter", makeFormatter<KVValueElevationFormatter>},
        {"KVValueSpeedFormatter", makeFormatter<KVValueSpeedFormatter>},
        {"KVValueSpeedSmallFormatter", makeFormatter<KVValueSpeedSmallFormatter>},
        {"KVValueCadenceFormatter", makeFormatter<KVValueCadenceFormatter>},
        {"KVValuePaceFormatter", makeFormatter<KVValuePaceFormatter>},
        {"KVValueHeartrateFormatter", makeFormatter<KVValueHeartrateFormatter>},
        {"KVValueStepFrequencyFormatter", makeFormatter<KVValueStepFrequencyFormatter>},
        {"KVValueCaloriesFormatter", makeFormatter<KVValueCaloriesFormatter>},
        {"KVValuePaceFromSpeedFormatter", makeFormatter<KVValuePaceFromSpeedFormatter>},
        {"KVValueGradeFormatter", makeFormatter<KVValueGradeFormatter>},
        {"KVValueClimbRateFormatter", makeFormatter<KVValueClimbRateFormatter>},
    };
    auto it = classes.find(name);
    // A known name yields a new object at each call, so cells do not share a value.
    return it == classes.end() ? nullptr : it->second();
}

bool KVValueFormatter::isMetric() {
    // The framework never goes: its settings are read in place, without copying pointers (each
    // cell asks at every value).
    static KVFramework* const framework = KVFramework::sharedKVFramework().get();
    const auto& settings = framework->settings();
    return settings ? settings->isMetric() : true;
}

const std::string& KVValueFormatter::unitText() const {
    const bool metric = isMetric();
    const std::uint64_t generation = KVLocalization::textsGeneration();
    // The kept text belongs to one pair of text generation and unit system; a change in either
    // asks the subclass again.
    if (generation != unitGeneration_ || metric != unitMetric_) {
        unitText_ = localizedUnitString();
        unitMetric_ = metric;
        unitGeneration_ = generation;
    }
    // The reference points into this object, so a later call can change the text behind it.
    return unitText_;
}

std::string KVValueFormatter::intString() const {
    if (!std::isfinite(sessionValue_)) return "-";
    const long long r = hundredthsOf(sessionValue_);
    // Division cuts toward zero: -3.75 gives r = -375 and whole = -3. Since rounding came first,
    // 12.999 gives r = 1300 and carries into "13" with fraction "00".
    const long long whole = r / 100;
    // -0.30 keeps its sign on the whole part; the fraction carries none.
    if (r < 0 && whole == 0) return "-0";
    return std::to_string(whole);
}

std::optional<std::string> KVValueFormatter::seperatorString() const {
    if (wholeNumbers_) return std::nullopt;
    return std::string(".");
}

std::optional<std::string> KVValueFormatter::fractionString() const {
    if (wholeNumbers_) return std::nullopt;
    // Together with the "-" of intString a non-finite value reads "-.--".
    if (!std::isfinite(sessionValue_)) return std::string("--");
    // The remainder takes the sign of the value (-375 % 100 is -75), so the sign is removed here;
    // it already stands on the whole part.
    const int fraction = static_cast<int>(std::llabs(hundredthsOf(sessionValue_) % 100));
    // Two digits even below ten: 5 gives "05". The array has no terminator, so the length is
    // passed along.
    const char text[2] = {static_cast<char>('0' + fraction / 10), static_cast<char>('0' + fraction % 10)};
    return std::string(text, 2);
}

std::string KVValueFormatter::wholeNumberText(float value) {
    if (!std::isfinite(value)) return "-";
    float rounded = std::round(value) + 0.0f;  // + 0 turns -0 into 0
    char text[64];
    // Every live value is a whole number well inside a long long: printed as one, without the
    // cost of printf's exact decimal expansion, which only the largest floats need.
    if (std::fabs(rounded) < 1e18f) {
        // to_chars writes no terminator; the returned end marks the length.
        const auto end = std::to_chars(text, text + sizeof text, static_cast<long long>(rounded)).ptr;
        return std::string(text, end);
    }
    // The largest float has 39 digits, so the buffer also has room for sign and terminator.
    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(rounded));
    return text;
}
