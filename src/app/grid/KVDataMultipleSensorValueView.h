#pragma once
// Heart rate, wheel speed and cadence side by side ("sensorType" 0, 1, 2 of each sub-value):
// each shows its module's current value while that sensor is connected, and "-" otherwise
// (-1 handed to its formatter). A notification reads again only the sub-values listening to it.
#include <cstdint>
#include <vector>

#include "app/grid/KVDataMultipleValueView.h"

class KVDataMultipleSensorValueView : public KVDataMultipleValueView {
public:
    static constexpr float kNoReading = -1;

    explicit KVDataMultipleSensorValueView(const platform::Value& properties);
    std::string className() const override { return "KVDataMultipleSensorValueView"; }

    const std::vector<std::int32_t>& sensorTypes() const { return sensorTypes_; }

protected:
    void refreshSubValues(SubValues which) override;

private:
    std::vector<std::int32_t> sensorTypes_;
};
