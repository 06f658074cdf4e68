/*
 * Gives route tests an in-memory storage and a fixture that runs the route module on top of it.
 * The fixture hands the storage over before the framework starts, so what the module saves,
 * updates or reads ends up in the rows and counters that a test inspects afterwards. Work runs on
 * several queues, so a test starts something, calls quiet() to let it settle, and only then checks
 * rows and counts. Teardown drains the same queues before the module is released.
 */
#pragma once
// The route manager against the stand-in web service, with storage kept in memory the way the
// database keeps routes: rows of copies, a binary trace per row, and counts of what was asked.
#include <atomic>
#include <map>
#include <mutex>

#include "framework/modules/KVFRouteModule.h"
#include "framework/records/KVFRoute.h"
#include "framework/routes/KVFRouteTraceLoader.h"
#include "framework/server/KVFTraceConverter.h"
#include "framework/server/KVFInternetReachabilityModule.h"
#include "framework/session/SessionModule.h"
#include "framework/storage/KVMemoryStorage.h"
#include "framework/server/ServerTestSupport.h"

namespace routetest {

class RouteStorage : public KVMemoryStorage {
public:
    // An absent trace and an empty one are different states here: nullopt means none was ever
    // stored, while an empty block is a stored value of no bytes.
    struct Row {
        KVFRoute route;
        std::optional<platform::Bytes> trace;
    };

    void saveNewRoute(const KVRouteRef& route) override {
        std::lock_guard l(m);
        if (refused()) return;
        // The id is set on the caller's route before the copy is taken, so the row carries its own
        // key. A refused save returns earlier and uses up no id.
        route->setRouteId(nextId++);
        rows[route->routeId()].route = copy(route);
        ++saves;
    }
    void updateRoute(const KVRouteRef& route) override {
        std::lock_guard l(m);
        if (refused()) return;
        auto it = rows.find(route->routeId());
        // Only the route is replaced, so the trace in the row survives an update. An unknown id
        // adds no row but still counts as an update.
        if (it != rows.end()) it->second.route = copy(route);
        ++updates;
    }
    void deleteRoute(const KVRouteRef& route) override {
        std::lock_guard l(m);
        rows.erase(route->routeId());
        ++deletes;
    }
    KVRouteList loadBookmarkedRoutesOwnedRoutesUsedRoutesForUser(KVRouteList& bookmarked, KVRouteList& owned,
                                                                 KVRouteList& used, const KVUserRef&) override {
        std::lock_guard l(m);
        KVRouteList all;
        for (const auto& [id, row] : rows) {
            // One copy per row is shared by all the lists it belongs in, so a route that is both
            // owned and used is the same object in each. Lists come out in ascending id order.
            auto r = std::make_shared<KVFRoute>(row.route);
            all.push_back(r);
            if (r->isBookmarked()) bookmarked.push_back(r);
            if (r->isOwned()) owned.push_back(r);
            if (r->isUsed()) used.push_back(r);
        }
        return all;
    }
    KVRouteRef routeForGlobalRouteId(const std::string& id) override {
        std::lock_guard l(m);
        for (const auto& [key, row] : rows)
            if (row.route.globalRouteId() == id) return std::make_shared<KVFRoute>(row.route);
        return nullptr;
    }
    std::optional<platform::Bytes> binaryGPSTraceDataForRoute(const KVRouteRef& route) override {
        std::lock_guard l(m);
        ++traceReads;
        auto it = rows.find(route->routeId());
        // An unknown route and a row without a trace both give nullopt; the read is counted either
        // way, so a count of zero proves storage was not asked.
        return it == rows.end() ? std::nullopt : it->second.trace;
    }
    void updateRouteGPSTrace(const KVRouteRef& route) override {
        std::lock_guard l(m);
        ++traceWrites;
        auto it = rows.find(route->routeId());
        if (it != rows.end()) it->second.trace = route->binaryGPSTraceData();
    }
    std::uint64_t routeWriteFailureCount() override { return refusedWrites; }
    void updateLastRouteSyncCompletedAtForUser(const KVUserRef& user) override {
        std::lock_guard l(m);
        storedSyncTime = user->lastRouteSyncCompletedAt();
        ++syncTimeWrites;
    }

