/*
 * Passes the stored metres per second to a shared framework formatter picked by unit system, which
 * supplies both number and unit.
 */
#include "app/grid/KVValueClimbRateFormatter.h"

#include "framework/formatter/KVRateOfClimbFormatter.h"

namespace {

// One per unit system, made once: they keep no state between values.
const KVRateOfClimbFormatter& rateFormatter(bool metric) {
    // Both are built on the first call; choosing between them per call lets a changed unit setting
    // apply to the next text.
    static const KVRateOfClimbFormatter metricFormatter(0, true, false), imperialFormatter(0, false, false);
    return metric ? metricFormatter : imperialFormatter;
}

}  // namespace

std::string KVValueClimbRateFormatter::intString() const {
    if (isInvalid_) return "-";
    return rateFormatter(isMetric()).stringForObjectValue(platform::Value(sessionValue_)).value_or("-");
}

std::string KVValueClimbRateFormatter::localizedUnitString() const {
    // The unit must not depend on the live value, because unitText keeps it between values; hence
    // the constant 0.
    return rateFormatter(isMetric()).unit(platform::Value(0)).value_or("");
}
