#pragma once
// Gives every trace point its altitude and keeps the ride's ascent and descent. Tile values win
// wherever they exist; otherwise the satellite altitude, shifted by the offset between the two
// sources measured when the tiles ran out, and only when its vertical accuracy is good enough.
// Altitudes are averaged over the last five and counted by the stateful calculator.
// Main thread only; the tile manager downloads on its own queue.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "framework/core/KVModule.h"
#include "framework/core/KVSessionAwareObject.h"
#include "framework/elevation/KVElevationCalculatorProtocol.h"
#include "framework/elevation/KVElevationTileManager.h"
#include "platform/location/Location.h"

class KVLocation;
class KVSession;

class KVElevationModule : public KVModule, public KVSessionAwareObject {
    KV_MODULE(KVElevationModule)
public:
    KVElevationModule();
    ~KVElevationModule() override;

    static bool elevationValid(float elevation) { return elevation != static_cast<float>(kUndefinedValue); }

    // The altitude of a new trace point (-32768 when none); records an elevation sample in the
    // current ride and updates its ascent and descent.
    float calculateElevationForLocation(const std::shared_ptr<KVLocation>& point);
    // Refreshes and answers the current altitude from a position that makes no trace point.
    float calculateElevationForCLLocation(const platform::Location& location);
    float averagedElevationForElevation(float elevation);
    bool isElevationAccuracyGood(double verticalAccuracy) const;

    const std::shared_ptr<KVElevationTileManager>& tileManager() const { return tileManager_; }

    // A new calculator with the threshold of the settings (each call a new one); the module
    // counts with the one last given to setElevationCalculator.
    std::shared_ptr<KVElevationCalculatorProtocol> elevationCalculator() const;
    void setElevationCalculator(std::shared_ptr<KVElevationCalculatorProtocol> c) { elevationCalculator_ = std::move(c); }
    const std::shared_ptr<KVElevationCalculatorProtocol>& activeElevationCalculator() const { return elevationCalculator_; }

    float gpsToElevationTileOffset() const { return gpsToElevationTileOffset_; }
    float currentElevation() const { return currentElevation_; }
    void setCurrentElevation(float e) { currentElevation_ = e; }
    int32_t currentElevationSource() const { return currentElevationSource_; }
    void setCurrentElevationSource(int32_t s) { currentElevationSource_ = s; }

    // The ride being recorded: the session module's current ride, unless a provider is set
    // (tests, harnesses); null outside a ride.
    static void setCurrentSessionProvider(std::function<std::shared_ptr<KVSession>()> provider);

    // Also points the tile downloads at the settings' relay address.
    void setSettings(std::shared_ptr<KVFrameworkSettings> settings) override;

    void sessionWillStart() override;
    void sessionDidResumeOld() override;
    // After a pause whose positions were not ridden, ascent and descent go on from the first
    // altitude after it: the climb of the stretch in between is not the ride's.
    void sessionResumed() override;
    void sessionReset() override;

private:
    std::shared_ptr<KVSession> currentSession() const;
    // A calculator that goes on counting from the ride's ascent and descent, with no reference.
    void continueCountingFromRide();

    std::shared_ptr<KVElevationTileManager> tileManager_;
    std::shared_ptr<KVElevationCalculatorProtocol> elevationCalculator_;
    float gpsToElevationTileOffset_ = static_cast<float>(kUndefinedValue);
    float currentElevation_ = static_cast<float>(kUndefinedValue);
    int32_t currentElevationSource_ = kElevationSourceNone;
    std::deque<float> elevationArray_;  // recent valid altitudes, at most five
};
