// The whole road from a Bluetooth LE heart-rate strap to the ride: the stand-in BlueZ on a
// private bus, the system's sensor library, the listener and the heart-rate module.
#include "SensorTestHarness.h"

#include "platform/sensors/BleMeasurements.h"
#include "platform/sensors/BluetoothSensorConnector.h"
#include "support/PrivateBus.h"
#include "support/dbus/StandInBlueZ.h"

namespace sensors_test {
namespace {

namespace ble = platform::sensors::ble;

TEST_F(SensorFrameworkTest, ABluetoothStrapFeedsTheHeartRateModuleAndNamesItselfInTheRide) {
    testsupport::PrivateBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    testsupport::StandInBlueZ bluez(bus.address());
    ASSERT_TRUE(bluez.ok());
    const char* address = "C0:FF:EE:00:00:07";
    bluez.addDevice({address,
                     "Polar H7 99887766",
                     {ble::kHeartRateService},
                     -64,
                     {{ble::kHeartRateService, {{ble::kHeartRateMeasurement, {}}}},
                      {ble::kDeviceInformationService,
                       {{ble::kManufacturerNameString, {'P', 'o', 'l', 'a', 'r', ' ', 'E', 'l', 'e', 'c', 't', 'r', 'o', 0}},
                        {ble::kFirmwareRevisionString, {'3', '.', '0', '.', '5', '6'}}}}}});
    ps::SensorConnector::setShared(ps::BluetoothSensorConnector::make(bus.address(), std::make_shared<ps::SensorPairings>()));
    struct Release {  // the library lets go of the bus before the stand-in and the bus go
        ~Release() {
            KVFramework::resetForTesting();
            ps::SensorConnector::setShared(nullptr);
        }
    } release;
    settings->setWahooBTLEEnabled(true);
    start();
    startSensors();
    auto hr = listener()->heartrateSensor();
    ASSERT_TRUE(loop().runUntil([&] { return listener()->isSensorPairedOfType(ps::kCodeHeartrate); }, 10));
    EXPECT_EQ(hr->sensorStatus(), KVSensor::kStatusConnected);
    EXPECT_FLOAT_EQ(hr->signalStrength(), 0.64f);

    startRide();
    auto module = KVHeartrateModule::sharedKVHeartrateModule();
    std::uint16_t rr = 0;
    for (int beat = 0; beat < 6; ++beat) {
        // One notification a second: 75 bpm with the interval of the beat it reports.
        ASSERT_TRUE(bluez.notify(address, ble::kHeartRateMeasurement, {0x10, 75, 0x33, 0x03}));
        rr = static_cast<std::uint16_t>(rr + 0x333);
        auto connection = listener()->connector()->connections(ps::kCodeHeartrate).front();
        ASSERT_TRUE(loop().runUntil([&] { return connection->hasData() && connection->data().heartrate->beatTime == rr; }, 10));
        advance(1);
    }
    EXPECT_EQ(module->currentHeartrate(), 75);
    auto theRide = ride();
    sessions()->stopSession();
    loop().runUntilIdle();
    EXPECT_EQ(theRide->avgHeartRate(), 75);
    ASSERT_TRUE(theRide->heartRateSensorHardwareInfo());
    EXPECT_EQ(theRide->heartRateSensorHardwareInfo()->description(),
              "KVSensorHardwareInfo <vendor = 'Polar Electro', connectionType = 'BT Smart', name = 'Polar H7', "
              "firmwareVersion = '3.0.56'>");
}

}  // namespace
}  // namespace sensors_test
