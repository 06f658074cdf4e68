// The headset-jack pulse decoder on signals made here: heart rates of uncoded and coded straps,
// the code table, noise, silence, jumps, pairing, and other sample rates and buffer lengths.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "framework/sensors/KVDongleConnection.h"
#include "platform/MainLoop.h"
#include "support/HeartSignals.h"

namespace {

using heartsignals::Signal;

// What the decoder told, buffer by buffer (index = the buffer fed, from 0).
class DecoderLog : public KVDongleConnectionDelegate {
public:
    void heartBeat(std::int32_t bpm) override { beats.push_back({buffer, bpm}); }
    void pairingFinished(const std::vector<std::int32_t>& ids) override { pairings.push_back({buffer, ids}); }
    void dongleStatusChangedToConnected(bool connected) override { presence.push_back(connected); }

    struct Beat {
        int buffer;
        std::int32_t bpm;
    };
    struct Pairing {
        int buffer;
        std::vector<std::int32_t> ids;
    };
    // The rates told with buffer `b` (normally one, or none).
    std::vector<std::int32_t> ratesAt(int b) const {
        std::vector<std::int32_t> out;
        for (const auto& x : beats)
            if (x.buffer == b) out.push_back(x.bpm);
        return out;
    }
    std::optional<int> firstBufferWithRate() const {
        for (const auto& x : beats)
            if (x.bpm > 0) return x.buffer;
        return std::nullopt;
    }
    int buffer = -1;
    std::vector<Beat> beats;
    std::vector<Pairing> pairings;
    std::vector<bool> presence;
};

class DongleDecoder : public ::testing::Test {
protected:
    void SetUp() override {
        platform::MainLoop::main().reset();
        platform::MainLoop::main().adoptCurrentThreadAsMain();
        decoder->setDelegate(log);
    }
    void TearDown() override { platform::MainLoop::main().reset(); }

    // Feeds the signal in buffers of `seconds`, each delivered when its last sample was heard.
    void feed(const Signal& s, double seconds = 1.0) {
        for (const auto& b : s.buffers(seconds)) {
            ++log->buffer;
            deliveredMs += std::llround(double(b.size()) * 1000.0 / s.rate());
            decoder->processDataWithSizeAndSampleStartTime(b.data(), std::uint32_t(b.size()), std::uint64_t(deliveredMs),
                                                           s.rate());
        }
    }

