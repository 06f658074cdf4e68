#include "app/grid/KVValueClimbRateFormatter.h"

#include "framework/formatter/KVRateOfClimbFormatter.h"

std::string KVValueClimbRateFormatter::intString() const {
    if (isInvalid_) return "-";
    return KVRateOfClimbFormatter(0, isMetric(), false).stringForObjectValue(platform::Value(sessionValue_)).value_or("-");
}

std::string KVValueClimbRateFormatter::localizedUnitString() const {
    return KVRateOfClimbFormatter(0, isMetric(), false).unit(platform::Value(0)).value_or("");
}
