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
#include "framework/records/KVHeartrate.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSession.h"
#include "framework/server/operations/KVServerRequestLiveLocationUpdate.h"
#include "platform/social/OAuth1.h"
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

// Live tracking builds each update on the main thread, at the tick: a 10-hour 1 Hz ride with
// heart rate, and range(0) positions (and samples) pending, thinned to a batch of 100.
std::shared_ptr<KVSession> liveRideOfTenHours() {
    auto ride = std::make_shared<KVSession>();
    for (int i = 0; i < 36000; ++i) {
        auto p = std::make_shared<KVLocation>();
        p->setUnixTimeStampInMilliseconds(1600000000000 + 1000LL * i);
        p->setLatitude(48.0f + 1e-5f * static_cast<float>(i));
        p->setLongitude(14.0f);
        ride->locationArray().push_back(p);
        ride->heartrateArray().push_back(std::make_shared<KVHeartrate>());
    }
    return ride;
}

void BM_LiveUpdateBody(benchmark::State& state) {
    platform::MainLoop::main().reset();
    static const auto ride = liveRideOfTenHours();
    const auto pending = static_cast<std::int32_t>(state.range(0));
    ride->setLastTransferedLocationIndex(36000 - pending);
    ride->setLastTransferedHeartrateIndex(36000 - pending);
    std::size_t bytes = 0;
    for (auto _ : state) {
        platform::Value body = KVServerRequestLiveLocationUpdate::bodyForSessionAndNumberOfLocationsToSend(*ride, 100);
        bytes = body["gpsData"]["trace"].toString().size() + body["heartRateData"]["trace"].toString().size();
        benchmark::DoNotOptimize(body);
    }
    state.counters["trace_chars"] = static_cast<double>(bytes);
}
BENCHMARK(BM_LiveUpdateBody)->Arg(60)->Arg(36000)->Unit(benchmark::kMicrosecond);

// One signed microblogging call (OAuth 1.0, HMAC-SHA1).
void BM_OAuth1AuthorizationHeader(benchmark::State& state) {
    const platform::oauth1::Credentials c{"consumer-key", "consumer-secret", "token-key", "token-secret"};
    for (auto _ : state) {
        std::string header = platform::oauth1::authorizationHeader(
            "POST", "https://api.example.com/1.1/statuses/update.json",
            {{"status", "started a live tracking session - http://sho.rt/1 #Ambrevold #iphone"}}, c, "nonce", 1300000000);
        benchmark::DoNotOptimize(header);
    }
}
BENCHMARK(BM_OAuth1AuthorizationHeader)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
