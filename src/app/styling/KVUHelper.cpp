/*
 * Blends two colours linearly, one component at a time: at intensity 0.25, components 0.2 and 0.6
 * give 0.15 + 0.15 = 0.3.
 */
#include "app/styling/KVUHelper.h"

ui::Color KVUHelper::interpolatedColorBetweenAndWithIntensity(const ui::Color& first, const ui::Color& second,
                                                              float intensity) {
    float t = intensity > 0 ? (intensity >= 1 ? 1.0f : intensity) : 0.0f;  // NaN fails "> 0"
    auto mix = [t](float a, float b) { return t * b + (1 - t) * a; };
    return ui::Color(mix(first.r, second.r), mix(first.g, second.g), mix(first.b, second.b), mix(first.a, second.a));
}
