// The screenshot mode fills a data folder with the demo account, the demo rides, the units by
// language, the map source and the live-value grid.
#include <gtest/gtest.h>

#include "app/database/DBModule.h"
#include "app/screenshot/KVScreenshotFakeSessions.h"
#include "app/screenshot/KVScreenshotModule.h"
#include "app/database/DBTestSupport.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVUser.h"
#include "platform/MainLoop.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "support/framework/FakeFrameworkSettings.h"

namespace {

// Runs the whole screenshot set-up against a temporary folder and reads back what it wrote through
// the database, the settings, the callback and the raw files. SetUp only prepares empty targets. A
// test calls run() itself, because the language has to be chosen before the set-up starts.
class ScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock is set to a fixed instant, so ride times can be checked as exact offsets. The
        // ride test's `now` has to repeat this number.
        platform::MainLoop::main().reset(1'700'000'000'000);
        db = openTestDB(dir.path());
        defaults = std::make_unique<platform::UserDefaults>(dir.file("defaults.json"));
        settings = std::make_shared<testsupport::FakeFrameworkSettings>();
    }
    // "de" stands second in every list, so the English cases show that only the first language
    // decides. It may be called again on the same folder, as the units test does.
    void run(const std::string& language) {
        defaults->setObject("AppleLanguages", platform::Value(platform::Array{language, "de"}));
        KVScreenshotModule::Target t;
        // The target takes plain pointers; the fixture keeps ownership and outlives the call.
        t.db = db.get();
        t.settings = settings.get();
        t.setMapSourceType = [this](std::int32_t v) { mapSource = v; };
        t.defaults = defaults.get();
        t.documentsDirectory = dir.path();
        KVScreenshotModule::globalScreenshotModule()->setupDatabaseForScreenshotMode(t);
    }
    // Declared first and so destroyed last, after the database and the defaults that were opened
    // inside it.
    TempDir dir;
    std::shared_ptr<ThreadsafeDBModule> db;
    std::unique_ptr<platform::UserDefaults> defaults;
    std::shared_ptr<testsupport::FakeFrameworkSettings> settings;
    int mapSource = -1;
};

}  // namespace

TEST(ScreenshotFakeSessions, ThirtyFourRidesWithTheMarkedOneFirstAndTwice) {
    auto rides = KVScreenshotFakeSessions::fakeSessions();
    ASSERT_EQ(rides.size(), 34u);
    auto order = KVScreenshotFakeSessions::fakeJSONSessionsForCurrentLanguage();
    // One more than the 34 rides, because the marked ride fills the first two places.
    ASSERT_EQ(order.size(), 35u);
    // The 12570 in the notes is the distance in metres at which the ride test expects the open
    // ride to end.
    EXPECT_EQ(order[0]["runSessions"]["additionalInfoData"]["notes"].toString(), "12570, use_qv");
    EXPECT_EQ(order[1], order[0]);
}

TEST_F(ScreenshotTest, DemoAccountIsTheCurrentUserWithItsPasswordOutOfTheFile) {
    run("de-AT");
    auto account = KVScreenshotModule::DemoAccount::fromConfig();
    EXPECT_FALSE(account.password.empty());
    std::int32_t id = db->getStdUserId();
    ASSERT_GT(id, 0);
    auto user = db->getUserData(id);
    EXPECT_EQ(user->firstname(), "Tamsin");
    EXPECT_EQ(user->lastname(), "Farrowby");
    EXPECT_EQ(user->birthday()->secondsSince1970, 383875200.0);
    EXPECT_EQ(user->password(), account.password);
    EXPECT_EQ(static_cast<std::int64_t>(user->globalId()), account.globalUserId);
    EXPECT_FALSE(user->isLocal());
    RawDB raw(dir.file("database.sqlite3"));
    // The password read back above is not in this column: it is empty for every row, so it has to
    // come from elsewhere.
    EXPECT_EQ(raw.value("SELECT count(*) FROM user_data WHERE passwd != ''"), "0");
    EXPECT_EQ(raw.count("user_data", "isLocal = 1"), 1);
}

