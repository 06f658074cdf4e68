// Users and their passwords, routes with tags and traces, competitions.
#include "DBTestSupport.h"
#include "framework/records/Competition.h"
#include "framework/records/KVFRoute.h"
#include "framework/records/KVLoginUserModel.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVUser.h"
#include "framework/records/Voice.h"
#include "platform/MainLoop.h"

namespace {

// Several inputs are chosen to change on the way into the table and back: weight 0 is stored as
// NULL and reads as 0, gender 1 is stored as 0 and reads as not male, and the birthday loses its
// .75 seconds. All logins share one e-mail address, so it is the global id that tells accounts
// apart.
std::shared_ptr<KVLoginUserModel> login(std::int64_t globalId, const std::string& password) {
    auto m = std::make_shared<KVLoginUserModel>();
    m->setGlobalID(globalId);
    m->setEmail("rider@example.org");
    m->setPassword(password);
    m->setFirstName("Ada");
    m->setGender(1);
    m->setWeight(0);
    m->setHeight(170);
    m->setBirthday(platform::Date{315532800.75});
    return m;
}

}  // namespace

TEST_F(DBFixture, LoginCreatesOrFindsTheAccountRowAndKeepsThePasswordOutOfTheFile) {
    // A second user is created and marked as the standard one first, so that the login below has
    // to take the mark away from it.
    std::int32_t other = db->createUserLocal(false);
    ASSERT_TRUE(db->setStdUser(other) == 1);
    // The digit marks are only separators; the id is 40000000001, too large for 32 bits. It must
    // come back whole from the row and appear whole in the key of the secret store.
    std::int32_t id = db->retrieveOrCreateLocalUserAccountForUserModel(login(4'000'000'000'1, "s3cret"));
    ASSERT_GT(id, other);
    EXPECT_EQ(db->getStdUserId(), id);
    RawDB raw(dbFile());
    EXPECT_EQ(raw.column("SELECT std_user FROM user_data ORDER BY user_id"), (std::vector<std::string>{"NO", "YES"}));
    // Without ifnull the NULL weight would turn the whole joined text into NULL and hide the other
    // columns.
    EXPECT_EQ(raw.value("SELECT name || '|' || passwd || '|' || ifnull(weight, 'NULL') || '|' || gender FROM user_data "
                        "WHERE user_id = " + std::to_string(id)),
              "NewRunner||NULL|0");
    // The key is built from the account's global id and not from the local row id, which can be
    // given out again in a new file.
    EXPECT_EQ(secrets->get("database.account.id.40000000001.password"), "s3cret");

    auto u = db->getUserData(id);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->password(), "s3cret");
    EXPECT_EQ(u->weightInKg(), 0.0f);
    EXPECT_FALSE(u->genderIsMale());
    EXPECT_FALSE(u->isLocal());
    EXPECT_EQ(u->globalId(), 4'000'000'000'1u);
    EXPECT_EQ(u->birthday()->secondsSince1970, 315532800.0);  // whole seconds

    // The same account again: found, marked, credentials rewritten.
    EXPECT_EQ(db->retrieveOrCreateLocalUserAccountForUserModel(login(4'000'000'000'1, "n3w")), id);
    EXPECT_EQ(db->getUserData(id)->password(), "n3w");
    EXPECT_EQ(raw.count("user_data"), 2);
    EXPECT_EQ(raw.value("SELECT count(*) FROM user_data WHERE passwd != ''"), "0");

    // The result counts the rows touched, both users, although only one of them carried the mark.
    EXPECT_EQ(db->resetStdUser(), 2);
    EXPECT_EQ(db->getStdUserId(), -1);
    // Marking a user that does not exist changes 0 rows, and there is still no standard user
    // afterwards.
    EXPECT_EQ(db->setStdUser(99), 0);
    EXPECT_EQ(db->getStdUserId(), -1);
    // A negative id gives a null pointer, while an unknown positive id gives a record with default
    // values. Callers have to tell the two apart.
    EXPECT_EQ(db->getUserData(-1), nullptr);
    EXPECT_EQ(db->getUserData(99)->userId(), -1);  // no row: the record's defaults
    EXPECT_EQ(db->getUserIdByEmail("rider@example.org"), id);
    EXPECT_EQ(db->updateGlobalUserIdForUserWithId(5, id), 1);
    EXPECT_EQ(db->getUserIdByGlobalUserId(5), id);
}

