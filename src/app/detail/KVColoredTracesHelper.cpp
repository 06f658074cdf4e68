#include "app/detail/KVColoredTracesHelper.h"

#include <cctype>
#include <cmath>
#include <numbers>

#include "app/grid/KVValueCadenceFormatter.h"
#include "app/grid/KVValueHeartrateFormatter.h"
#include "app/map/KVSessionColoredTrace.h"
#include "framework/analysis/KVFSplitCalculatorModel.h"
#include "framework/common/KVLocalization.h"
#include "framework/formatter/KVElevationFormatter.h"
#include "framework/formatter/KVPaceFormatter.h"
#include "framework/formatter/KVSpeedFormatter.h"
#include "framework/records/KVSession.h"
#include "platform/Value.h"
#include "ui/ImageLibrary.h"

std::int32_t KVColoredTracesHelper::gradePercentFromDegrees(float degrees) {
    const float fraction = degrees / 180.0f;  // single precision, as the scale was made
    return static_cast<std::int32_t>(std::tan(static_cast<double>(fraction) * std::numbers::pi) * 100.0);
}

namespace {

std::optional<double> tracesHelper_bound(const KVFSplitCalculatorModel* model, const KVSession& s, std::int32_t type, bool upper) {
    switch (type) {
    case KVColoredTracesHelper::kNone: return std::nullopt;
    case KVColoredTracesHelper::kSpeed:
        if (!model) return 0.0;
        return upper ? KVSessionColoredTrace::maxSpeedForColoredTraceWithSplitCalculationModel(s, *model)
                     : KVSessionColoredTrace::minSpeedForColoredTraceWithSplitCalculationModel(s, *model);
    case KVColoredTracesHelper::kPace:
        return upper ? KVSessionColoredTrace::maxPaceForColoredTrace(s) : KVSessionColoredTrace::minPaceForColoredTrace(s);
    case KVColoredTracesHelper::kElevation:
        if (!model) return 0.0;
        return upper ? model->maxElevationForColoredTrace() : model->minElevationForColoredTrace();
    case KVColoredTracesHelper::kGrade:
        return KVColoredTracesHelper::gradePercentFromDegrees(upper ? KVFSplitCalculatorModel::maxGradeInDegreeForColoredTrace()
                                                                    : KVFSplitCalculatorModel::minGradeInDegreeForColoredTrace());
    case KVColoredTracesHelper::kHeartRate:
        return upper ? KVSessionColoredTrace::maxHeartRateForColoredTrace(s)
                     : KVSessionColoredTrace::minHeartRateForColoredTrace(s);
    case KVColoredTracesHelper::kCadence:
        return upper ? KVSessionColoredTrace::maxCadenceForColoredTraceBasedOnAverage(s)
                     : KVSessionColoredTrace::minCadenceForColoredTraceBasedOnAverage(s);
    default: return 0.0;
    }
}

std::string tracesHelper_plainNumber(double v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

}  // namespace

std::optional<double> KVColoredTracesHelper::minValueFromSplitCalculatorModelSessionTrackDisplayOptions(
    const KVFSplitCalculatorModel* model, const KVSession& session, std::int32_t type) {
    return tracesHelper_bound(model, session, type, false);
}

std::optional<double> KVColoredTracesHelper::maxValueFromSplitCalculatorModelSessionTrackDisplayOptions(
    const KVFSplitCalculatorModel* model, const KVSession& session, std::int32_t type) {
    return tracesHelper_bound(model, session, type, true);
}

std::string KVColoredTracesHelper::stringFromNumberTrackDisplayOptionsMetric(double number, std::int32_t type, bool metric) {
    const platform::Value value(number);
    switch (type) {
    case kSpeed: return KVSpeedFormatter(0, metric, true).stringForObjectValue(value).value_or("");
    case kPace: return KVPaceFormatter(0, metric).stringForObjectValue(value).value_or("");
    case kElevation: return KVElevationFormatter(0, metric, true).stringForObjectValue(value).value_or("");
    case kGrade: {
        const std::string n = std::to_string(static_cast<long long>(number));
        return number > 0 ? "\u00b1 " + n + "%" : n + "%";
    }
    case kHeartRate: {
        KVValueHeartrateFormatter f;
        f.setSessionValue(static_cast<float>(number));
        return f.intString() + " " + f.localizedUnitString();
    }
    case kCadence: {
        KVValueCadenceFormatter f;
        f.setSessionValue(static_cast<float>(number));
        return f.intString() + " " + f.localizedUnitString();
    }
    default: return tracesHelper_plainNumber(number);
    }
}

std::optional<std::string> KVColoredTracesHelper::stringForMinValueFromSplitCalculatorModelSessionTrackDisplayOptionsMetric(
    const KVFSplitCalculatorModel* model, const KVSession& session, std::int32_t type, bool metric) {
    auto v = tracesHelper_bound(model, session, type, false);
    if (!v) return std::nullopt;
    return stringFromNumberTrackDisplayOptionsMetric(*v, type, metric);
}

std::optional<std::string> KVColoredTracesHelper::stringForMaxValueFromSplitCalculatorModelSessionTrackDisplayOptionsMetric(
    const KVFSplitCalculatorModel* model, const KVSession& session, std::int32_t type, bool metric) {
    auto v = tracesHelper_bound(model, session, type, true);
    if (!v) return std::nullopt;
    return stringFromNumberTrackDisplayOptionsMetric(*v, type, metric);
}

std::optional<std::string> KVColoredTracesHelper::stringForTrackDisplayOptions(std::int32_t type) {
    static const char* const names[] = {"Speed", "Pace", "elevation", "Grade", "Heart Rate", "Cadence"};
    if (type == kNone) return std::nullopt;
    if (type < kSpeed || type > kCadence) return std::string();
    std::string text = KVLocalizedStringWithComment(names[type - 1], names[type - 1]);
    for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

ui::Image KVColoredTracesHelper::imageForTrackDisplayOptions(std::int32_t type) {
    static const char* const names[] = {"coloredTrace_speedIcon",     "coloredTrace_paceIcon",      "coloredTrace_elevationUpIcon",
                                        "coloredTrace_grade",         "coloredTrace_heartrateIcon", "coloredTrace_cadenceIcon"};
    if (type < kSpeed || type > kCadence) return ui::Image();
    return ui::ImageLibrary::shared().image(names[type - 1]);
}
