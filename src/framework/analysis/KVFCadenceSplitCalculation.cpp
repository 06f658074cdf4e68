/*
 * Walks the session's cadence samples from the index stored on the previous split up to the new
 * split's overall duration, adding up time and crank turns between neighbours. The sums become the
 * item's cadence, zone and turns, while the model's cadence extremes widen on the way. The index
 * of the last sample taken is stored on the item for the next split, so splits have to be
 * calculated in ride order.
 */
#include "framework/analysis/KVFCadenceSplitCalculation.h"

#include <algorithm>

#include "framework/analysis/KVFAnalysisNumbers.h"
#include "framework/analysis/KVFCadenceZonesHelper.h"
#include "framework/analysis/KVFSplitCalculator.h"
#include "framework/records/KVSession.h"

void KVFCadenceSplitCalculation::splitCalculatorCalculateSplitItemValuesWithLastLocationNewSplitLocationForSplitItem(
    KVFSplitCalculator& calculator, const std::shared_ptr<KVLocation>&, const std::shared_ptr<KVLocation>&,
    const std::shared_ptr<KVFSplitItem>& item) {
    const auto& session = calculator.session();
    if (!session || session->cadenceArray().empty()) return;
    const auto& trace = session->cadenceArray();
    const auto& previousSplit = calculator.lastSplitItem();

    std::size_t start = 0;
    std::shared_ptr<KVCadence> previous;
    if (previousSplit && previousSplit->cadenceTraceIndex() >= 0) {
        start = static_cast<std::size_t>(previousSplit->cadenceTraceIndex());
        if (start < trace.size()) previous = trace[start];
    }
    const bool resumed = previous != nullptr;

    std::int64_t timeMs = 0;
    std::int64_t revolutions = 0;
    std::int64_t lastTaken = -1;
    KVFSplitCalculatorModel& model = *calculator.model();
    // When resuming, the first sample is compared with itself and adds 0 ms and 0 turns. It still
    // sets lastTaken, so a split without newer samples keeps its place in the trace.
    for (std::size_t i = start; i < trace.size(); ++i) {
        const auto& c = trace[i];
        if (!c) continue;
        if (c->duration() > item->overallDuration()) break;
        if (!previous) {
            if (c->cadence() >= 1) {
                timeMs += c->duration();
                revolutions += c->totalCrankRevolutions();
            }
        } else if (previous->cadence() >= 1) {
            // The turns are a running total. If it drops, say from 500 to 3, neither time nor
            // turns of that stretch count, and counting goes on from the new total.
            const std::int64_t r = static_cast<std::int64_t>(c->totalCrankRevolutions()) - previous->totalCrankRevolutions();
            if (r >= 0) {
                timeMs += static_cast<std::int64_t>(c->duration()) - previous->duration();
                revolutions += r;
                if (c->cadence() >= 1) {
                    model.setMinCadence(std::min(model.minCadence(), c->cadence()));
                    model.setMaxCadence(std::max(model.maxCadence(), c->cadence()));
                }
            }
        }
        previous = c;
        lastTaken = static_cast<std::int64_t>(i);
    }

    if (!resumed && lastTaken < 0) {  // the trace begins after this split
        item->setCadence(0);
        item->setCadenceZone(KVFCadenceZonesHelper::cadenceZoneForCadenceAndSession(0, session.get()));
        item->setSplitCrankRevolutions(0);
        item->setCadenceTraceIndex(-1);
        return;
    }
    item->setCadenceTraceIndex(static_cast<int32_t>(lastTaken));
    // No pedalling time leaves nothing to divide by, so the previous split's values carry on.
    if (timeMs == 0) {
        item->setCadence(previousSplit ? previousSplit->cadence() : 0);
        item->setCadenceZone(previousSplit ? previousSplit->cadenceZone() : 0);
        item->setSplitCrankRevolutions(previousSplit ? previousSplit->splitCrankRevolutions() : 0);
        return;
    }
    // 45 turns in 30000 ms are 45 / 0.5 min = 90 rpm.
    int32_t cadence = kvanalysis::saturatedInt32(static_cast<double>(revolutions) / (static_cast<double>(timeMs) / 1000.0 / 60.0));
    if (cadence >= kImplausibleCadence) cadence = previousSplit ? previousSplit->cadence() : 0;
    item->setCadence(cadence);
    item->setCadenceZone(KVFCadenceZonesHelper::cadenceZoneForCadenceAndSession(cadence, session.get()));
    item->setSplitCrankRevolutions(kvanalysis::saturatedInt32(static_cast<double>(revolutions)));
}
