#pragma once
// A sensor that invents its readings, for trying the screens and modules without a sensor:
// heart rate, wheel speed (revolutions per minute) or cadence. Nothing in the application makes
// one. After startListening it goes from not connected to listening (1 s) to connected (2 s
// later), sets the middle of its bounds a second after that and then, every 2 s, either a
// random walk inside its bounds or (simulatorType 1) a constant value, each announced as new
// data. Wheel and cadence sensors also count revolutions in their extra values.
//
//   type            bounds     middle   constant
//   0 heart rate    30..220    125      142
//   1 wheel speed   60..300    180      188.08957
//   2 cadence       0..130     65       91
//   others          0..0       0        none
//
// The random source can be fixed (tests); by default it is seeded at random. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "framework/sensors/KVSensor.h"
#include "platform/MainLoop.h"

class KVSimulatorSensorListener : public std::enable_shared_from_this<KVSimulatorSensorListener> {
public:
    // A signed 32-bit random number (a remainder of it may be negative).
    using RandomSource = std::function<std::int32_t()>;

    static constexpr double kFirstStepSeconds = 1.0;
    static constexpr double kListeningSeconds = 2.0;
    static constexpr double kConnectedSeconds = 1.0;
    static constexpr double kGenerateSeconds = 2.0;
    static constexpr int kFlipChancePercent = 30;
    // A walk that keeps landing on a bound stops there instead of rolling for ever.
    static constexpr int kMaxRolls = 64;

    static std::shared_ptr<KVSimulatorSensorListener> initWithSensorType(std::int32_t sensorType);
    explicit KVSimulatorSensorListener(std::int32_t sensorType);
    ~KVSimulatorSensorListener();

    void setRandomSource(RandomSource source) { random_ = std::move(source); }

    void startListening();
    void beginBeatttt();
    void generateHeartBeatttt();
    void setAverageSensorValue();
    void nextRoll();
    void rollAdditionalValues();

    std::int32_t simulatorType() const { return simulatorType_; }
    void setSimulatorType(std::int32_t type) { simulatorType_ = type; }
    const std::shared_ptr<KVSensor>& sensor() const { return sensor_; }
    bool directionIsUp() const { return directionIsUp_; }
    float minValue() const { return minValue_; }
    float maxValue() const { return maxValue_; }
    std::int64_t additionalValue() const { return additionalValue_; }
    // The constant of simulatorType 1; none for types without one.
    std::optional<float> constantValue() const;

private:
    std::shared_ptr<KVSensor> sensor_;
    bool directionIsUp_ = true;
    float minValue_ = 0, maxValue_ = 0;
    std::int64_t additionalValue_ = 0;
    std::int32_t simulatorType_ = 0;
    RandomSource random_;
    std::shared_ptr<platform::Timer> generateTimer_;
};
