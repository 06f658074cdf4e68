/*
 * Loads the user's stored routes into keyed lists, merges sync answers from the web service into
 * them and follows rides, foreground returns, logout and failed requests. A sync goes from the
 * caller to the routes queue, which sends the request; the answer handler hands the merge back to
 * that queue, and a post on the main thread clears the syncing flag, announces the end and lets
 * the deferred trace loads start. These steps share the lists and their route objects under one
 * recursive lock, and a merge needs the stored routes loaded first.
 */
#include "framework/modules/KVFRouteModule.h"

#include <cmath>

#include "framework/common/KVHelper.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/core/KVNotifications.h"
#include "framework/core/KVStorageDelegate.h"
#include "framework/records/KVFRoute.h"
#include "framework/records/KVFRouteProtocol.h"
#include "framework/records/KVFRoutesSearchParameter.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVUser.h"
#include "framework/routes/KVFRouteTraceLoader.h"
#include "framework/server/KVFServerRoute.h"
#include "framework/server/KVServerModule.h"
#include "framework/server/KVServerOperation.h"
#include "framework/session/SessionModule.h"
#include "platform/ApplicationEvents.h"
#include "platform/MainLoop.h"

KV_REGISTER_MODULE(KVFRouteModule)

namespace {

// Looked up at each use and null without a framework, so callers test the result before they use
// it.
std::shared_ptr<KVStorageDelegate> routeModuleStorage() {
    auto framework = KVFramework::sharedKVFramework();
    return framework ? framework->storage() : nullptr;
}

std::shared_ptr<KVUser> routeModuleUser() {
    auto framework = KVFramework::sharedKVFramework();
    auto delegate = framework ? framework->delegate() : nullptr;
    return delegate ? delegate->currentUser() : nullptr;
}

// A route of the lists whose insert storage refused (a full disk) has no local id: the sync that
// meets it again inserts it, where an update would find no row.
void storeListedRoute(const KVFRouteModule::RouteRef& route) {
    if (route->routeId() > 0) route->update();
    else route->save();
}

// A directory entry's time: a number, or a number in a text; missing is 0.
std::int64_t entryTime(const platform::Value& value) {
    // A text without leading digits reads as 0 and so counts as a missing time.
    if (value.isString()) return std::strtoll(value.toString().c_str(), nullptr, 10);
    return value.toInt();
}

}  // namespace

// The trace loader is made before the handlers are registered, because logout and a failed request
// both call it.
KVFRouteModule::KVFRouteModule() : routeTraceLoader_(std::make_shared<KVFRouteTraceLoader>()) {
    auto& center = platform::NotificationCenter::defaultCenter();
    center.observe(observers_, kNotifyRESTRequestFailedWithObject, nullptr,
                   [this](const platform::Notification&) { requestFailed(); });
    center.observe(observers_, kNotifyLogout, nullptr, [this](const platform::Notification&) { logout(); });
    if (KVHelper::isBackgroundSupported())
        center.observe(observers_, platform::kApplicationWillEnterForeground, nullptr,
                       [this](const platform::Notification&) { applicationWillEnterForeground(); });
}

KVFRouteModule::~KVFRouteModule() {
    // The handlers hold a bare this, so they go first: no notification can then reach a module
    // that is being torn down or queue new work behind the wait below.
    observers_.clear();
    // Queued work uses the module's fields: it runs before they go.
    waitForRoutesQueue();
    routeTraceLoader_->cancelAllOperations();
}

void KVFRouteModule::waitForRoutesQueue() {
    // The queue is serial, so the empty job gets its turn only after everything queued before it.
    routesQueue_.sync([] {});
}

void KVFRouteModule::postOnMain(const char* name, RouteRef route) {
    // If the module is gone when the post runs, the notification still goes out, with a null
    // sender. A null route travels as an empty value.
    std::weak_ptr<KVFRouteModule> weak = weak_from_this();
    platform::MainLoop::main().post([weak, name, route = std::move(route)] {
        auto self = weak.lock();
        postNotificationNameObjectUserObject(name, self.get(), route ? platform::Value::object(route) : platform::Value());
    });
}

// ---- lists

