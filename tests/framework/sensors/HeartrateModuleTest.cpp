// The heart-rate module: the 5-second mean, a sample every 5 s while a rate stands, the
// time-weighted average and maximum, the zone borders and the zone announcements.
#include "SensorTestHarness.h"

#include "framework/records/KVSessionPause.h"
#include "framework/records/KVUser.h"

namespace sensors_test {
namespace {

class HeartrateModuleTest : public SensorFrameworkTest {
protected:
    void SetUp() override {
        SensorFrameworkTest::SetUp();
        start();
        hr = sensorOfType(KVSensor::kTypeHeartRate);
    }
    static std::shared_ptr<KVHeartrateModule> module() { return KVHeartrateModule::sharedKVHeartrateModule(); }
    // The samples as the ride database reads them back: those with a rate.
    static std::vector<std::shared_ptr<KVHeartrate>> withRate(std::vector<std::shared_ptr<KVHeartrate>> samples) {
        std::erase_if(samples, [](const auto& s) { return s->heartrate() < 1; });
        return samples;
    }
    std::shared_ptr<KVSensor> hr;
};

TEST_F(HeartrateModuleTest, TheCurrentRateIsTheMeanOfTheValidReadingsOfTheLastFiveSeconds) {
    struct Case {
        double after;  // seconds since the previous reading
        float reading;
        int expected;
    };
    const Case cases[] = {
        {0, 100, 100}, {1, 30, 100},  // 30 is out of range
        {1, 31, 65},                  // (100 + 31) / 2
        {1, 240, 65}, {1, 239, 123},  // (100 + 31 + 239) / 3
        {0, 0, 123},                  // 0 is no reading: the mean stands
        {1.5, 0, 135},                // the first reading (100) aged out: (31 + 239) / 2
        {5.1, 0, 0},                  // everything aged out
    };
    for (const auto& c : cases) {
        advance(c.after);
        postReading(hr, c.reading);
        EXPECT_EQ(module()->currentHeartrate(), c.expected) << c.reading;
    }
    EXPECT_EQ(module()->activeSensor(), hr);
    EXPECT_TRUE(ride() == nullptr);  // readings count whether or not a ride runs
}

TEST_F(HeartrateModuleTest, SamplesFollowTheFiveSecondRhythmAndStandForTheRideTimeBeforeThem) {
    startRide();
    // 100 bpm for 20 s, then 160 for 10 s: readings every second.
    for (int s = 0; s < 30; ++s) {
        postReading(hr, s < 20 ? 100 : 160);
        advance(1);
    }
    auto theRide = ride();
    const auto& samples = theRide->heartrateArray();
    // The first reading is saved at once, then every 5 s the mean of the readings of the 5 s before.
    const std::vector<int> rates = {100, 100, 100, 100, 100, 160, 160};
    ASSERT_EQ(samples.size(), rates.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(samples[i]->heartrate(), rates[i]) << i;
        EXPECT_EQ(samples[i]->duration(), static_cast<int>(5000 * i)) << i;
    }
    EXPECT_EQ(storage->loadHeartrateDataForSession(theRide->lokalSessionID()).size(), rates.size());
    EXPECT_EQ(theRide->maxHeartRate(), 160);
    EXPECT_EQ(theRide->avgHeartRate(), 120);  // 20 s of 100, 10 s of 160

    // Stopping more than 1 s after the last save adds a last sample; within 1 s it does not.
    // (The stopped ride lets go of its samples: storage holds them.)
    advance(1.5);
    sessions()->stopSession();
    loop().runUntilIdle();
    EXPECT_EQ(storage->loadHeartrateDataForSession(theRide->lokalSessionID()).size(), rates.size() + 1);
}

TEST_F(HeartrateModuleTest, ARideWithoutAValidRateStoresMinusOneAndZeroSamplesAreInvalidTime) {
    startRide();
    postReading(hr, 0);
    advance(6);
    postReading(hr, 0);
    EXPECT_EQ(ride()->heartrateArray().size(), 2u);
    EXPECT_EQ(ride()->avgHeartRate(), -1);
    EXPECT_EQ(ride()->maxHeartRate(), -1);
    advance(6);
    postReading(hr, 120);  // the 12 s without a rate count for nothing
    advance(5);
    EXPECT_EQ(ride()->avgHeartRate(), 120);
    EXPECT_EQ(ride()->maxHeartRate(), 120);
    // The active sensor leaving "connected" drops the current rate at once.
    postStatus(hr, KVSensor::kStatusListening);
    EXPECT_EQ(module()->currentHeartrate(), 0);
    // A final sample within 1 s of the last save is not added.
    advance(0.5);
    const auto before = ride()->heartrateArray().size();
    auto theRide = ride();
    sessions()->stopSession();
    EXPECT_EQ(storage->loadHeartrateDataForSession(theRide->lokalSessionID()).size(), before);
}

// A strap reports its rate when it changes: a steady rate comes once and is sampled every 5 s
// for as long as it stands; once the strap falls silent one sample without a rate closes it.
// Read back as the ride database reads it (without the samples without a rate) the ride keeps
// its figures.
TEST_F(HeartrateModuleTest, ARateReportedOnceIsSampledEveryFiveSecondsUntilItEnds) {
    startRide();
    postReading(hr, 120);
    advance(600);
    auto theRide = ride();
    EXPECT_EQ(theRide->heartrateArray().size(), 121u);  // at 0 s and every 5 s up to 600 s
    EXPECT_EQ(theRide->avgHeartRate(), 120);
    EXPECT_EQ(theRide->maxHeartRate(), 120);
    postReading(hr, 0);
    advance(600);
    ASSERT_EQ(theRide->heartrateArray().size(), 122u);
    EXPECT_EQ(theRide->heartrateArray().back()->heartrate(), 0);
    EXPECT_EQ(theRide->heartrateArray().back()->duration(), 605000);
    sessions()->stopSession();
    EXPECT_EQ(theRide->avgHeartRate(), 120);

    KVSession stored;
    stored.setHeartrateArray(withRate(storage->loadHeartrateDataForSession(theRide->lokalSessionID())));
    EXPECT_EQ(stored.heartrateArray().size(), 121u);
    KVHeartrateModule::fillAvgAndMaxHeartrateWithArray(stored);
    EXPECT_EQ(stored.avgHeartRate(), 120);
    EXPECT_EQ(stored.maxHeartRate(), 120);
}

// Readings as a strap sends them (changes only; -1: its link drops until the next reading): the
// ride's average is the readings' time-weighted mean, and its maximum the highest reading, or
// for a peak shorter than the 5 s the mean spans at least that peak's highest 5-second mean. A
// time without a rate counts for nothing, also when a rate follows it.
TEST_F(HeartrateModuleTest, ReadingsAsAStrapSendsThemGiveTheirOwnAverageAndMaximum) {
    struct Reading {
        double at;  // seconds into the ride
        float bpm;
    };
    struct Case {
        const char* what;
        std::vector<Reading> readings;
        double end;
        int lowestMaximum;
    };
    const Case cases[] = {
        {"a two-second peak between steady rates", {{0, 100}, {600, 150}, {602, 110}}, 1200, 126},
        {"a rate, silence, a short rate, silence, a rate", {{0, 100}, {300, 0}, {303, 160}, {306, 0}, {309, 120}}, 900, 160},
        {"a change a second after the first save", {{0, 100}, {1, 140}}, 600, 140},
        {"a reading 2 s after a save, then silence", {{0, 100}, {200, 130}, {202, 0}}, 400, 130},
        {"a strap put on ten minutes into the ride", {{600, 150}, {660, 100}}, 1200, 150},
        {"a strap that loses its link for ten minutes", {{0, 100}, {300, -1}, {900, 140}}, 1200, 140},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startRide();
        const double start = loop().now();
        double weighted = 0, seconds = 0;
        int maximum = -1;
        for (std::size_t i = 0; i < c.readings.size(); ++i) {
            const Reading& r = c.readings[i];
            advance(start + r.at - loop().now());
            if (r.bpm < 0) {
                postStatus(hr, KVSensor::kStatusListening);
            } else {
                if (hr->sensorStatus() != KVSensor::kStatusConnected) postStatus(hr, KVSensor::kStatusConnected);
                postReading(hr, r.bpm);
            }
            const double until = i + 1 < c.readings.size() ? c.readings[i + 1].at : c.end;
            if (r.bpm > 0) {
                weighted += r.bpm * (until - r.at);
                seconds += until - r.at;
                maximum = std::max(maximum, static_cast<int>(r.bpm));
            }
        }
        advance(start + c.end - loop().now());
        auto theRide = ride();
        sessions()->stopSession();
        loop().runUntilIdle();

        EXPECT_NEAR(theRide->avgHeartRate(), weighted / seconds, 1);
        EXPECT_LE(theRide->maxHeartRate(), maximum);
        EXPECT_GE(theRide->maxHeartRate(), c.lowestMaximum);
        // The stopped ride lets go of its samples: storage holds them, those with a rate 5 s apart.
        const auto samples = withRate(storage->loadHeartrateDataForSession(theRide->lokalSessionID()));
        for (std::size_t i = 1; i < samples.size(); ++i)
            EXPECT_GE(samples[i]->timestamp().secondsSince1970 - samples[i - 1]->timestamp().secondsSince1970, 5.0 - 1e-9);
        postReading(hr, 0);  // the strap taken off before the next ride
    }
}

// A rate reported before the ride starts, and holding, is the ride's first sample at its start,
// and stands for the ride.
TEST_F(HeartrateModuleTest, ARateThatStandsWhenTheRideStartsIsItsFirstSample) {
    postReading(hr, 120);
    advance(60);
    startRide();
    auto theRide = ride();
    ASSERT_EQ(theRide->heartrateArray().size(), 1u);
    EXPECT_EQ(theRide->heartrateArray().front()->heartrate(), 120);
    EXPECT_EQ(theRide->heartrateArray().front()->duration(), 0);
    advance(600);
    sessions()->stopSession();
    EXPECT_EQ(theRide->avgHeartRate(), 120);
    EXPECT_EQ(theRide->maxHeartRate(), 120);
}

// A rate that changed during a pause (nothing is saved then) is saved when the ride goes on.
TEST_F(HeartrateModuleTest, ARateThatChangedDuringAPauseIsSavedOnResuming) {
    startRide();
    postReading(hr, 100);
    advance(10);
    ASSERT_EQ(ride()->heartrateArray().size(), 3u);  // at 0, 5 and 10 s
    ASSERT_TRUE(sessions()->pauseSessionByTrigger(KVSessionPause::kTriggerUser));
    loop().runUntilIdle();
    advance(5);
    postReading(hr, 140);
    advance(20);
    EXPECT_EQ(ride()->heartrateArray().size(), 3u);
    ASSERT_TRUE(sessions()->resumeSessionByTrigger(KVSessionPause::kTriggerUser));
    loop().runUntilIdle();
    ASSERT_EQ(ride()->heartrateArray().size(), 4u);
    EXPECT_EQ(ride()->heartrateArray().back()->heartrate(), 140);
}

TEST_F(HeartrateModuleTest, TheLastReportingSensorIsActiveAndAnotherOnesStatusDoesNotTakeItOver) {
    auto other = sensorOfType(KVSensor::kTypeHeartRate, KVSensor::kStatusListening);
    postStatus(other, KVSensor::kStatusListening);
    EXPECT_EQ(module()->activeSensor(), other);  // the first to report a status
    postReading(hr, 90);
    postReading(other, 91);
    postReading(hr, 92);
    EXPECT_EQ(module()->activeSensor(), hr);
    postStatus(other, KVSensor::kStatusConnected);
    postStatus(other, KVSensor::kStatusNotConnected);
    EXPECT_EQ(module()->activeSensor(), hr);
    EXPECT_EQ(module()->currentHeartrate(), 91);
    EXPECT_TRUE(module()->isSensorConnected());
}

TEST_F(HeartrateModuleTest, DefaultMaximumAndZoneBordersFromAgeAndGender) {
    auto birthdayYearsAgo = [](int years) {
        return platform::Date{platform::MainLoop::main().now() - years * 365.25 * 86400.0 - 86400.0};
    };
    struct Case {
        std::optional<int> age;
        bool male;
        int maximum;
        std::vector<int> borders;  // begin, 12, 23, 34, 45, end
    };
    const Case cases[] = {
        {40, true, 180, {127, 138, 148, 159, 169, 180}},
        {40, false, 171, {123, 132, 142, 151, 161, 171}},
        {30, true, 185, {130, 141, 152, 163, 174, 185}},
        {std::nullopt, false, 180, {127, 138, 148, 159, 169, 180}},  // no birthday: 30
    };
    for (const auto& c : cases) {
        testsupport::FakeFrameworkSettings s;
        auto user = std::make_shared<KVUser>();
        user->setGenderIsMale(c.male);
        if (c.age) user->setBirthday(birthdayYearsAgo(*c.age));
        testsupport::FakeFrameworkDelegate saver;
        KVHeartrateModule::calculateDefaultHeartRateZoneValuesForUserWithSettings(user, s, &saver);
        EXPECT_EQ(s.heartRateZoneMax(), c.maximum);
        EXPECT_EQ((std::vector<int>{s.heartRateZoneBegin(), s.heartRateZone12(), s.heartRateZone23(), s.heartRateZone34(),
                                    s.heartRateZone45(), s.heartRateZoneEnd()}),
                  c.borders);
        EXPECT_EQ(saver.saveSettingsCalls, 1);
    }
    // Given maximum and resting rate.
    testsupport::FakeFrameworkSettings s;
    testsupport::FakeFrameworkDelegate saver;
    platform::Value posted;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        kNotifySettingsData, nullptr, [&](const platform::Notification& n) { posted = n.userInfo; });
    KVHeartrateModule::recalculateZonesAccordingToMaxHeartRateAndRestingHeartRateForSettings(190, 60, s, &saver);
    EXPECT_EQ((std::vector<int>{s.heartRateZoneBegin(), s.heartRateZone12(), s.heartRateZone23(), s.heartRateZone34(),
                                s.heartRateZone45(), s.heartRateZoneEnd()}),
              (std::vector<int>{125, 138, 151, 164, 177, 190}));
    EXPECT_EQ(posted["heartRateZone45"].toInt(), 177);
    EXPECT_EQ(posted.size(), 6u);
}

TEST_F(HeartrateModuleTest, ZoneChangesAreAnnouncedAtMostEveryTenSeconds) {
    settings->setVfbSayHeartrateZoneEvents(true);
    KVHeartrateModule::recalculateZonesAccordingToMaxHeartRateAndRestingHeartRateForSettings(190, 60, *settings);
    std::vector<std::string> said;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        kNotifyVoiceFeedbackTextWithObject, nullptr,
        [&](const platform::Notification& n) { said.push_back(n.userObject().toString()); });
    startRide();
    advance(20);
    postReading(hr, 130);  // zone 1, saved at once: announced
    advance(5);
    postReading(hr, 160);  // saved at 30 s (zone 3), 10 s after the announcement: not yet
    advance(5);
    postReading(hr, 140);  // saved at 35 s (zone 2), 15 s after: announced
    advance(5);
    postReading(hr, 140);
    advance(6);
    postReading(hr, 250);  // out of range, and the last valid reading aged out: no zone
    advance(6);
    postReading(hr, 195);  // above the end: nothing
    EXPECT_EQ(said, (std::vector<std::string>{"heartrateZone 1", "heartrateZone 2"}));
    settings->setVfbShortFeedbackEnabled(true);
    advance(11);
    postReading(hr, 170);  // zone 4, announced at the next save
    advance(2);
    EXPECT_EQ(said.back(), "zone 4");
}

}  // namespace
}  // namespace sensors_test
