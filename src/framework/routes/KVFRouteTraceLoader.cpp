/*
 * Wraps each trace request in an operation that tries the route's own points, then the stored
 * bytes, and otherwise hands its blocks to a second operation that asks the server. The loader
 * runs the first kind on one queue and, as the operation's delegate, puts the second kind on
 * another with a single slot. Each path through an operation leads to complete, fail or end, and
 * the blocks are moved out when used, so that one load gives one answer. The trace fields of all
 * routes share one lock.
 */
#include "framework/routes/KVFRouteTraceLoader.h"

#include "framework/core/KVFramework.h"
#include "framework/core/KVNotifications.h"
#include "framework/core/KVStorageDelegate.h"
#include "framework/records/KVFRouteProtocol.h"
#include "framework/records/KVLocation.h"
#include "framework/server/KVFServerRoute.h"
#include "framework/server/KVFTraceConverter.h"
#include "framework/server/KVServerModule.h"
#include "platform/MainLoop.h"

namespace {

const char* descriptionOf(int code) {
    return code == kKVFRouteTraceErrorNoRoute ? "route object is nil" : "Network error";
}

}  // namespace

// ---- operation

std::recursive_mutex& KVFRouteTraceLoaderOperation::traceLock() {
    // One lock serves all routes. It has to be recursive: main calls complete while holding it,
    // and complete takes it again to copy the points.
    static std::recursive_mutex lock;
    return lock;
}

KVFRouteTraceLoaderOperation::KVFRouteTraceLoaderOperation(std::shared_ptr<KVFRouteProtocol> route,
                                                           CompletionBlock completion, ErrorBlock error)
    : currentRoute_(std::move(route)),
      loadGPSTraceCompletionBlock_(std::move(completion)),
      errorBlock_(std::move(error)) {}

KVFRouteTraceLoaderOperation::~KVFRouteTraceLoaderOperation() {
    observers_.clear();
    // Still holding its error block: the load ended unanswered (a cancel dropped it). The last
    // owner lets go here, so nothing else can answer it any more.
    if (answersWhenDropped_ && errorBlock_) {
        // The closure owns the block and captures nothing of the operation, which no longer exists
        // when the main loop runs it.
        platform::MainLoop::main().post([block = std::move(errorBlock_)] {
            block(KVFRouteError{kKVFRouteTraceLoaderErrorDomain, kKVFRouteTraceErrorNetwork,
                                descriptionOf(kKVFRouteTraceErrorNetwork)});
        });
    }
}

// Both kinds of operation run through here. A server step therefore repeats the checks of the
// plain load before it, and a trace that another load has put on the route in the meantime saves
// the request.
void KVFRouteTraceLoaderOperation::main() {
    executing_ = true;
    if (!currentRoute_) {
        fail(kKVFRouteTraceErrorNoRoute);
        return;
    }
    {
        std::lock_guard lock(traceLock());
        if (!currentRoute_->gpsTrace().empty()) {
            complete();
            return;
        }
    }
    if (!isCancelled() && decodeStoredTrace()) {
        complete();
        return;
    }
    // A cancelled load calls neither block here. An error block it still holds is left to the
    // destructor, which decides by answersWhenDropped_.
    if (isCancelled()) {
        end();
        return;
    }
    if (shouldRequestRouteTraceFromServer_) {
        requestTraceFromServer();
        return;
    }
    // Nothing stored: a server step of the same priority takes over the blocks.
    auto step = std::make_shared<KVFRouteTraceLoaderOperation>(currentRoute_, std::move(loadGPSTraceCompletionBlock_),
                                                               std::move(errorBlock_));
    // A moved-from std::function may still hold something, so both are cleared by hand; otherwise
    // the destructor could find an error block here and answer a second time.
    loadGPSTraceCompletionBlock_ = nullptr;
    errorBlock_ = nullptr;  // the step answers now
    step->priority = priority;
    // Must be set before the step is queued, because finishesLater and the branch in main both
    // depend on it.
    step->shouldRequestRouteTraceFromServer_ = true;
    step->answersWhenDropped_ = answersWhenDropped_;
    // If the loader is gone, nobody takes the step: it dies at the end of this scope, and its
    // destructor reports the error if the flag copied above asks for that.
    if (auto delegate = delegate_.lock()) delegate->enqueueRequestRouteTraceFromServerOperation(step);
    end();
}

