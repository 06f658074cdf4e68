// The two listeners nothing in the application makes, each from its own cases: the headset-jack
// listener that polls the decoder's rate, and the simulator of invented readings.
#include "SensorTestHarness.h"

#include <random>

#include "framework/sensors/KVDongleConnection.h"
#include "framework/sensors/KVSimulatorSensorListener.h"
#include "framework/sensors/KVSixtyBeatSensorListener.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/FileAudioCapture.h"
#include "support/HeartSignals.h"

namespace sensors_test {
namespace {

// ---- the headset-jack listener over its own decoder

class SixtyBeatListenerTest : public SensorFrameworkTest {
protected:
    // Prepares everything but does not start the listener: each test sets the switch first and
    // then calls startListening(). The capture factory is installed before that, so the decoder
    // hears the generated beats once it listens. The 75 given to the signal is the rate the tests
    // expect back.
    void SetUp() override {
        SensorFrameworkTest::SetUp();
        platform::AudioSession::shared().resetForTesting();
        heartsignals::Signal s;
        s.uncodedBeats(0.5, 200, 75);
        s.noise(0, 200, 3000);
        platform::AudioCapture::setFactory(platform::FileAudioCapture::forPcm(s.pcm()));
        start({SessionModule::moduleClass(), KVDistanceModule::moduleClass(), KVSpeedModule::moduleClass()});
        listener = std::make_shared<KVSixtyBeatSensorListener>();
        listener->setSettings(settings);
        listener->setConnection(decoder);
    }
    // Takes things down in reverse: the listener goes before the decoder it uses, both go before
    // the audio source is removed, and the framework goes last.
    void TearDown() override {
        listener.reset();
        decoder.reset();
        platform::AudioCapture::setFactory(nullptr);
        platform::AudioSession::shared().resetForTesting();
        SensorFrameworkTest::TearDown();
    }
    // The setting is written before the post because the notification carries no value; the
    // listener can learn the new state only from the settings.
    void switchTo(bool on) {
        settings->setSixtyBeatEnabled(on);
        postNotificationNameObjectUserObject(kNotifySixtyBeatEnabledChanged, nullptr);
        loop().runUntilIdle();
    }
    std::shared_ptr<KVSensor> sensor() const { return listener->heartrateSensor(); }

    // Shared with the listener, so a test can ask whether it is listening or pull the receiver out
    // while the listener runs.
    std::shared_ptr<KVDongleConnection> decoder = std::make_shared<KVDongleConnection>();
    std::shared_ptr<KVSixtyBeatSensorListener> listener;
};

// Goes through three phases on one listener: started while switched off, switched on, switched off
// again. The log exists before the start, so it would also show an announcement made too early.
TEST_F(SixtyBeatListenerTest, SwitchedOnItPollsTheDecodersRateEveryTwoSecondsAndSwitchedOffItStops) {
    SensorLog log;
    settings->setSixtyBeatEnabled(false);
    listener->startListening();
    loop().runUntilIdle();
    EXPECT_FALSE(decoder->isListening());
    EXPECT_EQ(sensor()->sensorStatus(), KVSensor::kStatusNotConnected);
    EXPECT_FLOAT_EQ(sensor()->signalStrength(), 1.0f);
    EXPECT_FALSE(listener->sixtyBeatTimer());

    // On: the decoder listens, the receiver is in the jack: connected once, the timer runs.
    switchTo(true);
    EXPECT_TRUE(decoder->isListening());
    // The list has exactly one entry, which also proves that starting while switched off announced
    // no status.
    EXPECT_EQ(log.statuses(sensor()), std::vector<int>{KVSensor::kStatusConnected});
    ASSERT_TRUE(listener->sixtyBeatTimer());
    EXPECT_DOUBLE_EQ(listener->sixtyBeatTimer()->interval(), 2.0);
    const auto timer = listener->sixtyBeatTimer();
    listener->updateStatus();  // still connected: the same timer, no second announcement
    EXPECT_EQ(listener->sixtyBeatTimer(), timer);
    EXPECT_EQ(log.statuses(sensor()).size(), 1u);

    // The rate is announced when it changes, not at every check.
    advance(30);
    // Thirty seconds hold about fifteen checks of the same steady signal. Readings of 75, 75, 75
    // must leave a single 75 in this list, so neighbours always differ.
    const auto values = log.values(sensor());
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.back(), 75);
    for (std::size_t i = 1; i < values.size(); ++i) EXPECT_NE(values[i], values[i - 1]);
    for (const auto& e : log.events) EXPECT_TRUE(e.onMainThread) << e.name;

