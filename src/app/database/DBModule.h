#pragma once
// The ride database: one SQLite file ("database.sqlite3" in the documents folder) with rides,
// positions, sensor samples, photos, users, workouts, competitions, voices and routes. One
// connection; every storage operation runs through perform(), which the shared
// ThreadsafeDBModule puts on one serial queue.
#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <optional>
#include <vector>

#include "app/database/DBStatement.h"
#include "app/database/DBUsageEventSink.h"
#include "app/database/DBWrite.h"
#include "framework/core/KVStorageDelegate.h"

class DBPasswordStore;
class KVLoginUserModel;

class DBModule : public KVStorageDelegate {
public:
    static constexpr const char* kFileName = "database.sqlite3";

    // The shared object (a ThreadsafeDBModule on the file in the documents folder), created once.
    static std::shared_ptr<DBModule> globalDBModule();
    // Where globalDBModule() opens its file and reports its failures (the analytics package
    // unless set); set before the first call.
    static void setDefaultDirectory(const std::string& directory);
    static void setDefaultUsageEventSink(std::shared_ptr<DBUsageEventSink> sink);
    // Puts `db` in the shared object's place (tests of a start on a given file); answers the
    // one it replaces.
    static std::shared_ptr<DBModule> replaceGlobalForTesting(std::shared_ptr<DBModule> db);
    // The journal mode connections open with ("WAL" unless set; benchmarks compare "DELETE").
    static void setJournalMode(const std::string& mode);

    // Opens (creating when missing) "database.sqlite3" in the folder and creates what is missing.
    // Passwords go to `passwords` (the platform's secret store when null).
    explicit DBModule(const std::string& directory, std::shared_ptr<DBUsageEventSink> sink = nullptr,
                      std::shared_ptr<DBPasswordStore> passwords = nullptr);
    virtual ~DBModule();
    DBModule(const DBModule&) = delete;
    DBModule& operator=(const DBModule&) = delete;

    // Connection.
    sqlite3* lokalDBCon() const { return db_; }
    void setLokalDBCon(sqlite3* db) { db_ = db; }
    sqlite3* getNewDBConnection();  // failures reported
    std::string getDatabaseFilePath() const { return path_; }
    void initDB();
    // Where a file that was no database, or a damaged one, was set aside when it was opened (a
    // new, empty one took its place); empty when none was.
    const std::string& damagedFileKeptAs() const { return keptAs_; }
    // Why no ride can be written, as found when the file was opened (the file system's own
    // words: a read-only file or folder, a folder in the file's place); empty when they can. A
    // disk without room is none of these: what it kept from being made is made once there is
    // room, and a ride refused meanwhile names it (newSessionFailureReason).
    const std::string& cannotWriteReason() const override { return cannotWrite_; }
    // Damage inside the file that a statement met after it was opened (SQLITE_CORRUPT or
    // SQLITE_NOTADB), whatever the operation made of its failure; 0 while none was. Nothing is set
    // aside for it: the rides stay where they are. The first is told once, on the main thread, by
    // kNotifyDatabaseDamaged with the file ("file").
    int damageMet() const { return damageMet_.load(); }
    static constexpr const char* kNotifyDatabaseDamaged = "kNotifyDatabaseDamaged";

    // Tables, in the order initDB creates them.
    bool createGPSDataTable();
    bool createSessionDataTable();
    bool createTrackDataTable();
    bool createUserDataTable();
    bool createElevationDataTable();
    bool createWorkoutIntervalTable();
    bool createWorkoutTable();
    bool createCompetitionTable();
    bool createGeoimagedataTable();
    bool createHeartrateTable();
    bool createVoiceTable();
    bool createCadenceTable();
    bool createSpeedTable();
    bool createRouteTables();
    // Adds every column of the current schema that an existing table lacks; true when all exist.
    bool ensureCurrentColumns();

    // Schema upgrades (each true when the database has what the step brings).
    bool updateFromV1ToV2();
    bool updateFromV2ToV3();
    bool updateFromV3ToV4();
    bool updateFromV5ToV6();
    bool updateFromV6ToV7();
    bool updateFromV7ToV8();
    bool updateFromV9ToV10();
    // Runs the database steps from `storedVersion` to the current one; true when all succeeded.
    bool upgradeDatabaseFromVersion(int storedVersion);

