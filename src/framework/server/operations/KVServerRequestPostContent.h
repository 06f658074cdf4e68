#pragma once
// The web service prepares the text, link and picture of a social post; these requests ask
// for it. A ride the service knows (server id above 0) is named by its id, one it does not
// know is described by the ride summary below. The social-network requests hand back a
// KVServerFacebookPostContent, the microblogging ones a KVServerTwitterPostContent (shared
// objects).
//
//   KVServerRequestFBSessionPostContentV2         POST /socialMedia/v2/sportSession/facebook
//   KVServerRequestFBSessionPostContent           POST /socialMedia/facebook/trainingPlans/activities/%lld
//   KVServerRequestFBCompetitionPostContent       POST /socialMedia/facebook/competition
//   KVServerRequestFBRoutePostContent             POST /socialMedia/v2/route/facebook
//   KVServerRequestFBTrainingPlanPurchasedPostContent  GET /socialMedia/facebook/trainingPlans/%lld/purchase
//   KVServerRequestTwitterSessionPostContent      POST /socialMedia/twitter/sportSession
//   KVServerRequestTwitterRoutePostContent        POST /socialMedia/v2/route/twitter
#include <cstdint>
#include <memory>
#include <string>

#include "framework/server/KVServerOperation.h"

class KVSession;

// The eleven values that describe a ride ("startTime", "endTime", "duration", "pause",
// "maxSpeed" (m/s), "distance", "calories", "elevationGain", "elevationLoss", "sportTypeId",
// "totalSteps"), each a text.
platform::Value KVServerRideSummary(const std::shared_ptr<KVSession>& session);

class KVServerRequestFacebookPostContentOperation : public KVServerOperation {
public:
    using KVServerOperation::KVServerOperation;
    platform::Value handleResponseStatusCode2xx(int statusCode, const platform::Value& responseData) override;
};

class KVServerRequestFBSessionPostContentV2 : public KVServerRequestFacebookPostContentOperation {
public:
    KVServerRequestFBSessionPostContentV2(const std::shared_ptr<KVSession>& session, const std::string& userMessage);
};

// A ride of a training-plan activity (the ride's workout).
class KVServerRequestFBSessionPostContent : public KVServerRequestFacebookPostContentOperation {
public:
    explicit KVServerRequestFBSessionPostContent(const std::shared_ptr<KVSession>& session);
};

class KVServerRequestFBCompetitionPostContent : public KVServerRequestFacebookPostContentOperation {
public:
    KVServerRequestFBCompetitionPostContent(const std::shared_ptr<KVSession>& session, std::int64_t competitionId,
                                            int rankItem, const std::string& userMessage);
};

class KVServerRequestFBRoutePostContent : public KVServerRequestFacebookPostContentOperation {
public:
    KVServerRequestFBRoutePostContent(const std::string& routeId, const std::string& userMessage);
};

class KVServerRequestFBTrainingPlanPurchasedPostContent : public KVServerRequestFacebookPostContentOperation {
public:
    explicit KVServerRequestFBTrainingPlanPurchasedPostContent(std::int64_t trainingPlanReferenceId);
};

class KVServerRequestTwitterSessionPostContent : public KVServerOperation {
public:
    explicit KVServerRequestTwitterSessionPostContent(const std::shared_ptr<KVSession>& session);
    platform::Value handleResponseStatusCode2xx(int statusCode, const platform::Value& responseData) override;
};

// The answer carries the text under "message"; an answer without one hands back no record,
// which the microblogging module takes as a cancelled update.
class KVServerRequestTwitterRoutePostContent : public KVServerOperation {
public:
    KVServerRequestTwitterRoutePostContent(const std::string& routeId, const std::string& userMessage);
    platform::Value handleResponseStatusCode2xx(int statusCode, const platform::Value& responseData) override;
};
