/*
 * Turns a ride into the body of a live update. The public constructor works out address and body
 * at once. For each sample list that has entries, the body builder takes the index of the last
 * confirmed sample, thins what follows to a batch, has KVFTraceConverter encode it and adds the
 * ride's summary values beside the trace. The protected constructor skips all this and leaves
 * address and body empty for a derived request.
 */
#include "framework/server/operations/KVServerRequestLiveLocationUpdate.h"

#include <cmath>

#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/records/KVSession.h"
#include "framework/server/KVFTraceConverter.h"
#include "framework/server/KVServerModule.h"
#include "framework/server/operations/KVServerRequestBodies.h"
#include "platform/MainLoop.h"

namespace {

// The picked indexes are all below list.size(), so list[i] needs no check of its own. They come
// oldest first, and the trace keeps that order.
template <class T>
KVFTraceConverter::List<T> liveSelection(const std::vector<std::shared_ptr<T>>& list, std::size_t start, int max) {
    KVFTraceConverter::List<T> out;
    for (std::size_t i : KVServerRequestLiveLocationUpdate::partialIndexesWithMaxLocationsStartIndexLength(max, start, list.size()))
        out.push_back(list[i]);
    return out;
}

// The count is the number of entries in this trace after thinning, not the number that was
// pending. Every value goes out as text, the count included.
platform::Value liveTraceDictionary(const platform::Bytes& block, std::size_t count) {
    return platform::Dictionary{{"version", "1"},
                                {"trace", KVFTraceConverter::base64StringForData(block)},
                                {"count", kvserver::format("%d", static_cast<int>(count))}};
}

// A trace of the pending entries when there are any, else an empty dictionary (the summary
// values follow either way).
template <class T, class Write>
platform::Value livePendingTrace(const std::vector<std::shared_ptr<T>>& list, std::int32_t confirmed, int max,
                                 Write write) {
    // A negative count means nothing is confirmed yet and starts at 0. Cast directly, -1 would
    // become a huge unsigned number and the test below would take the list as fully sent.
    const std::size_t start = confirmed < 0 ? 0 : static_cast<std::size_t>(confirmed);
    // Also covers a confirmed count beyond the end of the list.
    if (start >= list.size()) return platform::Dictionary{};
    auto selection = liveSelection(list, start, max);
    return liveTraceDictionary(write(selection), selection.size());
}

// Taking long long widens every integer passed in, so the argument always fits "%lld".
std::string liveInt(long long v) { return kvserver::format("%lld", v); }

}  // namespace

// Example: length 10, start 3, batch size 3. Seven entries are pending, 7 / 3 rounds up to a step
// of 3, the walk picks 9, 6 and 3, and the result is 3, 6, 9.
std::vector<std::size_t> KVServerRequestLiveLocationUpdate::partialIndexesWithMaxLocationsStartIndexLength(
    int maxLocations, std::size_t start, std::size_t length) {
    std::vector<std::size_t> picked;
    // Must come before the subtraction, which is unsigned and would wrap if start were above
    // length.
    if (start >= length) return picked;
    const std::size_t pending = length - start;
    std::size_t step = pending;  // a batch size of 0 or less: only the newest
    if (maxLocations > 0) {
        const double ratio = static_cast<double>(pending) / static_cast<double>(maxLocations);
        // Rounding up keeps the batch within its limit. With 7 pending and a limit of 3, a step of
        // 2 would pick four entries (9, 7, 5, 3).
        step = ratio < 1.0 ? 1 : static_cast<std::size_t>(std::ceil(ratio));
    }
    for (std::size_t i = length; i > start;) {
        picked.push_back(i - 1);
        // Tested before i is lowered: i is unsigned, so subtracting first could step into the
        // confirmed entries or wrap below zero. With a step equal to the pending count it ends the
        // loop after one pick.
        if (i - start <= step) break;
        i -= step;
    }
    // The walk ran from the newest back, so the picks are reversed to run oldest first.
    return {picked.rbegin(), picked.rend()};
}

