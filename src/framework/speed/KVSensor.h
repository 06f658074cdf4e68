/*
 * Holds the latest type, status, value and signal strength of a sensor as plain numbers; the
 * setters store what they are given, without range checks or notifications.
 */
#pragma once
// One live sensor as the speed, distance and sensor modules see it.
#include <cstdint>

class KVSensor {
public:
    static constexpr int32_t kTypeHeartRate = 0, kTypeWheelSpeed = 1, kTypeCadence = 2;
    static constexpr int32_t kStatusNotConnected = 0, kStatusListening = 1, kStatusConnected = 2;

    int32_t sensorType() const { return sensorType_; }
    void setSensorType(int32_t v) { sensorType_ = v; }
    int32_t sensorStatus() const { return sensorStatus_; }
    void setSensorStatus(int32_t v) { sensorStatus_ = v; }
    float currentValue() const { return currentValue_; }
    void setCurrentValue(float v) { currentValue_ = v; }
    float signalStrength() const { return signalStrength_; }
    void setSignalStrength(float v) { signalStrength_ = v; }

private:
    // A new sensor counts as a wheel-speed sensor until setSensorType() says otherwise.
    int32_t sensorType_ = kTypeWheelSpeed;
    int32_t sensorStatus_ = kStatusNotConnected;
    float currentValue_ = 0;
    float signalStrength_ = 0;
};
