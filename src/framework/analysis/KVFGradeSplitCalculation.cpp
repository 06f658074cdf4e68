/*
 * Turns a split's climb, descent and length into a grade angle and a zone, then adds the split to
 * that zone's totals in the model. Once all splits are done, a second pass over them sets the
 * zones' average grades.
 */
#include "framework/analysis/KVFGradeSplitCalculation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "framework/analysis/KVFElevationSplitCalculation.h"
#include "framework/analysis/KVFGradeModule.h"
#include "framework/analysis/KVFSplitCalculator.h"

// The grade reads the gain and loss that the elevation calculation writes to the item, so that one
// has to run first.
std::optional<std::vector<KVFSplitCalculationClass>> KVFGradeSplitCalculation::dependencyClasses() const {
    return std::vector<KVFSplitCalculationClass>{KVFSplitCalculationClass::of<KVFElevationSplitCalculation>()};
}

void KVFGradeSplitCalculation::splitCalculatorCalculateSplitItemValuesWithLastLocationNewSplitLocationForSplitItem(
    KVFSplitCalculator& calculator, const std::shared_ptr<KVLocation>&, const std::shared_ptr<KVLocation>&,
    const std::shared_ptr<KVFSplitItem>& item) {
    const double rise = static_cast<double>(item->elevationGain()) - item->elevationLoss();
    // 8 m up and 3 m down over 100 m give atan(0.05), about 2.86 degrees.
    const auto grade = static_cast<float>(std::atan(rise / item->splitDistance()) * 180.0 / std::numbers::pi);
    item->setGrade(grade);
    item->setGradeZone(KVFGradeModule::gradeZoneTypeForGrade(grade));

    const auto& gradeData = calculator.model()->gradeData();
    KVFGradeZoneData* zone = gradeData ? gradeData->zoneForType(item->gradeZone()) : nullptr;
    // Without a zone to add to, the item keeps its grade and the totals stay unchanged.
    if (!zone) return;
    zone->setDistance(zone->distance() + item->splitDistance());
    zone->setDuration(zone->duration() + item->splitDuration());
    // Extremes are kept as steepness without sign, so -4 degrees counts as 4.
    zone->setMin(std::min(zone->min(), std::fabs(grade)));
    zone->setMax(std::max(zone->max(), std::fabs(grade)));
}

void KVFGradeSplitCalculation::splitCalculatorDidFinishCalculationWithSplitItems(
    KVFSplitCalculator& calculator, const std::vector<std::shared_ptr<KVFSplitItem>>& splitItems) {
    const auto& gradeData = calculator.model()->gradeData();
    if (!gradeData || splitItems.empty()) return;
    // Each split weighs the same whatever its length: upward splits of 2 and 4 degrees average 3.
    // Downward grades are averaged without their sign.
    double up = 0, down = 0;
    int32_t upCount = 0, downCount = 0;
    for (const auto& item : splitItems) {
        if (item->gradeZone() == KVFGradeZoneData::kZoneTypeUpward) {
            up += item->grade();
            ++upCount;
        } else if (item->gradeZone() == KVFGradeZoneData::kZoneTypeDownward) {
            down += std::fabs(item->grade());
            ++downCount;
        }
    }
    gradeData->upwardZone().setAverage(upCount > 0 ? static_cast<float>(up / upCount) : 0.0f);
    gradeData->downwardZone().setAverage(downCount > 0 ? static_cast<float>(down / downCount) : 0.0f);
    gradeData->flatZone().setAverage(0.0f);
}