    // Transactions. begin/commit/rollback act on the shared connection as they are; other
    // callers' statements can land between them. runInTransaction runs `body` as one block on
    // the queue: committed when it answers true, rolled back otherwise (a savepoint when a
    // transaction is already open). Answers whether the work was committed. Once SQLite has
    // rolled a block's transaction back by itself (a full disk met by a spill of the page cache
    // or by the commit), no statement runs until the block ends, blocks inside it included, and
    // the block answers failure whatever `body` answered: its code in `failure`, the disk's words
    // in lastWriteFailureReason. beginTransaction opens such a block, until commit or rollback.
    bool beginTransaction();
    bool commitTransaction();
    bool rollbackTransaction();
    // A failure to begin or commit is reported under `method` (null: not reported), and its
    // code left in `failure` when given.
    bool runInTransaction(const std::function<bool()>& body, const char* method = "runInTransaction",
                          int* failure = nullptr);

    // Prepares, steps once and finalizes; failures are reported, not answered.
    void executeStatement(std::string_view sql, const char* method = "executeStatement:");
    // Steps once; a result other than row or done becomes a usage event naming `method`.
    int sqlite3Step(DBStatement& statement, const char* method);
    bool booleanSqlite3Step(DBStatement& statement, const char* method);

    DBUsageEventSink* usageEventSink() const { return sink_.get(); }

    // Writes of rides that failed (a full disk, a write error). A running ride whose point, sample
    // or save could not be stored stores nothing more: what storage holds of it is the ride up
    // to that moment, whole. The update of a ride that is not running (its end above all) is
    // given the room kept beside the database (reservePath) when the disk has none left, and
    // when it still cannot be written it is kept and written before the next operation that
    // gets its turn - until then getActiveSessionId does not answer that ride. Each failure is
    // told once on the main thread ("kNotifyStorageFailedForSession").
    std::optional<KVStorageWriteFailure> writeFailureOfSession(std::int32_t sessionId) override;
    // Why the last statement that failed failed, in the system's words ("No space left on
    // device", a folder that cannot be written, ...): what a screen tells its rider when a write
    // it asked for answered failure. Tables a full disk kept from being made give their own
    // cause. Empty while nothing failed.
    std::string lastWriteFailureReason() override;
    static constexpr std::int64_t kReserveBytes = 64 * 1024;
    std::string reservePath() const { return path_ + ".reserve"; }

    // Grouped writes: the points, samples and periodic saves of a running ride (storeGPSPosition,
    // insertHeartrate, insertCadence, insertSpeed, updateSession of an active ride) are handed
    // over without waiting for the disk where a queue groups them (ThreadsafeDBModule). Waits
    // until every write handed over so far is committed; every other operation does so first
    // anyway. Here each write is committed before its call returns.
    virtual void flushPendingWrites() {}

    // ---- workouts and intervals ----
    static constexpr std::int32_t kUndefinedAltitude = -32768;

    // ---- ride rows ----
    void saveNewSessionForUserID(const KVSessionRef& session, std::int32_t userId) override;
    std::string newSessionFailureReason() override;
    bool updateSessionWithWorkoutAndSportType(std::int32_t sessionId, std::int32_t workoutId,
                                              std::int32_t sportType) override;
    bool updateGlobalSessionID(std::int32_t sessionId, std::int64_t globalSessionId) override;
    // A running ride's save is a grouped write; any other ride (the close of a ride above all) is
    // committed, after everything handed over before it, when the call returns, or kept until
    // it can be (see writeFailureOfSession).
    void updateSession(const KVSessionRef& session) override;
    bool updateSessionChecked(const KVSessionRef& session);  // committed on return, answering success
    void updateAdditionalSessionInfo(const KVSessionRef& session) override;
    bool updateAdditionalSessionInfoChecked(const KVSessionRef& session);
    void setTransferStateToUploadedForSession(const KVSessionRef& session) override;
    void updateLiveTrackingDataForSession(const KVSessionRef& session) override;
    void updateUserForSession(const KVUserRef& user, const KVSessionRef& session) override;
    // The ride with its positions, in one transaction; its samples and photos are left.
    bool deleteSession(std::int32_t sessionId) override;
    std::int32_t numberOfSessionsWithNoGlobalUser();
    bool updateSessionsMissingAUserSetUser(std::int32_t userId);
    bool updateSessionsSetUser(std::int32_t userId);
    void saveSessionTumbnail(std::int32_t sessionId, const std::vector<std::uint8_t>& png);
    std::optional<std::vector<std::uint8_t>> loadSessionThumbnail(std::int32_t sessionId);

