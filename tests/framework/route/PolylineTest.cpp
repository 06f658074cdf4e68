// The encoded-polyline codec against the published algorithm's examples, and text from outside
// that is malformed.
#include <gtest/gtest.h>

#include "framework/records/KVFGoogleMapsPolylineEncoder.h"
#include "framework/records/KVLocation.h"

using Codec = KVFGoogleMapsPolylineEncoder;

// Each point after the first is kept as its difference from the one before, so a mistake in one
// point would also shift the points behind it. Checking all three shows that the sums are right.
TEST(Polyline, DecodesThePublishedExample) {
    auto points = Codec::decodePolylineOfGoogleMaps("_p~iF~ps|U_ulLnnqC_mqNvxq`@");
    ASSERT_TRUE(points);
    ASSERT_EQ(points->size(), 3u);
    const double expected[3][2] = {{38.5, -120.2}, {40.7, -120.95}, {43.252, -126.453}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR((*points)[i]->latitude(), expected[i][0], 1e-5) << i;
        EXPECT_NEAR((*points)[i]->longitude(), expected[i][1], 1e-5) << i;
    }
}

TEST(Polyline, EncodesThePublishedExample) {
    // The nearest float to 120.2 is about 120.199997, or 12019999.7 steps of 0.00001. The encoder
    // must round this to 12020000; cutting it off would give a different text.
    std::vector<Codec::Coordinate> points{{38.5f, -120.2f}, {40.7f, -120.95f}, {43.252f, -126.453f}};
    EXPECT_EQ(Codec::encodeCoordinates(points), "_p~iF~ps|U_ulLnnqC_mqNvxq`@");
}

TEST(Polyline, SingleValuesOfThePublishedWalkThrough) {
    // -179.9832104 encodes as "`~oia@" (a latitude of 0 in front makes it a pair).
    auto p = Codec::decodeCoordinates("?`~oia@");
    ASSERT_TRUE(p);
    // Floats this close to 180 lie about 0.000015 apart, which is more than one step of the
    // format, so the tolerance is wider than in the other tests.
    EXPECT_NEAR((*p)[0].longitude, -179.98321, 1e-4);
    // One step of the format is the value 1. Shifted left by one it is 2, and adding 63 gives 65,
    // the letter A, once for each coordinate.
    EXPECT_EQ(Codec::encodeCoordinates({{0.00001f, 0.00001f}}), "AA");
    auto aa = Codec::decodeCoordinates("AA");
    ASSERT_TRUE(aa);
    EXPECT_FLOAT_EQ((*aa)[0].latitude, 0.00001f);
    EXPECT_FLOAT_EQ((*aa)[0].longitude, 0.00001f);
}

TEST(Polyline, RoundTripOfARealisticTrace) {
    std::vector<std::shared_ptr<KVLocation>> trace;
    for (int i = 0; i < 200; ++i) {
        auto l = std::make_shared<KVLocation>();
        // Neighbouring points differ by about 37 steps in latitude and 21 in longitude, so their
        // differences are small and of both signs, and each one is rounded.
        l->setLatitude(47.8f + 0.00037f * i);
        l->setLongitude(13.04f - 0.00021f * i);
        trace.push_back(l);
    }
    auto text = Codec::encodePolylineForGoogleMaps(trace);
    ASSERT_TRUE(text);
    auto back = Codec::decodePolylineOfGoogleMaps(*text);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), trace.size());
    for (std::size_t i = 0; i < trace.size(); ++i) {
        // Within the format's resolution at every point: rounding errors do not add up.
        EXPECT_NEAR((*back)[i]->latitude(), trace[i]->latitude(), 1e-5) << i;
        EXPECT_NEAR((*back)[i]->longitude(), trace[i]->longitude(), 1e-5) << i;
    }
    // Without points there is no text at all, not an empty text. This matches the decoder, which
    // refuses an empty text.
    EXPECT_FALSE(Codec::encodePolylineForGoogleMaps({}));
}

TEST(Polyline, RejectsMalformedTextAsAWhole) {
    struct Case {
        const char* why;
        std::string text;
    };
    // Each text breaks one rule. The "~" in the 32-bit case stands for 63, which includes the bit
    // saying that another chunk follows, so the value never ends within its allowed length. The
    // last two texts come from the encoder itself, which does not check the range, so their form
    // is right and only the position is wrong.
    const Case cases[] = {
        {"empty", ""},
        {"a latitude without its longitude", "_p~iF"},
        {"a pair cut in half after whole points", "_p~iF~ps|U_ulL"},
        {"a value cut off inside its chunks", "_p~iF~ps|U_ul"},
        {"a character below the alphabet", "_p~iF~ps |U"},
        {"a character above the alphabet", std::string("_p~iF~ps") + char(127) + "U"},
        {"a value longer than 32 bits", "~~~~~~~~~~~~~~?A"},
        {"a first point at latitude 95", *Codec::encodeCoordinates({{95.0f, 0.0f}})},
        {"a later point outside the range", *Codec::encodeCoordinates({{10.0f, 10.0f}, {10.0f, -180.0f}})},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Codec::decodeCoordinates(c.text)) << c.why;
        // Good points in front of the damage are not handed out: both decoders return nothing for
        // the whole text.
        EXPECT_EQ(Codec::decodePolylineOfGoogleMaps(c.text), nullptr) << c.why;
    }
}

TEST(Polyline, ValidRange) {
    struct Case {
        double lat, lon;
        bool valid;
    };
    // The poles belong to the range. Of the two names of the date line only 180 is accepted: -180
    // is refused, while -179.99999 is still valid.
    for (const Case& c : {Case{90, 180, true}, Case{-90, -179.99999, true}, Case{0, -180, false},
                          Case{90.0001, 0, false}, Case{-90.0001, 0, false}, Case{0, 180.0001, false}}) {
        KVLocation l;
        l.setLatitude(static_cast<float>(c.lat));
        l.setLongitude(static_cast<float>(c.lon));
        EXPECT_EQ(Codec::isValidCoordinate(c.lat, c.lon), c.valid) << c.lat << "," << c.lon;
    }
}
