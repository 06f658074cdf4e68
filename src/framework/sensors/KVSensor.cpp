/*
 * Gives each known sensor status number a fixed English text, with a fallback for other numbers.
 */
#include "framework/sensors/KVSensor.h"

std::string KVSensor::stringForSensorStatus(int32_t status) {
    switch (status) {
        case kStatusNotConnected: return "not connected";
        case kStatusListening: return "listening";
        case kStatusConnected: return "connected";
        default: return "unknown status";
    }
}