    // ---- ride queries ----
    // An unfinished ride, not one whose end is waiting to be written.
    std::int32_t getActiveSessionId() override;
    std::vector<std::int32_t> getSessionIDsFromUser(std::int32_t userId) override;
    // A record with lokalSessionID -1 when there is no such ride; null when the read failed.
    KVSessionRef getSessionInfo(std::int32_t sessionId) override;
    std::vector<std::shared_ptr<KVLocation>> getFullSessionData(std::int32_t sessionId) override;
    std::size_t countOfSessionData(std::int32_t sessionId) override;
    std::vector<std::int32_t> getSessionIDs();
    // The history list in one call: the rides of `ids`, in that order (null where a read failed).
    std::vector<KVSessionRef> getSessionInfos(const std::vector<std::int32_t>& ids);
    // The history list in one statement: the user's rides (every ride for nullopt), newest start
    // first, as getSessionInfo reads them.
    std::vector<KVSessionRef> getSessionInfosFromUser(std::optional<std::int32_t> userId);
    std::vector<std::int64_t> getGlobalSessionIDsForUser(std::int32_t userId);
    std::vector<std::int32_t> getNonManuallyEnteredSessionIDs();
    std::int32_t getIdForLatestSession();
    std::int32_t getSessionIdForGlobalSessionId(std::int64_t globalSessionId);
    bool isSessionSavedLocallyForUser(std::int64_t globalSessionId);
    // The local id of the current rider's ride with that server id (above 0), or -1.
    std::int32_t sessionIdForGlobalSessionIdOfCurrentUser(std::int64_t globalSessionId);
    std::int32_t insertNewSessionForUser(const KVSessionRef& session, std::int32_t userId);
    // True when the current rider's ride with that server id took the downloaded figures.
    bool updateSessionByGlobalSessionId(const KVSessionRef& session);
    std::int32_t insertNewManuallyEnteredSessionForUser(const KVSessionRef& session, std::int32_t userId);

    // ---- positions and the altitude cache ----
    // A grouped write.
    void storeGPSPosition(const std::shared_ptr<KVLocation>& location, std::int32_t sessionId) override;
    void storeGPSPositions(const std::vector<std::shared_ptr<KVLocation>>& points, std::int32_t sessionId);
    // The same, answering whether every point was stored.
    bool storeGPSPositionsChecked(const std::vector<std::shared_ptr<KVLocation>>& points, std::int32_t sessionId);
    // A downloaded ride's positions, the ride then marked uploaded; true when both were stored.
    bool insertGPSTracesIntoDBGpsDataArray(const KVSessionRef& session,
                                           const std::vector<std::shared_ptr<KVLocation>>& points);
    bool deleteGPSDataFromSession(std::int32_t sessionId);
    std::int32_t getTransferStatusFromSession(std::int32_t sessionId);
    std::optional<std::vector<std::shared_ptr<KVLocation>>> getAnalysisDataForSession(std::int32_t sessionId);
    // Kept for callers of the older storage interface; the track table they would use stays
    // empty, so these answer nothing (0 or nullopt) and write nothing.
    std::optional<std::vector<std::shared_ptr<KVLocation>>> getAnalysisDataForSession(std::int32_t sessionId,
                                                                                      std::int32_t, std::int32_t);
    std::int32_t createNewTrack(const std::string& name, const std::string& description, double distance);
    std::optional<std::vector<std::int32_t>> getTrackIDsNearCurrentPosition(float latitude, float longitude);
    std::int32_t getTrackIDByName(const std::string& name);
    std::int32_t getAltitudeFromLongitudeAltitude(double longitude, double latitude);
    void updateElevationWithIDGetCounter(std::int64_t elevationId, double counter);
    void saveAltitudeFromLongitudeLatitude(std::int32_t altitude, double longitude, double latitude);
    void reduceAltitudeCache();

