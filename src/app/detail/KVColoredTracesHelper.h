#pragma once
// What the legend of a coloured ride trace shows, per coloured-trace type (0 none, 1 speed,
// 2 pace, 3 elevation, 4 grade, 5 heart rate, 6 cadence): the colour scale's lower and upper
// bounds as numbers and as texts, the measure's name and its icon. The bounds are the ones the
// map's colouring uses: the ride's own and the split model's.
#include <cstdint>
#include <optional>
#include <string>

#include "ui/Image.h"

class KVFSplitCalculatorModel;
class KVSession;

class KVColoredTracesHelper {
public:
    KVColoredTracesHelper() = delete;
    static constexpr std::int32_t kNone = 0, kSpeed = 1, kPace = 2, kElevation = 3, kGrade = 4, kHeartRate = 5,
                                  kCadence = 6;

    static std::int32_t defaultColoredTraceType() { return kElevation; }
    // Nothing for type 0; 0 for a type outside 0 to 6.
    static std::optional<double> minValueFromSplitCalculatorModelSessionTrackDisplayOptions(
        const KVFSplitCalculatorModel* model, const KVSession& session, std::int32_t type);
    static std::optional<double> maxValueFromSplitCalculatorModelSessionTrackDisplayOptions(
        const KVFSplitCalculatorModel* model, const KVSession& session, std::int32_t type);
    static std::optional<std::string> stringForMinValueFromSplitCalculatorModelSessionTrackDisplayOptionsMetric(
        const KVFSplitCalculatorModel* model, const KVSession& session, std::int32_t type, bool metric);
    static std::optional<std::string> stringForMaxValueFromSplitCalculatorModelSessionTrackDisplayOptionsMetric(
        const KVFSplitCalculatorModel* model, const KVSession& session, std::int32_t type, bool metric);
    // The measure's name in upper case; nothing for 0, empty for an unknown type.
    static std::optional<std::string> stringForTrackDisplayOptions(std::int32_t type);
    // Null image for 0 and unknown types.
    static ui::Image imageForTrackDisplayOptions(std::int32_t type);
    // A grade angle in degrees as a whole percent, cut toward zero.
    static std::int32_t gradePercentFromDegrees(float degrees);
    static std::string stringFromNumberTrackDisplayOptionsMetric(double number, std::int32_t type, bool metric);
};
