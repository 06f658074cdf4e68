/*
 * Prints the speed its base class has already converted as a whole number; conversion keeps the
 * sign, so a negative input still reads "-".
 */
#include "app/grid/KVValueSpeedSmallFormatter.h"

std::string KVValueSpeedSmallFormatter::intString() const {
    return sessionValue_ < 0 ? "-" : wholeNumberText(sessionValue_);
}
