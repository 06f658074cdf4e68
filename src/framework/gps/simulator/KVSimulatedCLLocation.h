#pragma once
// A location whose course and speed can be set freely (simulated positions).
#include "platform/location/Location.h"

class KVSimulatedCLLocation : public platform::Location {
public:
    KVSimulatedCLLocation() = default;
    explicit KVSimulatedCLLocation(const platform::Location& base) : platform::Location(base) {}
    void setCourse(double degrees) { platform::Location::course = degrees; }
    void setSpeed(double metresPerSecond) { platform::Location::speed = metresPerSecond; }
    double course() const { return platform::Location::course; }
    double speed() const { return platform::Location::speed; }
};
