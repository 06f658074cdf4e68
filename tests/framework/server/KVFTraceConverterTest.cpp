// The binary trace blocks against golden files written from the wire format's tables (one
// line per field in tests/fixtures/traces), read back, clamped, and refused when they lie.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <tuple>

#include "framework/records/KVCadence.h"
#include "framework/records/KVElevation.h"
#include "framework/records/KVHeartrate.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVSpeed.h"
#include "framework/records/KVStep.h"
#include "framework/server/Converter.h"
#include "framework/server/KVFTraceConverter.h"
#include "framework/server/KVServerRequestSessionDetails.h"
#include "platform/Value.h"
#include "support/framework/FrameworkTestEnvironment.h"

namespace trace_converter_test {

using Bytes = platform::Bytes;

// Reads in binary mode so that line feeds and carriage returns arrive as stored. A file that
// cannot be opened gives an empty string, not an error; golden() turns that into a failed
// expectation.
std::string fixtureText(const std::string& name) {
    std::ifstream in(std::string(FENNOWLARK_TEST_FIXTURES) + "/traces/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The bytes of a golden hex file: pairs of hex digits, "#" to the end of a line is comment.
Bytes golden(const std::string& name) {
    // Each line is cut at its first "#" and split at white space, so digit pairs may be laid out
    // freely. Without a "#", find() gives npos and substr() takes the whole line. A word that does
    // not begin with a hex number makes stoul throw, which fails the test.
    Bytes out;
    std::istringstream lines(fixtureText(name));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string word;
        while (words >> word) out.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
    }
    // Catches a missing or wholly commented fixture by name. Without it, the reader would see only
    // a mismatch against an empty block.
    EXPECT_FALSE(out.empty()) << name;
    return out;
}

// Takes ints so that expected blocks can be written as plain literals; the cast keeps the low
// eight bits of each.
Bytes hex(std::initializer_list<int> bytes) {
    Bytes out;
    for (int b : bytes) out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

// Whole and fractional seconds since the Unix epoch: 1600000000.5 comes back as 1600000000500 ms
// in the heart rate test.
platform::Date at(double seconds) { return platform::Date{seconds}; }

// Longitude comes before latitude in the arguments, and vertical accuracy before horizontal. Both
// pairs share a type, so a swap compiles silently. The time of the GPS fix is left unset on
// purpose of the readers' checks: a decoded position must show 0 there.
std::shared_ptr<KVLocation> position(std::int64_t ms, float lon, float lat, float alt, float vacc, float hacc, float mps,
                                     std::int32_t durationMs, float distance, float gain, float loss) {
    auto p = std::make_shared<KVLocation>();
    p->setUnixTimeStampInMilliseconds(ms);
    p->setLongitude(lon);
    p->setLatitude(lat);
    p->setAltitude(alt);
    p->setV_accuracy(vacc);
    p->setH_accuracy(hacc);
    p->setSpeedInMeterPerSecond(mps);
    p->setSessionDurationInMilliseconds(durationMs);
    p->setDistanceInMeter(distance);
    p->setElevationGain(gain);
    p->setElevationLoss(loss);
    return p;
}

// Sets just the three values that the sample types used here have in common. What is particular to
// a type, such as heart rate or cadence, is set by the test afterwards.
template <class T>
std::shared_ptr<T> sample(double seconds, std::int32_t durationMs, float distance) {
    auto s = std::make_shared<T>();
    s->setTimestamp(at(seconds));
    s->setDuration(durationMs);
    s->setDistance(distance);
    return s;
}

// The two positions of positions.hex, with values that exercise rounding and clamping.
KVFTraceConverter::List<KVLocation> goldenPositions() {
    // In the first position, 3.4 and 10.5 go out as 3 and 11, while the distance 1234.9 becomes
    // 1234. In the second, 300.4 is held at 255, -3 at 0 and 40000 at 32767. A change to any of
    // these values needs the matching change in positions.hex.
    return {position(1600000000123, 11.5f, 48.25f, 512.5f, 3.4f, 10.5f, 10.0f, 60000, 1234.9f, 12.5f, 2.4f),
            position(1600000001123, -0.125f, -33.5f, -4.0f, 300.4f, -3.0f, 0.0f, 61000, 1240.0f, 40000.0f, 0.0f)};
}

// Adds nothing to the base fixture; it exists to give these tests their suite name.
class TraceConverter : public testsupport::FrameworkTest {};

TEST_F(TraceConverter, PositionsMatchTheGoldenBlockAndReadBack) {
    // The writer is compared with the golden bytes first, and the same block is then read back. An
    // error made alike in writer and reader would survive a mere round trip, but not the
    // comparison with the file.
    const Bytes block = KVFTraceConverter::dataForGPSTrace(goldenPositions());
    EXPECT_EQ(block, golden("positions.hex"));
    // Four bytes of count and two records of 38 bytes make 80.
    ASSERT_EQ(block.size(), 4 + 2 * KVFTraceConverter::kPositionRecordSize);

    const auto read = KVFTraceConverter::decodeGPSTraceData(block);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 2u);
    // A reference into the decoded list, so it holds for as long as `read` does.
    const KVLocation& a = *(*read)[0];
    EXPECT_EQ(a.unixTimeStampInMilliseconds(), 1600000000123);
    EXPECT_FLOAT_EQ(a.longitude(), 11.5f);
    EXPECT_FLOAT_EQ(a.latitude(), 48.25f);
    EXPECT_FLOAT_EQ(a.altitude(), 512.5f);
    EXPECT_FLOAT_EQ(a.v_accuracy(), 3.0f);
    EXPECT_FLOAT_EQ(a.h_accuracy(), 11.0f);    // 10.5 rounds away from zero
    // The speed is compared with a tolerance because the way to km/h and back runs through
    // floating-point arithmetic and need not return the exact bits.
    EXPECT_NEAR(a.speedInMeterPerSecond(), 10.0f, 1e-5);  // 36 km/h back to m/s
    EXPECT_EQ(a.sessionDurationInMilliseconds(), 60000);
    EXPECT_FLOAT_EQ(a.distanceInMeter(), 1234.0f);  // cut, not rounded
    EXPECT_FLOAT_EQ(a.elevationGain(), 13.0f);
    EXPECT_FLOAT_EQ(a.elevationLoss(), 2.0f);
    EXPECT_EQ(a.gpsUnixTimeStampInMilliseconds(), 0);  // the fix time is not on the wire
    const KVLocation& b = *(*read)[1];
    EXPECT_FLOAT_EQ(b.v_accuracy(), 255.0f);       // 300.4 held at the byte's top
    EXPECT_FLOAT_EQ(b.h_accuracy(), 0.0f);         // -3 held at 0
    EXPECT_FLOAT_EQ(b.elevationGain(), 32767.0f);  // beyond 16 bits: clamped, not wrapped
}

TEST_F(TraceConverter, SensorSamplesMatchTheirGoldenBlocksAndReadBack) {
    // The distance of a sensor sample is rounded, so 10.5 reads back as 11. That differs from a
    // position, whose distance is cut: 1234.9 gives 1234.
    auto hr1 = sample<KVHeartrate>(1600000000.5, 1000, 10.5f);
    hr1->setHeartrate(200);
    hr1->setSignalStrength(0.995f);  // x100 in single precision is 99.5: rounds up to 100
    auto hr2 = sample<KVHeartrate>(1600000001.5, 2000, 20.4f);
    hr2->setHeartrate(300);  // beyond a byte: 255
    hr2->setSignalStrength(0.5f);
    const Bytes hrBlock = KVFTraceConverter::dataForHeartRateTrace({hr1, hr2});
    EXPECT_EQ(hrBlock, golden("heartrate.hex"));
    const auto hr = KVFTraceConverter::decodeHeartrateTraceData(hrBlock);
    // Presence and size are checked in one ASSERT, since the lines below index into the list and
    // must not run on a missing or short one.
    ASSERT_TRUE(hr && hr->size() == 2);
    EXPECT_EQ((*hr)[0]->timestamp().milliseconds(), 1600000000500);
    EXPECT_EQ((*hr)[0]->heartrate(), 200);
    // The strength travels in hundredths: 0.995 was rounded up to 100, which reads as 1.0. The
    // second sample's 0.5 is 50 hundredths and survives unchanged.
    EXPECT_FLOAT_EQ((*hr)[0]->signalStrength(), 1.0f);
    EXPECT_EQ((*hr)[0]->duration(), 1000);
    EXPECT_FLOAT_EQ((*hr)[0]->distance(), 11.0f);
    EXPECT_EQ((*hr)[1]->heartrate(), 255);
    EXPECT_FLOAT_EQ((*hr)[1]->signalStrength(), 0.5f);

    auto cad = sample<KVCadence>(1600000002.25, 3000, 30.5f);
    cad->setCadence(90);
    // Larger than 65535, so a field of 16 bits could not carry it.
    cad->setTotalCrankRevolutions(123456);
    cad->setSignalStrength(1.0f);
    const Bytes cadBlock = KVFTraceConverter::dataForCadenceTrace({cad});
    EXPECT_EQ(cadBlock, golden("cadence.hex"));
    const auto cadence = KVFTraceConverter::decodeCadenceTraceData(cadBlock);
    ASSERT_TRUE(cadence && cadence->size() == 1);
    EXPECT_EQ((*cadence)[0]->cadence(), 90);
    EXPECT_EQ((*cadence)[0]->totalCrankRevolutions(), 123456);
    EXPECT_EQ((*cadence)[0]->duration(), 3000);
    EXPECT_FLOAT_EQ((*cadence)[0]->distance(), 31.0f);

    auto wheel = sample<KVSpeed>(1600000003.0, 4000, 40.0f);
    wheel->setSpeed(10.0f);
    // The source type is checked after reading, so the block has to carry it along with the speed.
    wheel->setSourceType(KVSpeed::kSourceWheelSensor);
    wheel->setSignalStrength(0.25f);
    const Bytes speedBlock = KVFTraceConverter::dataForSpeedTrace({wheel});
    EXPECT_EQ(speedBlock, golden("speed.hex"));
    const auto speed = KVFTraceConverter::decodeSpeedTraceData(speedBlock);
    ASSERT_TRUE(speed && speed->size() == 1);
    EXPECT_NEAR((*speed)[0]->speed(), 10.0f, 1e-5);
    EXPECT_EQ((*speed)[0]->sourceType(), KVSpeed::kSourceWheelSensor);
    // 0.25 is exactly 25 hundredths, so nothing is lost to rounding.
    EXPECT_FLOAT_EQ((*speed)[0]->signalStrength(), 0.25f);
    EXPECT_EQ((*speed)[0]->timestamp().milliseconds(), 1600000003000);
}

// These two kinds are checked in the writing direction alone, so the golden files are the sole
// guard on their field order and rounding here.
TEST_F(TraceConverter, ElevationAndStepBlocksMatchTheirGoldenFiles) {
    auto e = sample<KVElevation>(1600000004.0, 5000, 50.5f);
    e->setElevation(512.25f);
    e->setSourceType(KVElevation::kSourceTile);
    e->setTileSetId(77);  // not on the wire
    EXPECT_EQ(KVFTraceConverter::dataForElevationTrace({e}), golden("elevation.hex"));

    auto s = sample<KVStep>(1600000005.0, 6000, 60.9f);
    s->setStepCount(1500);
    s->setStepFrequency(170);
    EXPECT_EQ(KVFTraceConverter::dataForStepTrace({s}), golden("steps.hex"));
}

// The opposite case: the block comes straight from the fixture, with no writer involved. The last
// point is the one inspected, because it comes out right only if the reader has stepped over the
// first record by its exact size.
TEST_F(TraceConverter, RoutePointsReadFromTheGoldenBlock) {
    const auto route = KVFTraceConverter::decodeRouteGPSTraceData(golden("route.hex"));
    ASSERT_TRUE(route);
    ASSERT_EQ(route->size(), 2u);
    const KVLocation& end = *(*route)[1];
    EXPECT_FLOAT_EQ(end.longitude(), 11.625f);
    EXPECT_FLOAT_EQ(end.latitude(), 48.375f);
    EXPECT_FLOAT_EQ(end.altitude(), -12.0f);
    EXPECT_FLOAT_EQ(end.elevationGain(), 350.0f);
    EXPECT_FLOAT_EQ(end.elevationLoss(), 1200.0f);
    EXPECT_FLOAT_EQ(end.distanceInMeter(), 15000.0f);
    EXPECT_EQ(end.sessionDurationInMilliseconds(), 0);  // a route point has no time
}

// Two rules are told apart here. A coordinate that is no place on the earth removes the point,
// while an unusable altitude keeps the point and reads as the unknown marker. Neither makes the
// rest of the block unreadable.
TEST_F(TraceConverter, PointsOffTheEarthAreLeftOutAndImpossibleAltitudesUnknown) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // The altitude that stands for "unknown". It is a finite number, so it passes through the
    // float field like any other and must come back unchanged.
    constexpr float kUnknown = -32768;
    const struct {
        const char* what;
        float lon, lat, alt;
        std::int32_t along;  // metres from the start; a ride's distance is no place, so not checked
        // The two differ just in the last two rows, where the distance is out of range: the route
        // drops the point and the ride keeps it.
        bool routeKeeps, rideKeeps;
        // Looked at just for points that are kept, so the 0 in the rows of dropped points has no
        // meaning.
        float altitudeRead;
    } cases[] = {
        {"a point of the route", 4.6f, 52.4f, 12, 100, true, true, 12},
        {"at a pole on the date line", 180, -90, 0, 200, true, true, 0},
        {"unknown altitude stays unknown", 4.6f, 52.4f, kUnknown, 300, true, true, kUnknown},
        {"latitude not a number", 4.6f, nan, 12, 400, false, false, 0},
        {"longitude infinite", -inf, 52.4f, 12, 500, false, false, 0},
        {"latitude at the float's top", 4.6f, 3e38f, 12, 600, false, false, 0},
        {"longitude past the date line", 180.5f, 52.4f, 12, 700, false, false, 0},
        {"altitude not a number", 4.6f, 52.4f, nan, 800, true, true, kUnknown},
        {"altitude infinite", 4.6f, 52.4f, inf, 900, true, true, kUnknown},
        {"altitude at the float's bottom", 4.6f, 52.4f, -3e38f, 1000, true, true, kUnknown},
        {"a distance before the start", 4.6f, 52.4f, 12, -1, false, true, 12},
        {"a distance longer than once round the earth", 4.6f, 52.4f, 12, 2000000000, false, true, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same point between two good ones, as a route point and as a ride's position.
        Bytes route = Converter::dataForInt(3);
        // The list needs one common tuple type, float, float, float and a 32-bit integer. That is
        // why the literals carry an "f"; a plain 4.5 would make a different type and not compile.
        for (auto [lon, lat, alt, along] : {std::tuple{4.5f, 52.3f, 10.0f, 0}, std::tuple{c.lon, c.lat, c.alt, c.along},
                                            std::tuple{4.7f, 52.5f, 14.0f, 5000}}) {
            // One route record by hand: three floats, two shorts and an int, 12 + 4 + 4 = 20
            // bytes. It is built from the primitives because bad values have to reach the reader
            // as they are.
            for (float f : {lon, lat, alt}) Converter::appendFloat(route, f);
            Converter::appendShort(route, 3);
            Converter::appendShort(route, 4);
            Converter::appendInt(route, along);
        }
        const auto routePoints = KVFTraceConverter::decodeRouteGPSTraceData(route);
        ASSERT_TRUE(routePoints);  // the block is whole: only the damaged point goes
        ASSERT_EQ(routePoints->size(), c.routeKeeps ? 3u : 2u);
        // The good point after the damaged one still has its own distance, so dropping a point
        // does not shift the reading of the records behind it.
        EXPECT_FLOAT_EQ(routePoints->back()->distanceInMeter(), 5000.0f);
        if (c.routeKeeps) EXPECT_EQ((*routePoints)[1]->altitude(), c.altitudeRead);

        auto good = position(1600000000000, 4.5f, 52.3f, 10, 5, 5, 4, 0, 0, 0, 0);
        auto damaged = position(1600000001000, c.lon, c.lat, c.alt, 5, 5, 4, 1000, float(c.along), 0, 0);
        // The ride's position goes through writer and reader together. The expectation holds for
        // the pair, whichever of them deals with the bad value.
        const auto ride = KVFTraceConverter::decodeGPSTraceData(KVFTraceConverter::dataForGPSTrace({good, damaged}));
        ASSERT_TRUE(ride);
        ASSERT_EQ(ride->size(), c.rideKeeps ? 2u : 1u);
        if (c.rideKeeps) EXPECT_EQ((*ride)[1]->altitude(), c.altitudeRead);
    }
    // A speed no receiver gives reads as standing still.
    auto fast = position(0, 4.6f, 52.4f, 12, 5, 5, std::numeric_limits<float>::infinity(), 0, 0, 0, 0);
    // An infinite speed is not held at the top of the range as a large accuracy is: it becomes 0,
    // and the point itself stays.
    const auto read = KVFTraceConverter::decodeGPSTraceData(KVFTraceConverter::dataForGPSTrace({fast}));
    ASSERT_TRUE(read && read->size() == 1);
    EXPECT_EQ((*read)[0]->speedInMeterPerSecond(), 0.0f);
}

// The golden block has 80 bytes, which make 108 characters of base64: one full line of 76, a line
// feed and 32 more. The comparison is exact, so an editor adding a final line feed to
// positions.b64 would break it.
TEST_F(TraceConverter, TransportTextBreaksLinesAfterEvery76Characters) {
    const Bytes block = golden("positions.hex");
    const std::string text = KVFTraceConverter::base64StringForData(block);
    EXPECT_EQ(text, fixtureText("positions.b64"));
    EXPECT_EQ(KVFTraceConverter::dataForBase64String(text), block);
    ASSERT_TRUE(KVFTraceConverter::decodeGPSTraces(text));
    EXPECT_EQ(KVFTraceConverter::decodeGPSTraces(text)->size(), 2u);

    // 57 bytes are exactly 76 characters: the text ends with a line feed.
    const Bytes line(57, 0xAB);
    // 57 / 3 * 4 = 76 characters plus the line feed make 77. Twice as many bytes give 152
    // characters and two line feeds, at 76 and at 153, hence 154.
    const std::string one = KVFTraceConverter::base64StringForData(line);
    ASSERT_EQ(one.size(), 77u);
    EXPECT_EQ(one.back(), '\n');
    const std::string two = KVFTraceConverter::base64StringForData(Bytes(114, 0xCD));
    EXPECT_EQ(two.size(), 154u);
    EXPECT_EQ(two[76], '\n');
    EXPECT_EQ(two[153], '\n');

    // Readers skip line breaks of either form.
    std::string unbroken = text, crlf;
    // The same text with its breaks removed and with each turned into a carriage return and line
    // feed must decode to the same bytes.
    std::erase(unbroken, '\n');
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(KVFTraceConverter::dataForBase64String(unbroken), block);
    EXPECT_EQ(KVFTraceConverter::dataForBase64String(crlf), block);
}

TEST_F(TraceConverter, EmptyTracesAreFourBytesAndReadAsEmptyLists) {
    // No records leaves the count alone: a 32-bit zero.
    EXPECT_EQ(KVFTraceConverter::dataForGPSTrace({}), hex({0, 0, 0, 0}));
    EXPECT_EQ(KVFTraceConverter::dataForStepTrace({}), hex({0, 0, 0, 0}));
    const auto none = KVFTraceConverter::decodeHeartrateTraceData(hex({0, 0, 0, 0}));
    ASSERT_TRUE(none);  // a list, not a failure
    EXPECT_TRUE(none->empty());
    // A null entry is left out and the count says so.
    EXPECT_EQ(KVFTraceConverter::dataForCadenceTrace({nullptr}), hex({0, 0, 0, 0}));
}

TEST_F(TraceConverter, BlocksThatLieAboutTheirLengthAreRefusedWhole) {
    // A block of `count` followed by `bytes` bytes of records.
    auto block = [](std::uint32_t count, std::size_t bytes) {
        // The count passes through a signed 32-bit value, so 0xFFFFFFFF goes out as -1, which the
        // readers have to refuse.
        Bytes b = Converter::dataForInt(static_cast<std::int32_t>(count));
        // The size is set apart from the count, which lets the two disagree. The filler 0x11 makes
        // tiny floats near 0, so coordinates are valid; the test asks whether a list came back,
        // not how many points are in it.
        b.resize(4 + bytes, 0x11);
        return b;
    };
    using Reader = bool (*)(const Bytes&);
    const struct {
        const char* kind;
        // Written out as numbers and not taken from the converter, so a record size changed there
        // fails here.
        std::size_t size;
        // The lambdas capture nothing and so convert to one function pointer type. This lets
        // readers with different result types share the table.
        Reader read;
    } readers[] = {
        {"position", 38, [](const Bytes& b) { return KVFTraceConverter::decodeGPSTraceData(b).has_value(); }},
        {"route point", 20, [](const Bytes& b) { return KVFTraceConverter::decodeRouteGPSTraceData(b).has_value(); }},
        {"heart rate", 18, [](const Bytes& b) { return KVFTraceConverter::decodeHeartrateTraceData(b).has_value(); }},
        {"cadence", 22, [](const Bytes& b) { return KVFTraceConverter::decodeCadenceTraceData(b).has_value(); }},
        {"wheel speed", 22, [](const Bytes& b) { return KVFTraceConverter::decodeSpeedTraceData(b).has_value(); }},
    };
    for (const auto& r : readers) {
        SCOPED_TRACE(r.kind);
        // For a position this is 76 bytes of records for a count of 2. With a count of 3 the block
        // would need 114, and with 75 bytes the second record is incomplete; both are refused as a
        // whole, without handing over the records that do fit.
        EXPECT_TRUE(r.read(block(2, 2 * r.size)));
        EXPECT_TRUE(r.read(block(2, 2 * r.size + 3)));  // bytes beyond the records are not read
        EXPECT_FALSE(r.read(block(3, 2 * r.size)));      // the count promises one record more
        EXPECT_FALSE(r.read(block(2, 2 * r.size - 1)));  // the last record one byte short
        EXPECT_FALSE(r.read(Bytes{0, 0, 0}));            // shorter than the count
        EXPECT_FALSE(r.read(Bytes{}));
        EXPECT_FALSE(r.read(block(0xFFFFFFFF, 2 * r.size)));  // a negative count
        // The largest count: refused by arithmetic, never by trying to allocate it.
        EXPECT_FALSE(r.read(block(0x7FFFFFFF, r.size)));
    }
    // Text that is absent or not base64 is no block at all.
    EXPECT_FALSE(KVFTraceConverter::decodeGPSTraces(""));
    // The "*" is outside the base64 alphabet. Decoding gives no bytes, and no bytes are too short
    // even for the count, so the result is a failure and not an empty list.
    EXPECT_FALSE(KVFTraceConverter::decodeSpeedTrace("AAAA*AAA"));
    EXPECT_TRUE(KVFTraceConverter::dataForBase64String("not base64!").empty());
}

TEST_F(TraceConverter, ValuesBeyondTheirFieldsAreClampedNotWrapped) {
    // Longitude and latitude stay at 0, a valid place, so that the point is kept and its clamped
    // fields can be inspected.
    auto p = position(0, 0, 0, 0, std::nanf(""), 1e9f, 0, 0, 3e9f, -40000.0f, 1e20f);
    auto h = sample<KVHeartrate>(-1e300, 0, -1e12f);  // a time before any int64
    h->setHeartrate(-5);
    h->setSignalStrength(7.0f);
    const auto points = KVFTraceConverter::decodeGPSTraceData(KVFTraceConverter::dataForGPSTrace({p}));
    ASSERT_TRUE(points && points->size() == 1);
    EXPECT_FLOAT_EQ((*points)[0]->v_accuracy(), 0.0f);  // not a number goes out as 0
    EXPECT_FLOAT_EQ((*points)[0]->h_accuracy(), 255.0f);
    // A float cannot hold 2147483647; the literal rounds to 2147483648, as does the value read
    // back, so the two compare equal.
    EXPECT_FLOAT_EQ((*points)[0]->distanceInMeter(), 2147483647.0f);
    EXPECT_FLOAT_EQ((*points)[0]->elevationGain(), -32768.0f);
    EXPECT_FLOAT_EQ((*points)[0]->elevationLoss(), 32767.0f);
    const Bytes hrBlock = KVFTraceConverter::dataForHeartRateTrace({h});
    // The time is read from the raw block, past the four bytes of the count, as it is the first
    // field of the record. A time far below the range is held at the smallest 64-bit value.
    EXPECT_EQ(Converter::longLongForData(Converter::View(hrBlock).subspan(4)), std::numeric_limits<std::int64_t>::min());
    const auto hr = KVFTraceConverter::decodeHeartrateTraceData(hrBlock);
    ASSERT_TRUE(hr && hr->size() == 1);
    EXPECT_EQ((*hr)[0]->heartrate(), 0);
    // 7.0 would be 700 hundredths; the byte stops at 255, which reads as 2.55.
    EXPECT_FLOAT_EQ((*hr)[0]->signalStrength(), 2.55f);
    EXPECT_FLOAT_EQ((*hr)[0]->distance(), -2147483648.0f);
}

// The expected bytes are spelled out instead of being compared through a round trip, because a
// converter with the wrong byte order in both directions would pass the latter.
TEST_F(TraceConverter, PrimitivesAreBigEndian) {
    EXPECT_EQ(Converter::dataForInt8(-2), hex({0xFE}));
    EXPECT_EQ(Converter::dataForShort(-2), hex({0xFF, 0xFE}));
    EXPECT_EQ(Converter::dataForInt(0x01020304), hex({1, 2, 3, 4}));
    EXPECT_EQ(Converter::dataForLongLong(0x0102030405060708), hex({1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(Converter::dataForFloat(1.0f), hex({0x3F, 0x80, 0, 0}));
    EXPECT_EQ(Converter::dataForDouble(-2.0), hex({0xC0, 0, 0, 0, 0, 0, 0, 0}));

    EXPECT_EQ(Converter::int8ForData(hex({0xFF})), -1);
    EXPECT_EQ(Converter::uint8ForData(hex({0xFF})), 255);
    EXPECT_EQ(Converter::shortForData(hex({0x80, 0x00})), -32768);
    EXPECT_EQ(Converter::intForData(hex({0xFF, 0xFF, 0xFF, 0xFE, 0x99})), -2);  // only the first bytes
    EXPECT_EQ(Converter::longLongForData(Converter::dataForLongLong(-1600000000123)), -1600000000123);
    // 0x42100000 is 1.125 times 2 to the power of 5, which is 36.
    EXPECT_EQ(Converter::floatForData(hex({0x42, 0x10, 0, 0})), 36.0f);
    EXPECT_EQ(Converter::doubleForData(Converter::dataForDouble(0.1)), 0.1);
    EXPECT_EQ(Converter::intForData(hex({1, 2})), 0);  // too short to hold the value

    const Bytes data = hex({1, 2, 3, 4, 5});
    // The position is passed by reference and moves on by the length read: from 1 to 4. Two more
    // bytes would end at 6, beyond the five there are, so that read fails and leaves the position
    // at 4.
    std::size_t position = 1;
    auto part = KVFTraceConverter::readDataAtPositionWithLength(data, position, 3);
    ASSERT_TRUE(part);
    EXPECT_EQ(Bytes(part->begin(), part->end()), hex({2, 3, 4}));
    EXPECT_EQ(position, 4u);
    EXPECT_FALSE(KVFTraceConverter::readDataAtPositionWithLength(data, position, 2));
    EXPECT_EQ(position, 4u);
}

TEST_F(TraceConverter, ARideDetailsAnswerReadsItsTracesThroughTheReaders) {
    platform::Dictionary ride{{"id", 42},
                              {"gpsData", platform::Dictionary{{"trace", fixtureText("positions.b64")}}},
                              {"heartRateData", platform::Dictionary{{"trace", KVFTraceConverter::base64StringForData(golden("heartrate.hex"))}}},
                              {"cadenceData", platform::Dictionary{{"trace", "AAAAAQ=="}}}};  // count 1, no record
    // The traces come in as text inside the answer, so this goes through base64, the block readers
    // and the filling of the session in one call.
    auto session = KVServerRequestSessionDetails().sessionForAnswer(platform::Dictionary{{"runSessions", ride}});
    ASSERT_TRUE(session);
    ASSERT_EQ(session->locationArray().size(), 2u);
    // The id is the position's index in the trace. The time of the fix, which the block does not
    // carry and the plain reader leaves at 0, is filled here with the position's own time.
    EXPECT_EQ(session->locationArray()[1]->gpsDataId(), 1);
    EXPECT_EQ(session->locationArray()[1]->gpsUnixTimeStampInMilliseconds(), 1600000001123);
    EXPECT_EQ(session->heartrateArray().size(), 2u);
    // One unreadable trace costs its own kind of samples; the session and the other two traces are
    // still delivered.
    EXPECT_TRUE(session->cadenceArray().empty());  // unreadable: no samples of that kind
}

}  // namespace trace_converter_test