TEST_F(DBFixture, ANewAccountNeverFindsAnOldAccountsPassword) {
    // Account A signs in; then the file is made afresh (deleted, or a damaged one replaced).
    const std::int32_t a = db->retrieveOrCreateLocalUserAccountForUserModel(login(11, "a-secret"));
    // The test needs account A in row 1, because B gets row 1 of the new file and the two must
    // collide for the check to mean something.
    ASSERT_EQ(a, 1);
    // The module has to let go of the file before it is deleted. Closing the last connection also
    // lets SQLite clear away its write-ahead log, which belongs to the old file.
    db.reset();
    std::filesystem::remove(dbFile());
    // The same secret store is passed in again, so A's entry outlives the database file, as it
    // would on a device.
    db = std::make_shared<ThreadsafeDBModule>(dir.path(), events, secrets);
    // Account B, signing in without a password of its own, gets row 1 again and no password.
    auto b = login(22, "");
    // login() gives every account the same address. B needs its own, so that nothing but the
    // reused row number links it to A.
    b->setEmail("other@example.org");
    // If passwords were kept by row number, B would now read A's password.
    ASSERT_EQ(db->retrieveOrCreateLocalUserAccountForUserModel(b), 1);
    EXPECT_EQ(db->getUserData(1)->password(), "");
    // A's password went with A's row.
    EXPECT_FALSE(secrets->get("database.account.id.11.password"));

    // An account without a server id is known by its e-mail; a new e-mail is a new account.
    const std::int32_t c = db->createUserLocal(false);
    ASSERT_TRUE(db->updateUserWithEmailAndPasswordIsFacebookUser(c, "Mail@Example.org", "c-secret", false));
    EXPECT_EQ(secrets->get("database.account.email.mail@example.org.password"), "c-secret");
    // The change of address writes the password under the new key and must remove the entry under
    // the old one.
    ASSERT_TRUE(db->updateUserWithEmailAndPasswordIsFacebookUser(c, "new@example.org", "c-new", false));
    EXPECT_EQ(db->getUserData(c)->password(), "c-new");
    EXPECT_FALSE(secrets->get("database.account.email.mail@example.org.password"));
    // The password follows the account to its server id.
    EXPECT_EQ(db->updateGlobalUserIdForUserWithId(33, c), 1);
    EXPECT_EQ(db->getUserData(c)->password(), "c-new");
    EXPECT_EQ(secrets->get("database.account.id.33.password"), "c-new");
}

TEST_F(DBFixture, CredentialsThatCannotBeKeptAreRefused) {
    // No such user: nothing changes and no password is stored for it.
    EXPECT_FALSE(db->updateUserWithEmailAndPasswordIsFacebookUser(99, "ghost@example.org", "pw", false));
    EXPECT_FALSE(secrets->get("database.account.email.ghost@example.org.password"));

    // A secret store that cannot be written: the login fails, and leaves no account behind.
    secrets->setFailWrites(true);
    // The new row and its password succeed or fail together: the call answers -1, and the lookup
    // by global id finds no row left behind.
    EXPECT_EQ(db->retrieveOrCreateLocalUserAccountForUserModel(login(44, "pw")), -1);
    EXPECT_EQ(db->getUserIdByGlobalUserId(44), -1);
    secrets->setFailWrites(false);
    // The same login works as soon as the store can be written, so the failed attempt left nothing
    // in its way.
    const std::int32_t id = db->retrieveOrCreateLocalUserAccountForUserModel(login(44, "pw"));
    ASSERT_GT(id, 0);
    secrets->setFailWrites(true);
    // For an account that already exists, a password that cannot be stored also fails the login,
    // and the checks below show the old e-mail and password still in place.
    EXPECT_EQ(db->retrieveOrCreateLocalUserAccountForUserModel(login(44, "changed")), -1);
    EXPECT_FALSE(db->updateUserWithEmailAndPasswordIsFacebookUser(id, "x@example.org", "changed", false));
    EXPECT_EQ(db->getUserData(id)->email(), "rider@example.org");  // rolled back with the password
    secrets->setFailWrites(false);
    EXPECT_EQ(db->getUserData(id)->password(), "pw");
}

