// Position traces, the altitude cache, sensor samples and photos.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "app/database/DBModule.h"
#include "framework/records/KVCadence.h"
#include "framework/records/KVGeoImage.h"
#include "framework/records/KVHeartrate.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVRecordPool.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVSpeed.h"
#include "platform/MainLoop.h"

namespace {

// Stores and reads back what a ride records in SQLite: position points, heartrate, cadence and
// speed samples and photos, plus a cache of altitudes by coordinate. Points and samples are bound
// into DBWrite objects by small helpers, then go out one at a time through submitWrite while a
// ride records, or as a list under one commit. Whole-ride loads sweep the id range between the
// ride's first and last row and answer with nothing if the sweep breaks off. Database work here
// runs inside serial(), apart from the single writes handed straight to submitWrite, and several
// methods call others that enter serial() again, so it has to allow nesting.
std::int64_t nowSeconds() { return static_cast<std::int64_t>(platform::MainLoop::main().now()); }

}  // namespace

// ---- positions ------------------------------------------------------------------------

namespace {

// The compass columns are never measured: constants in the text, not values bound per point.
constexpr const char* kInsertPoint =
    "INSERT INTO GPS_DATA (longitude, latitude, altitude, v_accuracy, h_accuracy, compass, compass_accuracy, "
    "compass_type, distanceInMeter, speedInMeterPerSecond, speed_type, upward_in_meter, downward_in_meter, "
    "session_timestamp, unix_timestamp, gps_unix_timestamp, session_id) VALUES (?, ?, ?, ?, ?, 0, 0.0, 0, ?, ?, ?, "
    "?, ?, ?, ?, ?, ?)";

// Bind indexes count the question marks in kInsertPoint, not its columns. The three compass
// columns are constants, so 17 columns need only 14 values: distanceInMeter is the ninth column
// but index 6. Adding or moving a column means renumbering the indexes after it.
DBWrite pointWrite(const KVLocation& p, std::int32_t sessionId) {
    DBWrite w(kInsertPoint, "storeGPSPositions::");
    w.setMultiRow();
    w.bindDouble(1, p.longitude());
    w.bindDouble(2, p.latitude());
    w.bindDouble(3, p.altitude());
    w.bindDouble(4, p.v_accuracy());
    w.bindDouble(5, p.h_accuracy());
    w.bindDouble(6, p.distanceInMeter());
    w.bindDouble(7, p.speedInMeterPerSecond());
    w.bindInt(8, p.speedType());
    w.bindDouble(9, p.elevationGain());
    w.bindDouble(10, p.elevationLoss());
    w.bindInt(11, p.sessionDurationInMilliseconds());
    w.bindInt64(12, p.unixTimeStampInMilliseconds());
    w.bindInt64(13, p.gpsUnixTimeStampInMilliseconds());
    w.bindInt(14, sessionId);
    return w;
}

}  // namespace

// Path for a point arriving while its ride records. A null point is dropped without a word, and
// the result of submitWrite is not passed on; a caller that needs to know the outcome uses
// storeGPSPositionsChecked.
void DBModule::storeGPSPosition(const std::shared_ptr<KVLocation>& point, std::int32_t sessionId) {
    if (!point) return;
    DBWrite w = pointWrite(*point, sessionId);
    // Only this path marks the write with the running ride. The batch path sends the same
    // pointWrite without the mark.
    w.setRunningRide(sessionId);
    submitWrite(std::move(w));
}

// The writes are built before serial() is entered, so the records are read on the caller's side
// and only the commit runs inside. Null entries are skipped and do not count as failures.
bool DBModule::storeGPSPositionsChecked(const std::vector<std::shared_ptr<KVLocation>>& points,
                                        std::int32_t sessionId) {
    DBWriteGroup writes;
    for (const auto& p : points)
        if (p) writes.add(pointWrite(*p, sessionId));
    // One commit for the batch; a failing point is reported, the others are stored.
    return serial([&] { return commitWrites(writes); });
}

void DBModule::storeGPSPositions(const std::vector<std::shared_ptr<KVLocation>>& points, std::int32_t sessionId) {
    storeGPSPositionsChecked(points, sessionId);
}

// Stores the points first and touches the transfer state only if every write succeeded. A false
// answer therefore does not mean that nothing was stored: points beside a failing one stay in the
// table, and calling again with the same list would insert them a second time.
bool DBModule::insertGPSTracesIntoDBGpsDataArray(const std::shared_ptr<KVSession>& session,
                                                 const std::vector<std::shared_ptr<KVLocation>>& points) {
    if (!session) return false;
    return serial([&] {
        // This enters serial() a second time from inside it. Keeping both steps in one outer call
        // leaves no gap between storing the points and changing the state.
        if (!storeGPSPositionsChecked(points, session->lokalSessionID())) return false;
        setTransferStateToUploadedForSession(session);
        return session->transferState() == 0;  // set only once the file says so
    });
}