    // ---- sensor samples ----
    // Grouped writes: true when stored, or handed over to the queue (its failures are reported).
    bool insertHeartrate(const std::shared_ptr<KVHeartrate>& sample) override;
    bool insertCadence(const std::shared_ptr<KVCadence>& sample) override;
    bool insertSpeed(const std::shared_ptr<KVSpeed>& sample) override;
    bool saveHeartrateLocalSessionId(const std::vector<std::shared_ptr<KVHeartrate>>& list, std::int32_t sessionId);
    bool saveCadenceLocalSessionId(const std::vector<std::shared_ptr<KVCadence>>& list, std::int32_t sessionId);
    bool saveSpeedLocalSessionId(const std::vector<std::shared_ptr<KVSpeed>>& list, std::int32_t sessionId);
    bool deleteHeartrateDataFromSession(std::int32_t sessionId);
    bool deleteCadenceDataFromSession(std::int32_t sessionId);
    bool deleteSpeedDataFromSession(std::int32_t sessionId);
    std::vector<std::shared_ptr<KVHeartrate>> loadHeartrateDataForSession(std::int32_t sessionId) override;
    std::vector<std::shared_ptr<KVCadence>> loadCadenceDataForSession(std::int32_t sessionId) override;
    std::vector<std::shared_ptr<KVSpeed>> loadSpeedDataForSession(std::int32_t sessionId) override;
    std::optional<KVSessionHasData> sessionHasData(const KVSessionRef& session) override;
    void saveNewStepForSessionID(const std::shared_ptr<KVStep>&, std::int32_t) override {}

    // ---- photos ----
    bool saveGeoImageData(const std::shared_ptr<KVGeoImage>& image);
    std::vector<std::shared_ptr<KVGeoImage>> loadGeoImageDataForSession(std::int32_t sessionId) override;
    void updateGeoImageDataAfterUpload(const std::shared_ptr<KVGeoImage>& image) override;

    // ---- users ----
    // The writes of an account answer why one failed in `why` when given: the system's words (a
    // full disk, a read-only folder), or the secret store's for a password.
    std::int32_t retrieveOrCreateLocalUserAccountForUserModel(const std::shared_ptr<KVLoginUserModel>& model,
                                                              std::string* why = nullptr);
    std::int32_t getUserIdByGlobalUserId(std::int64_t globalId);
    std::int32_t getUserIdByEmail(const std::string& email);
    std::int32_t resetStdUser();
    std::int32_t setStdUser(std::int32_t userId);
    std::int32_t getStdUserId();
    KVUserRef getUserData(std::int32_t userId);
    std::int32_t createLocalUser();
    std::int32_t createUserLocal(bool isLocal);
    KVUserRef getLocalUser();
    bool updateUserData(const KVUserRef& user, std::string* why = nullptr);
    bool updateUserWithEmailAndPasswordIsFacebookUser(std::int32_t userId, const std::string& email,
                                                      const std::string& password, bool isFacebookUser,
                                                      std::string* why = nullptr);
    std::int32_t updateGlobalUserIdForUserWithId(std::int64_t globalId, std::int32_t userId);
    std::shared_ptr<KVLoginUserModel> userModelFromCurrentUser();
    void updateLastRouteSyncCompletedAtForUser(const KVUserRef& user) override;

    // ---- routes ----
    void saveNewRoute(const KVRouteRef& route) override;
    void updateRoute(const KVRouteRef& route) override;
    void deleteRoute(const KVRouteRef& route) override;
    KVRouteList loadBookmarkedRoutesOwnedRoutesUsedRoutesForUser(KVRouteList& bookmarked, KVRouteList& owned,
                                                                 KVRouteList& used, const KVUserRef& user) override;
    KVRouteRef routeForGlobalRouteId(const std::string& globalRouteId) override;
    std::optional<platform::Bytes> binaryGPSTraceDataForRoute(const KVRouteRef& route) override;
    void updateRouteGPSTrace(const KVRouteRef& route) override;
    // A route write that fails (a full disk, a read-only folder) is counted and told on the main
    // thread ("kNotifyStorageFailedForRoute") with the system's reason.
    std::uint64_t routeWriteFailureCount() override { return routeWriteFailures_.load(); }
    std::vector<std::string> tagIdsForRoute(const KVRouteRef& route);
    bool insertTagsForRoute(const KVRouteRef& route);
    void deleteAllTagsForRoute(const KVRouteRef& route);

