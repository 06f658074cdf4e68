// The fitness-sensor library listener on the scripted library: statuses, readings, time-outs,
// retries, pairing rules, hardware records and the hand-over of library callbacks to the main loop.
#include "SensorTestHarness.h"

namespace sensors_test {
namespace {

class SensorListenerTest : public SensorFrameworkTest {
protected:
    // Heart rate, speed and cadence activated; the library active with the given sensors in reach.
    void connect(std::vector<ps::FakeSensorConnector::Sensor> inReach) {
        start();
        for (auto& s : inReach) fake->addSensor(std::move(s));
        startSensors();
        fake->setState(ps::kStateActive);
        loop().runUntilIdle();
    }
    static ps::FakeSensorConnector::Sensor antHeartrate() {
        return {ps::kCodeHeartrate, "hr-7", 7, false, 0.9f, ps::AntCommonData{1, 2}, std::nullopt};
    }
    // One sample tick after the reading.
    void tick() { advance(KVWahooSensorListener::kSampleRateSeconds); }
};

TEST_F(SensorListenerTest, HeartRateReadsZeroWithoutANewBeatOrAfterAGapOfMoreThanFiveSeconds) {
    connect({antHeartrate()});
    SensorLog log;
    auto c = fake->connection(ps::kCodeHeartrate);
    ASSERT_TRUE(c);
    auto hr = listener()->heartrateSensor();
    EXPECT_EQ(hr->sensorStatus(), KVSensor::kStatusConnected);
    EXPECT_FLOAT_EQ(hr->signalStrength(), 0.9f);  // ANT+: the library's efficiency as it is

    struct Case {
        std::uint32_t beats;
        std::uint16_t beatTime;
        float expected;
    };
    const Case cases[] = {
        {2, 2048, 80},           // a new beat
        {2, 2048, 0},            // the same beat count: no new beat
        {4, 4096, 80},           // beats again
        {6, 4096 + 5121, 0},     // the beat lies 5121/1024 s after the last one
        {8, 9217 + 5120, 80},    // exactly 5 s: still a beat
        {8 + 256, 16000, 0},     // 256 beats later the low byte is the same
    };
    for (const auto& c0 : cases) {
        fake->heartrate(c, 80, c0.beats, c0.beatTime);
        tick();
        EXPECT_FLOAT_EQ(hr->currentSensorValue(), c0.expected) << c0.beats << " " << c0.beatTime;
    }
    EXPECT_EQ(hr->deviceId(), 7);
    // A changed value is posted every time; an unchanged rate is not posted again.
    EXPECT_EQ(log.values(hr), (std::vector<float>{80, 0, 80, 0, 80, 0}));
    // Beat times wrap at 65536 (64 s): 64000 to 1000 is 2536/1024 s.
    std::uint32_t beats = 8 + 256;
    for (std::uint32_t t = 20000; t <= 64000; t += 4000) {
        fake->heartrate(c, 80, beats += 2, static_cast<std::uint16_t>(t));
        tick();
        ASSERT_FLOAT_EQ(hr->currentSensorValue(), 80) << t;
    }
    fake->heartrate(c, 81, beats += 2, 1000);
    tick();
    EXPECT_FLOAT_EQ(hr->currentSensorValue(), 81);
}

// With two sensors of a kind, each tick reads the first connection of the kind once: the
// second one's readings are not taken, and when the first goes, the second carries on.
TEST_F(SensorListenerTest, EachTickReadsTheFirstConnectionOfAKindOnce) {
    connect({antHeartrate(), {ps::kCodeHeartrate, "hr-9", 9, false, 0.5f, ps::AntCommonData{1, 3}, std::nullopt}});
    auto first = fake->connection(ps::kCodeHeartrate);
    ASSERT_TRUE(first);
    auto second = fake->requestConnection({ps::kCodeHeartrate, false, "hr-9"});
    ASSERT_TRUE(second);
    ASSERT_NE(first, second);
    loop().runUntilIdle();
    SensorLog log;
    auto hr = listener()->heartrateSensor();
    fake->heartrate(first, 120, 2, 2048);
    fake->heartrate(second, 90, 3, 2048);
    tick();
    EXPECT_FLOAT_EQ(hr->currentSensorValue(), 120);
    EXPECT_EQ(hr->deviceId(), 7);
    fake->heartrate(second, 95, 5, 4096);
    fake->heartrate(first, 121, 4, 4096);
    tick();
    EXPECT_EQ(log.values(hr), (std::vector<float>{120, 121}));

    first->disconnect();
    fake->heartrate(second, 96, 7, 6144);
    tick();
    EXPECT_FLOAT_EQ(hr->currentSensorValue(), 96);
    EXPECT_EQ(hr->deviceId(), 9);
    EXPECT_EQ(log.values(hr), (std::vector<float>{120, 121, 96}));
}

TEST_F(SensorListenerTest, ASteadyHeartRateNeverReadsZeroWhileBeatsArrive) {
    connect({antHeartrate()});
    SensorLog log;
    auto c = fake->connection(ps::kCodeHeartrate);
    auto hr = listener()->heartrateSensor();
    std::uint32_t beats = 0;
    std::uint16_t time = 0;
    for (int i = 0; i < 30; ++i) {  // a minute at 72 bpm
        beats += 2;
        time = static_cast<std::uint16_t>(time + 1707);
        fake->heartrate(c, 72, beats, time);
        tick();
        ASSERT_FLOAT_EQ(hr->currentSensorValue(), 72) << "sample " << i;
    }
    EXPECT_EQ(log.values(hr), std::vector<float>{72});  // posted once
    // The strap goes silent: the next sample has no new beat, and the time-out posts 0 again
    // 10 s after it.
    tick();
    EXPECT_EQ(log.values(hr), (std::vector<float>{72, 0}));
    advance(KVWahooSensorListener::kHeartrateTimeoutSeconds);
    EXPECT_EQ(log.values(hr).size(), 7u);  // 0 on every silent tick
    for (float v : log.values(hr)) EXPECT_TRUE(v == 72 || v == 0);
}

TEST_F(SensorListenerTest, LibraryCallbacksFromItsOwnThreadReachObserversOnTheMainThreadInOrder) {
    connect({antHeartrate()});
    fake->reportFromThread(true);
    SensorLog log;
    auto c = fake->connection(ps::kCodeHeartrate);
    auto hr = listener()->heartrateSensor();
    // Interrupted, connected, then two readings, all reported from the library's thread.
    fake->setStatus(c, ps::kConnectionInterrupted);
    fake->setStatus(c, ps::kConnectionConnected);
    fake->heartrate(c, 90, 3, 3000);
    fake->flush();
    loop().runUntilIdle();
    EXPECT_EQ(log.statuses(hr), (std::vector<int>{KVSensor::kStatusListening, KVSensor::kStatusConnected}));
    tick();
    fake->heartrate(c, 91, 5, 5000);
    fake->flush();
    tick();
    EXPECT_EQ(log.values(hr), (std::vector<float>{90, 91}));
    for (const auto& e : log.events) EXPECT_TRUE(e.onMainThread) << e.name;
}

TEST_F(SensorListenerTest, AWheelThatStopsReadsZeroThreeSecondsAfterItsLastRevolution) {
    connect({{ps::kCodeSpeed, "wheel-1", 11, false, 1.0f, std::nullopt, std::nullopt}});
    SensorLog log;
    auto c = fake->connection(ps::kCodeSpeed);
    auto speed = listener()->speedSensor();
    // A first sample whose count is a multiple of 256 matches the starting count: not posted.
    fake->wheel(c, 512, 90);
    tick();
    EXPECT_TRUE(log.values(speed).empty());
    fake->wheel(c, 515, 90);
    tick();
    EXPECT_EQ(log.values(speed), std::vector<float>{90});
    EXPECT_EQ(speed->additionalSensorValues()[kAdditionalSensorValuesKeyAccumulatedWheelRevolutions].toInt(), 515);
    // No new revolution: nothing posted until 3 s after the last posted sample.
    advance(2.9);
    EXPECT_EQ(log.values(speed).size(), 1u);
    advance(0.2);
    EXPECT_EQ(log.values(speed), (std::vector<float>{90, 0}));
    EXPECT_EQ(speed->additionalSensorValues()[kAdditionalSensorValuesKeyAccumulatedWheelRevolutions].toInt(), 515);
    advance(10);
    EXPECT_EQ(log.values(speed).size(), 2u);  // one time-out per posted sample
}

TEST_F(SensorListenerTest, RefusedRequestsAreRetriedFiveTimesOneSecondApart) {
    start();
    fake->refuseRequests(ps::kCodeHeartrate, 5);
    fake->refuseRequests(ps::kCodeCadence, 100);
    fake->addSensor(antHeartrate());
    startSensors();
    fake->setState(ps::kStateActive);
    loop().runUntilIdle();
    EXPECT_EQ(fake->requestCount(ps::kCodeHeartrate), 1u);
    for (int i = 1; i <= 5; ++i) {
        advance(KVWahooSensorListener::kRetryDelaySeconds);
        EXPECT_EQ(fake->requestCount(ps::kCodeHeartrate), static_cast<std::size_t>(1 + i));
    }
    // The fifth retry connected and cleared the count.
    EXPECT_EQ(listener()->retryCount(ps::kCodeHeartrate), 0);
    EXPECT_EQ(listener()->heartrateSensor()->sensorStatus(), KVSensor::kStatusConnected);
    advance(10);
    EXPECT_EQ(fake->requestCount(ps::kCodeHeartrate), 6u);

    // A code that is always refused: the first request and five retries, then nothing.
    EXPECT_EQ(fake->requestCount(ps::kCodeCadence), 6u);
    EXPECT_EQ(fake->requestCount(ps::kCodeFootpod), 0u);  // not activated
}

TEST_F(SensorListenerTest, AnUnpairedSensorJoinsARideOnlyInItsFirstThreeMinutes) {
    struct Case {
        std::int32_t rideMs;
        bool paired;
        bool joins;
    };
    for (const Case c0 : {Case{180000, false, true}, Case{180001, false, false}, Case{600000, true, true}}) {
        SetUp();
        start();
        fake->addSensor(antHeartrate());
        if (c0.paired) fake->pairings().savePairing(ps::kCodeHeartrate, "hr-7");
        startSensors();
        startRide();
        ride()->setDurationInMilliseconds(c0.rideMs);
        fake->setState(ps::kStateActive);
        loop().runUntilIdle();
        const auto hr = listener()->heartrateSensor();
        EXPECT_EQ(hr->sensorStatus() == KVSensor::kStatusConnected, c0.joins) << c0.rideMs;
        EXPECT_EQ(listener()->isSensorPairedOfType(ps::kCodeHeartrate), c0.joins) << c0.rideMs;
        EXPECT_EQ(fake->connection(ps::kCodeHeartrate) != nullptr, c0.joins) << c0.rideMs;
        TearDown();
    }
}

TEST_F(SensorListenerTest, AValidCombinedSensorFeedsSpeedAndCadenceForTheRestOfTheProcess) {
    connect({{ps::kCodeSpeedCadence, "csc-1", 3, true, -60.0f, std::nullopt,
              ps::BtleCommonData{std::string("Acme\0", 5), "Acme CSC", "1.2"}},
             {ps::kCodeSpeed, "wheel-2", 4, false, 1.0f, std::nullopt, std::nullopt}});
    SensorLog log;
    EXPECT_TRUE(listener()->useCombinedSpeedCadenceSensor());
    auto combined = fake->connection(ps::kCodeSpeedCadence);
    auto wheelOnly = fake->connection(ps::kCodeSpeed);
    ASSERT_TRUE(combined && wheelOnly);
    fake->wheel(combined, 10, 100);
    fake->crank(combined, 20, 85);
    fake->wheel(wheelOnly, 40, 300);  // ignored: the combined sensor is the source
    tick();
    EXPECT_EQ(log.values(listener()->speedSensor()), std::vector<float>{100});
    EXPECT_EQ(log.values(listener()->cadenceSensor()), std::vector<float>{85});
    EXPECT_FLOAT_EQ(listener()->speedSensor()->signalStrength(), 0.6f);
    // Both records carry the combined sensor's identity.
    for (const auto& s : {listener()->speedSensor(), listener()->cadenceSensor()}) {
        ASSERT_TRUE(s->hardwareInfo());
        EXPECT_EQ(s->hardwareInfo()->vendor(), "Acme");
        EXPECT_EQ(s->hardwareInfo()->connectionType(), "BT Smart");
        EXPECT_EQ(s->hardwareInfo()->name(), "Acme CSC");
    }
    combined->disconnect();
    loop().runUntilIdle();
    EXPECT_TRUE(listener()->useCombinedSpeedCadenceSensor());
    fake->wheel(wheelOnly, 41, 300);
    tick();
    EXPECT_EQ(log.values(listener()->speedSensor()), std::vector<float>{100});
}

TEST_F(SensorListenerTest, HardwareRecordsAndSignalStrengthFollowTheSensorsTechnology) {
    struct Case {
        ps::FakeSensorConnector::Sensor sensor;
        float strength;
        std::string description;
    };
    const Case cases[] = {
        {{ps::kCodeHeartrate, "a", 1, true, -140.0f, std::nullopt,
          ps::BtleCommonData{"Polar Electro Oy", std::string("Polar H7 12AB\0", 14), std::string("1.1.4\0", 6)}},
         1.28f,
         "KVSensorHardwareInfo <vendor = 'Polar Electro Oy', connectionType = 'BT Smart', name = 'Polar H7', "
         "firmwareVersion = '1.1.4'>"},
        {{ps::kCodeHeartrate, "b", 2, true, 50.0f, std::nullopt, ps::BtleCommonData{"Acme", "Strap 2", ""}},
         0.5f,
         "KVSensorHardwareInfo <vendor = 'Acme', connectionType = 'BT Smart', name = 'Strap 2', firmwareVersion = "
         "'(null)'>"},
        {{ps::kCodeHeartrate, "c", 3, false, 0.8f, ps::AntCommonData{1, 7}, std::nullopt},
         0.8f,
         "KVSensorHardwareInfo <vendor = 'ANT+1', connectionType = 'ANT+', name = 'ANT+1_7', firmwareVersion = '(null)'>"},
    };
    for (const auto& c0 : cases) {
        SetUp();
        connect({c0.sensor});
        auto c = fake->connection(ps::kCodeHeartrate);
        fake->heartrate(c, 70, 1, 1024);
        tick();
        auto hr = listener()->heartrateSensor();
        EXPECT_FLOAT_EQ(hr->signalStrength(), c0.strength) << c0.sensor.deviceId;
        ASSERT_TRUE(hr->hardwareInfo());
        EXPECT_EQ(hr->hardwareInfo()->description(), c0.description);
        TearDown();
    }
}

TEST_F(SensorListenerTest, BluetoothGoesOffInTheBackgroundOnlyWithoutARideAndWhenSwitchedOn) {
    settings->setWahooBTLEEnabled(true);
    connect({});
    EXPECT_TRUE(fake->isBTLEEnabled());
    EXPECT_EQ(listener()->sensorStatusNotConnected(), KVSensor::kStatusListening);
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(platform::kApplicationDidEnterBackground);
    EXPECT_FALSE(fake->isBTLEEnabled());
    center.post(platform::kApplicationWillEnterForeground);
    EXPECT_TRUE(fake->isBTLEEnabled());

    startRide();
    center.post(platform::kApplicationDidEnterBackground);
    EXPECT_TRUE(fake->isBTLEEnabled());
    center.post(platform::kApplicationWillEnterForeground);
    sessions()->stopSession();
    loop().runUntilIdle();

    settings->setWahooBTLEEnabled(false);
    postNotificationNameObjectUserObject(kNotifySettingsData, nullptr);  // the setting takes effect
    EXPECT_FALSE(fake->isBTLEEnabled());
    const int switches = fake->btleSwitches();
    center.post(platform::kApplicationDidEnterBackground);
    center.post(platform::kApplicationWillEnterForeground);
    EXPECT_EQ(fake->btleSwitches(), switches);
}

TEST_F(SensorListenerTest, ConnectorStatesMoveEverySensorAndForgettingPairingsSearchesAnew) {
    connect({antHeartrate()});
    EXPECT_TRUE(listener()->isSensorPairedOfType(ps::kCodeHeartrate));
    SensorLog log;
    fake->setState(0);  // the accessory was removed
    loop().runUntilIdle();
    for (const auto& s : {listener()->heartrateSensor(), listener()->speedSensor(), listener()->cadenceSensor()})
        EXPECT_EQ(s->sensorStatus(), KVSensor::kStatusNotConnected);

    const auto requestsBefore = fake->requests().size();
    listener()->resetPairedSensors();
    loop().runUntilIdle();
    EXPECT_FALSE(listener()->isSensorPairedOfType(ps::kCodeHeartrate));
    EXPECT_EQ(fake->requests().size(), requestsBefore);
    advance(KVWahooSensorListener::kReconnectAfterResetSeconds);
    ASSERT_GT(fake->requests().size(), requestsBefore);
    EXPECT_TRUE(fake->requests()[requestsBefore].wildcard);

    // With no connection at all, forgetting leaves the pairings in place.
    fake->disconnectAll();
    loop().runUntilIdle();
    fake->pairings().savePairing(ps::kCodeCadence, "cad-1");
    listener()->resetPairedSensors();
    EXPECT_TRUE(listener()->isSensorPairedOfType(ps::kCodeCadence));
}

TEST(SensorListenerTexts, DiagnosticTextsOfStatesStatusesAndCodes) {
    EXPECT_EQ(KVWahooSensorListener::stringForConnectorState(std::nullopt), "(null)");
    EXPECT_EQ(KVWahooSensorListener::stringForConnectorState(0), "not connected");
    EXPECT_EQ(KVWahooSensorListener::stringForConnectorState(2 | 8 | 1), "active | BT40 enabled| connected");
    EXPECT_EQ(KVWahooSensorListener::stringForConnectorState(64), "unknown state");
    EXPECT_EQ(KVWahooSensorListener::stringForConnectionStatus(3), "interrupted");
    EXPECT_EQ(KVWahooSensorListener::stringForConnectionStatus(9), "unknown connection status");
    EXPECT_EQ(KVWahooSensorListener::stringForSensorCode(8), "Speed/Cadence");
    EXPECT_EQ(KVWahooSensorListener::stringForSensorCode(3), "(unknown)");
}

}  // namespace
}  // namespace sensors_test
