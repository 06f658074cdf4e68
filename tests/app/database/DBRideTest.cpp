// Ride rows, queries, positions, samples and photos: round trips and the failure paths.
#include "DBTestSupport.h"
#include "framework/common/KVHelper.h"
#include "framework/records/KVCadence.h"
#include "framework/records/KVGeoImage.h"
#include "framework/records/KVHeartrate.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSensorHardwareInfo.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVSpeed.h"
#include "framework/records/KVUser.h"
#include "framework/records/Workout.h"
#include "platform/Files.h"
#include "platform/Paths.h"

namespace {

// Stores a fresh ride through the normal save path and returns the same record. The save writes
// the new row's id into it, so callers use s->lokalSessionID() as the key for everything they
// attach. Only a few fields are set here; the rest keep the record's defaults, which some tests
// rely on.
std::shared_ptr<KVSession> newRide(std::shared_ptr<ThreadsafeDBModule>& db, std::int32_t user = 1) {
    auto s = std::make_shared<KVSession>();
    s->setSportType(3);
    s->setHeartRateZoneBegin(90);
    s->setHeartRateZoneEnd(190);
    s->setCadenceZone12(60);
    s->setWheelCircumference(2);
    db->saveNewSessionForUserID(s, user);
    return s;
}

// Builds a position whose values nearly all follow from i, so a row that is lost, swapped or
// misread shows up as a wrong number. For i = 3 the distance is 300 m, the gain 4.5, the ride time
// 3000 ms and the GPS clock 500 ms ahead of the unix time. Odd points carry speed type 1000 and
// even ones 0, so a constant written in that column would be noticed.
std::shared_ptr<KVLocation> point(int i) {
    auto p = std::make_shared<KVLocation>();
    p->setLatitude(48.0f + 0.001f * i);
    p->setLongitude(14.0f + 0.001f * i);
    p->setAltitude(300.0f + i);
    p->setH_accuracy(5.0f);
    p->setV_accuracy(7.5f);
    p->setSpeedInMeterPerSecond(6.25f);
    p->setSpeedType(i % 2 ? 1000 : 0);
    p->setDistanceInMeter(100.0f * i);
    p->setElevationGain(1.5f * i);
    p->setElevationLoss(0.5f * i);
    p->setSessionDurationInMilliseconds(1000 * i);
    p->setUnixTimeStampInMilliseconds(1'600'000'000'000 + 1000 * i);
    p->setGpsUnixTimeStampInMilliseconds(1'600'000'000'500 + 1000 * i);
    return p;
}

}  // namespace

// A new ride is the only row in the fixture's database, hence id 1. Fields that newRide left alone
// must come back as the record's own unset values, -1 for times and server id and -1000 for the
// temperature, rather than as 0.
TEST_F(DBFixture, NewRideReadsBackActiveNotUploadedWithDefaults) {
    auto s = newRide(db);
    ASSERT_EQ(s->lokalSessionID(), 1);
    auto back = db->getSessionInfo(1);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->active());
    // Transfer state 1 marks a ride that still has to be uploaded; a successful upload turns it
    // into 0.
    EXPECT_EQ(back->transferState(), 1);
    EXPECT_EQ(back->globalSessionID(), -1);
    EXPECT_EQ(back->startUnixTimeStampInMilliseconds(), -1);
    EXPECT_EQ(back->endUnixTimeStampInMilliseconds(), -1);
    EXPECT_EQ(back->temperature(), -1000.0f);
    EXPECT_EQ(back->heartRateZoneEnd(), 190);
    EXPECT_EQ(back->cadenceZone12(), 60);
    EXPECT_EQ(back->wheelCircumference(), 2);
    EXPECT_EQ(db->getActiveSessionId(), 1);
    // No such ride: the record's defaults, not nothing.
    auto missing = db->getSessionInfo(42);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->lokalSessionID(), -1);
}

