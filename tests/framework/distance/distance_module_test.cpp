/*
 * Checks which distance and speed values reach the ride when GPS and a wheel sensor both deliver
 * them. The fixture makes one sensor the speed module's active sensor, and the tests switch its
 * status on that shared object before feeding values in. Results are read back from the ride and
 * the storage, so those tests start a session first.
 */
#include "framework/session/PipelineTestHarness.h"

using namespace pipeline_test;

namespace {

class DistanceModule : public PipelineTest {
protected:
    // The sensor is handed over only after the framework is started. The distance tests need it
    // too, because GPS distance is accepted or dropped by the status of this same sensor.
    void SetUp() override {
        PipelineTest::SetUp();
        startFramework();
        sensor = std::make_shared<KVSensor>();
        KVSpeedModule::sharedKVSpeedModule()->setActiveSensor(sensor);
    }
    std::shared_ptr<KVSensor> sensor;
};

TEST_F(DistanceModule, GpsIncrementsCountUnlessTheWheelSensorIsConnected) {
    struct Case { int status; int type; float added; bool notified; };
    const Case cases[] = {
        {KVSensor::kStatusListening, KVDistanceModule::kTypeGps, 12.5f, true},
        {KVSensor::kStatusNotConnected, KVDistanceModule::kTypeGps, 12.5f, true},
        {KVSensor::kStatusConnected, KVDistanceModule::kTypeGps, 0.0f, false},
        {KVSensor::kStatusConnected, KVDistanceModule::kTypeWheelSensor, 12.5f, true},
        {KVSensor::kStatusNotConnected, KVDistanceModule::kTypeWheelSensor, 12.5f, true},
    };
    ASSERT_TRUE(sessions()->startSession());
    // The cases share one ride, so the total runs 12.5, 25, 25, 37.5, 50 and each case compares
    // only its own difference. Wheel distance counts even when the sensor is not connected.
    for (const auto& c : cases) {
        sensor->setSensorStatus(c.status);
        const float before = ride()->distanceInMeter();
        // A new log for each case, so the count is 0 or 1 and not a running sum.
        NotificationLog log({kNotifyDistanceHasChanged});
        KVDistanceModule::sharedKVDistanceModule()->newDistanceDeltaForType(12.5f, c.type);
        EXPECT_FLOAT_EQ(ride()->distanceInMeter() - before, c.added) << c.status << "/" << c.type;
        EXPECT_EQ(log.names().size(), c.notified ? 1u : 0u) << c.status << "/" << c.type;
    }
}

TEST_F(DistanceModule, WithoutARideNothingIsAddedButTheChangeIsAnnounced) {
    NotificationLog log({kNotifyDistanceHasChanged});
    KVDistanceModule::sharedKVDistanceModule()->newDistanceDeltaForType(5.0f, KVDistanceModule::kTypeGps);
    EXPECT_EQ(log.names().size(), 1u);
}

TEST_F(DistanceModule, AConnectedWheelSensorAlsoSilencesGpsSpeeds) {
    ASSERT_TRUE(sessions()->startSession());
    auto speed = KVSpeedModule::sharedKVSpeedModule();
    speed->newSpeedDataForTypeWithSignalStrength(4.0f, KVSpeedModule::kSourceGps, 1.0f);
    EXPECT_FLOAT_EQ(ride()->curSpeedInMeterPerSecond(), 4.0f);
    // Pace is the inverse of speed: 1 / 4 m/s = 0.25 s per metre.
    EXPECT_FLOAT_EQ(ride()->curPaceInSecondsPerMeter(), 0.25f);
    sensor->setSensorStatus(KVSensor::kStatusConnected);
    speed->newSpeedDataForTypeWithSignalStrength(9.0f, KVSpeedModule::kSourceGps, 1.0f);
    // The maximum would have risen to 9 had the GPS value been taken.
    EXPECT_FLOAT_EQ(ride()->maxSpeedInMeterPerSecond(), 4.0f);
    speed->newSpeedDataForTypeWithSignalStrength(6.0f, KVSpeedModule::kSourceWheelSensor, 1.0f);
    EXPECT_FLOAT_EQ(ride()->maxSpeedInMeterPerSecond(), 6.0f);
    // The 4 m/s from GPS and the 6 m/s from the wheel; the dropped 9 m/s is neither in the ride
    // nor in the storage.
    ASSERT_EQ(ride()->speedArray().size(), 2u);
    EXPECT_EQ(storage->loadSpeedDataForSession(ride()->lokalSessionID()).size(), 2u);
    EXPECT_EQ(ride()->speedArray().back()->sourceType(), KVSpeedModule::kSourceWheelSensor);
}

}  // namespace
