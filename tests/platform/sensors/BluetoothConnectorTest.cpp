// The system's sensor library against a stand-in BlueZ on a private dbus-daemon: adapter state,
// finding and connecting sensors by their services, device information, notifications turned
// into readings, lost links, switching Bluetooth LE off, and a machine without BlueZ.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/MainLoop.h"
#include "platform/sensors/BleMeasurements.h"
#include "platform/sensors/BluetoothSensorConnector.h"
#include "support/PrivateBus.h"
#include "support/TempFolder.h"
#include "support/dbus/StandInBlueZ.h"

namespace ps = platform::sensors;
namespace ble = platform::sensors::ble;

namespace {

constexpr char kStrap[] = "AA:BB:CC:DD:EE:01";
constexpr char kCsc[] = "AA:BB:CC:DD:EE:02";

bool waitFor(const std::function<bool()>& condition, double seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// What the library told, from whatever thread it told it.
class Recorder : public ps::SensorConnectorDelegate, public ps::SensorConnectionDelegate {
public:
    void connectorDidConnectSensor(const std::shared_ptr<ps::SensorConnector>&,
                                   const std::shared_ptr<ps::SensorConnection>& c) override {
        std::lock_guard lock(mutex);
        connected.push_back(c);
    }
    void connectorStateChanged(const std::shared_ptr<ps::SensorConnector>&, std::uint32_t s) override {
        std::lock_guard lock(mutex);
        states.push_back(s);
    }
    void connectorHasData() override {}
    void connectionStatusChanged(const std::shared_ptr<ps::SensorConnection>&, std::int32_t s) override {
        std::lock_guard lock(mutex);
        statuses.push_back(s);
    }
    std::uint32_t lastState() {
        std::lock_guard lock(mutex);
        return states.empty() ? 0xFFFFFFFF : states.back();
    }
    bool wasConnected(const std::shared_ptr<ps::SensorConnection>& c) {
        std::lock_guard lock(mutex);
        return std::find(connected.begin(), connected.end(), c) != connected.end();
    }
    std::mutex mutex;
    std::vector<std::shared_ptr<ps::SensorConnection>> connected;
    std::vector<std::uint32_t> states;
    std::vector<std::int32_t> statuses;
};

testsupport::StandInBlueZ::Device strap() {
    return {kStrap,
            "Polar H7 3A1B2C",
            {ble::kHeartRateService},
            -72,
            {{ble::kHeartRateService, {{ble::kHeartRateMeasurement, {}}}},
             {ble::kDeviceInformationService,
              {{ble::kManufacturerNameString, {'P', 'o', 'l', 'a', 'r', 0}}, {ble::kFirmwareRevisionString, {'1', '.', '4'}}}}}};
}

testsupport::StandInBlueZ::Device speedAndCadence() {
    return {kCsc,
            "CSC 02",
            {ble::kCyclingSpeedCadenceService},
            -55,
            {{ble::kCyclingSpeedCadenceService, {{ble::kCscMeasurement, {}}, {ble::kCscFeature, {0x03, 0x00}}}}}};
}

class BluetoothConnectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::MainLoop::main().reset();
        platform::MainLoop::main().adoptCurrentThreadAsMain();
        ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    }
    void TearDown() override { platform::MainLoop::main().reset(); }

    std::shared_ptr<ps::BluetoothSensorConnector> connectorOn(const std::string& address) {
        auto c = ps::BluetoothSensorConnector::make(address, std::make_shared<ps::SensorPairings>());
        c->setDelegate(recorder);
        return c;
    }
    std::shared_ptr<ps::SensorConnection> request(ps::BluetoothSensorConnector& c, std::int32_t code) {
        auto connection = c.requestConnection({code, true, {}});
        if (connection) connection->setDelegate(recorder);
        return connection;
    }