TEST_F(DBFixture, LocalUserIsCreatedOnceWithDefaultsAndOwnsOfflineRides) {
    // The clock is set to a fixed time in milliseconds, because the default birthday is worked out
    // from the current time.
    platform::MainLoop::main().reset(1'600'000'000'000);
    EXPECT_EQ(db->numberOfSessionsWithNoGlobalUser(), 0);  // creates the offline user
    auto local = db->getLocalUser();
    ASSERT_TRUE(local);
    EXPECT_TRUE(local->isLocal());
    EXPECT_EQ(local->weightInKg(), 75.0f);
    EXPECT_EQ(local->heightInCm(), 180.0f);
    EXPECT_TRUE(local->genderIsMale());
    // The clock's 1600000000000 ms are 1600000000 s. Less 946080000 s, which is 30 times 365 days,
    // this gives 653920000.
    EXPECT_EQ(local->birthday()->secondsSince1970, 1'600'000'000.0 - 946080000.0);
    // Asking again must find the same offline user and not create another.
    EXPECT_EQ(db->getLocalUser()->userId(), local->userId());
    auto ride = std::make_shared<KVSession>();
    // Saving writes the new session id into the ride, and the comparison with the account's
    // session list below uses it.
    db->saveNewSessionForUserID(ride, local->userId());
    EXPECT_EQ(db->numberOfSessionsWithNoGlobalUser(), 1);
    std::int32_t account = db->createUserLocal(false);
    // Rides recorded offline are handed over to the account, which afterwards lists exactly this
    // one.
    EXPECT_TRUE(db->updateSessionsMissingAUserSetUser(account));
    EXPECT_EQ(db->getSessionIDsFromUser(account), (std::vector<std::int32_t>{ride->lokalSessionID()}));

    local->setWeightInKg(68.5f);
    local->setFirstname("Bo");
    EXPECT_TRUE(db->updateUserData(local));
    EXPECT_EQ(db->getUserData(local->userId())->weightInKg(), 68.5f);
    EXPECT_EQ(db->getUserData(local->userId())->firstname(), "Bo");
}

class DBRouteFixture : public DBFixture {
protected:
    void SetUp() override {
        // The base SetUp creates db, so it has to run before the user source can be set on it.
        DBFixture::SetUp();
        user = std::make_shared<KVUser>();
        user->setUserId(7);
        // The source is asked when the database needs the current user. It reads the member at
        // that moment, so a test that assigns another user changes the answer without setting the
        // source again.
        db->setCurrentUserSource([this] { return user; });
    }
    // Builds an unsaved route that is bookmarked and used but not owned, so a mix-up of the three
    // lists would show. No bookmark date or own rating is set, which lets the round trip check how
    // missing values read back.
    std::shared_ptr<KVFRoute> route(const std::string& globalId) {
        auto r = KVFRoute::createTemporaryEntity();
        r->setGlobalRouteId(globalId);
        r->setName("Lake loop");
        r->setDistance(42000);
        r->setElevationGain(350);
        r->setStartLocation({47.8, 13.04});
        r->setEndLocation({47.81, 13.05});
        r->setCommunityRating(4.5f);
        r->setEncodedTrace("_p~iF~ps|U");
        r->setIsBookmarked(true);
        r->setIsUsed(true);
        r->setUpdatedAt(platform::Date{1'500'000'000.5});
        r->setTagKeys({"asphalt", "fun"});
        r->setBinaryGPSTraceData({0, 0, 0, 1, 9, 9});
        return r;
    }
    std::shared_ptr<KVUser> user;
};

TEST_F(DBRouteFixture, RouteWithTagsRoundTripsIntoItsLists) {
    auto r = route("abc");
    db->saveNewRoute(r);
    // Saving writes the new row's id into the record. The later calls for tags, trace and deletion
    // are made with this same kind of saved record.
    ASSERT_EQ(r->routeId(), 1);
    KVRouteList bookmarked, owned, used;
    // The route lands in each list whose flag it has, and the returned list holds it once: two
    // lists with one entry each, but one route in all.
    auto all = db->loadBookmarkedRoutesOwnedRoutesUsedRoutesForUser(bookmarked, owned, used, user);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(bookmarked.size(), 1u);
    EXPECT_EQ(owned.size(), 0u);
    EXPECT_EQ(used.size(), 1u);
    const auto& b = *all[0];
    EXPECT_EQ(b.globalRouteId(), "abc");
    EXPECT_EQ(b.name(), "Lake loop");
    EXPECT_EQ(b.distance(), 42000);
    EXPECT_EQ(b.startLocation(), (KVFRouteCoordinate{47.8, 13.04}));
    EXPECT_EQ(b.endLocation(), (KVFRouteCoordinate{47.81, 13.05}));
    EXPECT_EQ(b.communityRating(), 4.5f);
    EXPECT_EQ(b.ownRating(), -1);
    EXPECT_EQ(b.encodedTrace(), "_p~iF~ps|U");
    // Unlike a user's birthday, a route's date keeps its fraction of a second.
    EXPECT_EQ(b.updatedAt()->secondsSince1970, 1'500'000'000.5);
    EXPECT_EQ(b.bookmarkedAt()->secondsSince1970, 0.0);  // a missing date reads as 1970
    EXPECT_EQ(b.tagKeys(), (std::vector<std::string>{"asphalt", "fun"}));
    // A route counts its tags as changed right after loading, so updating it would write the tags
    // again unless the flag is cleared first.
    EXPECT_TRUE(b.tagKeysArrayIsDirty());
    EXPECT_TRUE(b.binaryGPSTraceData().empty());  // the list read leaves the trace out
    // The trace has to be fetched by its own call; a route from the list does not carry it.
    EXPECT_EQ(db->binaryGPSTraceDataForRoute(all[0]), (platform::Bytes{0, 0, 0, 1, 9, 9}));

    // Another user sees nothing.
    auto stranger = std::make_shared<KVUser>();
    stranger->setUserId(8);
    EXPECT_TRUE(db->loadBookmarkedRoutesOwnedRoutesUsedRoutesForUser(bookmarked, owned, used, stranger).empty());

    auto found = db->routeForGlobalRouteId("abc");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->routeId(), 1);
    EXPECT_EQ(db->routeForGlobalRouteId("nope"), nullptr);
}

TEST_F(DBRouteFixture, UpdateRewritesTagsOnlyWhenChangedAndTraceSeparately) {
    auto r = route("abc");
    db->saveNewRoute(r);
    // The flag is cleared by hand, so the first update has only the new name to write.
    r->setTagKeysArrayIsDirty(false);
    r->setName("Renamed");
    db->updateRoute(r);
    // Setting the tags marks them as changed. The second update then replaces both old tags with
    // the one new tag and clears the flag.
    r->setTagKeys({"steep"});
    db->updateRoute(r);
    EXPECT_FALSE(r->tagKeysArrayIsDirty());
    EXPECT_EQ(db->tagIdsForRoute(r), (std::vector<std::string>{"steep"}));
    EXPECT_EQ(db->routeForGlobalRouteId("abc")->name(), "Renamed");
    // The list update never touches the trace; the trace write does.
    EXPECT_TRUE(db->binaryGPSTraceDataForRoute(r).has_value());
    // An empty trace is stored as NULL and reads back as no value, not as an empty block of bytes.
    r->setBinaryGPSTraceData({});
    db->updateRouteGPSTrace(r);
    EXPECT_FALSE(db->binaryGPSTraceDataForRoute(r).has_value());
    RawDB raw(dbFile());
    EXPECT_EQ(raw.value("SELECT ifnull(binaryGPSTraceData, 'NULL') FROM routes"), "NULL");
    auto unsaved = route("x");
    // Route id 0 means the route has no row yet, and the call must return quietly.
    unsaved->setRouteId(0);
    db->updateRouteGPSTrace(unsaved);  // nothing to write to
}

TEST_F(DBRouteFixture, DeleteBindsTheServerIdAndClearsRideReferences) {
    // A server id that would end the statement if it were written into the text.
    const std::string hostile = "x' OR '1'='1";
    auto r = route(hostile);
    db->saveNewRoute(r);
    auto keep = route("keep");
    db->saveNewRoute(keep);
    // Two rides are stored, session 1 on the route to be deleted and session 2 on the one to keep.
    // The ride is saved first to get its id, and the route reference is written by the update.
    for (const std::string& ref : {hostile, std::string("keep")}) {
        auto s = std::make_shared<KVSession>();
        db->saveNewSessionForUserID(s, 7);
        s->setGlobalRouteId(ref);
        db->updateSession(s);
    }
    // Deleting has to reach three tables: the route's own row, its tags, and the rides that refer
    // to it by server id. The rides themselves stay.
    db->deleteRoute(r);
    RawDB raw(dbFile());
    // Pasted into the text, the id would make a condition that is true for every row, and session
    // 2 would lose its reference as well.
    EXPECT_EQ(raw.column("SELECT ifnull(globalRouteId, 'NULL') FROM session_data ORDER BY session_id"),
              (std::vector<std::string>{"NULL", "keep"}));
    EXPECT_EQ(raw.column("SELECT globalRouteId FROM routes"), (std::vector<std::string>{"keep"}));
    EXPECT_EQ(raw.count("RouteHasTags"), 2);  // only the kept route's tags
    // A stored ride with a route reads back with that route.
    auto ride = db->getSessionInfo(2);
    // Checking both pointers first stops the test before the next line would read through a null
    // one.
    ASSERT_TRUE(ride && ride->route());
    EXPECT_EQ(ride->route()->name(), "Lake loop");
}

TEST_F(DBRouteFixture, AFailedTagKeepsTheRouteAndItsEarlierTagsAFailedRouteRowLeavesNothing) {
    {
        RawDB raw(dbFile());
        // RAISE(ABORT) undoes only the statement that failed and leaves an open transaction open.
        // How much of the save is kept or undone is therefore up to the database module, which is
        // what this test pins down.
        ASSERT_TRUE(raw.exec("CREATE TRIGGER no_tag BEFORE INSERT ON RouteHasTags WHEN NEW.tagKey = 'bad' "
                             "BEGIN SELECT RAISE(ABORT, 'no'); END"));
        ASSERT_TRUE(raw.exec("CREATE TRIGGER no_route BEFORE INSERT ON Routes WHEN NEW.name = 'refused' "
                             "BEGIN SELECT RAISE(ABORT, 'no'); END"));
    }
    // On its own, and inside a block of the caller's that is already open.
    for (const bool inBlock : {false, true}) {
        SCOPED_TRACE(inBlock);
        // The rows of the first pass stay in the file, so the suffix keeps the global ids of the
        // second pass apart from them.
        const std::string suffix = inBlock ? "-block" : "";
        auto tagged = route("tagged" + suffix);
        // The refused tag stands in the middle: asphalt is written before it and stays, while fun
        // after it is not written.
        tagged->setTagKeys({"asphalt", "bad", "fun"});
        auto refused = route("refused" + suffix);
        refused->setName("refused");
        auto save = [&] {
            db->saveNewRoute(tagged);
            db->saveNewRoute(refused);
        };
        if (inBlock)
            ASSERT_TRUE(db->runInTransaction([&] {
                save();
                return true;
            }));
        else
            save();
        ASSERT_GT(tagged->routeId(), 0);
        // The record of the refused route keeps id 0, which is how a caller can tell that it was
        // not saved.
        EXPECT_EQ(refused->routeId(), 0);
        RawDB raw(dbFile());
        EXPECT_EQ(raw.column("SELECT globalRouteId FROM routes WHERE routeId = " + std::to_string(tagged->routeId())),
                  (std::vector<std::string>{"tagged" + suffix}));
        EXPECT_EQ(raw.column("SELECT tagKey FROM RouteHasTags WHERE routeId = " + std::to_string(tagged->routeId())),
                  (std::vector<std::string>{"asphalt"}));
        EXPECT_EQ(raw.count("routes", "name = 'refused'"), 0);
        EXPECT_EQ(sqlite3_get_autocommit(db->lokalDBCon()), 1);  // no transaction left open
    }
    RawDB raw(dbFile());
    // One asphalt tag from each of the two passes.
    EXPECT_EQ(raw.count("RouteHasTags"), 2);
}

TEST_F(DBFixture, CompetitionsRoundTripKeepingWholeServerIds) {
    auto c = std::make_shared<Competition>();
    // 3000000000 does not fit a signed 32-bit number, and the 9000000000 below does not fit 32
    // bits at all. Either would come back changed if it were narrowed on the way.
    c->setGlobalId(3'000'000'000ull);
    c->setCreatorUserId(9'000'000'000ull);
    c->setLocalUserId(4);
    c->setActive(true);
    // The fraction is dropped on saving, so 10.9 reads back as 10.
    c->setStartTime(platform::Date{10.9});
    c->setCreatorFullName("Eve");
    c->setDuration(3600);
    EXPECT_TRUE(db->saveCompetitions({c}));
    // An empty list is a success with nothing to write.
    EXPECT_TRUE(db->saveCompetitions({}));
    // Saving writes the local id into the caller's record, which is later passed to
    // updateCompetition.
    EXPECT_EQ(c->localId(), 1u);
    auto list = db->loadCompetitionsForLocalUserId(4);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->globalId(), 3'000'000'000ull);
    EXPECT_EQ(list[0]->creatorUserId(), 9'000'000'000ull);
    EXPECT_TRUE(list[0]->active());
    EXPECT_EQ(list[0]->startTime()->secondsSince1970, 10.0);
    EXPECT_EQ(list[0]->creatorFullName(), "Eve");
    EXPECT_EQ(list[0]->duration(), 3600);
    c->setRank(2);
    EXPECT_TRUE(db->updateCompetition(c));
    EXPECT_EQ(db->loadCompetitionsForLocalUserId(4)[0]->rank(), 2);
    EXPECT_TRUE(db->loadCompetitionsForLocalUserId(5).empty());
    EXPECT_TRUE(db->deleteAllCompetitionForLocalUserId(4));
    EXPECT_TRUE(db->loadCompetitionsForLocalUserId(4).empty());
}

TEST_F(DBFixture, VoiceDownloadAndUpdateMarks) {
    auto voices = db->allVoices();
    // Voices come sorted by system name, de1, de2, en1, en2, es1, so index 4 is es1, which is not
    // available locally in a new file.
    auto es1 = voices[4];
    ASSERT_EQ(es1->systemName(), "es1");
    db->setVoiceLocallyAvailable(es1);
    EXPECT_TRUE(es1->isAvailableLocally());
    db->updatedVoiceToVersion(es1, 5);
    EXPECT_EQ(es1->version(), 3);  // the record keeps its version; the row has the new one
    EXPECT_EQ(db->allVoices()[4]->version(), 5);
    // Writing the new version must not clear the mark that the voice is available.
    EXPECT_TRUE(db->allVoices()[4]->isAvailableLocally());
}

TEST_F(DBFixture, AltitudeCacheFindsNearbyEntriesAndForgetsOldOnes) {
    auto& loop = platform::MainLoop::main();
    loop.reset(1'600'000'000'000);
    // The altitude comes first, then longitude 14 and latitude 48. The lookups below pass the
    // position in the same order, longitude before latitude.
    db->saveAltitudeFromLongitudeLatitude(512, 14.0, 48.0);
    // A position 0.0004 degrees away in both directions still finds the entry, while 0.0005 in
    // latitude alone is too far and gives the undefined value.
    EXPECT_EQ(db->getAltitudeFromLongitudeAltitude(14.0004, 48.0004), 512);
    EXPECT_EQ(db->getAltitudeFromLongitudeAltitude(14.0, 48.0005), DBModule::kUndefinedAltitude);
    RawDB raw(dbFile());
    // Only the lookup that found the entry raised its counter; the miss did not.
    EXPECT_EQ(raw.value("SELECT get_counter FROM elevation_data"), "1");
    // The clock moves on by 61 days. The LL keeps the product, 5270400000 ms, from overflowing a
    // 32-bit int.
    loop.reset(1'600'000'000'000 + 61LL * 86400 * 1000);
    // The entry was last used 61 days ago by this clock, which is old enough for it to be removed.
    db->reduceAltitudeCache();
    EXPECT_EQ(raw.count("elevation_data"), 0);
}
