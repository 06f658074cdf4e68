// Server news: the 12-hour window of the "me" request and the newest item it announces.
#include "ServerTestSupport.h"
#include "framework/records/KVNotification.h"
#include "framework/server/KVNotificationModule.h"
#include "platform/ApplicationEvents.h"
#include "platform/Json.h"

using namespace servertest;
using testsupport::FakeWebService;

namespace {

// Checks when the news module asks the service for news and which item it then announces. A
// request starts either directly through requestMe() or when the app returns to the foreground,
// and a successful answer restarts the 12-hour window. Time comes from the main loop's clock,
// which the tests move forward by hand. The module is a shared instance, so the fixture resets it
// around each test to keep one test's window out of the next.
constexpr double kHour = 3600;

class ServerNews : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        KVNotificationModule::resetForTesting();
        news = KVNotificationModule::sharedKVNotificationModule();
    }
    // Gives up the fixture's own reference before resetting the shared module, and does both
    // before the base class tears down.
    void TearDown() override {
        news.reset();
        KVNotificationModule::resetForTesting();
        ServerTest::TearDown();
    }
    // Replaces the stored items under the store's access function; call it before the request that
    // should see them.
    void newsItems(const char* json) {
        service.withStore([&](FakeWebService::Store& s) { s.notifications = platform::json::parse(json).value(); });
    }
    std::size_t asked() const { return service.requestsTo("/apps/me").size(); }
    // Posts the event and waits until any request it caused is finished, so asked() can be
    // compared right after.
    void foreground() {
        platform::NotificationCenter::defaultCenter().post(platform::kApplicationWillEnterForeground);
        ASSERT_TRUE(settle());
    }
    std::vector<std::string> shownTitles() const {
        std::vector<std::string> titles;
        for (auto& n : shown.all()) titles.push_back(n.userObjectAs<KVNotification>()->title());
        return titles;
    }

    std::shared_ptr<KVNotificationModule> news;
    NotificationLog shown{{kNotifyShowNotificationWithObject}};
};

TEST_F(ServerNews, TheFirstRequestAsksAndTheNewestItemIsShown) {
    // The newest item stands in the middle, so taking the first or the last would fail; the date
    // 3000 decides.
    newsItems(R"([{"notificationTitle": "one", "date": 1000}, {"notificationTitle": "three", "date": 3000},
                  {"notificationTitle": "two", "date": 2000}])");
    EXPECT_EQ(news->lastTimeMeWasReceived().secondsSince1970, 0.0);
    news->requestMe();
    ASSERT_TRUE(settle());
    EXPECT_EQ(asked(), 1u);
    EXPECT_EQ(shownTitles(), std::vector<std::string>{"three"});
    // An exact comparison works because the module takes its time from the same loop clock.
    EXPECT_EQ(news->lastTimeMeWasReceived().secondsSince1970, platform::MainLoop::main().now());
}

TEST_F(ServerNews, TheServiceIsAskedAtMostOnceInTwelveHoursFromTheLastAnswer) {
    // This first answer opens the window that the steps below are measured from.
    news->requestMe();
    ASSERT_TRUE(settle());
    auto& loop = platform::MainLoop::main();
    // Advances add up: 6 hours, 12 hours, then 12 hours and one second, with the expected total of
    // requests after each.
    struct Step {
        double advance;
        std::size_t askedAfter;
    } steps[] = {{6 * kHour, 1}, {6 * kHour, 1},  // exactly 12 hours: not yet
                 {1, 2}};                          // 12 hours and a second: asks again
    for (const auto& s : steps) {
        loop.advance(s.advance);
        foreground();
        EXPECT_EQ(asked(), s.askedAfter) << s.advance;
    }
    // An answer without items shows nothing but starts the window again.
    EXPECT_TRUE(shown.all().empty());
    // One hour after the second answer is well inside the new window, so the total stays at 2.
    loop.advance(kHour);
    foreground();
    EXPECT_EQ(asked(), 2u);
}

TEST_F(ServerNews, NothingIsAskedWithoutAUserAndALogoutOpensTheWindow) {
    delegate->user = nullptr;
    news->requestMe();
    ASSERT_TRUE(settle());
    EXPECT_EQ(asked(), 0u);

    // A user object is enough for the request to go out, even without a login.
    delegate->user = std::make_shared<KVUser>();
    news->requestMe();
    ASSERT_TRUE(settle());
    EXPECT_EQ(asked(), 1u);
    platform::NotificationCenter::defaultCenter().post(kNotifyLogout);
    ASSERT_TRUE(settle());  // the logout fails (no login for this user) and would drop a request behind it
    // No time has passed since the last answer, so only the logout can have let this request
    // through.
    news->requestMe();
    ASSERT_TRUE(settle());
    EXPECT_EQ(asked(), 2u);
}

TEST_F(ServerNews, AFailedOrPendingRequestLeavesTheWindowOpen) {
    service.script("GET /apps/me", FakeWebService::Scripted::answered(500));
    news->requestMe();
    ASSERT_TRUE(settle());
    // The failed answer leaves the time at 0, so the next foreground event may ask again at once.
    EXPECT_EQ(news->lastTimeMeWasReceived().secondsSince1970, 0.0);
    // Two returns to the foreground before an answer: two requests.
    service.script("GET /apps/me", FakeWebService::Scripted::delayed(0.2));
    platform::NotificationCenter::defaultCenter().post(platform::kApplicationWillEnterForeground);
    platform::NotificationCenter::defaultCenter().post(platform::kApplicationWillEnterForeground);
    ASSERT_TRUE(settle());
    // One failed request plus the two that were sent while no answer had yet closed the window.
    EXPECT_EQ(asked(), 3u);
}

}  // namespace
