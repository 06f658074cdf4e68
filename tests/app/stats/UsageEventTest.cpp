/*
 * Verifies which analytics events follow from session, sharing, logout and voice file
 * notifications, and how battery use per hour is put into text. The fixture's module reads the
 * ride, settings and battery level through callbacks, so a test changes those members, posts a
 * notification and looks at the log. Events come back in the order they were recorded, and the
 * tests pick them by index.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "app/stats/UsageEventModule.h"
#include "framework/core/KVDefaultFrameworkSettings.h"
#include "framework/records/KVSession.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/analytics/Analytics.h"
#include "support/TempFolder.h"

using namespace platform;

namespace {

class UsageEventTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainLoop::main().reset();
        folder_.emplace("fw-usage");
        dir_ = folder_->path().string();
        // The analytics log lives under the data folder, so a fresh one keeps earlier events from
        // shifting the indexes.
        Paths::setDataDir(dir_);
        settings_ = std::make_shared<KVDefaultFrameworkSettings>();
        session_ = std::make_shared<KVSession>();
        UsageEventModule::Sources s;
        // The callbacks capture this and read the members when called, so changes made in mid-test
        // are seen.
        s.currentSession = [this] { return session_; };
        s.settings = [this] { return settings_; };
        s.heartRateConnected = [] { return true; };
        s.batteryLevel = [this] { return battery_; };
        module_ = std::make_unique<UsageEventModule>(s);
    }
    void TearDown() override {
        // Goes first, while the members its callbacks read and the data folder still exist.
        module_.reset();
        Paths::setDataDir("");
        folder_.reset();
    }
    std::vector<Analytics::Event> events() { return Analytics::shared().events(); }

    std::optional<testsupport::TempFolder> folder_;
    std::string dir_;
    std::shared_ptr<KVDefaultFrameworkSettings> settings_;
    std::shared_ptr<KVSession> session_;
    float battery_ = 0.9f;
    std::unique_ptr<UsageEventModule> module_;
};

}  // namespace

TEST_F(UsageEventTest, RideStartAndFinishWithBatteryUse) {
    auto& center = NotificationCenter::defaultCenter();
    session_->setSportType(1);
    settings_->setIsMetric(false);
    center.post("kNotifySessionDidStart");
    session_->setDurationInMilliseconds(3'600'000);
    // Lowered between start and stop, since the use is worked out from the levels at both moments.
    battery_ = 0.8f;
    center.post("kNotifySessionWillStop");

    auto e = events();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].name, "SportSession.Started");
    EXPECT_EQ(e[0].parameters.at("SportType"), Value(1));
    EXPECT_EQ(e[0].parameters.at("HeartRate"), Value("YES"));
    EXPECT_EQ(e[0].parameters.at("VoiceFeedback"), Value("YES"));
    EXPECT_EQ(e[0].parameters.at("UnitType"), Value("Imperial"));
    EXPECT_EQ(e[0].parameters.at("LiveTracking"), Value("NO"));
    EXPECT_EQ(e[1].name, "SportSession.Finished");
    EXPECT_EQ(e[2].name, "Metrics.Battery");
    // The change is 0.8 - 0.9 = -0.1 over 3'600'000 ms, one hour. Drain is negative, and the value
    // is logged as text.
    EXPECT_EQ(e[2].parameters.at("UsagePerHour"), Value("-0.1"));
}

TEST_F(UsageEventTest, UnsetSportTypeSharingLogoutAndMissingVoiceFiles) {
    auto& center = NotificationCenter::defaultCenter();
    // -1 means no sport type was chosen, which adds a debug event right after the normal start
    // event.
    session_->setSportType(-1);
    center.post("kNotifySessionDidStart");
    // Post mode 0 is the automatic one, hence YES for Twitter below. The Facebook mode is left at
    // its default and gives NO.
    settings_->setTwitterPostMode(0);
    center.post("kNotifyTwitterUpdateDone");
    center.post("kNotifyFacebookStatusUpdateDone");
    center.post("kNotifyLogout");
    center.postWithUserObject("kNotifyVoiceFeedbackFileNotFoundForText", nullptr, "kilometers");
    auto e = events();
    // The start yields two events and the four later posts one each.
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(e[1].name, "Debug.SessionStartedWithSportTypeNotSet");
    EXPECT_FALSE(e[1].parameters.at("stacktrace").toString().empty());
    EXPECT_EQ(e[2].parameters.at("Automatic"), Value("YES"));
    EXPECT_EQ(e[3].name, "Share.Facebook.Done");
    EXPECT_EQ(e[3].parameters.at("Automatic"), Value("NO"));
    EXPECT_EQ(e[4].name, "App.Logout");
    EXPECT_EQ(e[5].parameters.at("FileName"), Value("kilometers"));
}

TEST(UsageEventBattery, UsagePerHourTexts) {
    EXPECT_EQ(UsageEventModule::batteryUsagePerHourText(0.9f, 0.8f, 3'600'000), "-0.1");
    // 1'800'999 ms is cut to 1800 seconds, half an hour, so -0.1 / 0.5 gives -0.2.
    EXPECT_EQ(UsageEventModule::batteryUsagePerHourText(0.5f, 0.4f, 1'800'999), "-0.2");  // whole seconds
    // 999 ms is cut to zero seconds, and a negative change divided by zero is minus infinity.
    EXPECT_EQ(UsageEventModule::batteryUsagePerHourText(0.9f, 0.8f, 999), "-inf");        // under a second
    // Zero change over zero time is not a number. Its printed sign can vary, so only the substring
    // is checked.
    EXPECT_NE(UsageEventModule::batteryUsagePerHourText(0.9f, 0.9f, 0).find("nan"), std::string::npos);
}
