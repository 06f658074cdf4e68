// Routes with their tags and binary traces, each row belonging to the user current at insert.
#include "app/database/DBModule.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/core/KVNotifications.h"
#include "framework/records/KVFRoute.h"
#include "framework/records/KVUser.h"
#include "platform/MainLoop.h"

namespace {

// A date is kept as seconds since 1970. A missing date is stored as 0.0, so readRouteRow later
// builds a date of 0 seconds from it and not an absent one.
double seconds(const std::optional<platform::Date>& d) { return d ? d->secondsSince1970 : 0.0; }

// These 24 names are spliced into the INSERT and into both SELECTs that read whole routes. Their
// order is a contract: bindRoute writes them at parameters 2 to 25 and readRouteRow reads them one
// after the other. A column added or moved here has to be added or moved in both, and in the SET
// list of updateRoute.
constexpr const char* kRouteColumns =
    "updatedAt, traceChangedAt, sportType, distance, elevationGain, elevationLoss, latitude, longitude, "
    "endLatitude, endLongitude, communityRating, ownRating, ratingsCount, name, notes, staticMapUrl, encodedTrace, "
    "isBookmarked, isOwned, isUsed, isSearchResult, bookmarkedAt, ownedAt, usedAt";

// The framework's delegate may supply its own record type. If the framework, the delegate or the
// record it returns is null, a plain KVFRoute takes its place, so readRouteRow can fill the result
// without a null check.
KVRouteRef newRoute() {
    auto fw = KVFramework::sharedKVFramework();
    auto delegate = fw ? fw->delegate() : nullptr;
    KVRouteRef route = delegate ? delegate->newRoute() : nullptr;
    return route ? route : std::make_shared<KVFRoute>();
}

}  // namespace

// Binds globalRouteId and the 24 columns after it (parameters 1 to 25).
void DBModule::bindRoute(DBStatement& st, const KVFRouteProtocol& r) {
    // Both callers count on these positions: the INSERT goes on with the owner at 26 and the
    // binary trace at 27, while updateRoute puts the routeId at 26. One more value here would
    // shift those numbers too.
    st.bindTextOrNull(1, r.globalRouteId());
    st.bindDouble(2, seconds(r.updatedAt()));
    st.bindDouble(3, seconds(r.traceChangedAt()));
    st.bindInt(4, r.sportType());
    st.bindInt(5, r.distance());
    st.bindInt(6, r.elevationGain());
    st.bindInt(7, r.elevationLoss());
    st.bindDouble(8, r.startLocation().latitude);
    st.bindDouble(9, r.startLocation().longitude);
    st.bindDouble(10, r.endLocation().latitude);
    st.bindDouble(11, r.endLocation().longitude);
    st.bindDouble(12, r.communityRating());
    st.bindInt(13, r.ownRating());
    st.bindInt(14, r.ratingsCount());
    st.bindTextOrNull(15, r.name());
    st.bindTextOrNull(16, r.notes());
    st.bindText(17, r.staticMapUrl());
    st.bindTextOrNull(18, r.encodedTrace());
    st.bindInt(19, r.isBookmarked() ? 1 : 0);
    st.bindInt(20, r.isOwned() ? 1 : 0);
    st.bindInt(21, r.isUsed() ? 1 : 0);
    st.bindInt(22, r.isSearchResult() ? 1 : 0);
    st.bindDouble(23, seconds(r.bookmarkedAt()));
    st.bindDouble(24, seconds(r.ownedAt()));
    st.bindDouble(25, seconds(r.usedAt()));
}

