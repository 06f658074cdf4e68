// Workouts with their intervals, voices and competitions.
#include <cmath>

#include "app/database/DBModule.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/records/Competition.h"
#include "framework/records/Voice.h"
#include "framework/records/Workout.h"

namespace {

// Dates are stored as whole seconds. An empty date becomes 0, and 1700000000.9 becomes 1700000000,
// so the fraction is lost. loadCompetitionsForLocalUserId turns the stored 0 back into a Date of 0
// seconds, not into an empty optional.
std::int64_t wholeSeconds(const std::optional<platform::Date>& d) {
    return d ? static_cast<std::int64_t>(d->secondsSince1970) : 0;  // truncated toward zero
}

}  // namespace

// ---- workouts -------------------------------------------------------------------------

void DBModule::insertDefaultWorkouts() {
    // One Workout object is reused for each row. That works because insertWorkout copies its
    // fields into a new database row and bindWorkout leaves out the id, so the id written back by
    // the previous insert has no effect on the next one.
    auto w = std::make_shared<Workout>();
    w->setIsDefault(true);
    // Which numbers are filled depends on the type: 2 uses distance only, 1 and 3 use time only, 0
    // uses distance and time, and 4 uses kCal only. The unused ones are 0. Distances are metres
    // (42195 is a full marathon) and the 720 of the Cooper test is its 12 minutes in seconds.
    struct Row {
        int type;
        unsigned distance, time, kCal;
        const char* key;
        const char* comment;
    };
    // Each field of Row is set again on every pass, zeros included, so nothing from the previous
    // row leaks into the next. Warm-up, cool-down and repeat count are not touched and keep the
    // values a new Workout starts with.
    auto insertRows = [&](std::initializer_list<Row> rows) {
        for (const Row& r : rows) {
            w->setWorkoutType(r.type);
            w->setDistance(r.distance);
            w->setTime(r.time);
            w->setKCal(r.kCal);
            // A null key marks a row without a text of its own. It gets an empty description, and
            // the null pointer does not reach the localization call.
            w->setDescription(r.key ? KVLocalizedString(r.key, r.comment) : std::string());
            insertWorkout(w);
        }
    };
    // The marathon fractions are cut down to whole metres: 42195 / 4 = 10548.75 gives 10548 here,
    // and 42195 / 2 = 21097.5 gives 21097 in the second block.
    insertRows({
        {2, 5000, 0, 0, nullptr, nullptr},
        {2, 10548, 0, 0, "Quarter marathon", "Workout default quarter marathon"},
        {1, 0, 360, 0, nullptr, nullptr},
        {1, 0, 420, 0, nullptr, nullptr},
        {3, 0, 720, 0, "Cooper test", "Workout default cooper test"},
        {3, 0, 1200, 0, nullptr, nullptr},
        {0, 5000, 1980, 0, nullptr, nullptr},
        {0, 7000, 3000, 0, nullptr, nullptr},
        {4, 0, 0, 200, "One glass of coke or beer", "kCal workout description 200 kCal"},
        {4, 0, 0, 500, "Large French fries or Spaghetti Bolognese", "kCal workout description 500 kCal"},
    });
    // The call sits between the two blocks, so the three interval workouts are inserted after the
    // first ten rows and before the other fourteen. Moving it changes the order in which rows
    // enter the table.
    insertIntervalWorkouts();
    insertRows({
        {2, 21097, 0, 0, "Half marathon", "Workout default half marathon"},
        {2, 42195, 0, 0, "Full marathon", "Workout default full marathon"},
        {1, 0, 240, 0, nullptr, nullptr},
        {1, 0, 300, 0, nullptr, nullptr},
        {1, 0, 390, 0, nullptr, nullptr},
        {1, 0, 480, 0, nullptr, nullptr},
        {3, 0, 1800, 0, nullptr, nullptr},
        {3, 0, 2700, 0, nullptr, nullptr},
        {3, 0, 3600, 0, nullptr, nullptr},
        {3, 0, 5400, 0, nullptr, nullptr},
        {0, 2400, 900, 0, nullptr, nullptr},
        {0, 10000, 4500, 0, nullptr, nullptr},
        {4, 0, 0, 800, "Tunny pizza or 200g candies", "kCal workout description 800 kCal"},
        {4, 0, 0, 1000, "Peperoni pizza or 200g chocolate", "kCal workout description 1000 kCal"},
    });
}

