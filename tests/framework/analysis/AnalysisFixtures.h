#pragma once
// Small rides for the analysis tests: positions given by distance, ride time and altitude.
#include <cstdint>
#include <initializer_list>
#include <memory>

#include "framework/analysis/KVFSplitCalculator.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSession.h"

namespace analysis_test {

struct Point {
    float distance;      // m into the ride
    std::int32_t ms;     // ride time
    float altitude = 100;
    float gain = 0;      // ascent and descent of the ride so far
    float loss = 0;
};

constexpr std::int64_t kRideStartMs = 1'600'000'000'000;

// Latitude and longitude grow with the distance, so an interpolated point's position shows
// where on the way it lies.
inline std::shared_ptr<KVLocation> location(const Point& p) {
    auto l = std::make_shared<KVLocation>();
    l->setDistanceInMeter(p.distance);
    l->setSessionDurationInMilliseconds(p.ms);
    l->setUnixTimeStampInMilliseconds(kRideStartMs + p.ms);
    l->setGpsUnixTimeStampInMilliseconds(kRideStartMs + p.ms);
    l->setAltitude(p.altitude);
    l->setElevationGain(p.gain);
    l->setElevationLoss(p.loss);
    l->setLatitude(48.0f + p.distance / 100000.0f);
    l->setLongitude(11.0f + p.distance / 200000.0f);
    return l;
}

inline std::shared_ptr<KVSession> rideOf(std::initializer_list<Point> points) {
    auto ride = std::make_shared<KVSession>();
    for (const auto& p : points) ride->locationArray().push_back(location(p));
    if (!ride->locationArray().empty()) {
        ride->setDistanceInMeter(ride->locationArray().back()->distanceInMeter());
        ride->setDurationInMilliseconds(ride->locationArray().back()->sessionDurationInMilliseconds());
    }
    return ride;
}

// The application's set-up: 100 m splits, all five calculations.
inline std::shared_ptr<KVFSplitCalculator> fullCalculator() {
    auto c = std::make_shared<KVFSplitCalculator>(100.0f);
    c->addCalculations(KVFSplitCalculator::allSplitCalculations());
    return c;
}

}  // namespace analysis_test
