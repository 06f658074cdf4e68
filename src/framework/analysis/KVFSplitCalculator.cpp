/*
 * Walks a ride's positions, places split points between them and lets the added calculations fill
 * one item per split. calculateSplitsForSession resets the state, feeds each position to the step
 * method, then runs the finishing calls. The step method leans on three pointers:
 * lastSplitGpsData_ and lastSplitItem_ describe the last closed split, lastValue_ the position or
 * split point from which the next interpolation starts. The calculations read the same state
 * through the calculator, and they have to be added before a run to take part in it.
 */
#include "framework/analysis/KVFSplitCalculator.h"

#include <cmath>

#include "framework/analysis/KVFAnalysisNumbers.h"
#include "framework/analysis/KVFCadenceSplitCalculation.h"
#include "framework/analysis/KVFElevationSplitCalculation.h"
#include "framework/analysis/KVFGradeSplitCalculation.h"
#include "framework/analysis/KVFHeartRateSplitCalculation.h"
#include "framework/analysis/KVFSpeedAndPaceSplitCalculation.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSession.h"

KVFSplitCalculator::KVFSplitCalculator(float splitDistance) : minimumSplitDistance_(splitDistance) {
    delegates_.reserve(5);
}

std::vector<KVFSplitCalculationClass> KVFSplitCalculator::allSplitCalculations() {
    return {KVFSplitCalculationClass::of<KVFSpeedAndPaceSplitCalculation>(),
            KVFSplitCalculationClass::of<KVFElevationSplitCalculation>(),
            KVFSplitCalculationClass::of<KVFGradeSplitCalculation>(),
            KVFSplitCalculationClass::of<KVFHeartRateSplitCalculation>(),
            KVFSplitCalculationClass::of<KVFCadenceSplitCalculation>()};
}

void KVFSplitCalculator::addCalculations(const std::vector<KVFSplitCalculationClass>& classes) {
    for (const auto& cls : classes) {
        auto calculation = cls.make();
        if (!calculation) continue;
        // A calculation whose needs are not met by those already in delegates_ is left out without
        // a message, so grade listed ahead of elevation yields a run without grades.
        if (auto needed = calculation->dependencyClasses()) {
            std::size_t present = 0;
            for (const auto& added : delegates_) {
                for (const auto& dependency : *needed)
                    if (dependency.isKindOfClass(*added)) {
                        ++present;
                        break;
                    }
            }
            if (present != needed->size()) continue;
        }
        delegates_.push_back(std::move(calculation));
    }
}

void KVFSplitCalculator::configureWithSplitDistance(float splitDistance) {
    minimumSplitDistance_ = splitDistance;
    model_ = std::make_shared<KVFSplitCalculatorModel>();
    // The pointers are cleared along with the model: a leftover lastSplitItem_ would set the next
    // ride's first split target beyond the old ride's last split.
    session_.reset();
    lastSplitGpsData_.reset();
    lastSplitItem_.reset();
    lastValue_.reset();
}

void KVFSplitCalculator::reset() { configureWithSplitDistance(minimumSplitDistance_); }

void KVFSplitCalculator::calculateSplitsForSession(const std::shared_ptr<KVSession>& session) {
    if (!session) return;
    reset();
    // Set after the reset, which clears it; the heart-rate calculation reads trace and zone
    // borders from this ride.
    session_ = session;
    const auto& points = session->locationArray();
    const std::size_t count = points.size();
    for (std::size_t i = 0; i < count; ++i)
        calculateSplitWithNewLocationGpsTraceIndexIsLastLocation(points[i], kvanalysis::saturatedInt32(static_cast<double>(i)),
                                                                 i + 1 == count);
    for (const auto& calculation : delegates_)
        calculation->splitCalculatorDidFinishCalculationWithSplitItems(*this, model_->splitItems());
    session->setGradeData(model_->gradeData());
}