// Reads routeId, [globalRouteId,] then the columns of kRouteColumns.
KVRouteRef DBModule::readRouteRow(DBStatement& st, bool withGlobalId) {
    // The running index c lets the optional global id move everything after it by one: updatedAt
    // is column 2 with the id and column 1 without it. The reads must stay in the order of
    // kRouteColumns, as nothing compares them with the column names.
    auto r = newRoute();
    int c = 0;
    r->setRouteId(st.columnInt(c++));
    if (withGlobalId) r->setGlobalRouteId(st.columnText(c++).value_or(""));
    r->setUpdatedAt(platform::Date{st.columnDouble(c++)});
    r->setTraceChangedAt(platform::Date{st.columnDouble(c++)});
    r->setSportType(st.columnInt(c++));
    r->setDistance(st.columnInt(c++));
    r->setElevationGain(st.columnInt(c++));
    r->setElevationLoss(st.columnInt(c++));
    // A coordinate takes columns c and c + 1, then c moves on by two. With the global id in the
    // row the start is in columns 8 and 9 and the end in 10 and 11.
    KVFRouteCoordinate start{st.columnDouble(c), st.columnDouble(c + 1)};
    c += 2;
    KVFRouteCoordinate end{st.columnDouble(c), st.columnDouble(c + 1)};
    c += 2;
    r->setStartLocation(start);
    r->setEndLocation(end);
    r->setCommunityRating(static_cast<float>(st.columnDouble(c++)));
    r->setOwnRating(st.columnInt(c++));
    r->setRatingsCount(st.columnInt(c++));
    r->setName(st.columnText(c++).value_or(""));
    r->setNotes(st.columnText(c++).value_or(""));
    r->setStaticMapUrl(st.columnText(c++).value_or(""));
    r->setEncodedTrace(st.columnText(c++).value_or(""));
    // The flags are judged by their low byte: the 1 written by bindRoute gives true, while 256
    // would give false because 256 & 0xff is 0.
    r->setIsBookmarked((st.columnInt(c++) & 0xff) != 0);
    r->setIsOwned((st.columnInt(c++) & 0xff) != 0);
    r->setIsUsed((st.columnInt(c++) & 0xff) != 0);
    r->setIsSearchResult((st.columnInt(c++) & 0xff) != 0);
    r->setBookmarkedAt(platform::Date{st.columnDouble(c++)});
    r->setOwnedAt(platform::Date{st.columnDouble(c++)});
    r->setUsedAt(platform::Date{st.columnDouble(c++)});
    return r;
}

void DBModule::tellRouteWriteFailure(const KVRouteRef& route) {
    ++routeWriteFailures_;
    // The reason is read at once, while the failed write is still the latest one; another write
    // may have failed by the time the main loop runs the posted block. The block owns the finished
    // info and does not touch the route later.
    platform::Value info(platform::Dictionary{{"globalRouteId", route ? route->globalRouteId() : std::string()},
                                              {"reason", lastWriteFailureReason()}});
    platform::MainLoop::main().post([info = std::move(info)] {
        postNotificationNameObjectUserObject(kNotifyStorageFailedForRoute, nullptr, info);
    });
}

void DBModule::saveNewRoute(const KVRouteRef& route) {
    if (!route) return;
    serial([&] {
        // The owner is taken from the current user. Without one the row gets -1, the same value
        // that the loading methods bind when they have no user, so such a route can be found
        // again.
        auto user = currentUser();
        // The route is stored with its tags, or not at all when its own row fails; a tag that
        // fails ends the tags but keeps the route and the tags before it.
        const std::int32_t before = route->routeId();
        const bool stored = runInTransaction([&] {
            DBStatement st = prepare(
                std::string("INSERT INTO Routes (globalRouteId, ") + kRouteColumns +
                    ", userId, binaryGPSTraceData) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                    "?, ?, ?, ?, ?, ?, ?, ?)",
                "saveNewRoute:");
            if (!st.prepared()) return false;
            bindRoute(st, *route);
            st.bindInt(26, user ? user->userId() : -1);
            st.bindBlob(27, route->binaryGPSTraceData());
            if (!stepDone(st, "saveNewRoute:")) return false;
            // The id has to be on the record before the tags are inserted, because
            // insertTagsForRoute takes it from there. It also has to be read before them, since
            // each tag row inserted replaces the connection's last row id.
            route->setRouteId(static_cast<std::int32_t>(sqlite3_last_insert_rowid(db_)));
            insertTagsForRoute(route);
            return true;
        });
        // A rolled-back row's id is handed out again: the route must not keep it.
        if (!stored) {
            route->setRouteId(before);
            tellRouteWriteFailure(route);
        }
    });
}

