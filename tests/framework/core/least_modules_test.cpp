// The application's module list starts whole; the least modules do what the ride needs of them.
#include <gtest/gtest.h>

#include "framework/analysis/KVFGradeModule.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVNotifications.h"
#include "framework/core/KVStorageAdapter.h"
#include "framework/distance/KVDistanceModule.h"
#include "framework/elevation/KVElevationModule.h"
#include "framework/gps/GPSModule.h"
#include "framework/sensors/KVCadenceModule.h"
#include "framework/server/KVWeatherModule.h"
#include "framework/server/KVFInternetReachabilityModule.h"
#include "framework/sensors/KVHeartrateModule.h"
#include "framework/modules/KVLeastModules.h"
#include "framework/sensors/KVSensorModule.h"
#include "framework/server/KVServerModule.h"
#include "framework/social/TwitterModule.h"
#include "framework/voice/VoiceFeedbackModule.h"
#include "framework/records/KVSession.h"
#include "framework/session/SessionModule.h"
#include "framework/speed/KVSpeedModule.h"
#include "support/framework/FakeFrameworkDelegate.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "support/framework/FrameworkTestEnvironment.h"

namespace {

// Starts KVFramework with different module lists and checks what the started modules write to the
// settings, the current ride and their own state. SampleStorage answers heart rate and cadence
// loads from two public lists, whatever session number is asked for, so a test fills them before
// the load. The fixture's start() hands the framework a fake delegate, the fake settings and this
// storage; the tests then reach the modules through their shared accessors and drive them by
// notification or direct call. Tests about a ride make it current on SessionModule first, because
// the modules take it from there.
class SampleStorage : public KVStorageAdapter {
public:
    std::vector<std::shared_ptr<KVHeartrate>> heartrate;
    std::vector<std::shared_ptr<KVCadence>> cadence;
    std::vector<std::shared_ptr<KVHeartrate>> loadHeartrateDataForSession(std::int32_t) override { return heartrate; }
    std::vector<std::shared_ptr<KVCadence>> loadCadenceDataForSession(std::int32_t) override { return cadence; }
};

// Settings and storage are members, shared with the framework, so a test can change them after
// start() and read back what the modules wrote. The delegate is made anew for each start and not
// kept.
class LeastModulesTest : public testsupport::FrameworkTest {
protected:
    // Passes the list as the whole set of modules, with nothing added. A module's shared accessor
    // is of use only after this call, as a module that was not started answers null.
    void start(std::vector<KVModuleClass> list) {
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            std::make_shared<testsupport::FakeFrameworkDelegate>(), settings, storage, list);
    }
    std::shared_ptr<testsupport::FakeFrameworkSettings> settings = std::make_shared<testsupport::FakeFrameworkSettings>();
    std::shared_ptr<SampleStorage> storage = std::make_shared<SampleStorage>();
};

TEST_F(LeastModulesTest, ApplicationListStartsEveryModule) {
    auto f = KVFramework::sharedKVFramework();
    // The credentials go in before start(), and the Twitter module is expected to hold them once
    // it runs.
    f->setTwitterConsumerKey("ck");
    f->setTwitterConsumerSecret("cs");
    f->setBitlyApiKey("bk");
    f->setBitlyApiLogin("bl");
    std::vector<KVModuleClass> list{KVDistanceModule::moduleClass(), KVSpeedModule::moduleClass(),
                                    KVElevationModule::moduleClass(), GPSModule::moduleClass(),
                                    SessionModule::moduleClass()};
    for (const auto& c : kvLeastModuleClasses()) list.push_back(c);
    start(list);

    // A null shared instance would mean that the class was listed but not started; its name tells
    // which one.
    for (const auto& c : list) EXPECT_NE(c.shared(), nullptr) << c.name();
    auto twitter = TwitterModule::sharedTwitterModule();
    EXPECT_EQ(twitter->consumerKey(), "ck");
    EXPECT_EQ(twitter->bitlyApiLogin(), "bl");
    EXPECT_TRUE(twitter->hasCredentials());
    // Reachability evaluated at once into the settings.
    const auto writes = settings->writes();
    // The name among the writes proves that the module stored a value. The true flag below could
    // not show that alone, since it might have been the setting's initial value.
    EXPECT_NE(std::find(writes.begin(), writes.end(), "isInternetReachable"), writes.end());
    EXPECT_TRUE(settings->isInternetReachable());
    // Looked up by name, as the class has no header here. It is not in the list passed above, so
    // it has no instance.
    EXPECT_EQ(KVModuleClass::named("CompetitionModule").shared(), nullptr);
}

