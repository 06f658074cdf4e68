/*
 * Converts metres to feet when the value is set, if the user's units ask for it, and prints whole
 * numbers.
 */
#include "app/grid/KVValueElevationFormatter.h"

#include "framework/common/KVLocalization.h"
#include "framework/common/KVUnitConverter.h"

void KVValueElevationFormatter::setSessionValue(float metres) {
    // The undefined mark must pass unconverted: in feet it would be about -107500, no longer equal
    // to kUndefined, and would be shown as a real altitude.
    if (metres == kUndefined || isMetric()) sessionValue_ = metres;
    else sessionValue_ = KVUnitConverter::meterToFeet(metres);
}

std::string KVValueElevationFormatter::intString() const {
    // An exact comparison works because -32768 is a power of two, which a float holds exactly.
    return sessionValue_ == kUndefined ? "-" : wholeNumberText(sessionValue_);
}

std::string KVValueElevationFormatter::localizedUnitString() const {
    return isMetric() ? KVLocalizedStringWithComment("m", "unit m (meter)") : KVLocalizedStringWithComment("ft", "unit ft (feet)");
}
