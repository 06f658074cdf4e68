#pragma once
// A recorded ride as the map sees it, made from a GPX track for tests and benchmarks: the
// ride's positions (distance summed along the track, moving time from the first point) and its
// 100-metre splits with speed, pace, mean altitude, grade and cadence, computed plainly here so
// that the map's tests do not depend on the split calculator.
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "app/map/KVUMapColoredTraceCalculator.h"
#include "app/map/KVUMapTraceModel.h"
#include "framework/analysis/KVFSplitCalculatorModel.h"
#include "framework/analysis/KVFSplitItem.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSession.h"
#include "platform/Geo.h"
#include "platform/location/Track.h"

namespace testsupport {

struct RideTrace {
    std::shared_ptr<KVSession> session;  // positions, distance, duration, cadence average and maximum
    std::shared_ptr<KVFSplitCalculatorModel> splits;
};

inline RideTrace rideTraceFromTrack(const platform::Track& track, float splitLength = 100.0f) {
    RideTrace ride{std::make_shared<KVSession>(), std::make_shared<KVFSplitCalculatorModel>()};
    auto& positions = ride.session->locationArray();
    double distance = 0;
    long long cadenceSum = 0, cadenceCount = 0;
    int maxCadence = -1;
    for (std::size_t i = 0; i < track.points.size(); ++i) {
        const auto& p = track.points[i];
        if (i > 0) {
            const auto& q = track.points[i - 1];
            distance += platform::geo::distanceMeters(q.latitude, q.longitude, p.latitude, p.longitude);
        }
        auto l = std::make_shared<KVLocation>();
        l->setGpsDataId(static_cast<int64_t>(i));
        l->setLatitude(static_cast<float>(p.latitude));
        l->setLongitude(static_cast<float>(p.longitude));
        l->setAltitude(static_cast<float>(p.elevation.value_or(0)));
        l->setDistanceInMeter(static_cast<float>(distance));
        l->setSessionDurationInMilliseconds(static_cast<int32_t>(std::lround((p.time - track.points.front().time) * 1000)));
        positions.push_back(l);
        if (p.cadence) {
            cadenceSum += *p.cadence, ++cadenceCount;
            maxCadence = std::max(maxCadence, *p.cadence);
        }
    }
    if (positions.empty()) return ride;
    ride.session->setDistanceInMeter(static_cast<float>(distance));
    ride.session->setDurationInMilliseconds(positions.back()->sessionDurationInMilliseconds());
    if (cadenceCount) ride.session->setAvgCadence(static_cast<int32_t>(cadenceSum / cadenceCount));
    ride.session->setMaxCadence(maxCadence);

    // A split closes at the first position at or past each whole split length.
    std::size_t begin = 0;
    auto& model = *ride.splits;
    for (std::size_t i = 1; i < positions.size(); ++i) {
        const float start = positions[begin]->distanceInMeter();
        if (positions[i]->distanceInMeter() - start < splitLength && i + 1 < positions.size()) continue;
        auto item = std::make_shared<KVFSplitItem>();
        const KVLocation& first = *positions[begin];
        const KVLocation& last = *positions[i];
        const float length = last.distanceInMeter() - first.distanceInMeter();
        const int32_t ms = last.sessionDurationInMilliseconds() - first.sessionDurationInMilliseconds();
        double altitudes = 0;
        long long cadences = 0, cadenceN = 0;
        for (std::size_t j = begin + 1; j <= i; ++j) {
            altitudes += positions[j]->altitude();
            if (track.points[j].cadence) cadences += *track.points[j].cadence, ++cadenceN;
        }
        item->setSplitDistance(length);
        item->setOverallDistance(last.distanceInMeter());
        item->setSplitDuration(ms);
        item->setOverallDuration(last.sessionDurationInMilliseconds());
        item->setSpeed(ms > 0 ? length / (ms / 1000.0f) : 0.0f);
        item->setPace(item->speed() > 0 ? 1.0f / item->speed() : 0.0f);
        item->setElevation(static_cast<float>(altitudes / double(i - begin)));
        const float rise = last.altitude() - first.altitude();
        item->setGrade(length > 0 ? static_cast<float>(std::atan(rise / length) * 180.0 / std::numbers::pi) : 0.0f);
        if (cadenceN) item->setCadence(static_cast<int32_t>(cadences / cadenceN));
        item->setGpsTraceIndex(static_cast<int32_t>(i));
        item->setReferenceLocation(positions[i]);
        if (ms > 0) {
            model.setMinSpeed(std::min(model.minSpeed(), item->speed()));
            model.setMaxSpeed(std::max(model.maxSpeed(), item->speed()));
        }
        model.setMinElevation(std::min(model.minElevation(), item->elevation()));
        model.setMaxElevation(std::max(model.maxElevation(), item->elevation()));
        model.addSplitItem(item);
        begin = i;
    }
    return ride;
}

// A ride heading north-east from 48 N 16 E, one point a second at a speed, height and cadence
// that wave along the way (about 7 m per point).
inline platform::Track wavyRideTrack(int points) {
    platform::Track track;
    double lat = 48.0, lon = 16.0;
    for (int i = 0; i < points; ++i) {
        const double speed = 7.0 + 3.0 * std::sin(i / 300.0);  // m/s
        lat += speed * 0.7 / 111195.0;
        lon += speed * 0.7 / 74400.0;
        platform::TrackPoint p;
        p.latitude = lat;
        p.longitude = lon;
        p.time = 1'500'000'000.0 + i;
        p.elevation = 300 + 80 * std::sin(i / 900.0);
        p.cadence = 80 + static_cast<int>(15 * std::sin(i / 120.0));
        track.points.push_back(p);
    }
    return track;
}

// The ride's trace as a ride screen gives it to its map: every position, the splits, and a
// calculator for its colours (no measure chosen yet).
inline std::shared_ptr<KVUMapTraceModel> colorableTraceOf(const RideTrace& ride, float lineWidthModifier = 1) {
    auto trace = std::make_shared<KVUMapTraceModel>();
    trace->setLocationArray(KVUMapTraceModel::sharedLocationsOf(ride.session));
    trace->setSplitCalculatorModel(ride.splits);
    trace->setColoredTraceCalculator(std::make_shared<KVUMapColoredTraceCalculator>(ride.session, trace));
    trace->setLineWidthModifier(lineWidthModifier);
    return trace;
}

}  // namespace testsupport
