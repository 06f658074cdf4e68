/*
 * Supplies the calorie unit, the same text in both unit systems.
 */
#include "app/grid/KVValueCaloriesFormatter.h"

#include "framework/common/KVLocalization.h"

std::string KVValueCaloriesFormatter::localizedUnitString() const {
    return KVLocalizedStringWithComment("cal", "unit calories");
}
