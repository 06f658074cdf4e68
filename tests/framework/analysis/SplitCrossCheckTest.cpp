// The recorded rides of tests/fixtures/rides split into 100 m, checked against figures this
// test works out from each file on its own: how far and how long the whole splits reach, and
// how much the rider climbed and descended on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "AnalysisFixtures.h"
#include "platform/location/Track.h"
#include "support/framework/FrameworkTestEnvironment.h"

namespace split_cross_check_test {

double haversineMetres(const platform::TrackPoint& a, const platform::TrackPoint& b) {
    const double r = 6371000.0, k = std::numbers::pi / 180.0;
    const double dLat = (b.latitude - a.latitude) * k, dLon = (b.longitude - a.longitude) * k;
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(a.latitude * k) * std::cos(b.latitude * k) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * r * std::asin(std::sqrt(h));
}

// Each point of the file with its way, time, ascent and descent from the start.
struct Along {
    double distance = 0, seconds = 0, ascent = 0, descent = 0;
};

std::vector<Along> walk(const platform::Track& track) {
    std::vector<Along> out;
    Along here;
    std::optional<double> lastHeight;
    for (std::size_t i = 0; i < track.points.size(); ++i) {
        const auto& p = track.points[i];
        if (i > 0) here.distance += haversineMetres(track.points[i - 1], p);
        here.seconds = p.time - track.points.front().time;
        if (p.elevation) {
            if (lastHeight) (*p.elevation > *lastHeight ? here.ascent : here.descent) += std::fabs(*p.elevation - *lastHeight);
            lastHeight = p.elevation;
        }
        out.push_back(here);
    }
    return out;
}

// The ride as storage would hold it after recording the file point for point.
std::shared_ptr<KVSession> rideFrom(const platform::Track& track, const std::vector<Along>& along) {
    auto ride = std::make_shared<KVSession>();
    for (std::size_t i = 0; i < along.size(); ++i) {
        auto l = std::make_shared<KVLocation>();
        l->setLatitude(static_cast<float>(track.points[i].latitude));
        l->setLongitude(static_cast<float>(track.points[i].longitude));
        l->setAltitude(track.points[i].elevation ? static_cast<float>(*track.points[i].elevation) : -32768.0f);
        l->setDistanceInMeter(static_cast<float>(along[i].distance));
        l->setSessionDurationInMilliseconds(static_cast<std::int32_t>(std::lround(along[i].seconds * 1000)));
        l->setElevationGain(static_cast<float>(along[i].ascent));
        l->setElevationLoss(static_cast<float>(along[i].descent));
        ride->locationArray().push_back(l);
        if (track.points[i].heartRate) {
            auto h = std::make_shared<KVHeartrate>();
            h->setHeartrate(*track.points[i].heartRate);
            h->setDuration(l->sessionDurationInMilliseconds());
            h->setDistance(l->distanceInMeter());
            ride->heartrateArray().push_back(h);
        }
    }
    ride->setDistanceInMeter(ride->locationArray().back()->distanceInMeter());
    ride->setDurationInMilliseconds(ride->locationArray().back()->sessionDurationInMilliseconds());
    return ride;
}

class SplitCrossCheck : public testsupport::FrameworkTest {};

TEST_F(SplitCrossCheck, WholeSplitsOfRecordedRidesMatchTheFilesOwnFigures) {
    for (const char* name : {"ride-10km.gpx", "ride-19km-hr.gpx", "ride-45km-cadence.gpx",
                             "ride-51km-2h25-hr-cadence.gpx", "phone-ride-21km-hr-cadence.gpx"}) {
        SCOPED_TRACE(name);
        const auto read = platform::readTrackFile(std::string(FENNOWLARK_SHARED_RIDES) + "/" + name);
        ASSERT_TRUE(read.ok()) << read.error->describe();
        const auto along = walk(read.track);
        auto ride = rideFrom(read.track, along);

        auto calculator = analysis_test::fullCalculator();
        calculator->calculateSplitsForSession(ride);
        const auto& splits = calculator->model()->splitItems();

        // As many whole 100 m as the ride is long, end to end.
        const auto whole = static_cast<std::size_t>(std::floor(ride->distanceInMeter() / 100.0));
        ASSERT_EQ(splits.size(), whole);
        const double reach = 100.0 * static_cast<double>(whole);
        double distance = 0, ms = 0, gain = 0, loss = 0;
        for (const auto& s : splits) {
            distance += s->splitDistance();
            ms += s->splitDuration();
            gain += s->elevationGain();
            loss += s->elevationLoss();
        }
        EXPECT_NEAR(distance, reach, 0.05);

        // The time at that distance, straight between the two points of the file around it.
        std::size_t after = 1;
        while (along[after].distance < reach) ++after;
        const Along& a = along[after - 1];
        const Along& b = along[after];
        const double atReach = a.seconds + (reach - a.distance) / (b.distance - a.distance) * (b.seconds - a.seconds);
        EXPECT_NEAR(ms / 1000.0, atReach, 0.05);
        EXPECT_EQ(splits.back()->overallDuration(), static_cast<std::int32_t>(ms));

        // A split point carries the ascent of the last point of the file before it.
        EXPECT_NEAR(gain, a.ascent, 0.05);
        EXPECT_NEAR(loss, a.descent, 0.05);

        // Heart rates: the extremes of the samples the splits reached (up to the first sample
        // after the last split), and each split's mean between them.
        if (!ride->heartrateArray().empty()) {
            int lowest = 1000, highest = 0;
            for (const auto& h : ride->heartrateArray()) {
                if (h->heartrate() > 0) lowest = std::min(lowest, h->heartrate()), highest = std::max(highest, h->heartrate());
                if (h->duration() > splits.back()->overallDuration()) break;
            }
            EXPECT_EQ(calculator->model()->minHeartRate(), lowest);
            EXPECT_EQ(calculator->model()->maxHeartRate(), highest);
            for (const auto& s : splits) {
                EXPECT_GE(s->heartRate(), lowest);
                EXPECT_LE(s->heartRate(), highest);
            }
        }

        // Every split lies in exactly one grade zone.
        const KVFGradeData& grades = *ride->gradeData();
        EXPECT_NEAR(grades.upwardZone().distance() + grades.flatZone().distance() + grades.downwardZone().distance(),
                    reach, 0.5);
        EXPECT_EQ(grades.upwardZone().duration() + grades.flatZone().duration() + grades.downwardZone().duration(),
                  splits.back()->overallDuration());
    }
}

}  // namespace split_cross_check_test