    // A stored route with these fields.
    int store(const std::string& globalId, bool bookmarked, bool owned, bool used, std::optional<platform::Bytes> trace = {}) {
        auto r = std::make_shared<KVFRoute>();
        r->setGlobalRouteId(globalId);
        r->setIsBookmarked(bookmarked);
        r->setIsOwned(owned);
        r->setIsUsed(used);
        r->setTraceChangedAt(platform::Date{100});
        // This call takes the mutex itself, and the mutex is not recursive, so the lock for the
        // trace is taken only afterwards.
        saveNewRoute(r);
        std::lock_guard l(m);
        rows[r->routeId()].trace = std::move(trace);
        return r->routeId();
    }
    std::optional<Row> row(const std::string& globalId) {
        std::lock_guard l(m);
        // With duplicate global ids the row with the lowest id wins. The result is a copy,
        // readable without the lock.
        for (const auto& [key, row] : rows)
            if (row.route.globalRouteId() == globalId) return row;
        return std::nullopt;
    }

    std::mutex m;
    std::map<int, Row> rows;
    int nextId = 1;
    std::atomic<int> saves{0}, updates{0}, deletes{0}, traceReads{0}, traceWrites{0}, syncTimeWrites{0};
    std::optional<platform::Date> storedSyncTime;
    // A full disk: route rows are neither inserted nor updated, and storage counts them refused.
    std::atomic<bool> full{false};
    std::atomic<std::uint64_t> refusedWrites{0};

private:
    bool refused() {
        if (full) ++refusedWrites;
        return full;
    }
    // The cast is unchecked, so each route saved or updated here must really be a KVFRoute.
    static KVFRoute copy(const KVRouteRef& route) { return static_cast<const KVFRoute&>(*route); }
};

// A binary route trace of n points.
inline platform::Bytes traceBlock(int n) {
    // The count sits in the fourth byte alone, so n must stay within 0 to 255. For n = 3 the block
    // is 0, 0, 0, 3 followed by three records whose bytes are all 1.
    platform::Bytes block = {0, 0, 0, static_cast<std::uint8_t>(n)};
    block.resize(4 + static_cast<std::size_t>(n) * KVFTraceConverter::kRoutePointRecordSize, 1);
    return block;
}

class RouteTest : public servertest::ServerTest {
protected:
    void SetUp() override {
        storage = routeStorage;
        startService();
        // A fatal assertion inside a called function only leaves that function, so the failure has
        // to be checked for here before going on.
        if (HasFatalFailure()) return;
        startFramework({KVFInternetReachabilityModule::moduleClass(), KVServerModule::moduleClass(),
                        SessionModule::moduleClass(), KVFRouteModule::moduleClass()});
        module = KVFRouteModule::sharedKVFRouteModule();
        ASSERT_TRUE(module);
    }
    void TearDown() override {
        // Teardown runs even when SetUp stopped early, in which case there is no module to drain.
        if (module) {
            module->routeTraceLoader()->waitUntilAllOperationsAreFinished();
            module->waitForRoutesQueue();
        }
        module.reset();
        servertest::ServerTest::TearDown();
    }
    // Pumps until the routes queue, the trace loads and the server queue are all quiet.
    bool quiet(double seconds = 20) {
        return pumpUntil(
            [&] {
                // The routes queue is emptied first, because its work may start requests or trace
                // loads that the counts below must then see. On a timeout the result is false and
                // the final run of the main loop is skipped.
                module->waitForRoutesQueue();
                return server->operationCount() == 0 && module->routeTraceLoader()->runningOperationCount() == 0 &&
                       platform::MainLoop::main().pendingTaskCount() == 0;
            },
            seconds) &&
               (platform::MainLoop::main().runUntilIdle(), true);
    }
    std::shared_ptr<KVFRoute> route(const std::string& id) {
        auto r = std::make_shared<KVFRoute>();
        r->setGlobalRouteId(id);
        return r;
    }

    std::shared_ptr<RouteStorage> routeStorage = std::make_shared<RouteStorage>();
    std::shared_ptr<KVFRouteModule> module;
};

}  // namespace routetest