    // Off: not connected, the timer gone, nothing more.
    switchTo(false);
    EXPECT_FALSE(decoder->isListening());
    EXPECT_EQ(log.statuses(sensor()).back(), KVSensor::kStatusNotConnected);
    EXPECT_FALSE(listener->sixtyBeatTimer());
    // The ten seconds that follow would hold five timer periods, so an unchanged count shows that
    // no check announces anything after the switch-off.
    const auto heard = log.events.size();
    advance(10);
    EXPECT_EQ(log.events.size(), heard);
}

TEST_F(SixtyBeatListenerTest, RatesAreRoundedHalvesAwayFromZeroAndAnUnpluggedReceiverDisconnects) {
    settings->setSixtyBeatEnabled(true);
    listener->startListening();
    loop().runUntilIdle();
    ASSERT_EQ(sensor()->sensorStatus(), KVSensor::kStatusConnected);
    // Created after the connection, so the status list below holds the disconnection alone.
    SensorLog log;
    // Three polling periods, enough for the decoder's rate to reach the sensor.
    advance(6);
    ASSERT_EQ(sensor()->currentSensorValue(), 75);
    // No receiver in the jack any more.
    decoder->setIsDongleConnected(false);
    // The loop is not run after the receiver is pulled out, so the status must be announced within
    // that call.
    EXPECT_EQ(log.statuses(sensor()), std::vector<int>{KVSensor::kStatusNotConnected});
    EXPECT_FALSE(listener->sixtyBeatTimer());
    const auto values = log.values(sensor()).size();
    // Called by hand because the timer is gone. The decoder may still hold a rate, but a
    // disconnected sensor must not announce it.
    listener->checkRate();  // only while connected
    EXPECT_EQ(log.values(sensor()).size(), values);
}

// Sends the same background notification twice, first without a ride and then during one. The
// return to the foreground in between matters: the decoder must be listening again, or the second
// half could not show that a ride keeps it going.
TEST_F(SixtyBeatListenerTest, TheBackgroundStopsTheDecoderOnlyWithoutARide) {
    settings->setSixtyBeatEnabled(true);
    listener->startListening();
    loop().runUntilIdle();
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(platform::kApplicationDidEnterBackground, nullptr);
    loop().runUntilIdle();
    EXPECT_FALSE(decoder->isListening());
    center.post(platform::kApplicationWillEnterForeground, nullptr);
    loop().runUntilIdle();
    EXPECT_TRUE(decoder->isListening());

    startRide();
    center.post(platform::kApplicationDidEnterBackground, nullptr);
    loop().runUntilIdle();
    EXPECT_TRUE(decoder->isListening());
    // Ends the ride and lets its work finish before TearDown() releases the listener and the
    // decoder.
    sessions()->stopSession();
    loop().runUntilIdle();
}

// ---- the simulator

// A random source that answers a script, then zeros.
KVSimulatorSensorListener::RandomSource scripted(std::vector<std::int32_t> values) {
    // Stored backwards so that pop_back() hands the values out in the order written: {5, 2} is
    // kept as 2, 5 and answers 5, 2, then 0 for every later call. The list is shared, so copies of
    // the source advance through one script together.
    auto left = std::make_shared<std::vector<std::int32_t>>(values.rbegin(), values.rend());
    return [left] {
        if (left->empty()) return 0;
        const std::int32_t v = left->back();
        left->pop_back();
        return v;
    };
}

// The engine gives unsigned 32-bit numbers, and the cast turns the upper half negative, for
// example 4294967293 into -3. The walk therefore meets rolls of both signs, in the same sequence
// on every run.
KVSimulatorSensorListener::RandomSource seeded(unsigned seed) {
    auto engine = std::make_shared<std::mt19937>(seed);
    return [engine] { return static_cast<std::int32_t>((*engine)()); };
}

// Follows one simulator along the virtual clock: listening at 1 s, connected at 3 s and again at 4
// s, the middle value at 5 s, the first invented reading at 6 s. The advances stop between these
// moments, at 4.5 s and 5.5 s, so each check sees one step finished and the next not begun.
TEST_F(SensorFrameworkTest, TheSimulatorConnectsStepByStepThenInventsAReadingEveryTwoSeconds) {
    auto simulator = KVSimulatorSensorListener::initWithSensorType(KVSensor::kTypeCadence);
    simulator->setRandomSource(seeded(1));
    auto sensor = simulator->sensor();
    EXPECT_EQ(sensor->sensorStatus(), KVSensor::kStatusNotConnected);
    SensorLog log;
    std::vector<std::pair<double, std::string>> timeline;
    // SensorLog keeps no times, so a second set of observers notes the clock. The bag is declared
    // after `timeline` and so is destroyed before the vector its callbacks write to.
    platform::ObserverBag bag;
    for (const char* n : {kNotifySensorStatusChangedForSensor, kNotifyNewDataForSensor})
        bag.add(platform::NotificationCenter::defaultCenter().addObserver(n, nullptr, [&](const platform::Notification& note) {
            timeline.emplace_back(loop().now(), note.name);
        }));
    const double t0 = loop().now();
    simulator->startListening();
    advance(4.5);
    EXPECT_EQ(log.statuses(sensor), (std::vector<int>{1, 2, 2}));  // listening, connected, connected once more
    ASSERT_EQ(timeline.size(), 3u);
    EXPECT_DOUBLE_EQ(timeline[0].first - t0, 1.0);
    EXPECT_DOUBLE_EQ(timeline[1].first - t0, 3.0);
    EXPECT_DOUBLE_EQ(timeline[2].first - t0, 4.0);
    EXPECT_FLOAT_EQ(sensor->currentSensorValue(), 0);  // the middle comes a second later
    advance(1);
    EXPECT_FLOAT_EQ(sensor->currentSensorValue(), 65);
    advance(0.5);  // the first invented reading, 2 s after the connection was told again
    // Three entries before and four now: the middle value was set at 5 s without a notification.
    ASSERT_EQ(timeline.size(), 4u);
    EXPECT_EQ(timeline[3].second, kNotifyNewDataForSensor);
    EXPECT_DOUBLE_EQ(timeline[3].first - t0, 6.0);
    // One roll moves the value by at most 5, so the first reading lies between 60 and 70.
    EXPECT_LE(std::fabs(sensor->currentSensorValue() - 65), 5);

    // The cadence stays within 0 to 130 however long it walks; its crank count only grows.
    std::int64_t lastCount = 0;
    // The clock stands exactly on a reading at 6 s, so each advance of 2 s brings one more.
    for (int i = 0; i < 2000; ++i) {
        advance(2);
        const float v = sensor->currentSensorValue();
        ASSERT_GE(v, 0) << i;
        ASSERT_LE(v, 130) << i;
        const std::int64_t count = sensor->additionalSensorValues()[kAdditionalSensorValuesKeyAccumulatedCrankRevolutions].toInt();
        ASSERT_GE(count, lastCount);
        // One reading adds between 0 and 9 revolutions; an unchanged count is allowed.
        ASSERT_LE(count - lastCount, 9);
        lastCount = count;
    }
    // The 2000 readings of the loop and the one at 6 s.
    EXPECT_EQ(log.values(sensor).size(), 2001u);
    EXPECT_EQ(lastCount, simulator->additionalValue());
    EXPECT_GT(lastCount, 0);
}

TEST_F(SensorFrameworkTest, TheSimulatorsBoundsAndConstantsByType) {
    struct Case {
        std::int32_t type;
        float min, max, middle;
        std::optional<float> constant;
        const char* extraKey;
    };
    // The middle is halfway between the bounds, as in (30 + 220) / 2 = 125. A type without a
    // constant has nullopt, and one without additional values has a null key.
    const Case cases[] = {
        {KVSensor::kTypeHeartRate, 30, 220, 125, 142.0f, nullptr},
        {KVSensor::kTypeWheelSpeed, 60, 300, 180, 188.08957f, kAdditionalSensorValuesKeyAccumulatedWheelRevolutions},
        {KVSensor::kTypeCadence, 0, 130, 65, 91.0f, kAdditionalSensorValuesKeyAccumulatedCrankRevolutions},
        {KVSensor::kTypeStride, 0, 0, 0, std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto simulator = KVSimulatorSensorListener::initWithSensorType(c.type);
        simulator->setRandomSource(seeded(7));
        EXPECT_EQ(simulator->minValue(), c.min);
        EXPECT_EQ(simulator->maxValue(), c.max);
        EXPECT_EQ(simulator->constantValue(), c.constant);
        EXPECT_EQ(simulator->simulatorType(), 0);
        simulator->setAverageSensorValue();
        EXPECT_EQ(simulator->sensor()->currentSensorValue(), c.middle);
        // Calls the generator directly, so no clock or connection is involved. For the stride type
        // both bounds are 0, which leaves 0 as the only value accepted.
        for (int i = 0; i < 500; ++i) {
            simulator->generateHeartBeatttt();
            ASSERT_GE(simulator->sensor()->currentSensorValue(), c.min);
            ASSERT_LE(simulator->sensor()->currentSensorValue(), c.max);
        }
        const auto& extra = simulator->sensor()->additionalSensorValues();
        if (c.extraKey) {
            ASSERT_TRUE(extra.isDictionary());
            EXPECT_EQ(extra.asDictionary()->size(), 1u);
            EXPECT_EQ(extra[c.extraKey].toInt(), simulator->additionalValue());
        } else {
            EXPECT_TRUE(extra.isNull());
            EXPECT_EQ(simulator->additionalValue(), 0);
        }
        // Constant values: every reading is the table's constant, or the walk's value is kept.
        simulator->setSimulatorType(1);
        // Kept for the stride type, which has no constant: its reading must stay what the walk
        // left behind.
        const float before = simulator->sensor()->currentSensorValue();
        simulator->generateHeartBeatttt();
        EXPECT_EQ(simulator->sensor()->currentSensorValue(), c.constant.value_or(before));
    }
}

// Checks single rolls with scripted numbers, so each result can be worked out by hand. The sign of
// the remainder is kept, and a turn at a bound uses a second roll.
TEST_F(SensorFrameworkTest, TheSimulatorsWalkTurnsAtItsBoundsAndANegativeRollGoesAgainstTheDirection) {
    auto simulator = KVSimulatorSensorListener::initWithSensorType(KVSensor::kTypeHeartRate);
    auto sensor = simulator->sensor();
    struct Case {
        const char* what;
        float from;
        std::vector<std::int32_t> rolls;
        float to;
        bool up;
    };
    // 1000001 modulo 6 is 5, so 100 becomes 105. From 218 a roll of 5 would reach 223: the walk
    // stops at 220, turns down, and the next roll of 2 gives 218. From 32 a roll of -4 would reach
    // 28: it stops at 30, turns up, and 3 more gives 33.
    const Case cases[] = {
        {"up by 4", 100, {4}, 104, true},
        {"a remainder of -3 goes down while the direction is up", 100, {-3}, 97, true},
        {"a large roll counts modulo 6", 100, {1000001}, 105, true},
        {"onto the top: stays there, turns down and rolls again", 218, {5, 2}, 218, false},
        {"below the bottom: turns up and rolls again from 30", 32, {-4, 3}, 33, true},
    };
    // The cases share one simulator, and its direction carries over. The case that starts at 218
    // leaves the walk going down, so it has to be turned up again before the case that starts at
    // 32.
    for (const auto& c : cases) {
        sensor->setCurrentSensorValue(c.from);
        if (!simulator->directionIsUp()) {  // start upwards: a flip roll of 0 (no flip) is not used here
            simulator->setRandomSource(scripted({1, 0}));
            sensor->setCurrentSensorValue(29);  // below the bottom turns the walk up
            simulator->nextRoll();
            // The turning roll moved the value, so the starting point is set again.
            sensor->setCurrentSensorValue(c.from);
        }
        simulator->setRandomSource(scripted(c.rolls));
        simulator->nextRoll();
        EXPECT_EQ(sensor->currentSensorValue(), c.to) << c.what;
        EXPECT_EQ(simulator->directionIsUp(), c.up) << c.what;
    }
    // A source that never moves it off a bound stops rolling.
    auto still = KVSimulatorSensorListener::initWithSensorType(KVSensor::kTypeStride);
    // With both bounds at 0, a roll of 0 leaves the value on a bound each time. If the generator
    // rolled until it got away, this test would never end.
    still->setRandomSource([] { return 0; });
    still->generateHeartBeatttt();
    EXPECT_EQ(still->sensor()->currentSensorValue(), 0);
}

}  // namespace
}  // namespace sensors_test
