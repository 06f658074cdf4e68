// What the geocoding service's answer gives as positions.
#include <gtest/gtest.h>

#include "platform/location/ForwardGeocoder.h"

namespace {

// Coordinates may be JSON strings or plain numbers. Of the five entries the first two survive: "x"
// is no number, latitude 91 lies beyond 90, and the last has no lat. An empty array is still an
// answer, while an object or malformed text gives none.
TEST(ForwardGeocoderAnswer, PositionsInOrderAndBadOnesLeftOut) {
    using platform::HttpForwardGeocoder;
    const auto found = HttpForwardGeocoder::positionsFromAnswer(
        R"([{"lat": "47.07", "lon": "15.44"}, {"lat": 48.2, "lon": 16.37}, {"lat": "x", "lon": "1"},
            {"lat": "91", "lon": "0"}, {"lon": "3"}])");
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 2u);
    EXPECT_DOUBLE_EQ((*found)[0].latitude, 47.07);
    EXPECT_DOUBLE_EQ((*found)[0].longitude, 15.44);
    EXPECT_DOUBLE_EQ((*found)[1].latitude, 48.2);

    const auto none = HttpForwardGeocoder::positionsFromAnswer("[]");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    for (const char* bad : {"", "{}", "not json", R"({"lat": 1})"})
        EXPECT_FALSE(HttpForwardGeocoder::positionsFromAnswer(bad)) << bad;
}

}  // namespace