bool KVFRouteTraceLoaderOperation::decodeStoredTrace() {
    auto framework = KVFramework::sharedKVFramework();
    auto storage = framework ? framework->storage() : nullptr;
    // Storage is read before the lock is taken, so a slow read does not hold up loads of other
    // routes. The cancel check after it keeps a load cancelled meanwhile from touching the route.
    std::optional<platform::Bytes> stored = storage ? storage->binaryGPSTraceDataForRoute(currentRoute_) : std::nullopt;
    if (isCancelled()) return false;
    std::lock_guard lock(traceLock());
    currentRoute_->setBinaryGPSTraceData(stored ? std::move(*stored) : platform::Bytes{});
    // A stored trace of no bytes counts as none.
    if (currentRoute_->binaryGPSTraceData().empty()) return false;
    // Bytes that cannot be decoded leave the route with an empty trace and still return true: the
    // load then completes with no points and makes no server request.
    auto points = KVFTraceConverter::decodeRouteGPSTraceData(currentRoute_->binaryGPSTraceData());
    currentRoute_->setGpsTrace(points ? std::move(*points) : Trace{});
    return true;
}

void KVFRouteTraceLoaderOperation::requestTraceFromServer() {
    auto server = KVServerModule::sharedKVServerModule();
    if (!server) {
        fail(kKVFRouteTraceErrorNetwork);
        return;
    }
    // The observer's closure is kept in observers_, a member of this operation; a shared pointer
    // in it would make the operation own itself and never be destroyed.
    std::weak_ptr<KVFRouteTraceLoaderOperation> weak = weak_from_this();
    auto failed = [weak](bool quietWhenCancelled) {
        auto self = weak.lock();
        // Answer, failure notification and noAnswer may all arrive, in any order. The first to
        // flip waitEnded_ ends the wait; the later ones return here, so the step finishes once.
        if (!self || self->waitEnded_.exchange(true)) return;
        self->observers_.clear();
        // A cancelled request ends without fail, which leaves the error block to the destructor; a
        // request that went unanswered for another reason is reported as a network error.
        if (quietWhenCancelled && self->isCancelled()) self->end();
        else self->fail(kKVFRouteTraceErrorNetwork);
    };
    // Observed before the request is sent, so that an early failure is not missed.
    platform::NotificationCenter::defaultCenter().observe(observers_, kNotifyRESTRequestFailedWithObject, nullptr,
                                                          [failed](const platform::Notification&) { failed(false); });
    auto callback = KVServerCallback::make(shared_from_this(), &KVFRouteTraceLoaderOperation::routeTraceReceived);
    // A request that ends without an answer (cancelled with the server queue) must not leave
    // this step running: the one slot of the server steps would stay taken.
    callback.noAnswer = [failed] { failed(true); };
    server->requestRouteTraceWithQueuePriorityLowTargetSelector(currentRoute_, callback);
}

void KVFRouteTraceLoaderOperation::routeTraceReceived(const platform::Value& answer) {
    if (waitEnded_.exchange(true)) return;
    observers_.clear();
    auto response = answer.asObject<KVServerRouteTraceResponse>();
    // An answer of another type is no error: the load completes with the points the route holds at
    // that moment, possibly none.
    if (!response) {
        complete();
        return;
    }
    // The shared pointer keeps the operation alive until the background work has called complete.
    auto self = shared_from_this();
    platform::runInBackground([self, response] {
        {
            std::lock_guard lock(traceLock());
            self->currentRoute_->setBinaryGPSTraceData(response->gpsTraceData);
            self->currentRoute_->updateGPSTrace();
            if (!self->currentRoute_->binaryGPSTraceData().empty()) {
                auto points = KVFTraceConverter::decodeRouteGPSTraceData(self->currentRoute_->binaryGPSTraceData());
                self->currentRoute_->setGpsTrace(points ? std::move(*points) : Trace{});
            }
        }
        self->complete();
    });
}

