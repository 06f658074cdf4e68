// A shared ride replayed into one data folder, uploaded to the stand-in web service with the
// session uploader, then downloaded (download list and ride details) into a fresh data folder:
// the two databases hold the same figures and traces, as far as the wire carries them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

#include "app/database/DBTestSupport.h"
#include "framework/core/KVFramework.h"
#include "framework/social/FacebookModule.h"
#include "framework/server/KVFInternetReachabilityModule.h"
#include "framework/server/KVServerModule.h"
#include "framework/server/KVServerOperation.h"
#include "framework/server/KVSessionUploader.h"
#include "framework/session/KVHeadlessReplay.h"
#include "platform/MainLoop.h"
#include "platform/location/Track.h"
#include "platform/net/HttpCookieJar.h"
#include "support/framework/FakeFrameworkDelegate.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "support/framework/FrameworkTestEnvironment.h"
#include "support/webservice/FakeWebService.h"

namespace {

// The ride as a detail screen loads it: the stored row with its trace and samples.
std::shared_ptr<KVSession> loadRide(DBModule& db, std::int32_t id) {
    // Answers null both when there is no object and when its local id is still -1, so a caller has
    // one check for a ride that is not stored.
    auto ride = db.getSessionInfo(id);
    if (!ride || ride->lokalSessionID() == -1) return nullptr;
    // The row comes without its points and samples; each of the four lists is read by its own
    // query and put on the ride here.
    ride->setLocationArray(db.getFullSessionData(id));
    ride->setHeartrateArray(db.loadHeartrateDataForSession(id));
    ride->setCadenceArray(db.loadCadenceDataForSession(id));
    ride->setSpeedArray(db.loadSpeedDataForSession(id));
    return ride;
}

// Keeps the result of each finished upload in order. The test waits until the list is no longer
// empty, then compares it with a single true, so a failed upload ends the wait as well and shows
// up as false.
struct Finished : KVSessionUploaderDelegate {
    std::vector<bool> results;
    void sessionUploaderStartedUploading(KVSessionUploader&) override {}
    void sessionUploaderChangedProgress(KVSessionUploader&, float) override {}
    void sessionUploaderFinishedUploadingWithSuccess(KVSessionUploader&, bool success) override {
        results.push_back(success);
    }
};

// Target of a server callback: it gathers each value handed back, so that ask() can tell no answer
// and a double answer from exactly one.
struct Results {
    std::vector<platform::Value> received;
    void receive(const platform::Value& v) { received.push_back(v); }
};

class RideServerRoundTrip : public testsupport::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        // The cookie jar is shared by the whole process; a log-in cookie left by an earlier test
        // would otherwise go out with this test's requests.
        platform::HttpCookieJar::shared()->clear();
        // Well below the 30 that pump() allows, so a request without an answer fails by itself
        // before the wait for it runs out.
        KVServerOperation::setTimeoutForTesting(5.0);
        // A fatal failure here makes the test framework skip the test body, though TearDown still
        // runs.
        ASSERT_NE(service.start(), 0);
    }
    void TearDown() override {
        KVServerOperation::setTimeoutForTesting(0);
        // The framework goes down while the service still runs, so its client does not lose the
        // server first.
        FrameworkTest::TearDown();
        service.stop();
    }

    // The framework as the application runs it after the ride: a signed-in rider, the web
    // service's client, and `db` as storage.
    void startClient(const std::shared_ptr<DBModule>& db) {
        // The framework is a shared instance and this method runs twice in the test, first over
        // folder A, then over folder B. The reset keeps the second client from going on with the
        // first one's state.
        KVFramework::resetForTesting();
        testsupport::FakeWebService::User rider;
        rider.email = "rider@example.org";
        rider.password = "pw";
        // Zero means that no account exists yet. The first call registers the rider and the second
        // reuses the id, so the client over folder B signs in as the owner of the uploaded ride.
        const std::uint64_t id = riderId ? riderId : service.addUser(rider);
        riderId = id;
        delegate->user->setIsLocal(false);
        delegate->user->setGlobalId(id);
        delegate->user->setEmail(rider.email);
        delegate->user->setPassword(rider.password);
        auto framework = KVFramework::sharedKVFramework();
        // Set before the modules are initialized, so that none of them starts with another
        // address.
        framework->setServerBaseUrl(service.baseUrl());
        framework->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            delegate, settings, db,
            {KVFInternetReachabilityModule::moduleClass(), KVServerModule::moduleClass(), FacebookModule::moduleClass()});
    }
    // Answers whether the condition was met before the limit. Waiting has to run the main loop,
    // since the callbacks are delivered on it.
    bool pump(const std::function<bool()>& done) { return platform::MainLoop::main().runUntil(done, 30); }
    // Runs one request and answers what it handed back.
    platform::Value ask(const std::function<void(const KVServerCallback&)>& request) {
        auto results = std::make_shared<Results>();
        request(KVServerCallback::make(results, &Results::receive));
        auto server = KVServerModule::sharedKVServerModule();
        // An operation count of zero does not yet mean the callback has run: its delivery may
        // still be queued, hence the extra turn until the loop is idle. Without an answer the
        // method returns an empty value rather than reading the front of an empty list.
        EXPECT_TRUE(pump([&] { return server->operationCount() == 0; }));
        platform::MainLoop::main().runUntilIdle();
        EXPECT_EQ(results->received.size(), 1u);
        return results->received.empty() ? platform::Value() : results->received.front();
    }

    TempDir folderA, folderB;
    testsupport::FakeWebService service;
    std::uint64_t riderId = 0;
    // The same delegate serves both clients, and its user also gives the calorie figure expected
    // at the end of the test.
    std::shared_ptr<testsupport::FakeFrameworkDelegate> delegate = std::make_shared<testsupport::FakeFrameworkDelegate>();
    std::shared_ptr<testsupport::FakeFrameworkSettings> settings = std::make_shared<testsupport::FakeFrameworkSettings>();
};

