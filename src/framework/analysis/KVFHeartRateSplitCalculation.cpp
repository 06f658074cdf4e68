/*
 * Averages the heart-rate trace over one split, walking from the sample index kept in the previous
 * split item to the first sample past the split's end. Mean, zone and stop index go into the item,
 * single-sample extremes into the model.
 */
#include "framework/analysis/KVFHeartRateSplitCalculation.h"

#include <algorithm>

#include "framework/analysis/KVFAnalysisNumbers.h"
#include "framework/analysis/KVFHeartRateZonesHelper.h"
#include "framework/analysis/KVFSplitCalculator.h"
#include "framework/records/KVSession.h"

void KVFHeartRateSplitCalculation::splitCalculatorCalculateSplitItemValuesWithLastLocationNewSplitLocationForSplitItem(
    KVFSplitCalculator& calculator, const std::shared_ptr<KVLocation>&, const std::shared_ptr<KVLocation>&,
    const std::shared_ptr<KVFSplitItem>& item) {
    const auto& session = calculator.session();
    if (!session || session->heartrateArray().empty()) return;
    const auto& trace = session->heartrateArray();
    const auto& previous = calculator.lastSplitItem();
    const std::size_t start = previous ? static_cast<std::size_t>(std::max(previous->heartRateTraceIndex(), 0)) : 0;

    double weightedSum = 0;
    std::int64_t validMs = 0;
    std::int64_t lastVisited = -1;
    KVFSplitCalculatorModel& model = *calculator.model();
    // When samples are sparse, the resume sample may already lie past this split's end; the split
    // then has none of its own.
    if (start < trace.size() && trace[start] && trace[start]->duration() <= item->overallDuration()) {
        // The sample the previous split stopped at was counted there; in the first split the
        // first sample stands for the time since the start.
        std::int64_t previousMs = previous ? trace[start]->duration() : 0;
        for (std::size_t i = start; i < trace.size(); ++i) {
            const auto& sample = trace[i];
            if (!sample) continue;
            const std::int64_t weight = sample->duration() - previousMs;
            previousMs = sample->duration();
            // A reading of 0 drops out with its time: previousMs has already moved on, so the next
            // sample does not inherit the gap.
            if (sample->heartrate() > 0) {
                weightedSum += static_cast<double>(weight) * sample->heartrate();
                validMs += weight;
                model.setMinHeartRate(std::min(model.minHeartRate(), sample->heartrate()));
                model.setMaxHeartRate(std::max(model.maxHeartRate(), sample->heartrate()));
            }
            lastVisited = static_cast<std::int64_t>(i);
            // The sample crossing the end counts in full here: in a first split ending at 15 s,
            // 120 bpm at 10 s and 140 bpm at 20 s give 130.
            if (sample->duration() > item->overallDuration()) break;
        }
    }
    // Keeping the old index lets the next split try again from the same sample.
    if (validMs < 1) {
        item->setHeartRate(previous ? previous->heartRate() : 0);
        item->setHeartRateZone(previous ? previous->heartRateZone() : 0);
        item->setHeartRateTraceIndex(previous ? previous->heartRateTraceIndex() : 0);
        return;
    }
    const int32_t heartRate = kvanalysis::saturatedInt32(weightedSum / static_cast<double>(validMs));
    item->setHeartRate(heartRate);
    item->setHeartRateZone(KVFHeartRateZonesHelper::heartRateZoneForHeartRateAndSession(heartRate, session.get()));
    item->setHeartRateTraceIndex(static_cast<int32_t>(lastVisited));
}
