#pragma once
// Loads the points of one route per request: from the route itself when it already holds
// them, else from the stored binary trace, else from the web service (which the loader then
// stores). Completion and error blocks always run on the main queue, at most one of them and
// at most once.
//
// Two kinds of loads: immediate ones (a screen waits: very high priority, started at once) and
// deferred ones (the route sync's new and changed routes: normal priority, held back until
// startExecutingQueuedOperations). Up to four loads read storage at once; the web-service steps
// run one at a time. Any thread may call in. A cancel drops deferred loads silently; an
// immediate load that a cancel ends before its answer calls its error block ("Network error"),
// so that no screen waits for an answer that will not come.
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/routes/KVFRouteError.h"
#include "platform/NotificationCenter.h"
#include "platform/SerialQueue.h"

class KVFRouteProtocol;
class KVLocation;
class KVFRouteTraceLoaderOperation;

class KVFRouteTraceLoaderOperationDelegate {
public:
    virtual ~KVFRouteTraceLoaderOperationDelegate() = default;
    virtual void enqueueRequestRouteTraceFromServerOperation(
        const std::shared_ptr<KVFRouteTraceLoaderOperation>& operation) = 0;
};

// Errors of the loader's blocks.
inline constexpr const char* kKVFRouteTraceLoaderErrorDomain = "org.fennowlark.framework.routes";
inline constexpr int kKVFRouteTraceErrorNetwork = -1;   // "Network error"
inline constexpr int kKVFRouteTraceErrorNoRoute = -2;   // "route object is nil"

class KVFRouteTraceLoaderOperation : public platform::Operation,
                                     public std::enable_shared_from_this<KVFRouteTraceLoaderOperation> {
public:
    using Trace = std::vector<std::shared_ptr<KVLocation>>;
    using CompletionBlock = std::function<void(const Trace&)>;
    using ErrorBlock = std::function<void(const KVFRouteError&)>;

    KVFRouteTraceLoaderOperation(std::shared_ptr<KVFRouteProtocol> route, CompletionBlock completion,
                                 ErrorBlock error);
    ~KVFRouteTraceLoaderOperation() override;

    void main() override;
    // A server step stays running until its answer or a failure arrives.
    bool finishesLater() const override { return shouldRequestRouteTraceFromServer_; }

    bool isExecuting() const { return executing_; }
    bool shouldRequestRouteTraceFromServer() const { return shouldRequestRouteTraceFromServer_; }
    void setShouldRequestRouteTraceFromServer(bool v) { shouldRequestRouteTraceFromServer_ = v; }
    void setDelegate(std::weak_ptr<KVFRouteTraceLoaderOperationDelegate> d) { delegate_ = std::move(d); }
    // A screen waits on this load: should it end without an answer (cancelled before it ran,
    // or while it waited), its error block still hears of it, with "Network error".
    void setAnswersWhenDropped(bool v) { answersWhenDropped_ = v; }
    bool answersWhenDropped() const { return answersWhenDropped_; }
    const std::shared_ptr<KVFRouteProtocol>& currentRoute() const { return currentRoute_; }

    // The answer of the trace request (main thread); public for the server module's callback.
    void routeTraceReceived(const platform::Value& answer);

    // Every read and write of a route's trace fields off the main thread goes under this lock,
    // so that loads of one route on several workers and the sync's invalidation never interleave.
    static std::recursive_mutex& traceLock();

private:
    void requestTraceFromServer();
    bool decodeStoredTrace();  // true when the route now holds points
    void complete();
    void fail(int code);
    void end();  // the finished state, once, on every path

    std::shared_ptr<KVFRouteProtocol> currentRoute_;
    CompletionBlock loadGPSTraceCompletionBlock_;
    ErrorBlock errorBlock_;
    std::weak_ptr<KVFRouteTraceLoaderOperationDelegate> delegate_;
    bool shouldRequestRouteTraceFromServer_ = false;
    bool answersWhenDropped_ = false;
    std::atomic<bool> executing_{false};
    std::atomic<bool> waitEnded_{false};  // the server step's answer or failure came
    platform::ObserverBag observers_;
};

class KVFRouteTraceLoader : public KVFRouteTraceLoaderOperationDelegate,
                            public std::enable_shared_from_this<KVFRouteTraceLoader> {
public:
    using CompletionBlock = KVFRouteTraceLoaderOperation::CompletionBlock;
    using ErrorBlock = KVFRouteTraceLoaderOperation::ErrorBlock;

    static constexpr int kMaxConcurrentLoads = 4;
    static constexpr int kInitialQueuedCapacity = 10;

    KVFRouteTraceLoader();
    ~KVFRouteTraceLoader() override;

    void loadGPSTraceForRouteWithQueuePriorityVeryHighCompletionBlockErrorBlock(
        const std::shared_ptr<KVFRouteProtocol>& route, CompletionBlock completion, ErrorBlock error);
    void enqueueLoadGPSTraceForRouteWithQueuePriorityNormalCompletionBlockErrorBlock(
        const std::shared_ptr<KVFRouteProtocol>& route, CompletionBlock completion, ErrorBlock error);
    void startExecutingQueuedOperations();
    void cancelAllOperations();
    void enqueueRequestRouteTraceFromServerOperation(
        const std::shared_ptr<KVFRouteTraceLoaderOperation>& operation) override;

    std::size_t queuedOperationCount() const;
    // Loads on either queue, waiting or running.
    std::size_t runningOperationCount() const;
    void waitUntilAllOperationsAreFinished();

private:
    platform::OperationQueue loadRouteTraceQueue_{kMaxConcurrentLoads};
    platform::OperationQueue requestRouteTraceQueue_{1};
    mutable std::mutex queuedOperationsLock_;
    std::vector<std::shared_ptr<KVFRouteTraceLoaderOperation>> queuedOperations_;
};
