#pragma once
// The route manager: owns the signed-in user's routes while the application runs. It keeps
// them in three lists (bookmarked, owned, used) plus every stored route with a server id,
// loads them from storage, brings them in step with the web service by a route sync, asks the
// trace loader for the points of new and changed routes, runs paged route searches, ratings,
// flags and unflags, and follows the ride: a search result used for a ride becomes a stored
// route, and the route of every ride that ends is marked used.
//
// Threads: public calls, web answers, ride hooks and notification handlers on the main thread;
// loading of stored routes, the merge of a sync answer, the unflag list change and the release
// of deferred trace loads on the routes queue. Every change of a list or of a listed route's
// fields happens under lockRouteLists(); a reader off the main thread, or one that must not see
// a merge half done, takes it too. One route object is shared by all lists and the screens.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/core/KVModule.h"
#include "framework/core/KVSessionAwareObject.h"
#include "framework/records/KVFKeyedMutableArray.h"
#include "framework/routes/KVFRouteError.h"
#include "framework/server/KVServerCallback.h"
#include "platform/NotificationCenter.h"
#include "platform/SerialQueue.h"
#include "platform/Value.h"

class KVFRouteProtocol;
class KVFRouteTraceLoader;
class KVFRoutesSearchParameter;
class KVLocation;
class KVServerOperation;
class KVServerRouteSyncResponse;

// Errors the search operations make themselves.
inline constexpr const char* kKVFRouteModuleErrorDomain = "KVFRouteModuleErrorDomain";
inline constexpr int kKVFRouteModuleErrorNoParameters = -1;  // "search parameter is nil"
inline constexpr int kKVFRouteModuleErrorNoSearch = -2;      // no current search, or it found nothing
// A search request that ended without an answer and without the failure broadcast (refused
// silently, or no server module): the waiting caller hears of it all the same.
inline constexpr int kKVFRouteModuleErrorNoAnswer = -3;      // "search request ended without an answer"

// Posted on the main thread when a sync ends without an answer and without the failure
// broadcast (refused silently, or it could not be sent); payload: the reason, a text.
inline constexpr const char* kNotifyRouteSyncForCurrentUserFailed = "kNotifyRouteSyncForCurrentUserFailed";