// Writes a distinct value to each field and reads it back through a new record. The fractions used
// (.5 and .25) are exact in binary, so the float comparisons can demand equality instead of a
// tolerance.
TEST_F(DBFixture, FullUpdateRoundTripsEveryStoredField) {
    auto s = newRide(db);
    s->setStartUnixTimeStampInMilliseconds(1'600'000'000'123);
    s->setEndUnixTimeStampInMilliseconds(1'600'003'600'456);
    s->setLastSessionSavedUnixTimeStampInMilliseconds(1'600'003'599'000);
    s->setDistanceInMeter(12345.5f);
    s->setDurationInMilliseconds(3'000'000);
    s->setMaxSpeedInMeterPerSecond(14.25f);
    s->setElevationGain(321.5f);
    s->setElevationLoss(300.25f);
    s->setKCalOverride(777);
    s->setAvgHeartRate(140);
    s->setMaxHeartRate(181);
    s->setActive(false);
    s->setTemperature(21.5f);
    s->setNote("windy");
    s->setFeeling(2);
    s->setSurface(3);
    s->setWeather(4);
    s->setAvgCadence(85);
    s->setMaxCadence(120);
    s->setTotalCrankRevolutions(9000);
    s->setPedalDurationInMilliseconds(2'500'000);
    // Only the name is given. The sensor must come back as an object with an empty vendor, while
    // the heart-rate sensor that was never set must come back as a null pointer.
    auto cad = std::make_shared<KVSensorHardwareInfo>();
    cad->setName("crank");
    s->setCadenceSensorHardwareInfo(cad);
    s->setGlobalRouteId("r-77");
    db->updateSession(s);

    auto b = db->getSessionInfo(s->lokalSessionID());
    ASSERT_TRUE(b);
    EXPECT_EQ(b->startUnixTimeStampInMilliseconds(), 1'600'000'000'123);
    EXPECT_EQ(b->endUnixTimeStampInMilliseconds(), 1'600'003'600'456);
    EXPECT_EQ(b->lastSessionSavedUnixTimeStampInMilliseconds(), 1'600'003'599'000);
    EXPECT_EQ(b->distanceInMeter(), 12345.5f);
    EXPECT_EQ(b->durationInMilliseconds(), 3'000'000);
    EXPECT_EQ(b->maxSpeedInMeterPerSecond(), 14.25f);
    EXPECT_EQ(b->elevationGain(), 321.5f);
    EXPECT_EQ(b->elevationLoss(), 300.25f);
    EXPECT_EQ(b->kCalOverride(), 777);
    EXPECT_EQ(b->avgHeartRate(), 140);
    EXPECT_EQ(b->maxHeartRate(), 181);
    EXPECT_FALSE(b->active());
    EXPECT_EQ(b->temperature(), 21.5f);
    EXPECT_EQ(b->note(), "windy");
    // Packs three one-digit fields into one number: 2 * 100 + 3 * 10 + 4 = 234. Two swapped
    // columns would give another number, such as 324.
    EXPECT_EQ(b->feeling() * 100 + b->surface() * 10 + b->weather(), 234);
    EXPECT_EQ(b->avgCadence(), 85);
    EXPECT_EQ(b->maxCadence(), 120);
    EXPECT_EQ(b->totalCrankRevolutions(), 9000);
    EXPECT_EQ(b->pedalDurationInMilliseconds(), 2'500'000);
    EXPECT_EQ(b->heartRateSensorHardwareInfo(), nullptr);
    ASSERT_TRUE(b->cadenceSensorHardwareInfo());
    EXPECT_EQ(b->cadenceSensorHardwareInfo()->name(), "crank");
    EXPECT_EQ(b->cadenceSensorHardwareInfo()->vendor(), "");
    EXPECT_EQ(b->globalRouteId(), "r-77");
    EXPECT_EQ(db->getActiveSessionId(), -1);  // finished

    // A record without sensor information clears what the row held.
    s->setCadenceSensorHardwareInfo(nullptr);
    db->updateSession(s);
    // Reads the column through a separate connection, because going through the record could not
    // tell a cleared column from one that is merely read back as null. The helper gives SQL NULL
    // as the text "NULL".
    RawDB raw(dbFile());
    EXPECT_EQ(raw.value("SELECT cadenceSensorName FROM session_data"), "NULL");
}

// -1 is the id of a record that was never stored, so operations that take an id must answer false
// for it instead of running a statement that may match no row and still succeed. The second half
// repeats two of the calls with a real id to show that they do work.
TEST_F(DBFixture, IdOperationsRejectMinusOne) {
    EXPECT_FALSE(db->updateSessionWithWorkoutAndSportType(-1, 3, 1));
    EXPECT_FALSE(db->updateGlobalSessionID(-1, 5));
    EXPECT_FALSE(db->deleteSession(-1));
    EXPECT_FALSE(db->updateSessionsMissingAUserSetUser(-1));
    auto s = newRide(db);
    EXPECT_TRUE(db->updateSessionWithWorkoutAndSportType(s->lokalSessionID(), 3, 1));
    // This server id does not fit in 32 bits, so the round trip fails if any step narrows it.
    EXPECT_TRUE(db->updateGlobalSessionID(s->lokalSessionID(), 9'000'000'000'123));
    auto b = db->getSessionInfo(s->lokalSessionID());
    EXPECT_EQ(b->globalSessionID(), 9'000'000'000'123);
    ASSERT_TRUE(b->workout());
    // The update was given only the numbers 3 and 1, so the 360 is supplied by the database layer
    // and not by this test.
    EXPECT_EQ(b->workout()->time(), 360u);
    EXPECT_EQ(db->getSessionIdForGlobalSessionId(9'000'000'000'123), s->lokalSessionID());
}

// The rides get ids 1, 2 and 3 with starts 1000, 3000 and 2000. Newest first is therefore 2, 3, 1,
// which matches neither the id order nor its reverse, so sorting by the wrong column cannot pass.
// For user 1 alone it is 3, 1.
TEST_F(DBFixture, ListsOrderByStartNewestFirstAndFilterByUser) {
    for (auto [user, start] : std::vector<std::pair<int, std::int64_t>>{{1, 1000}, {2, 3000}, {1, 2000}}) {
        auto s = newRide(db, user);
        s->setStartUnixTimeStampInMilliseconds(start);
        s->setActive(false);
        db->updateSession(s);
    }
    EXPECT_EQ(db->getSessionIDs(), (std::vector<std::int32_t>{2, 3, 1}));
    // The one-statement history list reads the same rides in the same order.
    auto list = db->getSessionInfosFromUser(1);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->lokalSessionID(), 3);
    EXPECT_EQ(list[0]->startUnixTimeStampInMilliseconds(), 2000);
    EXPECT_EQ(list[1]->lokalSessionID(), 1);
    // No user given means the rides of all users, not of none.
    EXPECT_EQ(db->getSessionInfosFromUser(std::nullopt).size(), 3u);
    EXPECT_EQ(db->getSessionIDsFromUser(1), (std::vector<std::int32_t>{3, 1}));
    // The answer is the ride stored last, even though ride 2 has the later start (3000 against
    // 2000).
    EXPECT_EQ(db->getIdForLatestSession(), 3);
    db->updateGlobalSessionID(2, 77);
    EXPECT_EQ(db->getGlobalSessionIDsForUser(2), (std::vector<std::int64_t>{77}));
    // Both rides of user 1 still have the unset server id -1, and such rides are left out of the
    // list.
    EXPECT_TRUE(db->getGlobalSessionIDsForUser(1).empty());
}

