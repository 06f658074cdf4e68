#pragma once
// Heart rate, wheel speed and cadence side by side ("sensorType" 0, 1, 2 of each sub-value):
// each shows its module's current value while that sensor is connected, and "-" otherwise
// (-1 handed to its formatter).
#include <cstdint>
#include <vector>

#include "app/grid/KVDataMultipleValueView.h"

class KVDataMultipleSensorValueView : public KVDataMultipleValueView {
public:
    static constexpr float kNoReading = -1;

    explicit KVDataMultipleSensorValueView(const platform::Value& properties);
    std::string className() const override { return "KVDataMultipleSensorValueView"; }

    const std::vector<std::int32_t>& sensorTypes() const { return sensorTypes_; }
    void notifyUpdate(const platform::Notification& notification) override;

private:
    std::vector<std::int32_t> sensorTypes_;
};