void DBModule::updateRoute(const KVRouteRef& route) {
    if (!route) return;
    serial([&] {
        // The row and its tags change in one transaction. The owner and the binary trace are not
        // part of this statement; updateRouteGPSTrace writes the trace.
        bool ok = runInTransaction([&] {
            DBStatement st = prepare(
                "UPDATE Routes SET globalRouteId = ?, updatedAt = ?, traceChangedAt = ?, sportType = ?, distance = ?, "
                "elevationGain = ?, elevationLoss = ?, latitude = ?, longitude = ?, endLatitude = ?, endLongitude = ?, "
                "communityRating = ?, ownRating = ?, ratingsCount = ?, name = ?, notes = ?, staticMapUrl = ?, "
                "encodedTrace = ?, isBookmarked = ?, isOwned = ?, isUsed = ?, isSearchResult = ?, bookmarkedAt = ?, "
                "ownedAt = ?, usedAt = ? WHERE routeId = ?",
                "updateRoute:");
            if (!st.prepared()) return false;
            bindRoute(st, *route);
            st.bindInt(26, route->routeId());
            if (!booleanSqlite3Step(st, "updateRoute:")) return false;
            // Unchanged tags are left alone. Changed ones are replaced as a whole, and here a tag
            // that fails also fails the update, unlike in saveNewRoute: the old tags are already
            // deleted at that point, and the rollback brings them back.
            if (!route->tagKeysArrayIsDirty()) return true;
            deleteAllTagsForRoute(route);
            return insertTagsForRoute(route);
        });
        // The mark is cleared after the transaction has succeeded. After a failure it stays set,
        // so the next updateRoute writes the tags again.
        if (ok) route->setTagKeysArrayIsDirty(false);
        else tellRouteWriteFailure(route);
    });
}

void DBModule::deleteRoute(const KVRouteRef& route) {
    if (!route) return;
    serial([&] {
        // The tags, the references held by rides and the route row go in one transaction. If the
        // ride update or the final delete fails, false is returned and the steps before it are
        // undone as well. A route with an empty global id skips the ride update.
        const bool deleted = runInTransaction([&] {
            deleteAllTagsForRoute(route);
            if (!route->globalRouteId().empty()) {
                // Rides that followed the route lose the reference. The server id is bound, never
                // written into the statement.
                DBStatement st = prepare("UPDATE SESSION_DATA SET globalRouteId = null WHERE globalRouteId = ?",
                                         "deleteRoute:");
                if (!st.prepared()) return false;
                st.bindText(1, route->globalRouteId());
                if (!stepDone(st, "deleteRoute:")) return false;
            }
            DBStatement st = prepare("DELETE FROM Routes WHERE routeId = ?", "deleteRoute:");
            if (!st.prepared()) return false;
            st.bindInt(1, route->routeId());
            return stepDone(st, "deleteRoute:");
        });
        if (!deleted) tellRouteWriteFailure(route);
    });
}

KVRouteList DBModule::loadBookmarkedRoutesOwnedRoutesUsedRoutesForUser(KVRouteList& bookmarked, KVRouteList& owned,
                                                                       KVRouteList& used, const KVUserRef& user) {
    // The returned list holds the user's routes in routeId order. The three lists passed in are
    // appended to, not cleared, and share their records with the result: a route both bookmarked
    // and used lands in two of them, and one with none of the flags is in the result alone.
    return serial([&]() -> KVRouteList {
        KVRouteList all;
        DBStatement st = prepare(std::string("SELECT routeId, globalRouteId, ") + kRouteColumns +
                                     " FROM routes WHERE userId = ? ORDER BY routeId",
                                 "loadBookmarkedRoutes:ownedRoutes:usedRoutes:forUser:");
        if (!st.prepared()) return all;
        st.bindInt(1, user ? user->userId() : -1);
        int rc;
        while ((rc = st.step()) == SQLITE_ROW) all.push_back(readRouteRow(st, true));
        reportResult(rc, "loadBookmarkedRoutes:ownedRoutes:usedRoutes:forUser:");
        for (const auto& r : all) {
            r->setTagKeys(tagIdsForRoute(r));
            if (r->isBookmarked()) bookmarked.push_back(r);
            if (r->isOwned()) owned.push_back(r);
            if (r->isUsed()) used.push_back(r);
        }
        return all;
    });
}

