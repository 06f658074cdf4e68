// The web-service client: encoding a large body, and a whole signed request through the serial
// queue to the stand-in service on loopback and back to the main loop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "framework/core/KVFramework.h"
#include "framework/records/KVSession.h"
#include "framework/server/operations/KVServerRequestUploadSession.h"
#include "platform/Json.h"
#include "platform/Deflate.h"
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
#include "support/TempFolder.h"
#include "support/framework/FakeFrameworkDelegate.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "support/webservice/FakeWebService.h"

namespace {

// A ride upload's size: positions of a 2-hour ride as base64 text (38 bytes each, 1 Hz).
platform::Value rideSizedBody() {
    // 7200 × 38 / 4 is 68,400 random bytes; hex writes two digits for each, 136,800 characters,
    // and joining that text to itself gives 273,600, which is 7200 positions of 38 characters.
    std::string trace = platform::crypto::randomBytes(7200 * 38 / 4);
    trace = platform::crypto::hex(trace) + platform::crypto::hex(trace);  // compressible like real traces
    return platform::Dictionary{{"gpsData", platform::Dictionary{{"trace", trace}}}, {"distance", "52000"}};
}

// The body is made once, ahead of the loop, so drawing the random bytes isn't timed. Each pass
// encodes it into a new request, whose construction and release are part of the measured time.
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

// A 10-hour ride: a position every 2 s (the position filter keeps no closer ones), heart rate,
// cadence and wheel speed every second. Values wander as a rider's do: small random steps.
std::shared_ptr<KVSession> tenHourRide() {
    auto ride = std::make_shared<KVSession>();
    const std::int64_t t0 = 1'600'000'000'000;
    const int seconds = 10 * 3600;
    ride->setStartUnixTimeStampInMilliseconds(t0);
    ride->setEndUnixTimeStampInMilliseconds(t0 + seconds * 1000LL);
    ride->setDurationInMilliseconds(seconds * 1000);
    // These summary figures are fixed by hand. Only the distance and the two elevation totals, set
    // after the loop, are summed from the generated samples.
    ride->setMaxSpeedInMeterPerSecond(14.2f);
    ride->setAvgHeartRate(138);
    ride->setMaxHeartRate(181);
    ride->setAvgCadence(84);
    ride->setMaxCadence(112);
    ride->setKCalOverride(6100);
    std::vector<std::shared_ptr<KVLocation>> points;
    std::vector<std::shared_ptr<KVHeartrate>> hr;
    std::vector<std::shared_ptr<KVCadence>> cad;
    std::vector<std::shared_ptr<KVSpeed>> speed;
    // The fixed seed makes each call build the same ride, so timings and byte counts of different
    // runs can be compared.
    std::uint32_t noise = 12345;
    // A linear congruential generator on unsigned arithmetic, where wrapping is well defined. The
    // upper 16 bits are used because the low bits of such a generator repeat quickly. The cast to
    // int comes before the subtraction so that the result can go negative. The first call,
    // step(5), gets 54236 from the upper bits; 54236 % 11 is 6, less 5 is 1, so the speed goes
    // from 8 to 8.02. All values share this one sequence: adding, dropping or moving a call
    // changes every draw after it.
    auto step = [&](int spread) {  // -spread .. +spread
        noise = noise * 1103515245u + 12345u;
        return static_cast<int>((noise >> 16) % static_cast<std::uint32_t>(2 * spread + 1)) - spread;
    };
    double lat = 48.1, lon = 11.5, alt = 520, v = 8, distance = 0, up = 0, down = 0;
    int heart = 130, cadence = 84;
    for (int s = 0; s < seconds; ++s) {
        const platform::Date at{static_cast<double>(t0) / 1000.0 + s};
        v = std::clamp(v + step(5) * 0.02, 3.0, 14.0);
        // One pass is one second, so a speed of v metres per second adds v metres.
        distance += v;
        heart = std::clamp(heart + step(1), 95, 185);
        cadence = std::clamp(cadence + step(2), 60, 110);
        // Even seconds only: 18,000 positions beside 36,000 samples of each sensor. The last
        // position falls at second 35,998.
        if (s % 2 == 0) {
            // Between -0.3 and 0.3 m per position. A rise is added to up and a fall, as a positive
            // amount, to down, so both totals only grow and each position carries the sums so far.
            const double climb = step(3) * 0.1;
            alt += climb;
            (climb > 0 ? up : down) += std::fabs(climb);
            // v * 2 is the way covered in the two seconds since the last position, split 0.6 north
            // and 0.8 east; 1e-5 degree of latitude is about a metre. At 8 m/s the latitude grows
            // by 0.000096. The sums stay in double because a float near 48 has steps of about
            // 0.000004, and rounding at each addition would build up over the ride.
            lat += v * 2 * 0.6e-5;
            lon += v * 2 * 0.8e-5;
            auto p = std::make_shared<KVLocation>();
            p->setUnixTimeStampInMilliseconds(t0 + s * 1000LL);
            p->setLatitude(static_cast<float>(lat));
            p->setLongitude(static_cast<float>(lon));
            p->setAltitude(static_cast<float>(alt));
            // Goes through 5, 6, 7 and 8, changing every ten minutes: at second 1800, 1800 / 600
            // is 3, which gives 8.
            p->setH_accuracy(static_cast<float>(5 + (s / 600) % 4));
            p->setV_accuracy(8.0f);
            p->setSpeedInMeterPerSecond(static_cast<float>(v));
            p->setSessionDurationInMilliseconds(s * 1000);
            p->setDistanceInMeter(static_cast<float>(distance));
            p->setElevationGain(static_cast<float>(up));
            p->setElevationLoss(static_cast<float>(down));
            points.push_back(p);
        }
        auto h = std::make_shared<KVHeartrate>();
        h->setTimestamp(at);
        h->setHeartrate(heart);
        h->setSignalStrength(0.9f);
        h->setDuration(s * 1000);
        h->setDistance(static_cast<float>(distance));
        hr.push_back(h);
        auto c = std::make_shared<KVCadence>();
        c->setTimestamp(at);
        c->setCadence(cadence);
        // Counts at a steady 84 a minute, whatever cadence was drawn. Multiplying first keeps the
        // count moving within a minute: second 90 gives 126, where 90 / 60 * 84 would give 84.
        c->setTotalCrankRevolutions(s * 84 / 60);
        c->setSignalStrength(1.0f);
        c->setDuration(s * 1000);
        c->setDistance(static_cast<float>(distance));
        cad.push_back(c);
        auto w = std::make_shared<KVSpeed>();
        w->setTimestamp(at);
        w->setSpeed(static_cast<float>(v));
        w->setSourceType(2);
        w->setSignalStrength(1.0f);
        w->setDuration(s * 1000);
        w->setDistance(static_cast<float>(distance));
        speed.push_back(w);
    }
    // Includes the last second, 35,999, so it is a little more than the distance on the last
    // position.
    ride->setDistanceInMeter(static_cast<float>(distance));
    ride->setElevationGain(static_cast<float>(up));
    ride->setElevationLoss(static_cast<float>(down));
    ride->setLocationArray(points);
    ride->setHeartrateArray(hr);
    ride->setCadenceArray(cad);
    ride->setSpeedArray(speed);
    return ride;
}

// The upload body of a 10-hour ride as it goes out: the body built (trace blocks, base64,
// zone statistics), then JSON text and its zlib stream.
// Arg 0: every sensor; 1: positions and heart rate only (the common case: a chest strap).
void BM_UploadBodyOfATenHourRide(benchmark::State& state) {
    const auto ride = tenHourRide();
    // The ride was built for this call alone, so emptying its lists leaves the other argument's
    // run untouched.
    if (state.range(0) == 1) {
        ride->setCadenceArray({});
        ride->setSpeedArray({});
    }
    std::size_t json = 0, sent = 0;
    for (auto _ : state) {
        const platform::Value body = KVServerRequestUploadSession::bodyForSession(ride);
        const auto encoded = KVServerOperation::encodeJsonBody(body);
        sent = encoded.bytes.size();
        benchmark::DoNotOptimize(encoded);
    }
    // Built and dumped once more after the timed loop, so that measuring the plain JSON size costs
    // the result nothing.
    json = platform::json::dump(KVServerRequestUploadSession::bodyForSession(ride)).size();
    state.counters["json_bytes"] = static_cast<double>(json);
    state.counters["sent_bytes"] = static_cast<double>(sent);
}
BENCHMARK(BM_UploadBodyOfATenHourRide)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Its parts: the body alone, the JSON text alone, the zlib stream alone.
void BM_UploadBodyParts(benchmark::State& state) {
    const auto ride = tenHourRide();
    // Both inputs are prepared before the loop, so the JSON case doesn't pay for building the
    // body, nor the zlib case for the dump.
    const platform::Value body = KVServerRequestUploadSession::bodyForSession(ride);
    const std::string json = platform::json::dump(body);
    for (auto _ : state) {
        switch (state.range(0)) {
            case 0: benchmark::DoNotOptimize(KVServerRequestUploadSession::bodyForSession(ride)); break;
            case 1: benchmark::DoNotOptimize(platform::json::dump(body)); break;
            default: benchmark::DoNotOptimize(platform::zlib::compress(json)); break;
        }
    }
}
BENCHMARK(BM_UploadBodyParts)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

class Echo : public KVServerOperation {
public:
    // The handler below returns the answer as it came, so the operation adds next to no work of
    // its own to the round trip.
    Echo() : KVServerOperation("/settings/apps", "GET", {}) {}
    platform::Value handleResponseStatusCode2xx(int, const platform::Value& a) override { return a; }
};

// Counts calls and ignores the value, so it tells that an answer was delivered, not what was in
// it.
struct Sink {
    int received = 0;
    void take(const platform::Value&) { ++received; }
};

void BM_SignedRequestRoundTrip(benchmark::State& state) {
    auto& loop = platform::MainLoop::main();
    loop.reset();
    loop.adoptCurrentThreadAsMain();
    KVFramework::resetForTesting();
    // Static because the benchmark library may call this function several times while it settles
    // the number of iterations; the calls share one folder, removed when the process ends.
    static const testsupport::TempFolder data("fennowlark-bench-server");
    platform::Paths::setDataDir(data.path().string());
    platform::NetworkReachability::setFactory([] { return std::make_shared<platform::ScriptedReachability>(); });
    testsupport::FakeWebService service;
    service.start();
    auto framework = KVFramework::sharedKVFramework();
    // The service has to be running by now, and the framework gets its address before the server
    // module is initialized.
    framework->setServerBaseUrl(service.baseUrl());
    framework->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
        std::make_shared<testsupport::FakeFrameworkDelegate>(), std::make_shared<testsupport::FakeFrameworkSettings>(),
        nullptr, {KVServerModule::moduleClass()});
    auto server = KVServerModule::sharedKVServerModule();
    auto sink = std::make_shared<Sink>();
    for (auto _ : state) {
        // Noted before the request is queued, so the wait below ends on this request's answer. One
        // request is under way at a time: the figure is latency, not throughput.
        const int before = sink->received;
        server->addOperation(std::make_shared<Echo>(), KVServerCallback::make(sink, &Sink::take));
        loop.runUntil([&] { return sink->received > before; }, 10);
    }
    // Set up in reverse: the framework goes while the service still runs, and the process-wide
    // reachability factory is cleared last.
    server.reset();
    KVFramework::resetForTesting();
    service.stop();
    platform::NetworkReachability::setFactory(nullptr);
}
// Real time, because the main thread mostly waits here and its CPU time would miss the work and
// the waiting done elsewhere.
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
        // Positions and heart-rate records are appended in step, so both lists hold 36,000 entries
        // and one index fits both.
        ride->locationArray().push_back(p);
        ride->heartrateArray().push_back(std::make_shared<KVHeartrate>());
    }
    return ride;
}

