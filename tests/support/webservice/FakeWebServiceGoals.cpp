// The stand-in service's competitions, rankings, friends and training plans.
//
// A kept competition is a competition object of the answers ("id", "statusId", "creator",
// "competitionType", "sessionData", ...) with the service's own "ranking" (attendances as the
// ranking answers them) and "hidden"; segments are kept by the ride's server id.
#include <string>

#include "FakeWebService.h"

namespace testsupport {

namespace {

// Finds the competition whose id, as text, equals the first group of the path. The result points
// into the store, so what a handler sets through it is kept; null means that the id is unknown.
platform::Value* keptCompetition(FakeWebService::Call& call) {
    if (platform::Array* list = call.store.competitions.asArray())
        for (auto& c : *list)
            if (c["id"].toString() == call.match(1)) return &c;
    return nullptr;
}

platform::Value competitionAnswer(platform::Value c) {
    if (auto* d = c.asDictionary()) d->erase("ranking"), d->erase("hidden");
    return c;
}

// An empty list is answered as 204 without a body, never as an object with an empty array. The
// list endpoints here share this rule.
void answerList(FakeWebService::Call& call, const char* key, const platform::Value& list) {
    if (list.size() == 0) {
        call.status = 204;
        return;
    }
    call.answer = platform::Dictionary{{key, list}};
}

}  // namespace

void FakeWebService::installGoalEndpoints() {
    route("GET", "/competitions/list", [](Call& call) {
        platform::Value list = platform::Array{};
        // The kept competitions must be an array here, an empty one when there are none. Hidden
        // entries are dropped before answerList looks at the size, so a store with nothing but
        // hidden competitions also answers 204.
        for (const auto& c : *call.store.competitions.asArray())
            if (!c["hidden"].toBool()) list.append(platform::Dictionary{{"id", c["id"]}, {"statusId", c["statusId"]}});
        answerList(call, "competitions", list);
    }, true);

    route("GET", "/competitions/detaillist", [](Call& call) {
        platform::Value list = platform::Array{};
        for (const auto& c : *call.store.competitions.asArray())
            if (!c["hidden"].toBool()) list.append(competitionAnswer(c));
        answerList(call, "competitions", list);
    }, true);

    route("GET", R"(/runsessions/(\d+)/segments)", [](Call& call) {
        answerList(call, "segments", call.store.segments[call.match(1)]);
    }, true);

    route("GET", R"(/competitions/(\d+)/ranking)", [](Call& call) {
        // An unknown competition is refused with 406, while a known one with an empty ranking gets
        // 204 from answerList.
        platform::Value* c = keptCompetition(call);
        if (!c) {
            call.status = 406;
            return;
        }
        answerList(call, "ranking", (*c)["ranking"]);
    }, true);

    route("GET", R"(/competitions/attendances/(\d+))", [](Call& call) {
        // The path names an attendance and not a competition, so the rankings of all competitions
        // are searched, hidden ones included. The first match is answered as it is kept; no match
        // is 204, not 406.
        for (const auto& c : *call.store.competitions.asArray())
            if (const platform::Array* ranking = c["ranking"].asArray())
                for (const auto& r : *ranking)
                    if (r["id"].toString() == call.match(1)) {
                        call.answer = r;
                        return;
                    }
        call.status = 204;
    }, true);

    route("GET", R"(/competitions/(\d+)/attendees)", [](Call& call) {
        platform::Value* c = keptCompetition(call);
        platform::Value users = platform::Array{};
        // An unknown competition is not refused here: the list stays empty and the answer is 204,
        // the same as for a competition nobody attends.
        if (c)
            if (const platform::Array* ranking = (*c)["ranking"].asArray())
                for (const auto& r : *ranking) users.append(r["user"]);
        answerList(call, "attendees", users);
    }, true);

    route("POST", R"(/competitions/(\d+)/attend)", [](Call& call) {
        platform::Value* c = keptCompetition(call);
        // The ride id has to arrive as text; a plain number is refused like a missing one.
        if (!c || !call.body["runSessionId"].isString()) {
            call.status = 406;
            return;
        }
        // A new attendance goes to the end whatever its ride achieved: with only the creator's
        // entry in the ranking, the first to attend gets rank 2.
        const std::int64_t rank = static_cast<std::int64_t>((*c)["ranking"].size()) + 1;
        // Attendances and competitions draw their ids from the same counter, so an attendance
        // never shares a number with a competition made here.
        const std::uint64_t attendance = ++call.store.nextCompetitionId;
        // Makes sure that the ranking is an array before the copy below is appended to and written
        // back.
        c->set("ranking", (*c)["ranking"].isArray() ? (*c)["ranking"] : platform::Array{});
        platform::Value ranking = (*c)["ranking"];
        ranking.append(platform::Dictionary{
            {"id", attendance},
            {"rank", rank},
            {"runSessionId", call.body["runSessionId"].toInt()},
            {"user", platform::Dictionary{{"id", call.sessionUser->id}, {"name", call.sessionUser->firstName}}}});
        c->set("ranking", ranking);
        call.answer = platform::Dictionary{{"statusCode", 0}, {"rank", rank}};
    }, true);

    route("PUT", "/competitions/create", [](Call& call) {
        const std::string ride = call.body["runSessionId"].toString();
        // The ride id is tested as text, but the flag must be a real boolean; the text "true" is
        // refused.
        if (ride.empty() || !call.body["includeCompetitionInfos"].isBool()) {
            call.status = 406;
            return;
        }
        const std::uint64_t id = ++call.store.nextCompetitionId;
        const std::int64_t rideId = call.body["runSessionId"].toInt();
        // The count test keeps the lookup from adding an empty ride to the store. A ride the
        // service does not know is not refused; its figures are then read from a null value.
        const platform::Value kept = call.store.rides.count(rideId) ? call.store.rides[rideId] : platform::Value();
        platform::Value sessionData = platform::Dictionary{{"distance", kept["distance"].toInt()},
                                                           {"duration", kept["duration"].toInt()},
                                                           {"elevationGain", kept["elevationGain"].toInt()},
                                                           {"elevationLoss", kept["elevationLoss"].toInt()}};
        // The creator's own ride opens the ranking at rank 1. It takes the id after the
        // competition's: with the counter at 7, the competition becomes 8 and this attendance 9.
        const platform::Value origin = platform::Dictionary{
            {"id", id + 1},
            {"rank", 1},
            {"runSessionId", rideId},
            {"origin", true},
            {"sessionData", sessionData},
            {"user", platform::Dictionary{{"id", call.sessionUser->id}, {"name", call.sessionUser->firstName}}}};
        platform::Value competition = platform::Dictionary{
            {"id", id},
            {"statusId", 1},
            {"competitionType", platform::Dictionary{{"id", call.body["competitionTypeId"].toInt()}}},
            {"creator", platform::Dictionary{{"id", call.sessionUser->id}, {"name", call.sessionUser->firstName}}},
            {"sessionData", sessionData},
            {"ranking", platform::Array{origin}}};
        call.store.competitions.append(competition);
        // Claims the id already given to the origin attendance. Without this step the next
        // competition or attendance would get the same number.
        ++call.store.nextCompetitionId;
        if (!call.body["includeCompetitionInfos"].toBool()) {
            call.answer = platform::Dictionary{{"competitionId", id}};
            return;
        }
        // competitionAnswer strips the ranking, so the creator's attendance is sent beside the
        // competition. The segments are looked up by the ride id as text, the same key the
        // segments endpoint takes from its path.
        call.answer = platform::Dictionary{{"competitionData", competitionAnswer(competition)},
                                           {"competitionAttendance", origin},
                                           {"segments", call.store.segments[ride]}};
    }, true);

    route("GET", R"(/users/(\d+)/friends)", [](Call& call) {
        answerList(call, "friends", call.store.friends[call.match(1)]);
    }, true);

    route("POST", R"(/competitions/(\d+)/hide)", [](Call& call) {
        platform::Value* c = keptCompetition(call);
        if (!c) {
            call.status = 406;
            return;
        }
        // Hiding only sets a flag and removes nothing. The two lists skip the competition from
        // then on, but ranking, attendees, attend and inviteUsers still find it by its id.
        c->set("hidden", true);
    }, true);

    route("POST", R"(/competitions/(\d+)/inviteUsers)", [](Call& call) {
        if (!keptCompetition(call) || !call.body["userIds"].isArray()) {
            call.status = 406;
            return;
        }
        // The invited ids are echoed and not stored, so an invitation changes neither the ranking
        // nor the friends.
        call.answer = platform::Dictionary{{"userIds", call.body["userIds"]}};
    }, true);

    route("POST", "/users/me/trainingplans/details", [](Call& call) {
        if (!call.body["availableTrainingPlanIds"].isArray()) {
            call.status = 406;
            return;
        }
        // The requested ids are checked for being an array but do not filter the answer, which
        // holds all kept plans and activities. It is 204 only when both are empty; if just one is,
        // both keys are still sent.
        if (call.store.trainingPlans.size() == 0 && call.store.trainingActivities.size() == 0) {
            call.status = 204;
            return;
        }
        call.answer = platform::Dictionary{{"trainingPlans", call.store.trainingPlans},
                                           {"trainingActivities", call.store.trainingActivities}};
    }, true);

    route("POST", "/products/list/trainingplans/category", [](Call& call) {
        if (!call.body["sportTypeIds"].isArray()) {
            call.status = 406;
            return;
        }
        // As with the plan details, the sport types must be an array but select nothing; every
        // kept category is answered.
        answerList(call, "categorizedTrainingPlans", call.store.planCategories);
    });
}

}  // namespace testsupport