void KVFRouteModule::loadLocalRoutesForCurentUser(std::function<void()> block) {
    std::weak_ptr<KVFRouteModule> weak = weak_from_this();
    // The job may use a bare this because the destructor waits for the queue. The block runs later
    // on the main thread, outside that wait, and is dropped if the module no longer exists.
    routesQueue_.async([this, weak, block = std::move(block)] {
        loadLocalRoutesIfNeeded();
        if (block) platform::MainLoop::main().post([weak, block] {
            if (weak.lock()) block();
        });
    });
}

void KVFRouteModule::loadLocalRoutesIfNeeded() {
    // The sync job calls this with the lock already held, which works only because the lock is
    // recursive.
    std::lock_guard lock(routesLock_);
    if (localRoutesLoaded_) return;
    // New list objects, not emptied ones: whoever still holds a list from before a logout does not
    // see the next user's routes appear in it.
    allRoutes_ = RouteList::array();
    bookmarkedRoutes_ = RouteList::array();
    ownedRoutes_ = RouteList::array();
    usedRoutes_ = RouteList::array();
    KVRouteList bookmarked, owned, used;
    KVRouteList stored;
    if (auto s = routeModuleStorage()) stored = s->loadBookmarkedRoutesOwnedRoutesUsedRoutesForUser(bookmarked, owned, used, routeModuleUser());
    // Routes without a server id stay out of every list.
    for (const auto& route : stored)
        if (route && !route->globalRouteId().empty()) allRoutes_->setObjectForKey(route, route->globalRouteId());
    const std::pair<KVRouteList*, RouteList*> typed[] = {
        {&bookmarked, bookmarkedRoutes_.get()}, {&owned, ownedRoutes_.get()}, {&used, usedRoutes_.get()}};
    for (const auto& [from, to] : typed)
        for (const auto& route : *from)
            if (route && !route->globalRouteId().empty()) to->setObjectForKey(route, route->globalRouteId());
    // Also set when there was no storage; the lists are then empty but no longer null. Only logout
    // clears it.
    localRoutesLoaded_ = true;
}

std::shared_ptr<KVFRouteModule::RouteList> KVFRouteModule::bookmarkedRoutesForCurrentUser() const {
    // The lock covers just the copying of the pointer and is released before the caller touches
    // the list.
    std::lock_guard lock(routesLock_);
    return bookmarkedRoutes_;
}

std::shared_ptr<KVFRouteModule::RouteList> KVFRouteModule::ownedRoutesForCurrentUser() const {
    std::lock_guard lock(routesLock_);
    return ownedRoutes_;
}

std::shared_ptr<KVFRouteModule::RouteList> KVFRouteModule::usedRoutesForCurrentUser() const {
    std::lock_guard lock(routesLock_);
    return usedRoutes_;
}

std::shared_ptr<KVFRouteModule::RouteList> KVFRouteModule::allRoutes() const {
    std::lock_guard lock(routesLock_);
    return allRoutes_;
}

// ---- sync

void KVFRouteModule::syncRoutesForCurrentUser() {
    if (isSyncing_ || !canSyncForCurrentUser()) return;
    routesQueue_.async([this] { startSync(); });
}

bool KVFRouteModule::canSyncForCurrentUser() const {
    auto user = routeModuleUser();
    return user && !user->isLocal();
}

void KVFRouteModule::startSync() {
    auto server = KVServerModule::sharedKVServerModule();
    auto user = routeModuleUser();
    if (!server || !user) {
        // Nothing can be asked: a refresh shown meanwhile must not wait for it.
        syncFailedQuietly();
        return;
    }
    postNotificationNameObjectUserObject(kNotifyRouteSyncForCurrentUserWillStart, this);
    // Set before the request goes out: a silent end that came back at once would otherwise find no
    // sync running and be ignored.
    isSyncing_ = true;
    // Tells this request's silent end from a later one's. If request 3 is ended by a failure
    // broadcast and request 4 starts, the late end of 3 finds 4 here and leaves the running sync
    // alone.
    const std::uint64_t serial = ++syncSerial_;
    auto callback = KVServerCallback::make(shared_from_this(), &KVFRouteModule::routeSyncResponseReceived);
    std::weak_ptr<KVFRouteModule> weak = weak_from_this();
    callback.noAnswer = [weak, serial] {
        if (auto self = weak.lock()) self->syncEndedWithoutAnswer(serial);
    };
    server->requestRouteSyncWithLastSyncCompletedAtTargetSelector(user->lastRouteSyncCompletedAt(), callback);
}

