// Bluetooth LE notifications from a sensor nearby (heart rate, speed and cadence): decoded or
// refused, and a series of them never gives a rate no rider reaches nor a crank count that
// runs backwards. The input is a series of notifications, each a length byte and its value.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/sensors/BleMeasurements.h"

namespace ble = platform::sensors::ble;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ble::HeartRateAccumulator heart;
    ble::CscAccumulator csc;
    platform::sensors::SensorData reading;
    std::uint32_t lastCrankTotal = 0;
    bool haveCrank = false;
    double at = 0;
    for (std::size_t i = 0; i < size;) {
        const std::size_t n = data[i++];
        const std::span<const std::uint8_t> value(data + i, std::min(n, size - i));
        i += value.size();
        at += 1;
        if (auto hr = ble::decodeHeartRateMeasurement(value)) {
            if (2 + 2 * hr->rrIntervals.size() > value.size()) std::abort();  // more intervals than bytes
            heart.add(*hr, at);
        }
        if (auto m = ble::decodeCscMeasurement(value)) {
            csc.add(*m, at, reading);
            if (reading.wheel && reading.wheel->instantWheelRPM > ble::CscAccumulator::kMaxWheelRpm) std::abort();
            if (reading.crank) {
                if (reading.crank->instantCrankRPM > ble::CscAccumulator::kMaxCrankRpm) std::abort();
                if (haveCrank && reading.crank->accumCrankRevolutions - lastCrankTotal > ble::CscAccumulator::kMaxCrankStep)
                    std::abort();  // a step no wrap explains (or a count gone backwards)
                lastCrankTotal = reading.crank->accumCrankRevolutions;
                haveCrank = true;
            }
        }
        if (auto f = ble::decodeCscFeature(value)) (void)ble::sensorCodeForCscFeature(*f);
    }
    return 0;
}