    testsupport::PrivateBus bus;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(BluetoothConnectorTest, FindsConnectsAndReadsHeartRateAndSpeedCadenceSensors) {
    testsupport::StandInBlueZ bluez(bus.address());
    ASSERT_TRUE(bluez.ok());
    bluez.addDevice(strap());
    auto connector = connectorOn(bus.address());
    EXPECT_EQ(request(*connector, ps::kCodeHeartrate), nullptr);  // Bluetooth LE is off: refused
    connector->setBTLEEnabled(true);
    ASSERT_TRUE(waitFor([&] { return recorder->lastState() == ps::kStateBTLEEnabled; }));
    EXPECT_TRUE(connector->isCommunicationHardwareReady());

    auto hr = request(*connector, ps::kCodeHeartrate);
    ASSERT_TRUE(hr);
    ASSERT_TRUE(waitFor([&] { return hr->status() == ps::kConnectionConnected && recorder->wasConnected(hr); }));
    EXPECT_TRUE(hr->isValid());
    EXPECT_TRUE(hr->isBTLE());
    EXPECT_EQ(hr->deviceId(), kStrap);
    EXPECT_EQ(hr->deviceNumber(), 0xEE01);
    EXPECT_FLOAT_EQ(hr->signalEfficiency(), -72);
    const auto identity = hr->data().btle;
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->manufacturerName, std::string("Polar\0", 6));  // as sent; the listener drops the NUL
    EXPECT_EQ(identity->deviceName, "Polar H7 3A1B2C");
    EXPECT_EQ(identity->firmwareRevision, "1.4");
    EXPECT_FALSE(hr->hasData());

    // 72 bpm with two RR intervals of 1024/1024 s.
    ASSERT_TRUE(bluez.notify(kStrap, ble::kHeartRateMeasurement, {0x10, 72, 0x00, 0x04, 0x00, 0x04}));
    ASSERT_TRUE(waitFor([&] { return hr->hasData(); }));
    auto reading = *hr->data().heartrate;
    EXPECT_EQ(reading.computedHeartrate, 72);
    EXPECT_EQ(reading.accumBeatCount, 2u);
    EXPECT_EQ(reading.beatTime, 2048);

    // A combined sensor turns up later, found while the request waits.
    auto csc = request(*connector, ps::kCodeSpeedCadence);
    ASSERT_TRUE(waitFor([&] { return bluez.calls("StartDiscovery") == 1; }));
    bluez.addDevice(speedAndCadence());
    ASSERT_TRUE(waitFor([&] { return csc->status() == ps::kConnectionConnected; }));
    ASSERT_TRUE(bluez.notify(kCsc, ble::kCscMeasurement, {0x03, 10, 0, 0, 0, 0x00, 0x04, 5, 0, 0x00, 0x04}));
    ASSERT_TRUE(bluez.notify(kCsc, ble::kCscMeasurement, {0x03, 12, 0, 0, 0, 0x00, 0x08, 6, 0, 0x00, 0x08}));
    ASSERT_TRUE(waitFor([&] { return csc->hasData() && csc->data().wheel->accumWheelRevolutions == 12; }));
    EXPECT_EQ(csc->data().wheel->instantWheelRPM, 120);
    EXPECT_EQ(csc->data().crank->accumCrankRevolutions, 6u);
    EXPECT_EQ(csc->data().crank->instantCrankRPM, 60);
    EXPECT_EQ(connector->connections(0).size(), 2u);

    // The strap's link drops: interrupted. Letting the sensor go disconnects it.
    bluez.dropLink(kStrap);
    ASSERT_TRUE(waitFor([&] { return hr->status() == ps::kConnectionInterrupted; }));
    csc->disconnect();
    ASSERT_TRUE(waitFor([&] { return csc->status() == ps::kConnectionIdle; }));
    EXPECT_FALSE(bluez.connected(kCsc));
    EXPECT_EQ(bluez.calls("StopNotify"), 1);
    EXPECT_EQ(connector->connections(0).size(), 1u);

    // Bluetooth LE off: state 0 and every connection closed.
    connector->setBTLEEnabled(false);
    ASSERT_TRUE(waitFor([&] { return recorder->lastState() == 0 && hr->status() == ps::kConnectionIdle; }));
    EXPECT_TRUE(connector->connections(0).empty());
}