// Opens a connection first if there is none, as deleteSamples does, so a delete can be the first
// database call made.
bool DBModule::deleteGPSDataFromSession(std::int32_t sessionId) {
    return serial([&] {
        if (!db_) setLokalDBCon(getNewDBConnection());
        DBStatement st = prepare("DELETE FROM GPS_DATA WHERE session_id = ?", "deleteGPSDataFromSession:");
        if (!st.prepared()) return false;
        st.bindInt(1, sessionId);
        return stepDone(st, "deleteGPSDataFromSession:");
    });
}

// Zero also comes back when the statement cannot be prepared or stepped, so it does not prove that
// the ride has no points.
std::size_t DBModule::countOfSessionData(std::int32_t sessionId) {
    return serial([&]() -> std::size_t {
        DBStatement st = prepare("SELECT count(*) FROM gps_data WHERE session_id = ?", "countOfSessionData:");
        if (!st.prepared()) return 0;
        st.bindInt(1, sessionId);
        return st.step() == SQLITE_ROW ? static_cast<std::size_t>(st.columnInt64(0)) : 0;
    });
}

namespace {

// A ride's rows are read in one sweep of the table between the ride's first and last row (two
// lookups in the ride index), not row by row through that index, which costs a search of the
// table for every row. A ride's rows follow each other (one ride records at a time), so the
// sweep meets few others; any it meets are passed over.
#define FW_RIDE_ROWS(table, id)                                                                        \
    " FROM " table " NOT INDEXED WHERE " id " BETWEEN (SELECT min(" id ") FROM " table                \
    " WHERE session_id = ?1) AND (SELECT max(" id ") FROM " table " WHERE session_id = ?1) AND session_id = ?1"
// The same two lookups: how many rows the sweep can give at most (the ride's whole list is then
// allocated once instead of grown by doubling, each step a copy into fresh pages).
#define FW_RIDE_SPAN(table, id)                                                                        \
    "SELECT (SELECT max(" id ") FROM " table " WHERE session_id = ?1) - (SELECT min(" id ") FROM " table \
    " WHERE session_id = ?1) + 1"

// getFullSessionData reads these columns by position, so the order here and the indexes there must
// change together. ?1 appears several times but is one parameter, bound once. For a ride without
// rows min and max are NULL, BETWEEN is then never true, and the sweep gives no row.
constexpr const char* kSelectPoints =
    "SELECT longitude, latitude, altitude, gps_data_id, distanceInMeter, session_timestamp, "
    "speedInMeterPerSecond, upward_in_meter, downward_in_meter, gps_unix_timestamp,unix_timestamp, "
    "h_accuracy, v_accuracy, speed_type" FW_RIDE_ROWS("gps_data", "gps_data_id") " ORDER BY gps_data_id";

}  // namespace

// Upper bound for a reserve, not a row count. Ids 1001 to 1850 give 1850 - 1001 + 1 = 850, even if
// some ids in between belong to another ride or were deleted. It does not enter serial() itself,
// so it has to be called from inside one, as both loaders do.
std::size_t DBModule::rideRowSpan(const char* sql, std::int32_t sessionId) {
    KeptStatement st = keptStatement(sql, "rideRowSpan:");
    if (!st) return 0;
    st->bindInt(1, sessionId);
    // The statement has no FROM at its outer level, so it gives a row even for a ride without
    // data; the difference of two NULLs is NULL, which is why isNull has to be asked as well.
    if (st->step() != SQLITE_ROW || st->isNull(0)) return 0;
    // Rides that interleave widen the span; memory reserved and never written costs no page.
    constexpr std::int64_t kMost = 1 << 18;
    // The cap is 2^18 = 262144 entries. A longer ride is still loaded whole, since the vector
    // grows past its reserve.
    return static_cast<std::size_t>(std::clamp<std::int64_t>(st->columnInt64(0), 0, kMost));
}