// Interval workouts use type 5 and keep their content in the interval list instead of in distance,
// time or kCal. Unlike the rows of insertDefaultWorkouts they are stored with isDefault false.
void DBModule::insertIntervalWorkouts() {
    struct Interval {
        int intensity;
        double ms;
    };
    // A fresh Workout is made for each call because the intervals are appended to its list; a
    // shared object would carry the intervals of the previous workout along. The title serves both
    // as the lookup key and as the translator comment.
    auto add = [&](const char* title, bool warmUp, bool coolDown, int repeat, std::initializer_list<Interval> list) {
        auto w = std::make_shared<Workout>();
        w->setWorkoutType(5);
        w->setIsDefault(false);
        w->setDescription(KVLocalizedString(title, title));
        w->setWithWarmUp(warmUp);
        w->setWithCoolDown(coolDown);
        w->setRepeatCount(repeat);
        for (const auto& i : list) {
            auto item = std::make_shared<KVWorkoutIntervalItem>();
            item->setIntensity(i.intensity);
            item->setBase(KVWorkoutIntervalItem::kBaseDuration);
            item->setValue(i.ms);
            w->intervalList().push_back(item);
        }
        insertWorkout(w);
    };
    add("Half an Hour Workout", true, true, 0,
        {{1, 240000}, {0, 300000}, {2, 240000}, {1, 300000}, {2, 240000}});
    add("20 Minutes Workout", true, true, 0, {{1, 300000}, {0, 300000}, {1, 300000}, {1, 300000}});
    // Durations are in milliseconds, so 300000 is five minutes. Four of them make 20 minutes, and
    // with a repeat count of 3 that gives the 60 minutes of the title. The 20 minute workout above
    // has the same sum with a repeat count of 0.
    add("One Hour Workout", false, false, 3, {{0, 300000}, {1, 300000}, {2, 300000}, {1, 300000}});
}

void DBModule::insertExtendedDefaultWorkouts() {
    // Part of insertDefaultWorkouts' second block; kept as a name for callers of the catalogue.
}

namespace {

// The text ends in WHERE, so a caller has to append a condition. readWorkoutRow reads these
// columns by position, from workout_id at 0 to repeatCount at 9; a column added or moved here
// needs the same change there.
constexpr const char* kWorkoutColumns =
    "SELECT workout_id, workout_type, distance, time, kCal, isDefault, description, withWarmUp, withCoolDown, "
    "repeatCount FROM workout WHERE ";

// Fills parameters 1 to 9, in the column order shared by the INSERT in insertWorkout and the
// UPDATE in updateWorkout. The id is left out: the insert has none yet, and the update binds it as
// parameter 10.
void bindWorkout(DBStatement& st, const Workout& w) {
    st.bindInt(1, w.workoutType());
    // Distance, time and kCal are read back as unsigned 32-bit numbers, so they are bound with 64
    // bits. A value such as 3000000000 does not fit a signed 32-bit integer and would turn
    // negative there.
    st.bindInt64(2, w.distance());
    st.bindInt64(3, w.time());
    st.bindInt64(4, w.kCal());
    st.bindInt(5, w.isDefault() ? 1 : 0);
    st.bindTextOrNull(6, w.description());
    st.bindInt(7, w.withWarmUp() ? 1 : 0);
    st.bindInt(8, w.withCoolDown() ? 1 : 0);
    st.bindInt(9, w.repeatCount());
}

}  // namespace

