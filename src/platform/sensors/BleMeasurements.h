#pragma once
// The Bluetooth LE sensor formats of the standard Heart Rate (0x180D) and Cycling Speed and
// Cadence (0x1816) services, and the bookkeeping that turns their notifications into the
// library's readings (accumulated beats, revolutions and event times).
//
// The decoders are pure functions over the bytes of one characteristic value (little-endian);
// a value too short for the fields its flags announce is refused (nullopt).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/sensors/SensorTypes.h"

namespace platform::sensors::ble {

inline constexpr char kHeartRateService[] = "0000180d-0000-1000-8000-00805f9b34fb";
inline constexpr char kHeartRateMeasurement[] = "00002a37-0000-1000-8000-00805f9b34fb";
inline constexpr char kCyclingSpeedCadenceService[] = "00001816-0000-1000-8000-00805f9b34fb";
inline constexpr char kCscMeasurement[] = "00002a5b-0000-1000-8000-00805f9b34fb";
inline constexpr char kCscFeature[] = "00002a5c-0000-1000-8000-00805f9b34fb";
inline constexpr char kDeviceInformationService[] = "0000180a-0000-1000-8000-00805f9b34fb";
inline constexpr char kManufacturerNameString[] = "00002a29-0000-1000-8000-00805f9b34fb";
inline constexpr char kFirmwareRevisionString[] = "00002a26-0000-1000-8000-00805f9b34fb";

// Heart Rate Measurement (0x2A37).
struct HeartRateMeasurement {
    std::uint16_t heartRate = 0;                 // beats per minute
    std::optional<bool> sensorContact;           // when the sensor reports contact at all
    std::optional<std::uint16_t> energyExpended; // kilojoules
    std::vector<std::uint16_t> rrIntervals;      // 1/1024 s each
    friend bool operator==(const HeartRateMeasurement&, const HeartRateMeasurement&) = default;
};
std::optional<HeartRateMeasurement> decodeHeartRateMeasurement(std::span<const std::uint8_t> value);

// CSC Measurement (0x2A5B).
struct CscMeasurement {
    std::optional<std::uint32_t> wheelRevolutions;   // cumulative, wraps at 2^32
    std::optional<std::uint16_t> lastWheelEventTime; // 1/1024 s, wraps at 65536
    std::optional<std::uint16_t> crankRevolutions;   // cumulative, wraps at 2^16
    std::optional<std::uint16_t> lastCrankEventTime;
    friend bool operator==(const CscMeasurement&, const CscMeasurement&) = default;
};
std::optional<CscMeasurement> decodeCscMeasurement(std::span<const std::uint8_t> value);

// CSC Feature (0x2A5C): which data the sensor measures.
struct CscFeature {
    bool wheel = false;
    bool crank = false;
};
std::optional<CscFeature> decodeCscFeature(std::span<const std::uint8_t> value);
// The sensor code a speed and cadence sensor serves: 8 both, 2 wheel only, 4 crank only.
std::int32_t sensorCodeForCscFeature(const CscFeature& feature);

// A Device Information text, as sent (NUL characters included).
std::string decodeString(std::span<const std::uint8_t> value);

// Revolutions per minute between two events `revolutions` apart; none when no event time passed.
std::optional<double> revolutionsPerMinute(std::uint32_t revolutions, std::uint16_t previousEventTime, std::uint16_t eventTime);

// Heart-rate notifications to the library's reading: each RR interval is a beat and moves the
// beat time on by its length; without RR intervals the beats follow from the rate and the time
// between notifications.
class HeartRateAccumulator {
public:
    HeartrateData add(const HeartRateMeasurement& m, double receivedAt);

private:
    bool started_ = false;
    double lastReceived_ = 0;
    std::uint32_t beats_ = 0;
    double phase_ = 0;
    std::uint16_t beatTime_ = 0;
};

// Speed and cadence notifications to the library's readings: the wheel count as sent, the
// crank count widened to 32 bits across its wraps at 2^16, and the rates from the event times
// (the last rate holds while no new revolution comes; the listener's time-out ends it).
//
// The counts are a sensor's word only: a count that goes backwards (a step that no wrap
// explains) is the sensor starting again (a battery change, a reset), which begins a new count
// without a step; a rate no bicycle reaches (one revolution in one tick reads as 61 440 rpm) is
// refused and the last rate holds. A new connection starts a new accumulator.
class CscAccumulator {
public:
    static constexpr double kMaxWheelRpm = 2000;  // 240 km/h on a 2 m wheel
    static constexpr double kMaxCrankRpm = 250;   // above a track sprinter's
    // Revolutions between two notifications: more than the highest rate turns in the 64 s an
    // event time spans is no wrap but a count that went backwards.
    static constexpr std::uint32_t kMaxWheelStep = 2134;
    static constexpr std::uint16_t kMaxCrankStep = 267;

    void add(const CscMeasurement& m, double receivedAt, SensorData& data);

private:
    std::optional<std::uint32_t> lastWheel_;
    std::uint16_t lastWheelTime_ = 0;
    std::uint16_t wheelRpm_ = 0;
    std::optional<std::uint16_t> lastCrank_;
    std::uint16_t lastCrankTime_ = 0;
    std::uint32_t crankTotal_ = 0;
    std::uint8_t crankRpm_ = 0;
};

}  // namespace platform::sensors::ble
