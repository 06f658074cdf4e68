/*
 * Drives one invented sensor through its connection states and then feeds it made-up readings.
 * beginBeatttt() schedules itself on the main loop and picks its next step from the sensor's own
 * status, so the sensor object holds the state of the sequence. Its last pass starts a repeating
 * timer, whose ticks change the sensor's value and post it as new data. The walk's direction, the
 * bounds and the revolution count live in the listener between ticks.
 */
#include "framework/sensors/KVSimulatorSensorListener.h"

#include <random>

#include "framework/core/KVNotifications.h"
#include "framework/sensors/KVSensorModuleSupport.h"

namespace {

struct Bounds {
    float min, max;
    std::optional<float> constant;
};

Bounds boundsFor(std::int32_t type) {
    switch (type) {
        case KVSensor::kTypeHeartRate: return {30, 220, 142.0f};
        case KVSensor::kTypeWheelSpeed: return {60, 300, 188.08957f};
        case KVSensor::kTypeCadence: return {0, 130, 91.0f};
        default: return {0, 0, std::nullopt};
    }
}

}  // namespace

std::shared_ptr<KVSimulatorSensorListener> KVSimulatorSensorListener::initWithSensorType(std::int32_t sensorType) {
    return std::make_shared<KVSimulatorSensorListener>(sensorType);
}

KVSimulatorSensorListener::KVSimulatorSensorListener(std::int32_t sensorType) : sensor_(std::make_shared<KVSensor>()) {
    sensor_->setSensorType(sensorType);
    sensor_->setSensorStatus(KVSensor::kStatusNotConnected);
    const Bounds b = boundsFor(sensorType);
    minValue_ = b.min;
    maxValue_ = b.max;
    // The engine is shared, so copies of the function draw from one sequence instead of each
    // repeating the same numbers.
    auto engine = std::make_shared<std::mt19937>(std::random_device{}());
    random_ = [engine] { return static_cast<std::int32_t>((*engine)()); };
}

KVSimulatorSensorListener::~KVSimulatorSensorListener() {
    // The timer and the delayed calls capture a bare this, so both must be ended before the object
    // goes.
    if (generateTimer_) generateTimer_->invalidate();
    platform::MainLoop::main().cancelAll(this);
}

std::optional<float> KVSimulatorSensorListener::constantValue() const { return boundsFor(sensor_->sensorType()).constant; }

void KVSimulatorSensorListener::startListening() {
    platform::MainLoop::main().callAfter(kFirstStepSeconds, this, [this] { beginBeatttt(); });
}

void KVSimulatorSensorListener::beginBeatttt() {
    auto& loop = platform::MainLoop::main();
    switch (sensor_->sensorStatus()) {
        case KVSensor::kStatusNotConnected:
            sensor_->setSensorStatus(KVSensor::kStatusListening);
            postSensorNotification(kNotifySensorStatusChangedForSensor, sensor_);
            loop.callAfter(kListeningSeconds, this, [this] { beginBeatttt(); });
            break;
        case KVSensor::kStatusListening:
            sensor_->setSensorStatus(KVSensor::kStatusConnected);
            postSensorNotification(kNotifySensorStatusChangedForSensor, sensor_);
            loop.callAfter(kConnectedSeconds, this, [this] { beginBeatttt(); });
            break;
        default:
            // This pass comes a second after the sensor became connected and announces that status
            // once more. startListening() on a connected sensor also ends up here, so the old
            // timer is ended first; otherwise two timers would generate readings.
            postSensorNotification(kNotifySensorStatusChangedForSensor, sensor_);
            loop.callAfter(kConnectedSeconds, this, [this] { setAverageSensorValue(); });
            if (generateTimer_) generateTimer_->invalidate();
            generateTimer_ = platform::Timer::scheduled(kGenerateSeconds, true, [this] { generateHeartBeatttt(); });
            break;
    }
}

void KVSimulatorSensorListener::setAverageSensorValue() { sensor_->setCurrentSensorValue((minValue_ + maxValue_) / 2.0f); }

void KVSimulatorSensorListener::generateHeartBeatttt() {
    if (simulatorType_ == 1) {
        // A type without a constant keeps its value, yet the tick is still announced. The
        // revolution count stands still in this mode.
        if (auto constant = constantValue()) sensor_->setCurrentSensorValue(*constant);
    } else {
        // The unsigned cast keeps the remainder in 0..99, so about 30 ticks in 100 turn the walk
        // round. A plain signed remainder could be negative and would always pass the test.
        if (static_cast<std::uint32_t>(random_()) % 100 < static_cast<std::uint32_t>(kFlipChancePercent))
            directionIsUp_ = !directionIsUp_;
        nextRoll();
        rollAdditionalValues();
    }
    postSensorNotification(kNotifyNewDataForSensor, sensor_);
}

void KVSimulatorSensorListener::nextRoll() {
    for (int roll = 0; roll < kMaxRolls; ++roll) {
        // The remainder takes the sign of the random number, so the direction is a sign applied to
        // it and not a promise: -7 gives -1, and an upward walk at 125 moves to 124.
        const std::int32_t step = random_() % 6;  // -5..5
        float value = sensor_->currentSensorValue() + static_cast<float>(directionIsUp_ ? step : -step);
        if (value <= minValue_) {
            value = minValue_;
            directionIsUp_ = true;
        } else if (value >= maxValue_) {
            value = maxValue_;
            directionIsUp_ = false;
        } else {
            sensor_->setCurrentSensorValue(value);
            return;
        }
        // At 218 going up, a step of 4 is held at 220 and turns the walk down; a following step of
        // 3 gives 217 and ends the loop. With bounds 0..0 every roll lands on a bound, so the roll
        // limit is what ends it.
        sensor_->setCurrentSensorValue(value);  // on a bound: roll again from there
    }
}

void KVSimulatorSensorListener::rollAdditionalValues() {
    const char* key = sensor_->sensorType() == KVSensor::kTypeWheelSpeed ? kAdditionalSensorValuesKeyAccumulatedWheelRevolutions
                      : sensor_->sensorType() == KVSensor::kTypeCadence  ? kAdditionalSensorValuesKeyAccumulatedCrankRevolutions
                                                                         : nullptr;
    if (!key) return;
    // Adds 0 to 9 per tick; the unsigned cast keeps the running total from going backwards.
    additionalValue_ += static_cast<std::uint32_t>(random_()) % 10;
    sensor_->setAdditionalSensorValue(key, platform::Value(additionalValue_));
}