// Expects a statement built from kWorkoutColumns that is standing on a row. It does not load the
// intervals; getWorkoutsByType and getWorkoutById add them afterwards with a second query.
std::shared_ptr<Workout> DBModule::readWorkoutRow(DBStatement& st) {
    auto w = std::make_shared<Workout>();
    w->setDbId(st.columnInt(0));
    w->setWorkoutType(st.columnInt(1));
    w->setDistance(static_cast<std::uint32_t>(st.columnInt64(2)));
    w->setTime(static_cast<std::uint32_t>(st.columnInt64(3)));
    w->setKCal(static_cast<std::uint32_t>(st.columnInt64(4)));
    w->setIsDefault(st.columnInt(5) == 1);
    // A NULL description reads back as an empty string, so callers do not see a difference between
    // the two.
    w->setDescription(st.columnText(6).value_or(""));
    w->setWithWarmUp(st.columnInt(7) != 0);
    w->setWithCoolDown(st.columnInt(8) != 0);
    w->setRepeatCount(st.columnInt(9));
    return w;
}

// An empty optional means that the query failed, while an empty vector means that there are no
// workouts of this type. The method enters serial and then calls
// getWorkoutIntervalItemsForWorkoutId, which enters it again, so serial has to allow nested calls
// from the same work.
std::optional<std::vector<std::shared_ptr<Workout>>> DBModule::getWorkoutsByType(std::int32_t type) {
    return serial([&]() -> std::optional<std::vector<std::shared_ptr<Workout>>> {
        std::vector<std::shared_ptr<Workout>> list;
        {
            DBStatement st = prepare(std::string(kWorkoutColumns) + "workout_type = ?", "getWorkoutsByType:");
            if (!st.prepared()) return {};
            st.bindInt(1, type);
            int rc;
            while ((rc = st.step()) == SQLITE_ROW) list.push_back(readWorkoutRow(st));
            // The loop ends on any code other than a row. Only SQLITE_DONE means that the result
            // was complete; with another code the rows read so far are dropped.
            if (rc != SQLITE_DONE) {
                reportResult(rc, "getWorkoutsByType:");
                return {};
            }
        }
        // The intervals are fetched after the block above has ended and destroyed its statement,
        // so the workout query is no longer open while the interval queries run.
        for (auto& w : list) {
            auto items = getWorkoutIntervalItemsForWorkoutId(static_cast<std::uint32_t>(w->dbId()));
            // If the intervals cannot be read, the workout stays in the result with the list it
            // was created with. A failure here does not fail the whole call.
            if (items) w->setIntervalList(std::move(*items));
        }
        return list;
    });
}

std::shared_ptr<Workout> DBModule::getWorkoutById(std::int32_t workoutId) {
    return serial([&]() -> std::shared_ptr<Workout> {
        std::shared_ptr<Workout> w;
        {
            DBStatement st = prepare(std::string(kWorkoutColumns) + "workout_id = ?", "getWorkoutById:");
            if (!st.prepared()) return nullptr;
            st.bindInt(1, workoutId);
            int rc = st.step();
            // A missing workout and a database error both end here and both return null. The code
            // passed to reportResult is what tells them apart: SQLITE_DONE for no such row, an
            // error code otherwise.
            if (rc != SQLITE_ROW) {
                reportResult(rc, "getWorkoutById:");
                return nullptr;
            }
            w = readWorkoutRow(st);
        }
        auto items = getWorkoutIntervalItemsForWorkoutId(static_cast<std::uint32_t>(w->dbId()));
        if (items) w->setIntervalList(std::move(*items));
        return w;
    });
}

