#pragma once
// The requests that read and change competitions, rankings and friends. Lists are handed back
// as arrays of objects (Competition, CompetitionSegment, RankingItem, User); an answer of 204
// gives an empty list (or the all-zero segment alone, nothing for a single item).
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/records/Competition.h"
#include "framework/server/KVServerOperation.h"

// GET "/competitions/list": ids and status only.
class KVServerRequestCompetitionListOperation : public KVServerOperation {
public:
    KVServerRequestCompetitionListOperation() : KVServerOperation("/competitions/list", "GET", {}) {}
    int32_t localUserId = 0;
    platform::Value handleResponseStatusCode2xx(int statusCode, const platform::Value& answer) override;
};

// GET "/competitions/detaillist": the module's own competitions are updated in place.
class KVServerRequestCompetitionDetailListOperation : public KVServerOperation {
public:
    KVServerRequestCompetitionDetailListOperation() : KVServerOperation("/competitions/detaillist", "GET", {}) {}
    int32_t localUserId = 0;
    std::weak_ptr<CompetitionDictionary> dict;
    platform::Value handleResponseStatusCode2xx(int statusCode, const platform::Value& answer) override;
};

// GET "/runsessions/%qu/segments" of the opponent's ride: competitionObject with its segments.
class KVServerRequestCompetitionDetailsOperation : public KVServerOperation {
public:
    explicit KVServerRequestCompetitionDetailsOperation(uint64_t runSessionId);
    std::shared_ptr<Competition> competitionObject;
    platform::Value handleResponseStatusCode2xx(int statusCode, const platform::Value& answer) override;
};

// GET "/competitions/%qu/ranking": the competition with its ranking.
class KVServerRequestCompetitionRankingOperation : public KVServerOperation {
public:
    explicit KVServerRequestCompetitionRankingOperation(std::shared_ptr<Competition> competition);
    std::shared_ptr<Competition> competitionObject;
    platform::Value handleResponseStatusCode2xx(int statusCode, const platform::Value& answer) override;
};

// GET "/competitions/attendances/%qu": one RankingItem.
class KVServerRequestCompetitionRankingItem : public KVServerOperation {
public:
    explicit KVServerRequestCompetitionRankingItem(uint64_t attendanceId);
    platform::Value handleResponseStatusCode2xx(int statusCode, const platform::Value& answer) override;
};

// GET "/competitions/%qu/attendees": list of User.
class KVServerRequestCompetitionCompetitors : public KVServerOperation {
public:
    explicit KVServerRequestCompetitionCompetitors(uint64_t competitionId);
    platform::Value handleResponseStatusCode2xx(int statusCode, const platform::Value& answer) override;
};

// POST "/competitions/%lld/attend": the answer itself ("statusCode", "rank").
class KVServerRequestAttendCompetition : public KVServerOperation {
public:
    KVServerRequestAttendCompetition(uint64_t competitionId, uint64_t runSessionId);
    platform::Value handleResponseStatusCode2xx(int, const platform::Value& answer) override { return answer; }
};

// PUT "/competitions/create": the new competition's id.
class KVServerRequestCreateCompetition : public KVServerOperation {
public:
    KVServerRequestCreateCompetition(uint64_t runSessionId, int32_t competitionType);
    platform::Value handleResponseStatusCode2xx(int statusCode, const platform::Value& answer) override;

protected:
    KVServerRequestCreateCompetition(uint64_t runSessionId, int32_t competitionType, bool withInfos);
};

// PUT "/competitions/create" with the infos: {"competition", "opponentRankingItem"}.
class KVServerRequestCreateGhostRun : public KVServerRequestCreateCompetition {
public:
    KVServerRequestCreateGhostRun(uint64_t runSessionId, int32_t competitionType)
        : KVServerRequestCreateCompetition(runSessionId, competitionType, true) {}
    uint64_t localUserId = 0;
    platform::Value handleResponseStatusCode2xx(int statusCode, const platform::Value& answer) override;
};

// GET "/users/%lld/friends": list of User.
class KVServerRequestFriendsListOperation : public KVServerOperation {
public:
    explicit KVServerRequestFriendsListOperation(uint64_t userId);
    platform::Value handleResponseStatusCode2xx(int statusCode, const platform::Value& answer) override;
};

// POST "/competitions/%qu/hide": nothing.
class KVServerRequestHideCompetition : public KVServerOperation {
public:
    explicit KVServerRequestHideCompetition(uint64_t competitionId);
    platform::Value handleResponseStatusCode2xx(int, const platform::Value&) override { return {}; }
};

// POST "/competitions/%lld/inviteUsers": the invited users (ids only).
class KVServerRequestInviteUsersToCompetition : public KVServerOperation {
public:
    KVServerRequestInviteUsersToCompetition(uint64_t competitionId, const std::vector<uint64_t>& userIds);
    platform::Value handleResponseStatusCode2xx(int statusCode, const platform::Value& answer) override;
};