TEST_F(ScreenshotTest, RidesFirstOneLeftOpenAndCutAtTheMarkedDistance) {
    run("de-AT");
    std::int32_t user = db->getStdUserId();
    auto rides = db->getSessionInfosFromUser(user);
    ASSERT_EQ(rides.size(), 35u);
    // The open ride ended 5 minutes ago, its finished twin 10 minutes ago, the rest 2 days apart.
    const std::int64_t now = 1'700'000'000'000;
    // Ids follow the order of the list: the open ride, then its twin at open + 1, then the next
    // ride at open + 2.
    std::int32_t open = db->getActiveSessionId();
    auto first = db->getSessionInfo(open);
    ASSERT_TRUE(first && first->active());
    EXPECT_EQ(first->endUnixTimeStampInMilliseconds(), now - 300000);
    EXPECT_EQ(first->lastSessionSavedUnixTimeStampInMilliseconds(), now);
    auto points = db->getFullSessionData(open);
    ASSERT_FALSE(points.empty());
    EXPECT_LE(points.back()->distanceInMeter(), 12570.0f);
    // Distance and duration have to come from the last point kept, not from the full ride, or the
    // totals would disagree with the shortened track.
    EXPECT_EQ(first->distanceInMeter(), points.back()->distanceInMeter());
    EXPECT_EQ(first->durationInMilliseconds(), points.back()->sessionDurationInMilliseconds());
    auto twin = db->getSessionInfo(open + 1);
    EXPECT_FALSE(twin->active());
    EXPECT_EQ(twin->endUnixTimeStampInMilliseconds(), now - 600000);
    EXPECT_GT(db->getFullSessionData(open + 1).size(), points.size());
    // Its heart-rate samples end at the same distance; the finished twin keeps them all.
    auto beats = db->loadHeartrateDataForSession(open);
    ASSERT_FALSE(beats.empty());
    EXPECT_LE(beats.back()->distance(), 12570.0f);
    EXPECT_EQ(db->loadHeartrateDataForSession(open + 1).size(), 150u);
    EXPECT_EQ(db->getSessionInfo(open + 1)->avgHeartRate(), 138);
    // The ride at position 2 ends 2 x 2 days, so four days, before now.
    EXPECT_EQ(db->getSessionInfo(open + 2)->endUnixTimeStampInMilliseconds(), now - 2 * 172800000LL);
    for (const auto& r : rides) {
        EXPECT_EQ(r->transferState(), 0);
        EXPECT_NEAR(r->maxSpeedInMeterPerSecond(), 1.2f * r->avgSpeedInMeterPerSecond(), 1e-3);
    }
}

TEST_F(ScreenshotTest, UnitsFollowTheFirstLanguageAndTheGridIsWritten) {
    struct Case {
        const char* language;
        bool metric;
    };
    for (const Case& c : {Case{"en-GB", false}, Case{"en", false}, Case{"de-AT", true}, Case{"fr", true}}) {
        // Both units start out opposite to the expected ones, so a run that writes nothing fails.
        settings->setIsMetric(!c.metric);
        settings->setIsCelsius(!c.metric);
        run(c.language);
        EXPECT_EQ(settings->isMetric(), c.metric) << c.language;
        EXPECT_EQ(settings->isCelsius(), c.metric) << c.language;
    }
    EXPECT_EQ(mapSource, 3);
    auto grid = platform::PropertyList::readFile(dir.file("setDataViews.plist"));
    ASSERT_TRUE(grid);
    EXPECT_EQ((*grid)["setDataViews"]["0,0"].toString(), "duration");
    EXPECT_EQ((*grid)["setDataViews"]["1,2"].toString(), "multipleSensors");
    EXPECT_EQ((*grid)["setDataViews"].asDictionary()->size(), 6u);

    // Comes last, since the fixture's database object still refers to the file removed here.
    KVScreenshotModule::deleteDatabase(dir.path());
    EXPECT_FALSE(std::filesystem::exists(dir.file("database.sqlite3")));
}
