/*
 * Fills a split's mean altitude, climb and descent from the session's positions, and widens the
 * model's altitude extremes as it goes. The item's position index must be set beforehand, because
 * it marks the end of the range; the previous split's index marks the beginning.
 */
#include "framework/analysis/KVFElevationSplitCalculation.h"

#include <algorithm>

#include "framework/analysis/KVFSplitCalculator.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSession.h"

void KVFElevationSplitCalculation::splitCalculatorCalculateSplitItemValuesWithLastLocationNewSplitLocationForSplitItem(
    KVFSplitCalculator& calculator, const std::shared_ptr<KVLocation>& lastLocation,
    const std::shared_ptr<KVLocation>& newSplitLocation, const std::shared_ptr<KVFSplitItem>& item) {
    const auto& session = calculator.session();
    if (!session || !newSplitLocation) return;
    const auto& points = session->locationArray();
    const int32_t end = item->gpsTraceIndex();
    if (end < 0 || static_cast<std::size_t>(end) >= points.size()) return;
    // Closed by the very first position, the split has no earlier ones to average, so it takes
    // that position's own figures.
    if (end == 0) {
        item->setElevation(newSplitLocation->altitude());
        item->setElevationGain(newSplitLocation->elevationGain());
        item->setElevationLoss(newSplitLocation->elevationLoss());
        return;
    }
    const auto& previous = calculator.lastSplitItem();
    const int32_t begin = previous ? std::max<int32_t>(previous->gpsTraceIndex(), 0) : 0;
    if (begin >= end) return;  // closed by the same position as the split before: nothing inside

    KVFSplitCalculatorModel& model = *calculator.model();
    double sum = 0;
    int32_t count = 0;
    // The end is left out and falls to the next split: from 10 to 15, positions 10 to 14 are
    // averaged, and no position counts twice.
    for (int32_t i = begin; i < end; ++i) {
        const auto& p = points[static_cast<std::size_t>(i)];
        if (!p || p->altitude() == KVFSplitItem::kNoElevation) continue;
        model.setMinElevation(std::min(model.minElevation(), p->altitude()));
        model.setMaxElevation(std::max(model.maxElevation(), p->altitude()));
        sum += p->altitude();
        ++count;
    }
    if (count > 0)
        item->setElevation(static_cast<float>(sum / count));
    else
        item->setElevation(previous ? previous->elevation() : 0.0f);
    // Gain and loss are running totals of the ride, so a split from 95 m to 120 m of gain climbed
    // 25 m. Without a last location the totals count from 0.
    item->setElevationGain(newSplitLocation->elevationGain() - (lastLocation ? lastLocation->elevationGain() : 0.0f));
    item->setElevationLoss(newSplitLocation->elevationLoss() - (lastLocation ? lastLocation->elevationLoss() : 0.0f));
}
