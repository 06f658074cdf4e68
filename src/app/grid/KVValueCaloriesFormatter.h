/*
 * Shows the calorie value as it was set, rounded to a whole number: 249.5 reads "250".
 */
#pragma once
// Calories in whole kilocalories.
#include "app/grid/KVValueFormatter.h"

class KVValueCaloriesFormatter : public KVValueFormatter {
public:
    // Drops the base's separator and fraction, which would otherwise follow the whole number.
    KVValueCaloriesFormatter() { setWholeNumbers(); }
    std::string intString() const override { return wholeNumberText(sessionValue_); }
    std::string localizedUnitString() const override;
};
