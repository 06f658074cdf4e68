/*
 * Shows heart rate as a whole number, or "-" when it is too low to count.
 */
#include "app/grid/KVValueHeartrateFormatter.h"

#include "framework/common/KVLocalization.h"

std::string KVValueHeartrateFormatter::intString() const {
    // Compared before rounding: 9.6 reads "-" and not "10".
    return sessionValue_ < kLowestReading ? "-" : wholeNumberText(sessionValue_);
}

std::string KVValueHeartrateFormatter::localizedUnitString() const {
    return KVLocalizedStringWithComment("bpm", "unit bpm");
}