class KVFRouteModule : public KVModule,
                       public KVSessionAwareObject,
                       public std::enable_shared_from_this<KVFRouteModule> {
    KV_MODULE(KVFRouteModule)
public:
    using RouteRef = std::shared_ptr<KVFRouteProtocol>;
    using RouteList = KVFKeyedMutableArray<KVFRouteProtocol>;
    using RoutePoints = std::vector<std::shared_ptr<KVLocation>>;
    using ErrorBlock = std::function<void(const KVFRouteError&)>;
    // total count of the answer, every result so far, the routes this answer added
    using SearchCompletionBlock =
        std::function<void(int totalCount, const std::shared_ptr<RouteList>& results, const std::vector<RouteRef>& added)>;
    using RouteBlock = std::function<void(const RouteRef&)>;

    // Route types as the web service's directories name them.
    enum RouteType { kRouteTypeBookmarked = 1, kRouteTypeOwned = 2, kRouteTypeUsed = 3 };
    // A return to the foreground re-syncs when the last sync finished longer ago than this.
    static constexpr double kForegroundResyncInterval = 43200;  // seconds

    KVFRouteModule();
    ~KVFRouteModule() override;

    // Makes sure the stored routes are in the lists (routes queue), then calls block on the main queue.
    void loadLocalRoutesForCurentUser(std::function<void()> block);
    // The lists themselves: null before the first load and after logout.
    std::shared_ptr<RouteList> bookmarkedRoutesForCurrentUser() const;
    std::shared_ptr<RouteList> ownedRoutesForCurrentUser() const;
    std::shared_ptr<RouteList> usedRoutesForCurrentUser() const;
    std::shared_ptr<RouteList> allRoutes() const;
    std::unique_lock<std::recursive_mutex> lockRouteLists() const { return std::unique_lock(routesLock_); }

    // Does nothing while a sync runs or for the offline local user.
    void syncRoutesForCurrentUser();
    // Whether the current user is one a sync is sent for (signed in with an account).
    bool canSyncForCurrentUser() const;
    bool isSyncing() const { return isSyncing_; }
    double lastTimeRouteSyncFinished() const { return lastTimeRouteSyncFinished_; }

    // Both blocks run on the main queue; a null route calls neither.
    void loadGPSTraceForRouteCompletionBlockErrorBlock(const RouteRef& route,
                                                       std::function<void(const RoutePoints&)> completion,
                                                       ErrorBlock error);
    const std::shared_ptr<KVFRouteTraceLoader>& routeTraceLoader() const { return routeTraceLoader_; }

    // Search (main thread).
    void searchRoutesCompletionBlockErrorBlock(const std::shared_ptr<KVFRoutesSearchParameter>& parameters,
                                               SearchCompletionBlock completion, ErrorBlock error);
    void loadMoreSearchResultsWithCompletionBlockErrorBlock(SearchCompletionBlock completion, ErrorBlock error);
    bool hasMoreSearchResults() const;
    void cancelSearchRequests();
    const std::shared_ptr<RouteList>& totalSearchResults() const { return totalSearchResults_; }
    int totalSearchResultCount() const { return totalSearchResultCount_; }
    int maxPageCount() const { return maxPageCount_; }
    const std::shared_ptr<KVFRoutesSearchParameter>& currentSearchParameters() const { return currentSearchParameters_; }

    // Rating, flags (main thread). The error blocks of flag and unflag are never called: a
    // failed request is reported by the server module's failure broadcast.
    void rateRouteWithRatingNewServerRatingsReceivedBlock(const RouteRef& route, int rating, RouteBlock block);
    void flagRouteCompletedError(const RouteRef& route, RouteBlock completed, ErrorBlock error);
    void unflagRouteCompletedError(const RouteRef& route, RouteBlock completed, ErrorBlock error);

    // Web answers (main thread).
    void routeSyncResponseReceived(const platform::Value& answer);
    void routeSearchResultReceived(const platform::Value& answer);
    void routeRatingResponseReceived(const platform::Value& answer);
    void flagRouteFinished(const platform::Value& answer);
    void unflagRouteFinished(const platform::Value& answer);

    void sessionDidStart() override;
    void sessionWillStop() override;

    // Waits until the routes queue has run what was queued so far (tests, shutdown).
    void waitForRoutesQueue();

private:
    void loadLocalRoutesIfNeeded();  // routes queue
    void startSync();                // routes queue
    void mergeSyncResponse(const KVServerRouteSyncResponse& response);  // routes queue, under the lock
    void applyDirectoryEntries(const platform::Value& entries, RouteType type);
    // `answerStored`: every route write of the answer was stored, so its time becomes the user's
    // last completed sync.
    void finishSync(const std::shared_ptr<KVServerRouteSyncResponse>& response, bool answerStored = true);
    void internalRequestRouteGPSTrace(const RouteRef& route);
    void applicationWillEnterForeground();
    void logout();
    void requestFailed();
    void postOnMain(const char* name, RouteRef route);
    // The sync request `serial` ended without handing back an answer (main thread).
    void syncEndedWithoutAnswer(std::uint64_t serial);
    void syncFailedQuietly();
    // The search's callback; its request's silent end calls the kept error block.
    KVServerCallback searchCallback();

    platform::SerialQueue routesQueue_{"routes"};
    std::shared_ptr<KVFRouteTraceLoader> routeTraceLoader_;
    mutable std::recursive_mutex routesLock_;
    std::shared_ptr<RouteList> allRoutes_;
    std::shared_ptr<RouteList> bookmarkedRoutes_;
    std::shared_ptr<RouteList> ownedRoutes_;
    std::shared_ptr<RouteList> usedRoutes_;
    std::shared_ptr<RouteList> totalSearchResults_;
    std::atomic<double> lastTimeRouteSyncFinished_{0};  // seconds since 1970
    std::atomic<bool> localRoutesLoaded_{false};
    int totalSearchResultCount_ = 0;
    int maxPageCount_ = 0;
    RouteBlock flagRouteCompletionBlock_;
    SearchCompletionBlock searchRoutesCompletetionBlock_;
    RouteBlock rateRouteCompletionBlock_;
    RouteBlock unflagRouteCompletitionBlock_;
    std::atomic<bool> isSyncing_{false};
    std::atomic<std::uint64_t> syncSerial_{0};  // one per sync request sent
    ErrorBlock searchRoutesErrorBlock_;
    int searchSerial_ = 0;                 // one per search request sent or cancelled (main thread)
    std::uint64_t failureBroadcasts_ = 0;  // failure broadcasts seen (main thread)
    RouteRef tempRouteForRating_;
    std::weak_ptr<KVServerOperation> currentRouteSearchRequestOperation_;
    std::shared_ptr<KVFRoutesSearchParameter> currentSearchParameters_;
    platform::ObserverBag observers_;
};
