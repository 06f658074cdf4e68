// Trace point, pause, user and server-notice records.
#include <gtest/gtest.h>

#include "framework/common/KVHelper.h"
#include "framework/common/KVLocalization.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVStorageAdapter.h"
#include "framework/records/Competition.h"
#include "framework/records/KVGeoImage.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVNotification.h"
#include "framework/records/KVSessionPause.h"
#include "framework/records/KVSpeed.h"
#include "framework/records/KVUser.h"
#include "framework/records/Voice.h"
#include "framework/records/Workout.h"
#include "support/framework/FakeFrameworkDelegate.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "support/framework/FrameworkTestEnvironment.h"

namespace {

// Starts no framework by itself; a test that needs a delegate initializes it in its own body.
class SmallRecordsTest : public testsupport::FrameworkTest {};

// The application's own point class, made by its delegate.
class AppLocation : public KVLocation {};

class AppDelegate : public testsupport::FakeFrameworkDelegate {
public:
    // Returns the derived class through the base pointer, so a dynamic_cast on a copied point
    // reveals whether it was made here.
    std::shared_ptr<KVLocation> newLocation() override { return std::make_shared<AppLocation>(); }
};

// The numbers differ from one another, so a copy that skips or swaps fields is noticed. The two
// elevations lie on either side of the rounding limit: 0.5 becomes 1 and 3.49 becomes 3.
std::shared_ptr<KVLocation> samplePoint() {
    auto p = std::make_shared<KVLocation>();
    p->setGpsDataId(7);
    p->setLatitude(48.2f);
    p->setLongitude(16.37f);
    p->setAltitude(171.5f);
    p->setSessionDurationInMilliseconds(61000);
    p->setUnixTimeStampInMilliseconds(1'600'000'061'000);
    p->setGpsUnixTimeStampInMilliseconds(1'600'000'060'500);
    p->setV_accuracy(12);
    p->setH_accuracy(5);
    p->setSpeedInMeterPerSecond(6.5f);
    p->setSpeedType(KVLocation::kSpeedTypeStopPoint);
    p->setDistanceInMeter(400.25f);
    p->setElevationGain(0.5f);
    p->setElevationLoss(3.49f);
    return p;
}

// Floats are compared exactly because a copy carries values over without computing. The checks go
// on after a failure, so one run lists all the fields that differ.
void expectSameFields(const KVLocation& a, const KVLocation& b) {
    EXPECT_EQ(a.gpsDataId(), b.gpsDataId());
    EXPECT_EQ(a.latitude(), b.latitude());
    EXPECT_EQ(a.longitude(), b.longitude());
    EXPECT_EQ(a.altitude(), b.altitude());
    EXPECT_EQ(a.sessionDurationInMilliseconds(), b.sessionDurationInMilliseconds());
    EXPECT_EQ(a.unixTimeStampInMilliseconds(), b.unixTimeStampInMilliseconds());
    EXPECT_EQ(a.gpsUnixTimeStampInMilliseconds(), b.gpsUnixTimeStampInMilliseconds());
    EXPECT_EQ(a.v_accuracy(), b.v_accuracy());
    EXPECT_EQ(a.h_accuracy(), b.h_accuracy());
    EXPECT_EQ(a.speedInMeterPerSecond(), b.speedInMeterPerSecond());
    EXPECT_EQ(a.speedType(), b.speedType());
    EXPECT_EQ(a.distanceInMeter(), b.distanceInMeter());
    EXPECT_EQ(a.elevationGain(), b.elevationGain());
    EXPECT_EQ(a.elevationLoss(), b.elevationLoss());
}

TEST_F(SmallRecordsTest, PointCopyIsADistinctObjectOfTheDelegatesClassWithEveryField) {
    auto point = samplePoint();
    auto plain = point->copyObject();  // no framework yet: a plain point
    // Stops the test here, since the next line dereferences the pointer.
    ASSERT_NE(plain, nullptr);
    expectSameFields(*plain, *point);

    // From here on copyObject() has a delegate to ask, so the same point is copied a second time
    // under the other condition.
    KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
        std::make_shared<AppDelegate>(), std::make_shared<testsupport::FakeFrameworkSettings>(),
        std::make_shared<KVStorageAdapter>(), {});
    auto copy = point->copyObject();
    // Compares the pointers, not the contents: handing back the point itself would pass the field
    // checks below.
    ASSERT_NE(copy, point);
    EXPECT_NE(dynamic_cast<AppLocation*>(copy.get()), nullptr);
    expectSameFields(*copy, *point);
    // The whole-metre values come from the copied elevations, 0.5 up and 3.49 down, rounded to the
    // nearest metre.
    EXPECT_EQ(copy->upwardInMeter(), 1);
    EXPECT_EQ(copy->downwardInMeter(), 3);
}

