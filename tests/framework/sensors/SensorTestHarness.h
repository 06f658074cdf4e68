/*
 * Gives sensor tests one fixture and one recorder that meet in the notification center. The
 * fixture installs the fake connector, then a test calls start(), and where it needs them
 * startSensors() and startRide(). Readings come either through the fake or from postReading() and
 * postStatus(), which write to a KVSensor first and then announce it. SensorLog hears both kinds
 * of announcement and keeps them in order of delivery. The helpers that start or post something
 * drain the main loop before they return, so a test can check results on its next line.
 */
#pragma once
// A framework on the virtual clock with the ride module, distance, speed and the sensor modules,
// memory storage, the fake sensor library installed as the shared connector, and a log of the
// sensor notifications (with the value and status each sensor had when its notification ran).
#include <gtest/gtest.h>

#include <cmath>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/KVFramework.h"
#include "framework/core/KVNotifications.h"
#include "framework/distance/KVDistanceModule.h"
#include "framework/records/KVSession.h"
#include "framework/sensors/KVCadenceModule.h"
#include "framework/sensors/KVHeartrateModule.h"
#include "framework/sensors/KVSensorModule.h"
#include "framework/session/SessionModule.h"
#include "framework/speed/KVSpeedModule.h"
#include "framework/storage/KVMemoryStorage.h"
#include "platform/ApplicationEvents.h"
#include "platform/MainLoop.h"
#include "platform/sensors/FakeSensorConnector.h"
#include "support/framework/FakeFrameworkDelegate.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "support/framework/FrameworkTestEnvironment.h"

namespace sensors_test {

namespace ps = platform::sensors;

// `sensor` points to the live record, which later readings overwrite, so `value` and `status` are
// copies. The pointer serves to tell sensors apart by identity.
struct SensorEvent {
    std::string name;
    std::shared_ptr<KVSensor> sensor;
    float value;
    int status;
    bool onMainThread;
};

// Hears only what is posted after its construction, so a test chooses where to create it: before a
// start to see the first status, after it to leave that out. The observers capture `this`, so a
// log must not be copied or moved.
class SensorLog {
public:
    SensorLog() {
        for (const char* n : {kNotifySensorStatusChangedForSensor, kNotifyNewDataForSensor})
            bag_.add(platform::NotificationCenter::defaultCenter().addObserver(n, nullptr, [this](const platform::Notification& note) {
                auto s = note.userObjectAs<KVSensor>();
                // A notification without a KVSensor is still logged, with -1 for both value and
                // status. The thread is asked for here, inside the callback, because that is the
                // thread that delivered it.
                events.push_back({note.name, s, s ? s->currentSensorValue() : -1.0f, s ? s->sensorStatus() : -1,
                                  platform::MainLoop::main().isMainThread()});
            }));
    }
    // Values of the new-data notifications about `sensor`, in order.
    std::vector<float> values(const std::shared_ptr<KVSensor>& sensor) const {
        std::vector<float> out;
        for (const auto& e : events)
            if (e.name == kNotifyNewDataForSensor && e.sensor == sensor) out.push_back(e.value);
        return out;
    }
    // Repeats are kept: a sensor announced as connected twice gives two equal entries.
    std::vector<int> statuses(const std::shared_ptr<KVSensor>& sensor) const {
        std::vector<int> out;
        for (const auto& e : events)
            if (e.name == kNotifySensorStatusChangedForSensor && e.sensor == sensor) out.push_back(e.status);
        return out;
    }
    std::vector<SensorEvent> events;

private:
    platform::ObserverBag bag_;
};

class SensorFrameworkTest : public testsupport::FrameworkTest {
protected:
    // The fake has to be the shared connector before start() runs, since the framework's modules
    // are given no connector of their own.
    void SetUp() override {
        FrameworkTest::SetUp();
        fake = ps::FakeSensorConnector::make();
        ps::SensorConnector::setShared(fake);
        settings->setLastSportType(3);
    }
    void TearDown() override {
        ps::SensorConnector::setShared(nullptr);
        FrameworkTest::TearDown();
    }

    // Not called by SetUp(), so a test can pass a shorter list or change `settings` first.
    // startSensors() and listener() rely on KVSensorModule being in the list.
    void start(std::vector<KVModuleClass> modules = {SessionModule::moduleClass(), KVDistanceModule::moduleClass(),
                                                     KVSpeedModule::moduleClass(), KVHeartrateModule::moduleClass(),
                                                     KVCadenceModule::moduleClass(), KVSensorModule::moduleClass()}) {
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(delegate, settings,
                                                                                                        storage, modules);
    }
    // As the application's framework manager does after the start.
    void startSensors(bool stride = false) {
        auto hub = KVSensorModule::sharedKVSensorModule();
        // A failed ASSERT leaves only this helper; the calling test carries on after it.
        ASSERT_TRUE(hub);
        hub->wahooListener()->activateHeartrateSensor();
        hub->wahooListener()->activateCadenceSensor();
        hub->wahooListener()->activateSpeedSensor();
        if (stride) hub->wahooListener()->activateStrideSensor();
        // The sensors are activated first, so listening begins with the whole selection known.
        hub->startListening();
        loop().runUntilIdle();
    }
    std::shared_ptr<KVWahooSensorListener> listener() const { return KVSensorModule::sharedKVSensorModule()->wahooListener(); }
    void startRide() {
        ASSERT_TRUE(sessions()->startSession());
        loop().runUntilIdle();
    }

    static platform::MainLoop& loop() { return platform::MainLoop::main(); }
    static std::shared_ptr<SessionModule> sessions() { return SessionModule::sharedSessionModule(); }
    static std::shared_ptr<KVSession> ride() { return SessionModule::activeSession(); }
    static void advance(double seconds) { loop().advance(seconds); }

    // A sensor record for module tests, posted as a listener would.
    static std::shared_ptr<KVSensor> sensorOfType(int type, int status = KVSensor::kStatusConnected) {
        auto s = std::make_shared<KVSensor>();
        s->setSensorType(type);
        s->setSensorStatus(status);
        return s;
    }
    // The value is stored before the post because observers read it from the sensor, not from the
    // notification. A null `extra` leaves the earlier additional values in place; it does not
    // clear them.
    static void postReading(const std::shared_ptr<KVSensor>& s, float value, platform::Value extra = {}) {
        s->setCurrentSensorValue(value);
        if (!extra.isNull()) s->setAdditionalSensorValues(std::move(extra));
        postNotificationNameObjectUserObject(kNotifyNewDataForSensor, nullptr, platform::Value::object(s));
        loop().runUntilIdle();
    }
    // Posts even when the status is the one the sensor already had.
    static void postStatus(const std::shared_ptr<KVSensor>& s, int status) {
        s->setSensorStatus(status);
        postNotificationNameObjectUserObject(kNotifySensorStatusChangedForSensor, nullptr, platform::Value::object(s));
        loop().runUntilIdle();
    }

    std::shared_ptr<ps::FakeSensorConnector> fake;
    // These initialisers run before SetUp(), which already writes to `settings`. GoogleTest builds
    // a new fixture for each test, so nothing stored here carries over.
    std::shared_ptr<KVMemoryStorage> storage = std::make_shared<KVMemoryStorage>();
    std::shared_ptr<testsupport::FakeFrameworkDelegate> delegate = std::make_shared<testsupport::FakeFrameworkDelegate>();
    std::shared_ptr<testsupport::FakeFrameworkSettings> settings = std::make_shared<testsupport::FakeFrameworkSettings>();
};

}  // namespace sensors_test
