/*
 * Converts metres per second when the value is set and leaves the two-decimal texts to the base.
 */
#include "app/grid/KVValueSpeedFormatter.h"

#include "framework/common/KVLocalization.h"
#include "framework/common/KVUnitConverter.h"

void KVValueSpeedFormatter::setSessionValue(float metresPerSecond) {
    // The stored value is in the display unit: 10 m/s becomes 36 km/h.
    sessionValue_ = isMetric() ? KVUnitConverter::mpsToKph(metresPerSecond) : KVUnitConverter::mpsToMph(metresPerSecond);
}

std::string KVValueSpeedFormatter::localizedUnitString() const {
    return isMetric() ? KVLocalizedStringWithComment("kph", "unit kph") : KVLocalizedStringWithComment("mph", "unit mph");
}
