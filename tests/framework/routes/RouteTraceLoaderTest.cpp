// Loading route traces: the route's own points, then storage, then the web service; deferred
// loads held until released; every path ends finished and calls at most one block, once.
#include "RouteTestSupport.h"

using namespace routetest;
using testsupport::FakeWebService;

namespace {

// Records what a load reported. The blocks capture this object's address, so it must stay in place
// until the load has ended. Points remain nullopt until a completion arrives, which keeps "never
// called" apart from "called with no points", and errors are collected in a list so that a second
// call would show.
struct Outcome {
    int completions = 0;
    std::optional<std::size_t> points;
    std::vector<KVFRouteError> errors;
    KVFRouteTraceLoader::CompletionBlock completion() {
        return [this](KVFRouteTraceLoader::CompletionBlock::argument_type trace) {
            ++completions;
            points = trace.size();
        };
    }
    KVFRouteTraceLoader::ErrorBlock error() {
        return [this](const KVFRouteError& e) { errors.push_back(e); };
    }
};

// Each source of a trace is given its own size: the service's r1 has 3 points, stored traces have
// 2, and a route's own points number 4 where a test sets them. The number of points that arrives
// therefore tells which source answered.
class RouteTraceLoading : public RouteTest {
protected:
    void SetUp() override {
        RouteTest::SetUp();
        if (HasFatalFailure()) return;
        signIn();
        service.loadDataJson(platform::Dictionary{
            {"routes", platform::Array{platform::Dictionary{
                           {"id", "r1"}, {"updatedAt", 2000},
                           {"routeTrace", platform::Dictionary{{"trace", KVFTraceConverter::base64StringForData(traceBlock(3))},
                                                               {"version", 1}, {"count", 3}}}}}}});
        loader = module->routeTraceLoader();
    }
    // A stored route (so that its trace can be stored) with the given stored trace.
    std::shared_ptr<KVFRoute> storedRoute(const std::string& id, std::optional<platform::Bytes> trace) {
        auto r = route(id);
        // The loader's storage lookup goes by the local id, so the route must carry the id of its
        // row. The trace goes into the row only; the returned route holds no points yet.
        r->setRouteId(routeStorage->store(id, true, false, false, std::move(trace)));
        return r;
    }
    std::shared_ptr<KVFRouteTraceLoader> loader;
};

// The stored trace of 2 points is a decoy: an answer of 4 can only have come from the route
// itself, and the two zero counts confirm that nothing else was asked.
TEST_F(RouteTraceLoading, ARouteThatHoldsItsPointsAnswersWithoutStorageOrNetwork) {
    auto r = storedRoute("r1", traceBlock(2));
    r->setGpsTrace({std::make_shared<KVLocation>(), std::make_shared<KVLocation>(), std::make_shared<KVLocation>(),
                    std::make_shared<KVLocation>()});
    Outcome out;
    module->loadGPSTraceForRouteCompletionBlockErrorBlock(r, out.completion(), out.error());
    ASSERT_TRUE(quiet());
    EXPECT_EQ(out.completions, 1);
    EXPECT_EQ(out.points, 4u);
    EXPECT_EQ(routeStorage->traceReads, 0);
    EXPECT_EQ(service.requestsTo("/routes/r1/trace").size(), 0u);
}

// The decoded points also have to land on the route object, not just in the block's argument.
TEST_F(RouteTraceLoading, AStoredTraceIsUsedBeforeTheServiceIsAsked) {
    auto r = storedRoute("r1", traceBlock(2));
    Outcome out;
    module->loadGPSTraceForRouteCompletionBlockErrorBlock(r, out.completion(), out.error());
    ASSERT_TRUE(quiet());
    EXPECT_EQ(out.points, 2u);
    EXPECT_EQ(r->gpsTrace().size(), 2u);
    EXPECT_EQ(service.requestsTo("/routes/r1/trace").size(), 0u);
}

TEST_F(RouteTraceLoading, AMissingOrEmptyStoredTraceIsFetchedStoredAndDecodedBeforeTheBlock) {
    for (const auto& stored : {std::optional<platform::Bytes>{}, std::optional<platform::Bytes>{platform::Bytes{}}}) {
        // Each pass starts clean. A leftover row for r1 has the lower id and would be the one
        // row("r1") finds, and leftover requests would spoil the count of one expected per pass.
        routeStorage->rows.clear();
        service.clearRequests();
        auto r = storedRoute("r1", stored);
        Outcome out;
        std::optional<platform::Bytes> storedWhenCalled;
        module->loadGPSTraceForRouteCompletionBlockErrorBlock(
            r,
            [&](KVFRouteTraceLoader::CompletionBlock::argument_type trace) {
                out.points = trace.size();
                // Reading the row inside the block captures the order of events: the trace must
                // already be in storage when the caller is told. Checking after quiet() would also
                // pass if it were stored later.
                storedWhenCalled = routeStorage->row("r1")->trace;
            },
            out.error());
        ASSERT_TRUE(quiet());
        EXPECT_EQ(service.requestsTo("/routes/r1/trace").size(), 1u);
        EXPECT_EQ(out.points, 3u);
        EXPECT_EQ(storedWhenCalled, traceBlock(3));
        EXPECT_TRUE(out.errors.empty());
    }
}

// A 204 is an answer, not a failure: the completion runs once with an empty trace, so points is 0
// rather than nullopt, and no error is reported.
TEST_F(RouteTraceLoading, AServiceWithoutATraceCompletesWithNoPoints) {
    service.script("GET /routes/r1/trace", FakeWebService::Scripted::answered(204));
    auto r = storedRoute("r1", std::nullopt);
    Outcome out;
    module->loadGPSTraceForRouteCompletionBlockErrorBlock(r, out.completion(), out.error());
    ASSERT_TRUE(quiet());
    EXPECT_EQ(out.completions, 1);
    EXPECT_EQ(out.points, 0u);
    EXPECT_TRUE(out.errors.empty());
}

TEST_F(RouteTraceLoading, AFailedRequestEndsTheWaitWithANetworkErrorAndLaterLoadsStillRun) {
    // The service does not know this route: the request fails.
    auto unknown = storedRoute("nope", std::nullopt);
    Outcome failed, silent, later;
    module->loadGPSTraceForRouteCompletionBlockErrorBlock(unknown, failed.completion(), failed.error());
    ASSERT_TRUE(quiet());
    ASSERT_EQ(failed.errors.size(), 1u);
    EXPECT_EQ(failed.errors[0].code, -1);
    EXPECT_EQ(failed.errors[0].localizedDescription, "Network error");
    EXPECT_EQ(failed.errors[0].domain, kKVFRouteTraceLoaderErrorDomain);
    EXPECT_EQ(failed.completions, 0);

    // Without an error block the failure is silent, and the server step's slot is free again.
    module->loadGPSTraceForRouteCompletionBlockErrorBlock(unknown, silent.completion(), nullptr);
    // Each load is left to finish before the next one starts, so the 3 points of the last load
    // show that two failures in a row did not leave the loader blocked.
    ASSERT_TRUE(quiet());
    module->loadGPSTraceForRouteCompletionBlockErrorBlock(storedRoute("r1", std::nullopt), later.completion(),
                                                          later.error());
    ASSERT_TRUE(quiet());
    EXPECT_EQ(silent.completions, 0);
    EXPECT_EQ(later.points, 3u);
}

TEST_F(RouteTraceLoading, AnOperationWithoutARouteFailsAndEndsFinished) {
    Outcome out;
    // The operation is built and queued directly, since the loader turns a missing route away
    // before any operation exists.
    auto op = std::make_shared<KVFRouteTraceLoaderOperation>(nullptr, out.completion(), out.error());
    platform::OperationQueue queue(1);
    queue.add(op);
    queue.waitUntilAllFinished();
    // The queue being finished does not mean the main loop has run what was posted to it, so it is
    // pumped before the errors are read.
    platform::MainLoop::main().runUntilIdle();
    EXPECT_TRUE(op->isFinished());
    EXPECT_FALSE(op->isExecuting());
    ASSERT_EQ(out.errors.size(), 1u);
    // The code tells the two failures apart: -2 is a missing route, -1 a network error.
    EXPECT_EQ(out.errors[0].code, -2);
    EXPECT_EQ(out.errors[0].localizedDescription, "route object is nil");
    // The loader itself ignores a missing route.
    loader->loadGPSTraceForRouteWithQueuePriorityVeryHighCompletionBlockErrorBlock(nullptr, out.completion(), out.error());
    loader->enqueueLoadGPSTraceForRouteWithQueuePriorityNormalCompletionBlockErrorBlock(nullptr, out.completion(), out.error());
    // Only the deferred call could leave something in this count, so zero shows that it queued
    // nothing for the missing route.
    EXPECT_EQ(loader->queuedOperationCount(), 0u);
}

TEST_F(RouteTraceLoading, DeferredLoadsWaitForTheReleaseAndACancelDropsThemSilently) {
    auto a = storedRoute("r1", traceBlock(2));
    Outcome deferred;
    loader->enqueueLoadGPSTraceForRouteWithQueuePriorityNormalCompletionBlockErrorBlock(a, deferred.completion(),
                                                                                        deferred.error());
    // quiet() looks at running operations, not held ones, so it succeeds while the deferred load
    // still waits. The zero trace reads below then show that the load has not begun.
    ASSERT_TRUE(quiet());
    EXPECT_EQ(loader->queuedOperationCount(), 1u);
    EXPECT_EQ(routeStorage->traceReads, 0);
    loader->startExecutingQueuedOperations();
    ASSERT_TRUE(quiet());
    EXPECT_EQ(loader->queuedOperationCount(), 0u);
    EXPECT_EQ(deferred.points, 2u);

    Outcome dropped;
    loader->enqueueLoadGPSTraceForRouteWithQueuePriorityNormalCompletionBlockErrorBlock(storedRoute("r1", traceBlock(2)),
                                                                                        dropped.completion(),
                                                                                        dropped.error());
    loader->cancelAllOperations();
    // Releasing after the cancel proves that the load was dropped and not merely still held: had
    // it survived, it would run now and report 2 points.
    loader->startExecutingQueuedOperations();
    ASSERT_TRUE(quiet());
    EXPECT_EQ(dropped.completions, 0);
    EXPECT_TRUE(dropped.errors.empty());
}

}  // namespace

