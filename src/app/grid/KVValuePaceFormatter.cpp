/*
 * Hands the stored seconds per metre to its own PaceFormatter and picks the unit text to match.
 */
#include "app/grid/KVValuePaceFormatter.h"

#include "framework/common/KVLocalization.h"

std::string KVValuePaceFormatter::intString() const {
    // Set before each text, so a changed unit setting takes effect without a new value.
    paceformatter_.setIsMetric(isMetric());
    return paceformatter_.stringForObjectValue(platform::Value(sessionValue_)).value_or("-");
}

std::string KVValuePaceFormatter::localizedUnitString() const {
    return isMetric() ? KVLocalizedStringWithComment("min/km", "unit min/km")
                      : KVLocalizedStringWithComment("min/mi", "unit min/mi");
}
