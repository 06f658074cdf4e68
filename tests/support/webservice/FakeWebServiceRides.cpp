// The stand-in service's rides: upload (recorded and entered by hand), additional information,
// the heart-rate trace on its own, photos, body weights, the download list and ride details;
// the prepared social posts and the diary-service link.
//
// An upload arrives inflated; its traces are read (ServiceTraceBlocks) and must hold as many
// records as the upload says, else it is refused with 406. The ride is kept in the form the
// ride-details answer gives back, with the read records under "decoded" (for tests; never
// answered). A second upload of the same ride (its "oldSessionId", or the same user and start
// time: a try repeated after a lost answer) replaces it under the same id.
#include <chrono>
#include <set>
#include <string_view>
#include <tuple>
#include <variant>

#include "FakeWebService.h"
#include "ServiceTraceBlocks.h"

namespace testsupport {

namespace {

using Kind = servicetrace::Kind;

// Milliseconds since the epoch, used for "updatedAt", which the sync list compares with the change
// times the phone sends.
std::int64_t serviceNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A decimal text (or number) of the body as a number; nullopt when it is none.
std::optional<std::int64_t> wholeNumber(const platform::Value& v) {
    if (v.isInt() || v.isUInt()) return v.toInt();
    if (const std::string* s = v.asString(); s && !s->empty()) {
        // Skips a leading minus, so "-7" is a number; a lone "-" leaves nothing after it and is
        // none. "12.5", "+3" and texts with blanks are refused too.
        std::size_t at = (*s)[0] == '-' ? 1 : 0;
        if (at < s->size() && s->find_first_not_of("0123456789", at) == std::string::npos) return v.toInt();
    }
    return std::nullopt;
}

// The keys of a section that travel as texts of numbers, turned into numbers.
void numbersOf(platform::Value& section, std::initializer_list<const char*> wholeKeys,
               std::initializer_list<const char*> realKeys = {}) {
    // Converts only keys that are there, so a value left out of the upload stays absent instead of
    // turning into a number.
    for (const char* k : wholeKeys)
        if (section.contains(k)) section.set(k, section[k].toInt());
    for (const char* k : realKeys)
        if (section.contains(k)) section.set(k, section[k].toDouble());
}

// Zones that are not a list become an empty array. The loop takes each zone by value because
// numbersOf rewrites it.
platform::Value zonesAsNumbers(const platform::Value& zones) {
    platform::Value out = platform::Array{};
    if (const platform::Array* list = zones.asArray())
        for (platform::Value z : *list) {
            numbersOf(z, {"min", "max", "distance", "duration"});
            out.append(z);
        }
    return out;
}

// Why an upload is not taken; the upload endpoint sends the text as "reason" along with its 406.
struct Refusal {
    std::string reason;
};

// Reads the trace of a section; the records go to decoded[name]. A refusal when the block is
// unreadable or holds another number of records than "count".
std::optional<Refusal> readSectionTrace(const platform::Value& section, Kind kind, const char* name,
                                        platform::Value& decoded) {
    // A section without a trace is fine, for example one with just an average. It then has no
    // entry under "decoded".
    if (!section.contains("trace")) return std::nullopt;
    platform::Value records = servicetrace::decode(kind, section["trace"].toString());
    if (records.isNull()) return Refusal{std::string("unreadable ") + name + " trace"};
    // A "count" that is no whole number gives nullopt, which never equals the record count, so it
    // is refused as well. A trace without any "count" is accepted.
    if (section.contains("count") && wholeNumber(section["count"]) != static_cast<std::int64_t>(records.size()))
        return Refusal{std::string(name) + " count does not match its trace"};
    decoded.set(name, records);
    return std::nullopt;
}

// The upload body as the service keeps the ride; a refusal for a body it cannot take.
std::variant<platform::Value, Refusal> rideFromUpload(const platform::Value& body) {
    // These five must be whole numbers or texts of them. The first one that fails is named in the
    // refusal, and the rest are not looked at.
    for (const char* k : {"startTime", "endTime", "duration", "distance", "sportTypeId"})
        if (!wholeNumber(body[k])) return Refusal{std::string("\"") + k + "\" is missing or no number"};
    platform::Value ride = platform::Dictionary{};
    // Texts become numbers here, so later readers need not care how the phone sent them. Optional
    // values that are missing stay missing.
    for (const char* k : {"startTime", "endTime", "duration", "distance", "sportTypeId", "pause", "calories",
                          "elevationGain", "elevationLoss", "wheelCircumference"})
        if (body.contains(k)) ride.set(k, body[k].toInt());
    ride.set("manual", false);
    for (const char* k : {"additionalInfoData", "gradientData", "training", "routeId"})
        if (body.contains(k)) ride.set(k, body[k]);

    platform::Value decoded = platform::Dictionary{};
    struct Section {
        const char* key;
        Kind kind;
        const char* name;
    };
    // Each section is checked and converted on its own, in this order, and the first bad one ends
    // the upload. Everything is built in local values, so a refusal leaves the store as it was.
    for (const Section& s : {Section{"gpsData", Kind::Positions, "positions"}, Section{"heartRateData", Kind::HeartRate, "heartRate"},
                             Section{"cadenceData", Kind::Cadence, "cadence"}, Section{"speedData", Kind::Speed, "speed"},
                             Section{"elevationData", Kind::Elevation, "elevation"},
                             Section{"stepRateData", Kind::Steps, "steps"}}) {
        if (!body.contains(s.key)) continue;
        platform::Value section = body[s.key];
        if (!section.isDictionary()) return Refusal{std::string(s.key) + " is no object"};
        // Must run before numbersOf: that would force any "count" into a number, and
        // readSectionTrace could no longer tell a text that is none.
        if (auto refused = readSectionTrace(section, s.kind, s.name, decoded)) return *refused;
        numbersOf(section, {"count", "version", "totalCrankRevolutions", "totalSteps", "stepLength"});
        // Speed and step rate keep the fraction of their average and maximum; the other sections
        // hold whole numbers there.
        if (std::string_view(s.key) == "speedData" || std::string_view(s.key) == "stepRateData") numbersOf(section, {}, {"avg", "max"});
        else numbersOf(section, {"avg", "max"});
        if (section.contains("zones")) section.set("zones", zonesAsNumbers(section["zones"]));
        ride.set(s.key, section);
    }
    ride.set("decoded", decoded);
    return ride;
}

// The ride as the details answer gives it: traces only when asked for, nothing internal.
platform::Value rideForDetails(platform::Value ride, const platform::Value& request) {
    // Each trace flag is an object whose "include" must read "true"; a missing flag counts as not
    // asked.
    auto asked = [&](const char* flag) { return request[flag]["include"].toString() == "true"; };
    auto dropTrace = [&](const char* key, bool keep, bool zones) {
        // A section whose trace was asked for is left whole, zones included. The zones argument
        // therefore only matters when the trace is dropped.
        if (keep || !ride.contains(key)) return;
        platform::Value section = ride[key];
        if (auto* d = section.asDictionary()) {
            // What remains is the summary, such as "avg" and "max", so the phone can show these
            // without loading the trace.
            for (const char* k : {"trace", "count", "version"}) d->erase(k);
            if (zones) d->erase("zones");
        }
        ride.set(key, section);
    };
    // Unlike the other sections, the positions go as a whole when not asked for, with no summary
    // left behind.
    if (!asked("includeGpsTrace")) ride.asDictionary()->erase("gpsData");
    // The zones flag is a plain text in the request, not an object with "include". The last
    // argument tells dropTrace to remove the zones too.
    dropTrace("heartRateData", asked("includeHeartRateTrace"), request["includeHeartRateZones"].toString() != "true");
    dropTrace("cadenceData", asked("includeCadenceTrace"), false);
    dropTrace("speedData", asked("includeSpeedTrace"), false);
    dropTrace("stepRateData", asked("includeStepTrace"), false);
    // Elevation data is kept from the upload but never answered by this endpoint, whatever the
    // request asks for.
    for (const char* k : {"decoded", "userId", "elevationData"}) ride.asDictionary()->erase(k);
    return ride;
}

// A ride without a "userId" counts as belonging to every user; rides stored by keepRide always
// carry one.
bool rideOf(const platform::Value& ride, const FakeWebService::User& user) {
    return !ride.contains("userId") || ride["userId"].toUInt() == user.id;
}

// The ride of this user a new upload replaces: the one it names, or one with the same start.
std::optional<std::int64_t> rideToReplace(const FakeWebService::Store& store, const FakeWebService::User& user,
                                          const platform::Value& body) {
    // An "oldSessionId" that is zero, unknown or the ride of another user is no error; the search
    // goes on with the start time.
    if (auto old = wholeNumber(body["oldSessionId"]); old && *old > 0) {
        if (auto it = store.rides.find(*old); it != store.rides.end() && rideOf(it->second, user)) return *old;
    }
    const std::int64_t start = body["startTime"].toInt();
    for (const auto& [id, ride] : store.rides)
        if (ride["userId"].toUInt() == user.id && ride["startTime"].toInt() == start) return id;
    return std::nullopt;
}

void keepRide(FakeWebService::Call& call, platform::Value ride, const platform::Value& body) {
    const FakeWebService::User& user = call.sessionUser.value();
    // The argument of value_or is evaluated in any case, so the counter moves on even when a ride
    // is replaced. With the counter at 5, replacing ride 3 keeps id 3 and the next new ride gets
    // 7; ids are unique but not gapless.
    const std::int64_t id = rideToReplace(call.store, user, body).value_or(++call.store.nextRideId);
    ride.set("id", id);
    ride.set("userId", user.id);
    ride.set("updatedAt", serviceNowMs());
    // Replaces the former ride completely: anything added to it since, such as additional
    // information or "live", is gone unless the new upload brings it.
    call.store.rides[id] = std::move(ride);
    call.answer = platform::Dictionary{{"runSessionId", id}};
}

// Null both for an unknown id and for a ride of another user, so the callers refuse the two alike.
// The result points into the store, and changes made through it are kept.
platform::Value* ownRide(FakeWebService::Call& call, const std::string& idText) {
    auto it = call.store.rides.find(std::stoll(idText));
    if (it == call.store.rides.end() || !rideOf(it->second, call.sessionUser.value())) return nullptr;
    return &it->second;
}

// The text fields and the file of a form with the given boundary; nullopt when malformed.
struct Form {
    // Fields by their part name; a repeated name keeps the last value. Only one file is held, and
    // its part name is not.
    std::map<std::string, std::string> fields;
    std::string file;
    bool hasFile = false;
};
std::optional<Form> parseForm(const std::string& body, const std::string& contentType) {
    const std::string marker = "boundary=";
    const std::size_t at = contentType.find(marker);
    if (at == std::string::npos) return std::nullopt;
    // Takes everything after the marker, so the boundary has to be the last parameter and
    // unquoted.
    const std::string delimiter = "--" + contentType.substr(at + marker.size());
    const std::string closing = "\r\n" + delimiter + "--";
    // The body must start right with the first delimiter and end right with the closing one; a
    // preamble or a trailing line break makes it malformed.
    if (body.rfind(delimiter + "\r\n", 0) != 0 || body.size() < closing.size() ||
        body.compare(body.size() - closing.size(), closing.size(), closing) != 0)
        return std::nullopt;
    Form form;
    // Here and at the end of the loop, pos stands on the first header of a part, past the
    // delimiter and its line break.
    std::size_t pos = delimiter.size() + 2;
    const std::size_t end = body.size() - closing.size();
    while (pos <= end) {
        const std::size_t headersEnd = body.find("\r\n\r\n", pos);
        if (headersEnd == std::string::npos || headersEnd > end) return std::nullopt;
        const std::string headers = body.substr(pos, headersEnd - pos);
        // The value ends only at a line break followed by the whole delimiter, so line breaks
        // within the bytes of a photo do no harm.
        const std::size_t next = body.find("\r\n" + delimiter + "\r\n", headersEnd);
        // The last part has no further separator after it; its value runs up to the closing
        // delimiter.
        const std::size_t valueEnd = next == std::string::npos || next > end ? end : next;
        std::string value = body.substr(headersEnd + 4, valueEnd - headersEnd - 4);
        const std::string namePrefix = "Content-Disposition: form-data; name=";
        if (headers.rfind(namePrefix, 0) != 0) return std::nullopt;
        // The name ends at a semicolon, a carriage return or the end of the headers. Quotes would
        // become part of it, so the lookups in the assets endpoint need names sent without them.
        std::string name = headers.substr(namePrefix.size(), headers.find_first_of(";\r", namePrefix.size()) - namePrefix.size());
        if (headers.find("filename=") != std::string::npos) {
            form.file = std::move(value);
            form.hasFile = true;
        } else {
            form.fields[name] = std::move(value);
        }
        if (valueEnd == end) break;
        // Steps over the line break, the delimiter and its line break: with a delimiter of 10
        // characters and valueEnd at 100, the next headers start at 114.
        pos = valueEnd + 2 + delimiter.size() + 2;
    }
    return form;
}

std::string rideLink(std::int64_t id) { return "https://rides.example.org/sessions/" + std::to_string(id); }

}  // namespace

void FakeWebService::installRideEndpoints() {
    auto upload = [](Call& call) {
        auto ride = rideFromUpload(call.body);
        if (auto* refused = std::get_if<Refusal>(&ride)) {
            call.status = 406;
            call.answer = platform::Dictionary{{"reason", refused->reason}};
            return;
        }
        // Reached only with a body that was accepted as a whole. The original body goes along
        // because keepRide looks in it for the ride to replace.
        keepRide(call, std::get<platform::Value>(std::move(ride)), call.body);
    };
    route("POST", "/runsessions/v2/upload", upload, true);

    route("POST", "/runsessions/uploadManual", [](Call& call) {
        const platform::Value& b = call.body;
        // No "endTime" is required here, since it is worked out below from start and duration.
        for (const char* k : {"startTime", "duration", "distance", "sportTypeId"})
            if (!wholeNumber(b[k])) {
                call.status = 406;
                return;
            }
        platform::Value ride = platform::Dictionary{{"manual", true}};
        // Unlike in a recorded upload, "calories" is set even when the body has none; it is not
        // among the values checked above.
        for (const char* k : {"startTime", "duration", "distance", "sportTypeId", "calories"}) ride.set(k, b[k].toInt());
        ride.set("endTime", b["startTime"].toInt() + b["duration"].toInt());
        platform::Value info = b["additionalInfoData"];
        // Pulse and cadence entered by hand are moved into the sections a recorded ride has, so
        // the details answer has one form for both kinds. A section is made only if at least one
        // of its values was sent.
        if (info.isDictionary()) {
            if (info.contains("pulseAvg") || info.contains("pulseMax")) {
                platform::Value hr = platform::Dictionary{};
                if (info.contains("pulseAvg")) hr.set("avg", info["pulseAvg"].toInt());
                if (info.contains("pulseMax")) hr.set("max", info["pulseMax"].toInt());
                ride.set("heartRateData", hr);
            }
            if (info.contains("cadenceAvg") || info.contains("cadenceMax")) {
                platform::Value cadence = platform::Dictionary{};
                if (info.contains("cadenceAvg")) cadence.set("avg", info["cadenceAvg"].toInt());
                if (info.contains("cadenceMax")) cadence.set("max", info["cadenceMax"].toInt());
                ride.set("cadenceData", cadence);
            }
            // The values now live in their sections; left here they would be kept twice and could
            // drift apart when additionalInfo changes the sections.
            for (const char* k : {"pulseAvg", "pulseMax", "cadenceAvg", "cadenceMax"}) info.asDictionary()->erase(k);
            ride.set("additionalInfoData", info);
        }
        keepRide(call, ride, b);
    }, true);

    route("POST", R"(/runsessions/(\d+)/additionalInfo)", [](Call& call) {
        platform::Value* ride = ownRide(call, call.match(1));
        if (!ride) {
            call.status = 406;
            return;
        }
        platform::Value info = (*ride)["additionalInfoData"].isDictionary() ? (*ride)["additionalInfoData"]
                                                                            : platform::Value(platform::Dictionary{});
        // Merges instead of replacing: a key that is not sent keeps its earlier value.
        for (const char* k : {"weatherId", "feelingId", "surfaceId", "notes", "temperature"})
            if (call.body.contains(k)) info.set(k, call.body[k]);
        ride->set("additionalInfoData", info);
        for (auto [section, avg, max] : {std::tuple{"heartRateData", "pulseAvg", "pulseMax"},
                                         std::tuple{"cadenceData", "cadenceAvg", "cadenceMax"}}) {
            // Starts from the section already there, so a recorded trace and its zones survive new
            // averages. The size test below avoids adding an empty section to a ride that has
            // none.
            platform::Value s = (*ride)[section].isDictionary() ? (*ride)[section] : platform::Value(platform::Dictionary{});
            if (call.body.contains(avg)) s.set("avg", call.body[avg].toInt());
            if (call.body.contains(max)) s.set("max", call.body[max].toInt());
            if (s.size() > 0) ride->set(section, s);
        }
        // A newer time makes the sync list offer the ride again to a phone that knows an older
        // state.
        ride->set("updatedAt", serviceNowMs());
    }, true);

    route("POST", R"(/runsessions/(\d+)/heartrate)", [](Call& call) {
        platform::Value* ride = ownRide(call, call.match(1));
        platform::Value records = servicetrace::decode(Kind::HeartRate, call.body["heartRateTrace"].toString());
        if (!ride || records.isNull()) {
            call.status = 406;
            return;
        }
        platform::Value hr = (*ride)["heartRateData"].isDictionary() ? (*ride)["heartRateData"]
                                                                     : platform::Value(platform::Dictionary{});
        hr.set("trace", call.body["heartRateTrace"]);
        // The count comes from the decoded records and not from the request, so it agrees with the
        // trace stored beside it.
        hr.set("count", static_cast<std::int64_t>(records.size()));
        hr.set("version", 1);
        hr.set("avg", call.body["avgHeartRate"].toInt());
        hr.set("max", call.body["maxHeartRate"].toInt());
        ride->set("heartRateData", hr);
        // Only the heart-rate records are exchanged; other decoded traces of the ride stay.
        platform::Value decoded = (*ride)["decoded"].isDictionary() ? (*ride)["decoded"] : platform::Value(platform::Dictionary{});
        decoded.set("heartRate", records);
        ride->set("decoded", decoded);
    }, true);

    route("POST", "/assets/upload", [](Call& call) {
        auto form = parseForm(call.request.body, call.request.get_header_value("X-Stand-In-Form-Content-Type"));
        // The size must equal the file's byte count as plain decimal text, so 2048 bytes need
        // "2048". A field that was not sent reads as an empty text here and is refused as well.
        if (!form || !form->hasFile || std::to_string(form->file.size()) != form->fields["assetSize"] ||
            form->fields["contentType"] != "image/jpeg") {
            call.status = 406;
            return;
        }
        const std::int64_t id = ++call.store.nextAssetId;
        // The asset keeps the form's fields and the file's size; the photo's bytes are not stored.
        platform::Value asset = platform::Dictionary{{"userId", call.sessionUser->id},
                                                     {"fileSize", static_cast<std::int64_t>(form->file.size())}};
        for (const auto& [k, v] : form->fields) asset.set(k, v);
        call.store.assets[id] = asset;
        call.answer = platform::Dictionary{{"assetId", id}};
    }, true);

    route("POST", R"(/users/(\d+)/bodyMeasurements)", [](Call& call) {
        // The user in the path must be the one of the session; nobody can add measurements for
        // someone else.
        if (call.match(1) != std::to_string(call.sessionUser->id) || !call.body["measureGroups"].isArray()) {
            call.status = 406;
            return;
        }
        platform::Value kept = call.body;
        kept.set("userId", call.sessionUser->id);
        // Every accepted request is appended, so a repeated one is kept twice.
        call.store.bodyMeasurements.push_back(kept);
    }, true);

    route("POST", "/runsessions/synclist", [](Call& call) {
        std::map<std::int64_t, std::int64_t> known;  // server id -> last change the phone knows
        // Without a list nothing counts as known, and all of the user's rides in the range are
        // answered.
        if (const platform::Array* list = call.body["runSessions"].asArray())
            for (const auto& r : *list) known[r["id"].toInt()] = r["lastUpdatedAt"].toInt();
        const std::int64_t from = call.body["dateFrom"].toInt(), to = call.body["dateTo"].toInt();
        platform::Value ids = platform::Array{};
        for (const auto& [id, ride] : call.store.rides) {
            const std::int64_t start = ride["startTime"].toInt();
            // Both ends of the range belong to it: a ride that starts exactly at "dateTo" is still
            // listed.
            if (!rideOf(ride, *call.sessionUser) || start < from || start > to) continue;
            auto k = known.find(id);
            // The ride must be strictly newer than the phone's state: known at 500, it is left out
            // with 500 and listed with 501.
            if (k == known.end() || ride["updatedAt"].toInt() > k->second) ids.append(id);
        }
        call.answer = platform::Dictionary{{"runSessions", ids}};
    }, true);

    route("POST", R"(/runsessions/v2/(\d+)/details)", [](Call& call) {
        platform::Value* ride = ownRide(call, call.match(1));
        if (!ride) {
            call.status = 406;
            return;
        }
        // The value under "runSessions" is a single ride object, not an array.
        call.answer = platform::Dictionary{{"runSessions", rideForDetails(*ride, call.body)}};
    }, true);

    // ---- prepared posts: a graph call for the social network, a status text for the microblog

    auto facebookPost = [](Call& call, const std::string& message, const std::string& link) {
        call.answer = platform::Dictionary{{"url", "me/feed"},
                                           {"post", platform::Dictionary{{"message", message}, {"link", link}}}};
    };
    // The helper is captured by copy because it is a local that ends with this method, while the
    // handler runs later.
    route("POST", "/socialMedia/v2/sportSession/facebook", [facebookPost](Call& call) {
        const platform::Value& p = call.body["parameters"];
        if (call.body["postKey"].toString() != "SportSession.completed" || !p.isDictionary()) {
            call.status = 406;
            return;
        }
        const std::int64_t id = p["sportSessionId"].toInt();
        // A ride without a server id has no page to link to, so its distance takes the place of
        // the link.
        facebookPost(call, p["message"].toString(),
                     id > 0 ? rideLink(id) : "distance " + p["distance"].toString() + " m");
    }, true);
    // The activity id in the path is not used; the text depends on the finished flag and the link
    // on the ride's id.
    route("POST", R"(/socialMedia/facebook/trainingPlans/activities/(\d+))", [facebookPost](Call& call) {
        facebookPost(call, call.body["trainingPlanFinished"].toString() == "true" ? "Training plan finished" : "Training done",
                     rideLink(call.body["globalSessionId"].toInt()));
    }, true);
    route("POST", "/socialMedia/facebook/competition", [facebookPost](Call& call) {
        facebookPost(call, call.body["message"].toString(), rideLink(call.body["globalSessionId"].toInt()));
    }, true);
    route("POST", "/socialMedia/v2/route/facebook", [facebookPost](Call& call) {
        const platform::Value& p = call.body["parameters"];
        facebookPost(call, p["message"].toString(), "https://rides.example.org/routes/" + p["routeId"].toString());
    }, true);
    route("GET", R"(/socialMedia/facebook/trainingPlans/(\d+)/purchase)", [facebookPost](Call& call) {
        facebookPost(call, "Training plan " + call.match(1), "https://rides.example.org/plans/" + call.match(1));
    }, true);
    // Has the same fallback to the distance, but answers one finished text under "post"; the route
    // variant below uses "message" instead.
    route("POST", "/socialMedia/twitter/sportSession", [](Call& call) {
        const std::int64_t id = call.body["globalSessionId"].toInt();
        call.answer = platform::Dictionary{
            {"post", id > 0 ? "My ride " + rideLink(id) : "I rode " + call.body["data"]["distance"].toString() + " m"}};
    }, true);
    route("POST", "/socialMedia/v2/route/twitter", [](Call& call) {
        call.answer = platform::Dictionary{
            {"message", "A route: https://rides.example.org/routes/" + call.body["parameters"]["routeId"].toString()}};
    }, true);

    // ---- the diary-service link

    route("POST", "/ext/mfp/connect", [](Call& call) {
        // Any code that is not empty is accepted. A missing one is reported only through
        // "statusCode" 3 in the answer, and call.status is left alone.
        const bool ok = !call.body["authorizationCode"].toString().empty();
        // Set on the stored user, where the disconnect endpoint looks for it.
        if (ok) call.store.users[call.sessionUser->id].myFitnessPalConnected = true;
        call.answer = platform::Dictionary{{"statusCode", ok ? 0 : 3}};
    }, true);
    route("POST", "/ext/mfp/disconnect", [](Call& call) {
        User& u = call.store.users[call.sessionUser->id];
        // Disconnecting needs an existing link, so a second disconnect in a row answers 400.
        if (!u.myFitnessPalConnected) {
            call.status = 400;
            return;
        }
        u.myFitnessPalConnected = false;
    }, true);
}

}  // namespace testsupport