KVRouteRef DBModule::routeForGlobalRouteId(const std::string& globalRouteId) {
    return serial([&]() -> KVRouteRef {
        auto user = currentUser();
        KVRouteRef route;
        {
            // One row is read, so if the user has several rows with the same global id, the lowest
            // routeId wins. The inner block ends this statement before the query for the tags
            // starts.
            DBStatement st = prepare(std::string("SELECT routeId, ") + kRouteColumns +
                                         " FROM routes WHERE globalRouteId = ? and userId = ? ORDER BY routeId",
                                     "routeForGlobalRouteId:");
            if (!st.prepared()) return nullptr;
            st.bindText(1, globalRouteId);
            st.bindInt(2, user ? user->userId() : -1);
            if (sqlite3Step(st, "routeForGlobalRouteId:") != SQLITE_ROW) return nullptr;
            route = readRouteRow(st, false);
        }
        // The SELECT leaves the global id out, as the caller has just supplied it, and
        // readRouteRow is told so by false.
        route->setGlobalRouteId(globalRouteId);
        route->setTagKeys(tagIdsForRoute(route));
        return route;
    });
}

std::optional<platform::Bytes> DBModule::binaryGPSTraceDataForRoute(const KVRouteRef& route) {
    if (!route) return std::nullopt;
    return serial([&]() -> std::optional<platform::Bytes> {
        DBStatement st = prepare("SELECT binaryGPSTraceData FROM Routes WHERE routeId = ?", "binaryGPSTraceDataForRoute:");
        if (!st.prepared()) return std::nullopt;
        st.bindInt(1, route->routeId());
        if (sqlite3Step(st, "binaryGPSTraceDataForRoute:") != SQLITE_ROW) return std::nullopt;
        auto bytes = st.columnBlob(0);
        // A missing row, a failed read and an empty blob all end as nullopt, so a returned trace
        // holds at least one byte.
        if (bytes.empty()) return std::nullopt;
        return bytes;
    });
}

void DBModule::updateRouteGPSTrace(const KVRouteRef& route) {
    // A route whose id is not above 0 has no stored row yet. It is passed over without counting as
    // a write failure.
    if (!route || route->routeId() <= 0) return;
    serial([&] {
        DBStatement st = prepare("UPDATE Routes SET binaryGPSTraceData = ? WHERE routeId = ?", "updateRouteGPSTrace:");
        if (!st.prepared()) return tellRouteWriteFailure(route);
        st.bindBlob(1, route->binaryGPSTraceData());
        st.bindInt(2, route->routeId());
        if (!booleanSqlite3Step(st, "updateRouteGPSTrace:")) tellRouteWriteFailure(route);
    });
}

std::vector<std::string> DBModule::tagIdsForRoute(const KVRouteRef& route) {
    std::vector<std::string> keys;
    if (!route) return keys;
    return serial([&] {
        DBStatement st = prepare("SELECT tagKey FROM RouteHasTags WHERE routeId = ? ORDER BY tagId", "tagIdsForRoute:");
        if (!st.prepared()) return keys;
        st.bindInt(1, route->routeId());
        // Keys come in tagId order and a NULL key is left out. The loop ends on a failure just as
        // on the last row, and the keys read so far are returned.
        while (st.step() == SQLITE_ROW)
            if (auto k = st.columnText(0)) keys.push_back(*k);
        return keys;
    });
}

bool DBModule::insertTagsForRoute(const KVRouteRef& route) {
    // Having no tags counts as success. That lets updateRoute empty a route's tags: the old rows
    // are deleted, nothing is inserted, and the transaction still commits.
    if (!route || route->tagKeys().empty()) return true;
    return serial([&] {
        DBStatement st = prepare("INSERT INTO RouteHasTags (tagKey, routeId) VALUES (?, ?)", "insertTagsForRoute:");
        if (!st.prepared()) return false;
        // One prepared statement serves all keys, and reset makes it ready for the next round. The
        // first failure stops the loop; whether the rows before it stay is up to the caller's
        // transaction.
        for (const auto& key : route->tagKeys()) {
            st.bindText(1, key);
            st.bindInt64(2, route->routeId());
            if (!booleanSqlite3Step(st, "insertTagsForRoute:")) return false;
            st.reset();
        }
        return true;
    });
}

// Only the stored rows go; the record keeps its tag list, from which updateRoute inserts the new
// rows right afterwards.
void DBModule::deleteAllTagsForRoute(const KVRouteRef& route) {
    if (!route) return;
    serial([&] {
        DBStatement st = prepare("DELETE FROM RouteHasTags WHERE routeId = ?", "deleteAllTagsForRoute:");
        if (!st.prepared()) return;
        st.bindInt(1, route->routeId());
        stepDone(st, "deleteAllTagsForRoute:");
    });
}