// Returns the ride's points in the order they were stored. An empty list can mean no points, no
// statement or a read that broke off; only the last is reported here.
std::vector<std::shared_ptr<KVLocation>> DBModule::getFullSessionData(std::int32_t sessionId) {
    return serial([&]() -> std::vector<std::shared_ptr<KVLocation>> {
        KeptStatement st = keptStatement(kSelectPoints, "getFullSessionData:");
        if (!st) return {};
        st->bindInt(1, sessionId);
        KVRecordPool<KVLocation> pool;  // a few hundred chunks for a 10-hour ride, not a block a point
        std::vector<std::shared_ptr<KVLocation>> points;
        // Runs its own statement before the first step of the point sweep, so the vector has its
        // room before any row is read.
        points.reserve(rideRowSpan(FW_RIDE_SPAN("gps_data", "gps_data_id"), sessionId));
        int rc;
        while ((rc = st->step()) == SQLITE_ROW) {
            KVLocation& p = pool.next();
            p.setLongitude(static_cast<float>(st->columnDouble(0)));
            p.setLatitude(static_cast<float>(st->columnDouble(1)));
            p.setAltitude(static_cast<float>(st->columnDouble(2)));
            p.setGpsDataId(st->columnInt64(3));
            p.setDistanceInMeter(static_cast<float>(st->columnDouble(4)));
            p.setSessionDurationInMilliseconds(static_cast<std::int32_t>(st->columnInt64(5)));
            p.setSpeedInMeterPerSecond(static_cast<float>(st->columnDouble(6)));
            p.setElevationGain(static_cast<float>(st->columnDouble(7)));
            p.setElevationLoss(static_cast<float>(st->columnDouble(8)));
            p.setGpsUnixTimeStampInMilliseconds(st->columnInt64(9));
            p.setUnixTimeStampInMilliseconds(st->columnInt64(10));
            p.setH_accuracy(static_cast<float>(st->columnDouble(11)));
            p.setV_accuracy(static_cast<float>(st->columnDouble(12)));
            p.setSpeedType(st->columnInt(13));
            // take() follows every next() in this loop because no row is skipped, so the fields
            // need no clearing between rows; each one is set above. A field added to the record
            // but not set here would lack that guarantee.
            points.push_back(pool.take());
        }
        // step() ends with SQLITE_DONE only after the last row. Any other code means the list is
        // cut short, and it is thrown away so that a partial trace is not taken for the whole
        // ride.
        if (rc != SQLITE_DONE) {
            reportResult(rc, "getFullSessionData:");
            return {};
        }
        return points;
    });
}

// Folds the flags of all the ride's points into one number: -1 if there are no rows or no
// statement, the flag itself if all points agree, 2 if they differ. Rows with 0, 0, 0 give 0; rows
// with 0, 1, 0 give 2.
std::int32_t DBModule::getTransferStatusFromSession(std::int32_t sessionId) {
    return serial([&]() -> std::int32_t {
        DBStatement st = prepare("SELECT DISTINCT(is_online) FROM gps_data WHERE session_id = ?",
                                 "getTransferStatusFromSession:");
        if (!st.prepared()) return -1;
        st.bindInt(1, sessionId);
        std::int32_t status = -1;
        bool first = true;
        while (st.step() == SQLITE_ROW) {
            // DISTINCT gives one row for each different flag, so reaching a second row already
            // proves a mix, whatever its value.
            status = first ? st.columnInt(0) : 2;
            first = false;
        }
        return status;
    });
}

std::optional<std::vector<std::shared_ptr<KVLocation>>> DBModule::getAnalysisDataForSession(std::int32_t, std::int32_t,
                                                                                            std::int32_t) {
    return std::nullopt;
}

std::int32_t DBModule::createNewTrack(const std::string&, const std::string&, double) { return 0; }

std::optional<std::vector<std::int32_t>> DBModule::getTrackIDsNearCurrentPosition(float, float) { return std::nullopt; }

std::int32_t DBModule::getTrackIDByName(const std::string&) { return 0; }

