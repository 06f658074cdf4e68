#pragma once
// Rejects a location whose speed, derived from the distance and time to the last accepted
// location, rose faster than the acceleration limit of the settings. Slowing down always passes.
#include <memory>

#include "framework/core/KVFrameworkSettings.h"
#include "framework/speed/SpeedPlausibilityData.h"

class PositionBasedSpeedPlausibilityCheck {
public:
    bool checkPlausibility(const platform::LocationRef& location);
    void resetValidData();
    void setSettings(std::shared_ptr<KVGpsModuleSettings> settings) { settings_ = std::move(settings); }

    float getSpeed() const { return lastValidData_.speed; }
    bool isValid() const { return lastValidData_.valid; }
    // The next location will be taken without comparison (after creation or a reset).
    bool isFirstCheckPending() const { return firstCheck_; }
    const SpeedPlausibilityData& lastValidData() const { return lastValidData_; }

protected:
    // The first location after creation or reset is accepted and seeds the stored speed with
    // the reported one (0 when none is reported).
    bool acceptFirst(const platform::LocationRef& location);
    float limit() const;

    SpeedPlausibilityData lastValidData_;
    bool firstCheck_ = true;
    std::shared_ptr<KVGpsModuleSettings> settings_;
};
