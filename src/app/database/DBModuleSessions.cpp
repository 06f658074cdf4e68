// Ride rows: insert, updates, upload and live-tracking state, owner, thumbnails, delete; ride
// queries, rides downloaded from the web service and rides entered by hand.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/database/DBModule.h"
#include "framework/records/KVSensorHardwareInfo.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVUser.h"
#include "framework/records/Workout.h"

namespace {

// Binds a sensor's four texts from `index` on (NULL where the ride has no such information).
template <class Target>
void bindSensor(Target& st, int index, const std::shared_ptr<KVSensorHardwareInfo>& info) {
    // This is a template because it fills two kinds of target: the DBWrite of sessionUpdateWrite
    // and the DBStatement of bindServerRideTail. It sets four parameters in either case, so the
    // positions after a sensor do not depend on whether the ride has one.
    if (!info) {
        for (int i = 0; i < 4; ++i) st.bindNull(index + i);
        return;
    }
    st.bindTextOrNull(index, info->vendor());
    st.bindTextOrNull(index + 1, info->connectionType());
    st.bindTextOrNull(index + 2, info->name());
    st.bindTextOrNull(index + 3, info->firmwareVersion());
}

std::shared_ptr<KVSensorHardwareInfo> readSensor(const DBStatement& st, int col) {
    // The counterpart of bindSensor: four NULLs mean that the ride has no such sensor and give
    // nullptr. One text is enough to make a record, in which the NULL ones become empty strings.
    bool any = false;
    for (int i = 0; i < 4; ++i) any = any || !st.isNull(col + i);
    if (!any) return nullptr;
    auto info = std::make_shared<KVSensorHardwareInfo>();
    info->setVendor(st.columnText(col).value_or(""));
    info->setConnectionType(st.columnText(col + 1).value_or(""));
    info->setName(st.columnText(col + 2).value_or(""));
    info->setFirmwareVersion(st.columnText(col + 3).value_or(""));
    return info;
}

void bindZones(DBStatement& st, int index, const KVSession& s) {
    // Six heart rate limits come first, then five cadence limits, in the order of the columns in
    // the statements. They take eleven parameters in a row, for example 5 to 15 in
    // saveNewSessionForUserID, so the next value goes to index + 11.
    const std::int32_t zones[] = {s.heartRateZoneBegin(), s.heartRateZone12(), s.heartRateZone23(),
                                  s.heartRateZone34(),   s.heartRateZone45(), s.heartRateZoneEnd(),
                                  s.cadenceZoneBegin(),  s.cadenceZone12(),   s.cadenceZone23(),
                                  s.cadenceZone34(),     s.cadenceZoneEnd()};
    for (int i = 0; i < 11; ++i) st.bindInt(index + i, zones[i]);
}

// The tables whose rows belong to a ride by its id.
constexpr const char* kRowsOfRide[] = {
    "DELETE FROM GPS_DATA WHERE session_id = ?",  "DELETE FROM HEARTRATE WHERE session_id = ?",
    "DELETE FROM CADENCE WHERE session_id = ?",   "DELETE FROM SPEED WHERE session_id = ?",
    "DELETE FROM GEOIMAGEDATA WHERE session_id = ?",
};

}  // namespace

bool DBModule::dropRowsOfNoRide(std::int32_t sessionId, const char* method) {
    // SQLite can hand out the id of a deleted ride again, and deleteSession leaves samples and
    // photos behind. If ride 12 was deleted and a new ride gets id 12, the old heart rate rows
    // would count as its own. The insert methods therefore call this with the new id inside their
    // transaction, and a false result makes the whole insert fail.
    for (const char* sql : kRowsOfRide) {
        KeptStatement st = keptStatement(sql, method);
        if (!st) return false;
        st->bindInt(1, sessionId);
        if (!stepDone(*st, method)) return false;
    }
    return true;
}

