/*
 * Reads the current value straight from the module behind each configured sensor type and queues
 * it for display through the base class. A refresh first lets the base mark the units, then hands
 * over the readings by index; the labels change at the next layout pass. The sensor types run
 * parallel to the base's sub-values.
 */
#include "app/grid/KVDataMultipleSensorValueView.h"

#include <optional>

#include "framework/sensors/KVCadenceModule.h"
#include "framework/sensors/KVHeartrateModule.h"
#include "framework/sensors/KVSensor.h"
#include "framework/speed/KVSpeedModule.h"

namespace {

template <class Module>
bool sensorConnected(const Module* module) {
    // The module may be absent or have no active sensor; both count as not connected.
    return module && module->activeSensor() && module->activeSensor()->sensorStatus() == KVSensor::kStatusConnected;
}

// The sub-value of a sensor type: its reading, -1 while not connected, none for other types.
std::optional<float> readingOfSensorType(std::int32_t type) {
    switch (type) {
    case KVSensor::kTypeHeartRate: {
        const auto* m = KVModuleClass::instancePointer<KVHeartrateModule>();
        return sensorConnected(m) ? static_cast<float>(m->currentHeartrate()) : KVDataMultipleSensorValueView::kNoReading;
    }
    case KVSensor::kTypeCadence: {
        const auto* m = KVModuleClass::instancePointer<KVCadenceModule>();
        return sensorConnected(m) ? static_cast<float>(m->currentCadence()) : KVDataMultipleSensorValueView::kNoReading;
    }
    case KVSensor::kTypeWheelSpeed: {
        const auto* m = KVModuleClass::instancePointer<KVSpeedModule>();
        return sensorConnected(m) ? m->currentSpeed() : KVDataMultipleSensorValueView::kNoReading;
    }
    // An unknown type has no reading, so the refresh leaves that sub-value's number as it is.
    default:
        return std::nullopt;
    }
}

}  // namespace

KVDataMultipleSensorValueView::KVDataMultipleSensorValueView(const platform::Value& properties)
    : KVDataMultipleValueView(properties) {
    // One type is kept per element, in the order in which the base constructor added its
    // sub-values, so one index serves both lists.
    if (const auto* values = properties["dataValues"].asArray())
        for (const auto& element : *values) sensorTypes_.push_back(static_cast<std::int32_t>(element["sensorType"].toInt()));
    for (const auto& unit : unitLabels()) {
        unit->setTextColor(textColor());
        unit->setFont(ui::Font::system(unit->font().size()));
    }
    // What the sensors read now: a sensor that never reports (none of its kind) reads "-" from
    // the start, not the number a cell starts with.
    refreshSubValues(kAllSubValues);
}

void KVDataMultipleSensorValueView::refreshSubValues(SubValues which) {
    KVDataMultipleValueView::refreshSubValues(which);
    // A sub-value added later through the base has no sensor type and is passed over here.
    const std::size_t n = std::min(sensorTypes_.size(), subValueCount());
    for (std::size_t i = 0; i < n; ++i)
        if (includes(which, i))
            if (auto reading = readingOfSensorType(sensorTypes_[i])) showSubValue(i, *reading);
}