// Thins a ride to at most 85 averaged points. The first query finds the number of points and their
// id range, the second averages one slice of ids at a time. No points or a statement that cannot
// be prepared gives nullopt.
std::optional<std::vector<std::shared_ptr<KVLocation>>> DBModule::getAnalysisDataForSession(std::int32_t sessionId) {
    return serial([&]() -> std::optional<std::vector<std::shared_ptr<KVLocation>>> {
        std::vector<std::shared_ptr<KVLocation>> points;
        std::int64_t count = 0, minId = 0, maxId = 0;
        {
            DBStatement st = prepare(
                "SELECT count(*), min(gps_data_id), max(gps_data_id) FROM gps_data WHERE session_id = ?",
                "getAnalysisDataForSession:");
            if (!st.prepared()) return {};
            st.bindInt(1, sessionId);
            if (st.step() != SQLITE_ROW) return points;
            count = st.columnInt64(0);
            minId = st.columnInt64(1);
            maxId = st.columnInt64(2);
        }
        if (count == 0) return {};
        // 85 buckets of ids, each count / 85 ids wide (at least one). Integer bounds: a float
        // stops moving once ids pass 2^24 and the loop would never end.
        DBStatement bucket = prepare(
            "SELECT avg(longitude), avg(latitude), avg(altitude), avg(gps_data_id), avg(speedInMeterPerSecond), "
            "avg(session_timestamp) FROM gps_data WHERE session_id = ? and gps_data_id >= ? and gps_data_id < ?",
            "getAnalysisDataForSession:");
        if (!bucket.prepared()) return {};
        // Multiplying before dividing spreads the remainder over the slices. With 100 points k = 5
        // gives 500 / 85 = 5 and k = 6 gives 600 / 85 = 7, so some slices hold two ids; dividing
        // first would make each one id wide and leave the last 15 out. Below 85 points each slice
        // is one id.
        auto boundary = [&](std::int64_t k) { return count < 85 ? minId + k : minId + k * count / 85; };
        // With 850 consecutive ids from 1001 the slices start at 1001, 1011 and so on up to 1841;
        // boundary(85) is 1851, past maxId 1850, and ends the loop. The size check keeps the list
        // at 85 when ids have gaps and maxId lies further out.
        for (std::int64_t k = 0; boundary(k) <= maxId && points.size() < 85; ++k) {
            bucket.bindInt(1, sessionId);
            bucket.bindInt64(2, boundary(k));
            // The upper bound is exclusive and equals the next slice's lower bound, so no point is
            // averaged twice and none between two slices is lost.
            bucket.bindInt64(3, boundary(k + 1));
            if (bucket.step() == SQLITE_ROW) {
                auto p = std::make_shared<KVLocation>();
                p->setLongitude(static_cast<float>(bucket.columnDouble(0)));
                p->setLatitude(static_cast<float>(bucket.columnDouble(1)));
                p->setAltitude(static_cast<float>(bucket.columnDouble(2)));
                // The averaged id is cut to a whole number: ids 1001 to 1010 average 1005.5 and
                // give 1005. The speed below is cut the same way, so 7.8 becomes 7.
                p->setGpsDataId(static_cast<std::int64_t>(bucket.columnDouble(3)));
                p->setSpeedInMeterPerSecond(static_cast<float>(static_cast<std::int64_t>(bucket.columnDouble(4))));
                p->setSessionDurationInMilliseconds(static_cast<std::int32_t>(bucket.columnDouble(5)));
                points.push_back(p);
            }
            // SQLite refuses new bindings on a statement that has been stepped and not reset, so
            // this has to come before the next round's binds.
            bucket.reset();
        }
        return points;
    });
}

// Looks for a cached altitude in a square of d degrees to each side of the coordinate. There is no
// ORDER BY, so if several entries lie inside, the first one SQLite gives is used, which need not
// be the nearest. kUndefinedAltitude is the answer for a miss and for a failed statement.
std::int32_t DBModule::getAltitudeFromLongitudeAltitude(double longitude, double latitude) {
    return serial([&]() -> std::int32_t {
        constexpr double d = 0.00040424184442078883;
        std::int64_t id = 0;
        std::int32_t altitude = kUndefinedAltitude;
        double counter = 0;
        {
            DBStatement st = prepare(
                "SELECT elevation_data_id, altitude, longitude, latitude, get_counter FROM ELEVATION_DATA WHERE "
                "longitude >= ? AND longitude <= ? AND latitude >= ? AND latitude <= ?",
                "getAltitudeFromLongitude:altitude:");
            if (!st.prepared()) return kUndefinedAltitude;
            st.bindDouble(1, longitude - d);
            st.bindDouble(2, longitude + d);
            st.bindDouble(3, latitude - d);
            st.bindDouble(4, latitude + d);
            if (st.step() != SQLITE_ROW) return kUndefinedAltitude;
            id = st.columnInt64(0);
            altitude = st.columnInt(1);
            counter = st.columnDouble(4);
        }
        // An entry may itself hold the undefined value. It is answered like a miss and its use is
        // not noted, so a lookup does not extend its life in the cache.
        if (altitude == kUndefinedAltitude) return altitude;
        // Runs after the block above has ended the select, so no read of the table is still open
        // when the update writes to it. An entry starts with counter 0, so its first hit stores 1.
        updateElevationWithIDGetCounter(id, counter + 1);
        return altitude;
    });
}

