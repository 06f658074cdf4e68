#pragma once
// What the fitness-sensor library tells about sensors: the codes that name a kind of sensor, the
// states of a connection and of the connector, and the readings of each kind. Plain values.
#include <cstdint>
#include <optional>
#include <string>

namespace platform::sensors {

// Sensor codes (a connection serves one code; 0 in a query means every code).
inline constexpr std::int32_t kCodeNone = 0;
inline constexpr std::int32_t kCodeSpeed = 2;
inline constexpr std::int32_t kCodeCadence = 4;
inline constexpr std::int32_t kCodeSpeedCadence = 8;
inline constexpr std::int32_t kCodeFootpod = 16;
inline constexpr std::int32_t kCodeHeartrate = 32;

// Connection status.
inline constexpr std::int32_t kConnectionIdle = 0;
inline constexpr std::int32_t kConnectionConnecting = 1;
inline constexpr std::int32_t kConnectionConnected = 2;
inline constexpr std::int32_t kConnectionInterrupted = 3;
inline constexpr std::int32_t kConnectionDisconnecting = 4;

// Connector state bits; 0 means no usable hardware (no dongle, Bluetooth LE off).
inline constexpr std::uint32_t kStateConnected = 1;
inline constexpr std::uint32_t kStateActive = 2;
inline constexpr std::uint32_t kStateReset = 4;
inline constexpr std::uint32_t kStateBTLEEnabled = 8;
inline constexpr std::uint32_t kStateBondingMode = 16;
// Bluetooth LE is switched on but the machine has no adapter (or no BlueZ, or no system bus):
// nothing can be found until one appears.
inline constexpr std::uint32_t kStateNoAdapter = 32;

// Event times are in 1/1024 s and wrap at 65536 (64 s).
inline constexpr double kTicksPerSecond = 1024.0;

struct HeartrateData {
    std::uint8_t computedHeartrate = 0;  // beats per minute
    std::uint32_t accumBeatCount = 0;    // beats since the sensor started
    std::uint16_t beatTime = 0;          // time of the last beat, 1/1024 s
};

struct WheelData {
    std::uint32_t accumWheelRevolutions = 0;
    std::uint16_t instantWheelRPM = 0;
    double timestamp = 0;  // seconds since 1970 of the reading
};

struct CrankData {
    std::uint32_t accumCrankRevolutions = 0;
    std::uint8_t instantCrankRPM = 0;
    double timestamp = 0;
};

struct FootpodData {
    std::uint32_t accumStrideCount = 0;
    float accumDistance = 0;  // metres
    float instantSpeed = 0;   // metres per second
    float cadence = 0;        // strides per minute
    double timestamp = 0;
};

// Identity a sensor reports: an ANT+ sensor its manufacturer and model numbers, a Bluetooth LE
// sensor the texts of its device information.
struct AntCommonData {
    std::uint16_t manufacturerId = 0;
    std::uint16_t modelNumber = 0;
};
struct BtleCommonData {
    std::string manufacturerName;
    std::string deviceName;
    std::string firmwareRevision;
};

// A connection's current data: the readings of the kinds it serves (a combined speed and
// cadence sensor fills both wheel and crank) and the identity it has reported so far.
struct SensorData {
    std::optional<HeartrateData> heartrate;
    std::optional<WheelData> wheel;
    std::optional<CrankData> crank;
    std::optional<FootpodData> footpod;
    std::optional<AntCommonData> ant;
    std::optional<BtleCommonData> btle;
};

// What a connection request asks for: any sensor of the code (wildcard), or the paired one.
struct ConnectionParams {
    std::int32_t sensorCode = kCodeNone;
    bool wildcard = true;
    std::string deviceId;  // the paired sensor (a Bluetooth address, an ANT+ device number)
    friend bool operator==(const ConnectionParams&, const ConnectionParams&) = default;
};

}  // namespace platform::sensors
