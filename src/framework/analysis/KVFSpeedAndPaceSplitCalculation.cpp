/*
 * Derives speed and pace from a split's length and moving time, then updates the model's extremes
 * and hands on the fastest and slowest marks. The former holder loses its mark before the new one
 * is recorded, so a run ends with at most one split of each kind.
 */
#include "framework/analysis/KVFSpeedAndPaceSplitCalculation.h"

#include <algorithm>

#include "framework/analysis/KVFSplitCalculator.h"

void KVFSpeedAndPaceSplitCalculation::splitCalculatorCalculateSplitItemValuesWithLastLocationNewSplitLocationForSplitItem(
    KVFSplitCalculator& calculator, const std::shared_ptr<KVLocation>&, const std::shared_ptr<KVLocation>&,
    const std::shared_ptr<KVFSplitItem>& item) {
    if (item->splitDuration() <= 0) return;
    // Milliseconds, not whole seconds: a 100 m split in 25.999 s is 3.85 m/s, not 4.
    const float speed = item->splitDistance() / (static_cast<float>(item->splitDuration()) / 1000.0f);
    const float pace = 1.0f / speed;
    item->setSpeed(speed);
    item->setPace(pace);

    KVFSplitCalculatorModel& model = *calculator.model();
    model.setMinPace(std::min(model.minPace(), pace));
    model.setMaxPace(std::max(model.maxPace(), pace));
    // The minimum starts at the largest float and the maximum at its negative, so the first
    // measured split becomes both slowest and fastest; hence two separate tests.
    if (speed < model.minSpeed()) {  // strictly: a tie keeps the earlier split
        model.setMinSpeed(speed);
        if (model.slowestSplitItem()) model.slowestSplitItem()->setIsSlowestSplit(false);
        item->setIsSlowestSplit(true);
        model.setSlowestSplitItem(item);
    }
    if (speed > model.maxSpeed()) {
        model.setMaxSpeed(speed);
        if (model.fastestSplitItem()) model.fastestSplitItem()->setIsFastestSplit(false);
        item->setIsFastestSplit(true);
        model.setFastestSplitItem(item);
    }
}