// Speed is distance divided by whole seconds, and 0 when the duration is below one second, which
// also avoids dividing by zero. 10000 m in 1800 s gives 5.5555..., 50 m in 999 ms gives 0, and 10
// m in 1001 ms gives 10 because 1001 ms counts as 1 s.
TEST_F(DBFixture, ManualRideSpeedRule) {
    struct Case {
        float distance;
        std::int32_t durationMs;
        const char* storedSpeed;
    };
    // The long decimal is the nearest float to 5.5555... written out as a double, which is how
    // SQLite turns the stored value into text. Computing the speed in double precision would
    // change its last digits and this expectation with it.
    for (const Case& c : {Case{10000, 1'800'000, "5.55555534362793"}, Case{50, 999, "0"},
                          Case{10, 1001, "10"}, Case{0, 500, "0"}}) {
        auto s = std::make_shared<KVSession>();
        s->setStartUnixTimeStampInMilliseconds(5000);
        s->setDistanceInMeter(c.distance);
        s->setDurationInMilliseconds(c.durationMs);
        std::int32_t id = db->insertNewManuallyEnteredSessionForUser(s, 1);
        ASSERT_GT(id, 0);
        RawDB raw(dbFile());
        // Each pass adds another row, so the checks have to select by the id that the insert
        // returned.
        std::string where = " FROM session_data WHERE session_id = " + std::to_string(id);
        EXPECT_EQ(raw.value("SELECT avg_speed" + where), c.storedSpeed) << c.distance << "/" << c.durationMs;
        EXPECT_EQ(raw.value("SELECT max_speed" + where), c.storedSpeed);
        // The end time is not set on the record; it is derived as start plus duration, so the
        // first case ends at 5000 + 1800000 = 1805000.
        EXPECT_EQ(raw.value("SELECT end_timestamp" + where), std::to_string(5000 + c.durationMs));
        // In SQL the || operator joins text, so "111" means that all three flags are 1. A manually
        // entered ride is thus stored as active as well.
        EXPECT_EQ(raw.value("SELECT manually_entered || is_online || is_active" + where), "111");
    }
}

