// The route manager's search, rating and flags.
#include <cmath>
#include <utility>

#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/core/KVNotifications.h"
#include "framework/modules/KVFRouteModule.h"
#include "framework/records/KVFRoute.h"
#include "framework/records/KVFRoutesSearchParameter.h"
#include "framework/server/KVFServerRoute.h"
#include "framework/server/KVServerModule.h"
#include "framework/server/KVServerOperation.h"
#include "platform/MainLoop.h"

namespace {

KVFRouteError searchError(int code) {
    // A code other than the first two gets the no-answer text.
    return {kKVFRouteModuleErrorDomain, code,
            code == kKVFRouteModuleErrorNoParameters ? "search parameter is nil"
            : code == kKVFRouteModuleErrorNoSearch   ? "current search parameters is nil or total search result count is 0"
                                                     : "search request ended without an answer"};
}

std::shared_ptr<KVUser> routeSearchUser() {
    // A missing framework or delegate gives null, as does a delegate without a user.
    auto framework = KVFramework::sharedKVFramework();
    auto delegate = framework ? framework->delegate() : nullptr;
    return delegate ? delegate->currentUser() : nullptr;
}

}  // namespace

// ---- search

void KVFRouteModule::searchRoutesCompletionBlockErrorBlock(const std::shared_ptr<KVFRoutesSearchParameter>& parameters,
                                                           SearchCompletionBlock completion, ErrorBlock error) {
    if (!parameters) {
        // Called directly, before this method returns, unlike the missing-server case below, which
        // goes through the main loop.
        if (error) error(searchError(kKVFRouteModuleErrorNoParameters));
        return;
    }
    // Must come before the new blocks are stored: it raises the serial, so the old request's
    // silent end can no longer reach the new error block.
    cancelSearchRequests();
    // With both counts at 0, hasMoreSearchResults() says no and loading more is refused until the
    // first page has arrived.
    totalSearchResultCount_ = 0;
    maxPageCount_ = 0;
    searchRoutesCompletetionBlock_ = std::move(completion);
    // Kept for a request that ends without an answer: the caller waits for one.
    searchRoutesErrorBlock_ = std::move(error);
    // Our own copy: the caller's filter keeps its page.
    currentSearchParameters_ = std::make_shared<KVFRoutesSearchParameter>(*parameters);
    currentSearchParameters_->page = 1;
    // A new list, so one already handed to an earlier search's completion keeps its routes.
    totalSearchResults_ = RouteList::array();
    auto server = KVServerModule::sharedKVServerModule();
    // Made before the server is tested, since its silent end also serves when there is no server.
    auto callback = searchCallback();
    if (!server) {
        // After the caller's own start of waiting, as an answer would come.
        platform::MainLoop::main().post(callback.noAnswer);
        return;
    }
    // Held weakly, just so that cancelSearchRequests() can reach the request while it still
    // exists.
    currentRouteSearchRequestOperation_ = server->requestSearchRoutesTargetSelector(*currentSearchParameters_, callback);
}

KVServerCallback KVFRouteModule::searchCallback() {
    auto callback = KVServerCallback::make(shared_from_this(), &KVFRouteModule::routeSearchResultReceived);
    // Serial and failure count are noted now and compared when the request ends silently. If this
    // is request 5 and a cancel or a further search raises the serial to 6, the end of 5 calls
    // nobody.
    const int serial = ++searchSerial_;
    const std::uint64_t failures = failureBroadcasts_;
    std::weak_ptr<KVFRouteModule> weak = weak_from_this();
    callback.noAnswer = [weak, serial, failures] {
        auto self = weak.lock();
        // A later request or a cancel took over, or the failure broadcast told the caller.
        if (!self || serial != self->searchSerial_ || failures != self->failureBroadcasts_) return;
        self->searchRoutesCompletetionBlock_ = nullptr;
        // The field is emptied before the block is called, so a block that starts a new search
        // from inside does not have its new error block wiped afterwards.
        if (auto block = std::exchange(self->searchRoutesErrorBlock_, nullptr))
            block(searchError(kKVFRouteModuleErrorNoAnswer));
    };
    return callback;
}

void KVFRouteModule::loadMoreSearchResultsWithCompletionBlockErrorBlock(SearchCompletionBlock completion,
                                                                       ErrorBlock error) {
    // The count is 0 both before the first answer and after a search that found nothing; in either
    // case there is no next page to ask for.
    if (!currentSearchParameters_ || totalSearchResultCount_ == 0) {
        if (error) error(searchError(kKVFRouteModuleErrorNoSearch));
        return;
    }
    searchRoutesCompletetionBlock_ = std::move(completion);
    searchRoutesErrorBlock_ = std::move(error);
    int page = currentSearchParameters_->page + 1;
    // On page 3 of 3 the step to 4 falls back to 3, and the last page is asked for again. Routes
    // already in the results are then refreshed, not added twice.
    if (page > maxPageCount_) page = maxPageCount_;
    // Needed when the page count is 0, as with a page size of 0: the line above then gives 0,
    // while pages start at 1.
    if (page < 1) page = 1;
    currentSearchParameters_->page = page;
    auto callback = searchCallback();
    if (auto server = KVServerModule::sharedKVServerModule()) server->requestSearchRoutesTargetSelector(*currentSearchParameters_, callback);
    else platform::MainLoop::main().post(callback.noAnswer);
}