TEST_F(RideServerRoundTrip, AReplayedRideComesBackIntoAFreshDataFolderAsItWent) {
    const auto read = platform::readTrackFile(std::string(FENNOWLARK_SHARED_RIDES) + "/phone-ride-21km-hr-cadence.gpx");
    ASSERT_TRUE(read.ok());

    // Recorded into folder A, with the recording modules of the application (those that reach
    // out to the network left out).
    auto dbA = openTestDB(folderA.path());
    const std::int32_t userA = dbA->createUserLocal(false);
    dbA->setStdUser(userA);
    KVHeadlessReplay::Options options;
    options.storage = dbA;
    // Modules are matched by their exact names; an entry that matches no module leaves nothing out
    // and raises no error.
    const std::set<std::string> networked = {"LiveTrackingModule", "KVWeatherModule", "KVServerModule",
                                             "KVFInternetReachabilityModule", "KViCloudModule", "TwitterModule",
                                             "FacebookModule"};
    for (const auto& c : KVHeadlessReplay::applicationModuleList())
        if (!networked.count(c.name())) options.modules.push_back(c);
    const auto recorded = KVHeadlessReplay::run(read.track, options);
    ASSERT_TRUE(recorded.recorded) << recorded.error;
    const std::int32_t idA = recorded.ride->lokalSessionID();

    // Uploaded with the session uploader.
    startClient(dbA);
    // Read from the database instead of taken from the replay, so the upload sends what was
    // stored.
    auto ride = loadRide(*dbA, idA);
    ASSERT_TRUE(ride);
    // Keeps the point by point comparison below from passing on an empty or tiny trace.
    ASSERT_GT(ride->locationArray().size(), 100u);
    auto uploader = std::make_shared<KVSessionUploader>(ride);
    auto finished = std::make_shared<Finished>();
    uploader->setDelegate(finished);
    uploader->start();
    ASSERT_TRUE(pump([&] { return !finished->results.empty(); }));
    ASSERT_EQ(finished->results, std::vector<bool>{true});
    // Loaded again because the upload changes the stored ride: the completed flag and the global
    // id are checked as they stand in the database. This copy is the reference for everything
    // compared below.
    auto sent = loadRide(*dbA, idA);
    EXPECT_TRUE(sent->isTransferCompleted());
    ASSERT_GT(sent->globalSessionID(), 0);

    // Downloaded into folder B: the list of rides to fetch, then each ride's details.
    auto dbB = openTestDB(folderB.path());
    const std::int32_t userB = dbB->createUserLocal(false);
    startClient(dbB);
    // The dates are seconds since 1970, so the range runs from then to May 2033 and takes in the
    // recorded ride.
    const platform::Value ids = ask([&](const KVServerCallback& cb) {
        KVServerModule::sharedKVServerModule()->requestSyncListForSessionsFromDateToDateTargetAndSelector(
            {}, platform::Date{0}, platform::Date{2e9}, cb);
    });
    // Exactly one id is expected; the detail request below reads the first entry and relies on
    // this.
    ASSERT_EQ(ids, platform::Value(platform::Array{sent->globalSessionID()}));
    auto downloaded = ask([&](const KVServerCallback& cb) {
                          KVServerModule::sharedKVServerModule()
                              ->requestSessionDetailForIncludeGPSIncludeHeartRateIncludeCadenceIncludeSpeedIncludeStepsTargetAndSelector(
                                  static_cast<std::uint64_t>(ids.at(0).toInt()), true, true, true, true, false, cb);
                      }).asObject<KVSession>();
    ASSERT_TRUE(downloaded);
    // The ride's row comes first, because the samples are stored under the local id it is given.
    const std::int32_t idB = dbB->insertNewSessionForUser(downloaded, userB);
    ASSERT_GT(idB, 0);
    // The write results are not looked at here; a point or sample that was not stored shows in the
    // size comparisons below.
    dbB->runInTransaction([&] {
        dbB->insertGPSTracesIntoDBGpsDataArray(downloaded, downloaded->locationArray());
        if (!downloaded->heartrateArray().empty()) dbB->saveHeartrateLocalSessionId(downloaded->heartrateArray(), idB);
        if (!downloaded->cadenceArray().empty()) dbB->saveCadenceLocalSessionId(downloaded->cadenceArray(), idB);
        if (!downloaded->speedArray().empty()) dbB->saveSpeedLocalSessionId(downloaded->speedArray(), idB);
        dbB->updateSession(downloaded);
        return true;
    });

    auto back = loadRide(*dbB, idB);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->globalSessionID(), sent->globalSessionID());
    EXPECT_TRUE(back->isTransferCompleted());
    EXPECT_FALSE(back->active());
    EXPECT_EQ(back->startUnixTimeStampInMilliseconds(), sent->startUnixTimeStampInMilliseconds());
    EXPECT_EQ(back->endUnixTimeStampInMilliseconds(), sent->endUnixTimeStampInMilliseconds());
    EXPECT_EQ(back->durationInMilliseconds(), sent->durationInMilliseconds());
    EXPECT_EQ(back->pauseInMilliseconds(), sent->pauseInMilliseconds());
    EXPECT_EQ(back->sportType(), sent->sportType());
    EXPECT_EQ(back->distanceInMeter(), std::round(sent->distanceInMeter()));  // whole metres on the wire
    EXPECT_NEAR(back->avgSpeedInMeterPerSecond(), sent->avgSpeedInMeterPerSecond(), 1e-3);
    EXPECT_NEAR(back->maxSpeedInMeterPerSecond(), sent->maxSpeedInMeterPerSecond(), 1e-4);
    EXPECT_EQ(back->upwardInMeter(), sent->upwardInMeter());
    EXPECT_EQ(back->downwardInMeter(), sent->downwardInMeter());
    // The sender's calories are computed for the rider, and the downloaded ride holds them as a
    // whole number: 812.4 comes back as 812.
    EXPECT_EQ(static_cast<float>(back->kCalOverride()), std::round(sent->caloriesForUser(delegate->user)));
    // The list of member pointers compiles only while these getters share one signature; a getter
    // with another return type needs its own line.
    for (auto get : {&KVSession::avgHeartRate, &KVSession::maxHeartRate, &KVSession::avgCadence, &KVSession::maxCadence,
                     &KVSession::heartRateZoneBegin, &KVSession::heartRateZoneEnd})
        EXPECT_EQ(((*back).*get)(), ((*sent).*get)());

    const auto& a = sent->locationArray();
    const auto& b = back->locationArray();
    // Fatal on purpose: the loop indexes both traces by the length of the first.
    ASSERT_EQ(b.size(), a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(b[i]->unixTimeStampInMilliseconds(), a[i]->unixTimeStampInMilliseconds());
        EXPECT_EQ(b[i]->latitude(), a[i]->latitude());
        EXPECT_EQ(b[i]->longitude(), a[i]->longitude());
        EXPECT_EQ(b[i]->altitude(), a[i]->altitude());
        EXPECT_EQ(b[i]->sessionDurationInMilliseconds(), a[i]->sessionDurationInMilliseconds());
        // A point's distance is cut, whereas the ride's total is rounded: 8.9 metres becomes 8
        // here but would become 9 in the total.
        EXPECT_EQ(b[i]->distanceInMeter(), std::trunc(a[i]->distanceInMeter()));
        // Rounded, then held to the range of an unsigned byte: 4.6 becomes 5, 300 becomes 255 and
        // -1 becomes 0.
        EXPECT_EQ(b[i]->h_accuracy(), std::clamp(std::round(a[i]->h_accuracy()), 0.0f, 255.0f));
        EXPECT_NEAR(b[i]->speedInMeterPerSecond(), a[i]->speedInMeterPerSecond(), 1e-5);
        // Rounded to whole metres point by point, so a gain of 0.4 comes back as 0.
        EXPECT_EQ(b[i]->elevationGain(), std::round(a[i]->elevationGain()));
    }
    ASSERT_EQ(back->heartrateArray().size(), sent->heartrateArray().size());
    for (std::size_t i = 0; i < sent->heartrateArray().size(); ++i) {
        EXPECT_EQ(back->heartrateArray()[i]->heartrate(), sent->heartrateArray()[i]->heartrate());
        EXPECT_EQ(back->heartrateArray()[i]->duration(), sent->heartrateArray()[i]->duration());
    }
    ASSERT_EQ(back->cadenceArray().size(), sent->cadenceArray().size());
    for (std::size_t i = 0; i < sent->cadenceArray().size(); ++i)
        EXPECT_EQ(back->cadenceArray()[i]->cadence(), sent->cadenceArray()[i]->cadence());
    // For speed samples the number is compared, not the values.
    ASSERT_EQ(back->speedArray().size(), sent->speedArray().size());
}

}  // namespace