void DBModule::saveNewSessionForUserID(const std::shared_ptr<KVSession>& session, std::int32_t userId) {
    if (!session) return;
    constexpr const char* kMethod = "saveNewSession:forUserID:";
    serial([&] {
        // rc follows the step being tried, so that after a failure it holds the code from which
        // the failure text is made. The id is kept in a local variable until the transaction has
        // succeeded.
        int rc = SQLITE_OK;
        std::int32_t id = -1;
        // The row holds the ride's start from the first: a disk that takes the row and refuses the
        // first save must not leave a ride without one.
        const bool stored = runInTransaction(
            [&] {
                DBStatement st = prepare(
                    "INSERT INTO SESSION_DATA (fk_runner_id, fk_sporttype_id, competition_id, competition_attend_id, "
                    "heartRateZoneBegin, heartRateZone12, heartRateZone23, heartRateZone34, heartRateZone45, "
                    "heartRateZoneEnd, cadenceZoneBegin, cadenceZone12, cadenceZone23, cadenceZone34, cadenceZoneEnd, "
                    "wheel_circumference, start_timestamp) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    kMethod);
                // The code is fetched before the check, because a statement that could not be
                // prepared is never stepped and would otherwise leave rc at SQLITE_OK.
                rc = st.prepareCode();
                if (!st.prepared()) return false;
                st.bindInt(1, userId);
                st.bindInt(2, session->sportType());
                st.bindInt64(3, session->globalCompetitionId());
                st.bindInt64(4, session->attendanceId());
                bindZones(st, 5, *session);
                st.bindDouble(16, session->wheelCircumference());
                st.bindInt64(17, session->startUnixTimeStampInMilliseconds());
                rc = sqlite3Step(st, kMethod);
                if (rc != SQLITE_DONE) return false;
                id = static_cast<std::int32_t>(sqlite3_last_insert_rowid(db_));
                if (dropRowsOfNoRide(id, kMethod)) return true;
                // dropRowsOfNoRide answers with a plain bool, so the cause has to be asked from
                // the connection, and at once, before another call on it replaces the code.
                rc = sqlite3_extended_errcode(db_);
                return false;
            },
            kMethod, &rc);
        // Only a committed insert hands out an id; a failed one leaves the ride without one.
        if (stored) session->setLokalSessionID(id);
        // newSessionFailureReason reads this text without going through serial, so the mutex
        // guards it and not the queue. A successful insert empties the text, which removes the
        // reason left by an earlier failure.
        std::lock_guard lock(failuresMutex_);
        // Without its table the insert fails for the cause that kept the table from being made.
        newSessionFailure_ = stored                    ? std::string()
                             : !schemaFailure_.empty() ? schemaFailure_
                                                       : writeFailureText(rc);
    });
}

std::string DBModule::newSessionFailureReason() {
    // Gives the outcome of the latest saveNewSessionForUserID: empty after a success, otherwise
    // the cause. It has to be called after that method has returned, as the next new ride
    // overwrites the text.
    std::lock_guard lock(failuresMutex_);
    return newSessionFailure_;
}

bool DBModule::updateSessionWithWorkoutAndSportType(std::int32_t sessionId, std::int32_t workoutId,
                                                     std::int32_t sportType) {
    // The id -1 marks a ride that has no row. SQLite also finishes an UPDATE normally when no row
    // matches, so a true result does not prove that the ride exists; this holds for the other
    // updates by id as well.
    if (sessionId == -1) return false;
    return serial([&] {
        DBStatement st = prepare("UPDATE Session_Data SET workout_id = ?, fk_sporttype_id = ? where session_id = ?",
                                 "updateSession:withWorkout:andSportType:");
        if (!st.prepared()) return false;
        st.bindInt(1, workoutId);
        st.bindInt(2, sportType);
        st.bindInt(3, sessionId);
        return stepDone(st, "updateSession:withWorkout:andSportType:");
    });
}

// Ties the local ride to its id on the server. Until then global_session_id is -1, and the lookups
// by global id, which refuse values of 0 and below, cannot find the ride.
bool DBModule::updateGlobalSessionID(std::int32_t sessionId, std::int64_t globalId) {
    if (sessionId == -1) return false;
    return serial([&] {
        DBStatement st = prepare("UPDATE Session_Data SET global_session_id = ? where session_id = ?",
                                 "updateGlobalSessionID::");
        if (!st.prepared()) return false;
        st.bindInt64(1, globalId);
        st.bindInt(2, sessionId);
        return stepDone(st, "updateGlobalSessionID::");
    });
}

namespace {

// The ride row's values, taken when the update is asked for. A failure of one written again
// later (`reported` false) was reported when it first failed.
DBWrite sessionUpdateWrite(const KVSession& s, bool reported = true) {
    // The 35 columns and the id in the WHERE clause match the numbered binds below one for one.
    // Sport type, workout, owner, zones, global id and upload state are not among them; they are
    // set at the insert or by updates of their own, so saving a ride does not overwrite them.
    DBWrite st(
        "UPDATE session_data SET start_timestamp = ?, end_timestamp = ?, last_saved_timestamp = ?, distance = ?, "
        "duration = ?, avg_speed = ?, upward_in_meter = ?, downward_in_meter = ?, max_speed = ?, kCal = ?, "
        "avg_heart_rate = ?, max_heart_rate = ?, is_active = ?, temperature = ?, description = ?, feeling = ?, "
        "surface = ?, weather = ?, avg_cadence = ?, max_cadence = ?, total_crank_revolutions = ?, "
        "pedalDurationInMilliseconds = ?, heartRateSensorVendor = ?, heartRateSensorConnectionType = ?, "
        "heartRateSensorName = ?, heartRateSensorFirmwareVersion = ?, cadenceSensorVendor = ?, "
        "cadenceSensorConnectionType = ?, cadenceSensorName = ?, cadenceSensorFirmwareVersion = ?, "
        "speedSensorVendor = ?, speedSensorConnectionType = ?, speedSensorName = ?, speedSensorFirmwareVersion = "
        "?, globalRouteId = ? WHERE session_id = ?",
        reported ? "updateSession:" : nullptr);
    st.bindInt64(1, s.startUnixTimeStampInMilliseconds());
    st.bindInt64(2, s.endUnixTimeStampInMilliseconds());
    st.bindInt64(3, s.lastSessionSavedUnixTimeStampInMilliseconds());
    st.bindDouble(4, s.distanceInMeter());
    st.bindInt(5, s.durationInMilliseconds());
    st.bindDouble(6, s.avgSpeedInMeterPerSecond());
    st.bindDouble(7, s.elevationGain());
    st.bindDouble(8, s.elevationLoss());
    st.bindDouble(9, s.maxSpeedInMeterPerSecond());
    st.bindInt(10, s.kCalOverride());
    st.bindInt(11, s.avgHeartRate());
    st.bindInt(12, s.maxHeartRate());
    // The column is the reverse of its name: 0 stands for a ride still running and 1 for a closed
    // one. readSessionRow turns it back, getActiveSessionId looks for 0, and the inserts of
    // finished rides write 1.
    st.bindInt(13, s.active() ? 0 : 1);
    st.bindDouble(14, s.temperature());
    st.bindTextOrNull(15, s.note());
    st.bindInt(16, s.feeling());
    st.bindInt(17, s.surface());
    st.bindInt(18, s.weather());
    st.bindInt(19, s.avgCadence());
    st.bindInt(20, s.maxCadence());
    st.bindInt(21, s.totalCrankRevolutions());
    st.bindInt(22, s.pedalDurationInMilliseconds());
    // Each sensor takes four parameters, so the three blocks start at 23, 27 and 31 and the route
    // id follows at 35.
    bindSensor(st, 23, s.heartRateSensorHardwareInfo());
    bindSensor(st, 27, s.cadenceSensorHardwareInfo());
    bindSensor(st, 31, s.speedSensorHardwareInfo());
    st.bindTextOrNull(35, s.globalRouteId());
    st.bindInt(36, s.lokalSessionID());
    st.setReplaceKey(s.lokalSessionID());  // every column is set from one snapshot
    // Only a ride that is still active marks its write this way; the write of a closed ride goes
    // without the mark.
    if (s.active()) st.setRunningRide(s.lokalSessionID());
    return st;
}

}  // namespace

bool DBModule::updateSessionChecked(const std::shared_ptr<KVSession>& session) {
    if (!session) return false;
    // The values are copied from the ride before serial is entered, so a change made to the record
    // while this call waits does not get into the row. The commit happens within the call and its
    // result goes back to the caller, without the second try that updateSession makes.
    DBWriteGroup write(sessionUpdateWrite(*session));
    return serial([&] { return commitWrites(write); });
}

void DBModule::updateSession(const std::shared_ptr<KVSession>& session) {
    if (!session) return;
    // The running ride's save every few seconds goes with its points; a closed ride's row is
    // on the disk when this returns, and with it everything handed over before.
    if (session->active()) {
        // The write carries its own copy of the values and is handed over without waiting for the
        // result, so the caller learns nothing here about a failure.
        submitWrite(sessionUpdateWrite(*session));
        return;
    }
    const std::int32_t id = session->lokalSessionID();
    serial([&] {
        // The same write object is used for both tries, so the second one stores exactly the
        // values of the first even if the record has changed meanwhile.
        const DBWriteGroup write(sessionUpdateWrite(*session));
        bool stored = commitWrites(write);
        // The code is read straight after the failed commit, before another call on the connection
        // can replace it. It is an extended code, hence the mask below: SQLITE_IOERR_WRITE is 778,
        // and 778 & 0xff is 10, which is SQLITE_IOERR.
        int code = stored ? SQLITE_OK : sqlite3_extended_errcode(db_);
        // Inside a block of writes the end is the block's: stored with it, or not at all.
        if (!stored && DBStatement::openBlocks(db_) > 0) return;
        // The disk filled up: the room kept for this moment is given to the ride's end.
        if (!stored && ((code & 0xff) == SQLITE_FULL || (code & 0xff) == SQLITE_IOERR) && releaseReserve()) {
            // Releasing the reserve is worth exactly one more try. If that fails too, the newer
            // code decides below whether the ride's end is kept for later.
            stored = commitWrites(write);
            if (!stored) code = sqlite3_extended_errcode(db_);
        }
        if (stored) {
            // This one holds every value: an earlier one kept back must not come after it.
            if (unwrittenEnds_.erase(id) > 0) endWritten(id);
            // The flag repeats whether the map still holds an end, and has to be set again after
            // each removal. It stays true as long as another ride is waiting.
            endsUnwritten_ = !unwrittenEnds_.empty();
            return;
        }
        // A row that fails by itself is reported like any other write.
        if (!isStorageFailure(code)) return;
        // One entry is kept per ride, and a later failure replaces the older values with the newer
        // ones. The write is built again with false so that it carries no method name, since its
        // failure is noted right here.
        unwrittenEnds_.insert_or_assign(id, DBWriteGroup(sessionUpdateWrite(*session, false)));
        noteUnwrittenEnd(id, code);
    });
}

bool DBModule::updateAdditionalSessionInfoChecked(const std::shared_ptr<KVSession>& session) {
    if (!session) return false;
    // Writes the figures and notes that the inserts and updates for downloaded rides leave out,
    // such as temperature, note, feeling, surface and weather. insertNewSessionForUser and
    // updateSessionByGlobalSessionId call it inside their transactions, so its result decides
    // theirs. The row is found by the id on the record, which must therefore be set first.
    return serial([&] {
        const auto& s = *session;
        DBStatement st = prepare(
            "UPDATE session_data SET temperature = ?, avg_heart_rate = ?, max_heart_rate = ?, description = ?, "
            "feeling = ?, surface = ?, weather = ?, avg_cadence = ?, max_cadence = ?, total_crank_revolutions = ? "
            "WHERE session_id = ?",
            "updateAdditionalSessionInfo:");
        if (!st.prepared()) return false;
        st.bindDouble(1, s.temperature());
        st.bindInt(2, s.avgHeartRate());
        st.bindInt(3, s.maxHeartRate());
        st.bindTextOrNull(4, s.note());
        st.bindInt(5, s.feeling());
        st.bindInt(6, s.surface());
        st.bindInt(7, s.weather());
        st.bindInt(8, s.avgCadence());
        st.bindInt(9, s.maxCadence());
        st.bindInt(10, s.totalCrankRevolutions());
        st.bindInt(11, s.lokalSessionID());
        return stepDone(st, "updateAdditionalSessionInfo:");
    });
}

void DBModule::updateAdditionalSessionInfo(const std::shared_ptr<KVSession>& session) {
    // For callers that do not need the outcome; the result is dropped.
    updateAdditionalSessionInfoChecked(session);
}

void DBModule::setTransferStateToUploadedForSession(const std::shared_ptr<KVSession>& session) {
    if (!session) return;
    serial([&] {
        // In this column 0 means uploaded. The insert of a downloaded ride writes 0 as well, while
        // a ride entered by hand starts with 1.
        DBStatement st = prepare("UPDATE session_data SET is_online = 0 WHERE session_id = ?",
                                 "setTransferStateToUploadedForSession:");
        if (!st.prepared()) return;
        st.bindInt64(1, session->lokalSessionID());
        // The ride counts as uploaded only once the file says so.
        if (stepDone(st, "setTransferStateToUploadedForSession:")) session->setTransferState(0);
    });
}

// Stores how far live tracking has come: the switch and the index of the last position and of the
// last heart rate sample sent. readSessionRow restores all three, so tracking can go on from there
// after the ride is loaded again.
void DBModule::updateLiveTrackingDataForSession(const std::shared_ptr<KVSession>& session) {
    if (!session) return;
    serial([&] {
        DBStatement st = prepare(
            "UPDATE session_data SET isLiveTracking = ?, lastTransferedLocationIndex = ?, "
            "lastTransferedHeartrateIndex = ? WHERE session_id = ?",
            "updateLiveTrackingDataForSession:");
        if (!st.prepared()) return;
        st.bindInt(1, session->isLiveTracking() ? 1 : 0);
        st.bindInt(2, session->lastTransferedLocationIndex());
        st.bindInt(3, session->lastTransferedHeartrateIndex());
        st.bindInt64(4, session->lokalSessionID());
        stepDone(st, "updateLiveTrackingDataForSession:");
    });
}

void DBModule::updateUserForSession(const std::shared_ptr<KVUser>& user, const std::shared_ptr<KVSession>& session) {
    // Changes the owner of this one ride. The two methods further down that set a user work on
    // many rides at once.
    if (!user || !session) return;
    serial([&] {
        DBStatement st = prepare("UPDATE session_data SET fk_runner_id = ? WHERE session_id = ?", "updateUser:forSession:");
        if (!st.prepared()) return;
        st.bindInt(1, user->userId());
        st.bindInt(2, session->lokalSessionID());
        stepDone(st, "updateUser:forSession:");
    });
}

bool DBModule::deleteSession(std::int32_t sessionId) {
    if (sessionId == -1) return false;
    return serial([&] {
        // A delete can be the first use of the database, so the connection is opened here if there
        // is none. This has to come before runInTransaction, which needs it.
        if (!db_) setLokalDBCon(getNewDBConnection());
        // The ride and its positions go together; its samples and photos stay where they are.
        return runInTransaction([&] {
            DBStatement st = prepare("DELETE FROM SESSION_DATA WHERE session_id = ?", "deleteSession:");
            if (!st.prepared()) return false;
            st.bindInt(1, sessionId);
            if (!stepDone(st, "deleteSession:")) return false;
            // The result of this second delete is the result of the transaction: if the positions
            // cannot be removed, the ride's row comes back too.
            return deleteGPSDataFromSession(sessionId);
        });
    });
}

std::int32_t DBModule::numberOfSessionsWithNoGlobalUser() {
    return serial([&]() -> std::int32_t {
        // Rides recorded without an account belong to the local user, so counting that user's
        // rides gives the answer. Without a local user, or when the query fails, the count is 0.
        auto local = getLocalUser();
        if (!local) return 0;
        DBStatement st = prepare("SELECT count(*) FROM session_data WHERE fk_runner_id = ?",
                                 "numberOfSessionsWithNoGlobalUser");
        if (!st.prepared()) return 0;
        st.bindInt(1, local->userId());
        return st.step() == SQLITE_ROW ? st.columnInt(0) : 0;
    });
}

bool DBModule::updateSessionsMissingAUserSetUser(std::int32_t userId) {
    if (userId == -1) return false;
    return serial([&] {
        // Hands all rides of the local user over to the given one, the same rides that
        // numberOfSessionsWithNoGlobalUser counts. Afterwards that count is 0, unless userId is
        // the local user itself.
        auto local = getLocalUser();
        if (!local) return false;
        DBStatement st = prepare("UPDATE SESSION_DATA SET fk_runner_id = ? WHERE fk_runner_id = ?",
                                 "updateSessionsMissingAUserSetUser:");
        if (!st.prepared()) return false;
        st.bindInt(1, userId);
        st.bindInt(2, local->userId());
        return stepDone(st, "updateSessionsMissingAUserSetUser:");
    });
}

bool DBModule::updateSessionsSetUser(std::int32_t userId) {
    if (userId == -1) return false;
    return serial([&] {
        // There is no WHERE clause: every ride in the table gets this owner, including rides that
        // belong to other users. To move just the local user's rides,
        // updateSessionsMissingAUserSetUser is the method to call.
        DBStatement st = prepare("UPDATE SESSION_DATA SET fk_runner_id = ?", "updateSessionsSetUser:");
        if (!st.prepared()) return false;
        st.bindInt(1, userId);
        return stepDone(st, "updateSessionsSetUser:");
    });
}

void DBModule::saveSessionTumbnail(std::int32_t sessionId, const std::vector<std::uint8_t>& png) {
    serial([&] {
        // The bytes are stored as they come. Whether they are a PNG is checked on the way out, in
        // loadSessionThumbnail.
        DBStatement st = prepare("UPDATE session_data SET thumbnail = ? WHERE session_id = ?", "saveSessionTumbnail::");
        if (!st.prepared()) return;
        st.bindBlob(1, png);
        st.bindInt(2, sessionId);
        stepDone(st, "saveSessionTumbnail::");
    });
}

std::optional<std::vector<std::uint8_t>> DBModule::loadSessionThumbnail(std::int32_t sessionId) {
    return serial([&]() -> std::optional<std::vector<std::uint8_t>> {
        DBStatement st = prepare("SELECT thumbnail FROM session_data WHERE session_id = ?", "loadSessionThumbnail:");
        if (!st.prepared()) return {};
        st.bindInt(1, sessionId);
        if (st.step() != SQLITE_ROW || st.isNull(0)) return {};
        auto bytes = st.columnBlob(0);
        static const std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        // The eight bytes are the signature that opens a PNG file. The size is tested first
        // because std::equal reads eight bytes from the blob, which may be shorter. Data that does
        // not match is treated like a missing thumbnail.
        if (bytes.size() < 8 || !std::equal(kPng, kPng + 8, bytes.begin())) return {};
        return bytes;
    });
}

// ---- queries --------------------------------------------------------------------------

std::vector<std::int64_t> DBModule::idList(std::string_view sql, const char* method,
                                                          std::optional<std::int32_t> parameter) {
    return serial([&]() -> std::vector<std::int64_t> {
        DBStatement st = prepare(sql, method);
        if (!st.prepared()) return {};
        // The parameter is bound only when one was given; the SQL text must then contain exactly
        // one placeholder.
        if (parameter) st.bindInt(1, *parameter);
        std::vector<std::int64_t> ids;
        int rc;
        while ((rc = st.step()) == SQLITE_ROW) ids.push_back(st.columnInt64(0));
        // The result is all or nothing. If the third row fails, the two ids already read are
        // dropped and the list is empty, so a caller does not take a part for the whole. An empty
        // list can therefore mean no match or a failed query.
        if (rc != SQLITE_DONE) {
            reportResult(rc, method);
            return {};
        }
        return ids;
    });
}

namespace {

// Cuts each id to 32 bits, which suits local ride ids. Server ids may be larger, so
// getGlobalSessionIDsForUser returns the 64-bit list as it is.
std::vector<std::int32_t> narrow(const std::vector<std::int64_t>& ids) {
    return std::vector<std::int32_t>(ids.begin(), ids.end());
}

}  // namespace

// The newest ride comes first, going by its start time and not by its id: a ride downloaded later
// can have a higher id but an earlier start.
std::vector<std::int32_t> DBModule::getSessionIDsFromUser(std::int32_t userId) {
    return narrow(idList("SELECT session_id FROM session_data WHERE fk_runner_id = ? ORDER BY start_timestamp DESC",
                         "getSessionIDsFromUser:", userId));
}

std::vector<std::int32_t> DBModule::getSessionIDs() {
    return narrow(idList("SELECT session_id FROM session_data ORDER BY start_timestamp DESC", "getSessionIDs"));
}

std::vector<std::int64_t> DBModule::getGlobalSessionIDsForUser(std::int32_t userId) {
    // Rides not yet uploaded share the id -1 and are left out, so the list names just the rides
    // known to the server.
    return idList("SELECT global_session_id  FROM session_data WHERE fk_runner_id = ? AND global_session_id != -1",
                  "getGlobalSessionIDsForUser:", userId);
}

std::vector<std::int32_t> DBModule::getNonManuallyEnteredSessionIDs() {
    return narrow(idList("SELECT session_id FROM session_data WHERE manually_entered = 0",
                         "getNonManuallyEnteredSessionIDs"));
}

std::int32_t DBModule::getActiveSessionId() {
    // The value 0 stands for a running ride. The query is finished before the mutex is taken: work
    // on the queue locks the same mutex, so holding it while waiting for the queue could block
    // both sides.
    auto ids = idList("SELECT session_id from session_data where is_active = 0", "getActiveSessionId");
    // A ride whose end could not be written yet was stopped: it is not left open.
    std::lock_guard lock(failuresMutex_);
    // The first ride that is not marked as stopped wins. With ids 7 and 9 from the query and 7
    // marked endNotStored, the answer is 9; if both are marked, it is -1.
    for (const auto id : ids) {
        const auto failure = failures_.find(static_cast<std::int32_t>(id));
        if (failure == failures_.end() || !failure->second.endNotStored) return static_cast<std::int32_t>(id);
    }
    return -1;
}

std::int32_t DBModule::getIdForLatestSession() {
    // In SQLite max over an empty table gives one row with NULL, which is read as 0. An empty
    // table and a failed query thus both give 0, not the -1 used by the other lookups. Latest
    // means the highest id, not the latest start.
    auto ids = idList("SELECT max(session_id) FROM session_data", "getIdForLatestSession");
    return !ids.empty() ? static_cast<std::int32_t>(ids.front()) : 0;
}

std::int32_t DBModule::getSessionIdForGlobalSessionId(std::int64_t globalId) {
    if (globalId <= 0) return -1;  // not uploaded: every such ride shares -1
    return serial([&]() -> std::int32_t {
        // Searches the rides of all users. The same server ride can be stored for two users, and
        // then this may return either one; sessionIdForGlobalSessionIdOfCurrentUser narrows the
        // search to one owner.
        DBStatement st = prepare("SELECT session_id  FROM session_data WHERE global_session_id = ?",
                                 "getSessionIdForGlobalSessionId:");
        if (!st.prepared()) return -1;
        st.bindInt64(1, globalId);
        return st.step() == SQLITE_ROW ? st.columnInt(0) : -1;
    });
}

std::int32_t DBModule::sessionIdForGlobalSessionIdOfCurrentUser(std::int64_t globalId) {
    return serial([&]() -> std::int32_t {
        auto user = currentUser();
        // Without a current user there is no owner to compare with, and an id of 0 or below does
        // not name an uploaded ride, so both cases end before the query.
        // updateSessionByGlobalSessionId relies on this to pick the row it overwrites.
        if (!user || globalId <= 0) return -1;
        DBStatement st = prepare("SELECT session_id FROM session_data WHERE global_session_id = ? AND fk_runner_id = ?",
                                 "sessionIdForGlobalSessionIdOfCurrentUser:");
        if (!st.prepared()) return -1;
        st.bindInt64(1, globalId);
        st.bindInt(2, user->userId());
        return st.step() == SQLITE_ROW ? st.columnInt(0) : -1;
    });
}

bool DBModule::isSessionSavedLocallyForUser(std::int64_t globalId) {
    return serial([&] {
        auto user = currentUser();
        // The same conditions as in the lookup above, but a missing user, an unusable id and a
        // failed query all read as not saved.
        if (!user || globalId <= 0) return false;
        DBStatement st = prepare("SELECT count(*) FROM session_data WHERE global_session_id = ? and fk_runner_id = ?",
                                 "isSessionSavedLocallyForUser:");
        if (!st.prepared()) return false;
        st.bindInt64(1, globalId);
        st.bindInt(2, user->userId());
        return st.step() == SQLITE_ROW && st.columnInt64(0) > 0;
    });
}

namespace {

// readSessionRow reads these 59 columns by number, 0 to 58, so a new one belongs at the end, and
// the list query's session_id then moves on from 59. The trailing space is needed as well, because
// getSessionInfo appends FROM directly.
constexpr const char* kSessionColumns =
    "fk_track_id, start_timestamp, end_timestamp, fk_sporttype_id, workout_id, global_session_id, "
    "distance, duration, avg_speed, max_speed, upward_in_meter, downward_in_meter, is_online, kCal, "
    "manually_entered, competition_id, competition_attend_id, temperature, avg_heart_rate, "
    "max_heart_rate, description, feeling, surface, weather, updated_on_server_at, isLiveTracking, "
    "lastTransferedLocationIndex, lastTransferedHeartrateIndex, avg_cadence, max_cadence, "
    "total_crank_revolutions, heartRateZoneBegin, heartRateZone12, heartRateZone23, heartRateZone34, "
    "heartRateZone45, heartRateZoneEnd, cadenceZoneBegin, cadenceZone12, cadenceZone23, cadenceZone34, "
    "cadenceZoneEnd, wheel_circumference, heartRateSensorVendor, heartRateSensorConnectionType, "
    "heartRateSensorName, heartRateSensorFirmwareVersion, cadenceSensorVendor, "
    "cadenceSensorConnectionType, cadenceSensorName, cadenceSensorFirmwareVersion, speedSensorVendor, "
    "speedSensorConnectionType, speedSensorName, speedSensorFirmwareVersion, last_saved_timestamp, "
    "is_active, pedalDurationInMilliseconds, globalRouteId ";

// A ride from the columns of kSessionColumns; the workout and route ids are handed out for the
// caller to resolve.
std::shared_ptr<KVSession> readSessionRow(const DBStatement& st, std::int32_t& workoutId,
                                          std::optional<std::string>& routeId) {
    // Two selected columns are not read: fk_track_id at 0 and avg_speed at 8. They still hold
    // their places, so taking one out of the list would shift all numbers after it. The local id
    // is not among the columns; the callers set it.
    auto s = std::make_shared<KVSession>();
    s->setStartUnixTimeStampInMilliseconds(st.columnInt64(1));
    s->setEndUnixTimeStampInMilliseconds(st.columnInt64(2));
    s->setSportType(st.columnInt(3));
    workoutId = st.columnInt(4);
    s->setGlobalSessionID(st.columnInt64(5));
    s->setDistanceInMeter(static_cast<float>(st.columnDouble(6)));
    s->setDurationInMilliseconds(st.columnInt(7));
    s->setMaxSpeedInMeterPerSecond(static_cast<float>(st.columnDouble(9)));
    s->setElevationGain(static_cast<float>(st.columnDouble(10)));
    s->setElevationLoss(static_cast<float>(st.columnDouble(11)));
    s->setTransferState(st.columnInt(12));
    s->setKCalOverride(st.columnInt(13));
    s->setManuallyEntered(st.columnInt(14) != 0);
    s->setGlobalCompetitionId(st.columnInt64(15));
    s->setAttendanceId(st.columnInt64(16));
    s->setTemperature(static_cast<float>(st.columnDouble(17)));
    s->setAvgHeartRate(st.columnInt(18));
    s->setMaxHeartRate(st.columnInt(19));
    s->setNote(st.columnText(20).value_or(""));
    s->setFeeling(st.columnInt(21));
    s->setSurface(st.columnInt(22));
    s->setWeather(st.columnInt(23));
    s->setUpdatedOnServerAt(st.columnInt64(24));
    s->setIsLiveTracking(st.columnInt(25) == 1);
    s->setLastTransferedLocationIndex(st.columnInt(26));
    s->setLastTransferedHeartrateIndex(st.columnInt(27));
    s->setAvgCadence(st.columnInt(28));
    s->setMaxCadence(st.columnInt(29));
    s->setTotalCrankRevolutions(st.columnInt(30));
    s->setHeartRateZoneBegin(st.columnInt(31));
    s->setHeartRateZone12(st.columnInt(32));
    s->setHeartRateZone23(st.columnInt(33));
    s->setHeartRateZone34(st.columnInt(34));
    s->setHeartRateZone45(st.columnInt(35));
    s->setHeartRateZoneEnd(st.columnInt(36));
    s->setCadenceZoneBegin(st.columnInt(37));
    s->setCadenceZone12(st.columnInt(38));
    s->setCadenceZone23(st.columnInt(39));
    s->setCadenceZone34(st.columnInt(40));
    s->setCadenceZoneEnd(st.columnInt(41));
    // The circumference is stored as a floating point number and cut to a whole one here, so
    // 2100.0 becomes 2100.
    s->setWheelCircumference(static_cast<std::int32_t>(st.columnDouble(42)));
    // Each sensor takes four columns: 43 to 46 for heart rate, 47 to 50 for cadence and 51 to 54
    // for speed.
    s->setHeartRateSensorHardwareInfo(readSensor(st, 43));
    s->setCadenceSensorHardwareInfo(readSensor(st, 47));
    s->setSpeedSensorHardwareInfo(readSensor(st, 51));
    s->setLastSessionSavedUnixTimeStampInMilliseconds(st.columnInt64(55));
    s->setActive(st.columnInt(56) == 0);
    s->setPedalDurationInMilliseconds(st.columnInt(57));
    // The optional keeps NULL apart from a text, so resolveSessionReferences does not look for a
    // route when the ride has none.
    routeId = st.columnText(58);
    return s;
}

}  // namespace

void DBModule::resolveSessionReferences(const KVSessionRef& s, std::int32_t workoutId,
                                        const std::optional<std::string>& routeId) {
    // The value -1 stands for a ride without a workout. The route's id is set even when the route
    // itself is not found, which happens for one that the current user does not have, so saving
    // the ride again keeps the reference.
    if (workoutId != -1) s->setWorkout(getWorkoutById(workoutId));
    if (routeId) {
        s->setGlobalRouteId(*routeId);
        if (auto route = routeForGlobalRouteId(*routeId)) s->setRoute(route);
    }
}

KVSessionRef DBModule::getSessionInfo(std::int32_t sessionId) {
    // There are three outcomes: nullptr when the query fails, a default record when there is no
    // such ride, and the filled ride otherwise. A caller that needs to know whether the ride
    // exists has to look at the local id, not just for null.
    return serial([&]() -> KVSessionRef {
        std::int32_t workoutId = -1;
        std::optional<std::string> routeId;
        KVSessionRef s;
        {
            DBStatement st = prepare(std::string("SELECT ") + kSessionColumns + "FROM session_data where session_id = ?",
                                     "getSessionInfo:");
            if (!st.prepared()) return nullptr;
            st.bindInt(1, sessionId);
            int rc = st.step();
            if (rc != SQLITE_ROW) {
                if (rc != SQLITE_DONE) {
                    reportResult(rc, "getSessionInfo:");
                    return nullptr;
                }
                return std::make_shared<KVSession>();  // no such ride: the record's defaults (local id -1)
            }
            s = readSessionRow(st, workoutId, routeId);
            s->setLokalSessionID(sessionId);
        }
        // This runs further queries for the workout and the route, so it waits until the block
        // above has ended the ride's own statement.
        resolveSessionReferences(s, workoutId, routeId);
        return s;
    });
}

std::vector<KVSessionRef> DBModule::getSessionInfosFromUser(std::optional<std::int32_t> userId) {
    // One statement for the whole history list.
    return serial([&] {
        std::vector<KVSessionRef> rides;
        // The workout and route ids are collected next to the rides under the same index, because
        // they are resolved only after the statement has ended. Both lists must grow together in
        // the loop.
        std::vector<std::pair<std::int32_t, std::optional<std::string>>> refs;
        {
            // Without a userId the WHERE part falls away and the rides of all users are listed;
            // the single parameter is then not bound either.
            std::string sql = std::string("SELECT ") + kSessionColumns + ", session_id FROM session_data " +
                              (userId ? "WHERE fk_runner_id = ? " : "") + "ORDER BY start_timestamp DESC";
            DBStatement st = prepare(sql, "getSessionInfosFromUser:");
            if (!st.prepared()) return rides;
            if (userId) st.bindInt(1, *userId);
            int rc;
            while ((rc = st.step()) == SQLITE_ROW) {
                std::int32_t workoutId = -1;
                std::optional<std::string> routeId;
                auto s = readSessionRow(st, workoutId, routeId);
                // session_id was appended after the 59 columns of kSessionColumns, so it is column
                // 59, counted from 0.
                s->setLokalSessionID(st.columnInt(59));
                rides.push_back(s);
                refs.emplace_back(workoutId, routeId);
            }
            // The final code is passed on whether the loop ended normally or not. After a failure
            // the rides read up to then stay in the list, unlike in idList.
            reportResult(rc, "getSessionInfosFromUser:");
        }
        for (std::size_t i = 0; i < rides.size(); ++i)
            resolveSessionReferences(rides[i], refs[i].first, refs[i].second);
        return rides;
    });
}

std::vector<KVSessionRef> DBModule::getSessionInfos(const std::vector<std::int32_t>& ids) {
    // One trip to the queue for the whole list instead of one per ride.
    return serial([&] {
        std::vector<KVSessionRef> rides;
        rides.reserve(ids.size());
        // The result has one entry per id, in the same order, so it can be matched by index. An
        // entry is null where the query failed and a default record where the ride does not exist.
        // The inner call enters serial again from inside it.
        for (auto id : ids) rides.push_back(getSessionInfo(id));
        return rides;
    });
}

namespace {

void bindServerRide(DBStatement& st, int first, const KVSession& s, bool lastSavedFromEnd) {
    // Eleven values go in from first on: 3 to 13 in the insert and 1 to 11 in the update. The flag
    // chooses the time of the last save: a newly inserted ride takes its end time, while an update
    // takes the time held by the record.
    int i = first;
    st.bindInt(i++, s.sportType());
    st.bindInt64(i++, s.startUnixTimeStampInMilliseconds());
    st.bindInt64(i++, s.endUnixTimeStampInMilliseconds());
    st.bindInt64(i++, lastSavedFromEnd ? s.endUnixTimeStampInMilliseconds()
                                        : s.lastSessionSavedUnixTimeStampInMilliseconds());
    st.bindDouble(i++, s.distanceInMeter());
    st.bindInt64(i++, s.durationInMilliseconds());
    st.bindDouble(i++, s.avgSpeedInMeterPerSecond());
    st.bindDouble(i++, s.elevationGain());
    st.bindDouble(i++, s.elevationLoss());
    st.bindDouble(i++, s.maxSpeedInMeterPerSecond());
    st.bindInt(i++, s.kCalOverride());
}

void bindServerRideTail(DBStatement& st, int first, const KVSession& s) {
    // Continues with 29 values: 16 to 44 in the insert and 12 to 40 in the update, where the
    // ride's id follows at 41. Both statements must name these columns in the same order.
    int i = first;
    st.bindInt64(i++, s.updatedOnServerAt());
    bindZones(st, i, s);
    // bindZones and bindSensor get the index by value, so it is moved on by hand: 11 for the zones
    // here, and 12 for three sensors of four texts each below.
    i += 11;
    st.bindDouble(i++, s.wheelCircumference());
    st.bindInt(i++, s.avgCadence());
    st.bindInt(i++, s.maxCadence());
    st.bindInt(i++, s.pedalDurationInMilliseconds());
    bindSensor(st, i, s.heartRateSensorHardwareInfo());
    bindSensor(st, i + 4, s.cadenceSensorHardwareInfo());
    bindSensor(st, i + 8, s.speedSensorHardwareInfo());
    i += 12;
    st.bindTextOrNull(i, s.globalRouteId());
}

}  // namespace

std::int32_t DBModule::insertNewSessionForUser(const std::shared_ptr<KVSession>& session, std::int32_t userId) {
    if (!session) return -1;
    return serial([&]() -> std::int32_t {
        std::int32_t newId = -1;
        bool ok = runInTransaction([&] {
            DBStatement st = prepare(
                "INSERT INTO SESSION_DATA (fk_track_id, fk_runner_id, fk_sporttype_id, is_active, is_online, "
                "start_timestamp, end_timestamp, last_saved_timestamp, distance, duration, avg_speed, "
                "upward_in_meter, downward_in_meter, max_speed, kCal, manually_entered, global_session_id, "
                "updated_on_server_at, heartRateZoneBegin, heartRateZone12, heartRateZone23, heartRateZone34, "
                "heartRateZone45, heartRateZoneEnd, cadenceZoneBegin, cadenceZone12, cadenceZone23, cadenceZone34, "
                "cadenceZoneEnd, wheel_circumference, avg_cadence, max_cadence, pedalDurationInMilliseconds, "
                "heartRateSensorVendor, heartRateSensorConnectionType, heartRateSensorName, "
                "heartRateSensorFirmwareVersion, cadenceSensorVendor, cadenceSensorConnectionType, "
                "cadenceSensorName, cadenceSensorFirmwareVersion, speedSensorVendor, speedSensorConnectionType, "
                "speedSensorName, speedSensorFirmwareVersion, globalRouteId) VALUES (?, ?, ?, 1, 0, ?, ?, ?, ?, ?, "
                "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                "?, ?, ?)",
                "insertNewSession:forUser:");
            if (!st.prepared()) return false;
            // The SQL text itself holds 1 for is_active and 0 for is_online: a ride from the
            // server is closed and already uploaded. The numbered parameters skip these two, so
            // the sport type is parameter 3 and the start time 4.
            st.bindInt(1, -1);
            st.bindInt(2, userId);
            bindServerRide(st, 3, *session, true);
            st.bindInt(14, session->manuallyEntered() ? 1 : 0);
            st.bindInt64(15, session->globalSessionID());
            bindServerRideTail(st, 16, *session);
            if (!stepDone(st, "insertNewSession:forUser:")) return false;
            newId = static_cast<std::int32_t>(sqlite3_last_insert_rowid(db_));
            // The record needs its id now, before the commit, because
            // updateAdditionalSessionInfoChecked finds the row by it.
            session->setLokalSessionID(newId);
            // Rows left under a reused id are removed first, then the remaining figures are added.
            // If either step fails, the insert is undone with it.
            return dropRowsOfNoRide(newId, "insertNewSession:forUser:") && updateAdditionalSessionInfoChecked(session);
        });
        if (!ok) {
            // The id set above belongs to a row that was rolled back, so it is taken off the
            // record again. If the insert itself failed, newId is still -1 and the record was not
            // touched.
            if (newId != -1) session->setLokalSessionID(-1);
            return -1;
        }
        return newId;
    });
}