bool KVFRouteModule::hasMoreSearchResults() const {
    const int page = currentSearchParameters_ ? currentSearchParameters_->page : 0;
    // Of 3 pages, page 2 has more (3 >= 3) and page 3 has not (3 >= 4). Before a search both
    // values are 0, and 0 >= 1 is false.
    return maxPageCount_ >= page + 1;
}

// The routes found so far and their counts stay; the next search clears them.
void KVFRouteModule::cancelSearchRequests() {
    ++searchSerial_;  // a cancelled request answers nobody, not even with a failure
    if (auto request = currentRouteSearchRequestOperation_.lock()) request->cancel();
    currentRouteSearchRequestOperation_.reset();
}

void KVFRouteModule::routeSearchResultReceived(const platform::Value& answer) {
    auto result = answer.asObject<KVFServerRouteSearchResult>();
    if (!result) return;
    if (!totalSearchResults_) totalSearchResults_ = RouteList::array();
    std::vector<RouteRef> added;
    for (const auto& serverRoute : result->routes) {
        if (!serverRoute) continue;
        // A route found before keeps its object and only gets new data, so holders of it see the
        // change; only routes new to the results go into the added ones.
        RouteRef route = totalSearchResults_->objectForKey(serverRoute->globalRouteId);
        if (!route) {
            // Not a stored route yet: sessionDidStart() saves it if it is used for a ride.
            route = KVFRoute::createTemporaryEntity();
            route->setGlobalRouteId(serverRoute->globalRouteId);
            added.push_back(route);
        }
        serverRoute->overwriteMetaDataIntoRoute(*route);
        totalSearchResults_->setObjectForKey(route, serverRoute->globalRouteId);
    }
    totalSearchResultCount_ = result->totalCount;
    const int perPage = currentSearchParameters_ ? currentSearchParameters_->resultsPerPage : 0;
    // 41 results at 20 a page make 2.05, rounded up to 3 pages. A count or page size of 0 gives no
    // pages and keeps the division away from zero.
    maxPageCount_ = totalSearchResultCount_ > 0 && perPage > 0
                        ? static_cast<int>(std::ceil(static_cast<float>(totalSearchResultCount_) / static_cast<float>(perPage)))
                        : 0;
    // The request has been answered, so there is nobody left to tell of a failure.
    searchRoutesErrorBlock_ = nullptr;
    if (auto block = std::move(searchRoutesCompletetionBlock_)) {
        // A moved-from function is left in an unspecified state, so the field is emptied
        // explicitly to keep a later answer from calling it.
        searchRoutesCompletetionBlock_ = nullptr;
        // The total and the added routes belong to this answer, while the list is shared: if
        // another page arrives before the block runs, the block sees that page's routes in it too.
        platform::MainLoop::main().post([block = std::move(block), total = result->totalCount,
                                         list = totalSearchResults_, added = std::move(added)] { block(total, list, added); });
    }
}

// ---- rating

void KVFRouteModule::rateRouteWithRatingNewServerRatingsReceivedBlock(const RouteRef& route, int rating, RouteBlock block) {
    // An unchanged rating sends nothing and does not call the block.
    if (!route || rating == route->ownRating()) return;
    rateRouteCompletionBlock_ = std::move(block);
    // Kept until the answer arrives, because routeRatingResponseReceived() takes the route from
    // here.
    tempRouteForRating_ = route;
    {
        std::lock_guard lock(routesLock_);
        // Changed at once, without waiting for the service; the job below writes it to storage.
        route->setOwnRating(rating);
    }
    auto server = KVServerModule::sharedKVServerModule();
    auto callback = KVServerCallback::make(shared_from_this(), &KVFRouteModule::routeRatingResponseReceived);
    auto user = routeSearchUser();
    // Off the main thread: the request is queued, then the own rating stored.
    routesQueue_.async([this, server, route, rating, user, callback] {
        if (server) server->requestRateRouteUserRatingForUserTargetSelector(route, rating, user, callback);
        // Taken only after the request has been handed over, so that users of the lists do not
        // wait for it.
        std::lock_guard lock(routesLock_);
        route->update();
    });
}