TEST_F(SmallRecordsTest, LogTextsCarryTheValues) {
    // Six decimals show the nearest float and not the number typed in, hence 48.200001 for 48.2f.
    // The text is compared whole, so order, spacing and number of decimals all count.
    EXPECT_EQ(samplePoint()->description(),
              "lat = 48.200001, lon = 16.370001, alt = 171.500000 (up 0.500000 | down 3.490000), vacc = 12.000000, "
              "hacc = 5.000000, uts = 1600000061000, gts = 1600000060500, dur = 61000, dis = 400.250000, spd = 6.500000");
    KVSpeed s;
    // This date is in seconds, unlike the millisecond stamps of the points; 1,600,000,000 is the
    // 12:26:40 UTC in the expected text.
    s.setTimestamp(platform::Date{1'600'000'000});
    s.setSessionId(3);
    s.setSpeed(4.5f);
    s.setSourceType(KVSpeed::kSourceWheelSensor);
    s.setSignalStrength(1);
    s.setDuration(1000);
    // As a float this is slightly above 12.345, so two decimals give 12.35.
    s.setDistance(12.345f);
    EXPECT_EQ(s.description(),
              "[2020-09-13 12:26:40 +0000] session Id = 3, s = 4.50 (2), sig = 1.00, duration = 1000, distance = 12.35");
}

TEST_F(SmallRecordsTest, NewRecordsStartAsDocumented) {
    EXPECT_EQ(KVSessionPause().pauseTrigger(), 0);
    KVGeoImage photo;
    EXPECT_EQ(photo.globalId(), -1);
    EXPECT_FALSE(photo.isUploaded());
    Workout workout;
    EXPECT_EQ(workout.workoutType(), 2);
    EXPECT_EQ(workout.dbId(), -1);
    EXPECT_EQ(workout.sportTypeId(), 19);
    EXPECT_TRUE(workout.intervalList().empty());
    KVWorkoutIntervalItem item;
    EXPECT_EQ(item.intensity(), 1);
    EXPECT_EQ(item.base(), 0);
    Voice voice;
    EXPECT_EQ(voice.voiceId(), 0);
    EXPECT_TRUE(voice.systemName().empty());
    // The clock has to be set before the Competition is constructed, because its creation date is
    // taken at that moment. The clock takes milliseconds and the date reads in seconds:
    // 1,700,000,000,000 becomes 1,700,000,000.
    platform::MainLoop::main().reset(1'700'000'000'000);
    Competition competition;
    // This id is unsigned, so its "none" value is -1 wrapped round to the largest 64-bit number;
    // the cast keeps the comparison in the same type.
    EXPECT_EQ(competition.globalId(), static_cast<std::uint64_t>(-1));
    EXPECT_EQ(competition.segmentsAttendanceId(), -1);
    EXPECT_EQ(competition.sportType(), 19);
    EXPECT_EQ(competition.type(), 1);
    ASSERT_TRUE(competition.creationDate().has_value());
    EXPECT_EQ(competition.creationDate()->secondsSince1970, 1'700'000'000.0);
}

TEST_F(SmallRecordsTest, NewUserIsTheLocalUserNamedByTheLookup) {
    KVUser user;
    EXPECT_EQ(user.userId(), -1);
    EXPECT_TRUE(user.isLocal());
    EXPECT_TRUE(user.genderIsMale());
    EXPECT_FLOAT_EQ(user.weightInKg(), 75.0f);
    EXPECT_FLOAT_EQ(user.heightInCm(), 180.0f);
    EXPECT_EQ(user.globalId(), KVUser::kNoGlobalId);
    user.setFirstname("Ada");
    user.setLastname("Byron");
    // The names are already set, yet a local user answers with the localized word and ignores
    // them.
    EXPECT_EQ(user.fullname(), KVLocalizedStringWithComment("User", ""));
    // Clearing the flag is enough to bring out the stored names, so setting them earlier was not
    // lost.
    user.setIsLocal(false);
    EXPECT_EQ(user.fullname(), "Ada Byron");
}

TEST_F(SmallRecordsTest, UserLogTextNeverShowsThePassword) {
    KVUser user;
    user.setIsLocal(false);
    user.setFirstname("Ada");
    user.setLastname("Byron");
    // Set to a text that appears nowhere else in the record, so that finding it in the output
    // could only mean the password was written.
    user.setPassword("hunter2");
    user.setGlobalId(99);
    const std::string text = user.description();
    EXPECT_EQ(text, "Ada Byron: (null), male, 75.0 kg, 180.0 cm, non local user, 99");
    // The exact comparison above already rules it out; this check keeps the rule standing when the
    // layout of the text is changed.
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
}

TEST_F(SmallRecordsTest, NoticeTypeIsComparedLowerCased) {
    // The result is 1 for HTML, 0 for plain text and -1 for everything else, the empty text
    // included.
    const std::pair<const char*, int> cases[] = {
        {"text/html", 1}, {"TEXT/HTML", 1}, {"text/plain", 0}, {"Text/Plain", 0}, {"image/png", -1}, {"", -1}};
    for (const auto& [text, type] : cases) EXPECT_EQ(KVNotification::notificationTypeForString(text), type) << text;
}

TEST_F(SmallRecordsTest, NoticeFromAnAnswerDropsSubSecondsAndFillsTheAddress) {
    // Must come before the address is read: the bundle name, with its dots turned into
    // underscores, is what replaces {app_key}.
    KVHelper::setBundleInfo("com.example.ride", "2.1");
    // The type is in mixed case and the date ends in 999 ms, so both the lower-casing and the
    // dropping of sub-seconds can be seen in the result.
    const platform::Value answer = platform::Dictionary{
        {"notificationType", "Text/HTML"},
        {"notificationTitle", "News"},
        {"notificationText", "<b>Hi</b>"},
        {"notificationUrl", "https://h/{platform}/{app_key}/n"},
        {"actionLink", "https://h/a"},
        {"actionLinkName", "Go"},
        {"date", 1'600'000'000'999LL},
    };
    auto item = KVNotification::notificationForDictionary(answer);
    EXPECT_EQ(item->type(), 1);
    EXPECT_EQ(item->typeString(), "text/html");
    EXPECT_EQ(item->title(), "News");
    EXPECT_EQ(item->text(), "<b>Hi</b>");
    // {platform} becomes iphone and {app_key} becomes com_example_ride, while the rest of the
    // address is left alone.
    EXPECT_EQ(item->url(), "https://h/iphone/com_example_ride/n");
    EXPECT_EQ(item->actionLinkName(), "Go");
    ASSERT_TRUE(item->date().has_value());
    // 1,600,000,000,999 ms gives 1,600,000,000 s: the fraction is cut off, as rounding would have
    // given one second more.
    EXPECT_EQ(item->date()->secondsSince1970, 1'600'000'000.0);

    // A value that is no dictionary still yields a record and not null. Its type is -1 and its
    // date is unset, so a caller can recognise it by those.
    auto empty = KVNotification::notificationForDictionary(platform::Value("not a dictionary"));
    EXPECT_EQ(empty->type(), -1);
    EXPECT_FALSE(empty->date().has_value());
}

}  // namespace