// Copies the list of points under the lock, so the block gets its own list even if the route's
// trace is replaced before the main loop runs it. The point objects themselves stay shared.
void KVFRouteTraceLoaderOperation::complete() {
    Trace trace;
    if (currentRoute_) {
        std::lock_guard lock(traceLock());
        trace = currentRoute_->gpsTrace();
    }
    auto block = std::move(loadGPSTraceCompletionBlock_);
    errorBlock_ = nullptr;  // answered
    // Queued before the operation counts as finished, so that a finished load always has its
    // answer on the way.
    if (block) platform::MainLoop::main().post([block = std::move(block), trace = std::move(trace)] { block(trace); });
    end();
}

void KVFRouteTraceLoaderOperation::fail(int code) {
    // Taking the block out means that neither a second fail nor the destructor can call it again.
    auto block = std::move(errorBlock_);
    errorBlock_ = nullptr;
    if (block)
        platform::MainLoop::main().post([block = std::move(block), code] {
            block(KVFRouteError{kKVFRouteTraceLoaderErrorDomain, code, descriptionOf(code)});
        });
    end();
}

void KVFRouteTraceLoaderOperation::end() {
    executing_ = false;
    // A plain load ends when main returns; only a server step reports its own end.
    if (shouldRequestRouteTraceFromServer_) finish();
}

// ---- loader

KVFRouteTraceLoader::KVFRouteTraceLoader() { queuedOperations_.reserve(kInitialQueuedCapacity); }

KVFRouteTraceLoader::~KVFRouteTraceLoader() { cancelAllOperations(); }

void KVFRouteTraceLoader::loadGPSTraceForRouteWithQueuePriorityVeryHighCompletionBlockErrorBlock(
    const std::shared_ptr<KVFRouteProtocol>& route, CompletionBlock completion, ErrorBlock error) {
    // Without a route neither block is called.
    if (!route) return;
    auto operation = std::make_shared<KVFRouteTraceLoaderOperation>(route, std::move(completion), std::move(error));
    // The loader must be owned by a shared_ptr: otherwise this pointer is empty and a load that
    // needs the server finds no delegate to queue its step.
    operation->setDelegate(weak_from_this());
    operation->priority = platform::QueuePriority::VeryHigh;
    operation->setAnswersWhenDropped(true);
    loadRouteTraceQueue_.add(operation);
}

// answersWhenDropped_ keeps its default of false here, which is what makes a cancel silent for
// these loads.
void KVFRouteTraceLoader::enqueueLoadGPSTraceForRouteWithQueuePriorityNormalCompletionBlockErrorBlock(
    const std::shared_ptr<KVFRouteProtocol>& route, CompletionBlock completion, ErrorBlock error) {
    if (!route) return;
    auto operation = std::make_shared<KVFRouteTraceLoaderOperation>(route, std::move(completion), std::move(error));
    operation->setDelegate(weak_from_this());
    operation->priority = platform::QueuePriority::Normal;
    std::lock_guard lock(queuedOperationsLock_);
    queuedOperations_.push_back(std::move(operation));
}

void KVFRouteTraceLoader::startExecutingQueuedOperations() {
    std::lock_guard lock(queuedOperationsLock_);
    for (auto& operation : queuedOperations_) loadRouteTraceQueue_.add(operation);
    queuedOperations_.clear();
}

// The held-back loads go first. In the other order, startExecutingQueuedOperations could move them
// onto a queue that has already been cancelled, and they would run after all.
void KVFRouteTraceLoader::cancelAllOperations() {
    {
        std::lock_guard lock(queuedOperationsLock_);
        queuedOperations_.clear();
    }
    loadRouteTraceQueue_.cancelAll();
    requestRouteTraceQueue_.cancelAll();
}

void KVFRouteTraceLoader::enqueueRequestRouteTraceFromServerOperation(
    const std::shared_ptr<KVFRouteTraceLoaderOperation>& operation) {
    if (operation) requestRouteTraceQueue_.add(operation);
}

std::size_t KVFRouteTraceLoader::queuedOperationCount() const {
    std::lock_guard lock(queuedOperationsLock_);
    return queuedOperations_.size();
}

std::size_t KVFRouteTraceLoader::runningOperationCount() const {
    return loadRouteTraceQueue_.count() + requestRouteTraceQueue_.count();
}

// The order matters: a load queues its server step before it ends, so once the first queue is
// empty, its loads add nothing more to the second.
void KVFRouteTraceLoader::waitUntilAllOperationsAreFinished() {
    loadRouteTraceQueue_.waitUntilAllFinished();
    requestRouteTraceQueue_.waitUntilAllFinished();
}