bool DBModule::updateSessionByGlobalSessionId(const std::shared_ptr<KVSession>& session) {
    if (!session) return false;
    return serial([&] {
        return runInTransaction([&] {
            DBStatement st = prepare(
                "UPDATE SESSION_DATA SET fk_sporttype_id = ?, start_timestamp = ?, end_timestamp = ?, "
                "last_saved_timestamp = ?, distance = ?, duration = ?, avg_speed = ?, upward_in_meter = ?, "
                "downward_in_meter = ?, max_speed = ?, kCal = ?, updated_on_server_at = ?, heartRateZoneBegin = ?, "
                "heartRateZone12 = ?, heartRateZone23 = ?, heartRateZone34 = ?, heartRateZone45 = ?, "
                "heartRateZoneEnd = ?, cadenceZoneBegin = ?, cadenceZone12 = ?, cadenceZone23 = ?, cadenceZone34 = "
                "?, cadenceZoneEnd = ?, wheel_circumference = ?, avg_cadence = ?, max_cadence = ?, "
                "pedalDurationInMilliseconds = ?, heartRateSensorVendor = ?, heartRateSensorConnectionType = ?, "
                "heartRateSensorName = ?, heartRateSensorFirmwareVersion = ?, cadenceSensorVendor = ?, "
                "cadenceSensorConnectionType = ?, cadenceSensorName = ?, cadenceSensorFirmwareVersion = ?, "
                "speedSensorVendor = ?, speedSensorConnectionType = ?, speedSensorName = ?, "
                "speedSensorFirmwareVersion = ?, globalRouteId = ? WHERE session_id = ?",
                "updateSessionByGlobalSessionId:");
            if (!st.prepared()) return false;
            // Only an uploaded ride (server id above 0) of the current rider: rides not yet
            // uploaded all share -1 and must never take a downloaded ride's figures.
            const std::int32_t localId = sessionIdForGlobalSessionIdOfCurrentUser(session->globalSessionID());
            // The record gets the id that was found, even if that is -1, so an id it held before
            // is lost when no ride matches. updateAdditionalSessionInfoChecked below needs the id
            // to reach the same row.
            session->setLokalSessionID(localId);
            if (localId <= 0) return false;
            // With false the time of the last save comes from the record. Upload state, owner,
            // manual entry and global id are not in this statement and keep their stored values.
            bindServerRide(st, 1, *session, false);
            bindServerRideTail(st, 12, *session);
            st.bindInt(41, localId);
            if (!stepDone(st, "updateSessionByGlobalSessionId:")) return false;
            return updateAdditionalSessionInfoChecked(session);
        });
    });
}