void BM_LiveUpdateBody(benchmark::State& state) {
    platform::MainLoop::main().reset();
    // Built once and kept for both arguments, so the two indices must be set again on each call.
    // With 60 pending they stand at 35,940, with 36,000 at 0; a larger argument would make them
    // negative.
    static const auto ride = liveRideOfTenHours();
    const auto pending = static_cast<std::int32_t>(state.range(0));
    ride->setLastTransferedLocationIndex(36000 - pending);
    ride->setLastTransferedHeartrateIndex(36000 - pending);
    std::size_t bytes = 0;
    for (auto _ : state) {
        // With 60 pending the batch limit of 100 isn't reached; with 36,000 the thinning has to
        // work through the whole ride.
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
        // The nonce and time are fixed, so each pass signs the same text. The status has spaces, a
        // colon, slashes and # signs, which OAuth percent-encodes, and the parameter list is built
        // anew inside the timed loop.
        std::string header = platform::oauth1::authorizationHeader(
            "POST", "https://api.example.com/1.1/statuses/update.json",
            {{"status", "started a live tracking session - http://sho.rt/1 #Ambrevold #iphone"}}, c, "nonce", 1300000000);
        benchmark::DoNotOptimize(header);
    }
}
BENCHMARK(BM_OAuth1AuthorizationHeader)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