TEST_F(BluetoothConnectorTest, ACadenceRequestPassesOverACombinedSensorAndAPairedRequestTakesOnlyItsSensor) {
    testsupport::StandInBlueZ bluez(bus.address());
    ASSERT_TRUE(bluez.ok());
    bluez.addDevice(speedAndCadence());
    auto other = strap();
    other.address = "AA:BB:CC:DD:EE:03";
    bluez.addDevice(strap());
    bluez.addDevice(other);
    auto connector = connectorOn(bus.address());
    connector->setBTLEEnabled(true);
    ASSERT_TRUE(waitFor([&] { return recorder->lastState() == ps::kStateBTLEEnabled; }));

    auto cadence = request(*connector, ps::kCodeCadence);
    auto paired = connector->requestConnection({ps::kCodeHeartrate, false, "AA:BB:CC:DD:EE:03"});
    ASSERT_TRUE(waitFor([&] { return paired->status() == ps::kConnectionConnected; }));
    EXPECT_EQ(paired->deviceId(), "AA:BB:CC:DD:EE:03");
    EXPECT_FALSE(bluez.connected(kStrap));
    // The combined sensor was tried, found to measure both, and let go.
    // The connector's own threads finish letting go after the call: wait for the whole state.
    EXPECT_TRUE(waitFor([&] {
        return bluez.calls("Disconnect") >= 1 && !bluez.connected(kCsc) &&
               cadence->status() == ps::kConnectionConnecting;
    }));
    EXPECT_GE(bluez.calls("Disconnect"), 1);
    EXPECT_FALSE(bluez.connected(kCsc));
    EXPECT_EQ(cadence->status(), ps::kConnectionConnecting);
    EXPECT_FALSE(cadence->isValid());
}

TEST_F(BluetoothConnectorTest, WithoutBlueZOrWithoutABusTheLibraryStaysQuiet) {
    for (const std::string& address : {bus.address(), std::string("unix:path=/nonexistent/fennowlark-bus")}) {
        SCOPED_TRACE(address);
        recorder = std::make_shared<Recorder>();
        auto connector = connectorOn(address);
        connector->setBTLEEnabled(true);
        auto hr = request(*connector, ps::kCodeHeartrate);
        ASSERT_TRUE(hr);  // the request waits for a sensor
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(connector->isCommunicationHardwareReady());
        // Told once the lookup is done, so that nobody waits for a search that cannot happen.
        EXPECT_TRUE(waitFor([&] { return recorder->lastState() == ps::kStateNoAdapter; }));
        EXPECT_EQ(hr->status(), ps::kConnectionConnecting);
        connector->setBTLEEnabled(false);
        EXPECT_TRUE(waitFor([&] { return recorder->lastState() == 0; }));
    }
}