// Also renews last_get_timestamp, the column reduceAltitudeCache goes by; this is what keeps
// entries in use from being deleted.
void DBModule::updateElevationWithIDGetCounter(std::int64_t id, double counter) {
    serial([&] {
        DBStatement st = prepare(
            "UPDATE ELEVATION_DATA SET last_get_timestamp = ?, get_counter = ?  WHERE elevation_data_id = ?",
            "updateElevationWithID:get_counter:");
        if (!st.prepared()) return;
        st.bindDouble(1, static_cast<double>(nowSeconds()));
        st.bindDouble(2, counter);
        st.bindInt64(3, id);
        stepDone(st, "updateElevationWithID:get_counter:");
    });
}

// Adds a row without looking for one nearby, so callers are expected to ask
// getAltitudeFromLongitudeAltitude first if they want no duplicates. The saving time counts as the
// first use, which protects a new entry from the next clean-up.
void DBModule::saveAltitudeFromLongitudeLatitude(std::int32_t altitude, double longitude, double latitude) {
    serial([&] {
        DBStatement st = prepare(
            "INSERT INTO ELEVATION_DATA (latitude, longitude, altitude, last_get_timestamp, get_counter) VALUES (?, "
            "?, ?, ?, 0)",
            "saveAltitude:fromLongitude:latitude:");
        if (!st.prepared()) return;
        st.bindDouble(1, latitude);
        st.bindDouble(2, longitude);
        st.bindInt(3, altitude);
        st.bindInt64(4, nowSeconds());
        stepDone(st, "saveAltitude:fromLongitude:latitude:");
    });
}

void DBModule::reduceAltitudeCache() {
    serial([&] {
        DBStatement st = prepare("DELETE FROM ELEVATION_DATA WHERE last_get_timestamp < ?", "reduceAltitudeCache");
        if (!st.prepared()) return;
        // 5184000 seconds are 60 days of 86400. The comparison is strict: with the clock at
        // 15184000 the limit is 10000000, and an entry last used at exactly 10000000 stays.
        st.bindInt64(1, nowSeconds() - 5184000);
        stepDone(st, "reduceAltitudeCache");
    });
}

// ---- sensor samples -------------------------------------------------------------------

namespace {

// A sample's row: the ride and time first, then the sample's own values (bound by the caller
// from index 3 on), then the ride's duration and distance at `tail` and `tail` + 1. A sample
// that cannot be stored is answered, never reported as a usage event.
DBWrite sampleWrite(const char* sql, const KVRideSample& s, int tail) {
    DBWrite w(sql, nullptr);
    w.setMultiRow();
    w.bindInt(1, s.sessionId());
    w.bindDouble(2, s.timestamp().secondsSince1970);
    w.bindInt(tail, s.duration());
    w.bindDouble(tail + 1, s.distance());
    return w;
}

// Two own values take indexes 3 and 4, so duration and distance start at 5. The cadence and speed
// statements have three own values, at 3 to 5, and pass 6. A new column in the middle moves the
// tail along with it.
DBWrite heartrateWrite(const KVHeartrate& s) {
    DBWrite w = sampleWrite(
        "INSERT INTO heartrate (session_id, timestamp, heartrate, signal_strength, duration, distance) VALUES (?, "
        "?, ?, ?, ?, ?)",
        s, 5);
    w.bindInt(3, s.heartrate());
    w.bindDouble(4, s.signalStrength());
    return w;
}

DBWrite cadenceWrite(const KVCadence& s) {
    DBWrite w = sampleWrite(
        "INSERT INTO cadence (session_id, timestamp, cadence, total_crank_revolutions, signal_strength, duration, "
        "distance) VALUES (?, ?, ?, ?, ?, ?, ?)",
        s, 6);
    w.bindInt(3, s.cadence());
    w.bindInt(4, s.totalCrankRevolutions());
    w.bindDouble(5, s.signalStrength());
    return w;
}

DBWrite speedWrite(const KVSpeed& s) {
    DBWrite w = sampleWrite(
        "INSERT INTO speed (session_id, timestamp, speed, source_type, signal_strength, duration, distance) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)",
        s, 6);
    w.bindDouble(3, s.speed());
    w.bindInt(4, s.sourceType());
    w.bindDouble(5, s.signalStrength());
    return w;
}

// A sample the sensor modules hand over while their ride records.
DBWrite runningWrite(DBWrite w, const KVRideSample& s) {
    w.setRunningRide(s.sessionId());
    return w;
}

}  // namespace

// A null sample answers false before anything is dereferenced, and the same holds for cadence and
// speed below. Otherwise the answer is that of submitWrite.
bool DBModule::insertHeartrate(const std::shared_ptr<KVHeartrate>& s) {
    return s && submitWrite(runningWrite(heartrateWrite(*s), *s));
}