// On success the new row id is written into the caller's object, which updateWorkout and
// insertWorkoutIntervalItemsForWorkout later use to find the row.
bool DBModule::insertWorkout(const std::shared_ptr<Workout>& workout) {
    if (!workout) return false;
    return serial([&] {
        // The row and its intervals together or not at all.
        std::int32_t newId = -1;
        bool ok = runInTransaction([&] {
            DBStatement st = prepare(
                "INSERT INTO workout (workout_type, distance, time, kCal, isDefault, description, withWarmUp, "
                "withCoolDown, repeatCount) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                "insertWorkout:");
            if (!st.prepared()) return false;
            bindWorkout(st, *workout);
            if (!stepDone(st, "insertWorkout:")) return false;
            // The id must be read before insertIntervals runs, because its inserts go through the
            // same connection and would replace the last row id with that of an interval.
            newId = static_cast<std::int32_t>(sqlite3_last_insert_rowid(db_));
            return insertIntervals(newId, workout->intervalList());
        });
        // The id is handed over only after the transaction has succeeded. After a failure the
        // object keeps its previous id and does not point to a row that was not stored.
        if (ok) workout->setDbId(newId);
        return ok;
    });
}

// The intervals are replaced as a whole, not compared one by one. The workout must already carry
// the id of its row, and the shared transaction ties the changed row to its new intervals.
bool DBModule::updateWorkout(const std::shared_ptr<Workout>& workout) {
    if (!workout) return false;
    return serial([&] {
        return runInTransaction([&] {
            DBStatement st = prepare(
                "UPDATE WORKOUT SET workout_type = ?, distance = ?, time = ?, kCal = ?, isDefault = ?, "
                "description = ?, withWarmUp = ?, withCoolDown = ?, repeatCount = ? WHERE workout_id = ?",
                "updateWorkout:");
            if (!st.prepared()) return false;
            bindWorkout(st, *workout);
            st.bindInt(10, workout->dbId());
            if (!stepDone(st, "updateWorkout:")) return false;
            // The order matters: deleting after inserting would remove the new intervals too,
            // since both work on the same workout id. If the delete fails, the insert is skipped
            // and the transaction body reports failure.
            return deleteIntervals(workout->dbId()) && insertIntervals(workout->dbId(), workout->intervalList());
        });
    });
}

bool DBModule::deleteWorkoutById(std::int32_t workoutId) {
    // -1 stands for a workout without a row, the same value insertWorkout starts its new id with.
    if (workoutId == -1) return false;
    return serial([&] {
        if (!db_) setLokalDBCon(getNewDBConnection());
        return runInTransaction([&] {
            // Intervals and workout go in one transaction, so a failure in the second delete does
            // not leave a workout stripped of its intervals.
            if (!deleteIntervals(workoutId)) return false;
            DBStatement st = prepare("DELETE FROM WORKOUT WHERE workout_id = ?", "deleteWorkoutById:");
            st.bindInt(1, workoutId);
            return stepDone(st, "deleteWorkoutById:");
        });
    });
}

// As in getWorkoutsByType, an empty optional means failure and an empty vector means a workout
// without intervals.
std::optional<std::vector<std::shared_ptr<KVWorkoutIntervalItem>>> DBModule::getWorkoutIntervalItemsForWorkoutId(
    std::uint32_t workoutId) {
    return serial([&]() -> std::optional<std::vector<std::shared_ptr<KVWorkoutIntervalItem>>> {
        DBStatement st = prepare("SELECT intensity, base, value FROM workout_interval WHERE workout_id = ?",
                                 "getWorkoutIntervalItemsForWorkoutId:");
        if (!st.prepared()) return {};
        // The cast back to signed restores the id as it was stored: insertIntervals binds a signed
        // number, so 0xFFFFFFFF has to be looked up as -1 and not as 4294967295.
        st.bindInt64(1, static_cast<std::int32_t>(workoutId));
        std::vector<std::shared_ptr<KVWorkoutIntervalItem>> items;
        int rc;
        while ((rc = st.step()) == SQLITE_ROW) {
            auto item = std::make_shared<KVWorkoutIntervalItem>();
            item->setIntensity(st.columnInt(0));
            item->setBase(st.columnInt(1));
            item->setValue(st.columnDouble(2));
            items.push_back(item);
        }
        if (rc != SQLITE_DONE) {
            reportResult(rc, "getWorkoutIntervalItemsForWorkoutId:");
            return {};
        }
        return items;
    });
}

// Opens no transaction and does not enter serial; the callers do both. When an item fails, the
// rows inserted before it are left for the caller's transaction to undo. An empty list succeeds
// without writing anything.
bool DBModule::insertIntervals(std::int32_t workoutId, const std::vector<std::shared_ptr<KVWorkoutIntervalItem>>& items) {
    DBStatement st = prepare("INSERT INTO workout_interval (workout_id, intensity, base, value) VALUES (?, ?, ?, ?)",
                             "insertWorkoutIntervalItemsForWorkout:");
    if (!st.prepared()) return false;
    for (const auto& item : items) {
        // Null entries are skipped and do not count as a failure, so fewer rows than list entries
        // may be stored.
        if (!item) continue;
        st.bindInt(1, workoutId);
        st.bindInt(2, item->intensity());
        st.bindInt(3, item->base());
        st.bindDouble(4, item->value());
        if (!stepDone(st, "insertWorkoutIntervalItemsForWorkout:")) return false;
        // SQLite accepts new bindings on a stepped statement only after a reset. With it, one
        // prepared statement serves the whole list, and the four bindings are overwritten on the
        // next pass.
        st.reset();
    }
    return true;
}

// Deleting for a workout without intervals is not an error, because a DELETE that matches nothing
// still finishes with SQLITE_DONE. updateWorkout relies on this when a workout gets its first
// intervals.
bool DBModule::deleteIntervals(std::int32_t workoutId) {
    DBStatement st = prepare("DELETE FROM WORKOUT_INTERVAL WHERE workout_id = ?", "deleteAllWorkoutIntervalItemsForWorkoutId:");
    if (!st.prepared()) return false;
    st.bindInt(1, workoutId);
    return stepDone(st, "deleteAllWorkoutIntervalItemsForWorkoutId:");
}

// Adds to the intervals already stored and does not remove them first; updateWorkout is the method
// that replaces them. The workout needs a valid id before this call.
bool DBModule::insertWorkoutIntervalItemsForWorkout(const std::shared_ptr<Workout>& workout) {
    if (!workout) return false;
    return serial([&] {
        return runInTransaction([&] { return insertIntervals(workout->dbId(), workout->intervalList()); });
    });
}

bool DBModule::deleteAllWorkoutIntervalItemsForWorkoutId(std::uint32_t workoutId) {
    // This is -1 seen as an unsigned number, the same missing id that deleteWorkoutById refuses.
    if (workoutId == 0xFFFFFFFFu) return false;
    return serial([&] {
        if (!db_) setLokalDBCon(getNewDBConnection());
        // A single DELETE is atomic in SQLite by itself, so no explicit transaction is opened
        // here.
        return deleteIntervals(static_cast<std::int32_t>(workoutId));
    });
}

// ---- voices ---------------------------------------------------------------------------

namespace {

// A row of the built-in voice table. The language numbers follow the names: 0 English, 1 German, 2
// Spanish, 3 Italian, 4 French and 5 Japanese.
struct VoiceSeed {
    int id;
    const char* name;
    const char* systemName;
    int language;
    bool builtIn;
    int version;
};

// The ids are the keys for seedFor and must stay unique, since the first match wins. Entries 350
// and 600 must not be removed while the two Japanese methods below look them up.
constexpr VoiceSeed kVoiceSeeds[] = {
    {0, "English 1", "en1", 0, true, 0},    {1, "German 1", "de1", 1, true, 0},
    {100, "Spanish 1", "es1", 2, false, 3}, {200, "Italian 1", "it1", 3, false, 3},
    {300, "French 1", "fr1", 4, false, 3},  {350, "Japanese 1", "ja1", 5, false, 3},
    {400, "English 2", "en2", 0, false, 3}, {500, "German 2", "de2", 1, false, 3},
    {600, "Japanese 2", "ja2", 5, false, 3},
};

std::shared_ptr<Voice> voiceFromSeed(const VoiceSeed& s) {
    auto v = std::make_shared<Voice>();
    v->setVoiceId(s.id);
    v->setName(s.name);
    v->setSystemName(s.systemName);
    v->setLanguage(s.language);
    v->setIsBuiltIn(s.builtIn);
    // A built-in voice counts as available from the start. The others begin as unavailable until
    // setVoiceLocallyAvailable marks them.
    v->setIsAvailableLocally(s.builtIn);
    v->setVersion(s.version);
    return v;
}

// Returns a pointer into the constant table, so there is nothing to free and it stays valid for
// the whole run. An unknown id gives null: 400 finds English 2, 2 finds nothing.
const VoiceSeed* seedFor(int id) {
    for (const auto& s : kVoiceSeeds)
        if (s.id == id) return &s;
    return nullptr;
}

}  // namespace

// The two Japanese voices go through their own methods, which insert the same seed data as the
// last branch would. The voices are inserted in table order either way.
void DBModule::insertDefaultVoices() {
    for (const auto& s : kVoiceSeeds) {
        if (s.id == 350)
            addJapaneseFemaleVoice();
        else if (s.id == 600)
            addJapaneseMaleVoice();
        else
            insertVoice(voiceFromSeed(s));
    }
}

// The lookup result is dereferenced directly, which holds as long as the table has an entry for
// 350. The same goes for 600 in the method below.
void DBModule::addJapaneseFemaleVoice() { insertVoice(voiceFromSeed(*seedFor(350))); }
void DBModule::addJapaneseMaleVoice() { insertVoice(voiceFromSeed(*seedFor(600))); }

// Makes sure that a row exists for this voice: true if it is already there, otherwise the result
// of inserting it from the seed table. An id that is neither stored nor in the table gives false.
bool DBModule::ensureVoiceRow(std::int32_t voiceId) {
    {
        DBStatement st = prepare("SELECT count(*) FROM voice WHERE voiceId = ?", "ensureVoiceRow");
        if (!st.prepared()) return false;
        st.bindInt(1, voiceId);
        // count(*) yields one row even when nothing matches, so the number itself has to be
        // checked and not just the presence of a row.
        if (st.step() == SQLITE_ROW && st.columnInt(0) > 0) return true;
    }
    const VoiceSeed* s = seedFor(voiceId);
    return s && insertVoiceRow(*voiceFromSeed(*s));
}

// Does not enter serial itself. insertVoice wraps it for outside callers and drops the result,
// while ensureVoiceRow passes the result on.
bool DBModule::insertVoiceRow(const Voice& v) {
    DBStatement st = prepare(
        "INSERT INTO voice (voiceId, name, systemName, isBuiltIn, isAvailableLocally, version, language) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)",
        "insertVoice:");
    if (!st.prepared()) return false;
    st.bindInt(1, v.voiceId());
    st.bindText(2, v.name());
    st.bindText(3, v.systemName());
    st.bindInt(4, v.isBuiltIn() ? 1 : 0);
    st.bindInt(5, v.isAvailableLocally() ? 1 : 0);
    st.bindInt(6, v.version());
    st.bindInt(7, v.language());
    return stepDone(st, "insertVoice:");
}

void DBModule::insertVoice(const std::shared_ptr<Voice>& voice) {
    if (!voice) return;
    serial([&] { insertVoiceRow(*voice); });
}

std::vector<std::shared_ptr<Voice>> DBModule::allVoices() { return readVoices(nullptr); }

// A failure returns an empty list, just like a table without voices. To tell them apart, pass a
// string for why: it is written only on failure and left alone on success. allVoices passes null
// and so gives up that distinction.
std::vector<std::shared_ptr<Voice>> DBModule::readVoices(std::string* why) {
    return serial([&]() -> std::vector<std::shared_ptr<Voice>> {
        auto failed = [&](int code) -> std::vector<std::shared_ptr<Voice>> {
            if (why) *why = failureReason(code);
            return {};
        };
        DBStatement st = prepare(
            "SELECT voiceId, name, systemName, isBuiltIn, isAvailableLocally, version, language FROM voice "
            "ORDER BY systemName",
            "allVoices");
        // Two different codes can feed the reason: the prepare code when the statement could not
        // be built, and the step code when reading broke off later.
        if (!st.prepared()) return failed(st.prepareCode());
        std::vector<std::shared_ptr<Voice>> list;
        int rc;
        while ((rc = st.step()) == SQLITE_ROW) {
            auto v = std::make_shared<Voice>();
            v->setVoiceId(st.columnInt(0));
            v->setName(st.columnText(1).value_or(""));
            v->setSystemName(st.columnText(2).value_or(""));
            v->setIsBuiltIn(st.columnInt(3) == 1);
            v->setIsAvailableLocally(st.columnInt(4) == 1);
            v->setVersion(st.columnInt(5));
            v->setLanguage(st.columnInt(6));
            list.push_back(v);
        }
        if (rc != SQLITE_DONE) {
            reportResult(rc, "allVoices");
            return failed(rc);
        }
        return list;
    });
}

void DBModule::setVoiceLocallyAvailable(const std::shared_ptr<Voice>& voice) {
    if (!voice) return;
    serial([&] {
        DBStatement st = prepare("UPDATE voice SET isAvailableLocally = ? WHERE voiceId = ?", "setVoiceLocallyAvailable:");
        if (!st.prepared()) return;
        st.bindInt(1, 1);
        st.bindInt(2, voice->voiceId());
        // The object changes only once the update has gone through, so after a failed write it
        // does not claim more than the database holds.
        if (stepDone(st, "setVoiceLocallyAvailable:")) voice->setIsAvailableLocally(true);
    });
}

void DBModule::updatedVoiceToVersion(const std::shared_ptr<Voice>& voice, std::int32_t version) {
    if (!voice) return;
    serial([&] {
        DBStatement st = prepare("UPDATE voice SET version = ? WHERE voiceId = ?", "updatedVoice:toVersion:");
        if (!st.prepared()) return;
        st.bindInt(1, version);
        st.bindInt(2, voice->voiceId());
        if (stepDone(st, "updatedVoice:toVersion:")) voice->setIsAvailableLocally(true);
    });
}

// ---- competitions ---------------------------------------------------------------------

namespace {

// Binds parameters 1 to 17 in the column order shared by insertCompetition and updateCompetition.
// A new column has to be added in both statements and here, and it moves the id that
// updateCompetition binds as parameter 18.
void bindCompetition(DBStatement& st, const Competition& c) {
    // The server id is kept whole: the column holds 64 bits.
    st.bindInt64(1, static_cast<std::int64_t>(c.globalId()));
    st.bindInt(2, c.type());
    st.bindInt(3, c.sportType());
    st.bindInt(4, c.active() ? 1 : 0);
    st.bindInt64(5, wholeSeconds(c.startTime()));
    st.bindInt64(6, wholeSeconds(c.endTime()));
    st.bindInt(7, c.localUserId());
    st.bindInt64(8, static_cast<std::int64_t>(c.creatorUserId()));
    st.bindTextOrNull(9, c.creatorFullName());
    st.bindInt(10, c.status());
    st.bindInt(11, c.rank());
    st.bindInt(12, c.distance());
    st.bindInt(13, c.duration());
    st.bindInt(14, c.elevationGain());
    st.bindInt(15, c.elevationLoss());
    st.bindInt(16, c.guiStatus());
    st.bindInt64(17, wholeSeconds(c.creationDate()));
}

}  // namespace

bool DBModule::insertCompetition(const std::shared_ptr<Competition>& c) {
    if (!c) return false;
    return serial([&] {
        DBStatement st = prepare(
            "INSERT INTO competition (global_id, type, sport_type, active, start_time, end_time, local_user_id, "
            "owner_user_id, owner_fullname, status, user_rank, distance, duration, elevationGain, elevationLoss, "
            "gui_status, creationDate) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            "insertCompetition:");
        if (!st.prepared()) return false;
        bindCompetition(st, *c);
        if (!stepDone(st, "insertCompetition:")) return false;
        // The row id becomes the local id, which updateCompetition uses to find the row. It is
        // read directly after the insert, before another insert on this connection can replace it.
        c->setLocalId(static_cast<std::uint64_t>(sqlite3_last_insert_rowid(db_)));
        return true;
    });
}

// Stops at the first competition that cannot be inserted, and a null entry counts as such. No
// transaction spans the list, so the competitions inserted before that point stay stored. An empty
// list returns true.
bool DBModule::saveCompetitions(const std::vector<std::shared_ptr<Competition>>& list) {
    return serial([&] {
        for (const auto& c : list)
            if (!insertCompetition(c)) return false;
        return true;
    });
}

bool DBModule::updateCompetition(const std::shared_ptr<Competition>& c) {
    if (!c) return false;
    return serial([&] {
        DBStatement st = prepare(
            "UPDATE competition SET global_id = ?, type = ?, sport_type = ?, active = ?, start_time = ?, "
            "end_time = ?, local_user_id = ?, owner_user_id = ?, owner_fullname = ?, status = ?, user_rank = ?, "
            "distance = ?, duration = ?, elevationGain = ?, elevationLoss = ?, gui_status = ?, creationDate = ? "
            "WHERE competition_id = ?",
            "updateCompetition:");
        if (!st.prepared()) return false;
        bindCompetition(st, *c);
        // The row is found by its local id, not by the server id, which is itself one of the
        // updated columns. The competition must therefore have been inserted or loaded before.
        st.bindInt64(18, static_cast<std::int64_t>(c->localId()));
        return stepDone(st, "updateCompetition:");
    });
}

// Column 0 is the local id, so the other positions match the parameter numbers in bindCompetition:
// duration is parameter 13 there and column 13 here. Keep both in step.
std::vector<std::shared_ptr<Competition>> DBModule::loadCompetitionsForLocalUserId(std::int32_t userId) {
    return serial([&] {
        std::vector<std::shared_ptr<Competition>> list;
        DBStatement st = prepare(
            "SELECT competition_id, global_id, type, sport_type, active, start_time, end_time, local_user_id, "
            "owner_user_id, owner_fullname, status, user_rank, distance, duration, elevationGain, elevationLoss, "
            "gui_status, creationDate FROM competition WHERE local_user_id = ?",
            "loadCompetitionsForLocalUserId:");
        // A failed prepare returns the empty list, which looks the same to the caller as a user
        // without competitions.
        if (!st.prepared()) return list;
        st.bindInt(1, userId);
        int rc;
        while ((rc = st.step()) == SQLITE_ROW) {
            auto c = std::make_shared<Competition>();
            c->setLocalId(static_cast<std::uint64_t>(st.columnInt64(0)));
            // Server ids are unsigned but SQLite integers are signed. An id above the signed range
            // is stored as a negative number, and the cast back restores the same 64 bits.
            c->setGlobalId(static_cast<std::uint64_t>(st.columnInt64(1)));
            c->setType(st.columnInt(2));
            c->setSportType(st.columnInt(3));
            // Only the low byte decides, so a stored 256 would read as inactive. bindCompetition
            // writes just 0 or 1, which pass through unchanged.
            c->setActive((st.columnInt(4) & 0xff) != 0);
            c->setStartTime(platform::Date{static_cast<double>(st.columnInt64(5))});
            c->setEndTime(platform::Date{static_cast<double>(st.columnInt64(6))});
            c->setLocalUserId(st.columnInt(7));
            c->setCreatorUserId(static_cast<std::uint64_t>(st.columnInt64(8)));
            c->setCreatorFullName(st.columnText(9).value_or(""));
            c->setStatus(st.columnInt(10));
            c->setRank(st.columnInt(11));
            c->setDistance(st.columnInt(12));
            c->setDuration(static_cast<std::int32_t>(st.columnInt64(13)));
            c->setElevationGain(st.columnInt(14));
            c->setElevationLoss(st.columnInt(15));
            c->setGuiStatus(st.columnInt(16));
            c->setCreationDate(platform::Date{static_cast<double>(st.columnInt64(17))});
            list.push_back(c);
        }
        // The final code is handed over whether or not the loop finished normally. Rows read
        // before an error are still returned, unlike in getWorkoutsByType, which drops them.
        reportResult(rc, "loadCompetitionsForLocalUserId:");
        return list;
    });
}

// Deletes by local user, whatever the state of the competitions. A user without any is not an
// error, since a DELETE that matches nothing still completes.
bool DBModule::deleteAllCompetitionForLocalUserId(std::int32_t userId) {
    return serial([&] {
        if (!db_) setLokalDBCon(getNewDBConnection());
        DBStatement st = prepare("DELETE FROM competition WHERE local_user_id = ?", "deleteAllCompetitionForLocalUserId:");
        if (!st.prepared()) return false;
        st.bindInt(1, userId);
        return stepDone(st, "deleteAllCompetitionForLocalUserId:");
    });
}
