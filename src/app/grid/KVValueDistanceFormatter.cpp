/*
 * Converts metres when the value is set and leaves the two-decimal texts to the base.
 */
#include "app/grid/KVValueDistanceFormatter.h"

#include "framework/common/KVLocalization.h"
#include "framework/common/KVUnitConverter.h"

void KVValueDistanceFormatter::setSessionValue(float metres) {
    // sessionValue_ holds the display unit from here on: 12340 m becomes 12.34 and reads "12",
    // ".", "34".
    sessionValue_ = isMetric() ? metres * 0.001f : KVUnitConverter::meterToMiles(metres);
}

std::string KVValueDistanceFormatter::localizedUnitString() const {
    return isMetric() ? KVLocalizedStringWithComment("km", "unit km (kilometer)")
                      : KVLocalizedStringWithComment("mi", "unit mi (miles)");
}
