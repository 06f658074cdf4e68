/*
 * Builds the competition requests' paths and bodies in the constructors and turns the parsed
 * answers into record objects in handleResponseStatusCode2xx. Most handlers test for status 204
 * before they read the answer, and give an empty result for it. Objects to be filled, such as
 * competitionObject, dict and localUserId, are public members, so a caller sets them before the
 * operation runs. Depending on the request, a handler creates new objects or changes ones the
 * caller already holds.
 */
#include "framework/server/operations/KVServerRequestCompetitions.h"

#include <string>

#include "framework/records/Competition.h"

namespace {

constexpr int kCompetitionsNoContent = 204;

platform::Array competitionUsers(const platform::Value& v) {
    platform::Array out;
    for (const auto& u : competitionOneOrMany(v)) out.push_back(platform::Value::object(User::userWithDictionary(u)));
    return out;
}

// The all-zero segment, then the answer's.
std::vector<std::shared_ptr<CompetitionSegment>> competitionSegmentsFrom(const platform::Value& v) {
    // The list begins with one default segment, so an answer with three segments gives four
    // entries and the answer's first one sits at index 1. Code that indexes the segments has to
    // allow for this shift.
    std::vector<std::shared_ptr<CompetitionSegment>> out{std::make_shared<CompetitionSegment>()};
    for (const auto& s : competitionOneOrMany(v)) out.push_back(CompetitionSegment::segmentWithDictionary(s));
    return out;
}

// Writes the id unsigned, unlike the requests below that cast to int64_t first: the largest 64-bit
// value gives 18446744073709551615 here and -1 there.
std::string competitionId(uint64_t id) { return std::to_string(id); }

}  // namespace

// Creates a new Competition for each entry and fills in only id, user and status; the remaining
// fields keep their defaults until other requests supply them.
platform::Value KVServerRequestCompetitionListOperation::handleResponseStatusCode2xx(int statusCode,
                                                                                    const platform::Value& answer) {
    platform::Array list;
    if (statusCode == kCompetitionsNoContent) return list;
    for (const auto& d : competitionOneOrMany(answer["competitions"])) {
        auto c = std::make_shared<Competition>(static_cast<int32_t>(d["id"].toInt()));
        c->setLocalUserId(localUserId);
        c->setStatus(static_cast<int32_t>(d["statusId"].toInt()));
        // Status 3 is the one status that also sets the GUI status here; for others it keeps its
        // initial value.
        if (c->status() == 3) c->setGuiStatus(1);
        list.push_back(platform::Value::object(c));
    }
    return list;
}

// Looks each entry up by id in the caller's dictionary and updates the object found there, so
// whoever holds that object sees the new values. Entries not found get a new object, which is
// handed back in the list but not added to the dictionary.
platform::Value KVServerRequestCompetitionDetailListOperation::handleResponseStatusCode2xx(
    int statusCode, const platform::Value& answer) {
    platform::Array list;
    if (statusCode == kCompetitionsNoContent) return list;
    // The lock keeps the dictionary alive through the loop. If its owner has already gone, every
    // entry is treated as unknown.
    auto known = dict.lock();
    for (const auto& d : competitionOneOrMany(answer["competitions"])) {
        const uint64_t id = d["id"].toUInt();
        std::shared_ptr<Competition> c;
        if (known) {
            auto it = known->find(id);
            if (it != known->end()) c = it->second;
        }
        // Only a new object is given the local user id; a known one keeps the id it had.
        if (!c) {
            c = std::make_shared<Competition>(static_cast<int32_t>(id));
            c->setLocalUserId(localUserId);
        }
        // Known and new objects take their values from the same call, after the user id is in
        // place.
        c->setValues(d);
        list.push_back(platform::Value::object(c));
    }
    return list;
}

KVServerRequestCompetitionDetailsOperation::KVServerRequestCompetitionDetailsOperation(uint64_t runSessionId)
    : KVServerOperation("/runsessions/" + competitionId(runSessionId) + "/segments", "GET", {}) {}

platform::Value KVServerRequestCompetitionDetailsOperation::handleResponseStatusCode2xx(int statusCode,
                                                                                       const platform::Value& answer) {
    // A caller may set its own competition beforehand to have the segments stored in it; otherwise
    // an otherwise empty one is created to carry them.
    if (!competitionObject) competitionObject = std::make_shared<Competition>();
    // Runs for 204 too, so segments from an earlier answer are replaced by the default segment
    // alone rather than left standing.
    competitionObject->setSegments(
        competitionSegmentsFrom(statusCode == kCompetitionsNoContent ? platform::Value() : answer["segments"]));
    return platform::Value::object(competitionObject);
}

// The path reads the id before the pointer is moved into the member, as the base class is
// initialised first. A null competition gives "/competitions/0/ranking".
KVServerRequestCompetitionRankingOperation::KVServerRequestCompetitionRankingOperation(
    std::shared_ptr<Competition> competition)
    : KVServerOperation("/competitions/" + competitionId(competition ? competition->globalId() : 0) + "/ranking", "GET",
                        {}),
      competitionObject(std::move(competition)) {}

platform::Value KVServerRequestCompetitionRankingOperation::handleResponseStatusCode2xx(int statusCode,
                                                                                       const platform::Value& answer) {
    // Without a competition there is nowhere to store the ranking, so the answer is dropped and
    // nothing is handed back.
    if (!competitionObject) return {};
    std::vector<std::shared_ptr<RankingItem>> ranking;
    if (statusCode != kCompetitionsNoContent)
        for (const auto& r : competitionOneOrMany(answer["ranking"]))
            ranking.push_back(RankingItem::rankingItemWithDictionary(r));
    // Replaces the whole ranking instead of adding to it; after a 204 the competition is left with
    // an empty one.
    competitionObject->setRankings(std::move(ranking));
    return platform::Value::object(competitionObject);
}

