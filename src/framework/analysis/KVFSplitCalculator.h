#pragma once
// Cuts a stored ride into splits of a fixed length and runs the split calculations on each.
// Made through the framework delegate's newSplitCalculator (100 m, five calculations); the
// ride detail runs calculateSplitsForSession on its background load and reads model()
// afterwards. One thread at a time; no locks.
//
// A run walks the ride's positions once. A split point lies exactly one split length beyond
// the previous one, interpolated between the two positions around it; one long gap between
// positions can close several splits. The rest of the ride after the last whole split makes
// no split. Each run replaces the model object, so a holder of the previous model keeps it.
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/analysis/KVFSplitCalculationProtocol.h"
#include "framework/analysis/KVFSplitCalculatorModel.h"

class KVLocation;
class KVSession;

class KVFSplitCalculator {
public:
    static constexpr float kDefaultSplitDistance = 100.0f;  // m

    KVFSplitCalculator() : KVFSplitCalculator(kDefaultSplitDistance) {}
    explicit KVFSplitCalculator(float splitDistance);  // m

    // Speed and pace, elevation, grade, heart rate, cadence: every calculation, in an order
    // that puts each after what it needs.
    static std::vector<KVFSplitCalculationClass> allSplitCalculations();

    // Makes each class in order and appends it unless it needs a calculation not yet added.
    void addCalculations(const std::vector<KVFSplitCalculationClass>& classes);

    // The whole run: reset, every position in order, the finishing steps, then the ride gets
    // the run's grade statistics (also when no split came out). A null ride does nothing.
    void calculateSplitsForSession(const std::shared_ptr<KVSession>& session);

    // A fresh model and cleared split state; length and calculations stay.
    void reset();
    void configureWithSplitDistance(float splitDistance);

    // One step of a run: feeds position `location` (index `gpsTraceIndex` in the ride's trace).
    // The last-position flag changes nothing.
    void calculateSplitWithNewLocationGpsTraceIndexIsLastLocation(const std::shared_ptr<KVLocation>& location,
                                                                  int32_t gpsTraceIndex, bool isLastLocation);
    // Makes the item for split point `splitLocation`, runs every calculation on it; the caller
    // appends it.
    std::shared_ptr<KVFSplitItem> createNewSplitItemWithNewSplitLocationGpsTraceIndex(
        const std::shared_ptr<KVLocation>& splitLocation, int32_t gpsTraceIndex);

    const std::vector<std::shared_ptr<KVFSplitCalculationProtocol>>& delegates() const { return delegates_; }
    const std::shared_ptr<KVFSplitCalculatorModel>& model() const { return model_; }
    float minimumSplitDistance() const { return minimumSplitDistance_; }
    float splitDistance() const { return minimumSplitDistance_; }
    const std::shared_ptr<KVSession>& session() const { return session_; }
    // where the last split ended; the last split made; where the next interpolation starts
    const std::shared_ptr<KVLocation>& lastSplitGpsData() const { return lastSplitGpsData_; }
    const std::shared_ptr<KVFSplitItem>& lastSplitItem() const { return lastSplitItem_; }
    const std::shared_ptr<KVLocation>& lastValue() const { return lastValue_; }

private:
    std::shared_ptr<KVLocation> interpolatedSplitLocation(const KVLocation& from, const KVLocation& to) const;

    std::vector<std::shared_ptr<KVFSplitCalculationProtocol>> delegates_;
    std::shared_ptr<KVFSplitCalculatorModel> model_ = std::make_shared<KVFSplitCalculatorModel>();
    float minimumSplitDistance_ = kDefaultSplitDistance;
    std::shared_ptr<KVSession> session_;
    std::shared_ptr<KVLocation> lastSplitGpsData_;
    std::shared_ptr<KVFSplitItem> lastSplitItem_;
    std::shared_ptr<KVLocation> lastValue_;
};