bool DBModule::insertCadence(const std::shared_ptr<KVCadence>& s) {
    return s && submitWrite(runningWrite(cadenceWrite(*s), *s));
}

bool DBModule::insertSpeed(const std::shared_ptr<KVSpeed>& s) {
    return s && submitWrite(runningWrite(speedWrite(*s), *s));
}

// Shared body of the three list saves; the function pointer picks the statement and bindings for
// the sample type. An empty list answers false without opening a transaction, while null entries
// inside a list are passed over and do not make it fail.
template <class Sample>
bool DBModule::saveSamples(const std::vector<std::shared_ptr<Sample>>& samples, std::int32_t sessionId,
                           DBWrite (*write)(const Sample&)) {
    if (samples.empty()) return false;
    return serial([&] {
        bool all = true;
        // One commit for the whole list; samples before a failing one stay stored. A list whose
        // commit failed was not stored.
        const bool committed = runInTransaction(
            [&] {
                for (const auto& s : samples) {
                    if (!s) continue;
                    // Has to come before write(), which reads the ride from the sample. It changes
                    // the caller's own objects, and they keep the new id even if the write or the
                    // commit fails.
                    s->setSessionId(sessionId);
                    if (!submitWrite(write(*s))) {
                        all = false;
                        break;
                    }
                }
                // The body answers true even after a break, and the failure travels in `all`
                // instead. That way the samples written before the failing one are still
                // committed, while the caller gets false.
                return true;
            },
            nullptr);
        return committed && all;
    });
}

bool DBModule::saveHeartrateLocalSessionId(const std::vector<std::shared_ptr<KVHeartrate>>& list, std::int32_t id) {
    return saveSamples(list, id, &heartrateWrite);
}
bool DBModule::saveCadenceLocalSessionId(const std::vector<std::shared_ptr<KVCadence>>& list, std::int32_t id) {
    return saveSamples(list, id, &cadenceWrite);
}
bool DBModule::saveSpeedLocalSessionId(const std::vector<std::shared_ptr<KVSpeed>>& list, std::int32_t id) {
    return saveSamples(list, id, &speedWrite);
}

// SQL parameters can stand for values but not for table names, so the name is joined into the
// text. It must be a fixed name from the code, as in the three calls below, and never text from
// outside; the ride id is bound as usual.
bool DBModule::deleteSamples(const char* table, std::int32_t sessionId) {
    return serial([&] {
        if (!db_) setLokalDBCon(getNewDBConnection());
        DBStatement st = prepare(std::string("DELETE FROM ") + table + " WHERE session_id = ?", nullptr);
        if (!st.prepared()) return false;
        st.bindInt(1, sessionId);
        return stepDone(st, nullptr);
    });
}

bool DBModule::deleteHeartrateDataFromSession(std::int32_t id) { return deleteSamples("heartrate", id); }
bool DBModule::deleteCadenceDataFromSession(std::int32_t id) { return deleteSamples("cadence", id); }
bool DBModule::deleteSpeedDataFromSession(std::int32_t id) { return deleteSamples("speed", id); }

// The samples of one ride in stored order. The statement selects the time first and the
// ride's duration and distance last; `readOwn` reads the columns between (false: no reading,
// the row is skipped).
template <class Sample, class ReadOwn>
std::vector<std::shared_ptr<Sample>> DBModule::loadSamples(const char* sql, const char* spanSql, std::int32_t id,
                                                           ReadOwn readOwn) {
    return serial([&]() -> std::vector<std::shared_ptr<Sample>> {
        KeptStatement st = keptStatement(sql, nullptr);
        if (!st) return {};
        st->bindInt(1, id);
        // The column count lets one loop serve statements of different width. Heartrate selects 5
        // columns, so duration is at 3 and distance at 4; cadence and speed select 6, so they are
        // at 4 and 5. A column added after distance would break this.
        const int columns = sqlite3_column_count(st->handle());
        KVRecordPool<Sample> pool;
        std::vector<std::shared_ptr<Sample>> samples;
        samples.reserve(rideRowSpan(spanSql, id));
        int rc;
        while ((rc = st->step()) == SQLITE_ROW) {
            Sample& s = pool.next();
            // A row that readOwn turns down leaves its record without a take(). Clearing the
            // record first makes sure that no value from such a row shows up in a later sample.
            s = Sample{};
            if (!readOwn(*st, s)) continue;
            s.setTimestamp(platform::Date{st->columnDouble(0)});
            s.setDuration(st->columnInt(columns - 2));
            s.setDistance(static_cast<float>(st->columnDouble(columns - 1)));
            s.setSessionId(id);
            samples.push_back(pool.take());
        }
        // As with the points, a sweep that breaks off gives no samples rather than some. Here it
        // is not reported, in line with the null label of the statement.
        if (rc != SQLITE_DONE) return {};
        return samples;
    });
}

