/*
 * Supplies the step frequency's unit, the same text in both unit systems.
 */
#include "app/grid/KVValueStepFrequencyFormatter.h"

#include "framework/common/KVLocalization.h"

std::string KVValueStepFrequencyFormatter::localizedUnitString() const {
    return KVLocalizedStringWithComment("st/min", "unit st/min");
}
