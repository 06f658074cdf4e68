#pragma once
#include "ui/Color.h"

class KVUHelper {
public:
    // t × second + (1 − t) × first per component, alpha included, with t clamped to 0…1
    // (not-a-number counts as 0).
    static ui::Color interpolatedColorBetweenAndWithIntensity(const ui::Color& first, const ui::Color& second,
                                                              float intensity);
};
