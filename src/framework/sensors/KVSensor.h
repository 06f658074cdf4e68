#pragma once
// One live sensor as the rest of the system sees it: its kind, latest reading, connection
// status, signal strength, device number, extra values and hardware identity. Only listeners
// create and change sensors (on the main thread); everyone else reads them from the two sensor
// notifications, which carry the sensor itself: a handler reads the fields as they are when it
// runs, and may hold the sensor and compare it by identity.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "framework/records/KVSensorHardwareInfo.h"
#include "platform/Value.h"

// Keys of additionalSensorValues.
inline constexpr char kAdditionalSensorValuesKeyAccumulatedWheelRevolutions[] = "accumWheelRevolutions";
inline constexpr char kAdditionalSensorValuesKeyAccumulatedCrankRevolutions[] = "accumCrankRevolutions";
inline constexpr char kAdditionalSensorValuesKeyDistance[] = "distance";
inline constexpr char kAdditionalSensorValuesKeySpeed[] = "speed";
inline constexpr char kAdditionalSensorValuesKeyCadence[] = "cadence";

class KVSensor {
public:
    static constexpr int32_t kTypeHeartRate = 0, kTypeWheelSpeed = 1, kTypeCadence = 2, kTypeStride = 3;
    static constexpr int32_t kStatusNotConnected = 0, kStatusListening = 1, kStatusConnected = 2;

    // "not connected", "listening", "connected", else "unknown status".
    static std::string stringForSensorStatus(int32_t status);

    int32_t sensorType() const { return sensorType_; }
    void setSensorType(int32_t v) { sensorType_ = v; }
    // Beats per minute, wheel or crank revolutions per minute, or strides; 0: no valid reading.
    float currentSensorValue() const { return currentSensorValue_; }
    void setCurrentSensorValue(float v) { currentSensorValue_ = v; }
    int32_t sensorStatus() const { return sensorStatus_; }
    void setSensorStatus(int32_t v) { sensorStatus_ = v; }
    // Its scale is the listener's; 0 whenever the status is not connected.
    float signalStrength() const { return signalStrength_; }
    void setSignalStrength(float v) { signalStrength_ = v; }
    const std::optional<int64_t>& deviceId() const { return deviceId_; }
    void setDeviceId(std::optional<int64_t> v) { deviceId_ = v; }
    // A dictionary (text key to number) replaced whole on every reading, or null.
    const platform::Value& additionalSensorValues() const { return additionalSensorValues_; }
    void setAdditionalSensorValues(platform::Value v) { additionalSensorValues_ = std::move(v); }
    // The same as setting a one-entry dictionary {key: value}; a dictionary that holds only that
    // key already is changed in place (a wheel or crank reading every 2 s makes no new one).
    void setAdditionalSensorValue(const char* key, platform::Value value) {
        if (auto* d = additionalSensorValues_.asDictionary(); d && d->size() == 1 && d->begin()->first == key) {
            d->begin()->second = std::move(value);
            return;
        }
        platform::Dictionary d;
        d.emplace(key, std::move(value));
        additionalSensorValues_ = platform::Value(std::move(d));
    }
    // The named extra value as a signed 32-bit integer (counters wrap), 0 when missing.
    int32_t additionalInt32(const char* key) const {
        return static_cast<int32_t>(static_cast<uint32_t>(additionalSensorValues_[key].toInt()));
    }
    float additionalFloat(const char* key) const { return static_cast<float>(additionalSensorValues_[key].toDouble()); }
    const std::shared_ptr<KVSensorHardwareInfo>& hardwareInfo() const { return hardwareInfo_; }
    void setHardwareInfo(std::shared_ptr<KVSensorHardwareInfo> v) { hardwareInfo_ = std::move(v); }

private:
    int32_t sensorType_ = 0;
    float currentSensorValue_ = 0;
    int32_t sensorStatus_ = 0;
    float signalStrength_ = 0;
    std::optional<int64_t> deviceId_;
    platform::Value additionalSensorValues_;
    std::shared_ptr<KVSensorHardwareInfo> hardwareInfo_;
};