TEST_F(LeastModulesTest, AReachabilityChangeIsStoredAndAnnouncedByTheModule) {
    start({KVFInternetReachabilityModule::moduleClass()});
    auto module = KVFInternetReachabilityModule::sharedKVFInternetReachabilityModule();
    std::vector<std::string> heard;
    // Declared after heard and so destroyed before it, because the callbacks keep a reference to
    // that list.
    platform::ObserverBag observers;
    auto& center = platform::NotificationCenter::defaultCenter();
    // The module is given as the sender, so the same notification from another object is not
    // counted. Observing begins after start(), which leaves the evaluation made during the start
    // out of heard.
    for (const char* name : {kNotifyInternetReachable, kNotifyInternetNotReachable})
        center.observe(observers, name, module.get(), [&heard](const platform::Notification& n) { heard.push_back(n.name); });
    module->setInternetReachable(true);  // no change: stored, and announced like every evaluation
    module->setInternetReachable(false);
    EXPECT_FALSE(module->isInternetReachable());
    EXPECT_FALSE(settings->isInternetReachable());
    module->setInternetReachable(true);
    // Three calls give three entries in call order, the first one included although it changed
    // nothing.
    EXPECT_EQ(heard, (std::vector<std::string>{kNotifyInternetReachable, kNotifyInternetNotReachable,
                                               kNotifyInternetReachable}));
}

TEST_F(LeastModulesTest, BuiltInListTakesTheLinkedFrameworkModulesAndAppendsTheExtra) {
    (void)kvLeastModuleClasses();  // links and names them
    // Unlike start(), this call takes only the extra classes and puts them behind the framework's
    // built-in list.
    KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsAndStorageWithAdditionalModuleClasses(
        std::make_shared<testsupport::FakeFrameworkDelegate>(), settings, storage, {KVFGradeModule::moduleClass()});
    const auto& started = KVFramework::sharedKVFramework()->moduleClasses();
    // An ASSERT, not an EXPECT, because front() and back() on an empty list are undefined.
    ASSERT_GE(started.size(), 3u);
    EXPECT_EQ(started.front(), KVSpeedModule::moduleClass());
    EXPECT_EQ(started.back(), KVFGradeModule::moduleClass());
    EXPECT_NE(SessionModule::sharedSessionModule(), nullptr);
    EXPECT_NE(KVSensorModule::sharedKVSensorModule(), nullptr);
    EXPECT_EQ(KVWeatherModule::sharedKVWeatherModule(), nullptr);  // not in the built-in list
    // The framework's own list names the competition module and the workout targets: linked in,
    // they start with it (the application passes its own list, which leaves them out).
    EXPECT_NE(KVModuleClass::named("CompetitionModule").shared(), nullptr);
    EXPECT_NE(KVModuleClass::named("WorkoutTargetController").shared(), nullptr);
}

TEST_F(LeastModulesTest, NewRideGetsEmptyTracesAndTheZonesInForce) {
    start({SessionModule::moduleClass(), KVHeartrateModule::moduleClass(), KVCadenceModule::moduleClass()});
    // The zones are set after the modules have started, so a ride can get these values only if
    // they are read when it begins. The numbers all differ, so a mix-up of two zones would show.
    settings->setHeartRateZoneBegin(100);
    settings->setHeartRateZone45(170);
    settings->setHeartRateZoneEnd(190);
    settings->setCadenceZone12(70);
    settings->setCadenceZoneEnd(120);
    auto ride = std::make_shared<KVSession>();
    // A leftover sample that the start of the ride has to clear away.
    ride->heartrateArray().push_back(std::make_shared<KVHeartrate>());
    // The notification below carries no ride, so this one must be current before it is posted.
    SessionModule::sharedSessionModule()->setCurSession(ride);

    // The results are checked straight after this call, so the modules must have done their work
    // by the time it returns.
    postNotificationNameObjectUserObject(kNotifySessionWillStart, nullptr);

    EXPECT_TRUE(ride->heartrateArray().empty());
    EXPECT_EQ(ride->heartRateZoneBegin(), 100);
    EXPECT_EQ(ride->heartRateZone45(), 170);
    EXPECT_EQ(ride->heartRateZoneEnd(), 190);
    EXPECT_EQ(ride->cadenceZone12(), 70);
    EXPECT_EQ(ride->cadenceZoneEnd(), 120);
    EXPECT_TRUE(KVHeartrateModule::sharedKVHeartrateModule()->isSessionValid());
}