void KVFRouteModule::syncEndedWithoutAnswer(std::uint64_t serial) {
    // A failure broadcast ended the sync already (and a later sync has a serial of its own).
    if (serial != syncSerial_ || !isSyncing_) return;
    isSyncing_ = false;
    syncFailedQuietly();
}

void KVFRouteModule::syncFailedQuietly() {
    std::weak_ptr<KVFRouteModule> weak = weak_from_this();
    // Posted, not sent directly, because startSync calls this on the routes queue while observers
    // expect the main thread.
    platform::MainLoop::main().post([weak] {
        auto self = weak.lock();
        postNotificationNameObjectUserObject(kNotifyRouteSyncForCurrentUserFailed, self.get(),
                                             platform::Value(KVServerOperation::noConnectionText()));
    });
}

void KVFRouteModule::routeSyncResponseReceived(const platform::Value& answer) {
    auto response = answer.asObject<KVServerRouteSyncResponse>();
    if (!response) {
        // An answer of another type still ends the sync as finished, but the user's sync time
        // stays, so the next sync asks from the same time.
        finishSync(nullptr);
        return;
    }
    routesQueue_.async([this, response] {
        auto storage = routeModuleStorage();
        // Storage's count of refused writes is compared before and after the merge. With 4 before
        // and 5 after, one route was not stored and the sync time must not move on; equal counts
        // let it.
        const std::uint64_t refusedBefore = storage ? storage->routeWriteFailureCount() : 0;
        {
            // Held over load and merge together, so a reader who takes the lock sees the lists as
            // they were before or after, and released before the sync is ended.
            std::lock_guard lock(routesLock_);
            loadLocalRoutesIfNeeded();
            if (!response->isEmpty) mergeSyncResponse(*response);
        }
        finishSync(response, !storage || storage->routeWriteFailureCount() == refusedBefore);
    });
}

// The order of the three parts matters. New routes must be in the full list before a directory
// entry can find and mark them, and the flags must be settled before unmarked routes are dropped.
void KVFRouteModule::mergeSyncResponse(const KVServerRouteSyncResponse& response) {
    // New and changed routes.
    for (const auto& serverRoute : response.routes) {
        if (!serverRoute || serverRoute->globalRouteId.empty()) continue;
        RouteRef route = allRoutes_->objectForKey(serverRoute->globalRouteId);
        if (route) {
            const auto& stored = route->traceChangedAt();
            // Checked before the server's data goes into the route. A stored trace time of 100
            // against the server's 160 drops the points and asks for them again; equal times, or
            // no stored time, leave them as they are.
            if (stored && stored->secondsSince1970 < serverRoute->traceChangedAt.secondsSince1970) {
                route->setShouldReloadStaticMap(true);
                {
                    // The points are guarded by the loader operations' lock, not by the list lock
                    // held here, so it is taken in addition, and only for this one call.
                    std::lock_guard traceLock(KVFRouteTraceLoaderOperation::traceLock());
                    route->invalidateGPSTrace();
                }
                internalRequestRouteGPSTrace(route);
            }
        } else {
            route = KVFRoute::createEntity();
            route->setGlobalRouteId(serverRoute->globalRouteId);
            allRoutes_->setObjectForKey(route, serverRoute->globalRouteId);
            internalRequestRouteGPSTrace(route);
        }
        serverRoute->overwriteMetaDataIntoRoute(*route);
        // Stores the metadata; a route named in one of the directories below is written again
        // there with its flag and date.
        storeListedRoute(route);
    }
    applyDirectoryEntries(response.bookmaredRouteIds, kRouteTypeBookmarked);
    applyDirectoryEntries(response.ownedRouteIds, kRouteTypeOwned);
    applyDirectoryEntries(response.usedRouteIds, kRouteTypeUsed);

    // Routes the user no longer has.
    std::vector<RouteRef> gone;
    // Looks at every known route, not just those in the answer, since an entry may have cleared
    // the last flag of an older one. They are collected first because removing them here would
    // change the list under the loop. Search results are kept without a flag.
    for (const auto& route : *allRoutes_)
        if (!route->isBookmarked() && !route->isOwned() && !route->isUsed() && !route->isSearchResult())
            gone.push_back(route);
    for (const auto& route : gone) {
        // A copy of the key, as it is needed for four removals; the vector keeps the route itself
        // alive until its row is deleted.
        const std::string id = route->globalRouteId();
        allRoutes_->removeObjectForKey(id);
        bookmarkedRoutes_->removeObjectForKey(id);
        ownedRoutes_->removeObjectForKey(id);
        usedRoutes_->removeObjectForKey(id);
        route->deleteEntity();
    }
}

