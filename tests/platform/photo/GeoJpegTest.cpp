/*
 * Tags a four-byte JPEG with a GPS position and reads the tags back, so the library's writer and
 * reader are checked against each other. Each test builds a location and passes it to
 * jpegWithGpsTags; where tagging succeeds, the output goes on to readGpsTags. Both calls answer
 * failure with an empty result, and the writer can also give a reason through its error pointer,
 * which may be null.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/photo/GeoJpeg.h"

namespace {

// The smallest stream with a JPEG's frame: start and end markers (the tags do not look inside).
const std::string kJpeg("\xFF\xD8\xFF\xD9", 4);

// Altitude and vertical accuracy keep their defaults, so a plain fix has no known altitude; a test
// that wants one sets it afterwards.
platform::Location fix(double lat, double lon) {
    platform::Location l;
    l.latitude = lat;
    l.longitude = lon;
    l.horizontalAccuracy = 5;
    l.timestamp = 1'700'000'000;  // 2023-11-14 22:13:20 UTC
    return l;
}

TEST(GeoJpeg, PositionsInEveryQuarterOfTheWorldReadBack) {
    // One place for each pairing of north or south with east or west, since a lost sign would move
    // a photo to another hemisphere, and zero for both.
    const struct {
        double lat, lon;
    } cases[] = {{45.764043, 4.835659}, {-33.868820, 151.209296}, {40.712776, -74.005974}, {-22.906847, -43.172897}, {0, 0}};
    for (const auto& c : cases) {
        std::string error;
        auto tagged = platform::jpegWithGpsTags(kJpeg, fix(c.lat, c.lon), &error);
        ASSERT_TRUE(tagged) << error;
        EXPECT_EQ(tagged->substr(0, 4), std::string("\xFF\xD8\xFF\xE1", 4));
        EXPECT_EQ(tagged->substr(tagged->size() - 2), std::string("\xFF\xD9", 2));
        auto tags = platform::readGpsTags(*tagged);
        ASSERT_TRUE(tags);
        EXPECT_NEAR(tags->latitude, c.lat, 1e-6) << c.lat;
        EXPECT_NEAR(tags->longitude, c.lon, 1e-6) << c.lon;
        EXPECT_EQ(tags->dateStamp, "2023:11:14");
        EXPECT_EQ(tags->timeStamp, "22:13:20");
        EXPECT_FALSE(tags->altitude);  // the fix has no altitude
    }
}

TEST(GeoJpeg, AltitudeWhenKnownAndOldTagsReplaced) {
    auto l = fix(46.5, 8.0);
    l.altitude = -12.5;
    l.verticalAccuracy = 10;
    auto first = platform::jpegWithGpsTags(kJpeg, l, nullptr);
    ASSERT_TRUE(first);
    auto tags = platform::readGpsTags(*first);
    ASSERT_TRUE(tags && tags->altitude);
    EXPECT_DOUBLE_EQ(*tags->altitude, -12.5);

    // Tagging the output again, now without an altitude, shows that the old tags go as a whole: a
    // merge would keep -12.5. The search below starts at offset 4, past the new segment's own
    // marker at offsets 2 and 3.
    auto second = platform::jpegWithGpsTags(*first, fix(10, 20), nullptr);
    ASSERT_TRUE(second);
    tags = platform::readGpsTags(*second);
    ASSERT_TRUE(tags);
    EXPECT_NEAR(tags->latitude, 10, 1e-6);
    EXPECT_FALSE(tags->altitude);
    // One EXIF segment, not two.
    EXPECT_EQ(second->find(std::string("\xFF\xE1", 2), 4), std::string::npos);
}

// A fix's time is the receiver's: one the four digits of the stamp cannot hold leaves the date
// and time out, and the photo keeps its place.
TEST(GeoJpeg, TimesBeyondTheStampLeaveItOut) {
    // 253402300799 is the last second of the year 9999; one more needs a fifth year digit. Zero
    // and negative times leave the stamp out as well.
    const struct {
        double timestamp;
        const char *date, *time;
    } cases[] = {{253'402'300'799.0, "9999:12:31", "23:59:59"}, {253'402'300'800.0, "", ""}, {1e300, "", ""},
                 {INFINITY, "", ""},  {std::nan(""), "", ""}, {0, "", ""}, {-5, "", ""}};
    for (const auto& c : cases) {
        auto l = fix(10, 20);
        l.timestamp = c.timestamp;
        auto tagged = platform::jpegWithGpsTags(kJpeg, l, nullptr);
        ASSERT_TRUE(tagged) << c.timestamp;
        auto tags = platform::readGpsTags(*tagged);
        ASSERT_TRUE(tags) << c.timestamp;
        EXPECT_NEAR(tags->latitude, 10, 1e-6) << c.timestamp;
        EXPECT_EQ(tags->dateStamp, c.date) << c.timestamp;
        EXPECT_EQ(tags->timeStamp, c.time) << c.timestamp;
    }
}

TEST(GeoJpeg, RefusesWhatIsNoJpegOrNoPosition) {
    std::string error;
    EXPECT_FALSE(platform::jpegWithGpsTags("\x89PNG\r\n\x1a\n....", fix(1, 2), &error));
    EXPECT_EQ(error, "not a JPEG");
    EXPECT_FALSE(platform::jpegWithGpsTags(kJpeg, fix(91, 0), &error));
    EXPECT_EQ(error, "no valid position");
    // NaN fails every ordered comparison, so a check that only rejects values too low or too high
    // would let it through.
    EXPECT_FALSE(platform::jpegWithGpsTags(kJpeg, fix(0, std::nan("")), &error));
    EXPECT_FALSE(platform::readGpsTags(kJpeg));
    EXPECT_FALSE(platform::readGpsTags(""));
}

}  // namespace
