// The Bluetooth LE heart-rate and speed-and-cadence formats, decoded from byte vectors, and the
// counters and rates made from a series of them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/sensors/BleMeasurements.h"

namespace ble = platform::sensors::ble;
using Bytes = std::vector<std::uint8_t>;

TEST(BleHeartRateMeasurement, DecodesEachLayoutTheFlagsAnnounce) {
    struct Case {
        const char* what;
        Bytes value;
        std::optional<ble::HeartRateMeasurement> expected;
    };
    // The first byte holds the flags: bit 0 for a 16-bit rate, bits 1 and 2 for contact detected
    // and supported, bit 3 for energy, bit 4 for RR intervals. Numbers are little-endian, so 0x2C,
    // 0x01 is 0x012C = 300. Flags 0x19 set bits 0, 3 and 4: rate 0x0064 = 100, energy 0x000A = 10,
    // one interval 0x0258 = 600. A value that ends before its announced fields do is refused
    // whole, even if the rate was readable.
    const Case cases[] = {
        {"8-bit rate", {0x00, 72}, ble::HeartRateMeasurement{72, std::nullopt, std::nullopt, {}}},
        {"16-bit rate", {0x01, 0x2C, 0x01}, ble::HeartRateMeasurement{300, std::nullopt, std::nullopt, {}}},
        {"contact detected", {0x06, 80}, ble::HeartRateMeasurement{80, true, std::nullopt, {}}},
        {"contact supported, none", {0x04, 80}, ble::HeartRateMeasurement{80, false, std::nullopt, {}}},
        {"energy expended", {0x08, 90, 0x34, 0x12}, ble::HeartRateMeasurement{90, std::nullopt, 0x1234, {}}},
        {"RR intervals", {0x10, 60, 0x00, 0x04, 0x10, 0x04}, ble::HeartRateMeasurement{60, std::nullopt, std::nullopt, {1024, 1040}}},
        {"16-bit rate, energy and RR", {0x19, 0x64, 0x00, 0x0A, 0x00, 0x58, 0x02},
         ble::HeartRateMeasurement{100, std::nullopt, 10, {600}}},
        {"empty", {}, std::nullopt},
        {"flags only", {0x00}, std::nullopt},
        {"16-bit rate cut short", {0x01, 0x48}, std::nullopt},
        {"energy cut short", {0x08, 90, 0x01}, std::nullopt},
        {"half an RR interval", {0x10, 60, 0x00, 0x04, 0x10}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ble::decodeHeartRateMeasurement(c.value), c.expected) << c.what;
}

TEST(BleCscMeasurement, DecodesWheelAndCrankDataAndTheFeature) {
    struct Case {
        const char* what;
        Bytes value;
        std::optional<ble::CscMeasurement> expected;
    };
    // Bit 0 of the flags announces a 32-bit wheel count and a 16-bit event time, bit 1 a 16-bit
    // crank count and its time, wheel first. Neither bit set is still a valid measurement with
    // nothing in it, unlike a short one: the last row has its wheel part complete and is refused
    // for the missing crank byte.
    const Case cases[] = {
        {"wheel", {0x01, 0x10, 0x00, 0x00, 0x00, 0x00, 0x08},
         ble::CscMeasurement{16, 2048, std::nullopt, std::nullopt}},
        {"crank", {0x02, 0xFF, 0xFF, 0x00, 0x10}, ble::CscMeasurement{std::nullopt, std::nullopt, 65535, 4096}},
        {"both", {0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x07, 0x00, 0x02, 0x00},
         ble::CscMeasurement{0xFFFFFFFFu, 1, 7, 2}},
        {"neither", {0x00}, ble::CscMeasurement{}},
        {"wheel cut short", {0x01, 0x10, 0x00, 0x00, 0x00, 0x00}, std::nullopt},
        {"crank cut short", {0x03, 0x10, 0x00, 0x00, 0x00, 0x00, 0x08, 0x01, 0x00, 0x02}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ble::decodeCscMeasurement(c.value), c.expected) << c.what;
    // The feature is a 16-bit little-endian value, so a single byte is refused below. Wheel and
    // crank together give a code of their own, 8, not the sum of 2 and 4.
    EXPECT_EQ(ble::sensorCodeForCscFeature(*ble::decodeCscFeature(Bytes{0x03, 0x00})), 8);
    EXPECT_EQ(ble::sensorCodeForCscFeature(*ble::decodeCscFeature(Bytes{0x01, 0x00})), 2);
    EXPECT_EQ(ble::sensorCodeForCscFeature(*ble::decodeCscFeature(Bytes{0x02, 0x00})), 4);
    EXPECT_FALSE(ble::decodeCscFeature(Bytes{0x03}));
    // The trailing NUL is kept; the expected string needs its explicit length, or it would end
    // before the NUL.
    EXPECT_EQ(ble::decodeString(Bytes{'H', '7', 0}), std::string("H7\0", 3));
}

TEST(BleCscMeasurement, RatesFromEventTimesWrapAt64Seconds) {
    // Event times count 1/1024 s in 16 bits, and the difference is taken modulo 65536: from 65024
    // to 512 is 1024 ticks, one second. Equal times give no rate, as there is nothing to divide
    // by.
    EXPECT_DOUBLE_EQ(*ble::revolutionsPerMinute(2, 1024, 2048), 120.0);      // 2 in 1 s
    EXPECT_DOUBLE_EQ(*ble::revolutionsPerMinute(1, 65024, 512), 60.0);       // 1 in 1 s across the wrap
    EXPECT_FALSE(ble::revolutionsPerMinute(1, 4000, 4000));                  // no time passed
}

TEST(BleCscAccumulator, CountersWrapWithoutJumpsAndTheCrankCountWidensTo32Bits) {
    ble::CscAccumulator acc;
    platform::sensors::SensorData data;
    struct Step {
        std::uint32_t wheel;
        std::uint16_t wheelTime;
        std::uint16_t crank;
        std::uint16_t crankTime;
        std::uint32_t wheelTotal;
        std::uint16_t wheelRpm;
        std::uint32_t crankTotal;
        std::uint8_t crankRpm;
    };
    // The steps run through one accumulator and depend on their order. From 0xFFFFFFFE to 1 is 3
    // wheel turns modulo 2^32, and from 64512 to 512 is 1536 ticks, hence 120 rpm. The wheel total
    // is passed on as sent and wraps with the sensor, while the crank total goes on past 16 bits:
    // 65534 + 2 = 65536.
    const Step steps[] = {
        {0xFFFFFFFEu, 64512, 65534, 64512, 0xFFFFFFFEu, 0, 65534, 0},  // the first: counts as sent, no rate yet
        {1, 512, 0, 0, 1, 120, 65536, 120},                            // 3 wheel turns in 1.5 s, 2 cranks in 1 s
        {1, 512, 0, 0, 1, 120, 65536, 120},                            // nothing new: the rates hold
        {4, 1536, 1, 1024, 4, 180, 65537, 60},
    };
    for (const auto& s : steps) {
        acc.add(ble::CscMeasurement{s.wheel, s.wheelTime, s.crank, s.crankTime}, 0, data);
        ASSERT_TRUE(data.wheel && data.crank);
        EXPECT_EQ(data.wheel->accumWheelRevolutions, s.wheelTotal);
        EXPECT_EQ(data.wheel->instantWheelRPM, s.wheelRpm);
        EXPECT_EQ(data.crank->accumCrankRevolutions, s.crankTotal);
        EXPECT_EQ(data.crank->instantCrankRPM, s.crankRpm);
    }
}

TEST(BleCscAccumulator, ACountGoingBackwardsIsAResetAndRatesNoBicycleReachesAreRefused) {
    // Each step: the counts sent (a wheel and a crank sensor alike) and what the reading then
    // says: the count handed on and the rate.
    struct Step {
        std::uint32_t count;
        std::uint16_t time;
        std::uint32_t total;
        int rpm;
    };
    struct Case {
        const char* what;
        bool wheel;
        std::vector<Step> steps;
    };
    // A refused rate leaves the previous one standing, but the count still moves on: one turn in
    // one tick would be 61440 rpm, so the rate stays 0 while the total goes to 11. After a reset
    // the wheel total follows the sensor down to 3, whereas the crank total holds at 30002 and
    // grows from there, 5 to 6 making it 30003. A crank wrap looks like a fall too, but 65535 to 1
    // is only 2 turns modulo 2^16, so it is counted.
    const Case cases[] = {
        {"wheel reset to 3", true, {{1000, 1024, 1000, 0}, {1002, 2048, 1002, 120}, {3, 3072, 3, 120}, {5, 4096, 5, 120}}},
        {"wheel one tick apart", true, {{10, 1000, 10, 0}, {11, 1001, 11, 0}, {13, 2025, 13, 120}}},
        {"wheel 3 turns in 1 s: 180 rpm is real", true, {{10, 0, 10, 0}, {13, 1024, 13, 180}}},
        {"wheel 40 turns in 1 s", true, {{10, 0, 10, 0}, {12, 1024, 12, 120}, {52, 2048, 52, 120}}},
        {"wheel count jumps back by one", true, {{50, 0, 50, 0}, {52, 1024, 52, 120}, {51, 2048, 51, 120}, {53, 3072, 53, 120}}},
        {"crank reset to 5", false, {{30000, 1024, 30000, 0}, {30002, 2048, 30002, 120}, {5, 3072, 30002, 120}, {6, 4096, 30003, 60}}},
        {"crank one tick apart", false, {{7, 100, 7, 0}, {8, 101, 8, 0}, {9, 1125, 9, 60}}},
        {"crank 5 turns in 1 s", false, {{7, 0, 7, 0}, {8, 1024, 8, 60}, {13, 2048, 13, 60}}},
        {"crank wraps at 2^16", false, {{65535, 0, 65535, 0}, {1, 2048, 65537, 60}}},
    };
    for (const auto& c : cases) {
        // A new accumulator for each case, kept across its steps: the first step only sets the
        // starting point for the later differences.
        ble::CscAccumulator acc;
        platform::sensors::SensorData data;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            ble::CscMeasurement m;
            if (c.wheel) {
                m.wheelRevolutions = s.count;
                m.lastWheelEventTime = s.time;
            } else {
                m.crankRevolutions = static_cast<std::uint16_t>(s.count);
                m.lastCrankEventTime = s.time;
            }
            acc.add(m, 0, data);
            if (c.wheel) {
                ASSERT_TRUE(data.wheel);
                EXPECT_EQ(data.wheel->accumWheelRevolutions, s.total) << c.what << ", step " << i;
                EXPECT_EQ(data.wheel->instantWheelRPM, s.rpm) << c.what << ", step " << i;
            } else {
                ASSERT_TRUE(data.crank);
                EXPECT_EQ(data.crank->accumCrankRevolutions, s.total) << c.what << ", step " << i;
                EXPECT_EQ(data.crank->instantCrankRPM, s.rpm) << c.what << ", step " << i;
            }
        }
    }
}

TEST(BleHeartRateAccumulator, BeatsComeFromRRIntervalsOrFromTheRateOverTime) {
    ble::HeartRateAccumulator withIntervals;
    auto r = withIntervals.add({70, std::nullopt, std::nullopt, {800, 900}}, 10.0);
    EXPECT_EQ(r.accumBeatCount, 2u);
    EXPECT_EQ(r.beatTime, 1700);
    // With intervals present, each one is a beat and the rate and clock play no part. The beat
    // time is their running sum in 16 bits: 1700 + 65000 = 66700, less 65536 is 1164.
    r = withIntervals.add({70, std::nullopt, std::nullopt, {65000}}, 11.0);
    EXPECT_EQ(r.accumBeatCount, 3u);
    EXPECT_EQ(r.beatTime, static_cast<std::uint16_t>(1700 + 65000));  // wraps at 65536
    EXPECT_EQ(r.computedHeartrate, 70);

    ble::HeartRateAccumulator fromRate;
    EXPECT_EQ(fromRate.add({120, {}, {}, {}}, 100.0).accumBeatCount, 0u);  // the first notification: no time yet
    // Beats fall at 100.5 s and 101 s; the half beat left over must be carried into the next call.
    r = fromRate.add({120, {}, {}, {}}, 101.25);  // 2.5 beats
    EXPECT_EQ(r.accumBeatCount, 2u);
    EXPECT_EQ(r.beatTime, static_cast<std::uint16_t>(std::llround(101.0 * 1024)));  // the last whole beat, at 101 s
    // Five beats in this second on top of 2.5 make 7.5, so 7 whole ones. The limit of 255 applies
    // to the displayed rate only: counting beats with it would give 4.25 more and a total of 6.
    r = fromRate.add({300, {}, {}, {}}, 102.25);  // 300 bpm: 255 is the most the reading carries
    EXPECT_EQ(r.computedHeartrate, 255);
    EXPECT_EQ(r.accumBeatCount, 7u);
}
