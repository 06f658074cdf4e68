/*
 * Shows cadence as a whole number with no unit conversion.
 */
#include "app/grid/KVValueCadenceFormatter.h"

#include "framework/common/KVLocalization.h"

std::string KVValueCadenceFormatter::intString() const {
    // The sign is tested before rounding, so -0.4 reads "-" and not "0".
    return sessionValue_ < 0 ? "-" : wholeNumberText(sessionValue_);
}

std::string KVValueCadenceFormatter::localizedUnitString() const {
    return KVLocalizedStringWithComment("rpm", "unit rpm");
}