std::int32_t DBModule::insertNewManuallyEnteredSessionForUser(const std::shared_ptr<KVSession>& session,
                                                              std::int32_t userId) {
    if (!session) return -1;
    constexpr const char* kMethod = "insertNewManuallyEnteredSession:forUser:";
    return serial([&]() -> std::int32_t {
        std::int32_t id = -1;
        const bool stored = runInTransaction([&] {
            const auto& s = *session;
            // The fixed values in the text make the ride closed (1), not yet uploaded (1), without
            // climb or descent (0, 0) and entered by hand (1). Ten parameters remain, so the top
            // speed is number 9 although it is the thirteenth column.
            DBStatement st = prepare(
                "INSERT INTO SESSION_DATA (fk_track_id, fk_runner_id, fk_sporttype_id, is_active, is_online, "
                "start_timestamp, end_timestamp, distance, duration, avg_speed, upward_in_meter, downward_in_meter, "
                "max_speed, kCal, manually_entered) VALUES (?, ?, ?, 1, 1, ?, ?, ?, ?, ?, 0, 0, ?, ?, 1)",
                kMethod);
            if (!st.prepared()) return false;
            std::int64_t start = s.startUnixTimeStampInMilliseconds();
            // The division drops the part below a second: 3600500 ms gives 3600, and 18000 m over
            // it gives 5 m/s. From 999 ms down it gives 0, the case handled after the division.
            std::int32_t seconds = s.durationInMilliseconds() / 1000;
            float v = s.distanceInMeter() / static_cast<float>(seconds);
            // Under a second: no speed. Zero over zero is no number, which avg_speed (NOT NULL)
            // would refuse and lose the ride with it; 0 stands for it.
            if ((std::isinf(v) && v > 0) || std::isnan(v)) v = 0;
            st.bindInt(1, -1);
            st.bindInt(2, userId);
            st.bindInt(3, s.sportType());
            st.bindInt64(4, start);
            // The end is worked out from start and duration, not read from the record. The sum is
            // made in 64 bits, as a start in milliseconds since 1970 does not fit in 32.
            st.bindInt64(5, start + static_cast<std::int64_t>(s.durationInMilliseconds()));
            st.bindDouble(6, s.distanceInMeter());
            st.bindInt64(7, s.durationInMilliseconds());
            st.bindDouble(8, v);
            // A ride entered by hand has no measured speeds, so the average is stored as the top
            // speed too.
            st.bindDouble(9, v);
            st.bindInt(10, s.kCalOverride());
            if (!stepDone(st, kMethod)) return false;
            id = static_cast<std::int32_t>(sqlite3_last_insert_rowid(db_));
            return dropRowsOfNoRide(id, kMethod);
        }, kMethod);
        // The record gets its id only after the transaction has succeeded, so nothing has to be
        // taken back here, unlike in insertNewSessionForUser, where a later step needs the id
        // earlier.
        if (!stored) return -1;
        session->setLokalSessionID(id);
        return id;
    });
}