    // ---- training plans: no table holds them; their module never runs ----
    bool updateWorkoutGlobalSessionId(const std::shared_ptr<Workout>&) override { return false; }
    std::vector<std::shared_ptr<KVTrainingPlan>> loadLocalTrainingPlans(std::int32_t) override { return {}; }
    std::vector<std::shared_ptr<KVTrainingDay>> loadTrainingDays(const std::shared_ptr<KVTrainingPlan>&) override {
        return {};
    }
    void insertTrainingPlan(const std::shared_ptr<KVTrainingPlan>&) override {}
    void insertWorkoutIntervalConstraints(const std::shared_ptr<KVWorkoutIntervalItem>&) override {}
    void updateTrainingPlanAccomplishedAtAccomplishedAt(std::int64_t, std::int64_t) override {}
    void updateTrainingDayAccomplishedAt(const std::shared_ptr<KVTrainingDay>&) override {}
    void updateAccomplishedAtForTrainingActivities(const std::vector<std::shared_ptr<Workout>>&) override {}
    std::vector<std::int64_t> getAllAccomplishedTrainingActivityIdsForLocalUserId(std::int32_t) override {
        return {};
    }
    std::int32_t getNotAccomplishedTrainingDayCountForTrainingPlanReferenceId(std::int64_t) override { return 0; }

    // The current user the framework's delegate answers (routes, ride lookups); tests may set
    // their own source.
    KVUserRef currentUser();
    void setCurrentUserSource(std::function<KVUserRef()> source);
    // Where passwords are kept (the platform's secret store unless set).
    void setPasswordStore(std::shared_ptr<DBPasswordStore> store);

    std::optional<std::vector<std::shared_ptr<Workout>>> getWorkoutsByType(std::int32_t type);
    std::shared_ptr<Workout> getWorkoutById(std::int32_t workoutId);
    // The row and its intervals are stored together or not at all; sets dbId.
    bool insertWorkout(const std::shared_ptr<Workout>& workout);
    bool updateWorkout(const std::shared_ptr<Workout>& workout) override;
    bool deleteWorkoutById(std::int32_t workoutId);
    std::optional<std::vector<std::shared_ptr<KVWorkoutIntervalItem>>> getWorkoutIntervalItemsForWorkoutId(
        std::uint32_t workoutId);
    bool insertWorkoutIntervalItemsForWorkout(const std::shared_ptr<Workout>& workout);
    bool deleteAllWorkoutIntervalItemsForWorkoutId(std::uint32_t workoutId);
    void insertDefaultWorkouts();
    void insertIntervalWorkouts();
    void insertExtendedDefaultWorkouts();

    // ---- voices ----
    void addJapaneseFemaleVoice();
    void addJapaneseMaleVoice();
    void insertVoice(const std::shared_ptr<Voice>& voice);
    std::vector<std::shared_ptr<Voice>> allVoices() override;
    // The same, answering in `why` why they could not be read (the system's words) when they
    // could not.
    std::vector<std::shared_ptr<Voice>> readVoices(std::string* why);
    void setVoiceLocallyAvailable(const std::shared_ptr<Voice>& voice) override;
    void updatedVoiceToVersion(const std::shared_ptr<Voice>& voice, std::int32_t version);

    // ---- competitions ----
    bool saveCompetitions(const std::vector<std::shared_ptr<Competition>>& list) override;
    bool insertCompetition(const std::shared_ptr<Competition>& competition);
    bool updateCompetition(const std::shared_ptr<Competition>& competition) override;
    std::vector<std::shared_ptr<Competition>> loadCompetitionsForLocalUserId(std::int32_t userId) override;
    bool deleteAllCompetitionForLocalUserId(std::int32_t userId) override;

protected:
    // Runs one storage operation; a nested call (already inside one) runs in place.
    virtual void perform(const std::function<void()>& task);
    template <class F>
    auto serial(F&& f) -> decltype(f()) {
        using R = decltype(f());
        if constexpr (std::is_void_v<R>) {
            perform([&] { f(); });
        } else {
            R result{};
            perform([&] { result = f(); });
            return result;
        }
    }

    // A prepared statement; a failed prepare is reported under `method` (null: not reported).
    DBStatement prepare(std::string_view sql, const char* method);
    // Steps a write once; true only for done (or row), the failure reported under `method`.
    bool stepDone(DBStatement& statement, const char* method);
    void report(const std::string& event, const DBUsageEventSink::Parameters& parameters = {});
    // A code other than row, done or ok as a usage event naming `method`; a null `method` reports nothing.
    void reportResult(int code, const char* method);
    bool hasColumn(std::string_view table, std::string_view column);
    bool ensureColumn(std::string_view table, std::string_view column, std::string_view definition);
    bool exec(std::string_view sql, const char* method);