void KVFRouteModule::applyDirectoryEntries(const platform::Value& entries, RouteType type) {
    const platform::Array* list = entries.asArray();
    if (!list) return;
    RouteList& typed = type == kRouteTypeBookmarked ? *bookmarkedRoutes_ : type == kRouteTypeOwned ? *ownedRoutes_ : *usedRoutes_;
    for (const auto& entry : *list) {
        const platform::Value& idValue = entry["routeId"];
        // The id may come as a number or as a text; both give the same key, so 42 and "42" find
        // one route.
        const std::string id = idValue.isString() ? idValue.toString() : std::to_string(idValue.toInt());
        RouteRef route = allRoutes_->objectForKey(id);
        // An entry only marks a route that is already known and never creates one.
        if (!route) continue;
        const std::int64_t createdAt = entryTime(entry["createdAt"]);
        const std::int64_t deletedAt = entryTime(entry["deletedAt"]);
        // The later event wins and a tie counts as live. Created 2000 and deleted 1000 is a route
        // added again; created 1000 and deleted 2000 is a removed one; without a deletion time the
        // 0 leaves it live.
        const bool live = createdAt >= deletedAt;
        std::optional<platform::Date> date;
        // The service counts milliseconds, the date seconds: 1500 becomes 1.5. Without a creation
        // time the date stays empty and clears the route's old one.
        if (createdAt > 0) date = platform::Date{static_cast<double>(createdAt) * 0.001};
        switch (type) {
        case kRouteTypeBookmarked:
            route->setIsBookmarked(live);
            route->setBookmarkedAt(date);
            break;
        case kRouteTypeOwned:
            route->setIsOwned(live);
            route->setOwnedAt(date);
            break;
        case kRouteTypeUsed:
            route->setIsUsed(live);
            route->setUsedAt(date);
            break;
        }
        storeListedRoute(route);
        if (live) typed.setObjectForKey(route, id);
        else typed.removeObjectForKey(id);
    }
}

void KVFRouteModule::finishSync(const std::shared_ptr<KVServerRouteSyncResponse>& response, bool answerStored) {
    // Set for an answer of the wrong type too, but not after a silent end or a failure broadcast,
    // so those do not put off the next foreground sync.
    lastTimeRouteSyncFinished_ = platform::Date::now().secondsSince1970;
    // An answer that storage did not take whole (a full disk) is asked for again from the same
    // time by the next sync: the service sends what changed since then only once.
    if (response && response->lastRouteSyncCompletedAt && answerStored) {
        // Asked for again because the user may have logged out while the merge ran.
        if (auto user = routeModuleUser()) {
            user->setLastRouteSyncCompletedAt(response->lastRouteSyncCompletedAt);
            if (auto s = routeModuleStorage()) s->updateLastRouteSyncCompletedAtForUser(user);
        }
    }
    std::weak_ptr<KVFRouteModule> weak = weak_from_this();
    platform::MainLoop::main().post([weak] {
        auto self = weak.lock();
        if (!self) return;
        // Cleared before the notification, so that an observer who asks for another sync from its
        // handler is not turned away.
        self->isSyncing_ = false;
        postNotificationNameObjectUserObject(kNotifyRouteSyncForCurrentUserFinished, self.get());
        // The job holds the loader, not the module, so it needs nothing of the module when it
        // runs. Queued last, it starts the trace loads only after the sync has been announced as
        // finished.
        self->routesQueue_.async([loader = self->routeTraceLoader_] { loader->startExecutingQueuedOperations(); });
    });
}

