#pragma once
// The ride database: one SQLite file ("database.sqlite3" in the documents folder) with rides,
// positions, sensor samples, photos, users, workouts, competitions, voices and routes. One
// connection; every storage operation runs through perform(), which the shared
// ThreadsafeDBModule puts on one serial queue.
#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <optional>
#include <vector>

#include "app/database/DBStatement.h"
#include "app/database/DBUsageEventSink.h"

class Competition;
class KVWorkoutIntervalItem;
class Voice;
class Workout;

class DBModule {
public:
    static constexpr const char* kFileName = "database.sqlite3";

    // The shared object (a ThreadsafeDBModule on the file in the documents folder), created once.
    static std::shared_ptr<DBModule> globalDBModule();
    // Where globalDBModule() opens its file and reports its failures; set before the first call.
    static void setDefaultDirectory(const std::string& directory);
    static void setDefaultUsageEventSink(std::shared_ptr<DBUsageEventSink> sink);

    // Opens (creating when missing) "database.sqlite3" in the folder and creates what is missing.
    explicit DBModule(const std::string& directory, std::shared_ptr<DBUsageEventSink> sink = nullptr);
    virtual ~DBModule();
    DBModule(const DBModule&) = delete;
    DBModule& operator=(const DBModule&) = delete;

    // Connection.
    sqlite3* lokalDBCon() const { return db_; }
    void setLokalDBCon(sqlite3* db) { db_ = db; }
    sqlite3* getNewDBConnection();
    std::string getDatabaseFilePath() const { return path_; }
    void initDB();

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
    // transaction is already open). Answers whether the work was committed.
    bool beginTransaction();
    bool commitTransaction();
    bool rollbackTransaction();
    bool runInTransaction(const std::function<bool()>& body);

    // Prepares, steps once and finalizes; failures are reported, not answered.
    void executeStatement(std::string_view sql, const char* method = "executeStatement:");
    // Steps once; a result other than row or done becomes a usage event naming `method`.
    int sqlite3Step(DBStatement& statement, const char* method);
    bool booleanSqlite3Step(DBStatement& statement, const char* method);

    DBUsageEventSink* usageEventSink() const { return sink_.get(); }

    // ---- workouts and intervals ----
    std::optional<std::vector<std::shared_ptr<Workout>>> getWorkoutsByType(std::int32_t type);
    std::shared_ptr<Workout> getWorkoutById(std::int32_t workoutId);
    // The row and its intervals are stored together or not at all; sets dbId.
    bool insertWorkout(const std::shared_ptr<Workout>& workout);
    bool updateWorkout(const std::shared_ptr<Workout>& workout);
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
    std::optional<std::vector<std::shared_ptr<Voice>>> allVoices();
    void setVoiceLocallyAvailable(const std::shared_ptr<Voice>& voice);
    void updatedVoiceToVersion(const std::shared_ptr<Voice>& voice, std::int32_t version);

    // ---- competitions ----
    bool saveCompetitions(const std::vector<std::shared_ptr<Competition>>& list);
    bool insertCompetition(const std::shared_ptr<Competition>& competition);
    bool updateCompetition(const std::shared_ptr<Competition>& competition);
    std::vector<std::shared_ptr<Competition>> loadCompetitionsForLocalUserId(std::int32_t userId);
    bool deleteAllCompetitionForLocalUserId(std::int32_t userId);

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

    // A prepared statement; a failed prepare is reported under `method`.
    DBStatement prepare(std::string_view sql, const char* method);
    // Steps a write once; true only for done (or row), the failure reported under `method`.
    bool stepDone(DBStatement& statement, const char* method);
    void report(const std::string& event, const DBUsageEventSink::Parameters& parameters = {});
    void reportResult(int code, const char* method);
    bool hasColumn(std::string_view table, std::string_view column);
    bool ensureColumn(std::string_view table, std::string_view column, std::string_view definition);
    bool exec(std::string_view sql, const char* method);

private:
    std::shared_ptr<Workout> readWorkoutRow(DBStatement& st);
    bool insertIntervals(std::int32_t workoutId, const std::vector<std::shared_ptr<KVWorkoutIntervalItem>>& items);
    bool deleteIntervals(std::int32_t workoutId);
    void insertDefaultVoices();
    bool insertVoiceRow(const Voice& voice);
    bool ensureVoiceRow(std::int32_t voiceId);
    bool addMissingColumnsSince(int version, int upToVersion);
    bool openAndConfigure();

    std::string path_;
    std::shared_ptr<DBUsageEventSink> sink_;
    sqlite3* db_ = nullptr;
    std::recursive_mutex baseMutex_;
};