    // Hands over a grouped write; here it is committed at once, answering success.
    virtual bool submitWrite(DBWrite&& write);
    // Steps the writes in one transaction (inside the open one when there is one): a write that
    // fails is reported under its method and left out, the others are kept; a failure of the disk
    // that rolled the transaction back stores none of them but the other running rides' writes.
    // True when all were committed. Runs on the queue.
    bool commitWrites(const DBWriteGroup& writes);
    // Finalizes the kept statements of grouped writes and reads (before the connection closes).
    void dropGroupStatements();
    // Writes the ends of rides that could not be written before (on the queue, before an
    // operation); cheap when there are none.
    void writeUnwrittenEnds();
    // Takes damage the connection's statements met and tells the first (on the queue, after an
    // operation); cheap when there is none.
    void tellDamageMet();
    // The tables of a file whose first start could not make them (a full disk): made before the
    // next operation, until they are; cheap once they are. Their cause stays for the start of a
    // ride that finds them missing (newSessionFailureReason). A failure to commit them is
    // reported under `method` (null: not reported).
    void makeSchema(const char* method);
    void makeMissingSchema();
    std::atomic<bool> schemaMissing_{false};
    bool makingSchema_ = false;  // on the queue
    std::string schemaFailure_;  // under failuresMutex_
    // Tables made after the start: told by kNotifyStorageTablesMade on the main thread, after the
    // operation that made them (at once when it was called from there).
    void tellTablesMadeLate();
    std::atomic<bool> tablesMadeLate_{false};
    // Writes the log back into the database once it holds kLogPagesQuiet pages (on the queue,
    // when no write waits: a fast replay commits many pages at once, and writing them back at
    // each commit would cost it; `db` null: the object's connection). Cheap below that.
    static constexpr int kLogPagesQuiet = 64;
    static constexpr int kLogPagesAtMost = 1000;
    void writeBackLog(sqlite3* db = nullptr);
    bool logToWriteBack() const { return logPages_ >= kLogPagesQuiet; }

    // A statement of a read run often (a ride's positions and samples), prepared once and
    // kept; reset with its bindings cleared when this goes, so no read stays open on the
    // connection. Empty when the statement cannot be prepared (reported under `method`).
    class KeptStatement {
    public:
        explicit KeptStatement(DBStatement* st) : st_(st) {}
        KeptStatement(KeptStatement&& other) noexcept : st_(other.st_) { other.st_ = nullptr; }
        ~KeptStatement();
        KeptStatement(const KeptStatement&) = delete;
        KeptStatement& operator=(const KeptStatement&) = delete;
        explicit operator bool() const { return st_ != nullptr; }
        DBStatement& operator*() const { return *st_; }
        DBStatement* operator->() const { return st_; }

