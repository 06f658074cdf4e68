/*
 * Checks the usage counters, the reminder that follows a first valid ride, and the analytics log
 * kept as JSON lines. The fixture winds the main loop to a fixed instant and points Paths at a
 * fresh folder, so exact times and counts can be expected. Rides reach the notification manager
 * through a posted notification plus a callback that supplies the current session. Results are
 * read back from process-wide singletons, so leftovers of one test would show up in the next
 * unless setup and teardown clear them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "app/stats/AppStatistics.h"
#include "app/stats/LocalNotificationManager.h"
#include "framework/records/KVSession.h"
#include "platform/Files.h"
#include "platform/LocalNotifications.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/analytics/Analytics.h"
#include "support/TempFolder.h"

using namespace platform;

namespace {

class StatsTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainLoop::main().reset(kStart);
        folder_.emplace("fw-stats");
        dir_ = folder_->path().string();
        Paths::setDataDir(dir_);
        // Drops in-process state only. Counts already saved survive it, as the start test shows by
        // going on from 2 to 3 after this call.
        AppStatistics::resetForTesting();
        LocalNotifications::shared().cancelAll();
    }
    void TearDown() override {
        LocalNotifications::shared().cancelAll();
        Paths::setDataDir("");
        folder_.reset();
    }
    // In milliseconds, whereas advance() takes seconds: advance(600) moves the expected times by
    // 600'000.
    static constexpr std::int64_t kStart = 1'600'000'000'000;
    // Optional, so that teardown can remove the folder at a chosen point, after Paths has stopped
    // naming it.
    std::optional<testsupport::TempFolder> folder_;
    std::string dir_;
};

std::shared_ptr<KVSession> ride(float metres, std::int32_t ms) {
    auto s = std::make_shared<KVSession>();
    s->setDistanceInMeter(metres);
    s->setDurationInMilliseconds(ms);
    return s;
}

}  // namespace

TEST_F(StatsTest, StartsCountOncePerTwelveHoursOfOneProcess) {
    AppStatistics::incrementAppStartCounter();
    MainLoop::main().advance(11 * 3600);
    AppStatistics::incrementAppStartCounter();
    EXPECT_EQ(AppStatistics::appStartCount(), 1);
    // Now exactly 12 hours after the first start, so the limit itself counts. The ignored start at
    // 11 hours did not restart the wait.
    MainLoop::main().advance(3600);
    AppStatistics::incrementAppStartCounter();
    EXPECT_EQ(AppStatistics::appStartCount(), 2);
    AppStatistics::resetForTesting();  // a new process counts its first activation
    AppStatistics::incrementAppStartCounter();
    EXPECT_EQ(AppStatistics::appStartCount(), 3);
    AppStatistics::incrementUploadCounter();
    EXPECT_EQ(AppStatistics::uploadCount(), 1);
    EXPECT_EQ(UserDefaults(Paths::preferences() + "/UserDefaults.json").integerForKey("appStartCounter"), 3);  // on disk
}

TEST_F(StatsTest, FirstValidRideSchedulesTheReminderOnceHalfAnHourAfterItsEnd) {
    std::shared_ptr<KVSession> current;
    LocalNotificationManager::Sources src;
    // Captures by reference, so assigning a new ride to current changes what the manager sees at
    // the next post.
    src.currentSession = [&] { return current; };
    src.hasStoredUser = [] { return false; };
    src.portalHost = [] { return std::string("www.fennowlark.com"); };
    LocalNotificationManager manager(src);
    auto& center = NotificationCenter::defaultCenter();

    current = ride(500, 240'000);  // too short and too brief
    center.post("kNotifySessionWillStop");
    EXPECT_EQ(AppStatistics::validSessionCompletedCount(), 0);
    EXPECT_TRUE(LocalNotifications::shared().scheduled().empty());

    MainLoop::main().advance(600);
    // Same 240 seconds as the rejected ride. Only the distance differs, 2000 against 500 metres,
    // and that alone makes this one valid.
    current = ride(2000, 240'000);
    center.post("kNotifySessionWillStop");
    EXPECT_EQ(AppStatistics::validSessionCompletedCount(), 1);
    auto scheduled = LocalNotifications::shared().scheduled();
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].fireDate.milliseconds(), kStart + 600'000 + 1'800'000);
    EXPECT_EQ(scheduled[0].userInfo.at("kLocalNotificationType"), Value(1));
    EXPECT_EQ(scheduled[0].soundName, "default");
    EXPECT_EQ(scheduled[0].alertBody,
              "Congratulations, you finished your first activity. For more information about your activity register on "
              "www.fennowlark.com.");

    current = ride(5000, 900'000);  // a second valid ride schedules nothing more
    center.post("kNotifySessionWillStop");
    EXPECT_EQ(AppStatistics::validSessionCompletedCount(), 2);
    EXPECT_EQ(LocalNotifications::shared().scheduled().size(), 1u);

    std::vector<std::string> bodies;
    LocalNotifications::shared().setHandler([&](const LocalNotification& n) { bodies.push_back(n.alertBody); });
    // No time has passed since the rides ended, so 1800 seconds lands exactly on the fire date.
    MainLoop::main().advance(1800);
    EXPECT_EQ(bodies.size(), 1u);
    EXPECT_TRUE(LocalNotifications::shared().scheduled().empty());
    // The handler holds a reference to the local bodies vector and must be gone before that vector
    // is.
    LocalNotifications::shared().setHandler(nullptr);
}

TEST_F(StatsTest, AnalyticsSinkWritesOneJsonLinePerEvent) {
    auto& a = Analytics::shared();
    EXPECT_EQ(a.path(), dir_ + "/analytics.jsonl");
    a.startSession("secret-api-key");
    a.logEvent("SportSession.Started", {{"SportType", 1}, {"UnitType", "Metric"}});
    a.sendConversionPing("123", "install");
    auto events = a.events();
    // Starting the session records an event of its own, so the logged event sits at index 1.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].name, "SportSession.Started");
    EXPECT_EQ(events[1].parameters.at("SportType"), Value(1));
    EXPECT_EQ(events[1].timeMs, kStart);
    EXPECT_EQ(events[2].name, "ConversionPing.Sent");
    std::string file = *files::read(a.path());
    EXPECT_EQ(file.find("secret-api-key"), std::string::npos);  // keys are never written
}