// While the link was down the wheel turned on (or the sensor started again): the first
// notification after the reconnection starts new counts instead of measuring a rate across the
// gap against the last connection's count and event time.
TEST_F(BluetoothConnectorTest, AReconnectedSensorStartsItsCountsAfresh) {
    testsupport::StandInBlueZ bluez(bus.address());
    ASSERT_TRUE(bluez.ok());
    bluez.addDevice(speedAndCadence());
    auto connector = connectorOn(bus.address());
    connector->setBTLEEnabled(true);
    auto csc = request(*connector, ps::kCodeSpeedCadence);
    ASSERT_TRUE(csc);
    ASSERT_TRUE(waitFor([&] { return csc->status() == ps::kConnectionConnected; }));
    ASSERT_TRUE(bluez.notify(kCsc, ble::kCscMeasurement, {0x03, 10, 0, 0, 0, 0x00, 0x04, 5, 0, 0x00, 0x04}));
    ASSERT_TRUE(bluez.notify(kCsc, ble::kCscMeasurement, {0x03, 12, 0, 0, 0, 0x00, 0x08, 6, 0, 0x00, 0x08}));
    ASSERT_TRUE(waitFor([&] { return csc->hasData() && csc->data().wheel->accumWheelRevolutions == 12; }));

    bluez.dropLink(kCsc);
    ASSERT_TRUE(waitFor([&] { return csc->status() == ps::kConnectionInterrupted; }));
    platform::MainLoop::main().advance(6);  // the library asks the sensor to connect again
    ASSERT_TRUE(waitFor([&] { return csc->status() == ps::kConnectionConnected; }));
    // 200 wheel and 20 crank turns later, 8 s of event time on: no rate from across the gap.
    ASSERT_TRUE(bluez.notify(kCsc, ble::kCscMeasurement, {0x03, 212, 0, 0, 0, 0x00, 0x28, 26, 0, 0x00, 0x28}));
    ASSERT_TRUE(waitFor([&] { return csc->data().wheel->accumWheelRevolutions == 212; }));
    EXPECT_EQ(csc->data().wheel->instantWheelRPM, 0);
    EXPECT_EQ(csc->data().crank->instantCrankRPM, 0);
    EXPECT_EQ(csc->data().crank->accumCrankRevolutions, 26u);
    ASSERT_TRUE(bluez.notify(kCsc, ble::kCscMeasurement, {0x03, 214, 0, 0, 0, 0x00, 0x2C, 27, 0, 0x00, 0x2C}));
    ASSERT_TRUE(waitFor([&] { return csc->data().wheel->accumWheelRevolutions == 214; }));
    EXPECT_EQ(csc->data().wheel->instantWheelRPM, 120);
    EXPECT_EQ(csc->data().crank->instantCrankRPM, 60);
    connector->setBTLEEnabled(false);
}

TEST_F(BluetoothConnectorTest, ABusThatGoesAwayInterruptsTheSensorsAndNothingElse) {
    auto lost = std::make_unique<testsupport::PrivateBus>();
    ASSERT_FALSE(lost->address().empty());
    auto bluez = std::make_unique<testsupport::StandInBlueZ>(lost->address());
    bluez->addDevice(strap());
    auto connector = connectorOn(lost->address());
    connector->setBTLEEnabled(true);
    auto hr = request(*connector, ps::kCodeHeartrate);
    ASSERT_TRUE(waitFor([&] { return hr->status() == ps::kConnectionConnected; }));
    lost.reset();  // the daemon stops under both connections
    // The library looks for its bus every 10 s and finds it gone once its connection has met the
    // hang-up, which takes what it takes on a busy machine: the clock moves on until it has.
    ASSERT_TRUE(waitFor([&] {
        platform::MainLoop::main().advance(10);
        return hr->status() == ps::kConnectionInterrupted && recorder->lastState() == ps::kStateNoAdapter;
    }));
    EXPECT_FALSE(connector->isCommunicationHardwareReady());
    bluez.reset();
}

TEST(SensorPairingsFile, PairingsSurviveInTheirFileNewestFirst) {
    const testsupport::TempFolder folder("fennowlark-pairings");
    const std::string file = (folder / "pairings.json").string();
    {
        ps::SensorPairings p(file);
        EXPECT_TRUE(p.storedParams(ps::kCodeHeartrate).wildcard);
        p.savePairing(ps::kCodeHeartrate, "A");
        p.savePairing(ps::kCodeHeartrate, "B");
        p.savePairing(ps::kCodeCadence, "C");
    }
    ps::SensorPairings back(file);
    EXPECT_EQ(back.storedParams(ps::kCodeHeartrate), (ps::ConnectionParams{ps::kCodeHeartrate, false, "B"}));
    EXPECT_EQ(back.storedDeviceParams(ps::kCodeHeartrate).size(), 2u);
    back.removeDeviceParams(ps::kCodeHeartrate, {ps::kCodeHeartrate, false, "B"});
    EXPECT_EQ(ps::SensorPairings(file).storedParams(ps::kCodeHeartrate).deviceId, "A");
}

}  // namespace