TEST_F(LeastModulesTest, ReopenedRideGetsItsSamplesWithAverageAndMaximum) {
    auto hr = [](int duration, int rate) {
        auto s = std::make_shared<KVHeartrate>();
        s->setDuration(duration);
        s->setHeartrate(rate);
        return s;
    };
    // Each sample stands for the second before it: 1 s at 100, 1 s without a reading, 1 s at
    // 130; the gap does not count.
    storage->heartrate = {hr(1000, 100), hr(2000, 0), hr(3000, 130)};
    // These samples supply the trace and the maximum, 95. Their mean, about 88, is not the average
    // expected below.
    for (int c : {80, 95, 90}) {
        auto s = std::make_shared<KVCadence>();
        s->setCadence(c);
        storage->cadence.push_back(s);
    }
    start({SessionModule::moduleClass(), KVHeartrateModule::moduleClass(), KVCadenceModule::moduleClass()});
    auto ride = std::make_shared<KVSession>();
    ride->setDurationInMilliseconds(700'000);
    // Average cadence is revolutions over pedalling time: 905 / 10 minutes = 90.5. The full 700
    // seconds would give about 78, so the two durations differ on purpose.
    ride->setPedalDurationInMilliseconds(600'000);  // 10 minutes of pedalling
    ride->setTotalCrankRevolutions(905);
    // The load calls take no ride; they fill the current one, so it must be set before them.
    SessionModule::sharedSessionModule()->setCurSession(ride);

    KVHeartrateModule::sharedKVHeartrateModule()->loadHeartrateTraceAndCalculateAvgMaxHR();
    KVCadenceModule::sharedKVCadenceModule()->loadCadenceTraceAndCalculateAvgMaxCadence();

    // The sample without a reading stays in the trace, though it is left out of the average.
    EXPECT_EQ(ride->heartrateArray().size(), 3u);
    EXPECT_EQ(ride->avgHeartRate(), 115);
    EXPECT_EQ(ride->maxHeartRate(), 130);
    EXPECT_EQ(ride->cadenceArray().size(), 3u);
    EXPECT_EQ(ride->maxCadence(), 95);
    EXPECT_EQ(ride->avgCadence(), 91);  // 90.5 rounds away from zero
}

TEST_F(LeastModulesTest, ReopenedRideWithoutSamplesKeepsItsFigures) {
    start({SessionModule::moduleClass(), KVHeartrateModule::moduleClass()});
    auto ride = std::make_shared<KVSession>();
    ride->setAvgHeartRate(120);
    SessionModule::sharedSessionModule()->setCurSession(ride);
    // Storage is empty here. The load must leave the stored average of 120 alone and not replace
    // it with a zero worked out from no samples.
    KVHeartrateModule::sharedKVHeartrateModule()->loadHeartrateTraceAndCalculateAvgMaxHR();
    EXPECT_TRUE(ride->heartrateArray().empty());
    EXPECT_EQ(ride->avgHeartRate(), 120);
}

TEST_F(LeastModulesTest, VoiceTextsAreTakenOnlyWhileVoiceFeedbackIsOn) {
    start({VoiceFeedbackModule::moduleClass()});
    auto voice = VoiceFeedbackModule::sharedVoiceFeedbackModule();
    // Switched after the start, so the module has to look at the setting whenever a text arrives,
    // not once when it starts.
    settings->setVfbEnabled(false);
    postNotificationNameObjectUserObject(kNotifyVoiceFeedbackTextWithObject, nullptr, "gpsLost");
    EXPECT_FALSE(voice->isPlaying());
    settings->setVfbEnabled(true);
    postNotificationNameObjectUserObject(kNotifyVoiceFeedbackTextWithObject, nullptr, "sessionCompleted");
    // The one operation is "sessionCompleted". "gpsLost" was dropped, not held back until voice
    // feedback came on, or there would be two.
    EXPECT_EQ(voice->numberOfOperationsInQueue(), 1);
}

TEST_F(LeastModulesTest, SensorListenerMakesEachSensorOnce) {
    start({KVSensorModule::moduleClass()});
    auto listener = KVSensorModule::sharedKVSensorModule()->wahooListener();
    listener->activateHeartrateSensor();
    auto first = listener->heartrateSensor();
    // A second activation must keep the existing sensor; a new object would leave earlier holders,
    // such as first, with one no longer in use.
    listener->activateHeartrateSensor();
    EXPECT_EQ(listener->heartrateSensor(), first);
    EXPECT_EQ(first->sensorType(), KVSensor::kTypeHeartRate);
    // Activating only creates the sensor; it does not count as connected yet.
    EXPECT_EQ(first->sensorStatus(), KVSensor::kStatusNotConnected);
    EXPECT_FALSE(listener->isSensorPairedOfType(32));
}

}  // namespace
