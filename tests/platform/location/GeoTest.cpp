#include <gtest/gtest.h>

#include "platform/Geo.h"

using platform::geo::bearingDegrees;
using platform::geo::distanceMeters;

TEST(Geo, DistancesAgainstHandComputedArcs) {
    // One degree of a great circle on the 6 371 000 m sphere is 111 194.93 m.
    struct Case { double lat1, lon1, lat2, lon2, metres, tolerance; };
    const Case cases[] = {
        {0, 0, 0, 1, 111194.93, 0.01},           // along the equator
        {48, 16, 49, 16, 111194.93, 0.01},       // along a meridian
        {60, 0, 60, 1, 55596.93, 0.01},          // 1° of longitude at 60°: the great-circle arc
        {0, 179.5, 0, -179.5, 111194.93, 0.01},  // across the date line
        {48.2, 16.37, 48.2, 16.37, 0, 0},        // same point
        {0, 0, 0, 180, 20015086.80, 0.05},       // antipodes: half the circumference
        {48.21, 16.37, 48.210009, 16.37, 1.0008, 0.0001},  // the 1 m scale of the distance gate
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lat1 << "," << c.lon1 << " -> " << c.lat2 << "," << c.lon2);
        EXPECT_NEAR(distanceMeters(c.lat1, c.lon1, c.lat2, c.lon2), c.metres, c.tolerance);
        EXPECT_DOUBLE_EQ(distanceMeters(c.lat1, c.lon1, c.lat2, c.lon2), distanceMeters(c.lat2, c.lon2, c.lat1, c.lon1));
    }
}

TEST(Geo, BearingsOfTheFourDirectionsAndNone) {
    EXPECT_NEAR(bearingDegrees(48, 16, 48.01, 16), 0, 1e-9);
    EXPECT_NEAR(bearingDegrees(0, 16, 0, 16.01), 90, 1e-9);
    EXPECT_NEAR(bearingDegrees(48, 16, 47.99, 16), 180, 1e-9);
    EXPECT_NEAR(bearingDegrees(0, 16, 0, 15.99), 270, 1e-9);
    EXPECT_NEAR(bearingDegrees(0, 0, 1, 1), 44.9956, 1e-3);
    EXPECT_EQ(bearingDegrees(48, 16, 48, 16), -1);
}