    std::shared_ptr<KVDongleConnection> decoder = std::make_shared<KVDongleConnection>();
    std::shared_ptr<DecoderLog> log = std::make_shared<DecoderLog>();
    std::int64_t deliveredMs = 1'600'000'000'000;
};

TEST_F(DongleDecoder, AnUncodedStrapAt60IsFirstReportedWithItsSixthBeatAndRightAway) {
    struct Case {
        double firstPulse;  // seconds into the sound
        int firstReport;    // buffer
    };
    // The first second only sets the time base (its pulse is lost). The next pulse starts the
    // clock of beats; the sixth beat measured from it is heard one buffer later. Where the
    // first pulse lies in its second must not matter: a beat is never measured from the moment
    // the clock started, which would make the first average 64 or 83 instead of 60.
    const Case cases[] = {{0.5, 7}, {0.1, 7}, {0.95, 7}};
    for (const auto& c : cases) {
        decoder = std::make_shared<KVDongleConnection>();
        log = std::make_shared<DecoderLog>();
        decoder->setDelegate(log);
        Signal s;
        s.uncodedBeats(c.firstPulse, 30, 60);
        s.noise(0, 30, 3000);
        feed(s);
        ASSERT_EQ(log->firstBufferWithRate(), c.firstReport) << c.firstPulse;
        for (int b = c.firstReport; b < 30; ++b) EXPECT_EQ(log->ratesAt(b), std::vector<std::int32_t>{60}) << b;
    }
}

TEST_F(DongleDecoder, RatesComeRightAtAnySampleRateAndBufferLength) {
    // The capture may run at another rate than asked for, and deliver shorter buffers: the dead
    // time of a pulse then spans whole buffers, whose time must still pass.
    struct Case {
        int rate;
        double bufferSeconds;
        double bpm;
        std::int32_t expected;
    };
    const Case cases[] = {
        {44100, 1.0, 150, 150}, {48000, 1.0, 60, 60}, {22050, 1.0, 75, 75}, {44100, 0.1, 60, 60}, {8000, 0.25, 120, 120},
    };
    for (const auto& c : cases) {
        decoder = std::make_shared<KVDongleConnection>();
        log = std::make_shared<DecoderLog>();
        decoder->setDelegate(log);
        Signal s(c.rate);
        s.uncodedBeats(0.3, 40, c.bpm);
        feed(s, c.bufferSeconds);
        EXPECT_EQ(decoder->heartRate(), c.expected) << c.rate << " Hz, " << c.bufferSeconds << " s buffers";
        EXPECT_NEAR(decoder->streamSeconds(), s.seconds() - c.bufferSeconds, 1e-6) << c.rate;
    }
}

TEST_F(DongleDecoder, ACodedStrapCountsOnlyItsOwnGroupsAlsoWithTheColumnGapSplitByNoise) {
    struct Case {
        const char* name;
        int strapOnAir;
        double splitAt;  // a noise pulse inside the column gap, 0 for none
        std::int32_t expected;
    };
    const Case cases[] = {
        {"its own groups", 6, 0, 72},
        {"column gap 0.12 split into 0.05 and 0.07", 6, 0.05, 72},
        {"a neighbour's strap 4 (0.08, 0.06)", 4, 0, 0},
        {"a neighbour's strap 7 (same row)", 7, 0, 0},
    };
    for (const auto& c : cases) {
        decoder = std::make_shared<KVDongleConnection>();
        log = std::make_shared<DecoderLog>();
        decoder->setDelegate(log);
        decoder->connectToId(6);
        Signal s;
        for (double beat = 1.0; beat < 30; beat += 60.0 / 72) s.group(beat, c.strapOnAir, c.splitAt);
        s.noise(0, 30, 4000);
        feed(s);
        EXPECT_EQ(decoder->heartRate(), c.expected) << c.name;
        if (c.expected == 0) EXPECT_FALSE(log->firstBufferWithRate()) << c.name;
    }
}

TEST(DongleCodeTable, GapsSpellStrapIdsWithinTheirTolerance) {
    struct Case {
        std::deque<double> gaps;
        std::int32_t id;
    };
    const Case cases[] = {
        {{0.9, 0.08, 0.05}, 0},    {{0.9, 0.10, 0.05}, 1},   {{0.121, 0.061}, 6},   {{0.14, 0.07}, 11},
        {{0.08, 0.04}, 12},        {{0.1429, 0.0371}, 15},   {{0.08, 0.0531}, -1},  // 0.0031 off row 0.05
        {{0.0831, 0.05}, -1},      {{0.05}, -1},             {{}, -1},              {{0.11, 0.05}, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(KVDongleConnection::code(c.gaps), c.id) << c.gaps.size();

    EXPECT_DOUBLE_EQ(KVDongleConnection::rowCodeWidth(6), 0.06);
    EXPECT_DOUBLE_EQ(KVDongleConnection::columnCodeWidth(6), 0.12);
    EXPECT_DOUBLE_EQ(KVDongleConnection::rowCodeWidth(13), 0.04);
    // Outside the table: the gaps of id 8.
    for (int id : {-1, 16, 99}) {
        EXPECT_DOUBLE_EQ(KVDongleConnection::rowCodeWidth(id), 0.07) << id;
        EXPECT_DOUBLE_EQ(KVDongleConnection::columnCodeWidth(id), 0.08) << id;
    }

    // The column check adds gaps back from the one before the closing gap, never the oldest.
    EXPECT_TRUE(KVDongleConnection::compareColumnCode({0.7, 0.121, 0.061}, 0.12));
    EXPECT_TRUE(KVDongleConnection::compareColumnCode({0.7, 0.05, 0.07, 0.06}, 0.12));
    EXPECT_TRUE(KVDongleConnection::compareColumnCode({0.7, 0.0229, 0.1, 0.06}, 0.12));  // within 0.003
    EXPECT_FALSE(KVDongleConnection::compareColumnCode({0.12, 0.06}, 0.12));             // only the oldest
    EXPECT_FALSE(KVDongleConnection::compareColumnCode({0.08, 0.06, 0.06}, 0.12));
    EXPECT_FALSE(KVDongleConnection::compareColumnCode({0.7, 0.1231, 0.06}, 0.12));
}

TEST_F(DongleDecoder, AJumpIsRejectedUntil20SecondsWithoutAValidBeatClearTheAverage) {
    Signal s;
    s.uncodedBeats(0.5, 16, 120);
    s.uncodedBeats(16.25, 60, 80);  // 40 bpm below the average
    feed(s);
    // The average of 120 stays and is reported while the slower beats are refused; 20 s after the
    // last valid beat it is dropped (nothing is reported), and six plausible beats later the new
    // rate stands.
    const int lastValid = 15;  // the buffer of the last 120 beat (at 15.5 s)
    for (int b = lastValid + 1; b <= lastValid + 20; ++b) EXPECT_EQ(log->ratesAt(b), std::vector<std::int32_t>{120}) << b;
    int cleared = -1, renewed = -1;
    for (int b = lastValid + 1; b < int(s.seconds()); ++b) {
        if (cleared < 0 && log->ratesAt(b).empty()) cleared = b;
        if (renewed < 0 && log->ratesAt(b) == std::vector<std::int32_t>{80}) renewed = b;
    }
    EXPECT_EQ(cleared, lastValid + 21);
    EXPECT_GT(renewed, cleared);
    EXPECT_LE(renewed - cleared, 6);
    EXPECT_EQ(decoder->heartRate(), 80);
}

TEST_F(DongleDecoder, SilenceOfMoreThanTenSecondsReportsZeroWithEveryBuffer) {
    Signal s;
    s.uncodedBeats(0.5, 12, 90);
    s.noise(0, 40, 6000);  // noise below the threshold is silence too
    feed(s);
    const int lastBeat = 11;
    for (int b = lastBeat + 1; b <= lastBeat + 10; ++b) EXPECT_EQ(log->ratesAt(b), std::vector<std::int32_t>{90}) << b;
    for (int b = lastBeat + 11; b < 40; ++b) EXPECT_EQ(log->ratesAt(b), std::vector<std::int32_t>{0}) << b;
    EXPECT_EQ(decoder->heartRate(), 0);
}

TEST_F(DongleDecoder, PulsesOfNoiseDoNotGrowTheGapListOfACodedStrap) {
    decoder->connectToId(3);
    Signal s;
    for (double t = 0.5; t < 120; t += 0.045) s.pulse(t);  // clicks that never close a group
    feed(s);
    EXPECT_LE(decoder->pendingGaps(), 26u);  // about one second of them
    EXPECT_FALSE(log->firstBufferWithRate());
}

TEST(DongleRanking, VotesRankTheIdsMostHeardFirst) {
    EXPECT_EQ(KVDongleConnection::sortStrapIds({5, 5, 5, 5, 7, 5, 5, 5, 5}), (std::vector<std::int32_t>{5, 7}));
    EXPECT_EQ(KVDongleConnection::sortStrapIds({5, 5, 5, 5, 5, 5, 5, 5, 5}), (std::vector<std::int32_t>{5}));
    EXPECT_EQ(KVDongleConnection::sortStrapIds({9, 2, 2, 9, 14}), (std::vector<std::int32_t>{2, 9, 14}));
    EXPECT_TRUE(KVDongleConnection::sortStrapIds({}).empty());
}

TEST_F(DongleDecoder, PairingEndsWhenNineIdsAreHeardAndTheOldestThreeAgree) {
    struct Case {
        const char* name;
        std::vector<int> groups;  // strap ids on air, one group per beat
        std::vector<std::int32_t> result;
        std::int32_t lastDecoded;
    };
    const Case cases[] = {
        {"one strap", {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, {5}, 5},
        {"a neighbour once", {5, 5, 5, 5, 7, 5, 5, 5, 5, 5, 5}, {5, 7}, 5},
        {"the neighbour first is dropped", {7, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, {5}, 5},
        {"the neighbour last", {5, 5, 5, 5, 5, 5, 5, 5, 7, 5, 5}, {5, 7}, 7},
    };
    for (const auto& c : cases) {
        decoder = std::make_shared<KVDongleConnection>();
        log = std::make_shared<DecoderLog>();
        decoder->setDelegate(log);
        decoder->pair();
        Signal s;
        double beat = 1.2;
        for (int id : c.groups) {
            s.group(beat, id);
            beat += 0.9;
        }
        s.extendTo(beat + 2);
        feed(s);
        ASSERT_EQ(log->pairings.size(), 1u) << c.name;
        EXPECT_EQ(log->pairings[0].ids, c.result) << c.name;
        EXPECT_FALSE(decoder->isPairing()) << c.name;
        // The decoder keeps the id it decoded last; the listener connects it to the stored one.
        EXPECT_EQ(decoder->strapId(), c.lastDecoded) << c.name;
        EXPECT_TRUE(log->beats.empty()) << c.name;  // no rate while pairing
    }
}

TEST_F(DongleDecoder, PairingWithAnUncodedStrapTimesOutAfterFifteenSecondsOfSound) {
    decoder->pair();
    Signal s;
    s.uncodedBeats(0.5, 30, 70);
    feed(s);
    ASSERT_EQ(log->pairings.size(), 1u);
    EXPECT_EQ(log->pairings[0].ids, std::vector<std::int32_t>{-1});
    EXPECT_EQ(log->pairings[0].buffer, 17);  // the buffer after the clock passed 15 s (buffer 1 is 0..1 s)
    EXPECT_FALSE(decoder->isPairing());
    // The buffers after it decode heart rates again, with the clock that kept running.
    EXPECT_EQ(decoder->heartRate(), 70);
}

TEST_F(DongleDecoder, AStartKeepsTheAverageAndTheStrapAndLosesItsFirstBuffer) {
    decoder->connectToId(-1);
    Signal s;
    s.uncodedBeats(0.5, 15, 60);
    feed(s);
    ASSERT_EQ(decoder->heartRate(), 60);
    // Another start (without a capture here) resets the clock and the list of rates only.
    decoder->stopListening();
    EXPECT_EQ(log->presence, std::vector<bool>{false});
    decoder->startListening();
    decoder->stopListening();
    log->beats.clear();
    feed(s);  // its first buffer only sets the time base again
    EXPECT_TRUE(log->ratesAt(log->buffer - s.buffers().size() + 1).empty());
    EXPECT_EQ(log->ratesAt(log->buffer - s.buffers().size() + 2), std::vector<std::int32_t>{60});
    EXPECT_EQ(decoder->strapId(), -1);
}

}  // namespace