KVServerRequestCompetitionRankingItem::KVServerRequestCompetitionRankingItem(uint64_t attendanceId)
    : KVServerOperation("/competitions/attendances/" + competitionId(attendanceId), "GET", {}) {}

platform::Value KVServerRequestCompetitionRankingItem::handleResponseStatusCode2xx(int statusCode,
                                                                                  const platform::Value& answer) {
    if (statusCode == kCompetitionsNoContent) return {};
    return platform::Value::object(RankingItem::rankingItemWithDictionary(answer));
}

// The parameter's trailing underscore keeps it from hiding the helper competitionId, which is
// called in the same expression.
KVServerRequestCompetitionCompetitors::KVServerRequestCompetitionCompetitors(uint64_t competitionId_)
    : KVServerOperation("/competitions/" + competitionId(competitionId_) + "/attendees", "GET", {}) {}

platform::Value KVServerRequestCompetitionCompetitors::handleResponseStatusCode2xx(int statusCode,
                                                                                  const platform::Value& answer) {
    return statusCode == kCompetitionsNoContent ? platform::Array{} : competitionUsers(answer["attendees"]);
}

// The ride id goes into the body as text, not as a number, and both ids are written signed.
KVServerRequestAttendCompetition::KVServerRequestAttendCompetition(uint64_t competitionId_, uint64_t runSessionId)
    : KVServerOperation("/competitions/" + std::to_string(static_cast<int64_t>(competitionId_)) + "/attend", "POST",
                        platform::Dictionary{{"runSessionId", std::to_string(static_cast<int64_t>(runSessionId))}}) {}

KVServerRequestCreateCompetition::KVServerRequestCreateCompetition(uint64_t runSessionId, int32_t competitionType)
    : KVServerRequestCreateCompetition(runSessionId, competitionType, false) {}

// One flag drives both body entries: false for a plain creation, true for the ghost run, whose
// handler needs the competition data in the answer.
KVServerRequestCreateCompetition::KVServerRequestCreateCompetition(uint64_t runSessionId, int32_t competitionType,
                                                                   bool withInfos)
    : KVServerOperation("/competitions/create", "PUT",
                        platform::Dictionary{{"runSessionId", std::to_string(static_cast<int64_t>(runSessionId))},
                                             {"competitionTypeId", std::to_string(competitionType)},
                                             {"includeCompetitionInfos", withInfos},
                                             {"conditionalCreation", withInfos}}) {}

platform::Value KVServerRequestCreateCompetition::handleResponseStatusCode2xx(int, const platform::Value& answer) {
    return answer["competitionId"].toInt();
}

// Replaces the base class's handler, which would hand back just the id. The competition, the
// opponent's ranking item and the segments come from three separate parts of the answer; the
// segments are attached to the competition, while the opponent is returned beside it.
platform::Value KVServerRequestCreateGhostRun::handleResponseStatusCode2xx(int, const platform::Value& answer) {
    auto competition =
        Competition::competitionWithDictionaryLocalUserId(answer["competitionData"], static_cast<int32_t>(localUserId));
    auto opponent = RankingItem::rankingItemWithDictionary(answer["competitionAttendance"]);
    competition->setSegments(competitionSegmentsFrom(answer["segments"]));
    return platform::Dictionary{{"competition", platform::Value::object(competition)},
                                {"opponentRankingItem", platform::Value::object(opponent)}};
}

KVServerRequestFriendsListOperation::KVServerRequestFriendsListOperation(uint64_t userId)
    : KVServerOperation("/users/" + std::to_string(static_cast<int64_t>(userId)) + "/friends", "GET", {}) {}

platform::Value KVServerRequestFriendsListOperation::handleResponseStatusCode2xx(int statusCode,
                                                                                const platform::Value& answer) {
    return statusCode == kCompetitionsNoContent ? platform::Array{} : competitionUsers(answer["friends"]);
}

KVServerRequestHideCompetition::KVServerRequestHideCompetition(uint64_t competitionId_)
    : KVServerOperation("/competitions/" + competitionId(competitionId_) + "/hide", "POST", {}) {}

// The body must be complete when the base class is constructed, hence the lambda called in place.
// Ids are sent as numbers in the given order, duplicates included; an empty list still sends
// "userIds" as an empty array.
KVServerRequestInviteUsersToCompetition::KVServerRequestInviteUsersToCompetition(uint64_t competitionId_,
                                                                                 const std::vector<uint64_t>& userIds)
    : KVServerOperation("/competitions/" + std::to_string(static_cast<int64_t>(competitionId_)) + "/inviteUsers",
                        "POST", [&] {
                            platform::Array ids;
                            for (auto id : userIds) ids.push_back(static_cast<std::uint64_t>(id));
                            return platform::Dictionary{{"userIds", ids}};
                        }()) {}

platform::Value KVServerRequestInviteUsersToCompetition::handleResponseStatusCode2xx(int statusCode,
                                                                                    const platform::Value& answer) {
    platform::Array users;
    if (statusCode == kCompetitionsNoContent) return users;
    const auto& ids = answer["userIds"];
    // Accepts a lone id as well as an array: 42 is treated like [42] and gives one user, while
    // null or a missing entry gives none.
    std::vector<platform::Value> list = ids.isArray() ? *ids.asArray() : std::vector<platform::Value>{};
    if (!ids.isArray() && !ids.isNull()) list.push_back(ids);
    for (const auto& id : list) {
        auto u = std::make_shared<User>();
        u->setUserId(static_cast<uint64_t>(id.toInt()));
        users.push_back(platform::Value::object(u));
    }
    return users;
}
