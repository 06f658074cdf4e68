/*
 * Checks the GPX and NMEA track readers by giving them texts and files and comparing the points
 * they return, or the line and reason of the fault. The tests go in through readTrackFile and
 * readTrackText, through the parse and readFile calls of the readers, or through feed, called
 * block by block and closed by finish. The helpers gpx and nmea wrap short snippets into whole
 * files, and the expected line numbers depend on how they do it. Several later GPX tests hold no
 * expected values: expectReadAsExpatReadsIt turns results into strings with outcome and compares
 * them with an expat-based reference. Random inputs come from fixed seeds, so a failing input
 * comes back on the next run.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/location/GpxReader.h"
#include "platform/location/NmeaReader.h"
#include "platform/location/ReceiverLimits.h"
#include "platform/location/Track.h"

#include "ExpatGpxReference.h"
#include "support/TempFolder.h"

using namespace platform;

namespace {
// The trailing slash lets a test append a bare file name. On its own the constant names a folder,
// and the test for missing or unknown files uses it that way.
const std::string kFixtures = std::string(FENNOWLARK_TEST_FIXTURES) + "/tracks/";
const std::string kRides = std::string(FENNOWLARK_SHARED_RIDES) + "/";

std::string gpx(const std::string& points) {
    return "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
           "<trk><trkseg>\n" + points + "</trkseg></trk>\n</gpx>\n";
}

std::string nmea(const std::string& body) {
    char cs[8];
    std::snprintf(cs, sizeof cs, "*%02X", NmeaReader::checksum(body));
    return "$" + body + cs + "\n";
}
}  // namespace

TEST(GpxReader, ReadsPositionsTimesElevationAccuracyAndSensorValues) {
    TrackReadResult r = readTrackFile(kFixtures + "short-ride.gpx");
    // The streamed message is evaluated only when the assertion fails, so the error is
    // dereferenced only when there is one. The same pattern is used throughout.
    ASSERT_TRUE(r.ok()) << r.error->describe();
    const Track& t = r.track;
    EXPECT_EQ(t.name, "short ride");
    // The count must be asserted, not just expected, because the lines below index up to
    // points[3].
    ASSERT_EQ(t.points.size(), 4u);  // both segments, in order
    const double t0 = 1714557600;    // 2024-05-01T10:00:00Z
    EXPECT_DOUBLE_EQ(t.points[0].time, t0);
    EXPECT_FALSE(t.points[0].elevation.has_value());
    EXPECT_FALSE(t.points[0].horizontalAccuracy.has_value());
    EXPECT_DOUBLE_EQ(*t.points[1].elevation, 171.5);
    EXPECT_DOUBLE_EQ(*t.points[1].horizontalAccuracy, 4.0);  // hdop 0.8 x 5 m
    EXPECT_DOUBLE_EQ(*t.points[1].verticalAccuracy, 8.0);    // vdop 1.6 x 5 m
    EXPECT_DOUBLE_EQ(t.points[2].time, t0 + 4.5);
    EXPECT_EQ(t.points[2].heartRate, 131);
    EXPECT_EQ(t.points[2].cadence, 88);
    // Sensor values belong to their own point: the next point has a heart rate, and it must not
    // show up here.
    EXPECT_FALSE(t.points[1].heartRate.has_value());
    EXPECT_DOUBLE_EQ(t.points[3].time, t0 + 6);  // 12:00:06+02:00
    EXPECT_DOUBLE_EQ(t.points[3].longitude, 16.371);
}

TEST(GpxReader, NumbersReadAsTheNearestDouble) {
    // Written shapes of every kind, then many plain decimals of 1 to 17 digits: each reads as the
    // double strtod makes of it, or is refused where strtod would not take it whole.
    std::vector<std::string> values = {"47.0000864", "-0.1", "0.3", "-0", "601", "179.999999999999",
                                       "1234567890.12345", "12345678901234567", "0.000000000000001", "5.",
                                       ".5", "+12.5", "1e2", "-2.5E-3", " 7.25 ", "00012.5000", "-", "1.2.3", "12a"};
    // A fixed start value makes the 2000 numbers the same on each run. It must not be zero,
    // because the shift and xor step below would then give zero for ever.
    std::uint64_t seed = 88172645463325252ull;
    for (int i = 0; i < 2000; ++i) {
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        // Between 1 and 17 digits, with the point's place drawn from 0 to digits. A place of 0 or
        // of digits is never reached with d > 0 in the loop, so those draws give a whole number
        // without a point.
        const int digits = 1 + static_cast<int>(seed % 17), point = static_cast<int>((seed >> 8) % (digits + 1));
        std::string v = (seed >> 20) % 2 ? "-" : "";
        for (int d = 0; d < digits; ++d) {
            if (d == point && d > 0) v += '.';
            // Each digit is taken from the same draw, two bits further up than the one before. The
            // last possible shift is 24 + 16 * 2 = 56, still below the 64 bits of the seed.
            v += static_cast<char>('0' + (seed >> (24 + d * 2)) % 10);
        }
        values.push_back(v);
    }
    for (const auto& v : values) {
        SCOPED_TRACE(v);
        const TrackReadResult r = readTrackText(
            gpx("<trkpt lat=\"48\" lon=\"16\"><ele>" + v + "</ele><time>2024-05-01T10:00:00Z</time></trkpt>\n"));
        // The strtod function skips leading blanks but stops at trailing ones, which would make "
        // 7.25 " look like a partial read. Here the first non-blank is at 1 and the last at 4, so
        // 4 characters are kept. A value of blanks alone would make substr throw, so the list must
        // not hold one.
        const std::string trimmed = v.substr(v.find_first_not_of(' '), v.find_last_not_of(' ') - v.find_first_not_of(' ') + 1);
        char* end = nullptr;
        const double expected = std::strtod(trimmed.c_str(), &end);
        // The text counts as a number only if strtod used it up. For "1.2.3" it stops at the
        // second point, for "12a" at the letter, and for "-" it converts nothing and leaves end at
        // the start. The check for empty text is needed because end would point at the terminator
        // there too.
        const bool whole = !trimmed.empty() && *end == '\0';
        ASSERT_EQ(r.ok(), whole);
        if (!whole) continue;
        // Beyond what a receiver reports the elevation is unknown.
        ASSERT_EQ(r.track.points[0].elevation.has_value(), isReceiverAltitude(expected));
        // Comparing bits instead of values tells -0 from 0 and shows a difference in the last
        // place.
        if (isReceiverAltitude(expected))
            EXPECT_EQ(std::bit_cast<std::uint64_t>(*r.track.points[0].elevation), std::bit_cast<std::uint64_t>(expected));
    }
}

// A point's optional fields hold every value a number can take, none apart, and pass to and
// from std::optional unchanged.
TEST(TrackPoint, OptionalFieldsHoldEveryValueAndNoneApart) {
    // Besides ordinary numbers the list has both zeros, infinity, a NaN of either sign and the
    // smallest denormal, since these are the values a special mark for "empty" could collide with.
    const double doubles[] = {0.0, -0.0, 171.5, -1e308, std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::denorm_min()};
    for (const double d : doubles) {
        SCOPED_TRACE(d);
        TrackPoint p;
        EXPECT_FALSE(p.elevation.has_value());
        p.elevation = d;
        ASSERT_TRUE(p.elevation.has_value());
        // The comparison goes by bits because a NaN is unequal to itself and 0.0 equals -0.0, so
        // == would fail for the one and miss a lost sign in the other.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*p.elevation), std::bit_cast<std::uint64_t>(d));
        // The conversion to std::optional must carry both the presence and the exact bits, as
        // other tests in this document compare fields by converting them first.
        const std::optional<double> o = p.elevation;
        ASSERT_TRUE(o.has_value());
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*o), std::bit_cast<std::uint64_t>(d));
        EXPECT_EQ(p.elevation == d, d == d);  // a NaN equals nothing, as in std::optional
        p.elevation.reset();
        EXPECT_EQ(p.elevation, std::nullopt);
        EXPECT_EQ(p.elevation.value_or(-1), -1);
    }
    // The values include -1, a common mark for "none", and both ends of the range as far down as
    // the lowest int plus one. The lowest int itself is not among those tried.
    for (const int i : {0, -1, 1, 255, std::numeric_limits<int>::max(), std::numeric_limits<int>::min() + 1}) {
        TrackPoint p;
        p.heartRate = std::optional<int>(i);
        EXPECT_EQ(p.heartRate, i);
        EXPECT_EQ(std::optional<int>(p.heartRate), std::optional<int>(i));
        // The cadence is still empty here, so this checks that a set field differs from an empty
        // one whatever number it holds.
        EXPECT_NE(p.heartRate, p.cadence);
        p.cadence = p.heartRate;
        EXPECT_EQ(p.cadence, p.heartRate);
        p.heartRate = std::nullopt;
        EXPECT_FALSE(p.heartRate);
        // Asking an empty field for its value throws the same exception as std::optional does. The
        // cast to void only discards the result.
        EXPECT_THROW((void)p.heartRate.value(), std::bad_optional_access);
    }
}

TEST(GpxReader, RefusesBadFilesWithLineAndReason) {
    // A line of 0 in this table means that the line is not checked, not that the error must carry
    // 0.
    struct Case { std::string name, text; int line; std::string reason; };
    const std::string ok = "<trkpt lat=\"48\" lon=\"16\"><time>2024-05-01T10:00:00Z</time></trkpt>\n";
    // Expected lines follow from the three header lines of gpx. In "bad time" the time stands on
    // the second line of the point that starts on 4, so the fault is on 5. In "truncated" the
    // first 150 bytes end just after the opening bracket of the closing time tag, so the cut lies
    // inside markup.
    const Case cases[] = {
        {"empty", "", 0, "empty"},
        {"blank", "  \n \n", 0, "empty"},
        {"not xml", "<gpx><trk>", 1, "XML error"},
        {"truncated", gpx(ok).substr(0, 150), 0, "XML error"},
        {"other root", "<?xml version=\"1.0\"?>\n<kml/>", 2, "not a GPX file"},
        {"no points", gpx(""), 0, "no track points"},
        {"latitude", gpx(ok + "<trkpt lat=\"91\" lon=\"16\"><time>2024-05-01T10:00:01Z</time></trkpt>\n"), 5, "bad latitude"},
        {"longitude text", gpx("<trkpt lat=\"48\" lon=\"east\"><time>2024-05-01T10:00:01Z</time></trkpt>\n"), 4, "bad longitude"},
        {"no lon", gpx("<trkpt lat=\"48\"><time>2024-05-01T10:00:01Z</time></trkpt>\n"), 4, "without lat or lon"},
        {"no time", gpx(ok + "<trkpt lat=\"48\" lon=\"16\"><ele>3</ele></trkpt>\n"), 5, "without time"},
        {"bad time", gpx("<trkpt lat=\"48\" lon=\"16\">\n<time>2024-13-01T10:00:00Z</time></trkpt>\n"), 5, "bad time"},
        {"backwards", gpx(ok + "<trkpt lat=\"48\" lon=\"16\"><time>2024-05-01T09:59:59Z</time></trkpt>\n"), 5, "backwards"},
        {"bad ele", gpx("<trkpt lat=\"48\" lon=\"16\"><ele>high</ele><time>2024-05-01T10:00:00Z</time></trkpt>\n"), 4, "bad elevation"},
        {"bad hr", gpx("<trkpt lat=\"48\" lon=\"16\"><time>2024-05-01T10:00:00Z</time><extensions><hr>x</hr></extensions></trkpt>\n"), 4, "bad hr"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TrackReadResult r = readTrackText(c.text);
        ASSERT_FALSE(r.ok());
        EXPECT_TRUE(r.track.points.empty());  // never a part of a track
        if (c.line) {
            EXPECT_EQ(r.error->line, c.line) << r.error->describe();
        }
        // The reason is searched for a part of its text, so the wording around it may change
        // without breaking the case.
        EXPECT_NE(r.error->reason.find(c.reason), std::string::npos) << r.error->describe();
    }
}

// A value no receiver gives leaves its field unknown and keeps the point; text that is no
// number still refuses the file (above).
TEST(GpxReader, ValuesNoReceiverGivesAreUnknownAndThePointStays) {
    // An empty optional, used in the table for a field that must stay unknown.
    const std::optional<double> none;
    // Each case puts one element into the point, while all four fields are compared. A value
    // stored in the wrong field would fail just as one wrongly kept.
    struct Case { std::string element; std::optional<double> elevation, speed, course, accuracy; };
    // Cases come in pairs around what is taken: 8848.9 m is kept and 18001 m is not, 359.5 degrees
    // is kept and 400 is not. A number too large for a double, such as 1e400, counts as an unknown
    // value and not as bad text. The accuracy is the hdop times 5 m, so 1.2 gives 6.0.
    const Case cases[] = {
        {"<ele>8848.9</ele>", 8848.9, none, none, none},
        {"<ele>-420</ele>", -420.0, none, none, none},
        {"<ele>1e300</ele>", none, none, none, none},
        {"<ele>-1e300</ele>", none, none, none, none},
        {"<ele>1e400</ele>", none, none, none, none},
        {"<ele>NaN</ele>", none, none, none, none},
        {"<ele>inf</ele>", none, none, none, none},
        {"<ele>18001</ele>", none, none, none, none},
        {"<speed>12.5</speed>", none, 12.5, none, none},
        {"<speed>670</speed>", none, none, none, none},
        {"<speed>-1</speed>", none, none, none, none},
        {"<course>359.5</course>", none, none, 359.5, none},
        {"<course>400</course>", none, none, none, none},
        {"<course>-5</course>", none, none, none, none},
        {"<hdop>1.2</hdop>", none, none, none, 6.0},
        {"<hdop>-1</hdop>", none, none, none, none},
        {"<hdop>1e300</hdop>", none, none, none, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        const TrackReadResult r =
            readTrackText(gpx("<trkpt lat=\"48\" lon=\"16\">" + c.element + "<time>2024-05-01T10:00:00Z</time></trkpt>\n"));
        ASSERT_TRUE(r.ok()) << r.error->describe();
        ASSERT_EQ(r.track.points.size(), 1u);
        const TrackPoint& p = r.track.points[0];
        EXPECT_EQ(p.latitude, 48);
        // Converted to std::optional, two empty values compare equal and an empty one differs from
        // a set one, so one line covers both kinds of case.
        EXPECT_EQ(std::optional<double>(p.elevation), c.elevation);
        EXPECT_EQ(std::optional<double>(p.speed), c.speed);
        EXPECT_EQ(std::optional<double>(p.course), c.course);
        EXPECT_EQ(std::optional<double>(p.horizontalAccuracy), c.accuracy);
    }
}

TEST(GpxReader, Iso8601Forms) {
    struct Case { const char* text; double seconds; };
    // An offset is taken off to reach UTC: noon at +01:30 is 10:30 UTC, hence the 5400 seconds
    // subtracted. The last entry has no zone at all and is read as UTC.
    const Case good[] = {{"1970-01-01T00:00:00Z", 0},
                         {"2013-04-30T19:23:57Z", 1367349837},
                         {"2019-04-18T14:12:21.009Z", 1555596741.009},
                         {"2000-02-29T12:00:00+01:30", 951825600 - 5400},
                         {"2000-03-01T00:00:00", 951868800}};
    for (const auto& c : good) {
        // Set to -1 first so that the epoch case, which expects 0, cannot pass on a variable that
        // was left untouched.
        double s = -1;
        EXPECT_TRUE(parseIso8601(c.text, s)) << c.text;
        // Near 1.5e9 seconds neighbouring doubles lie about 2.4e-7 apart, so a fraction such as
        // .009 cannot be met exactly. The tolerance leaves room for a few such steps.
        EXPECT_NEAR(s, c.seconds, 1e-6) << c.text;
    }
    // Refused are a date without a time, an hour of 25, an unknown zone letter and a decimal point
    // with no digits after it. Only the return value is looked at, since s has no meaning after a
    // refusal.
    for (const char* bad : {"", "2013-04-30", "2013-04-30T25:00:00Z", "2013-04-30T19:23:57Q", "2013-04-30T19:23:57.Z",
                            "yesterday"}) {
        double s;
        EXPECT_FALSE(parseIso8601(bad, s)) << bad;
    }
}

TEST(GpxReader, ReadsEverySharedRideWhole) {
    // Point counts and spans as the rides' README lists them.
    struct Case { const char* file; size_t points; const char* start; const char* end; bool hr, cad; };
    const Case cases[] = {
        {"ride-10km.gpx", 1812, "2013-04-30T19:23:57Z", "2013-04-30T19:54:11Z", false, false},
        {"ride-19km-hr.gpx", 4106, "2009-08-31T01:17:26Z", "2009-08-31T02:28:49Z", true, false},
        {"ride-45km-cadence.gpx", 5517, "2010-04-05T21:45:08Z", "2010-04-05T23:21:28Z", false, true},
        {"ride-51km-2h25-hr-cadence.gpx", 1863, "2009-09-19T13:22:43Z", "2009-09-19T15:47:28Z", true, true},
        {"phone-ride-21km-hr-cadence.gpx", 2870, "2019-04-18T14:12:19Z", "2019-04-18T15:16:29.928Z", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TrackReadResult r = GpxReader::readFile(kRides + c.file);
        ASSERT_TRUE(r.ok()) << r.error->describe();
        ASSERT_EQ(r.track.points.size(), c.points);
        // Both are filled by parseIso8601, and the assertions stop the test before an unset value
        // could be compared.
        double start, end;
        ASSERT_TRUE(parseIso8601(c.start, start));
        ASSERT_TRUE(parseIso8601(c.end, end));
        EXPECT_NEAR(r.track.points.front().time, start, 1e-3);
        EXPECT_NEAR(r.track.points.back().time, end, 1e-3);
        // The flags ask whether at least one point has a value. An expected true therefore allows
        // gaps in the sensor data, while an expected false allows no value in the whole ride.
        bool anyHr = false, anyCad = false;
        for (const auto& p : r.track.points) {
            anyHr |= p.heartRate.has_value();
            anyCad |= p.cadence.has_value();
        }
        EXPECT_EQ(anyHr, c.hr);
        EXPECT_EQ(anyCad, c.cad);
    }
    // The phone ride has no altitude on its first 26 points.
    TrackReadResult phone = GpxReader::readFile(kRides + "phone-ride-21km-hr-cadence.gpx");
    ASSERT_TRUE(phone.ok());
    // Index 25 is the 26th point, so this pair pins the exact place where the altitude starts.
    EXPECT_FALSE(phone.track.points[25].elevation.has_value());
    EXPECT_TRUE(phone.track.points[26].elevation.has_value());
}

// Read as a stream, a file may arrive split anywhere: inside a tag, an attribute, a number, an
// entity, a CDATA section or a multi-byte character. Every split gives the same track.
TEST(GpxReader, ReadsTheSameTrackWhereverTheBlocksSplit) {
    // The text packs many places where a split can hurt: a byte order mark and a line end before
    // the declaration, two-byte letters, both kinds of quotes, a comment, and references inside
    // numbers. The reference &#55; is the digit 7, so the elevation reads 171.5, and &#52; is 4,
    // so the second latitude is 48.2101.
    const std::string text =
        "\xEF\xBB\xBF\n<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\" xmlns:g=\"urn:x\">\n"
        "<trk><name> Caf\xC3\xA9 &amp; <![CDATA[<b>]]> run </name><trkseg>\n"
        "<trkpt lat=\"48.2100864\" lon='16.3700'><ele>1&#55;1.5</ele><time>2024-05-01T10:00:00Z</time></trkpt>\n"
        "<trkpt lat=\"&#52;8.2101\" lon=\"16.3701\"><!-- a comment --><time>2024-05-01T10:00:02.250Z</time>\n"
        "  <extensions><g:TrackPointExtension><g:hr>131</g:hr><cad><![CDATA[88]]></cad></g:TrackPointExtension></extensions>\n"
        "</trkpt>\n</trkseg></trk>\n</gpx>\n";
    // An assertion that fails in here leaves only the lambda, so the caller goes on with the next
    // split. The trace set by the caller tells which one failed.
    auto check = [](const TrackReadResult& r) {
        ASSERT_TRUE(r.ok()) << r.error->describe();
        EXPECT_EQ(r.track.name, "Caf\xC3\xA9 &");  // the first run of text, trimmed; the CDATA after it is no part of it
        ASSERT_EQ(r.track.points.size(), 2u);
        // Exact comparison is meant: a number pieced together from two blocks must give the same
        // double as the literal.
        EXPECT_EQ(r.track.points[0].latitude, 48.2100864);
        EXPECT_EQ(r.track.points[0].longitude, 16.37);
        EXPECT_EQ(*r.track.points[0].elevation, 171.5);
        EXPECT_EQ(r.track.points[1].latitude, 48.2101);
        EXPECT_EQ(r.track.points[1].time, 1714557602.25);
        EXPECT_EQ(r.track.points[1].heartRate, 131);
        EXPECT_EQ(r.track.points[1].cadence, 88);
    };
    check(GpxReader::parse(text));
    // The loop includes 0 and the full size, so an empty first block and an empty last block are
    // tried as well.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        SCOPED_TRACE("split at " + std::to_string(cut));
        GpxReader reader;
        // The view points into text, which outlives the reader, so no temporary string is left
        // behind between the two calls.
        ASSERT_TRUE(reader.feed(std::string_view(text).substr(0, cut)));
        ASSERT_TRUE(reader.feed(std::string_view(text).substr(cut)));
        check(reader.finish());
    }
    GpxReader bytes;  // and a byte at a time, size unknown
    // The view covers the loop variable, which is gone after each step, so the reader must not
    // keep a reference to a block once feed has returned.
    for (char c : text) ASSERT_TRUE(bytes.feed(std::string_view(&c, 1)));
    check(bytes.finish());
}

TEST(GpxReader, TrackNameAndSensorValuesByLocalName) {
    // The trk part goes in straight after the opening trk tag and the extensions part inside the
    // point's extensions element. An empty hr or cad means that the field must stay unknown.
    struct Case { const char* name; std::string trk; std::string extensions; std::string expectName; std::optional<int> hr, cad; };
    // Names are matched without their prefix and at some depth: hr is found under gpxtpx, under
    // ns3 inside a further element, and with no prefix at all. In the CDATA case the blank text
    // before the section does not count as the name, and the blanks within it are trimmed.
    const Case cases[] = {
        {"prefixed", "<name>Ride</name>", "<gpxtpx:TrackPointExtension><gpxtpx:hr>120</gpxtpx:hr><gpxtpx:cad>80</gpxtpx:cad></gpxtpx:TrackPointExtension>", "Ride", 120, 80},
        {"plain", "<name>Ride</name>", "<hr>121</hr><cad>81.0</cad>", "Ride", 121, 81},
        {"other prefix, deeper", "<name>Ride</name>", "<ns3:TrackPointExtension><x><ns3:hr>122</ns3:hr></x></ns3:TrackPointExtension>", "Ride", 122, std::nullopt},
        {"entities", "<name>Tom &amp; Jerry&#39;s &lt;ride&gt;</name>", "", "Tom & Jerry's <ride>", std::nullopt, std::nullopt},
        {"CDATA", "<name>\n  <![CDATA[ a <b> & c ]]>\n</name>", "", "a <b> & c", std::nullopt, std::nullopt},
        {"comment first", "<name><!-- by hand -->  Evening ride  </name>", "", "Evening ride", std::nullopt, std::nullopt},
        {"name after the segment", "<trkseg/><name>Late</name>", "", "Late", std::nullopt, std::nullopt},
        {"other elements' hr", "<name>Ride</name>", "<power>300</power><gpxtpx:atemp>21</gpxtpx:atemp>", "Ride", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The frame holds two traps that apply to each case. An hr of 99 stands beside the
        // extensions and must not be taken, and a second track named "Second" must not replace the
        // name of the first.
        const std::string text = "<gpx xmlns:gpxtpx=\"urn:a\" xmlns:ns3=\"urn:b\"><trk>" + c.trk +
                                 "<trkseg><trkpt lat=\"1\" lon=\"2\"><time>2024-01-01T00:00:00Z</time><hr>99</hr><extensions>" +
                                 c.extensions + "</extensions></trkpt></trkseg></trk><trk><name>Second</name></trk></gpx>";
        const TrackReadResult r = GpxReader::parse(text);
        ASSERT_TRUE(r.ok()) << r.error->describe();
        EXPECT_EQ(r.track.name, c.expectName);
        EXPECT_EQ(r.track.points[0].heartRate, c.hr);  // an <hr> outside the extensions is no sensor value
        EXPECT_EQ(r.track.points[0].cadence, c.cad);
    }
}

// Damaged and hostile files: a clear error with its line, at once, never a crash, a hang or
// memory that grows with what the file pretends to hold.
TEST(GpxReader, RefusesCutAndHostileFilesWithLineAndReason) {
    const std::string head = "<?xml version=\"1.0\"?>\n<gpx>\n<trk><trkseg>\n";
    const std::string pt = "<trkpt lat=\"48\" lon=\"16\"><time>2024-05-01T10:00:00Z</time></trkpt>\n";
    std::string deep = head;
    for (int i = 0; i < 5000; ++i) deep += "<a>";
    const std::string laughs =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE gpx [\n <!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">\n"
        " <!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n <!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
        " <!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">\n]>\n<gpx><trk><name>&d;&d;&d;&d;&d;&d;&d;&d;</name></trk></gpx>\n";
    struct Case { std::string name, text; int line; std::string reason; };
    const Case cases[] = {
        {"cut inside a tag", head + pt + "<trkpt lat=\"48\" lo", 5, "XML error: unclosed token"},
        {"cut inside a value", head + pt + pt + "<trkpt lat=\"48\" lon=\"16\"><time>2024-05", 6, "XML error: the file ends before its elements are closed"},
        {"cut between points", head + pt + pt, 6, "XML error: the file ends before its elements are closed"},
        {"mismatched tag", head + pt + "</trk>\n", 5, "XML error: mismatched tag"},
        {"entity expansion", laughs, 3, "XML error: the file declares entities"},
        {"external entity", "<?xml version=\"1.0\"?>\n<!DOCTYPE gpx [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n<gpx>&x;</gpx>", 2, "declares entities"},
        {"undeclared entity", head + "<trkpt lat=\"&lat;\" lon=\"16\"/>", 4, "XML error: undefined entity"},
        {"deep nesting", deep, 4, "nested more than 256 deep"},
        {"deep nesting after a fault", head + "<trkpt lat=\"91\" lon=\"16\"/>\n" + deep.substr(head.size()), 5, "nested more than 256 deep"},
        {"huge attribute", head + "<trkpt lat=\"" + std::string(3 << 20, '4') + "\" lon=\"16\"/>", 4, "longer than 1048576 bytes"},
        {"huge comment", head + "<!--" + std::string(3 << 20, '-' + 1) + "-->", 4, "longer than 1048576 bytes"},
        {"huge value", head + "<trkpt lat=\"48\" lon=\"16\"><ele>" + std::string(1 << 20, '1') + "</ele></trkpt></trkseg></trk></gpx>", 4, "longer than 65536 characters"},
        {"not UTF-8", head + "<trkpt lat=\"48\" lon=\"16\"><name>Caf\xE9</name></trkpt>", 4, "XML error: not well-formed"},
        {"binary", "<\x01\x02\x03\xFF\xFE", 1, "XML error"},
        {"content fault before an XML error", head + "<trkpt lat=\"91\" lon=\"16\"/>\n<trkpt>\n</gpx>", 6, "XML error: mismatched tag"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TrackReadResult r = GpxReader::parse(c.text);
        ASSERT_FALSE(r.ok());
        EXPECT_TRUE(r.track.points.empty());
        // Unlike in the earlier table of bad files, the line is compared for each case here.
        EXPECT_EQ(r.error->line, c.line) << r.error->describe();
        EXPECT_NE(r.error->reason.find(c.reason), std::string::npos) << r.error->describe();
    }
}

// A fault is told with the line its element starts on, however far back that lies when the
// element ends and whatever block it began in; long comments and CR LF lines between.
TEST(GpxReader, AFaultKeepsItsLineInBlocksOfAnySize) {
    struct Case {
        const char* fault;  // the third point's content after lat and lon
        const char* reason;
        int line;  // the point's own line (12) or the next, where its values start
    };
    const Case cases[] = {
        {"><ele>\r\n  x1</ele><time>2024-05-01T10:00:02Z</time></trkpt>", "bad elevation", 13},
        {"><time>\n2024-05-01T25:00:02Z\n</time></trkpt>", "bad time", 13},
        {"><time>2024-05-01T10:00:02Z</time><extensions><a:x><a:hr>1\n2</a:hr><a:cad>80</a:cad></a:x></extensions></trkpt>",
         "bad hr", 13},
        {"><time>2024-05-01T09:00:00Z</time>\n</trkpt>", "time goes backwards", 12},
        {">\n<ele>5</ele>\n</trkpt>", "track point without time", 12},
    };
    const std::string comment = "<!--" + std::string(6000, 'c') + "\r\n" + std::string(9000, 'd') + "\n-->";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        std::string body;
        for (int i = 0; i < 2; ++i)
            body += "<trkpt lat=\"48.1\" lon=\"16.2\"><time>2024-05-01T10:00:0" + std::to_string(i) + "Z</time></trkpt>\n" + comment + "\n";
        body += "<trkpt\n lat=\"48.1\" lon=\"16.2\"" + std::string(c.fault) + "\n" + comment + "\n";
        const std::string text = gpx(body);
        const TrackReadResult whole = GpxReader::parse(text);
        ASSERT_FALSE(whole.ok());
        EXPECT_EQ(whole.error->line, c.line) << whole.error->describe();
        EXPECT_NE(whole.error->reason.find(c.reason), std::string::npos) << whole.error->describe();
        // The sizes run from single bytes, past values just below and above 4096, to one larger
        // than the whole text. With the small ones, the start of the faulty point is many blocks
        // back when its end arrives.
        for (const std::size_t size : {1, 5, 4095, 4097, 5000, 12000, 65536}) {
            SCOPED_TRACE("blocks of " + std::to_string(size));
            GpxReader reader;
            // The calls must go on returning true after the bad value has been passed: a fault in
            // the content does not stop the feeding, and finish is what reports it.
            for (std::size_t i = 0; i < text.size(); i += size) ASSERT_TRUE(reader.feed(std::string_view(text).substr(i, size)));
            const TrackReadResult split = reader.finish();
            ASSERT_FALSE(split.ok());
            // The full description is compared, so line and reason must be the same whatever the
            // block size.
            EXPECT_EQ(split.error->describe(), whole.error->describe());
        }
    }
}

TEST(TrackFiles, AGpxFileIsReadInBlocksWithItsLinesCountedFromTheTop) {
    // Blank lines fill the first blocks before the file shows what it is; the fault's line
    // still counts them.
    const testsupport::TempFolder folder("gpx-blocks");
    const auto path = folder / "blocks.gpx";
    std::string body;
    // 400 points one second apart, one to a line. Minutes and seconds come from i / 60 and i % 60,
    // so the last point is at 06:39, and the latitudes run from 48.1000 to 48.1399.
    for (int i = 0; i < 400; ++i) {
        char t[24];
        std::snprintf(t, sizeof t, "%02d:%02d", i / 60, i % 60);
        body += "<trkpt lat=\"48." + std::to_string(1000 + i) + "\" lon=\"16\"><time>2024-05-01T10:" + t + "Z</time></trkpt>\n";
    }
    const std::string blank(70000, '\n');
    for (const bool bad : {false, true}) {
        SCOPED_TRACE(bad ? "bad" : "good");
        {
            // The inner block closes the stream, and so writes out its buffer, before the file is
            // read below. Opening it again on the second round replaces the earlier content.
            std::ofstream out(path, std::ios::binary);
            out << blank << gpx(body + (bad ? "<trkpt lat=\"x\" lon=\"16\"/>\n" : ""));
        }
        const TrackReadResult r = readTrackFile(path.string());
        if (bad) {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error->line, 70000 + 4 + 400) << r.error->describe();
            EXPECT_NE(r.error->reason.find("bad latitude \"x\""), std::string::npos);
        } else {
            ASSERT_TRUE(r.ok()) << r.error->describe();
            ASSERT_EQ(r.track.points.size(), 400u);
            EXPECT_EQ(r.track.points[399].latitude, 48.1399);
            EXPECT_EQ(r.track.points[399].time - r.track.points[0].time, 399);
        }
    }
}

TEST(NmeaReader, MergesRmcAndGgaOfOneFixAcrossMidnight) {
    TrackReadResult r = readTrackFile(kFixtures + "short-log.nmea");
    ASSERT_TRUE(r.ok()) << r.error->describe();
    // Sentences that share a time of day make one point, so the number of points is smaller than
    // the number of sentences.
    ASSERT_EQ(r.track.points.size(), 2u);  // the void fix in between is skipped
    const TrackPoint& a = r.track.points[0];
    const TrackPoint& b = r.track.points[1];
    EXPECT_DOUBLE_EQ(a.time, 1704067198);  // 2023-12-31T23:59:58Z
    // Two seconds after the first point and on the next day, so the date must move on with the
    // time of day and not stay at the earlier one.
    EXPECT_DOUBLE_EQ(b.time, 1704067200);  // 2024-01-01T00:00:00Z
    EXPECT_NEAR(a.latitude, 48.21, 1e-12);
    EXPECT_NEAR(a.longitude, 16.37, 1e-12);
    // Speeds are given in knots and kept in metres per second: 10 knots times 1852 m over 3600 s
    // is about 5.14 m/s.
    EXPECT_NEAR(*a.speed, 10 * 1852.0 / 3600.0, 1e-9);
    EXPECT_DOUBLE_EQ(*a.course, 90);
    EXPECT_DOUBLE_EQ(*a.horizontalAccuracy, 6.0);  // HDOP 1.2 x 5 m
    EXPECT_DOUBLE_EQ(*a.elevation, 170.4);
    // What the first fix had must not be carried over to this one, so its speed, course and
    // accuracy stay unknown.
    EXPECT_FALSE(b.speed.has_value());
    EXPECT_FALSE(b.course.has_value());
    EXPECT_FALSE(b.horizontalAccuracy.has_value());
    EXPECT_DOUBLE_EQ(*b.elevation, 171.0);
}

TEST(NmeaReader, DateOfAFixWithoutItsOwnRmc) {
    // A GGA before the first RMC takes that RMC's date.
    std::string log = nmea("GPGGA,120000,4812.6,N,01622.2,E,1,08,1.0,100,M,,,,") +
                      nmea("GPGGA,120001,4812.6,N,01622.3,E,1,08,1.0,100,M,,,,") +
                      nmea("GPRMC,120001,A,4812.6,N,01622.3,E,0.0,,150324,,,A");
    // Three sentences give two points: the second GGA and the RMC share 12:00:01 and merge, while
    // the first GGA stands alone and waits for a date. The date field 150324 is day, month and
    // year.
    TrackReadResult r = NmeaReader::parse(log);
    ASSERT_TRUE(r.ok()) << r.error->describe();
    ASSERT_EQ(r.track.points.size(), 2u);
    EXPECT_DOUBLE_EQ(r.track.points[0].time, 1710504000);  // 2024-03-15T12:00:00Z
    EXPECT_DOUBLE_EQ(r.track.points[1].time, 1710504001);
}

// A value no receiver gives leaves its field unknown and keeps the fix.
TEST(NmeaReader, ValuesNoReceiverGivesAreUnknownAndTheFixStays) {
    const std::optional<double> none;
    // The first four members are the raw texts put into the sentences and the last four the
    // expected fields. The expected course is called track here, because course already names the
    // text.
    struct Case { std::string knots, course, hdop, altitude; std::optional<double> speed, track, accuracy, elevation; };
    // An empty field and a value out of range end the same way, as unknown. An HDOP of 0 gives no
    // accuracy, while 99.9 is still taken and gives 99.9 x 5 m = 499.5 m. The last row shows that
    // a speed and a course of 0 are real values.
    const Case cases[] = {
        {"10.0", "90.0", "1.2", "170.4", 10 * 1852.0 / 3600.0, 90.0, 6.0, 170.4},
        {"1300", "", "", "", none, none, none, none},          // 669 m/s
        {"1e300", "", "", "1e300", none, none, none, none},
        {"-3", "-90", "-1", "-1e300", none, none, none, none},
        {"nan", "inf", "1e400", "99999", none, none, none, none},
        {"", "360.5", "0", "-1001", none, none, none, none},
        {"0", "0", "99.9", "-400", 0.0, 0.0, 499.5, -400.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.knots + " kn, " + c.course + " deg, HDOP " + c.hdop + ", " + c.altitude + " m");
        // The two sentences share one time and so make one point. The GGA brings HDOP and
        // altitude, the RMC brings speed, course and the date, without which the log would be
        // refused.
        const TrackReadResult r = NmeaReader::parse(
            nmea("GPGGA,120000,4812.6,N,01622.2,E,1,08," + c.hdop + "," + c.altitude + ",M,,,,") +
            nmea("GPRMC,120000,A,4812.6,N,01622.2,E," + c.knots + "," + c.course + ",150324,,,A"));
        ASSERT_TRUE(r.ok()) << r.error->describe();
        ASSERT_EQ(r.track.points.size(), 1u);
        const TrackPoint& p = r.track.points[0];
        // The field 4812.6 means 48 degrees and 12.6 minutes, so 48 + 12.6 / 60 = 48.21.
        EXPECT_NEAR(p.latitude, 48.21, 1e-9);
        ASSERT_EQ(p.speed.has_value(), c.speed.has_value());
        // The speed goes through the conversion from knots and is compared with a tolerance.
        // Presence was asserted just before, so both sides can be dereferenced here.
        if (c.speed) EXPECT_NEAR(*p.speed, *c.speed, 1e-9);
        EXPECT_EQ(std::optional<double>(p.course), c.track);
        EXPECT_EQ(std::optional<double>(p.horizontalAccuracy), c.accuracy);
        EXPECT_EQ(std::optional<double>(p.elevation), c.elevation);
    }
}

TEST(NmeaReader, RefusesBadLogsWithLineAndReason) {
    const std::string good = nmea("GPRMC,120000,A,4812.6,N,01622.2,E,0.0,,150324,,,A");
    std::string flipped = nmea("GPRMC,120001,A,4812.6,N,01622.2,E,0.0,,150324,,,A");
    // Index 0 is the dollar sign and the time starts at 7, so index 10 is the second digit of the
    // minutes. The time becomes 12:07:01, still valid and still later than the good line, which
    // leaves the checksum as the one thing that gives it away.
    flipped[10] = '7';  // a changed digit the checksum no longer covers
    struct Case { std::string name, text; int line; std::string reason; };
    // Here a line of 0 is compared like the others: faults of the whole log, such as a missing
    // date or no valid fix, must carry 0. In "bad latitude" the minutes are 72.6, beyond the 60 a
    // degree has.
    const Case cases[] = {
        {"empty", "", 0, "empty"},
        {"checksum", good + flipped, 2, "checksum mismatch"},
        {"no checksum", good + "$GPRMC,120001,A,4812.6,N,01622.2,E,0.0,,150324,,,A\n", 2, "without checksum"},
        {"garbage line", good + "hello\n", 2, "not an NMEA sentence"},
        {"no date", nmea("GPGGA,120000,4812.6,N,01622.2,E,1,08,1.0,100,M,,,,"), 0, "no RMC"},
        {"no fix", nmea("GPRMC,120000,V,,,,,,,150324,,,N"), 0, "no valid fix"},
        {"bad latitude", nmea("GPRMC,120000,A,4872.6,N,01622.2,E,0.0,,150324,,,A"), 1, "bad latitude"},
        {"bad hemisphere", nmea("GPRMC,120000,A,4812.6,X,01622.2,E,0.0,,150324,,,A"), 1, "bad latitude"},
        {"bad date", nmea("GPRMC,120000,A,4812.6,N,01622.2,E,0.0,,150399x,,,A"), 1, "bad date"},
        {"backwards", good + nmea("GPRMC,115959,A,4812.6,N,01622.2,E,0.0,,150324,,,A"), 2, "backwards"},
        // An exponent in the fraction would date the fix anywhere in time.
        {"exponent in the time", good + nmea("GPRMC,100000.5e300,A,4812.6,N,01622.2,E,0.0,,150324,,,A"), 2,
         "bad time of day"},
        {"empty fraction", nmea("GPRMC,120000.,A,4812.6,N,01622.2,E,0.0,,150324,,,A"), 1, "bad time of day"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TrackReadResult r = NmeaReader::parse(c.text);
        ASSERT_FALSE(r.ok());
        EXPECT_TRUE(r.track.points.empty());
        EXPECT_EQ(r.error->line, c.line) << r.error->describe();
        EXPECT_NE(r.error->reason.find(c.reason), std::string::npos) << r.error->describe();
    }
}

TEST(TrackFiles, TracksThatCannotBeARideAreRefusedWithTheirReason) {
    // The position is the same for all points, so time is the one thing that differs between the
    // cases.
    auto point = [](const std::string& time) {
        return "<trkpt lat=\"48\" lon=\"11\"><time>" + time + "</time></trkpt>\n";
    };
    struct Case { const char* name; std::string text; const char* reason; };
    // The first case breaks two rules, as its span is also far longer than 7 days. Its expected
    // reason shows that a date out of range is told before the span.
    const Case cases[] = {
        {"year 9999", gpx(point("2024-01-01T00:00:00Z") + point("9999-12-31T23:59:59Z")),
         "point 2 is dated 9999-12-31, outside the years 1980 to 2100"},
        {"before 1980", gpx(point("1979-12-31T23:59:59Z")), "point 1 is dated 1979-12-31"},
        {"a month's gap", gpx(point("2024-01-01T00:00:00Z") + point("2024-01-31T00:00:00Z")),
         "the track spans 30.0 days, more than the 7 days of a ride"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TrackReadResult r = readTrackText(c.text);
        ASSERT_FALSE(r.ok());
        EXPECT_TRUE(r.track.points.empty());
        EXPECT_NE(r.error->reason.find(c.reason), std::string::npos) << r.error->describe();
    }
    // The limit is inclusive: exactly 7 days from the first to the last point is still a ride.
    EXPECT_TRUE(readTrackText(gpx(point("2024-01-01T00:00:00Z") + point("2024-01-08T00:00:00Z"))).ok());  // 7 days
}

TEST(TrackFiles, MissingOrUnknownFilesAreErrors) {
    EXPECT_NE(readTrackFile("/nonexistent/ride.gpx").error->reason.find("cannot open"), std::string::npos);
    // The constant is a folder that exists, so this is told apart from a file that cannot be
    // opened.
    EXPECT_NE(readTrackFile(kFixtures).error->reason.find("is a folder"), std::string::npos);
    EXPECT_NE(GpxReader::readFile(kFixtures).error->reason.find("is a folder"), std::string::npos);
    EXPECT_NE(readTrackText("lat,lon\n1,2\n").error->reason.find("neither"), std::string::npos);
    // A dilution of 0 is "not known", not an error and no accuracy of 0 m.
    TrackReadResult zero = readTrackText(gpx("<trkpt lat=\"1\" lon=\"2\"><time>2024-01-01T00:00:00Z</time><hdop>0</hdop></trkpt>"));
    ASSERT_TRUE(zero.ok());
    EXPECT_FALSE(zero.track.points[0].horizontalAccuracy.has_value());
    // A byte order mark in front must not hide from readTrackText that the text is GPX.
    EXPECT_TRUE(readTrackText("\xEF\xBB\xBF" + gpx("<trkpt lat=\"1\" lon=\"2\"><time>2024-01-01T00:00:00Z</time></trkpt>")).ok());
}

TEST(TrackFiles, ACutFileIsRefusedNeverHandedOverInPart) {
    std::string text;
    {
        std::ifstream in(kFixtures + "short-ride.gpx", std::ios::binary);
        // Reads the raw bytes up to the end of the file. The empty braces stand for the end
        // iterator.
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The 6 is the length of the closing tag, so this is the offset just past the root element. A
    // shorter prefix has to be refused, while a cut in the white space after it would lose nothing
    // and is not tried.
    const size_t whole = text.rfind("</gpx>") + 6;
    for (size_t cut = 0; cut < whole; ++cut) {
        TrackReadResult r = readTrackText(text.substr(0, cut));
        ASSERT_FALSE(r.ok()) << "cut at " << cut;
        ASSERT_TRUE(r.track.points.empty());
    }
    // An NMEA log cut inside a sentence fails its checksum; cut between sentences it is whole.
    std::string log;
    {
        std::ifstream in(kFixtures + "short-log.nmea", std::ios::binary);
        log.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Starts at 1 because the test below looks at the byte before the cut.
    for (size_t cut = 1; cut < log.size(); ++cut) {
        // A cut just before a CR also counts as a line end: the last sentence then still has its
        // whole checksum and lacks only its line break.
        const bool atLineEnd = log[cut - 1] == '\n' || log[cut - 1] == '\r' || log[cut] == '\r';
        TrackReadResult r = NmeaReader::parse(log.substr(0, cut));
        // For cuts at a line end nothing is asked about success, since what is left may or may not
        // hold a usable fix. The check below still applies to them if they are refused.
        if (!atLineEnd) {
            EXPECT_FALSE(r.ok()) << "cut at " << cut;
        }
        if (!r.ok()) {
            EXPECT_TRUE(r.track.points.empty());
        }
    }
}

namespace {

// What a reader made of a text, as one string: the track bit for bit, or the fault. An XML
// error is only an XML error: where a tokenizer notices it first is its own affair.
std::string outcome(const TrackReadResult& r) {
    if (!r.ok()) {
        // Calling rfind with position 0 tests for a prefix without searching the rest of the text.
        // The line is dropped along with the wording, so two readers that notice broken XML in
        // different places still agree.
        if (r.error->reason.rfind("XML error", 0) == 0) return "XML error";
        return r.error->describe();
    }
    std::string out = "name " + r.track.name + "\n";
    // A row has three hexadecimal doubles of at most 24 characters, five bit patterns of 16, two
    // ints of 11 and ten separators, about 184 characters in all, so it fits.
    char buf[256];
    for (const TrackPoint& p : r.track.points) {
        // An unknown value is written as 1, the bits of the smallest denormal. Writing 0 would
        // make it look the same as a real 0.0.
        auto bits = [](const std::optional<double>& d) {
            return d ? static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(*d)) : 1ull;
        };
        // The format %a writes a double exactly, in hexadecimal, so a difference in the last bit
        // shows in the string. An unknown heart rate or cadence is written as -1.
        std::snprintf(buf, sizeof buf, "%a %a %a %llx %llx %llx %llx %llx %d %d\n", p.latitude, p.longitude, p.time,
                      bits(p.elevation), bits(p.horizontalAccuracy), bits(p.verticalAccuracy), bits(p.course), bits(p.speed),
                      p.heartRate.value_or(-1), p.cadence.value_or(-1));
        out += buf;
    }
    return out;
}

// The reader of our own against expat's, on the whole text and on the text in blocks of 3 bytes.
void expectReadAsExpatReadsIt(const std::string& text) {
    const TrackReadResult ours = GpxReader::parse(text);
    const TrackReadResult theirs = expat_reference::parse(text);
    // Only one side may have an error, so each is asked whether it is good before its error is
    // described.
    ASSERT_EQ(outcome(ours), outcome(theirs)) << (ours.ok() ? "" : ours.error->describe()) << " / "
                                              << (theirs.ok() ? "" : theirs.error->describe());
    GpxReader blocks;
    // Blocks of 3 bytes cut through tags, references and multi-byte characters. A reader may
    // refuse a block early, and the loop then stops, but finish is still called to fetch the
    // fault.
    for (std::size_t i = 0; i < text.size(); i += 3)
        if (!blocks.feed(std::string_view(text).substr(i, 3))) break;
    const TrackReadResult split = blocks.finish();
    ASSERT_EQ(outcome(split), outcome(ours));
    if (!ours.ok()) {
        EXPECT_TRUE(ours.track.points.empty());
        // Between the two ways of running our own reader the full description must match, XML
        // errors included. This is stricter than the comparison with expat, which goes through
        // outcome.
        EXPECT_EQ(split.error->describe(), ours.error->describe());
    }
}

}  // namespace

// Every file is accepted or refused as expat decides, and read into the same track, name and
// faults: tricky well-formed files, malformed ones, then thousands of random edits of a small one.
TEST(GpxReader, ReadsAndRefusesEveryFileAsExpatDoes) {
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const std::string open = "<gpx version=\"1.1\" xmlns:g=\"urn:x\">\n<trk><name>Ride</name><trkseg>\n";
    const std::string close = "</trkseg></trk>\n</gpx>\n";
    // The time comes first and the extra content after it, so a case sets only what it is about
    // and the point still has the time it needs.
    auto pt = [](const std::string& attrs, const std::string& inner = "") {
        return "<trkpt " + attrs + "><time>2024-05-01T10:00:00Z</time>" + inner + "</trkpt>\n";
    };
    const std::string ok = pt("lat=\"48\" lon=\"16\"");
    const std::string body = decl + open + ok + close;
    // The list says nothing of what is expected, because the reference decides for each text
    // whether it is accepted and what it holds. A new case is just one more string. Most are built
    // from decl, open, a point and close, with one thing changed.
    const std::vector<std::string> files = {
        body,
        // Line ends of every kind, and a fault after them.
        std::string("<?xml version=\"1.0\"?>\r\n<gpx>\r\n<trk><trkseg>\r\n") + ok + "\r\n" + pt("lat=\"x\" lon=\"1\"") + close,
        std::string("<?xml version=\"1.0\"?>\r<gpx>\r<trk><trkseg>\r") + ok + "\r\r" + pt("lat=\"x\" lon=\"1\"") + close,
        // Attributes: references, white space made spaces, quotes, spaces around '=', '>' inside.
        decl + open + pt("lat=\"&#52;8.&#x35;\" lon = '16' x=\"a>b\" y='\"'") + close,
        decl + open + pt("lat=\"4\t8\" lon=\"1\"") + close,
        decl + open + pt("lat=\"48\r\n\" lon=\"16\r\"") + close,
        decl + open + pt("lat=\"4&#9;8\" lon=\"1\"") + close,
        decl + open + pt("lat=\"48\" lon=\"1&amp;\"") + close,
        decl + open + "<trkpt\n lat=\"48\"\tlon=\"16\"\r\n><time>2024-05-01T10:00:00Z</time></trkpt\n>" + close,
        // Text: comments, instructions and CDATA around and inside values.
        decl + open + pt("lat=\"1\" lon=\"2\"", "<ele>1<!--x-->2</ele>") + close,
        decl + open + pt("lat=\"1\" lon=\"2\"", "<ele> <?pi x?>5</ele>") + close,
        decl + open + pt("lat=\"1\" lon=\"2\"", "<ele><![CDATA[]]>7</ele>") + close,
        decl + open + pt("lat=\"1\" lon=\"2\"", "<ele>\n <![CDATA[ 8\r\n]]>9</ele>") + close,
        decl + open + pt("lat=\"1\" lon=\"2\"", "<ele>&#x31;&#50;.5</ele><hdop>&#32;1</hdop>") + close,
        decl + open + pt("lat=\"1\" lon=\"2\"", "<ele>1<b>2</b>3</ele>") + close,
        decl + "<gpx><trk><name>a]b]]c &lt;&#x1F600;&gt; &apos;&quot;</name><trkseg>" + ok + close,
        decl + "<gpx><trk><name>a]]>b</name><trkseg>" + ok + close,
        decl + "<gpx><trk><name>\xEF\xBF\xBD \xF0\x9F\x9A\xB2 \x7F</name><trkseg>" + ok + close,
        decl + "<gpx><trk><name>\xEF\xBF\xBE</name><trkseg>" + ok + close,
        decl + "<gpx><trk><name>\xED\xA0\x80</name><trkseg>" + ok + close,
        decl + "<gpx><trk><name>\xC0\xAF</name><trkseg>" + ok + close,
        decl + "<gpx><trk><name>a\x0Cb</name><trkseg>" + ok + close,
        // Character references that name no character.
        decl + open + pt("lat=\"1\" lon=\"2\"", "<ele>&#0;</ele>") + close,
        decl + open + pt("lat=\"1\" lon=\"2\"", "<ele>&#xD800;</ele>") + close,
        decl + open + pt("lat=\"1\" lon=\"2\"", "<ele>&#x110000;</ele>") + close,
        decl + open + pt("lat=\"1\" lon=\"2\"", "<ele>&#X31;</ele>") + close,
        decl + open + pt("lat=\"1\" lon=\"2\"", "<ele>&#;</ele>") + close,
        decl + open + pt("lat=\"1\" lon=\"2\"", "<ele>& </ele>") + close,
        decl + open + pt("lat=\"1\" lon=\"2\"", "<ele>&nbsp;</ele>") + close,
        // Names: prefixes, colons, letters beyond ASCII.
        decl + "<g:gpx xmlns:g=\"urn:x\"><g:trk><g:trkseg>" + ok + "</g:trkseg></g:trk></g:gpx>",
        decl + open + pt("lat=\"1\" lon=\"2\"", "<:a/><a:/><caf\xC3\xA9 \xC3\xA9t\xC3\xA9=\"1\"/>") + close,
        // Letters XML's later editions allow in names but expat does not: CJK extension A
        // (U+3EF0), beyond the BMP (U+10000), the undertie (U+2040); then ones both allow.
        decl + "<gpx x\xE3\xBB\xB0=\"1\"><trk><trkseg>" + ok + close,
        decl + open + pt("lat=\"1\" lon=\"2\"", "<\xE3\xBB\xB0/>") + close,
        decl + open + pt("lat=\"1\" lon=\"2\"", "<a\xF0\x90\x80\x80/>") + close,
        decl + open + pt("lat=\"1\" lon=\"2\"", "<a\xE2\x81\x80" "b/>") + close,
        decl + open + pt("lat=\"1\" lon=\"2\"", "<\xE4\xB8\x80 a\xCC\x81\xC2\xB7=\"1\"/>") + close,
        decl + open + pt("lat=\"1\" lon=\"2\"", "<g:ele>1</ele>") + close,
        decl + open + pt("lat=\"1\" lon=\"2\"", "<1a/>") + close,
        decl + open + pt("lat=\"1\" lon=\"2\"", "< a/>") + close,
        decl + open + pt("lat=\"1\" lon=\"2\"", "<a / >") + close,
        // Attributes refused by XML.
        decl + open + pt("lat=\"1\" lat=\"2\" lon=\"3\"") + close,
        decl + open + pt("lat=\"1\"lon=\"2\"") + close,
        decl + open + pt("lat=\"1<\" lon=\"2\"") + close,
        decl + open + pt("lat=1 lon=\"2\"") + close,
        decl + open + pt("lat=\"1\" lon") + close,
        decl + open + pt("lat=\"&#49\" lon=\"2\"") + close,
        // Comments and instructions.
        decl + "<!-- a - b ---->" + open + ok + close,
        decl + "<!-- a -- b -->" + open + ok + close,
        decl + "<!---->" + open + ok + close + "<!-- after -->\n<?pi after?>\n  \n",
        decl + "<?xml-stylesheet href=\"a\"?>" + open + ok + close,
        decl + "<?XML x?>" + open + ok + close,
        decl + "<?pi?>" + open + ok + close,
        decl + "<?pi-x?>" + open + ok + close,
        decl + "<?1pi?>" + open + ok + close,
        decl + "<?pi" + open + ok + close,
        // Before and after the root.
        "x" + open + ok + close,
        decl + "x" + open + ok + close,
        decl + open + ok + close + "x",
        decl + open + ok + close + "<gpx/>",
        decl + open + ok + close + "&amp;",
        decl + open + ok + close + "<![CDATA[x]]>",
        decl + "<![CDATA[x]]>" + open + ok + close,
        "<!-- first -->" + decl + open + ok + close,
        open + ok + close,
        "\xEF\xBB\xBF" + decl + open + ok + close,
        // The declaration.
        "<?xml version='1.0' encoding='utf-8' standalone='yes' ?>" + open + ok + close,
        "<?xml version=\"1.1\"?>" + open + ok + close,
        "<?xml version=\"2.0\"?>" + open + ok + close,
        "<?xml encoding=\"UTF-8\"?>" + open + ok + close,
        "<?xml version=\"1.0\" standalone=\"maybe\"?>" + open + ok + close,
        "<?xml version=\"1.0\" standalone=\"no\" encoding=\"UTF-8\"?>" + open + ok + close,
        "<?xml version=\"1.0\"encoding=\"UTF-8\"?>" + open + ok + close,
        "<?xml?>" + open + ok + close,
        "<?xml version=\"1.0\" encoding=\"windows-1252\"?>" + open + ok + close,
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + open + ok + close,
        "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>" + open + ok + close,
        "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><gpx><trk><name>Caf\xC3\xA9</name><trkseg>" + ok + close,
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><gpx><trk><name>Caf\xE9 \x85</name><trkseg>" + ok + close,
        "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><gpx><trk><name>x</name><trkseg>" +
            pt("lat=\"1\xB0\" lon=\"2\"") + close,
        // Document types, without declarations of entities.
        decl + "<!DOCTYPE gpx>" + open + ok + close,
        decl + "<!DOCTYPE gpx SYSTEM \"gpx.dtd\">\n" + open + ok + close,
        decl + "<!DOCTYPE gpx PUBLIC \"-//x//EN\" 'gpx.dtd' >" + open + ok + close,
        decl + "<!DOCTYPE gpx [\n<!-- c -->\n<?pi x?>\n<!ELEMENT gpx ANY>\n]>" + open + ok + close,
        decl + "<!DOCTYPE gpx SYSTEM \"gpx.dtd\"><gpx><trk><name>a&foo;b</name><trkseg>" + ok + close,
        decl + "<!DOCTYPE gpx><gpx><trk><name>a&foo;b</name><trkseg>" + ok + close,
        "<?xml version=\"1.0\" standalone=\"yes\"?><!DOCTYPE gpx SYSTEM \"gpx.dtd\"><gpx><trk><name>a&foo;b</name><trkseg>" + ok + close,
        decl + "<!DOCTYPE gpx SYSTEM \"a\"><gpx><trk><trkseg>" + pt("lat=\"&foo;1\" lon=\"2\"") + close,
        decl + "<!DOCTYPE gpx><!DOCTYPE gpx>" + open + ok + close,
        decl + open + "<!DOCTYPE gpx>" + ok + close,
        decl + "<!DOCTYPEgpx>" + open + ok + close,
        // Cut and unclosed.
        decl + open + ok,
        decl + open + ok + "<trkpt lat=\"1\"",
        decl + open + ok + "<!-- x",
        decl + open + ok + "<![CDATA[ x",
        decl + open + ok + "&amp",
        decl + open + ok + "<name>\xC3",
        decl,
        decl + "<!-- only -->",
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE("file " + std::to_string(i) + ": " + files[i]);
        // A failed assertion leaves the helper but not this loop, so the remaining files are still
        // compared and one run shows all that differ.
        expectReadAsExpatReadsIt(files[i]);
    }

    // Random edits of a small file: bytes replaced, put in or taken out, mostly the ones that
    // make or break markup.
    const std::string seed = decl + "<!-- by hand -->\n<gpx version=\"1.1\" xmlns:g=\"urn:x\">\n<trk><name> Caf\xC3\xA9 &amp; <![CDATA[<b>]]> </name><trkseg>\n" +
                             pt("lat=\"48.2100864\" lon='16.37'", "<ele>1&#55;1.5</ele><hdop>0.8</hdop>") +
                             pt("lat=\"48.21\" lon=\"16.371\"", "<extensions><g:T><g:hr>131</g:hr><cad><![CDATA[88]]></cad></g:T></extensions>") +
                             "</trkseg></trk>\n</gpx>\n";
    // Besides markup characters this holds single bytes of multi-byte sequences and 0xFF, which
    // UTF-8 does not use at all, so edits also break the encoding.
    const std::string interesting = "<>&;#x\"'/!?-[]= \t\r\nA:a0\x80\xC3\xA9\xEF\xFF";
    // Fixed and not zero, for the same reasons as the seed of the random decimals above.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state] {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        return state;
    };
    int accepted = 0, contentFaults = 0;
    for (int i = 0; i < 5000; ++i) {
        std::string text = seed;
        // One to three edits per text. Few enough that a fair share of the texts still parses,
        // which the counts at the end check.
        for (int edits = 1 + static_cast<int>(next() % 3); edits > 0; --edits) {
            const std::size_t at = next() % text.size();
            const std::uint64_t r = next();
            // Different bits of one draw decide different things: the lowest two whether the byte
            // is arbitrary, which is one case in four, those from 8 up the byte itself, those from
            // 32 up the kind of edit and those from 40 up how much is erased.
            const char byte = r % 4 == 0 ? static_cast<char>(r >> 8) : interesting[(r >> 8) % interesting.size()];
            switch ((r >> 32) % 3) {
                case 0: text[at] = byte; break;
                case 1: text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), byte); break;
                // Takes out 1 to 4 bytes, or fewer at the end of the text, where erase stops by
                // itself. Three edits remove at most 12 bytes, so the text cannot become empty and
                // the remainder by its size stays valid.
                default: text.erase(at, 1 + (r >> 40) % 4); break;
            }
        }
        SCOPED_TRACE("edit " + std::to_string(i) + ": " + text);
        expectReadAsExpatReadsIt(text);
        // The assertions in the helper return only from the helper. Without this check the loop
        // would run on and bury the first failing edit under later ones.
        if (HasFatalFailure()) return;
        const TrackReadResult r = GpxReader::parse(text);
        accepted += r.ok();
        // Counts refusals that come from the content, such as a bad latitude, by leaving out
        // reasons that start with "XML error".
        contentFaults += !r.ok() && r.error->reason.rfind("XML error", 0) != 0;
    }
    // The edits reach the track and its faults, not only the XML.
    EXPECT_GT(accepted, 150);
    // If the seed text or the edits change so that nearly all texts fail as XML, the comparison
    // would say little about points and values. These lower limits, 150 of 5000, make that
    // visible.
    EXPECT_GT(contentFaults, 150);
}

// A tag too long is refused as soon as it is, however its blocks end: here each ends inside a
// character.
TEST(GpxReader, ATagTooLongIsRefusedWhereverItsBlocksEnd) {
    // This prefix is 19 bytes long, an odd number, and the letters after it take two bytes each. A
    // block end at a multiple of 65536 therefore falls between the two bytes of a letter.
    std::string text = "<gpx><trk><name a=\"";
    // Half of 3 MiB in rounds of two bytes each gives a value of 3 MiB, three times the 1048576
    // bytes named in the expected reason.
    for (int i = 0; i < (3 << 20) / 2; ++i) text += "\xC3\xA9";
    text += "\"/></trk></gpx>";
    GpxReader reader;
    // Counts only blocks that were accepted: the step forward is taken after feed has returned
    // true, so the refused block is not included.
    std::size_t fed = 0;
    while (fed < text.size() && reader.feed(std::string_view(text).substr(fed, 65536))) fed += 65536;
    EXPECT_LT(fed, std::size_t{2} << 20);  // stopped early, not held to the end
    // Finish is called after a refused feed and must still give the reason that stopped the
    // reading.
    const TrackReadResult r = reader.finish();
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error->reason.find("longer than 1048576 bytes"), std::string::npos) << r.error->describe();
}

// Points of the shape most writers give every point are read at once, and a point of the same
// bytes around its values by that shape: every other point, and every fault, as the general
// reader reads it. Each variant below stands third, after two points of the common shape and
// before a fourth, and is read as expat reads it, whole and in blocks, with LF and CR LF lines;
// in blocks of 3 bytes no point is ever whole at once, so those reads are the general reader's.
TEST(GpxReader, PointsOfTheCommonShapeReadAsAnyOther) {
    // The opening has no default namespace but declares the two prefixes that the variants use, so
    // a refusal comes from the variant and not from the frame.
    const std::string open = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" xmlns:gpxtpx=\"urn:t\" xmlns:g=\"urn:g\">\n"
                             "<trk><name>Ride</name><trkseg>\n";
    const std::string close = "</trkseg></trk>\n</gpx>\n";
    // The argument is a single digit, as it completes the seconds after "06:00:0". Points differ
    // in that digit alone, which makes their bytes the same around the values.
    auto point = [](int second) {
        return "<trkpt lat=\"47.0000864\" lon=\"11.0000107\"><ele>599.6</ele><time>2026-06-01T06:00:0" +
               std::to_string(second) +
               "Z</time><extensions><gpxtpx:TrackPointExtension><gpxtpx:hr>119</gpxtpx:hr><gpxtpx:cad>86</gpxtpx:cad>"
               "</gpxtpx:TrackPointExtension></extensions></trkpt>\n";
    };
    // The first occurrence of from in the third point is replaced by to. An empty from leaves the
    // point as it is.
    struct Variant { std::string from, to; };
    // What to expect is again left to expat. Some variants change the writing and not the value,
    // such as 07:00:02+01:00 for 06:00:02Z. Others carry a fault, and the rest move, repeat or
    // nest elements. The time strings hold second 2 and so match only the third point.
    const Variant variants[] = {
        {"", ""},
        // Attributes: order, quotes, white space, references, one more, twice, out of range.
        {"lat=\"47.0000864\" lon=\"11.0000107\"", "lon=\"11.0000107\" lat=\"47.0000864\""},
        {"lat=\"47.0000864\" lon=\"11.0000107\"", "lat='47.0000864' lon='11.0000107'"},
        {"lat=\"47.0000864\" lon=\"11.0000107\"", "lat=\"47.0000864\"\n  lon=\"11.0000107\" "},
        {"lat=\"47.0000864\" lon=\"11.0000107\"", "lat = \"47.0000864\" lon=\"11.0000107\""},
        {"lat=\"47.0000864\"", "lat=\"47.0&#48;00864\""},
        {"lat=\"47.0000864\"", "lat=\"4\t7\""},
        {"lat=\"47.0000864\"", "lat=\" 47.0000864 \""},
        {"lat=\"47.0000864\"", "lat=\"+47.0000864\""},
        {"lat=\"47.0000864\"", "lat=\"4.70000864e1\""},
        {"lat=\"47.0000864\"", "lat=\"47.00008641234567890\""},
        {"lat=\"47.0000864\"", "lat=\"91\""},
        {"lon=\"11.0000107\"", "lon=\"-180.5\""},
        {"lat=\"47.0000864\"", "lat=\"x\""},
        {"lat=\"47.0000864\"", "lat=\"\""},
        {"lat=\"47.0000864\" lon=\"11.0000107\"", "lat=\"47.0000864\" lon=\"11.0000107\" src=\"x\""},
        {"lat=\"47.0000864\" lon=\"11.0000107\"", "lat=\"47\" lat=\"47\" lon=\"11\""},
        {"lat=\"47.0000864\" lon=\"11.0000107\"", "lat=\"47.0000864\""},
        {"lat=\"47.0000864\" lon=\"11.0000107\"", "lat=\"47.0000864\"lon=\"11.0000107\""},
        {"<trkpt lat", "<trkpt\tlat"},
        {"<trkpt lat", "<g:trkpt lat"},
        // Values: references, CDATA, comments, CR, ']', white space, numbers of other shapes, faults.
        {"<ele>599.6</ele>", "<ele>5&#57;9.6</ele>"},
        {"<ele>599.6</ele>", "<ele><![CDATA[599.6]]></ele>"},
        {"<ele>599.6</ele>", "<ele>599<!-- c -->.6</ele>"},
        {"<ele>599.6</ele>", "<ele>599.6\r\n</ele>"},
        {"<ele>599.6</ele>", "<ele> 599.6 </ele>"},
        {"<ele>599.6</ele>", "<ele>" + std::string(70, ' ') + "599.6</ele>"},
        {"<ele>599.6</ele>", "<ele>6e2</ele>"},
        {"<ele>599.6</ele>", "<ele>599.6]</ele>"},
        {"<ele>599.6</ele>", "<ele>599.6]]></ele>"},
        {"<ele>599.6</ele>", "<ele></ele>"},
        {"<ele>599.6</ele>", "<ele/>"},
        {"<ele>599.6</ele>", "<ele>1<b/>2</ele>"},
        {"<ele>599.6</ele>", "<ele>599.6</ele><ele>601</ele>"},
        {"<ele>599.6</ele>", "<ele a=\"1\">599.6</ele>"},
        {"<ele>599.6</ele>", "<g:ele>599.6</g:ele>"},
        {"<ele>599.6</ele>", "<ele>599.6</elf>"},
        {"<ele>599.6</ele>", "<ele>599.6</ele ><hdop>1.2</hdop><vdop>0</vdop><course>87</course><speed>4.5</speed>"},
        {"<ele>599.6</ele>", "<hdop>-1</hdop>"},
        {"<ele>599.6</ele>", "<speed>fast</speed>"},
        // Time: fractions, zones, backwards, missing, bad.
        {"06:00:02Z", "06:00:02.5Z"},
        {"06:00:02Z", "07:00:02+01:00"},
        {"06:00:02Z", "05:00:02Z"},
        {"06:00:02Z", "06:00:02"},
        {"06:00:02Z", "06:00:61Z"},
        {"<time>2026-06-01T06:00:02Z</time>", ""},
        {"<time>2026-06-01T06:00:02Z</time>", "<time>2026-06-01T06:00:02Z</time><time>2026-06-01T06:00:01Z</time>"},
        // Extensions: order, duplicates, other values, nesting, prefixes, faults.
        {"<gpxtpx:hr>119</gpxtpx:hr><gpxtpx:cad>86</gpxtpx:cad>", "<gpxtpx:cad>86</gpxtpx:cad><gpxtpx:hr>119</gpxtpx:hr>"},
        {"<gpxtpx:hr>119</gpxtpx:hr>", "<gpxtpx:hr>119</gpxtpx:hr><gpxtpx:hr>120</gpxtpx:hr>"},
        {"<gpxtpx:hr>119</gpxtpx:hr>", "<gpxtpx:atemp>21</gpxtpx:atemp><hr>119</hr>"},
        {"<gpxtpx:hr>119</gpxtpx:hr>", "<gpxtpx:hr>119.6</gpxtpx:hr>"},
        {"<gpxtpx:hr>119</gpxtpx:hr>", "<gpxtpx:hr>-1</gpxtpx:hr>"},
        {"<gpxtpx:hr>119</gpxtpx:hr>", "<gpxtpx:hr></gpxtpx:hr>"},
        {"<gpxtpx:hr>119</gpxtpx:hr>", "<gpxtpx:hr>1&#49;9</gpxtpx:hr>"},
        {"<gpxtpx:hr>119</gpxtpx:hr>", "<gpxtpx:hr><b>119</b></gpxtpx:hr>"},
        {"<gpxtpx:hr>119</gpxtpx:hr>", "<a><b><c><hr>119</hr></c></b></a>"},
        {"<gpxtpx:hr>119</gpxtpx:hr>", "<a><b><c><d><hr>119</hr></d></c></b></a>"},
        {"<extensions>", "<extensions><hr>200</hr>"},
        {"<extensions>", "<extensions>\r\n  <x a=\"1\"/>"},
        {"</extensions>", "</extensions><extensions><cad>1</cad></extensions>"},
        {"<extensions><gpxtpx:TrackPointExtension>", "<extensions><gpxtpx:TrackPointExtension>\n"},
        // Around the values: white space, text, comments, instructions, other elements.
        {"</ele><time>", "</ele>\r\n  <time>"},
        {"</ele><time>", "</ele> text <time>"},
        {"</ele><time>", "</ele><!-- c --><time>"},
        {"</ele><time>", "</ele><?pi x?><time>"},
        {"</ele><time>", "</ele><sat>7</sat><name>a &amp; b</name><caf\xC3\xA9>1</caf\xC3\xA9><time>"},
        {"</ele><time>", "</ele><link href=\"x\"><text>t</text></link><time>"},
        {"</trkpt>", "</trkpt >"},
        {"</trkpt>", "</trkpt\n>"},
        {"</trkpt>", "</trkpt></trkpt>"},
        {"</trkpt>", "</trk>"},
    };
    for (const Variant& v : variants) {
        std::string third = point(2);
        if (!v.from.empty()) {
            const auto at = third.find(v.from);
            // Should the text of point change, a variant that no longer matches fails here instead
            // of passing as an unchanged point.
            ASSERT_NE(at, std::string::npos) << v.from;
            third.replace(at, v.from.size(), v.to);
        }
        const std::string text = open + point(0) + point(1) + third + point(3) + close;
        std::string crlf;
        // Each LF becomes CR LF. Variants that already hold a CR LF end up with CR CR LF, which
        // tries one more mix of line ends.
        for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        for (const std::string& file : {text, crlf}) {
            SCOPED_TRACE(file);
            expectReadAsExpatReadsIt(file);
            if (HasFatalFailure()) return;
        }
    }
    // Values the shape must read point by point, not take from the point it was learnt from.
    std::string points;
    // Six points with elevations from 600.5 to 605.5 and heart rates from 120 to 125. Each
    // replacement is as long as what it replaces, so the points keep the same length and the same
    // bytes around their values.
    for (int i = 0; i < 6; ++i) {
        std::string p = point(i);
        p.replace(p.find("599.6"), 5, std::to_string(600 + i) + ".5");
        // The angle brackets make sure that the whole value is matched and not digits inside some
        // other number.
        p.replace(p.find(">119<"), 5, ">" + std::to_string(120 + i) + "<");
        points += p;
    }
    const TrackReadResult r = GpxReader::parse(open + points + close);
    ASSERT_TRUE(r.ok()) << r.error->describe();
    ASSERT_EQ(r.track.points.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(*r.track.points[i].elevation, 600.5 + i);
        EXPECT_EQ(r.track.points[i].heartRate, 120 + i);
        // The base is 2026-06-01T06:00:00Z, and whole seconds are exact in a double, so equality
        // is in order.
        EXPECT_EQ(r.track.points[i].time, 1780293600.0 + i);
    }
}

// The shared rides, each from another writer, read into the same track as expat reads them.
TEST(GpxReader, ReadsEverySharedRideAsExpatDoes) {
    for (const char* file : {"ride-10km.gpx", "ride-19km-hr.gpx", "ride-45km-cadence.gpx", "ride-51km-2h25-hr-cadence.gpx",
                             "phone-ride-21km-hr-cadence.gpx"}) {
        SCOPED_TRACE(file);
        std::ifstream in(kRides + file, std::ios::binary);
        // The extra parentheses keep this from being read as the declaration of a function.
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A ride that is missing or cannot be read gives an empty text, and this names that cause
        // before the two results are compared.
        ASSERT_FALSE(text.empty());
        // One side reads the file itself, block handling included, while the other gets the same
        // bytes in one piece.
        EXPECT_EQ(outcome(GpxReader::readFile(kRides + file)), outcome(expat_reference::parse(text)));
    }
}

// Random edits of a file of points of the common shape: the edits land in points read by their
// shape, read at once, or by the general reader, and each is read as expat reads it.
TEST(GpxReader, EditedPointsOfTheCommonShapeReadAsExpatReadsThem) {
    std::string seed = "<?xml version=\"1.0\"?>\n<gpx xmlns:g=\"urn:g\">\n<trk><trkseg>\n";
    // The counter changes one digit in the latitude, elevation, time, heart rate and cadence, so a
    // value carried over from another point shows as a difference.
    for (int i = 0; i < 4; ++i)
        seed += "<trkpt lat=\"47.00" + std::to_string(i) + "\" lon=\"11.5\"><ele>59" + std::to_string(i) +
                ".6</ele><time>2026-06-01T06:00:0" + std::to_string(i) +
                "Z</time><extensions><g:X><g:hr>11" + std::to_string(i) + "</g:hr><g:cad>8" + std::to_string(i) +
                "</g:cad></g:X></extensions></trkpt>\n";
    seed += "</trkseg></trk>\n</gpx>\n";
    // Compared with the set in the earlier edit test, this one adds the point, the minus, 9, e, E
    // and plus, so that more edits give numbers of another shape and not just broken markup.
    const std::string interesting = "<>&;#\"'/!?-[]= \t\r\n:.0-9eE+\x80";
    std::uint64_t state = 0x2545F4914F6CDD1Dull;
    auto next = [&state] {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        return state;
    };
    int accepted = 0;
    for (int i = 0; i < 2000; ++i) {
        std::string text = seed;
        // In the last three points, so that the first one's shape is learnt.
        const std::size_t from = seed.find("<trkpt", seed.find("<trkpt") + 1);
        for (int edits = 1 + static_cast<int>(next() % 2); edits > 0; --edits) {
            // Two edits remove at most 6 bytes, far less than what lies after from, so the
            // remainder is never taken by zero.
            const std::size_t at = from + next() % (text.size() - from);
            const std::uint64_t r = next();
            const char byte = interesting[(r >> 8) % interesting.size()];
            switch ((r >> 32) % 3) {
                case 0: text[at] = byte; break;
                case 1: text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), byte); break;
                default: text.erase(at, 1 + (r >> 40) % 3); break;
            }
        }
        SCOPED_TRACE("edit " + std::to_string(i) + ": " + text);
        expectReadAsExpatReadsIt(text);
        if (HasFatalFailure()) return;
        // The text is read once more just to count it, since the helper does not hand back its
        // result.
        accepted += GpxReader::parse(text).ok();
    }
    // At least some of the edited files must still be accepted, or the test would compare little
    // but refusals. More than 50 of the 2000 are asked for.
    EXPECT_GT(accepted, 50);
}