namespace {

// A screen waits on an immediate load: a cancel (any failed request, a logout) that ends it
// before its answer still ends the wait, with "Network error"; a server step whose request is
// out already is not interrupted and answers with its trace.
TEST_F(RouteTraceLoading, AnImmediateLoadACancelDropsEndsWithANetworkError) {
    // The delay keeps the first request unanswered long enough for the second load to line up
    // behind it and for the cancel to arrive in between.
    service.script("GET /routes/r1/trace", FakeWebService::Scripted::delayed(0.5));
    Outcome sent, waiting;
    module->loadGPSTraceForRouteCompletionBlockErrorBlock(storedRoute("r1", std::nullopt), sent.completion(), sent.error());
    // The cancel must find this request already sent; cancelled any earlier, the first load could
    // be dropped as well instead of answering.
    ASSERT_TRUE(pumpUntil([&] { return !service.requestsTo("/routes/r1/trace").empty(); }, 10));
    // Behind the first in the one slot of the server steps.
    module->loadGPSTraceForRouteCompletionBlockErrorBlock(storedRoute("r1", std::nullopt), waiting.completion(), waiting.error());
    // A load waiting for the server slot counts as running too, so a count of 2 means one is on
    // the wire and the other is behind it.
    ASSERT_TRUE(pumpUntil([&] { return loader->runningOperationCount() == 2; }, 10));
    loader->cancelAllOperations();
    ASSERT_TRUE(pumpUntil([&] { return !waiting.errors.empty(); }, 10));
    EXPECT_EQ(waiting.errors[0].code, -1);
    EXPECT_EQ(waiting.errors[0].localizedDescription, "Network error");
    // The error count is checked again once everything has settled, because a second report to the
    // waiting load could come only after the first request's answer.
    ASSERT_TRUE(quiet());
    EXPECT_EQ(waiting.completions, 0);
    EXPECT_EQ(waiting.errors.size(), 1u);
    // The 3 points come from the service, as neither row had a stored trace, so the request that
    // was out when the cancel came was carried through to its end.
    EXPECT_EQ(sent.points, 3u);
    EXPECT_TRUE(sent.errors.empty());
}

}  // namespace
