// The sensor hub (activation, hardware records given to the ride at its stop) and the
// dock-connector receiver's listener.
#include "SensorTestHarness.h"

#include "platform/sensors/DockConnectorReceiver.h"

namespace sensors_test {
namespace {

// Follows the sensor hub from its creation to the stop of a ride, with sensor calls arriving
// through the scripted library and the dock receiver. Activation creates the shared hub, which
// owns the listeners, and each listener owns sensors that carry a status, a value and a hardware
// record. At the stop of a ride the hardware records pass to the ride as copies. Callbacks and the
// stop finish their work on the main loop, so a test runs the loop until idle before it checks
// results.
class SensorHubTest : public SensorFrameworkTest {};

TEST_F(SensorHubTest, TheHubExistsOnlyAfterActivationAndOnce) {
    EXPECT_EQ(KVSensorModule::sharedKVSensorModule(), nullptr);
    EXPECT_EQ(KVSensorModule::sharedKVSensorModule(), nullptr);  // asking created nothing
    KVSensorModule::activateModule();
    auto hub = KVSensorModule::sharedKVSensorModule();
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(KVSensorModule::sharedKVSensorModule(), hub);
    EXPECT_NE(hub->wahooListener(), nullptr);
    EXPECT_NE(hub->ambrevoldListener(), nullptr);
    EXPECT_EQ(KVSensor::stringForSensorStatus(2), "connected");
    // Known codes run from 0 to 2, so 3 and -1 are the nearest values outside on either side.
    EXPECT_EQ(KVSensor::stringForSensorStatus(3), "unknown status");
    EXPECT_EQ(KVSensor::stringForSensorStatus(-1), "unknown status");
    // The keys are C strings, so the characters are compared, not the pointers.
    EXPECT_STREQ(kAdditionalSensorValuesKeyAccumulatedWheelRevolutions, "accumWheelRevolutions");
    EXPECT_STREQ(kAdditionalSensorValuesKeyAccumulatedCrankRevolutions, "accumCrankRevolutions");
}

// The single-value setter builds a new dictionary with one entry, so distance and speed are gone
// once the crank count is set. Values that belong together have to go in through
// setAdditionalSensorValues.
TEST(SensorExtraValues, OneExtraValueReplacesWhateverTheSensorHeld) {
    KVSensor s;
    s.setAdditionalSensorValues(platform::Dictionary{{kAdditionalSensorValuesKeyDistance, 3.5}, {kAdditionalSensorValuesKeySpeed, 2}});
    s.setAdditionalSensorValue(kAdditionalSensorValuesKeyAccumulatedCrankRevolutions, 7);
    EXPECT_EQ(s.additionalSensorValues(), platform::Value(platform::Dictionary{{"accumCrankRevolutions", 7}}));
    const platform::Value before = s.additionalSensorValues();
    s.setAdditionalSensorValue(kAdditionalSensorValuesKeyAccumulatedCrankRevolutions, -2);
    EXPECT_EQ(s.additionalInt32(kAdditionalSensorValuesKeyAccumulatedCrankRevolutions), -2);
    EXPECT_EQ(before["accumCrankRevolutions"].toInt(), 7);  // a copy taken before keeps its value
    // A different key does not merge either: the crank count of -2 disappears.
    s.setAdditionalSensorValue(kAdditionalSensorValuesKeyAccumulatedWheelRevolutions, 9);
    EXPECT_EQ(s.additionalSensorValues(), platform::Value(platform::Dictionary{{"accumWheelRevolutions", 9}}));
    // The setter has to cope with a held value that has no entries to replace, here the plain
    // number 5.
    s.setAdditionalSensorValues(platform::Value(5));  // not a dictionary
    s.setAdditionalSensorValue(kAdditionalSensorValuesKeyAccumulatedWheelRevolutions, 10);
    EXPECT_EQ(s.additionalInt32(kAdditionalSensorValuesKeyAccumulatedWheelRevolutions), 10);
}

TEST_F(SensorHubTest, TheRideKeepsCopiesOfTheHardwareRecordsAndTheHeadsetReceiverWins) {
    start();
    // Both sensors are in reach before the library turns active, so their connections exist when
    // the readings are sent.
    fake->addSensor({ps::kCodeHeartrate, "hr", 1, true, -50.0f, std::nullopt, ps::BtleCommonData{"Acme", "Strap", "2.0"}});
    fake->addSensor({ps::kCodeCadence, "cad", 2, false, 1.0f, ps::AntCommonData{9, 4}, std::nullopt});
    startSensors();
    fake->setState(ps::kStateActive);
    loop().runUntilIdle();
    startRide();
    fake->heartrate(fake->connection(ps::kCodeHeartrate), 120, 3, 3000);
    fake->crank(fake->connection(ps::kCodeCadence), 5, 80);
    // Lets the listener's sample tick take both readings before the ride stops.
    advance(2);
    auto theRide = ride();
    sessions()->stopSession();
    loop().runUntilIdle();

    auto hr = listener()->heartrateSensor();
    ASSERT_TRUE(theRide->heartRateSensorHardwareInfo() && theRide->cadenceSensorHardwareInfo());
    EXPECT_NE(theRide->heartRateSensorHardwareInfo(), hr->hardwareInfo());  // a copy, not the sensor's own
    EXPECT_EQ(theRide->heartRateSensorHardwareInfo()->name(), "Strap");
    // An ANT+ sensor sends no vendor text, so the vendor is made from the first number of its
    // common data: {9, 4} gives ANT+9.
    EXPECT_EQ(theRide->cadenceSensorHardwareInfo()->vendor(), "ANT+9");
    // The speed sensor never delivered data: the ride keeps no record for it.
    EXPECT_EQ(theRide->speedSensorHardwareInfo(), nullptr);
    // What the listener does to its records later leaves the ride's alone.
    hr->hardwareInfo()->setName("Another strap");
    settings->setWahooBTLEEnabled(false);
    // The record is checked without running the loop, so the notification must be handled before
    // this call returns.
    postNotificationNameObjectUserObject(kNotifySettingsData, nullptr);  // clears the listener's records
    EXPECT_EQ(hr->hardwareInfo(), nullptr);
    EXPECT_EQ(theRide->heartRateSensorHardwareInfo()->name(), "Strap");

    // A second ride with the headset-jack receiver holding a record too: that one is kept.
    fake->heartrate(fake->connection(ps::kCodeHeartrate), 121, 5, 5000);
    advance(2);
    auto headset = std::make_shared<KVSensorHardwareInfo>();
    headset->setVendor("ambrevold");
    headset->setConnectionType("5.3 kHz coded 17");
    // The record must be in place before the stop, because that is when the ride receives its
    // copies.
    KVSensorModule::sharedKVSensorModule()->ambrevoldListener()->heartrateSensor()->setHardwareInfo(headset);
    startRide();
    auto second = ride();
    sessions()->stopSession();
    loop().runUntilIdle();
    // Ends the test here on a null record, which the next two lines would dereference.
    ASSERT_TRUE(second->heartRateSensorHardwareInfo());
    EXPECT_EQ(second->heartRateSensorHardwareInfo()->vendor(), "ambrevold");
    EXPECT_EQ(second->heartRateSensorHardwareInfo()->connectionType(), "5.3 kHz coded 17");
}

TEST_F(SensorHubTest, DockReceiverReportsConnectionsAndHeartRatesFromAnyThread) {
    start({KVSensorModule::moduleClass()});
    KVSensorModule::sharedKVSensorModule()->startListening();
    SensorLog log;
    auto hr = KVSensorModule::sharedKVSensorModule()->runalyzerListener()->heartrateSensor();
    EXPECT_EQ(hr->sensorStatus(), KVSensor::kStatusNotConnected);
    EXPECT_FLOAT_EQ(hr->signalStrength(), 1.0f);
    auto receiver = ps::DockConnectorReceiver::shared();
    ASSERT_TRUE(receiver->isStarted());

    // The calls come from a second thread, while the observers must still be called on the main
    // thread.
    std::thread library([&] {
        receiver->receiverConnected();
        receiver->receivedHeartRate(75);
        receiver->receivedHeartRate(76);
        receiver->receivedHeartRate(80);
        receiver->receivedHeartRate(0);  // no heart rate: listening again, no reading posted
    });
    // Joining first means all five calls have been made before the loop runs. Otherwise the loop
    // could go idle early and the checks would miss late events.
    library.join();
    loop().runUntilIdle();
    // Connecting gives 1 (listening), the rate of 75 gives 2 (connected), 76 and 80 post no new
    // status, and the 0 returns to 1.
    EXPECT_EQ(log.statuses(hr), (std::vector<int>{1, 2, 1}));
    EXPECT_EQ(log.values(hr), (std::vector<float>{75, 76, 80}));
    for (const auto& e : log.events) EXPECT_TRUE(e.onMainThread);
    // The last posted value is 80, yet the sensor holds 0: a missing heart rate clears the value
    // silently.
    EXPECT_FLOAT_EQ(hr->currentSensorValue(), 0);
    EXPECT_EQ(hr->sensorStatus(), KVSensor::kStatusListening);

    receiver->receivedHeartRate(0xFFFFFFFFu);  // read as -1: no heart rate, the status posted again
    receiver->receiverDisconnected();
    loop().runUntilIdle();
    // The fourth entry repeats 1 although the sensor was already listening, and disconnecting adds
    // the final 0.
    EXPECT_EQ(log.statuses(hr), (std::vector<int>{1, 2, 1, 1, 0}));
    EXPECT_FLOAT_EQ(hr->currentSensorValue(), 0);
    EXPECT_EQ(hr->hardwareInfo(), nullptr);
}

}  // namespace
}  // namespace sensors_test
