// A ride taken up after the program ended: the heart-rate and cadence figures go on over
// everything the ride recorded, not only over what comes after the take-up.
#include "SensorTestHarness.h"

#include <optional>

#include "framework/records/KVSessionPause.h"
#include "framework/session/KVAlertView.h"

namespace sensors_test {
namespace {

platform::Value crankCounter(std::int64_t revolutions) {
    return platform::Dictionary{{kAdditionalSensorValuesKeyAccumulatedCrankRevolutions, revolutions}};
}

class AnsweringPresenter : public KVAlertPresenter {
public:
    void presentAlert(const std::shared_ptr<KVAlertView>& a) override { shown.push_back(a); }
    void dismissAlert(const std::shared_ptr<KVAlertView>&, bool) override {}
    std::vector<std::shared_ptr<KVAlertView>> shown;
};

class ResumedRide : public SensorFrameworkTest {
protected:
    void SetUp() override {
        SensorFrameworkTest::SetUp();
        presenter = std::make_shared<AnsweringPresenter>();
        KVAlertView::setPresenter(presenter);
        start();
    }
    void TearDown() override {
        KVAlertView::setPresenter(nullptr);
        SensorFrameworkTest::TearDown();
    }
    // `seconds` of riding: a heart-rate reading every second (none without `bpm`: the strap's
    // last rate holds), a cadence reading every 2 s.
    void pedal(int seconds, std::optional<float> bpm, float rpm) {
        for (int s = 0; s < seconds; ++s) {
            if (bpm) postReading(hr, *bpm);
            if (s % 2 == 0) {
                revolutions += static_cast<std::int64_t>(rpm / 30);
                postReading(cadence, rpm, crankCounter(revolutions));
            }
            advance(1);
        }
    }
    // The process ends without stopping the ride; the next one takes it up.
    void restartAndTakeUp() {
        KVFramework::resetForTesting();
        start();
        presenter->shown.clear();
        postNotificationNameObjectUserObject(kNotifyCheckForOpenSessionNow, nullptr);
        loop().runUntilIdle();
        ASSERT_EQ(presenter->shown.size(), 1u);
        presenter->shown.back()->clickButtonAtIndex(0);  // "Resume"
        loop().runUntilIdle();
        ASSERT_EQ(presenter->shown.size(), 2u);
        presenter->shown.back()->clickButtonAtIndex(1);  // without the time away
        loop().runUntilIdle();
        ASSERT_TRUE(sessions()->sessionValid());
        sessions()->resumeSessionByTrigger(KVSessionPause::kTriggerUser);
        loop().runUntilIdle();
    }

    std::shared_ptr<AnsweringPresenter> presenter;
    std::shared_ptr<KVSensor> hr = sensorOfType(KVSensor::kTypeHeartRate);
    std::shared_ptr<KVSensor> cadence = sensorOfType(KVSensor::kTypeCadence);
    std::int64_t revolutions = 100;
};

TEST_F(ResumedRide, HeartRateAndCadenceFiguresCoverTheWholeRide) {
    startRide();
    pedal(60, 150, 90);
    pedal(20, 180, 140);  // the hardest stretch comes before the program ends
    pedal(60, 150, 90);
    const int id = ride()->lokalSessionID();
    ASSERT_EQ(ride()->maxHeartRate(), 180);
    ASSERT_EQ(ride()->maxCadence(), 140);

    restartAndTakeUp();
    auto taken = ride();
    ASSERT_EQ(taken->lokalSessionID(), id);
    const auto stored = storage->loadHeartrateDataForSession(id);
    const double lastStored = stored.back()->timestamp().secondsSince1970;
    // The strap reports a rate when it changes: 120 once, then held. The ride taken up saves it
    // on the rhythm of its stored samples, as the ride that never stopped would have, and again
    // every 5 s until the stop.
    pedal(1, 120, 60);
    pedal(59, std::nullopt, 60);
    sessions()->stopSession();
    loop().runUntilIdle();
    const auto after = storage->loadHeartrateDataForSession(id);
    ASSERT_EQ(after.size(), stored.size() + 12);
    for (std::size_t i = stored.size(); i < after.size(); ++i) {
        EXPECT_NEAR(after[i]->timestamp().secondsSince1970, lastStored + 5.0 * static_cast<double>(i + 1 - stored.size()), 0.001);
        EXPECT_EQ(after[i]->heartrate(), 120);
    }

    EXPECT_EQ(taken->maxHeartRate(), 180);
    EXPECT_EQ(taken->maxCadence(), 140);
    // The running average is the one the stored samples give, as the ride's detail reads them.
    auto fromSamples = std::make_shared<KVSession>();
    fromSamples->setHeartrateArray(storage->loadHeartrateDataForSession(id));
    KVHeartrateModule::fillAvgAndMaxHeartrateWithArray(*fromSamples);
    EXPECT_EQ(fromSamples->maxHeartRate(), 180);
    EXPECT_NEAR(taken->avgHeartRate(), fromSamples->avgHeartRate(), 1);
    // 120 s at 150, 20 s at 180 and 60 s at 120.
    EXPECT_NEAR(taken->avgHeartRate(), (150 * 120 + 180 * 20 + 120 * 60) / 200.0, 2);
}

}  // namespace
}  // namespace sensors_test