std::vector<std::shared_ptr<KVHeartrate>> DBModule::loadHeartrateDataForSession(std::int32_t id) {
    return loadSamples<KVHeartrate>(
        "SELECT timestamp, heartrate, signal_strength, duration, distance" FW_RIDE_ROWS("heartrate", "heartrate_id")
        " ORDER BY heartrate_id",
        FW_RIDE_SPAN("heartrate", "heartrate_id"), id, [](DBStatement& st, KVHeartrate& s) {
            // A heartrate of zero or below is left out of the result, so the list can be shorter
            // than the number of stored rows. Cadence and speed keep their zeros.
            if (st.columnInt(1) <= 0) return false;  // no reading
            s.setHeartrate(st.columnInt(1));
            s.setSignalStrength(static_cast<float>(st.columnDouble(2)));
            return true;
        });
}

std::vector<std::shared_ptr<KVCadence>> DBModule::loadCadenceDataForSession(std::int32_t id) {
    return loadSamples<KVCadence>(
        "SELECT timestamp, cadence, total_crank_revolutions, signal_strength, duration, "
        "distance" FW_RIDE_ROWS("cadence", "cadence_id") " ORDER BY cadence_id",
        FW_RIDE_SPAN("cadence", "cadence_id"), id, [](DBStatement& st, KVCadence& s) {
            s.setCadence(st.columnInt(1));
            s.setTotalCrankRevolutions(st.columnInt(2));
            s.setSignalStrength(static_cast<float>(st.columnDouble(3)));
            return true;
        });
}

std::vector<std::shared_ptr<KVSpeed>> DBModule::loadSpeedDataForSession(std::int32_t id) {
    return loadSamples<KVSpeed>(
        "SELECT timestamp, speed, source_type, signal_strength, duration, distance" FW_RIDE_ROWS("speed", "speed_id")
        " ORDER BY speed_id",
        FW_RIDE_SPAN("speed", "speed_id"), id, [](DBStatement& st, KVSpeed& s) {
            s.setSpeed(static_cast<float>(st.columnDouble(1)));
            s.setSourceType(st.columnInt(2));
            s.setSignalStrength(static_cast<float>(st.columnDouble(3)));
            return true;
        });
}

// Asks each table in turn whether the ride has a row. nullopt stands for a check that could not be
// made and must not be read as a ride without data, which is a value with its flags unset.
std::optional<KVSessionHasData> DBModule::sessionHasData(const std::shared_ptr<KVSession>& session) {
    if (!session) return {};
    return serial([&]() -> std::optional<KVSessionHasData> {
        KVSessionHasData has;
        // Whether a row exists, not how many: the first row found answers (a count would read
        // every sample of a long ride).
        auto exists = [&](const char* sql, bool& out, bool withSource) {
            KeptStatement st = keptStatement(sql, nullptr);
            if (!st) return false;
            st->bindInt(1, session->lokalSessionID());
            // Only the speed statement has a second parameter; in the others index 2 would be out
            // of range.
            if (withSource) st->bindInt(2, 2);
            // The answer to the question goes into `out`, while the return value only tells
            // whether the statement was there to ask.
            out = st->step() == SQLITE_ROW;
            return true;
        };
        if (!exists("SELECT 1 FROM gps_data WHERE session_id = ? LIMIT 1", has.location, false)) return {};
        if (!exists("SELECT 1 FROM heartrate WHERE session_id = ? LIMIT 1", has.heartrate, false)) return {};
        // No index has the source: a ride without sensor speed is looked through whole, in one
        // sweep, each row asked its source first (the rows of other rides the sweep meets are few).
        exists("SELECT 1 FROM speed NOT INDEXED WHERE speed_id BETWEEN (SELECT min(speed_id) FROM speed WHERE "
               "session_id = ?1) AND (SELECT max(speed_id) FROM speed WHERE session_id = ?1) AND source_type = ?2 "
               "AND session_id = ?1 LIMIT 1",
               has.speed, true);
        if (!exists("SELECT 1 FROM cadence WHERE session_id = ? LIMIT 1", has.cadence, false)) return {};
        if (!exists("SELECT 1 FROM geoimagedata WHERE session_id = ? LIMIT 1", has.geoimagedata, false))
            return {};
        return has;
    });
}