    private:
        DBStatement* st_;
    };
    // `sql` names the statement by its address: a literal.
    KeptStatement keptStatement(const char* sql, const char* method);
    // Steps a statement without parameters or rows (BEGIN, COMMIT, ...) prepared once and kept:
    // SQLITE_OK when it ran, else its code. `sql` is a literal.
    int execKept(const char* sql);
    // Ends the innermost block of writes (DBStatement::openBlock) begun with BEGIN, or with a
    // savepoint when `nested`: committed (released) when `commit`, else rolled back, unless SQLite
    // rolled its transaction back already. SQLITE_OK when committed or rolled back as asked; else
    // the code that took the transaction (kept as the last failure), or the commit's own.
    int endBlock(bool commit, bool nested);

private:
    std::shared_ptr<DBPasswordStore> passwordStore();
    // The secret store's key of an account's password; empty for a user without an account.
    static std::string passwordKey(std::int64_t globalId, const std::string& email);
    std::optional<std::string> passwordKeyOfUser(std::int32_t userId);  // nullopt: no such user
    // An empty password is removed; a failure is answered in `why` when given.
    bool storePassword(const std::string& key, const std::string& password, std::string* why = nullptr);
    void movePasswordsOutOfTable();
    void forgetSecretsOfGoneUsers(bool freshFile);
    std::int32_t accountForUserModel(const KVLoginUserModel& model, std::string& why);
    std::vector<std::int64_t> idList(std::string_view sql, const char* method,
                                     std::optional<std::int32_t> parameter = std::nullopt);
    template <class Sample>
    bool saveSamples(const std::vector<std::shared_ptr<Sample>>& samples, std::int32_t sessionId,
                     DBWrite (*write)(const Sample&));
    template <class Sample, class ReadOwn>
    std::vector<std::shared_ptr<Sample>> loadSamples(const char* sql, const char* spanSql, std::int32_t id,
                                                     ReadOwn readOwn);
    // At most how many rows a ride has in a table (`sql`: a literal, FW_RIDE_SPAN); on the queue.
    std::size_t rideRowSpan(const char* sql, std::int32_t sessionId);
    bool deleteSamples(const char* table, std::int32_t sessionId);
    // Removes what is stored under the id of a ride just made, in its insert's block: rows left
    // under an id no ride had (a block an older build went on with after SQLite had rolled it
    // back, the ride's row with it) are no part of the new ride. On the queue.
    bool dropRowsOfNoRide(std::int32_t sessionId, const char* method);
    void resolveSessionReferences(const KVSessionRef& s, std::int32_t workoutId,
                                  const std::optional<std::string>& routeId);
    KVRouteRef readRouteRow(DBStatement& st, bool withGlobalId);
    void bindRoute(DBStatement& st, const KVFRouteProtocol& route);
    // On the queue, right after the failure (lastWriteFailureReason); posts to the main thread.
    void tellRouteWriteFailure(const KVRouteRef& route);
    std::shared_ptr<Workout> readWorkoutRow(DBStatement& st);
    bool insertIntervals(std::int32_t workoutId, const std::vector<std::shared_ptr<KVWorkoutIntervalItem>>& items);
    bool deleteIntervals(std::int32_t workoutId);
    void insertDefaultVoices();
    bool insertVoiceRow(const Voice& voice);
    bool ensureVoiceRow(std::int32_t voiceId);
    bool addMissingColumnsSince(int version, int upToVersion);
    void createTables();

    // A prepared statement of grouped writes for `rows` rows, kept across groups, with what its
    // parameters hold; null when it cannot be prepared.
    struct GroupStatement {
        DBStatement st;
        DBWriteGroup::BoundValues bound;
    };
    GroupStatement* groupStatement(const char* sql, int rows, const char* method);

    // Failed writes of rides (on the queue unless said). A storage failure is one of the disk
    // or the file (no room, an I/O error, a file that cannot be written), not of a row.
    static bool isStorageFailure(int code);
    bool runningRideFailed(std::int32_t sessionId) const;
    void noteRunningRideFailure(std::int32_t sessionId, int code);
    void noteUnwrittenEnd(std::int32_t sessionId, int code);
    void endWritten(std::int32_t sessionId);
    std::string writeFailureText(int code) const;
    // Why an operation that failed with `code` failed, in the system's words (on the queue): what
    // kept the file or its tables from being made, else what keeps the file from being written,
    // else the code's own reason.
    std::string failureReason(int code) const;
    void tellWriteFailure(std::int32_t sessionId);  // posts to the main thread
    void keepReserve();
    bool releaseReserve();
    void makeFilesOwnerOnly();
    sqlite3* openConnection(bool reportFailure);

    std::atomic<std::uint64_t> routeWriteFailures_{0};
    std::string path_;
    std::string keptAs_;
    std::string cannotWrite_;
    std::string logUnread_;  // what keeps the log of a file that cannot be written from being read
    std::shared_ptr<DBUsageEventSink> sink_;
    sqlite3* db_ = nullptr;
    std::map<std::pair<const char*, int>, std::unique_ptr<GroupStatement>> groupStatements_;
    sqlite3* groupStatementsDb_ = nullptr;  // the connection they belong to
    std::recursive_mutex baseMutex_;
    std::mutex userSourceMutex_;
    std::function<KVUserRef()> currentUserSource_;
    std::shared_ptr<DBPasswordStore> passwordStore_;

    std::vector<std::int32_t> failedRunningRides_;  // on the queue
    std::map<std::int32_t, DBWriteGroup> unwrittenEnds_;  // on the queue, by ride
    std::atomic<bool> endsUnwritten_{false};
    std::atomic<int> damageMet_{0};
    int logPages_ = 0;  // in the log after the last commit (on the queue)
    static int logCommitted(void* self, sqlite3* db, const char* name, int pages);
    mutable std::mutex failuresMutex_;
    std::string newSessionFailure_;  // under failuresMutex_
    std::string lastFailure_;        // under failuresMutex_
    std::map<std::int32_t, KVStorageWriteFailure> failures_;
};