void KVFRouteModule::routeRatingResponseReceived(const platform::Value& answer) {
    auto rating = answer.asObject<KVFServerRouteRating>();
    RouteRef route = tempRouteForRating_;
    RouteBlock block = rateRouteCompletionBlock_;
    if (rating && route) {
        std::lock_guard lock(routesLock_);
        route->setCommunityRating(rating->communityRating());
        route->setRatingsCount(rating->ratingsCount());
        // The rated route may be a search result, with another object for the same server id in
        // the user's lists. That one gets the same figures, and also the own rating, which the
        // rated object has had since the request.
        if (allRoutes_)
            if (RouteRef listed = allRoutes_->objectForKey(route->globalRouteId())) {
                listed->setCommunityRating(rating->communityRating());
                listed->setRatingsCount(rating->ratingsCount());
                listed->setOwnRating(rating->ownRating());
            }
    }
    // Tested a second time outside the lock, so that the block and the observers do not run while
    // the lists are locked.
    if (rating && route) {
        routesQueue_.async([this, route] {
            std::lock_guard lock(routesLock_);
            route->update();
        });
        if (block) block(route);
        postNotificationNameObjectUserObject(kNotifyRoutesDataChanged, this, platform::Value::object(route));
    }
    // Cleared for an unusable answer too, which ends the rating without calling the block.
    rateRouteCompletionBlock_ = nullptr;
    tempRouteForRating_.reset();
}

// ---- flags

void KVFRouteModule::flagRouteCompletedError(const RouteRef& route, RouteBlock completed, ErrorBlock) {
    // Only the block is kept here; the route's flag and the list change when the service has
    // answered, in flagRouteFinished().
    flagRouteCompletionBlock_ = std::move(completed);
    if (auto server = KVServerModule::sharedKVServerModule(); server && route)
        server->requestFlagRouteTargetSelector(route, KVServerCallback::make(shared_from_this(), &KVFRouteModule::flagRouteFinished));
}

void KVFRouteModule::unflagRouteCompletedError(const RouteRef& route, RouteBlock completed, ErrorBlock) {
    unflagRouteCompletitionBlock_ = std::move(completed);
    if (auto server = KVServerModule::sharedKVServerModule(); server && route)
        server->requestUnflagRouteTargetSelector(route,
                                                 KVServerCallback::make(shared_from_this(), &KVFRouteModule::unflagRouteFinished));
}

void KVFRouteModule::flagRouteFinished(const platform::Value& answer) {
    RouteRef route = answer.asObject<KVFRouteProtocol>();
    if (!route) return;
    {
        std::lock_guard lock(routesLock_);
        route->setIsBookmarked(true);
        route->setBookmarkedAt(platform::Date::now());
        // Before the first load there is no list, and a route without a server id stays out of it,
        // as it does when stored routes are loaded.
        if (bookmarkedRoutes_ && !route->globalRouteId().empty())
            bookmarkedRoutes_->setObjectForKey(route, route->globalRouteId());
    }
    std::weak_ptr<KVFRouteModule> weak = weak_from_this();
    // Posted after the lock is released. Observers are told first, then the sync is asked for, and
    // the caller's block runs last.
    platform::MainLoop::main().post([weak, route] {
        auto self = weak.lock();
        if (!self) return;
        postNotificationNameObjectUserObject(kNotifyRoutesDataChanged, self.get(), platform::Value::object(route));
        // Nothing was written to storage above: a directory entry in the sync's answer stores the
        // route, and its creation time replaces the local clock's date.
        self->syncRoutesForCurrentUser();
        if (self->flagRouteCompletionBlock_) self->flagRouteCompletionBlock_(route);
    });
}

void KVFRouteModule::unflagRouteFinished(const platform::Value& answer) {
    RouteRef route = answer.asObject<KVFRouteProtocol>();
    if (!route) return;
    std::weak_ptr<KVFRouteModule> weak = weak_from_this();
    // Runs on the routes queue, so the removal waits its turn behind a merge that is queued or
    // running there.
    routesQueue_.async([this, weak, route] {
        {
            std::lock_guard lock(routesLock_);
            route->setIsBookmarked(false);
            route->setBookmarkedAt(std::nullopt);
            if (bookmarkedRoutes_) bookmarkedRoutes_->removeObjectForKey(route->globalRouteId());
        }
        // Back to the main thread for observers and the caller's block; the module is looked up
        // again because it may be gone by then.
        platform::MainLoop::main().post([weak, route] {
            auto self = weak.lock();
            if (!self) return;
            postNotificationNameObjectUserObject(kNotifyRoutesDataChanged, self.get(), platform::Value::object(route));
            self->syncRoutesForCurrentUser();
            if (self->unflagRouteCompletitionBlock_) self->unflagRouteCompletitionBlock_(route);
        });
    });
}
