// The web-service client: encoding a large body, and a whole signed request through the serial
// queue to the stand-in service on loopback and back to the main loop.
#include <benchmark/benchmark.h>

#include "framework/core/KVFramework.h"
#include "framework/server/KVServerModule.h"
#include "framework/server/KVServerOperation.h"
#include "platform/Crypto.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/reachability/NetworkReachability.h"
#include "support/framework/FakeFrameworkDelegate.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "support/webservice/FakeWebService.h"

namespace {

// A ride upload's size: positions of a 2-hour ride as base64 text (38 bytes each, 1 Hz).
platform::Value rideSizedBody() {
    std::string trace = platform::crypto::randomBytes(7200 * 38 / 4);
    trace = platform::crypto::hex(trace) + platform::crypto::hex(trace);  // compressible like real traces
    return platform::Dictionary{{"gpsData", platform::Dictionary{{"trace", trace}}}, {"distance", "52000"}};
}

void BM_EncodeRideSizedBody(benchmark::State& state) {
    const platform::Value body = rideSizedBody();
    KVServerOperation op;
    std::size_t sent = 0;
    for (auto _ : state) {
        platform::HttpRequest request;
        op.setRequestHTTPBody(request, body);
        sent = request.body.size();
        benchmark::DoNotOptimize(request);
    }
    state.counters["body_bytes"] = static_cast<double>(sent);
}
BENCHMARK(BM_EncodeRideSizedBody)->Unit(benchmark::kMillisecond);

class Echo : public KVServerOperation {
public:
    Echo() : KVServerOperation("/settings/apps", "GET", {}) {}
    platform::Value handleResponseStatusCode2xx(int, const platform::Value& a) override { return a; }
};

struct Sink {
    int received = 0;
    void take(const platform::Value&) { ++received; }
};

void BM_SignedRequestRoundTrip(benchmark::State& state) {
    auto& loop = platform::MainLoop::main();
    loop.reset();
    loop.adoptCurrentThreadAsMain();
    KVFramework::resetForTesting();
    platform::Paths::setDataDir("/tmp/fennowlark-bench-server");
    platform::NetworkReachability::setFactory([] { return std::make_shared<platform::ScriptedReachability>(); });
    testsupport::FakeWebService service;
    service.start();
    auto framework = KVFramework::sharedKVFramework();
    framework->setServerBaseUrl(service.baseUrl());
    framework->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
        std::make_shared<testsupport::FakeFrameworkDelegate>(), std::make_shared<testsupport::FakeFrameworkSettings>(),
        nullptr, {KVServerModule::moduleClass()});
    auto server = KVServerModule::sharedKVServerModule();
    auto sink = std::make_shared<Sink>();
    for (auto _ : state) {
        const int before = sink->received;
        server->addOperation(std::make_shared<Echo>(), KVServerCallback::make(sink, &Sink::take));
        loop.runUntil([&] { return sink->received > before; }, 10);
    }
    server.reset();
    KVFramework::resetForTesting();
    service.stop();
    platform::NetworkReachability::setFactory(nullptr);
}
BENCHMARK(BM_SignedRequestRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