void KVFRouteModule::internalRequestRouteGPSTrace(const RouteRef& route) {
    // The load is only put in line, with nobody waiting for its result; finishSync has the waiting
    // loads started.
    if (route) routeTraceLoader_->enqueueLoadGPSTraceForRouteWithQueuePriorityNormalCompletionBlockErrorBlock(route, {}, {});
}

void KVFRouteModule::loadGPSTraceForRouteCompletionBlockErrorBlock(const RouteRef& route,
                                                                   std::function<void(const RoutePoints&)> completion,
                                                                   ErrorBlock error) {
    if (!route) return;
    // Somebody waits for these points, so they go ahead of the normal-priority loads a sync asks
    // for.
    routeTraceLoader_->loadGPSTraceForRouteWithQueuePriorityVeryHighCompletionBlockErrorBlock(route, std::move(completion),
                                                                                            std::move(error));
}

// ---- ride, foreground, logout, failure

void KVFRouteModule::sessionDidStart() {
    KVSessionAwareObject::sessionDidStart();
    auto session = SessionModule::activeSession();
    RouteRef route = session ? session->route() : nullptr;
    // Only a plain search result needs a row here; a route that is owned, bookmarked or used is
    // left alone.
    if (!route || !route->isSearchResult() || route->isOwned() || route->isBookmarked() || route->isUsed()) return;
    auto s = routeModuleStorage();
    // Without a server id there is nothing to look up, and the route is saved as a new one.
    RouteRef stored = s && !route->globalRouteId().empty() ? s->routeForGlobalRouteId(route->globalRouteId()) : nullptr;
    if (stored) {
        // The rider has this route already: one row, not two.
        route->setRouteId(stored->routeId());
        // The stored flags are taken over before the update, which would otherwise write the
        // search result's unset flags over them.
        route->setIsOwned(stored->isOwned());
        route->setIsBookmarked(stored->isBookmarked());
        route->setIsUsed(stored->isUsed());
        route->update();
    } else {
        route->save();
    }
}

void KVFRouteModule::sessionWillStop() {
    KVSessionAwareObject::sessionWillStop();
    auto session = SessionModule::activeSession();
    RouteRef route = session ? session->route() : nullptr;
    if (!route) return;
    {
        // The lock ends with this block, before the notification is posted.
        std::lock_guard lock(routesLock_);
        route->setIsUsed(true);
        route->setUsedAt(platform::Date::now());
        route->update();
        const std::string& id = route->globalRouteId();
        // An entry already under this id stays. Before the first load there is no list, and only
        // the route's own row records the use.
        if (usedRoutes_ && !id.empty() && !usedRoutes_->objectForKey(id)) usedRoutes_->setObjectForKey(route, id);
    }
    postOnMain(kNotifyRoutesDataChanged, route);
}

void KVFRouteModule::applicationWillEnterForeground() {
    if (!routeModuleUser()) return;
    // The interval is 12 hours. After a start or a logout the time is 0, so the difference is far
    // larger and the first return passes this test.
    if (platform::Date::now().secondsSince1970 - lastTimeRouteSyncFinished_ > kForegroundResyncInterval)
        syncRoutesForCurrentUser();
}

void KVFRouteModule::logout() {
    lastTimeRouteSyncFinished_ = 0;
    {
        std::lock_guard lock(routesLock_);
        // The lists are let go, not emptied, so a holder keeps its own intact. The loaded flag
        // must fall with them, or the next load would return early and leave them null.
        allRoutes_.reset();
        bookmarkedRoutes_.reset();
        ownedRoutes_.reset();
        usedRoutes_.reset();
        localRoutesLoaded_ = false;
    }
    routeTraceLoader_->cancelAllOperations();
}

void KVFRouteModule::requestFailed() {
    // A search remembers this count when its request is made; once it has risen, that request's
    // silent end stays quiet because the failure was already announced.
    ++failureBroadcasts_;
    // With the flag down, the silent end of the same sync request is ignored as well, and a new
    // sync may start.
    isSyncing_ = false;
    routeTraceLoader_->cancelAllOperations();
}