// ---- photos ---------------------------------------------------------------------------

bool DBModule::saveGeoImageData(const std::shared_ptr<KVGeoImage>& image) {
    if (!image) return false;
    return serial([&] {
        DBStatement st = prepare(
            "INSERT INTO geoimagedata (session_id, isUploaded, note, width, height, filesize, filename, timestamp, "
            "duration, distance, longitude, latitude) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            "saveGeoImageData:");
        if (!st.prepared()) return false;
        const auto& i = *image;
        st.bindInt(1, i.sessionId());
        st.bindInt(2, i.isUploaded() ? 1 : 0);
        st.bindTextOrNull(3, i.note());
        st.bindInt(4, i.width());
        st.bindInt(5, i.height());
        st.bindInt(6, i.fileSize());
        st.bindTextOrNull(7, i.fileName());
        if (i.timestamp())
            st.bindDouble(8, i.timestamp()->secondsSince1970);
        else
            st.bindDouble(8, 0);
        st.bindInt(9, i.duration());
        st.bindDouble(10, i.distance());
        // A photo without a location is stored with 0 for both coordinates, as a missing timestamp
        // is stored as 0. The row keeps no sign of the difference.
        st.bindDouble(11, i.currentLocation() ? i.currentLocation()->longitude : 0);
        st.bindDouble(12, i.currentLocation() ? i.currentLocation()->latitude : 0);
        if (!stepDone(st, "saveGeoImageData:")) return false;
        // The rowid belongs to the last insert on this connection, so it has to be read before any
        // other insert; staying inside the same serial() call ensures that. Updates and loads use
        // it as image_id.
        image->setImageId(static_cast<std::int32_t>(sqlite3_last_insert_rowid(db_)));
        return true;
    });
}

// Returns the ride's photos by ascending image_id. A read that breaks off is reported and gives an
// empty list.
std::vector<std::shared_ptr<KVGeoImage>> DBModule::loadGeoImageDataForSession(std::int32_t id) {
    return serial([&]() -> std::vector<std::shared_ptr<KVGeoImage>> {
        DBStatement st = prepare(
            "SELECT isUploaded, note, width, height, filesize, timestamp, duration, distance, longitude, latitude, "
            "image_id, filename, session_id FROM geoimagedata WHERE session_id = ? ORDER BY image_id",
            "loadGeoImageDataForSession:");
        if (!st.prepared()) return {};
        st.bindInt(1, id);
        std::vector<std::shared_ptr<KVGeoImage>> list;
        int rc;
        while ((rc = st.step()) == SQLITE_ROW) {
            auto i = std::make_shared<KVGeoImage>();
            i->setIsUploaded(st.columnInt(0) == 1);
            i->setNote(st.columnText(1).value_or(""));
            i->setWidth(st.columnInt(2));
            i->setHeight(st.columnInt(3));
            i->setFileSize(st.columnInt(4));
            i->setTimestamp(platform::Date{st.columnDouble(5)});
            i->setDuration(st.columnInt(6));
            i->setDistance(static_cast<float>(st.columnDouble(7)));
            auto loc = std::make_shared<platform::Location>();
            loc->longitude = st.columnDouble(8);
            loc->latitude = st.columnDouble(9);
            // Every loaded photo gets a location object, so a caller will not find it missing,
            // even where the photo was saved without one and both coordinates are 0.
            i->setCurrentLocation(loc);
            i->setImageId(st.columnInt(10));
            i->setFileName(st.columnText(11).value_or(""));
            i->setSessionId(st.columnInt(12));
            list.push_back(i);
        }
        if (rc != SQLITE_DONE) {
            reportResult(rc, "loadGeoImageDataForSession:");
            return {};
        }
        return list;
    });
}

// Finds the row by imageId, so the image must have been saved or loaded before, and its globalId
// must be set before the call because it is written along with the flag. If the update fails the
// object keeps its old flag.
void DBModule::updateGeoImageDataAfterUpload(const std::shared_ptr<KVGeoImage>& image) {
    if (!image) return;
    serial([&] {
        DBStatement st = prepare("UPDATE geoimagedata SET isUploaded = 1, global_image_id = ? WHERE image_id = ?",
                                 "updateGeoImageDataAfterUpload:");
        if (!st.prepared()) return;
        st.bindInt64(1, image->globalId());
        st.bindInt(2, image->imageId());
        // Marked uploaded only once the file says so.
        if (stepDone(st, "updateGeoImageDataAfterUpload:")) image->setIsUploaded(true);
    });
}

#undef FW_RIDE_ROWS
#undef FW_RIDE_SPAN
