/*
 * Holds the SQL text that builds the SQLite ride database, beside a list of columns for bringing
 * older files up to date. Every CREATE carries IF NOT EXISTS, so running one again changes
 * nothing, but for the same reason it cannot add a column to a table that is already there; that
 * takes an ALTER TABLE built from kAddedColumns. A table must exist before its index is created.
 * Tables point at one another through plain id columns without REFERENCES, so SQLite neither
 * checks those links nor removes dependent rows.
 */
#pragma once
// The ride database's table definitions (current schema version) and the columns that later
// versions added to existing tables.
#include <string_view>

namespace dbschema {

// Must be at least the highest sinceVersion in kAddedColumns. That is 8 now, so versions 9 and 10
// brought no entry to the list. A new column needs a higher number here, a place in its CREATE
// TABLE and an entry in the list.
inline constexpr int kCurrentVersion = 10;

// Adjacent literals are joined without a separator, so each piece has to end in a space where a
// word follows. Nearly every column is filled with -1 when an INSERT leaves it out, while
// is_online starts at 1. An explicit NULL is still refused by NOT NULL; the default applies just
// to omitted columns.
inline constexpr std::string_view kCreateGPSData =
    "CREATE TABLE IF NOT EXISTS GPS_DATA ( gps_data_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
    "longitude NUMERIC NOT NULL DEFAULT -1, latitude NUMERIC NOT NULL DEFAULT -1, "
    "altitude NUMERIC NOT NULL DEFAULT -1, h_accuracy NUMERIC NOT NULL DEFAULT -1, "
    "v_accuracy NUMERIC NOT NULL DEFAULT -1, compass NUMERIC NOT NULL DEFAULT -1, "
    "compass_accuracy NUMERIC NOT NULL DEFAULT -1, compass_type NUMERIC NOT NULL DEFAULT -1, "
    "distanceInMeter NUMERIC NOT NULL DEFAULT -1, speedInMeterPerSecond NUMERIC NOT NULL DEFAULT -1, "
    "speed_type NUMERIC NOT NULL DEFAULT -1, upward_in_meter NUMERIC NOT NULL DEFAULT -1, "
    "downward_in_meter NUMERIC NOT NULL DEFAULT -1, unix_timestamp NUMERIC NOT NULL DEFAULT -1, "
    "gps_unix_timestamp NUMERIC NOT NULL DEFAULT -1, session_timestamp NUMERIC NOT NULL DEFAULT -1, "
    "is_online NUMERIC NOT NULL DEFAULT 1, session_id NUMERIC NOT NULL DEFAULT -1)";
// Kept apart from the table's text because sqlite3_prepare_v2 compiles one statement at a time:
// with both in one string, DBStatement would prepare the CREATE TABLE and drop the rest. The index
// finds one session's points without scanning those of all sessions.
inline constexpr std::string_view kCreateGPSDataIndex =
    "CREATE INDEX IF NOT EXISTS GPS_TRACE_SESSION_ID ON GPS_DATA (session_id)";

// Column order differs between files: last_saved_timestamp sits in the middle of a new table, but
// ALTER TABLE appends it at the end of an older one. Queries should therefore name their columns
// instead of relying on SELECT * positions. The defaults are not uniform: totals such as distance
// and duration start at 0, heart rate and cadence figures at -1, and temperature at -1000, since
// -1 could be a real reading.
inline constexpr std::string_view kCreateSessionData =
    "CREATE TABLE IF NOT EXISTS SESSION_DATA ( "
    "session_id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT DEFAULT 0, "
    "global_session_id NUMERIC NOT NULL DEFAULT -1, fk_track_id NUMERIC, thumbnail BLOB, "
    "is_active NUMERIC NOT NULL DEFAULT 0, is_online NUMERIC NOT NULL DEFAULT 1, "
    "fk_runner_id NUMERIC NOT NULL DEFAULT -1, fk_sporttype_id NUMERIC, "
    "workout_Id NUMERIC NOT NULL DEFAULT -1, start_timestamp NUMERIC NOT NULL DEFAULT -1, "
    "end_timestamp NUMERIC NOT NULL DEFAULT -1, last_saved_timestamp NUMERIC NOT NULL DEFAULT -1, "
    "distance NUMERIC NOT NULL DEFAULT 0, duration NUMERIC NOT NULL DEFAULT 0, "
    "avg_speed NUMERIC NOT NULL DEFAULT 0, upward_in_meter NUMERIC NOT NULL DEFAULT 0, "
    "downward_in_meter NUMERIC NOT_NULL DEFAULT 0, max_speed NUMERIC NOT_NULL DEFAULT 0, "
    "kCal NUMERIC NOT_NULL DEFAULT -1, manually_entered NUMERIC NOT_NULL DEFAULT 0, "
    "competition_id NUMERIC NOT_NULL DEFAULT -1, competition_attend_id NUMERIC NOT_NULL DEFAULT -1, "
    "temperature NUMERIC NOT NULL DEFAULT -1000, avg_heart_rate NUMERIC NOT NULL DEFAULT -1, "
    "max_heart_rate NUMERIC NOT NULL DEFAULT -1, avg_cadence NUMERIC NOT NULL DEFAULT -1, "
    "max_cadence NUMERIC NOT NULL DEFAULT -1, total_crank_revolutions NUMERIC NOT NULL DEFAULT -1, "
    "description TEXT, feeling NUMERIC NOT NULL DEFAULT -1, surface NUMERIC NOT NULL DEFAULT -1, "
    "weather NUMERIC NOT NULL DEFAULT -1, updated_on_server_at NUMERIC NOT NULL DEFAULT 0, "
    "isLiveTracking NUMERIC NOT NULL DEFAULT 0, lastTransferedLocationIndex NUMERIC NOT NULL DEFAULT 0, "
    "lastTransferedHeartrateIndex NUMERIC NOT NULL DEFAULT 0, "
    "heartRateZoneBegin NUMERIC NOT NULL DEFAULT 0, heartRateZone12 NUMERIC NOT NULL DEFAULT 0, "
    "heartRateZone23 NUMERIC NOT NULL DEFAULT 0, heartRateZone34 NUMERIC NOT NULL DEFAULT 0, "
    "heartRateZone45 NUMERIC NOT NULL DEFAULT 0, heartRateZoneEnd NUMERIC NOT NULL DEFAULT 0, "
    "cadenceZoneBegin NUMERIC NOT NULL DEFAULT 0, cadenceZone12 NUMERIC NOT NULL DEFAULT 0, "
    "cadenceZone23 NUMERIC NOT NULL DEFAULT 0, cadenceZone34 NUMERIC NOT NULL DEFAULT 0, "
    "cadenceZoneEnd NUMERIC NOT NULL DEFAULT 0, wheel_circumference NUMERIC NOT NULL DEFAULT -1, "
    "heartRateSensorVendor TEXT, heartRateSensorConnectionType TEXT, heartRateSensorName TEXT, "
    "heartRateSensorFirmwareVersion TEXT, cadenceSensorVendor TEXT, cadenceSensorConnectionType TEXT, "
    "cadenceSensorName TEXT, cadenceSensorFirmwareVersion TEXT, speedSensorVendor TEXT, "
    "speedSensorConnectionType TEXT, speedSensorName TEXT, speedSensorFirmwareVersion TEXT, "
    "pedalDurationInMilliseconds NUMERIC NOT NULL DEFAULT -1, globalRouteId TEXT)";
// IF NOT EXISTS compares the index name alone, so changing the column list under the same name has
// no effect on a file that already has the index.
inline constexpr std::string_view kCreateSessionDataIndex =
    "CREATE INDEX IF NOT EXISTS SESSION_DATA_USER_ID ON SESSION_DATA (fk_runner_id)";

inline constexpr std::string_view kCreateTrackData =
    "CREATE TABLE IF NOT EXISTS TRACK_DATA ( track_id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, "
    "description TEXT, distance NUMERIC )";

// The last two columns are also in kAddedColumns under version 8; keep both definitions the same,
// or new and upgraded files will differ.
inline constexpr std::string_view kCreateUserData =
    "CREATE TABLE IF NOT EXISTS USER_DATA ( user_id INTEGER PRIMARY KEY AUTOINCREMENT, isLocal NUMERIC "
    "DEFAULT 0, name TEXT, email TEXT, passwd TEXT, std_user TEXT, weight NUMERIC, height NUMERIC, "
    "gender NUMERIC, firstname TEXT, lastname TEXT, birthday_unixtime NUMERIC, facebook_uid NUMERIC, "
    "global_id NUMERIC, is_facebook_user NUMERIC, lastRouteSyncCompletedAt NUMERIC, "
    "isConnectedToMyFitnessPal NUMERIC)";

// The coordinates, altitude and last_get_timestamp have no default, so an INSERT that omits one of
// them fails; get_counter alone may be left out and starts at 0. Nothing makes a coordinate pair
// unique, so inserting the same point twice gives two rows.
inline constexpr std::string_view kCreateElevationData =
    "CREATE TABLE IF NOT EXISTS ELEVATION_DATA ( elevation_data_id INTEGER  NOT NULL  PRIMARY KEY "
    "AUTOINCREMENT DEFAULT 0, latitude NUMERIC NOT NULL, longitude NUMERIC NOT NULL, altitude NUMERIC "
    "NOT NULL, last_get_timestamp NUMERIC NOT NULL, get_counter NUMERIC NOT NULL DEFAULT 0)";

// A workout has one row here for each interval, tied by workout_id. There is no position column,
// so order by workout_interval_id, which AUTOINCREMENT makes grow with each insert, to get the
// intervals back in the order they were added.
inline constexpr std::string_view kCreateWorkoutInterval =
    "CREATE TABLE IF NOT EXISTS WORKOUT_INTERVAL ( workout_interval_id INTEGER PRIMARY KEY "
    "AUTOINCREMENT, workout_id INTEGER, intensity NUMERIC, base NUMERIC, value NUMERIC)";

// Columns left out of an INSERT are NULL here, and DBStatement::columnInt() reads NULL as 0; use
// isNull() where 0 and unset must differ.
inline constexpr std::string_view kCreateWorkout =
    "CREATE TABLE IF NOT EXISTS WORKOUT ( workout_id INTEGER PRIMARY KEY AUTOINCREMENT, workout_type "
    "NUMERIC, distance NUMERIC, time NUMERIC, kCal NUMERIC, isDefault NUMERIC, description TEXT, "
    "withWarmUp NUMERIC, withCoolDown NUMERIC, repeatCount NUMERIC)";

// competition_id is assigned by this file and global_id is stored separately, so the two must not
// be interchanged. Unset times and measures are -1, whereas an unset global_id or status is NULL.
inline constexpr std::string_view kCreateCompetition =
    "CREATE TABLE IF NOT EXISTS COMPETITION ( competition_id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "global_id NUMERIC, type NUMERIC, sport_type NUMERIC, active NUMERIC DEFAULT 0, start_time NUMERIC "
    "DEFAULT -1, end_time NUMERIC DEFAULT -1, creationDate NUMERIC DEFAULT -1, local_user_id NUMERIC, "
    "owner_user_id NUMERIC, owner_fullname TEXT, status NUMERIC, gui_status NUMERIC, user_rank NUMERIC, "
    "distance NUMERIC DEFAULT -1, duration NUMERIC DEFAULT -1, elevationGain NUMERIC DEFAULT -1, "
    "elevationLoss NUMERIC DEFAULT -1)";

// Holds an image's file name, size and place, not its pixels. A row inserted without upload
// details reads as isUploaded 0 and global_image_id -1.
inline constexpr std::string_view kCreateGeoimagedata =
    "CREATE TABLE IF NOT EXISTS GEOIMAGEDATA ( image_id INTEGER PRIMARY KEY AUTOINCREMENT, session_id "
    "NUMERIC, isUploaded NUMERIC DEFAULT 0, global_image_id NUMERIC DEFAULT -1, note TEXT, width "
    "NUMERIC, height NUMERIC, filesize NUMERIC, filename TEXT, timestamp NUMERIC, duration NUMERIC, "
    "distance NUMERIC,  longitude NUMERIC, latitude NUMERIC)";

// Unlike in GPS_DATA, session_id may be NULL here, and a query for a given session id never
// matches such a row.
inline constexpr std::string_view kCreateHeartrate =
    "CREATE TABLE IF NOT EXISTS HEARTRATE ( heartrate_id INTEGER PRIMARY KEY AUTOINCREMENT, session_id "
    "NUMERIC, timestamp NUMERIC, heartrate NUMERIC, signal_strength NUMERIC, duration NUMERIC, "
    "distance NUMERIC)";
inline constexpr std::string_view kCreateHeartrateIndex =
    "CREATE INDEX IF NOT EXISTS HEARTRATE_SESSION_ID ON HEARTRATE (session_id)";

inline constexpr std::string_view kCreateVoice =
    "CREATE TABLE IF NOT EXISTS VOICE ( voiceId INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, "
    "systemName TEXT, isBuiltIn NUMERIC, isAvailableLocally NUMERIC, version NUMERIC, language NUMERIC)";

// An omitted total_crank_revolutions is NULL in this table but -1 in SESSION_DATA, so a test for a
// missing value has to suit the table it reads.
inline constexpr std::string_view kCreateCadence =
    "CREATE TABLE IF NOT EXISTS CADENCE ( cadence_id INTEGER PRIMARY KEY AUTOINCREMENT, session_id "
    "NUMERIC, timestamp NUMERIC, cadence NUMERIC, total_crank_revolutions NUMERIC, signal_strength "
    "NUMERIC, duration NUMERIC, distance NUMERIC)";
inline constexpr std::string_view kCreateCadenceIndex =
    "CREATE INDEX IF NOT EXISTS CADENCE_SESSION_ID ON CADENCE (session_id)";

inline constexpr std::string_view kCreateSpeed =
    "CREATE TABLE IF NOT EXISTS SPEED ( speed_id INTEGER PRIMARY KEY AUTOINCREMENT, session_id NUMERIC, "
    "timestamp NUMERIC, speed NUMERIC, source_type NUMERIC, signal_strength NUMERIC, duration NUMERIC, "
    "distance NUMERIC)";
inline constexpr std::string_view kCreateSpeedIndex =
    "CREATE INDEX IF NOT EXISTS SPEED_SESSION_ID ON SPEED (session_id)";

inline constexpr std::string_view kCreateRoutes =
    "CREATE TABLE IF NOT EXISTS Routes (routeId INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL UNIQUE, "
    "globalRouteId TEXT, updatedAt NUMERIC, traceChangedAt NUMERIC, sportType NUMERIC, distance "
    "NUMERIC, elevationGain NUMERIC, elevationLoss NUMERIC, latitude NUMERIC, longitude NUMERIC, "
    "endLatitude NUMERIC, endLongitude NUMERIC, communityRating NUMERIC DEFAULT -1, ownRating NUMERIC "
    "DEFAULT -1, ratingsCount NUMERIC, name TEXT, notes TEXT, staticMapUrl TEXT, encodedTrace TEXT, "
    "isBookmarked NUMERIC, isOwned NUMERIC, isUsed NUMERIC, isSearchResult NUMERIC, bookmarkedAt "
    "NUMERIC, ownedAt NUMERIC, usedAt NUMERIC, userId NUMERIC, binaryGPSTraceData BLOB)";
// tagId numbers the row, not the tag: a route with three tags has three rows sharing its routeId.
// The same tagKey can be stored twice for one route, as no constraint prevents it.
inline constexpr std::string_view kCreateRouteHasTags =
    "CREATE TABLE IF NOT EXISTS RouteHasTags (tagId INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL UNIQUE, "
    "tagKey TEXT, routeId INTEGER)";
// Serves lookups by globalRouteId, alone or together with userId, but not by userId alone, because
// that is the second column. It is not UNIQUE, so several rows may share the same pair.
inline constexpr std::string_view kCreateRoutesIndex =
    "CREATE INDEX IF NOT EXISTS Index_Routes_on_GlobalRouteId_and_UserId ON Routes (globalRouteId, userId)";
inline constexpr std::string_view kCreateRouteHasTagsIndex =
    "CREATE INDEX IF NOT EXISTS Index_RouteHasTags_on_RouteId ON RouteHasTags (routeId)";

// A column that a later schema version added to an existing table, with the version that
// brought it and its definition as ALTER TABLE ... ADD COLUMN takes it.
struct AddedColumn {
    // An existing table in a file at version 5 already has the columns marked 2 and 4 and lacks
    // the five marked 6, 7 and 8.
    int sinceVersion;
    std::string_view table;
    // SQLite's ADD COLUMN has no IF NOT EXISTS and fails on a duplicate name, so a table just made
    // by the CREATE text, which includes these columns, must not get them again.
    std::string_view name;
    // A NOT NULL column needs a non-NULL default here, since SQLite refuses to add one without it;
    // existing rows then read as that default, -1 for wheel_circumference.
    std::string_view definition;
};

// Listed in rising version order, with every entry repeating the definition in the matching CREATE
// TABLE. Keep entries of past versions, because a file may be upgraded from any of them.
inline constexpr AddedColumn kAddedColumns[] = {
    {2, "SESSION_DATA", "wheel_circumference", "NUMERIC NOT NULL DEFAULT -1"},
    {4, "SESSION_DATA", "heartRateSensorVendor", "TEXT"},
    {4, "SESSION_DATA", "heartRateSensorConnectionType", "TEXT"},
    {4, "SESSION_DATA", "heartRateSensorName", "TEXT"},
    {4, "SESSION_DATA", "heartRateSensorFirmwareVersion", "TEXT"},
    {4, "SESSION_DATA", "cadenceSensorVendor", "TEXT"},
    {4, "SESSION_DATA", "cadenceSensorConnectionType", "TEXT"},
    {4, "SESSION_DATA", "cadenceSensorName", "TEXT"},
    {4, "SESSION_DATA", "cadenceSensorFirmwareVersion", "TEXT"},
    {4, "SESSION_DATA", "speedSensorVendor", "TEXT"},
    {4, "SESSION_DATA", "speedSensorConnectionType", "TEXT"},
    {4, "SESSION_DATA", "speedSensorName", "TEXT"},
    {4, "SESSION_DATA", "speedSensorFirmwareVersion", "TEXT"},
    {6, "SESSION_DATA", "last_saved_timestamp", "NUMERIC NOT NULL DEFAULT -1"},
    {7, "SESSION_DATA", "pedalDurationInMilliseconds", "NUMERIC NOT NULL DEFAULT -1"},
    {8, "USER_DATA", "lastRouteSyncCompletedAt", "NUMERIC"},
    {8, "USER_DATA", "isConnectedToMyFitnessPal", "NUMERIC"},
    {8, "SESSION_DATA", "globalRouteId", "TEXT"},
};

}  // namespace dbschema