platform::Value KVServerRequestLiveLocationUpdate::bodyForSessionAndNumberOfLocationsToSend(KVSession& ride, int max) {
    platform::Value body = platform::Dictionary{};
    // The clock is cut to whole units before it is multiplied, so 12.75 gives 12000 and the last
    // three digits are always zero.
    body.set("time", liveInt(static_cast<long long>(std::floor(platform::MainLoop::main().now())) * 1000LL));
    body.set("duration", liveInt(ride.durationInMilliseconds()));
    body.set("distance", kvserver::format("%.0f", static_cast<double>(ride.distanceInMeter())));
    body.set("elevationGain", liveInt(ride.upwardInMeter()));
    body.set("elevationLoss", liveInt(ride.downwardInMeter()));
    std::shared_ptr<KVUser> user;
    if (auto delegate = KVFramework::sharedKVFramework()->delegate()) user = delegate->currentUser();
    const double kcal = static_cast<double>(ride.caloriesForUser(user));
    // Converting NaN or infinity to an integer is undefined in C++, so such a result goes out as
    // 0. Other values lose their fraction: 99.9 becomes 99.
    body.set("calories", liveInt(std::isfinite(kcal) ? static_cast<long long>(std::trunc(kcal)) : 0));
    body.set("pause", liveInt(ride.pauseInMilliseconds()));

    // The first point is read below even when nothing is pending, so it must exist and not be
    // null. Otherwise "gpsData" is left out altogether.
    if (const auto& points = ride.locationArray(); !points.empty() && points.front()) {
        platform::Value gps = livePendingTrace(points, ride.lastTransferedLocationIndex(), max,
                                               [](const auto& s) { return KVFTraceConverter::dataForGPSTrace(s); });
        // Where the ride began, in every update.
        gps.set("longitude", kvserver::format("%.7f", points.front()->longitude()));
        gps.set("latitude", kvserver::format("%.7f", points.front()->latitude()));
        body.set("gpsData", std::move(gps));
    }
    if (!ride.heartrateArray().empty()) {
        platform::Value hr = livePendingTrace(ride.heartrateArray(), ride.lastTransferedHeartrateIndex(), max,
                                              [](const auto& s) { return KVFTraceConverter::dataForHeartRateTrace(s); });
        // Average and maximum come from the ride, not from the batch, so thinning does not change
        // them.
        hr.set("avg", liveInt(ride.avgHeartRate()));
        hr.set("max", liveInt(ride.maxHeartRate()));
        body.set("heartRateData", std::move(hr));
    }
    if (!ride.cadenceArray().empty()) {
        platform::Value cad = livePendingTrace(ride.cadenceArray(), ride.lastTransferedCadenceIndex(), max,
                                               [](const auto& s) { return KVFTraceConverter::dataForCadenceTrace(s); });
        cad.set("avg", liveInt(ride.avgCadence()));
        cad.set("max", liveInt(ride.maxCadence()));
        cad.set("totalCrankRevolutions", liveInt(ride.totalCrankRevolutions()));
        body.set("cadenceData", std::move(cad));
    }
    if (!ride.speedArray().empty()) {
        platform::Value speed = livePendingTrace(ride.speedArray(), ride.lastTransferedSpeedIndex(), max,
                                                 [](const auto& s) { return KVFTraceConverter::dataForSpeedTrace(s); });
        // Metres per second times 3.6 gives km/h: 5 m/s is sent as "18.000000".
        speed.set("avg", kvserver::format("%f", static_cast<double>(ride.avgSpeedInMeterPerSecond()) * 3.6));
        speed.set("max", kvserver::format("%f", static_cast<double>(ride.maxSpeedInMeterPerSecond()) * 3.6));
        body.set("speedData", std::move(speed));
    }
    if (!ride.stepArray().empty()) {
        // Never filled in this application; sent in the upload's record form.
        platform::Value steps = livePendingTrace(ride.stepArray(), ride.lastTransferedStepRateIndex(), max,
                                                 [](const auto& s) { return KVFTraceConverter::dataForStepTrace(s); });
        // Rounded to the nearest whole number, halves away from zero: 165.5 becomes 166.
        steps.set("avg", liveInt(std::lround(ride.avgStepFrequencyInStepsPerMinute())));
        steps.set("max", liveInt(std::lround(ride.maxStepFrequencyInStepsPerMinute())));
        steps.set("totalSteps", liveInt(ride.stepCount()));
        body.set("stepRateData", std::move(steps));
    }
    return body;
}

// The format must hold exactly one "%lld", which takes the ride's server id.
std::string KVServerRequestLiveLocationUpdate::pathFor(const char* format, const KVSession& ride) {
    return kvserver::format(format, static_cast<long long>(ride.globalSessionID()));
}

// The base class is initialised before session_, so the pointer is still intact when address and
// body are made from it, and is moved only afterwards. A null session gives an empty address and a
// null body instead of being dereferenced.
KVServerRequestLiveLocationUpdate::KVServerRequestLiveLocationUpdate(std::shared_ptr<KVSession> session,
                                                                     int numberOfLocationsToSend)
    : KVServerOperation(session ? pathFor("/runsessions/v2/%lld/live/location", *session) : std::string(), "POST",
                        session ? bodyForSessionAndNumberOfLocationsToSend(*session, numberOfLocationsToSend)
                                : platform::Value()),
      session_(std::move(session)),
      numberOfLocationsToSend_(numberOfLocationsToSend) {}

// The unnamed bool only selects this overload; its value is not read.
KVServerRequestLiveLocationUpdate::KVServerRequestLiveLocationUpdate(std::shared_ptr<KVSession> session,
                                                                     int numberOfLocationsToSend, bool)
    : KVServerOperation({}, "POST", {}), session_(std::move(session)), numberOfLocationsToSend_(numberOfLocationsToSend) {}

// The confirmed counts that decide where the next batch starts are not advanced here.
platform::Value KVServerRequestLiveLocationUpdate::handleResponseStatusCode2xx(int, const platform::Value& answer) {
    return answer;
}
