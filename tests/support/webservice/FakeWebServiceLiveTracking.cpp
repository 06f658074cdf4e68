// The stand-in service's live tracking: the start of a ride, its updates and its end.
//
// A started ride is kept among the rides (with "userId" and "startTime", so that a later upload
// of it replaces it) and carries, under "live" (never answered):
//   "startRequests", "retries"   how many start requests came, how many flagged as retries
//   "updates", "ended"           update requests taken; whether the end came
//   "positions", "heartRates", "cadences", "speeds"   every record received, in arrival order
//   "last"                       the totals of the last update or end ("duration", "distance", ...)
//   "answer"                     what updates answer: "updateInterval", "maxNumberOfLocations"
//                                (from the settings answer's "liveTracking" unless a test sets them)
//   "cheerings"                  waiting cheerings, handed out with the next update answer
// A repeated start (same user and start time) answers the ride it already made.
#include "FakeWebService.h"
#include "ServiceTraceBlocks.h"

namespace testsupport {

namespace {

using LiveKind = servicetrace::Kind;

platform::Value* liveRideOf(FakeWebService::Call& call, const std::string& idText) {
    auto it = call.store.rides.find(std::stoll(idText));
    if (it == call.store.rides.end() || !it->second.contains("live") ||
        it->second["userId"].toUInt() != call.sessionUser->id)
        return nullptr;
    return &it->second;
}

// Appends the records of one trace section; false when it does not hold what it says.
bool appendLiveRecords(platform::Value& live, const char* key, LiveKind kind, const platform::Value& section) {
    if (!section.contains("trace")) return true;
    platform::Value records = servicetrace::decode(kind, section["trace"].toString());
    if (!records.isArray() || records.size() != static_cast<std::size_t>(section["count"].toInt())) return false;
    platform::Value list = live[key].isArray() ? live[key] : platform::Value(platform::Array{});
    for (const auto& r : *records.asArray()) list.append(r);
    live.set(key, std::move(list));
    return true;
}

// Takes one update (or the end): its records and totals; false for a malformed body.
bool takeLiveUpdate(platform::Value& ride, const platform::Value& body) {
    platform::Value live = ride["live"];
    if (!appendLiveRecords(live, "positions", LiveKind::Positions, body["gpsData"]) ||
        !appendLiveRecords(live, "heartRates", LiveKind::HeartRate, body["heartRateData"]) ||
        !appendLiveRecords(live, "cadences", LiveKind::Cadence, body["cadenceData"]) ||
        !appendLiveRecords(live, "speeds", LiveKind::Speed, body["speedData"]))
        return false;
    platform::Value last = platform::Dictionary{};
    for (const char* k : {"time", "duration", "distance", "elevationGain", "elevationLoss", "calories", "pause"})
        last.set(k, body[k].toInt());
    if (body.contains("gpsData"))
        last.set("start", platform::Dictionary{{"latitude", body["gpsData"]["latitude"].toDouble()},
                                               {"longitude", body["gpsData"]["longitude"].toDouble()}});
    live.set("last", std::move(last));
    ride.set("live", std::move(live));
    return true;
}

}  // namespace

void FakeWebService::installLiveTrackingEndpoints() {
    route("POST", "/runsessions/startSession", [](Call& call) {
        const platform::Value& b = call.body;
        if (!b["startTime"].isString() || !b["sportTypeId"].isString()) {
            call.status = 406;
            return;
        }
        const std::int64_t start = b["startTime"].toInt();
        std::int64_t id = 0;
        for (const auto& [rideId, ride] : call.store.rides)
            if (ride["userId"].toUInt() == call.sessionUser->id && ride["startTime"].toInt() == start) id = rideId;
        if (id == 0) {
            id = ++call.store.nextRideId;
            const platform::Value& tuning = call.store.settings["liveTracking"];
            platform::Value ride = platform::Dictionary{
                {"id", id},
                {"userId", call.sessionUser->id},
                {"startTime", start},
                {"sportTypeId", b["sportTypeId"].toInt()},
                {"live",
                 platform::Dictionary{{"startRequests", 0},
                                      {"retries", 0},
                                      {"updates", 0},
                                      {"ended", false},
                                      {"allowCheering", b["allowCheering"].toString() == "true"},
                                      {"routeId", b["routeId"]},
                                      {"sharedWithToken", b.contains("fbAccessToken")},
                                      {"answer", platform::Dictionary{{"updateInterval", tuning["updateInterval"].toInt(60)},
                                                                      {"maxNumberOfLocations",
                                                                       tuning["maxNumberOfLocations"].toInt(100)}}},
                                      {"cheerings", platform::Array{}}}}};
            call.store.rides[id] = std::move(ride);
        }
        platform::Value& ride = call.store.rides[id];
        platform::Value live = ride["live"];
        live.set("startRequests", live["startRequests"].toInt() + 1);
        if (b["requestRetry"].toString() == "true") live.set("retries", live["retries"].toInt() + 1);
        ride.set("live", std::move(live));
        call.answer = platform::Dictionary{{"runSessionId", id}};
    }, true);

    route("POST", R"(/runsessions/v2/(\d+)/live/location)", [](Call& call) {
        platform::Value* ride = liveRideOf(call, call.match(1));
        if (!ride || (*ride)["live"]["ended"].toBool()) {
            call.status = 406;
            return;
        }
        if (!takeLiveUpdate(*ride, call.body)) {
            call.status = 406;
            return;
        }
        platform::Value live = (*ride)["live"];
        live.set("updates", live["updates"].toInt() + 1);
        call.answer = live["answer"];
        if (live["cheerings"].size() > 0) {
            call.answer.set("cheerings", live["cheerings"]);
            live.set("cheerings", platform::Array{});
        }
        ride->set("live", std::move(live));
    }, true);

    route("POST", R"(/runsessions/v2/(\d+)/end)", [](Call& call) {
        platform::Value* ride = liveRideOf(call, call.match(1));
        if (!ride || !takeLiveUpdate(*ride, call.body)) {
            call.status = 406;
            return;
        }
        platform::Value live = (*ride)["live"];
        live.set("ended", true);
        ride->set("live", std::move(live));
    }, true);
}

}  // namespace testsupport