// A ride that arrives with a server id is stored as already uploaded (state 0) and finished, with
// its end time reused as the last-saved time. A later refresh finds the row by server id and
// current rider, so the user source must be set before the refresh is made.
TEST_F(DBFixture, ServerRideInsertAndRefreshByServerId) {
    auto s = std::make_shared<KVSession>();
    s->setGlobalSessionID(555);
    s->setStartUnixTimeStampInMilliseconds(10'000);
    s->setEndUnixTimeStampInMilliseconds(20'000);
    s->setWheelCircumference(2100);
    s->setPedalDurationInMilliseconds(4000);
    s->setAvgCadence(80);
    s->setMaxCadence(99);
    s->setTemperature(12.0f);
    std::int32_t id = db->insertNewSessionForUser(s, 1);
    ASSERT_EQ(id, 1);
    auto b = db->getSessionInfo(id);
    EXPECT_EQ(b->transferState(), 0);
    EXPECT_FALSE(b->active());
    EXPECT_EQ(b->lastSessionSavedUnixTimeStampInMilliseconds(), 20'000);
    EXPECT_EQ(b->wheelCircumference(), 2100);
    EXPECT_EQ(b->pedalDurationInMilliseconds(), 4000);
    EXPECT_EQ(b->avgCadence(), 80);
    EXPECT_EQ(b->maxCadence(), 99);
    EXPECT_EQ(b->temperature(), 12.0f);

    auto riderOne = [] {
        auto u = std::make_shared<KVUser>();
        u->setUserId(1);
        return u;
    };
    db->setCurrentUserSource(riderOne);
    auto refresh = std::make_shared<KVSession>();
    refresh->setGlobalSessionID(555);
    refresh->setDistanceInMeter(999.0f);
    refresh->setNote("from the web");
    db->updateSessionByGlobalSessionId(refresh);
    // The refresh record began without a local id. The update fills in the id of the row it
    // matched, which is how a caller learns which ride was changed.
    EXPECT_EQ(refresh->lokalSessionID(), id);
    b = db->getSessionInfo(id);
    EXPECT_EQ(b->distanceInMeter(), 999.0f);
    EXPECT_EQ(b->note(), "from the web");

    db->setCurrentUserSource([] {
        auto u = std::make_shared<KVUser>();
        u->setUserId(2);
        return u;
    });
    // The row with server id 555 exists but belongs to user 1, so the same question gets a
    // different answer once the current user changes.
    EXPECT_FALSE(db->isSessionSavedLocallyForUser(555));  // another user's ride
    db->setCurrentUserSource([] {
        auto u = std::make_shared<KVUser>();
        u->setUserId(1);
        return u;
    });
    EXPECT_TRUE(db->isSessionSavedLocallyForUser(555));
}

// Sets up one row for each way a refresh could hit the wrong ride: server id -1 on a ride not yet
// uploaded, 0 on a stored ride, and 777 on a ride of user 2. The current rider is user 1, and none
// of the three may be changed or found.
TEST_F(DBFixture, RefreshByServerIdTouchesOnlyTheCurrentRidersUploadedRide) {
    db->setCurrentUserSource([] {
        auto u = std::make_shared<KVUser>();
        u->setUserId(1);
        return u;
    });
    auto unuploaded = newRide(db);  // server id -1
    // This ride belongs to the current rider and really holds server id 0, so the refusal below
    // comes from the id itself and not from a lack of matching rows.
    auto zero = std::make_shared<KVSession>();
    zero->setGlobalSessionID(0);
    db->insertNewSessionForUser(zero, 1);
    auto othersRide = std::make_shared<KVSession>();
    othersRide->setGlobalSessionID(777);
    db->insertNewSessionForUser(othersRide, 2);
    RawDB raw(dbFile());
    // Joins distance and server id of all rows into one string, so a write to any of them, not
    // just the expected one, makes the later comparison fail.
    const std::string before = raw.value("SELECT group_concat(distance || '/' || global_session_id) FROM session_data");

    for (const std::int64_t id : {std::int64_t{-1}, std::int64_t{0}, std::int64_t{777}}) {
        auto answer = std::make_shared<KVSession>();
        answer->setGlobalSessionID(id);
        answer->setDistanceInMeter(1200.0f);
        db->updateSessionByGlobalSessionId(answer);
        // Still -1 means no row was matched. Were -1 accepted as a server id, one answer could
        // overwrite every ride that is waiting for its upload.
        EXPECT_EQ(answer->lokalSessionID(), -1) << id;
        EXPECT_EQ(raw.value("SELECT group_concat(distance || '/' || global_session_id) FROM session_data"), before) << id;
        EXPECT_FALSE(db->isSessionSavedLocallyForUser(id)) << id;
        EXPECT_EQ(db->sessionIdForGlobalSessionIdOfCurrentUser(id), -1) << id;
    }
    // This lookup does not go through the current rider, yet it must refuse -1 too, although the
    // first ride's row holds exactly that value.
    EXPECT_EQ(db->getSessionIdForGlobalSessionId(-1), -1);
}

TEST_F(DBFixture, TraceRoundTripKeepsEveryFieldIncludingSpeedTypeAndVerticalAccuracy) {
    auto s = newRide(db);
    std::vector<std::shared_ptr<KVLocation>> pts;
    for (int i = 0; i < 5; ++i) pts.push_back(point(i));
    // Point 0 goes through the single insert and points 1 to 4 through the list insert. Both must
    // fill the same columns, since the loop below compares all five alike. The empty list must add
    // nothing.
    db->storeGPSPosition(pts[0], s->lokalSessionID());
    db->storeGPSPositions({pts.begin() + 1, pts.end()}, s->lokalSessionID());
    db->storeGPSPositions({}, s->lokalSessionID());
    auto back = db->getFullSessionData(s->lokalSessionID());
    ASSERT_EQ(back.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        const auto& a = *pts[i];
        const auto& b = *back[i];
        // Row ids start at 1 and follow the storing order, so point i is expected at id i + 1.
        // This also proves that the trace is read back in that order.
        EXPECT_EQ(b.gpsDataId(), i + 1);
        EXPECT_EQ(b.latitude(), a.latitude());
        EXPECT_EQ(b.longitude(), a.longitude());
        EXPECT_EQ(b.altitude(), a.altitude());
        EXPECT_EQ(b.h_accuracy(), a.h_accuracy());
        EXPECT_EQ(b.v_accuracy(), a.v_accuracy());
        EXPECT_EQ(b.speedType(), a.speedType());
        EXPECT_EQ(b.speedInMeterPerSecond(), a.speedInMeterPerSecond());
        EXPECT_EQ(b.distanceInMeter(), a.distanceInMeter());
        EXPECT_EQ(b.elevationGain(), a.elevationGain());
        EXPECT_EQ(b.elevationLoss(), a.elevationLoss());
        EXPECT_EQ(b.sessionDurationInMilliseconds(), a.sessionDurationInMilliseconds());
        EXPECT_EQ(b.unixTimeStampInMilliseconds(), a.unixTimeStampInMilliseconds());
        EXPECT_EQ(b.gpsUnixTimeStampInMilliseconds(), a.gpsUnixTimeStampInMilliseconds());
    }
    RawDB raw(dbFile());
    // The four columns are joined into one text. In SQL a single NULL among them would make the
    // whole result NULL, so "0001" also shows that each column holds a value.
    EXPECT_EQ(raw.value("SELECT compass || compass_accuracy || compass_type || is_online FROM gps_data LIMIT 1"),
              "0001");
    EXPECT_EQ(db->getTransferStatusFromSession(s->lokalSessionID()), 1);
    // An unknown ride answers -1, which cannot be confused with the states 0 (uploaded) and 1 (not
    // uploaded).
    EXPECT_EQ(db->getTransferStatusFromSession(99), -1);
    EXPECT_TRUE(db->getFullSessionData(99).empty());
}

// Long traces are averaged down to 85 points at most. With 170 points each bucket takes two, so
// the first one averages ids 1 and 2 to 1.5, which becomes 1.
TEST_F(DBFixture, AnalysisTraceBucketsToAtMost85Points) {
    auto s = newRide(db);
    std::vector<std::shared_ptr<KVLocation>> pts;
    for (int i = 0; i < 170; ++i) pts.push_back(point(i));
    db->storeGPSPositions(pts, s->lokalSessionID());
    auto reduced = db->getAnalysisDataForSession(s->lokalSessionID());
    ASSERT_TRUE(reduced);
    EXPECT_EQ(reduced->size(), 85u);
    EXPECT_EQ((*reduced)[0]->gpsDataId(), 1);  // average of ids 1 and 2, truncated
    // A ride without positions gives no result at all, which is different from an empty list.
    EXPECT_FALSE(db->getAnalysisDataForSession(99));
    // The older interface's operations answer nothing, even for a ride with a trace, and
    // leave the track table empty.
    EXPECT_FALSE(db->getAnalysisDataForSession(s->lokalSessionID(), 0, 170));
    EXPECT_EQ(db->createNewTrack("Lakeside", "evening loop", 12000), 0);
    EXPECT_FALSE(db->getTrackIDsNearCurrentPosition(48.2f, 16.4f));
    EXPECT_EQ(db->getTrackIDByName("Lakeside"), 0);
    EXPECT_EQ(RawDB(dbFile()).value("SELECT COUNT(*) FROM track_data"), "0");

    // A long-used file whose ids passed 2^24 (where a float step no longer moves) still answers.
    {
        RawDB raw(dbFile());
        // The first row sets the high id and the 999 that follow continue from it. Floats near
        // 20000000 are 2 apart, so adding 1 in float arithmetic would leave the value where it
        // was. No ride row with id 7 exists, so the reduction works from the positions alone.
        raw.exec("INSERT INTO gps_data (gps_data_id, session_id) VALUES (20000000, 7)");
        for (int i = 1; i < 1000; ++i)
            raw.exec("INSERT INTO gps_data (session_id) VALUES (7)");
    }
    auto late = db->getAnalysisDataForSession(7);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->size(), 85u);
    // An average of ids cannot be lower than the smallest of them, so this holds however the 1000
    // rows are spread over the buckets.
    EXPECT_GE(late->front()->gpsDataId(), 20000000);
}

// Follows the three sample kinds through storing, loading and the has-data summary. They differ in
// their rules: a heart rate of 0 is stored but skipped on loading, whereas a cadence of 0 is a
// real reading and is returned.
TEST_F(DBFixture, SamplesRoundTripWithTheirRules) {
    auto s = newRide(db);
    int id = s->lokalSessionID();
    for (int hr : {120, 0, 130}) {
        auto h = std::make_shared<KVHeartrate>();
        h->setSessionId(id);
        h->setTimestamp(platform::Date{1'600'000'000.25});
        h->setHeartrate(hr);
        h->setSignalStrength(0.5f);
        h->setDuration(1000);
        h->setDistance(10.5f);
        EXPECT_TRUE(db->insertHeartrate(h));
    }
    auto c = std::make_shared<KVCadence>();
    c->setCadence(0);
    c->setTotalCrankRevolutions(12);
    // The record has no ride id of its own; the one passed here is used, as the loaded sample
    // shows further down.
    EXPECT_TRUE(db->saveCadenceLocalSessionId({c}, id));
    auto sp = std::make_shared<KVSpeed>();
    sp->setSpeed(7.5f);
    sp->setSourceType(1);
    EXPECT_TRUE(db->saveSpeedLocalSessionId({sp}, id));
    // An empty list of samples answers false, so false does not always mean that the database
    // failed.
    EXPECT_FALSE(db->saveSpeedLocalSessionId({}, id));

    auto hrs = db->loadHeartrateDataForSession(id);
    ASSERT_EQ(hrs.size(), 2u);  // the 0 reading is stored but never answered
    EXPECT_EQ(hrs[0]->timestamp().secondsSince1970, 1'600'000'000.25);
    EXPECT_EQ(hrs[1]->heartrate(), 130);
    EXPECT_EQ(hrs[1]->distance(), 10.5f);
    auto cads = db->loadCadenceDataForSession(id);
    ASSERT_EQ(cads.size(), 1u);
    EXPECT_EQ(cads[0]->sessionId(), id);
    EXPECT_EQ(cads[0]->totalCrankRevolutions(), 12);
    auto speeds = db->loadSpeedDataForSession(id);
    ASSERT_EQ(speeds.size(), 1u);
    EXPECT_EQ(speeds[0]->speed(), 7.5f);
    EXPECT_TRUE(db->loadSpeedDataForSession(99).empty());

    auto has = db->sessionHasData(s);
    ASSERT_TRUE(has);
    EXPECT_FALSE(has->location);
    EXPECT_TRUE(has->heartrate);
    EXPECT_FALSE(has->speed);  // only wheel-sensor speed counts
    EXPECT_TRUE(has->cadence);
    EXPECT_FALSE(has->geoimagedata);
    // Source type 2 is the wheel sensor. insertSpeed gets no ride id as an argument, so this
    // relies on the earlier list save having put the id into the record.
    sp->setSourceType(2);
    db->insertSpeed(sp);
    EXPECT_TRUE(db->sessionHasData(s)->speed);
    EXPECT_TRUE(db->deleteSpeedDataFromSession(id));
    EXPECT_FALSE(db->sessionHasData(s)->speed);
}

// Sample writes and reads tell the caller about failures by their return value alone and send no
// error event. The triggers provoke real SQLite errors from a second connection, so the production
// statements run unchanged.
TEST_F(DBFixture, SampleFailuresAreAnsweredAndNeverReported) {
    auto s = newRide(db);
    const int id = s->lokalSessionID();
    auto beat = [](int bpm) {
        auto h = std::make_shared<KVHeartrate>();
        h->setHeartrate(bpm);
        return h;
    };
    {
        RawDB raw(dbFile());
        // A refused row (constraint, code 19) and a plain SQL error (code 1).
        ASSERT_TRUE(raw.exec("CREATE TRIGGER refused BEFORE INSERT ON heartrate WHEN NEW.heartrate = 13 "
                             "BEGIN SELECT RAISE(ABORT, 'no'); END"));
        // SQLite cannot represent the absolute value of the smallest 64-bit integer and raises an
        // integer overflow, which gives a plain error rather than a constraint failure.
        ASSERT_TRUE(raw.exec("CREATE TRIGGER broken BEFORE INSERT ON cadence "
                             "BEGIN SELECT abs(-9223372036854775808); END"));
        ASSERT_TRUE(raw.exec("CREATE TRIGGER kept BEFORE DELETE ON speed BEGIN SELECT RAISE(ABORT, 'no'); END"));
    }
    auto sp = std::make_shared<KVSpeed>();
    // A delete trigger fires once for each row, so the ride needs a stored speed sample or the
    // delete below would succeed with nothing to do.
    ASSERT_TRUE(db->saveSpeedLocalSessionId({sp}, id));
    // Drops whatever the setup may have reported, so the loop at the end sees only events from the
    // failures provoked here.
    events->clear();

    // The samples before the failing one stay stored, the rest are not.
    EXPECT_FALSE(db->saveHeartrateLocalSessionId({beat(120), beat(13), beat(130)}, id));
    EXPECT_EQ(RawDB(dbFile()).column("SELECT heartrate FROM heartrate"), (std::vector<std::string>{"120"}));
    EXPECT_FALSE(db->saveCadenceLocalSessionId({std::make_shared<KVCadence>()}, id));
    EXPECT_FALSE(db->deleteSpeedDataFromSession(id));
    EXPECT_EQ(db->loadSpeedDataForSession(id).size(), 1u);
    {
        RawDB raw(dbFile());
        ASSERT_TRUE(raw.exec("DROP TABLE cadence"));
    }
    EXPECT_TRUE(db->loadCadenceDataForSession(id).empty());
    // With a table missing the summary has no value at all. Answering with flags set to false
    // would claim that the ride has no data.
    EXPECT_FALSE(db->sessionHasData(s).has_value());
    EXPECT_FALSE(db->deleteCadenceDataFromSession(id));

    // A list that cannot be committed at all (the file busy with another writer) is not stored.
    RawDB other(dbFile());
    // BEGIN IMMEDIATE takes the write lock at once, so the other connection cannot write until the
    // rollback.
    ASSERT_TRUE(other.exec("BEGIN IMMEDIATE"));
    // With no busy timeout the blocked write fails immediately instead of waiting for a lock that
    // this same thread holds. The timeout is set to 5000 ms again right after the call.
    sqlite3_busy_timeout(db->lokalDBCon(), 0);
    EXPECT_FALSE(db->saveHeartrateLocalSessionId({beat(140)}, id));
    sqlite3_busy_timeout(db->lokalDBCon(), 5000);
    ASSERT_TRUE(other.exec("ROLLBACK"));
    // The one sample is the 120 stored earlier; the 140 must not turn up once the lock is gone.
    EXPECT_EQ(db->loadHeartrateDataForSession(id).size(), 1u);

    // Any event recorded since the clear fails the test, and its name and first parameter are
    // printed to show where it came from.
    for (const auto& e : events->events()) ADD_FAILURE() << e.name << " " << e.parameters.begin()->second;
}

// Stores rows of three rides in different interleavings and checks that each ride reads back its
// own rows, complete and in order. The cases share one database but make new rides, so the rows of
// earlier cases stay behind as further foreign rows.
TEST_F(DBFixture, ARideReadsExactlyItsOwnRowsInOrderHoweverTheyLieAmongOtherRides) {
    // Which ride each stored row belongs to, in storing order (rides 0, 1, 2).
    struct Case {
        const char* name;
        std::vector<int> rows;
    };
    // Expands runs into one entry per row: {{0, 10}, {1, 100}} becomes ten times 0 followed by a
    // hundred times 1.
    auto repeat = [](std::initializer_list<std::pair<int, int>> runs) {
        std::vector<int> rows;
        for (auto [ride, n] : runs) rows.insert(rows.end(), static_cast<std::size_t>(n), ride);
        return rows;
    };
    std::vector<Case> cases{
        {"alone", repeat({{0, 40}})},
        {"two rides taking turns", [] {
             std::vector<int> r;
             for (int i = 0; i < 60; ++i) r.push_back(i % 2);
             return r;
         }()},
        {"three rides taking turns", [] {
             std::vector<int> r;
             for (int i = 0; i < 60; ++i) r.push_back(i % 3);
             return r;
         }()},
        {"a ride resumed after a long one", repeat({{0, 10}, {1, 100}, {0, 10}, {2, 1}})},
        {"a ride resumed after a short one", repeat({{0, 30}, {1, 20}, {0, 30}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> ids;
        std::vector<KVSessionRef> rides;
        for (int r = 0; r < 3; ++r) {
            rides.push_back(newRide(db));
            ids.push_back(rides.back()->lokalSessionID());
        }
        std::vector<std::vector<int>> expected(3);
        // n numbers the rows of a case across all rides, starting at 1, and is encoded in every
        // sample. Each value read back can therefore be turned into the exact row it came from.
        int n = 0;
        for (int ride : c.rows) {
            ++n;
            const int id = ids[static_cast<std::size_t>(ride)];
            auto p = point(n);
            db->storeGPSPosition(p, id);
            // Every fifth heart-rate sample has no reading: stored, never answered.
            auto h = std::make_shared<KVHeartrate>();
            h->setSessionId(id);
            h->setHeartrate(n % 5 == 0 ? 0 : 100 + n);
            // The unanswered rows carry a signal strength of 9 and all others 0. If row 5 is
            // skipped but its fields linger in the record built for row 6, the 9 gives it away.
            h->setSignalStrength(n % 5 == 0 ? 9.0f : 0.0f);
            h->setDuration(1000 * n);
            db->insertHeartrate(h);
            auto sp = std::make_shared<KVSpeed>();
            sp->setSessionId(id);
            // Halves are exact in a float, so doubling the speed on reading gives back n without
            // rounding.
            sp->setSpeed(0.5f * n);
            sp->setDuration(1000 * n);
            sp->setSourceType(ride == 1 ? 2 : 1);  // only ride 1 has a wheel sensor
            db->insertSpeed(sp);
            expected[static_cast<std::size_t>(ride)].push_back(n);
        }
        for (int r = 0; r < 3; ++r) {
            const int id = ids[static_cast<std::size_t>(r)];
            const auto& want = expected[static_cast<std::size_t>(r)];
            std::vector<int> points, heartrate, heartrateValues, speed;
            for (const auto& p : db->getFullSessionData(id)) points.push_back(p->sessionDurationInMilliseconds() / 1000);
            for (const auto& h : db->loadHeartrateDataForSession(id)) {
                heartrate.push_back(h->duration() / 1000);
                heartrateValues.push_back(h->heartrate() - 100);
                EXPECT_EQ(h->signalStrength(), 0.0f);  // nothing left over from a row passed by
                EXPECT_EQ(h->sessionId(), id);
            }
            for (const auto& s : db->loadSpeedDataForSession(id)) speed.push_back(static_cast<int>(s->speed() * 2));
            // The heart-rate samples with a reading are those whose n is not a multiple of 5. A
            // ride holding rows 1, 3, 5, 7, 9 must answer 1, 3, 7, 9.
            std::vector<int> wantHeartrate;
            for (int v : want)
                if (v % 5 != 0) wantHeartrate.push_back(v);
            EXPECT_EQ(points, want) << "ride " << r;
            EXPECT_EQ(heartrate, wantHeartrate) << "ride " << r;
            EXPECT_EQ(heartrateValues, wantHeartrate) << "ride " << r;
            EXPECT_EQ(speed, want) << "ride " << r;
            auto has = db->sessionHasData(rides[static_cast<std::size_t>(r)]);
            ASSERT_TRUE(has);
            // Only ride 1 stores wheel-sensor speed, and in the first case it has no rows, so both
            // conditions are needed.
            EXPECT_EQ(has->speed, r == 1 && !want.empty()) << "ride " << r;
            EXPECT_EQ(has->location, !want.empty()) << "ride " << r;
        }
        // A read leaves nothing open: what is stored after it is read the next time.
        db->storeGPSPosition(point(999), ids[0]);
        // The extra point lies behind the rows of the other rides, so ride 0 is resumed once more;
        // the first case now has to answer 41 points.
        EXPECT_EQ(db->getFullSessionData(ids[0]).size(), expected[0].size() + 1);
    }
}

// Saving writes the new row id into the photo record, and the upload update then marks both the
// row and the record. The fresh load checks the row, not just the object in memory.
TEST_F(DBFixture, PhotosRoundTripAndUploadMark) {
    auto s = newRide(db);
    auto img = std::make_shared<KVGeoImage>();
    img->setSessionId(s->lokalSessionID());
    img->setWidth(640);
    img->setHeight(480);
    img->setFileSize(12345);
    img->setNote("summit");
    img->setFileName("1600000000.jpg");
    img->setTimestamp(platform::Date{1'600'000'000.5});
    img->setDistance(1500.5f);
    ASSERT_TRUE(db->saveGeoImageData(img));
    EXPECT_EQ(img->imageId(), 1);
    img->setGlobalId(4242);
    db->updateGeoImageDataAfterUpload(img);
    EXPECT_TRUE(img->isUploaded());
    auto list = db->loadGeoImageDataForSession(s->lokalSessionID());
    ASSERT_EQ(list.size(), 1u);
    const auto& b = *list[0];
    EXPECT_TRUE(b.isUploaded());
    EXPECT_EQ(b.globalId(), -1);  // written, never read back
    EXPECT_EQ(b.note(), "summit");
    EXPECT_EQ(b.fileName(), "1600000000.jpg");
    EXPECT_EQ(b.timestamp()->secondsSince1970, 1'600'000'000.5);
    // Checks both sizes at once: 640 * 10000 + 480 = 6400480, which swapped columns would not
    // give.
    EXPECT_EQ(b.width() * 10000 + b.height(), 6400480);
    EXPECT_EQ(b.fileSize(), 12345);
    // A photo saved without a location still comes back with one, at 0, so a null check does not
    // reveal that it was missing.
    ASSERT_TRUE(b.currentLocation());
    EXPECT_EQ(b.currentLocation()->latitude, 0.0);  // saved without a location
    EXPECT_TRUE(db->loadGeoImageDataForSession(99).empty());
}

// Deleting takes the ride row and its positions together or not at all. Samples, photo rows and
// the image file stay and can still be read by the old ride id, which is harmless only as long as
// that id is never given to another ride.
TEST_F(DBFixture, DeletingARideRemovesItsRowAndPositionsAndLeavesItsSamplesAndPhotos) {
    // Points the data directory at the fixture's own directory for this test. The reset sits in
    // the destructor because a failed ASSERT returns early, and the changed path would otherwise
    // carry over into later tests.
    struct DataDir {
        explicit DataDir(const std::string& d) { platform::Paths::setDataDir(d); }
        ~DataDir() { platform::Paths::setDataDir(""); }
    } data(dir.path());
    ASSERT_TRUE(platform::files::createDirectories(KVHelper::getImageDirectory()));
    auto keep = newRide(db);
    // Created second so that it has the highest id. That is the id SQLite would hand out again
    // after the delete if the table did not keep track of ids already used.
    auto gone = newRide(db);
    for (auto& s : {keep, gone}) {
        int id = s->lokalSessionID();
        db->storeGPSPosition(point(1), id);
        auto h = std::make_shared<KVHeartrate>();
        h->setSessionId(id);
        h->setHeartrate(100);
        db->insertHeartrate(h);
        auto c = std::make_shared<KVCadence>();
        c->setSessionId(id);
        db->insertCadence(c);
        auto sp = std::make_shared<KVSpeed>();
        sp->setSessionId(id);
        db->insertSpeed(sp);
        auto img = std::make_shared<KVGeoImage>();
        img->setSessionId(id);
        img->setFileName(std::to_string(id) + ".jpg");
        ASSERT_TRUE(db->saveGeoImageData(img));
        ASSERT_TRUE(platform::files::writeAtomically(KVHelper::getImagePathForFileName(img->fileName()), "jpeg"));
    }
    const int goneId = gone->lokalSessionID();

    // A failed delete keeps the ride and its positions alike.
    {
        RawDB raw(dbFile());
        // Only the deletion of positions is blocked. The ride row must survive too, which holds
        // only if both deletions succeed or fail as one.
        ASSERT_TRUE(raw.exec("CREATE TRIGGER no_delete BEFORE DELETE ON gps_data BEGIN SELECT RAISE(ABORT, 'no'); END"));
    }
    EXPECT_FALSE(db->deleteSession(goneId));
    {
        RawDB raw(dbFile());
        EXPECT_EQ(raw.count("session_data", "session_id = " + std::to_string(goneId)), 1);
        EXPECT_EQ(raw.count("gps_data", "session_id = " + std::to_string(goneId)), 1);
        ASSERT_TRUE(raw.exec("DROP TRIGGER no_delete"));
    }

    ASSERT_TRUE(db->deleteSession(goneId));
    RawDB raw(dbFile());
    // The number beside each table is how many rows of the deleted ride must remain. The kept ride
    // must still have one row in each, which would expose a delete without its ride condition.
    for (const auto& [table, left] : std::vector<std::pair<std::string, int>>{
             {"session_data", 0}, {"gps_data", 0}, {"heartrate", 1}, {"cadence", 1}, {"speed", 1}, {"geoimagedata", 1}}) {
        EXPECT_EQ(raw.count(table, "session_id = " + std::to_string(goneId)), left) << table;
        EXPECT_EQ(raw.count(table, "session_id = " + std::to_string(keep->lokalSessionID())), 1) << table;
    }
    EXPECT_EQ(db->getSessionInfo(goneId)->lokalSessionID(), -1);
    EXPECT_EQ(db->loadHeartrateDataForSession(goneId).size(), 1u);  // still read by its ride id
    EXPECT_EQ(db->loadGeoImageDataForSession(goneId).size(), 1u);
    EXPECT_TRUE(platform::files::exists(KVHelper::getImagePathForFileName(std::to_string(goneId) + ".jpg")));
    // Ride ids are never handed out again: a new ride starts without the left rows.
    auto next = newRide(db);
    EXPECT_GT(next->lokalSessionID(), goneId);
    EXPECT_TRUE(db->loadHeartrateDataForSession(next->lokalSessionID()).empty());
}

// The uploaded mark in memory may change only after the UPDATE succeeded. Otherwise the object
// would claim an upload that the file does not know of, and the two would disagree after a
// restart.
TEST_F(DBFixture, UploadedMarkIsSetOnlyWhenTheFileSaysSo) {
    auto s = newRide(db);
    {
        RawDB raw(dbFile());
        ASSERT_TRUE(raw.exec("CREATE TRIGGER no_update BEFORE UPDATE ON session_data BEGIN SELECT RAISE(ABORT, 'no'); END"));
    }
    db->setTransferStateToUploadedForSession(s);
    // -1 is the record's own default: saving the ride put state 1 in the row but did not copy it
    // into the object.
    EXPECT_EQ(s->transferState(), -1);  // unchanged: the UPDATE failed
    auto img = std::make_shared<KVGeoImage>();
    img->setSessionId(s->lokalSessionID());
    ASSERT_TRUE(db->saveGeoImageData(img));
    {
        RawDB raw(dbFile());
        ASSERT_TRUE(raw.exec("CREATE TRIGGER no_photo BEFORE UPDATE ON geoimagedata BEGIN SELECT RAISE(ABORT, 'no'); END"));
    }
    db->updateGeoImageDataAfterUpload(img);
    EXPECT_FALSE(img->isUploaded());
    {
        RawDB raw(dbFile());
        ASSERT_TRUE(raw.exec("DROP TRIGGER no_update"));
    }
    // The same call on the same record succeeds once the trigger is gone, so a failed attempt can
    // simply be repeated.
    db->setTransferStateToUploadedForSession(s);
    EXPECT_EQ(s->transferState(), 0);
}

// SQLite keeps the last successful insert's row id on the connection, even after a later insert
// fails. Here that id is 1, so an insert that returned it without checking its own result would
// tie new data to the first ride.
TEST_F(DBFixture, AFailedInsertNeverAnswersAnOlderRowId) {
    auto first = newRide(db);
    ASSERT_EQ(first->lokalSessionID(), 1);
    {
        RawDB raw(dbFile());
        // A constraint failure (code 19): the step does not end in done.
        ASSERT_TRUE(raw.exec("CREATE TRIGGER no_insert BEFORE INSERT ON session_data BEGIN SELECT RAISE(ABORT, 'full'); END"));
        ASSERT_TRUE(raw.exec("CREATE TRIGGER no_point BEFORE INSERT ON gps_data BEGIN SELECT RAISE(ABORT, 'full'); END"));
    }
    auto second = std::make_shared<KVSession>();
    db->saveNewSessionForUserID(second, 1);
    EXPECT_EQ(second->lokalSessionID(), -1);
    EXPECT_EQ(db->insertNewSessionForUser(second, 1), -1);
    EXPECT_EQ(db->insertNewManuallyEnteredSessionForUser(second, 1), -1);
    // The ride id 1 is valid, so the false answer comes from the refused row alone.
    EXPECT_FALSE(db->storeGPSPositionsChecked({point(1)}, 1));
    auto h = std::make_shared<KVHeartrate>();
    // No trigger guards this table. The insert must work, which shows that the failures before it
    // left the connection usable.
    EXPECT_TRUE(db->insertHeartrate(h));
    auto general = events->events();
    ASSERT_FALSE(general.empty());
    // Unlike the sample calls, failed ride inserts are reported. The first event belongs to the
    // first failing call and carries the method name and SQLite's result code as text, 19 being a
    // constraint failure.
    EXPECT_EQ(general.front().name, "Error.Database.General");
    EXPECT_EQ(general.front().parameters.at("method"), "saveNewSession:forUserID:");
    EXPECT_EQ(general.front().parameters.at("resultCode"), "19");
}