void KVFSplitCalculator::calculateSplitWithNewLocationGpsTraceIndexIsLastLocation(
    const std::shared_ptr<KVLocation>& location, int32_t gpsTraceIndex, bool) {
    if (!location || gpsTraceIndex < 0) return;
    // A length that is not a positive number would never let the split loop end.
    if (!(minimumSplitDistance_ > 0) || !std::isfinite(minimumSplitDistance_)) return;
    const float start = lastSplitGpsData_ ? lastSplitGpsData_->distanceInMeter() : 0.0f;
    float d = location->distanceInMeter() - start;
    if (!(d >= minimumSplitDistance_)) {
        lastValue_ = location;
        return;
    }
    if (!lastValue_) {  // the first position never closes a split
        lastValue_ = location;
        return;
    }
    // No moving time has passed since lastValue_. The position is dropped and lastValue_ stays, so
    // its distance is picked up by the next position with a different time.
    if (location->sessionDurationInMilliseconds() == lastValue_->sessionDurationInMilliseconds()) return;

    // With 100 m splits, the last one ending at 200 m, lastValue_ at 280 m and a position at 450
    // m, d is 250: the loop closes splits at 300 m and 400 m, then leaves d at 50 and lastValue_
    // at 450 m. Both items get the same trace index.
    while (d >= minimumSplitDistance_) {
        const float previousEnd = lastSplitGpsData_ ? lastSplitGpsData_->distanceInMeter() : 0.0f;
        auto splitPoint = d == minimumSplitDistance_ ? location : interpolatedSplitLocation(*lastValue_, *location);
        // Far out, a float distance no longer grows by one split length: stop rather than spin.
        if (!(splitPoint->distanceInMeter() > previousEnd) && lastSplitGpsData_) break;
        auto item = createNewSplitItemWithNewSplitLocationGpsTraceIndex(splitPoint, gpsTraceIndex);
        model_->addSplitItem(item);
        // These move on only after the item is finished, since its length, its time and the
        // resumed heart-rate index come from the previous split.
        lastSplitGpsData_ = splitPoint;
        lastSplitItem_ = item;
        d = location->distanceInMeter() - splitPoint->distanceInMeter();
        lastValue_ = d >= minimumSplitDistance_ ? splitPoint : location;
    }
}

// The point at the next split's distance on the straight between `from` and `to`, timed as if
// the rider went at constant speed between them. Altitude, accuracies and speed stay `to`'s;
// ascent and descent stay `from`'s.
std::shared_ptr<KVLocation> KVFSplitCalculator::interpolatedSplitLocation(const KVLocation& from,
                                                                          const KVLocation& to) const {
    // From 280 m at 70000 ms to 450 m at 104000 ms with target 300 m: 20 of 170 m, so 4000 of
    // 34000 ms, and the split point lies at 74000 ms.
    const double target = (lastSplitItem_ ? static_cast<double>(lastSplitItem_->overallDistance()) : 0.0) +
                          static_cast<double>(minimumSplitDistance_);
    const double along = target - static_cast<double>(from.distanceInMeter());
    const double span = static_cast<double>(to.distanceInMeter()) - static_cast<double>(from.distanceInMeter());
    const double fraction = along / span;  // span > 0: `to` lies at or beyond the target, `from` before it
    const double elapsedMs =
        fraction * (static_cast<double>(to.sessionDurationInMilliseconds()) - from.sessionDurationInMilliseconds());

    // A copy, because `to` belongs to the ride's trace and must keep its values.
    auto s = to.copyObject();
    s->setSessionDurationInMilliseconds(kvanalysis::saturatedInt32(std::round(from.sessionDurationInMilliseconds() + elapsedMs)));
    s->setDistanceInMeter(static_cast<float>(target));
    const std::int64_t offsetMs = kvanalysis::saturatedInt64(elapsedMs);
    s->setUnixTimeStampInMilliseconds(from.unixTimeStampInMilliseconds() + offsetMs);
    s->setGpsUnixTimeStampInMilliseconds(from.gpsUnixTimeStampInMilliseconds() + offsetMs);
    // When one gap closes several splits, each interpolated point repeats these figures; the climb
    // across the gap first arrives with `to` itself.
    s->setElevationGain(from.elevationGain());
    s->setElevationLoss(from.elevationLoss());
    s->setLongitude(static_cast<float>(from.longitude() + fraction * (static_cast<double>(to.longitude()) - from.longitude())));
    s->setLatitude(static_cast<float>(from.latitude() + fraction * (static_cast<double>(to.latitude()) - from.latitude())));
    return s;
}

std::shared_ptr<KVFSplitItem> KVFSplitCalculator::createNewSplitItemWithNewSplitLocationGpsTraceIndex(
    const std::shared_ptr<KVLocation>& splitLocation, int32_t gpsTraceIndex) {
    auto item = std::make_shared<KVFSplitItem>();
    // The first split counts from 0 m and 0 ms, not from the ride's first position.
    const float startDistance = lastSplitGpsData_ ? lastSplitGpsData_->distanceInMeter() : 0.0f;
    const std::int64_t startDuration = lastSplitGpsData_ ? lastSplitGpsData_->sessionDurationInMilliseconds() : 0;
    item->setSplitDistance(splitLocation->distanceInMeter() - startDistance);
    item->setSplitDuration(kvanalysis::saturatedInt32(static_cast<double>(splitLocation->sessionDurationInMilliseconds() - startDuration)));
    item->setOverallDistance(splitLocation->distanceInMeter());
    item->setOverallDuration(splitLocation->sessionDurationInMilliseconds());
    item->setReferenceLocation(splitLocation);
    item->setGpsTraceIndex(gpsTraceIndex);
    // Runs after the fields above are set: speed divides by the split duration, and heart rate
    // stops at the overall duration.
    for (const auto& calculation : delegates_)
        calculation->splitCalculatorCalculateSplitItemValuesWithLastLocationNewSplitLocationForSplitItem(
            *this, lastSplitGpsData_, splitLocation, item);
    return item;
}
