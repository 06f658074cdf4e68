/*
 * Keeps the speed in metres per second as set and turns it into a pace when the text is read.
 */
#include "app/grid/KVValuePaceFromSpeedFormatter.h"

#include <cmath>

#include "framework/common/KVLocalization.h"
#include "framework/common/KVUnitConverter.h"

std::string KVValuePaceFromSpeedFormatter::intString() const {
    // NaN and infinity are stopped before the conversion; 4 m/s stands for 250 seconds per
    // kilometre.
    if (!std::isfinite(sessionValue_)) return "-";
    return KVUnitConverter::meterPerSecondToPaceStringIsMetric(sessionValue_, isMetric());
}

std::string KVValuePaceFromSpeedFormatter::localizedUnitString() const {
    return isMetric() ? KVLocalizedStringWithComment("min/km", "unit min/km")
                      : KVLocalizedStringWithComment("min/mi", "unit min/mi");
}
